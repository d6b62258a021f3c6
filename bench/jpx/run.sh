#!/bin/bash
# bench/jpx/run.sh EXE [INPUT...]: the JPX benchmark over the committed
# fixtures and every JPXDecode image of the PDFs in the corpus folder
# (../shared/corpus by default), taken out with qpdf.
set -euo pipefail
exe=$1
shift
corpus=${1:-../shared/corpus}
command -v qpdf >/dev/null || { echo "qpdf is not installed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for pdf in $(find "$corpus" -name '*.pdf' | sort); do
  # Files qpdf cannot open (a user password) are passed over.
  qpdf --json=2 --json-key=qpdf "$pdf" 2>/dev/null | python3 -c '
import json, sys
objs = json.load(sys.stdin)["qpdf"][1]
for key, v in objs.items():
    if isinstance(v, dict) and "stream" in v:
        f = v["stream"]["dict"].get("/Filter")
        if f == "/JPXDecode" or (isinstance(f, list) and f == ["/JPXDecode"]):
            print(key.split(":")[1].split()[0])
' 2>/dev/null | while read -r num; do
    out="$tmp/$(basename "$pdf" .pdf)-$num"
    qpdf --show-object="$num" --raw-stream-data "$pdf" >"$out.bin" 2>/dev/null || continue
    # The reference decoder goes by the file name's extension.
    if [ "$(head -c 1 "$out.bin" | od -An -tx1 | tr -d ' ')" = ff ]; then
      mv "$out.bin" "$out.j2k"
    else
      mv "$out.bin" "$out.jp2"
    fi
  done || true
done
shopt -s nullglob
"$exe" tests/fixtures/jpx/*.j2k tests/fixtures/jpx/*.jp2 "$tmp"/*.j2k "$tmp"/*.jp2
