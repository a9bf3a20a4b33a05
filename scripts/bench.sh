#!/usr/bin/env bash
# Runs every benchmark program of a build once, briefly, so that none goes stale: each must
# exit 0 and report no error (a benchmark reports one when it did not do the work it is named
# for). No timing is judged here; see bench/README.md for measuring.
#   BUILD_DIR  build folder holding bench/ (default: build)
#   LW_BENCH_MIN_TIME  seconds each benchmark runs at least (default 0.01: one short run)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
MIN_TIME=${LW_BENCH_MIN_TIME:-0.01}
LOG_DIR="$BUILD_DIR/bench-logs"
mkdir -p "$LOG_DIR"

mapfile -t programs < <(find "$BUILD_DIR/bench" -type f -executable -not -path '*/CMakeFiles/*' | sort)
if [ "${#programs[@]}" -eq 0 ]; then
  echo "no benchmark programs under $BUILD_DIR/bench" >&2
  exit 1
fi

passed=0
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  log="$LOG_DIR/$name.log"
  start=$(date +%s)
  status=0
  "$program" --benchmark_min_time="$MIN_TIME" >"$log" 2>&1 || status=$?
  took=$(( $(date +%s) - start ))
  errors=$(grep -c 'ERROR OCCURRED' "$log" || true)
  if [ "$status" -ne 0 ] || [ "$errors" -ne 0 ]; then
    echo "FAIL $name (exit $status, $errors benchmark errors, ${took}s); its output:"
    cat "$log"
    failed=$((failed + 1))
  else
    echo "ok   $name (${took}s)"
    passed=$((passed + 1))
  fi
done
echo "benchmarks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
