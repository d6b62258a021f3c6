#!/bin/bash
# Installs a release build into a temporary prefix and builds the README's
# example against it twice, through pkg-config and through the CMake package,
# then runs both on the sample.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build build-release -j"$(nproc)" --target tavi tavi-host
cmake --install build-release >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" LD_LIBRARY_PATH="$prefix/lib"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror examples/page_info.c $(pkg-config --cflags --libs tavi) -o "$prefix/page_info"
"$prefix/page_info" tests/fixtures/sample.pdf
cmake -S examples -B "$prefix/build-example" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/build-example" >/dev/null
"$prefix/build-example/page_info" tests/fixtures/sample.pdf
"$prefix/bin/tavi" --version
readelf -d "$prefix/lib/libtavi.so" | grep -q 'SONAME.*libtavi.so.0'
echo "install check passed"
