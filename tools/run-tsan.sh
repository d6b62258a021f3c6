#!/bin/bash
# Builds the library and the threading test with ThreadSanitizer and runs it:
# many threads opening, querying and closing documents at once.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DTAVI_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-tsan -j"$(nproc)" --target tavi_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tavi_thread_tests
