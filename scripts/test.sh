#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (QML tests under Xvfb,
# inside a private D-Bus session so nothing touches the user's desktop).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
# CI builds with warnings as errors: a new compiler warning fails the run.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUMO_WARNINGS_AS_ERRORS=ON
cmake --build build --parallel "$(nproc)"

jobs=$(nproc)
export QT_QUICK_CONTROLS_STYLE=Basic
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    dbus-run-session -- ctest --test-dir build --output-on-failure --parallel "$jobs" "$@"
