#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs texmill-batch from there, as a user with
# an empty home: the engine and Glow must be found through the machine-wide registry the
# installation wrote, the sample textures processed, and nothing written into the prefix.
# Usage: installed_run_test.sh <build folder>
set -euo pipefail

build=${1:?usage: installed_run_test.sh BUILD_FOLDER}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/texmill-installed-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
listing() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | sort); }
before=$(listing)

home=$scratch/home
mkdir -p "$home"
status=0
env -u TEXMILL_REGISTRY -u TEXMILL_SYSTEM_REGISTRY -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/texmill-batch" -c "$prefix/share/texmill/examples/glow.json" \
    "$build/sample-textures" "$scratch/out" || status=$?
if [ "$status" -ne 0 ]; then
  echo "texmill-batch from the installed tree ended with $status" >&2
  exit 1
fi

for texture in "$build"/sample-textures/*.png; do
  [ -s "$scratch/out/$(basename "$texture")" ] || { echo "no output for $texture" >&2; exit 1; }
done
if grep -q 'Photoshop.Application' "$home/.config/texmill/registry.reg" 2>/dev/null; then
  echo "the engine was registered in the user's registry instead of being found in the machine's" >&2
  exit 1
fi
after=$(listing)
if [ "$before" != "$after" ]; then
  echo "the run changed the installed tree:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
echo "texmill-batch ran from $prefix through the machine-wide registry"
