#!/usr/bin/env bash
# Renders the shell's screens (start-up, version blocker, about, update, close choice) and the pages
# in light and dark under Xvfb into the folder given (default build/screenshots). Build first.
# Every tst_*.qml here runs; tst_rewardscreens.qml adds the rewards page and the checkout drawer.
# tst_storescreens.qml adds the store page, its no-refund dialog, drawer and payment overlay.
# tst_homephases.qml holds the home page's halo at fixed phases of its drift, to compare two builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
export QUMO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Basic
xvfb-run -a -s "-screen 0 1280x1024x24" ./build/tests/tst_qml -input tests/screenshots
ls "$out"
