#!/bin/bash
# Cuts every corpus PDF at 10, 30, 50, 70 and 90 % of its length and counts
# the copies that open with the tavi program ("tavi info") and with
# "mutool info", each under a 20 s time limit; a crash or a time-out is
# listed.  Ends with the counts and Tavi's share of MuPDF's.
# Usage: tools/truncation-check.sh [BUILD_DIR] [CORPUS_DIR]
set -uo pipefail
build=${1:-build-release}
corpus=${2:-../shared/corpus/files}
tavi=$build/tavi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ours=0 theirs=0 total=0
for pdf in "$corpus"/*.pdf; do
  size=$(stat -c %s "$pdf")
  for pct in 10 30 50 70 90; do
    cut="$work/cut.pdf"
    head -c $((size * pct / 100)) "$pdf" >"$cut"
    total=$((total + 1))
    timeout 20 "$tavi" info "$cut" >/dev/null 2>&1
    rc=$?
    if [ $rc -eq 0 ]; then
      ours=$((ours + 1))
    elif [ $rc -ge 124 ]; then
      echo "tavi crash or time-out ($rc): $(basename "$pdf") at $pct %"
    fi
    if timeout 20 mutool info "$cut" >"$work/mu.log" 2>&1 && grep -q "^Pages:" "$work/mu.log"; then
      theirs=$((theirs + 1))
    fi
  done
done
echo "copies: $total, tavi opens: $ours, mutool opens: $theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "share: %.2f\n", a / b }'
