#!/usr/bin/env bash
# The GNU parallel recipe of docs/cluster, run for real: four shards into one folder must write
# exactly what one run writes. Everything happens in a private folder with a private registry.
#   shards_under_gnu_parallel.sh PROGRAM_FOLDER ENGINE_LIBRARY SAMPLE_TEXTURES RECIPE CHAIN
set -euo pipefail
program=$1 engine=$2 samples=$3 recipe=$4 chain=$5

scratch=$(mktemp -d "${TMPDIR:-/tmp}/texmill-shards-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" TEXMILL_REGISTRY="$scratch/registry.reg"
export QT_QPA_PLATFORM=offscreen PATH="$program:$PATH"

# As an installer would: the engine registered, here in the private registry.
status=0
"$program/texmill-regsvr" "$engine" || status=$?
[ "$status" -eq 64 ] || { echo "engine registration failed ($status)" >&2; exit 1; }
mkdir -p "$scratch/plug-ins/Glow" "$scratch/in"
cp "$program/plug-ins/Glow/Glow.dll" "$program/plug-ins/Glow/Glowcontrol.ocx" "$program/plug-ins/Glow/Glow.bmp" \
  "$scratch/plug-ins/Glow/"
for copy in 1 2 3 4 5; do
  for texture in "$samples"/*.png; do
    cp "$texture" "$scratch/in/$copy-$(basename "$texture")"
  done
done

bash "$recipe" 4 "$chain" "$scratch/in" "$scratch/sharded" --plug-ins "$scratch/plug-ins"
texmill-batch -q --plug-ins "$scratch/plug-ins" -c "$chain" "$scratch/in" "$scratch/single"

count=$(find "$scratch/single" -name '*.png' | wc -l)
[ "$count" -eq 20 ] || { echo "a single run wrote $count files, not 20" >&2; exit 1; }
diff -r --exclude='.*' "$scratch/single" "$scratch/sharded"
for shard in 0 1 2 3; do
  [ -s "$scratch/sharded/.report-$shard.json" ] || { echo "shard $shard wrote no report" >&2; exit 1; }
done
echo "four shards under GNU parallel wrote what one run writes ($count files)"
