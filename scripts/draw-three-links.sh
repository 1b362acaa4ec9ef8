#!/usr/bin/env bash
# Draws docs/images/three-links.png, the README's three-link example, with the real program:
# texmill-batch runs Glow → Stroke (描边) → DropShadow (投影) over the sample texture gem.png.
# Needs a build folder that holds the program (scripts/run.sh builds build/); give another one
# as the first argument. Uses a registry of its own, so the user's stays as it was.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
program=$build/texmill
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TEXMILL_REGISTRY=$scratch/registry.reg TEXMILL_SYSTEM_REGISTRY=
export XDG_STATE_HOME=$scratch/state XDG_CACHE_HOME=$scratch/cache

# texmill-regsvr exits with 64 when the library's registration ran to its end.
status=0
"$program/texmill-regsvr" "$build/engine/imaging.so" || status=$?
if [ "$status" -ne 64 ]; then
  echo "The imaging engine could not be registered (texmill-regsvr exit code $status)." >&2
  exit 1
fi

mkdir "$scratch/in"
cp "$build/sample-textures/gem.png" "$scratch/in/"
"$program/texmill-batch" -q \
  --link Glow --set Color=#FFD700 --set Opacity=40 --set Length=10 --set Flash=false \
  --link Stroke --set Color=#202060 --set Size=2 \
  --link DropShadow --set Distance=8 --set Size=6 --set Opacity=90 \
  "$scratch/in" "$scratch/out"

mkdir -p docs/images
cp "$scratch/out/gem.png" docs/images/three-links.png
echo "docs/images/three-links.png"
