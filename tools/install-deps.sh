#!/bin/bash
# Installs every Debian 12 package the build, the tests and the benchmarks use.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake make g++ pkg-config python3 \
  libgtest-dev libbenchmark-dev \
  zlib1g-dev libfreetype-dev libarchive-dev libcurl4-openssl-dev libfontconfig-dev libpng-dev \
  fonts-urw-base35 fonts-wqy-zenhei unicode-data \
  clang libclang-rt-14-dev clang-format \
  libx11-dev libxext-dev libxtst-dev xvfb x11-utils xdotool \
  libopenjp2-tools mupdf-tools ghostscript qpdf libxml2-utils python3-pil \
  libcups2-dev cups
