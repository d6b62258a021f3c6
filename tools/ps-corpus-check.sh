#!/bin/bash
# Writes every page of every PDF in a folder as PostScript at each level code
# with the tavi program and runs it through Ghostscript; an EPS of page 1 at
# each level code goes through Ghostscript with -dEPSCrop.  Ghostscript's page
# 1 is compared with tavi's own rendering (3 x 3 block averages, PSNR in dB,
# /work/shared/tools/psnr.py or PSNR_TOOL); a page below 30 dB is measured
# again drawn anti-aliased (and with plain CMYK conversion at the separation
# levels), to tell those differences from missing or wrong content.  A file
# whose whole document fails
# in Ghostscript is retried page by page, so the counts are pages.
# Usage: tools/ps-corpus-check.sh [BUILD_DIR] [CORPUS_DIR] [JOBS]
#   JOBS: parallel Ghostscript runs (default 3).
# Prints one line per run that is not clean, then the counts.
set -uo pipefail
build=$(realpath "${1:-build-asan}")
corpus=$(realpath "${2:-../shared/corpus/files}")
jobs=${3:-3}
psnr=${PSNR_TOOL:-$(realpath "$(dirname "$0")/../../shared/tools/psnr.py" 2>/dev/null)}
[ -f "$psnr" ] || psnr=/work/shared/tools/psnr.py
tavi=$build/tavi
[ -x "$tavi" ] || { echo "ps-corpus-check: no $tavi" >&2; exit 2; }
command -v gs >/dev/null || { echo "ps-corpus-check: gs is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
manifest=$corpus/../MANIFEST.tsv
export tavi psnr work manifest

# PSNR of page 1 against tavi's rendering.  Without a page size (Level 1)
# the page sits at the bottom left of the interpreter's paper: both are cut
# to the bottom-left area they share.
compare_page() {
  /usr/bin/python3 - "$1" "$2" "$3/a.ppm" "$3/b.ppm" <<'PY'
import sys
from PIL import Image
ref, page = Image.open(sys.argv[1]), Image.open(sys.argv[2])
w, h = min(ref.width, page.width), min(ref.height, page.height)
if abs(ref.width - page.width) > 2 or abs(ref.height - page.height) > 2:
    ref = ref.crop((0, ref.height - h, w, ref.height))
    page = page.crop((0, page.height - h, w, page.height))
ref.save(sys.argv[3])
page.save(sys.argv[4])
PY
  /usr/bin/python3 "$psnr" --coarse 3 "$3/a.ppm" "$3/b.ppm" 2>&1 | tail -1 | tr ' ' _
}

# One line per file, level code and kind (ps or eps):
#   RESULT kind file level pages written ran psnr psnr-anti-aliased
# plus lines describing what failed.
check_one() {
  local pdf=$1 level=$2 kind=$3
  local name=$(basename "$pdf")
  local dir=$work/$name-$level-$kind
  mkdir -p "$dir"
  local pw=()
  if [ -f "$manifest" ]; then
    local p=$(awk -F'\t' -v f="$name" '$1 == f {print $7}' "$manifest")
    [ -n "$p" ] && pw=(--password "$p")
  fi
  local pages=$("$tavi" info "$pdf" "${pw[@]}" 2>/dev/null | awk -F': *' '/^Pages/ {print $2}')
  [ -n "$pages" ] || pages=0
  local gsopts=(-q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72)
  local range=() count=$pages
  if [ "$kind" = eps ]; then
    range=(--eps --first 1)
    gsopts+=(-dEPSCrop)
    count=1
  fi
  [ "$pages" -gt 0 ] || { echo "RESULT $kind $name $level 0 0 0 -"; return; }
  if ! "$tavi" ps "$pdf" "$dir/out.ps" --level "$level" "${range[@]}" "${pw[@]}" \
      >"$dir/tavi.log" 2>&1; then
    echo "write failed: $name $level $kind: $(head -c 200 "$dir/tavi.log" | tr '\n' ' ')"
    echo "RESULT $kind $name $level $count 0 0 -"
    return
  fi
  local ran=0
  if timeout 300 gs "${gsopts[@]}" -sOutputFile="$dir/gs-%d.ppm" "$dir/out.ps" >"$dir/gs.log" 2>&1 &&
      ! grep -q Error "$dir/gs.log"; then
    ran=$count
  elif [ "$kind" = eps ] || [ "$count" -eq 1 ]; then
    echo "gs failed: $name $level $kind: $(grep -m1 -i error "$dir/gs.log" | head -c 200)"
  else
    # Page by page, to count the pages that run.
    for ((p = 1; p <= count; ++p)); do
      if "$tavi" ps "$pdf" "$dir/p.ps" --level "$level" --first $p --last $p "${pw[@]}" \
          >/dev/null 2>&1 &&
          timeout 300 gs "${gsopts[@]}" -sOutputFile="$dir/p-%d.ppm" "$dir/p.ps" >"$dir/p.log" 2>&1 &&
          ! grep -q Error "$dir/p.log"; then
        ran=$((ran + 1))
      else
        echo "gs failed: $name $level page $p: $(grep -m1 -i error "$dir/p.log" | head -c 200)"
      fi
      [ $p -eq 1 ] && [ -f "$dir/p-1.ppm" ] && mv "$dir/p-1.ppm" "$dir/gs-1.ppm"
      rm -f "$dir"/p-*.ppm
    done
  fi
  local db=- aa=-
  if [ -f "$dir/gs-1.ppm" ] && [ -f "$work/ref-$name.ppm" ]; then
    db=$(compare_page "$work/ref-$name.ppm" "$dir/gs-1.ppm" "$dir")
    if [ "$db" != inf ] && awk -v d="$db" 'BEGIN { exit !(d + 0 < 30) }'; then
      # What is left once the interpreter draws anti-aliased as tavi does,
      # and converts CMYK to RGB plainly at the separation levels.
      local extra=(-dTextAlphaBits=4 -dGraphicsAlphaBits=4 -dLastPage=1)
      case $level in *sep) extra+=(-dUseFastColor) ;; esac
      rm -f "$dir/gs-1.ppm"
      if [ "$kind" = ps ] && [ "$ran" -ne "$count" ]; then
        "$tavi" ps "$pdf" "$dir/out.ps" --level "$level" --first 1 --last 1 "${pw[@]}" \
          >/dev/null 2>&1
      fi
      timeout 300 gs "${gsopts[@]}" "${extra[@]}" -sOutputFile="$dir/gs-%d.ppm" "$dir/out.ps" \
        >/dev/null 2>&1
      [ -f "$dir/gs-1.ppm" ] && aa=$(compare_page "$work/ref-$name.ppm" "$dir/gs-1.ppm" "$dir")
    fi
  fi
  echo "RESULT $kind $name $level $count $count $ran $db $aa"
  rm -rf "$dir"
}
export -f check_one compare_page

