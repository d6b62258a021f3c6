#!/bin/bash
# tests/fuzz/run.sh TARGET SECONDS [JOBS]: builds the fuzz targets with clang and
# runs one for the given time on its seeds plus what it finds.
# tests/fuzz/run.sh all SECONDS runs every target in turn (what CI does).
# Fails on any crash, leak, timeout or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:?usage: tests/fuzz/run.sh TARGET|all SECONDS [JOBS]}
seconds=${2:-30}
jobs=${3:-1}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B $build -DTAVI_FUZZ=ON -DTAVI_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build $build -j"$(nproc)" --target fuzz_all

# Seeds: the committed fixtures each target reads, plus tests/fuzz/seeds/NAME.
seed_files() {
  case $1 in
    fofi_type1) ls tests/fixtures/fonts/*.t1 tests/fixtures/fonts/*.pfb ;;
    fofi_cff) ls tests/fixtures/fonts/*.cff ;;
    fofi_truetype) ls tests/fixtures/fonts/*.ttf tests/fixtures/fonts/*.otf tests/fixtures/fonts/*.ttc ;;
    fofi_writers) ls tests/fixtures/fonts/*.cff tests/fixtures/fonts/*.ttf tests/fixtures/fonts/*.otf tests/fixtures/fonts/*.ttc ;;
    document | render | text | postscript | fonts | export) ls tests/fixtures/*.pdf ;;
    dct) ls tests/fixtures/dct/*.jpg ;;
    ccitt) ls tests/fixtures/fax/*.bin ;;
    jpx) ls tests/fixtures/jpx/*.j2k tests/fixtures/jpx/*.jp2 ;;
  esac 2>/dev/null || true
}

run_one() {
  local name=$1
  local exe=$build/tests/fuzz/$name
  local short=${name#fuzz_}
  local corpus=$build/corpus/$short
  mkdir -p "$corpus"
  local seeds=$build/seeds/$short
  rm -rf "$seeds"
  mkdir -p "$seeds"
  for f in $(seed_files "$short"); do cp "$f" "$seeds/"; done
  [ -d tests/fuzz/seeds/$short ] && cp tests/fuzz/seeds/$short/* "$seeds/" 2>/dev/null || true
  local dict=()
  [ -f tests/fuzz/dicts/$short.dict ] && dict=(-dict=tests/fuzz/dicts/$short.dict)
  local parallel=()
  # Parallel runs write fuzz-N.log files in the current folder (ignored by git).
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  echo "== $name for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$exe" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 "${parallel[@]}" -print_final_stats=1 \
    -artifact_prefix=$build/artifacts-$short- "$corpus" "$seeds"
}

mkdir -p $build
if [ "$target" = all ]; then
  for exe in $build/tests/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    run_one "$(basename "$exe")"
  done
else
  run_one "fuzz_${target#fuzz_}"
fi
