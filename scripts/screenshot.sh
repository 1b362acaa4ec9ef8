#!/usr/bin/env bash
# Takes the README's screenshot of the window, docs/images/window.png: the real window under
# Xvfb on the sample textures, with the example Glow chain loaded, Stroke and DropShadow added
# from the library, and a preview through the three on show. Uses a registry, home and
# configuration of its own, so the user's stay as they were. Not part of scripts/test.sh.
#
# The output folder field shows /tmp/texmill-out, as the README's walk-through suggests; nothing
# is written there, since no run starts.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build=${TEXMILL_BUILD:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target texmill_program texmill-screenshot

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state"
export XDG_CACHE_HOME="$scratch/cache" TEXMILL_REGISTRY="$scratch/registry.reg" TEXMILL_SYSTEM_REGISTRY=
mkdir -p "$HOME"

program=$build/texmill
# texmill-regsvr exits with 64 when the library's registration ran to its end.
status=0
"$program/texmill-regsvr" "$build/engine/imaging.so" >/dev/null || status=$?
if [ "$status" -ne 64 ]; then
  echo "The imaging engine could not be registered (texmill-regsvr exit code $status)." >&2
  exit 1
fi

# The textures and the chain from folders a user might have, not from this checkout.
textures=/tmp/texmill-textures
chain=/tmp/glow.json
rm -rf "$textures"
cp -r "$build/sample-textures" "$textures"
cp examples/glow.json "$chain"
trap 'rm -rf "$scratch" "$textures" "$chain"' EXIT

mkdir -p docs/images
xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" \
  env QT_QPA_PLATFORM=xcb "$build/host/texmill-screenshot" "$program" "$textures" \
  /tmp/texmill-out "$chain" gem.png "$PWD/docs/images/window.png" Stroke DropShadow
echo "docs/images/window.png"
