#!/bin/sh
# The fit of branch lengths and model parameters on a fixed topology, beside
# iqtree2 on the same files, one after the other; run by hand from the
# repository root after a release build (build/rel):
#   tools/likelihood/fit_vs_iqtree.sh DIR [MODEL] [THREADS]
# DIR holds a.phy and t.nwk (tools/likelihood/make_bench_data.R DIR 100 5000).
# Prints each program's log likelihood, wall and CPU time and peak memory.
set -eu
dir=$1
model=${2:-GTR+G4}
threads=${3:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dir/a.phy" "$dir/t.nwk" "$work/"
/usr/bin/time -f "iqtree2: %e s wall, %U s user, %S s sys, %M KiB peak" \
    iqtree2 -s "$work/a.phy" -te "$work/t.nwk" -m "$model" -T 1 -seed 1 -quiet -redo >/dev/null
grep "Log-likelihood of the tree" "$work/a.phy.iqtree"
/usr/bin/time -f "ours: %e s wall, %U s user, %S s sys, %M KiB peak" \
    build/rel/bench/bench_likelihood --fit "$dir/a.phy" "$dir/t.nwk" "$model" "$threads"
