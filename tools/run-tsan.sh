#!/bin/bash
# Builds the library, the threading test and the unit tests with
# ThreadSanitizer and runs them: the threading test (many threads opening,
# querying and closing documents at once), then the platform, viewer and
# print tests with the deadlock detector, which reports any two locks that
# are taken in both orders (the lock order is in CONTRIBUTING.md).  The
# corpus tests of those folders are left to the other builds: they render
# whole sample files on one thread and take many minutes here.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DTAVI_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-tsan -j"$(nproc)" --target tavi_thread_tests tavi_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tavi_thread_tests
# The test suites defined under tests/platform, tests/viewer and tests/print.
suites=$(grep -rhoE '^TEST(_F|_P)?\([A-Za-z0-9_]+' tests/platform tests/viewer tests/print |
  sed -E 's/.*\(//' | sort -u | grep -vx 'PrintCorpus\|ViewerCorpus')
filter=$(printf '%s.*:' $suites)
TSAN_OPTIONS="halt_on_error=1 detect_deadlocks=1 second_deadlock_stack=1" \
  build-tsan/tavi_tests --gtest_filter="${filter%:}"
