#!/bin/bash
# Builds the library and the tavi program and runs it on a sample: the
# information of the sample and of an encrypted fixture, then the sample's
# first page rendered to PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_TESTS=OFF
cmake --build build -j"$(nproc)" --target tavi-host
build/tavi info tests/fixtures/sample.pdf --pages
build/tavi info tests/fixtures/aes-128.pdf --password user
build/tavi render tests/fixtures/sample.pdf build/sample-page1.png --pages 1 --dpi 100
echo "page 1 rendered to build/sample-page1.png"
