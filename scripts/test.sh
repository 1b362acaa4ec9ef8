#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test.
# TEXMILL_SANITIZE=1 builds and tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build
options=()
if [ "${TEXMILL_SANITIZE:-0}" = 1 ]; then
  build=build-sanitize
  options+=(-DTEXMILL_SANITIZE=ON)
fi

cmake -S . -B "$build" -G Ninja -DTEXMILL_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
