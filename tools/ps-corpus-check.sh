#!/bin/bash
# Writes every page of every corpus PDF as PostScript at each level code with
# the tavi program, runs it through Ghostscript, and compares Ghostscript's
# page 1 with tavi's own rendering (3 x 3 block averages, PSNR in dB), once as
# that run drew it and once drawn anti-aliased as tavi draws.
# Usage: tools/ps-corpus-check.sh [BUILD_DIR] [CORPUS_DIR]
set -uo pipefail
build=${1:-build-asan}
corpus=${2:-../shared/corpus/files}
tavi=$build/tavi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
written=0 ran=0 close=0 closeAA=0 total=0
for pdf in "$corpus"/*.pdf; do
  pages=$("$tavi" info "$pdf" 2>/dev/null | awk -F': *' '/^Pages/ {print $2}')
  [ -n "$pages" ] || pages=0
  "$tavi" render "$pdf" "$work/ref.ppm" --pages 1 --dpi 72 --format ppm >/dev/null 2>&1
  for level in 1 1sep 2 2sep 3 3sep; do
    total=$((total + pages))
    if ! "$tavi" ps "$pdf" "$work/out.ps" --level "$level" >/dev/null 2>&1; then
      echo "write failed: $pdf $level"; continue
    fi
    written=$((written + pages))
    if gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile="$work/gs-%d.ppm" \
        "$work/out.ps" >"$work/log" 2>&1 && ! grep -q Error "$work/log"; then
      ran=$((ran + pages))
    else
      echo "gs failed: $pdf $level"; continue
    fi
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dLastPage=1 -dTextAlphaBits=4 \
      -dGraphicsAlphaBits=4 -sOutputFile="$work/aa-1.ppm" "$work/out.ps" >/dev/null 2>&1
    db=$(/usr/bin/python3 - "$work/ref.ppm" "$work/gs-1.ppm" "$work/aa-1.ppm" <<'PY'
import sys, numpy as np
from PIL import Image
def psnr(p, q):
    a = np.asarray(Image.open(p).convert("RGB"), dtype=float)
    b = np.asarray(Image.open(q).convert("RGB"), dtype=float)
    h, w = min(a.shape[0], b.shape[0]) // 3 * 3, min(a.shape[1], b.shape[1]) // 3 * 3
    # Level 1 output sits at the bottom left of the default paper.
    a, b = a[a.shape[0] - h:, :w], b[b.shape[0] - h:, :w]
    blk = lambda x: x.reshape(h // 3, 3, w // 3, 3, 3).mean(axis=(1, 3))
    mse = ((blk(a) - blk(b)) ** 2).mean()
    return 99.0 if mse == 0 else 10 * np.log10(255 ** 2 / mse)
try:
    aa = psnr(sys.argv[1], sys.argv[3])
except Exception:
    aa = 0.0
print("%.1f %.1f" % (psnr(sys.argv[1], sys.argv[2]), aa))
PY
)
    set -- $db
    echo "$pdf $level page 1: $1 dB (anti-aliased: $2 dB)"
    awk -v d="$1" 'BEGIN { exit !(d >= 30) }' && close=$((close + 1))
    awk -v d="$2" 'BEGIN { exit !(d >= 30) }' && closeAA=$((closeAA + 1))
    rm -f "$work"/gs-*.ppm "$work"/aa-*.ppm
  done
done
echo "pages: $total written: $written gs ran: $ran; page-1 runs within 30 dB: $close" \
  "(anti-aliased: $closeAA)"
