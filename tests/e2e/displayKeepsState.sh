#!/usr/bin/env bash
# The display of withDisplay.sh outlives its clients: a root-window property set by one
# short-lived client is still there for the next, as the accessibility bus address the
# launcher leaves on the display must be for the programs started after it. A server that
# resets when its last client leaves loses the property (and drops a client connecting then).
#   withDisplay.sh displayKeepsState.sh
set -u
for round in 1 2 3; do
    xprop -root -f _QUMO_DISPLAY_CHECK 8s -set _QUMO_DISPLAY_CHECK "round $round" || exit 1
    value=$(xprop -root _QUMO_DISPLAY_CHECK) || exit 1
    if [ "$value" != "_QUMO_DISPLAY_CHECK(STRING) = \"round $round\"" ]; then
        echo "FAIL: the display lost what its last client left (got: $value)" >&2
        exit 1
    fi
done
echo "the display kept its state"
