#!/bin/bash
# Installs a release build into a temporary prefix and then, with
# `cmake --install --prefix`, into a second folder the build never named;
# builds the README's example against the second one twice, through
# pkg-config and through the CMake package, and runs both on the sample.
set -euo pipefail
cd "$(dirname "$0")/.."
first=$(mktemp -d)
second=$(mktemp -d)
trap 'rm -rf "$first" "$second"' EXIT
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$first" >/dev/null
cmake --build build-release -j"$(nproc)" --target tavi tavi-host
cmake --install build-release >/dev/null
cmake --install build-release --prefix "$second" >/dev/null
# Nothing of the second installation may point at the configured prefix.
if grep -rq "$first" "$second/lib/pkgconfig" "$second/lib/cmake"; then
  echo "the installation in $second names $first" >&2
  exit 1
fi
prefix=$second
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" LD_LIBRARY_PATH="$prefix/lib"
test "$(pkg-config --variable=includedir tavi)" -ef "$prefix/include"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror examples/page_info.c $(pkg-config --cflags --libs tavi) -o "$prefix/page_info"
"$prefix/page_info" tests/fixtures/sample.pdf
cmake -S examples -B "$prefix/build-example" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/build-example" >/dev/null
"$prefix/build-example/page_info" tests/fixtures/sample.pdf
"$prefix/bin/tavi" --version
readelf -d "$prefix/lib/libtavi.so" | grep -q 'SONAME.*libtavi.so.0'
echo "install check passed"
