#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz_*) with clang and runs each for a bounded time.
#   FUZZ_BUILD_DIR  build folder (default: build-fuzz)
#   FUZZ_SECONDS    time per target in seconds (default: 30)
#   FUZZ_TARGETS    space-separated targets to run instead of every fuzz_* target
# Each target keeps its corpus in the build folder (fuzz-corpus/<target>); seed inputs are
# read from tests/*/corpus/<target>/ when present. A crash, leak or sanitizer report makes the
# script exit non-zero; the failing input is kept in fuzz-artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-$(nproc)}
GEN=()
if command -v ninja >/dev/null 2>&1; then GEN=(-G Ninja); fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" "${GEN[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLW_FUZZ=ON -DLW_BUILD_TESTS=ON -DLW_BUILD_BENCH=OFF >/dev/null

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  mapfile -t targets < <(cmake --build "$BUILD_DIR" --target help |
    grep -oE '(^|[[:space:]/])fuzz_[A-Za-z0-9_]+(:|[[:space:]]|$)' |
    grep -oE 'fuzz_[A-Za-z0-9_]+' | sort -u)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz_* targets found" >&2
  exit 1
fi

cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=()
for t in "${targets[@]}"; do
  bin=$(find "$BUILD_DIR" -type f -name "$t" -perm -u+x | head -n 1)
  if [ -z "$bin" ]; then
    echo "fuzz: $t was not built" >&2
    failed+=("$t")
    continue
  fi
  corpus="$BUILD_DIR/fuzz-corpus/$t"
  artifacts="$BUILD_DIR/fuzz-artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  for d in tests/*/corpus/"$t"; do
    if [ -d "$d" ]; then seeds+=("$d"); fi
  done
  log="$BUILD_DIR/fuzz-logs/$t.log"
  mkdir -p "$(dirname "$log")"
  echo "fuzz: running $t for ${SECONDS_PER_TARGET}s (output in $log)"
  # The fuzzer's progress lines go to its log; the final statistics (or the failure) are shown.
  if "$bin" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" \
      >"$log" 2>&1; then
    grep -E '^(Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    tail -n 80 "$log" >&2
    echo "fuzz: $t failed; inputs are in $artifacts" >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failing targets: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: every target ran clean"
