#!/usr/bin/env bash
# Compares two folders of screenshots (as take-shell-screenshots.sh writes them) file by file:
# for each image present in both, the number of pixels that differ at all and the largest
# difference of one colour channel (0-255). Exits 1 when an image differs by more than the
# tolerance (default 3 levels: what the software rasteriser's blending varies by between two
# runs of one build).
#   compare-screenshots.sh BEFORE AFTER [TOLERANCE] [NAME-PATTERN]
set -euo pipefail
before=$1 after=$2 tolerance=${3:-3} pattern=${4:-*.png}
status=0
for image in "$before"/$pattern; do
    name=$(basename "$image")
    [ -f "$after/$name" ] || { echo "$name: missing in $after"; status=1; continue; }
    pixels=$(compare -metric AE "$image" "$after/$name" null: 2>&1 || true)
    largest=$(convert "$image" "$after/$name" -compose difference -composite -format "%[fx:round(maxima*255)]" info:)
    verdict=same
    [ "$largest" -gt "$tolerance" ] && { verdict=DIFFERENT; status=1; }
    printf '%-48s %8s px differ, largest channel difference %3s  %s\n' "$name" "$pixels" "$largest" "$verdict"
done
exit $status
