#!/usr/bin/env bash
# run-tests.sh [--sanitize]: installs what is needed, builds and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$@"
dir=$root/build
[ "${1:-}" = "--sanitize" ] && dir=$root/build-asan
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error
