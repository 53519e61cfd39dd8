#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client.
#   ./scripts/run.sh           the client
#   ./scripts/run.sh --demo    the client against the local development panel (scripts/demo.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

if [ "${1:-}" = "--demo" ]; then
    shift
    exec ./scripts/demo.sh "$@"
fi
exec ./build/bin/qumo "$@"
