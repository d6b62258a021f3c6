#!/bin/bash
# bench/jbig2/run.sh BENCH [PDF|FOLDER...]: takes the JBIG2 streams (and their
# globals) out of the PDFs with qpdf, then decodes them all with JBIG2Stream
# and with jbig2dec in alternating rounds.  Every stream must decode to the
# same bitmap with both.  Default input: the PDFs of ../shared/corpus.
set -euo pipefail
bench=${1:?usage: bench/jbig2/run.sh BENCH [PDF|FOLDER...]}
shift
for tool in qpdf jbig2dec python3; do
  command -v $tool >/dev/null || { echo "jbig2 bench: $tool is not installed" >&2; exit 1; }
done
[ $# -gt 0 ] || set -- "$(dirname "$0")/../../../shared/corpus/files"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/extract.py" "$work" "$@" > "$work/list"
[ -s "$work/list" ] || { echo "jbig2 bench: no JBIG2 streams in the input" >&2; exit 1; }
exec "$bench" "$work/list"
