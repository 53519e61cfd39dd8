#!/bin/sh
# Renders the route picker's flag pictures (resources/flags/<code>.png, 96x72) from the
# public-domain 4:3 flag drawings of Debian's iso-flags-svg package. uk.png is the picture of
# gb.png, because tags name the United Kingdom either way.
#
#   apt-get install iso-flags-svg librsvg2-bin
#   tools/flags/generate_flags.sh [svg-dir] [out-dir]
#
# The list of codes is the country catalogue of src/zezova/countryCatalogue.cpp.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
svg_dir=${1:-/usr/share/iso-flags-svg/country-4x3}
out_dir=${2:-$here/../../resources/flags}

codes="us ca mx
cn hk mo tw jp kr kp sg my th vn id ph kh la mm in pk bd il ae sa tr
gb de fr it es pt nl be ch at se no dk fi is ie pl cz hu gr ro ua ru
br ar cl za eg au nz"

command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found (librsvg2-bin)" >&2; exit 1; }
mkdir -p "$out_dir"
count=0
for code in $codes; do
    source="$svg_dir/$code.svg"
    [ -f "$source" ] || { echo "missing drawing: $source" >&2; exit 1; }
    rsvg-convert --width 96 --height 72 --format png \
        --output "$out_dir/$code.png" "$source"
    count=$((count + 1))
done
cp "$out_dir/gb.png" "$out_dir/uk.png"
echo "wrote $((count + 1)) flags to $out_dir"
