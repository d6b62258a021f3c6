#!/bin/bash
# Builds the library and the host program and runs the host on the sample.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_TESTS=OFF
cmake --build build -j"$(nproc)" --target tavi-host
build/tavi-host version