# Tavi's own renderings of page 1.
for pdf in "$corpus"/*.pdf; do
  name=$(basename "$pdf")
  pw=()
  p=$(awk -F'\t' -v f="$name" '$1 == f {print $7}' "$manifest" 2>/dev/null)
  [ -n "$p" ] && pw=(--password "$p")
  "$tavi" render "$pdf" "$work/ref-$name.ppm" --pages 1 --dpi 72 --format ppm "${pw[@]}" \
    >/dev/null 2>&1
done

for pdf in "$corpus"/*.pdf; do
  for level in 1 1sep 2 2sep 3 3sep; do
    echo "$pdf $level ps"
    echo "$pdf $level eps"
  done
done | xargs -P "$jobs" -L 1 bash -c 'check_one "$@"' _ >"$work/results"

grep -v '^RESULT' "$work/results" | sort
awk '/^RESULT/ && $8 != "inf" && ($8 == "-" || $8 + 0 < 30) && $7 > 0 {
       print "below 30 dB: " $3 " " $4 " " $2 " page 1: " $8 " dB (anti-aliased" \
         ($4 ~ /sep/ ? ", plain CMYK" : "") ": " $9 " dB)" }' "$work/results" | sort
awk '/^RESULT/ {
       k = $2; pages[k] += $5; written[k] += $6; ran[k] += $7
       if ($7 > 0) { runs[k]++; if ($8 == "inf" || ($8 != "-" && $8 + 0 >= 30)) near[k]++ }
     }
     END {
       for (k in pages)
         printf "%s: pages %d, written %d, gs ran %d; page-1 renderings within 30 dB: %d of %d\n",
           k, pages[k], written[k], ran[k], near[k], runs[k]
     }' "$work/results" | sort
