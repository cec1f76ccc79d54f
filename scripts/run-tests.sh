#!/usr/bin/env bash
# run-tests.sh [--sanitize] [CTEST ARGUMENTS...]: installs what is needed, builds and runs the test
# suite (under AddressSanitizer and UBSan with --sanitize). Further arguments go to ctest, so
# `scripts/run-tests.sh -R TScCflSet` runs one suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=()
dir=$root/build
if [ "${1:-}" = "--sanitize" ]; then
  build=(--sanitize)
  dir=$root/build-asan
  shift
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "${build[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error "$@"
