#!/bin/sh
# Stands in for pkexec in tests: runs its arguments ("env", the passed variables, the
# program and its arguments) with the program seeing itself as elevated. Writes its pid
# first; exec keeps it, so the pid is the started program's.
if [ -n "${QUMO_TEST_LAUNCHER_PIDFILE:-}" ]; then
    echo $$ > "$QUMO_TEST_LAUNCHER_PIDFILE"
fi
QUMO_PRIVILEGE=elevated
export QUMO_PRIVILEGE
exec "$@"
