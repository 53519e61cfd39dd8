#!/bin/sh
# Draws the store's payment-method pictures (resources/payment/<name>.png, 96x96, transparent
# corners) from plain shapes and text with ImageMagick:
#   wechat_pay.png  two speech bubbles on green
#   alipay.png      a bold "A" on blue
#   usdt.png        a "T" crossed by a ring on a teal coin
#
#   apt-get install imagemagick fonts-dejavu-core
#   tools/payment/draw_payment_icons.sh [out-dir]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out_dir=${1:-$here/../../resources/payment}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

command -v convert >/dev/null || { echo "convert not found (imagemagick)" >&2; exit 1; }
[ -f "$font" ] || { echo "missing font: $font (fonts-dejavu-core)" >&2; exit 1; }
mkdir -p "$out_dir"

# -strip and a fixed date keep the files identical from run to run.
common="-strip -define png:exclude-chunks=date,time"

convert -size 96x96 xc:none \
    -fill '#1aad19' -draw 'roundrectangle 0,0 95,95 20,20' \
    -fill white -draw 'ellipse 40,42 26,21 0,360' \
    -fill white -draw 'polygon 24,56 20,70 36,60' \
    -fill '#1aad19' -draw 'circle 31,36 31,40' -draw 'circle 49,36 49,40' \
    -fill '#1aad19' -draw 'ellipse 60,58 24,19 0,360' \
    -fill white -draw 'ellipse 60,58 21,16 0,360' \
    -fill white -draw 'polygon 72,70 78,82 64,72' \
    -fill '#1aad19' -draw 'circle 53,54 53,57' -draw 'circle 67,54 67,57' \
    $common "$out_dir/wechat_pay.png"

convert -size 96x96 xc:none \
    -fill '#1677ff' -draw 'roundrectangle 0,0 95,95 20,20' \
    -fill white -font "$font" -pointsize 64 -gravity center -annotate +0+2 'A' \
    $common "$out_dir/alipay.png"

convert -size 96x96 xc:none \
    -fill '#26a17b' -draw 'circle 48,48 48,1' \
    -fill none -stroke white -strokewidth 5 -draw 'ellipse 48,52 28,9 0,360' \
    -stroke none -fill white -draw 'rectangle 22,22 74,34' -draw 'rectangle 41,22 55,78' \
    $common "$out_dir/usdt.png"

echo "drew 3 payment pictures in $out_dir"
