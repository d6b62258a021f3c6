#!/bin/bash
# tests/failalloc/run.sh [FILE...]: builds tavi_failalloc with the sanitizers
# and checked allocations that fail on request, and runs it over the
# committed fixture documents (or the files given): for n = 1, 2, ... the
# n-th allocation of each scenario fails until a run completes.  Without
# files, the text, XML, BMP and PostScript exports and the font list are also
# run over a few pages of two small fixtures and of the two JPEG 2000 image
# fixtures.  Fails on a leak, a crash, or an export that does not give its
# failure result.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-failalloc
cmake -S . -B $build -DTAVI_SANITIZE=ON -DTAVI_FAIL_ALLOC=ON -DTAVI_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build $build -j"$(nproc)" --target tavi_failalloc
if [ $# -eq 0 ]; then
  set -- --export tests/fixtures/sample.pdf 1 1 --export tests/fixtures/plain.pdf 2 3 \
    --export tests/fixtures/decoder-images.pdf 1 1 --export tests/fixtures/jpx-tiles.pdf 1 1 \
    tests/fixtures/*.pdf
fi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  $build/tavi_failalloc "$@"
