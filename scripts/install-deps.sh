#!/usr/bin/env bash
# Installs every package the build, the tests and the main job need on a
# fresh Debian machine. Safe to run again.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  zlib1g-dev
  libtiff-dev
  libsnmp-dev snmpd
  pkg-config libfreetype-dev libcairo2-dev libfontconfig-dev libmimalloc-dev fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei
  python3-fonttools
  ccache
  imagemagick
  ghostscript
  t1utils
  libcurl4-openssl-dev liblcms2-dev libmspack-dev gcab libssl-dev
  chromium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
