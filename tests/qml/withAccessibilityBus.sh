#!/bin/sh
# Runs a command with Qt's AT-SPI bridge active, as it is under a screen reader: on a session bus
# (a private one when there is none) whose accessibility bus runs before the command starts. Qt
# connects its bridge only to an accessibility bus that is already there (it does not start
# one), and QT_LINUX_ACCESSIBILITY_ALWAYS_ON turns it on without a screen reader asking.
#   withAccessibilityBus.sh command [args...]
set -u
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
fi
if ! gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress >/dev/null; then
    echo "withAccessibilityBus: the session bus starts no accessibility bus (is at-spi2-core installed?)" >&2
    exit 1
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec "$@"
