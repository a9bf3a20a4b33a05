#!/usr/bin/env bash
# Builds everything and runs every test suite.
#   BUILD_DIR     build folder (default: build)
#   LW_CMAKE_ARGS extra arguments for CMake (sanitizers, options)
#   LW_CTEST_ARGS extra arguments for CTest (labels, filters)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
GEN=()
if command -v ninja >/dev/null 2>&1; then GEN=(-G Ninja); fi
WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi

# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DLW_WERROR=$WERROR ${LW_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
# shellcheck disable=SC2086
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" ${LW_CTEST_ARGS:-}
