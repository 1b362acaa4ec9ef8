#!/usr/bin/env bash
# Sets the machine up, builds the program folder, registers the imaging engine in the user's
# registry (as an installer would) and starts Texmill.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

program=build/texmill
for engine in build/engine/*.so; do
  [ -e "$engine" ] && "$program/texmill-regsvr" "$engine" >/dev/null
done
exec "$program/texmill" "$@"
