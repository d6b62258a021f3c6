#!/bin/bash
# Builds the library and the host program and runs `tavi info` on a sample:
# an AES-encrypted three-page document (user password "user") made by qpdf.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_TESTS=OFF
cmake --build build -j"$(nproc)" --target tavi-host
build/tavi-host info tests/fixtures/aes-128.pdf --user user --pages
