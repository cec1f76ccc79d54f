#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need. Idempotent: packages
# already present are skipped, so repeated runs cost one dpkg query.
set -euo pipefail

packages=(
  # toolchain and test frameworks; clang and its runtime build the fuzz targets, llvm symbolizes
  # their stacks
  build-essential cmake g++ clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev libbenchmark-dev
  # engine dependencies
  zlib1g-dev libsdl2-dev
  libegl-dev libgles-dev libgles1 libegl-mesa0 libgl1-mesa-dri
  # reference libraries for benchmarks and independent decoders for tests
  libpixman-1-dev imagemagick libstb-dev libode-dev sox libxmp-dev libenet-dev
  # the independent model that writes the golden save files
  python3
  # content build and windowed end-to-end tests
  libfreetype-dev fonts-dejavu-core xvfb xauth
  # the LAN tests between two hosts: network namespaces joined by a veth pair
  iproute2 util-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
