#!/usr/bin/env bash
# A Slurm job array: task I of N runs shard I/N. Submit with
#   sbatch --array=0-15 docs/cluster/slurm-array.sh CHAIN INPUT OUTPUT
# INPUT and OUTPUT must be on a file system every node mounts.
#SBATCH --job-name=texmill
#SBATCH --cpus-per-task=2
#SBATCH --mem=1G
#SBATCH --time=01:00:00
#SBATCH --requeue
set -euo pipefail
chain=$1 input=$2 output=$3
count=${SLURM_ARRAY_TASK_COUNT:?submit as a job array}
# --resume makes a requeued task pick up where it was stopped.
exec texmill-batch -q -j "${SLURM_CPUS_PER_TASK:-2}" --resume \
  --shard "${SLURM_ARRAY_TASK_ID}/${count}" \
  --report "$output/.report-${SLURM_ARRAY_TASK_ID}.json" \
  -c "$chain" "$input" "$output"
