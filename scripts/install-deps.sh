#!/usr/bin/env bash
# Installs what the build, the tests and the asset tools need on a Debian machine.
# Packages that are already present are skipped, so a second run is quick.
set -euo pipefail

PACKAGES=(
  g++ cmake make ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  libsqlite3-dev libssl-dev libprotobuf-dev protobuf-compiler
  libpng-dev libjpeg-dev libfreetype-dev libsdl2-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libpixman-1-dev
  libsdl2-mixer-dev lame
  fonts-dejavu-core fonts-comfortaa wamerican python3 python3-pil
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
