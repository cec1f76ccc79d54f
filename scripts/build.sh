#!/usr/bin/env bash
# build.sh [--sanitize]: configures and builds into build/ (or build-asan/ with ASan + UBSan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build
args=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=$root/build-asan
  args=(-DTESSERA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTESSERA_BENCH=OFF)
fi
cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
