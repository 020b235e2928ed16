#!/usr/bin/env bash
# Reads each tile's port and state word off a screenshot of kalvoran-rack
# against the eight virtual modems of scripts/rack-modems.sh (COM4 to
# COM11), with tesseract; prints what it read per tile and fails when one
# does not read as expected.
#   scripts/rack-ocr.sh SHOT X Y [LEVEL]
#     X, Y   the first tile's top left in SHOT
#     LEVEL  the brightness (%) above which a state word's pixel is its white
#            text, default 97; Windows draws the text's edges darker
set -euo pipefail
shot=$1 left=$2 top=$3 level=${4:-97}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tiles are 236 by 150 with 8 between them, four to a row: the port at
# a tile's top left, its state word on colour at the top right.
expected=("COM4 ready" "COM5 cannot send" "COM6 cannot send" "COM7 degraded" "COM8 cannot send"
  "COM9 cannot send" "COM10 cannot send" "COM11 degraded")
failed=0
export OMP_THREAD_LIMIT=1  # tesseract on a line of text: its threads only cost
for i in "${!expected[@]}"; do
  x=$((left + 244 * (i % 4))) y=$((top + 158 * (i / 4)))
  convert "$shot" -crop "90x24+$((x + 4))+$y" +repage -colorspace Gray -resize 400% -threshold 50% \
    -bordercolor white -border 20 "$work/port.png"
  # White on colour: all but the white text turns black, then the image is turned over.
  convert "$shot" -crop "120x24+$((x + 114))+$y" +repage -colorspace Gray -threshold "$level%" -negate -resize 400% \
    -bordercolor white -border 20 "$work/state.png"
  port=$(tesseract "$work/port.png" - --psm 7 -c tessedit_char_whitelist=COM0123456789 2>/dev/null | head -n1)
  state=$(tesseract "$work/state.png" - --psm 7 2>/dev/null | head -n1 | tr -d '[]|')
  read=$(echo "$port $state" | tr -s ' ' | sed 's/^ //; s/ $//')
  if [ "$read" = "${expected[$i]}" ]; then echo "tile $i: $read"; else echo "tile $i: read \"$read\", expected \"${expected[$i]}\""; failed=1; fi
done
exit $failed
