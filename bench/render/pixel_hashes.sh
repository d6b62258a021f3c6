#!/bin/bash
# bench/render/pixel_hashes.sh HOST [FOLDER] > hashes.txt
# Renders page 1 of every PDF in FOLDER at 72 and 150 dpi, and pages 2, 3,
# the middle and the last page at 150 dpi, with HOST (a tavi binary),
# and prints one line "file page dpi md5" per rendering.  The 150 dpi pages
# are rendered once more all in one process (lines "file page 150-run
# md5"), so that each page is drawn on the bitmap of the page before.  Two runs with
# different builds are compared with diff to prove speed work pixel-exact.
set -uo pipefail
host=${1:?usage: pixel_hashes.sh HOST [FOLDER]}
folder=${2:-/work/shared/corpus/files}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
jobs=()
for f in "$folder"/*.pdf; do
  n=$(qpdf --show-npages "$f" 2>/dev/null || echo 1)
  [ "$n" -ge 1 ] 2>/dev/null || n=1
  jobs+=("$f 1 72")
  for p in $(printf '%s\n' 1 2 3 $(((n + 1) / 2)) "$n" | awk -v n="$n" '$1 <= n' | sort -nu); do
    jobs+=("$f $p 150")
  done
done
runs=()
for f in "$folder"/*.pdf; do
  n=$(qpdf --show-npages "$f" 2>/dev/null || echo 1)
  [ "$n" -ge 1 ] 2>/dev/null || n=1
  runs+=("$f $(printf '%s\n' 1 2 3 $(((n + 1) / 2)) "$n" | awk -v n="$n" '$1 <= n' | sort -nu | paste -sd,)")
done
{
printf '%s\n' "${runs[@]}" | xargs -P "${JOBS:-4}" -L 1 sh -c '
  out="'"$tmp"'/$(basename "$0").run"
  mkdir -p "$out"
  if timeout 300 "'"$host"'" render "$0" "$out/p%d.bmp" --pages "$1" --dpi 150 >/dev/null 2>&1; then
    for p in $(echo "$1" | tr , " "); do
      if [ -f "$out/p$p.bmp" ]; then
        echo "$(basename "$0") $p 150-run $(md5sum < "$out/p$p.bmp" | cut -c1-32)"
      else
        echo "$(basename "$0") $p 150-run missing"
      fi
    done
  else
    echo "$(basename "$0") - 150-run failed"
  fi
  rm -rf "$out"'
printf '%s\n' "${jobs[@]}" | xargs -P "${JOBS:-4}" -L 1 sh -c '
  out="'"$tmp"'/$(basename "$0").$1.$2.bmp"
  if timeout 120 "'"$host"'" render "$0" "$1" "$out" --dpi "$2" >/dev/null 2>&1; then
    echo "$(basename "$0") $1 $2 $(md5sum < "$out" | cut -c1-32)"
  else
    echo "$(basename "$0") $1 $2 failed"
  fi
  rm -f "$out"' 
} | sort
