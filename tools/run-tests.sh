#!/bin/bash
# Builds the sanitizer build and runs every unit test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DTAVI_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
