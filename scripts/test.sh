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
  # This compiler's LeakSanitizer crashes in its own tracer on the dynamic thread-local storage
  # of Qt's plug-ins ("Tracer caught signal 11"); address and undefined-behaviour checks stay.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
fi

cmake -S . -B "$build" -G Ninja -DTEXMILL_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
