#!/usr/bin/env bash
# Builds the game and starts it: in a window when there is a display, headless otherwise.
# Every argument is passed to the host (see README.md for its flags).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build-release}
GEN=()
if command -v ninja >/dev/null 2>&1; then GEN=(-G Ninja); fi
cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DLW_BUILD_TESTS=OFF -DLW_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target lorwick lorwick-server

ARGS=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case " ${ARGS[*]-} " in *" --headless "*) ;; *) ARGS=(--headless "${ARGS[@]}") ;; esac
fi
exec "$BUILD_DIR/host/lorwick" "${ARGS[@]}"
