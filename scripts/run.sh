#!/usr/bin/env bash
# Sets the machine up, builds the program folder (only what the program needs: no tests, no
# benchmarks), registers the imaging engine in the user's registry (as an installer would)
# and starts Texmill.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build=build
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target texmill_program

program=$build/texmill
# texmill-regsvr exits with 64 when the library's registration ran to its end.
status=0
"$program/texmill-regsvr" "$build/engine/imaging.so" || status=$?
if [ "$status" -ne 64 ]; then
  echo "The imaging engine could not be registered (texmill-regsvr exit code $status)." >&2
  exit 1
fi
exec "$program/texmill" "$@"
