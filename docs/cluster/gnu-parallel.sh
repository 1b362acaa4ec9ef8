#!/usr/bin/env bash
# Runs one chain over a folder as N shards with GNU parallel, on one machine or, with
# parallel's --sshlogin, across several that see the same folders (NFS, or synchronised
# beforehand). Options after the first four go to every texmill-batch.
#   docs/cluster/gnu-parallel.sh SHARDS CHAIN INPUT OUTPUT [texmill-batch options…]
set -euo pipefail
shards=$1 chain=$2 input=$3 output=$4
shift 4
mkdir -p "$output"
# Each shard runs one worker: the shards themselves are the parallelism. --resume lets a
# shard that is run again pick up where it stopped.
seq 0 $((shards - 1)) |
  parallel --halt never --line-buffer \
    texmill-batch -q -j 1 --resume --shard "{}/$shards" --report "$output/.report-{}.json" \
    "$@" -c "$chain" "$input" "$output"
