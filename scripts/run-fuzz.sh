#!/usr/bin/env bash
# run-fuzz.sh: installs what is needed, builds the libFuzzer targets with clang into build-fuzz/,
# replays every target's seeds (committed in fuzz/corpus/<target>/, generated into
# build-fuzz/fuzz-seeds/<target>/) and then fuzzes each target for a fixed time. Any crash, leak,
# sanitizer report or time-out fails the run; its reproducer is kept in build-fuzz/fuzz-failures/
# and printed with the stack. The repository is never written: corpora grow in a scratch folder.
#
# TESSERA_FUZZ_SECONDS (default 20) sets the time per target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${TESSERA_FUZZ_SECONDS:-20}
build=$root/build-fuzz

"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTESSERA_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

symbolizer=$(command -v llvm-symbolizer || ls /usr/lib/llvm-*/bin/llvm-symbolizer 2>/dev/null | tail -n 1 || true)
if [ -n "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH=$symbolizer
fi
# UBSan findings end the run like ASan's instead of being printed and passed over.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessera-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=$build/fuzz-failures
rm -rf "$failures"

# Prints what a failed run left: the seed it was running, the report and stack, each reproducer.
report() {
  local target=$1 log=$2 artifacts=$3 f size seed origin
  echo "run-fuzz: fuzz_$target FAILED" >&2
  # A seed that fails is its own reproducer.
  seed=$(sed -n 's/^Running: //p' "$log" | tail -n 1)
  if [ -n "$seed" ] && [ -z "$(ls -A "$artifacts")" ]; then
    origin=$root/fuzz/corpus/$target
    if [ ! -f "$origin/$(basename "$seed")" ]; then
      origin=$build/fuzz-seeds/$target
    fi
    echo "run-fuzz: the seed $origin/$(basename "$seed") fails" >&2
    cp "$seed" "$artifacts/"
  fi
  sed -n '/^==[0-9]*==\|runtime error\|^ALARM/,$p' "$log" | head -n 200 >&2
  mkdir -p "$failures/$target"
  cp "$log" "$failures/$target/log.txt"
  for f in "$artifacts"/*; do
    if [ ! -f "$f" ]; then
      continue
    fi
    cp "$f" "$failures/$target/"
    size=$(stat -c %s "$f")
    echo "run-fuzz: reproducer $failures/$target/$(basename "$f") ($size bytes);" \
      "replay: $build/bin/fuzz_$target $failures/$target/$(basename "$f")" >&2
    if [ "$size" -le 4096 ]; then
      echo "run-fuzz: reproducer bytes (base64): $(base64 -w0 "$f")" >&2
    fi
  done
}

failed=()
for source in "$root"/fuzz/*.cpp; do
  target=$(basename "$source" .cpp)
  binary=$build/bin/fuzz_$target
  corpus=$scratch/corpus/$target
  artifacts=$scratch/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  for dir in "$root/fuzz/corpus/$target" "$build/fuzz-seeds/$target"; do
    if [ -d "$dir" ]; then
      find "$dir" -maxdepth 1 -type f ! -name README.md -exec cp -t "$corpus" {} +
    fi
  done
  seeds=("$corpus"/*)
  if [ ! -e "${seeds[0]}" ]; then
    echo "run-fuzz: $target has no seeds (fuzz/corpus/$target/ or the seed generator)" >&2
    failed+=("$target")
    continue
  fi

  # Each seed by name first, so a seed that fails is named in the log; then the timed run.
  options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/")
  log=$scratch/$target.log
  echo "== fuzz_$target: ${#seeds[@]} seeds, then ${seconds}s =="
  if ! "$binary" "${options[@]}" "${seeds[@]}" >"$log" 2>&1 ||
    ! "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus" >>"$log" 2>&1; then
    report "$target" "$log" "$artifacts"
    failed+=("$target")
    continue
  fi
  grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$log" | tail -n 1 || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzz: every target passed"
