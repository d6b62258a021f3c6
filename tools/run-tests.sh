#!/bin/bash
# Builds the sanitizer build and runs every unit test; then the same tests in
# a Release build (a test that passes only under the sanitizers' allocator is
# caught there), then installs the Release build into a scratch prefix and
# builds the example against it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DTAVI_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j"$(nproc)"
ctest --test-dir build-release --output-on-failure -j"$(nproc)"
bash tools/check-install.sh
