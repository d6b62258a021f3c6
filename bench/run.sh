#!/bin/bash
# bench/run.sh NAME [INPUT...]: builds the benchmarks and runs one.
# Each benchmark runs Tavi and its peer on the same input in one run and ends
# with a line "ratio: X.XX" (Tavi's median time over the peer's).
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: bench/run.sh NAME [INPUT...]}
shift
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVI_BENCH=ON -DTAVI_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target "tavi_bench_${name}"
if [ -x "bench/${name}/run.sh" ]; then
  exec "bench/${name}/run.sh" "build-bench/tavi_bench_${name}" "$@"
fi
exec "build-bench/tavi_bench_${name}" "$@"
