#!/usr/bin/env bash
# The fit of branch lengths, model parameters and gamma shape on a fixed tree
# (the fixed-tree ML analysis) beside iqtree2 on the same files, in one run:
# a seeded GTR+G4 alignment of 100 taxa x 5,000 sites simulated on a random
# tree (tools/likelihood/make_bench_data.R), ours and
#   iqtree2 -s a.phy -te t.nwk -m GTR+G4 -T 1
# in turn ROUNDS times, both on one thread; then each one's median wall time,
# CPU time and peak memory, the ratio ours / iqtree2 of the medians and both
# log likelihoods. Then the memory of the ML optimisation of a generated
# 500 x 5,000 protein alignment under JTT+G4 on 8 threads (MEMORY_ROUNDS
# rounds at most, 3 unless set; 0 skips it): what the nodes hold and the
# peak resident memory. The machine's load is printed before and after.
# By hand, from the repository root:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target bench_likelihood
#   bench/ml_fit_vs_iqtree.sh build/rel/bench/bench_likelihood [ROUNDS]
#
# Needs iqtree2, Rscript with ape and phangorn, /usr/bin/time and awk.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-3}
memoryRounds=${MEMORY_ROUNDS:-3}
here=$(dirname "$(realpath "$0")")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
Rscript "$here/../tools/likelihood/make_bench_data.R" "$folder/data" 100 5000 2>/dev/null
source "$here/peer_timing.sh"

# One timed run: "wall cpu peakKiB" appended to the named file.
timed() {
    local out=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$folder/t" "$@" >"$folder/stdout" 2>/dev/null
    awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' "$folder/t" >>"$folder/$out"
}
column() { awk -v c="$1" '{ print $c }' "$folder/$2" | median; }

echo "load before: $(uptime)"
: >"$folder/ours"
: >"$folder/peer"
for ((r = 0; r < rounds; r++)); do
    timed ours "$program" --fit "$folder/data/a.phy" "$folder/data/t.nwk" GTR+G4 1
    oursLnL=$(awk '{ print $3 }' "$folder/stdout")
    work=$folder/iq$r
    mkdir -p "$work"
    cp "$folder/data/a.phy" "$folder/data/t.nwk" "$work/"
    timed peer iqtree2 -s "$work/a.phy" -te "$work/t.nwk" -m GTR+G4 -T 1 -seed 1 -quiet -redo
    peerLnL=$(awk '/Log-likelihood of the tree/ { print $5 }' "$work/a.phy.iqtree")
done
echo "load after:  $(uptime)"
ow=$(column 1 ours)
pw=$(column 1 peer)
echo "GTR+G4 fixed tree, 100 x 5000, one thread, medians of $rounds rounds:"
echo "  ours:    wall ${ow} s, cpu $(column 2 ours) s, peak $(column 3 ours) KiB, lnL $oursLnL"
echo "  iqtree2: wall ${pw} s, cpu $(column 2 peer) s, peak $(column 3 peer) KiB, lnL $peerLnL"
awk -v a="$ow" -v b="$pw" -v ca="$(column 2 ours)" -v cb="$(column 2 peer)" \
    -v la="$oursLnL" -v lb="$peerLnL" 'BEGIN {
    printf "  ours / iqtree2: wall %.3f, cpu %.3f; lnL ours - iqtree2 %+.4f\n", a / b, ca / cb, la - lb }'

if ((memoryRounds > 0)); then
    echo "load before: $(uptime)"
    /usr/bin/time -f "%e s wall, %M KiB peak" -o "$folder/t" \
        "$program" --memory 500 5000 8 "$memoryRounds" JTT+G4 2>"$folder/memory"
    grep "^held" "$folder/memory"
    echo "  ML 500 x 5000 protein, JTT+G4, 8 threads: $(cat "$folder/t")"
    awk '{ printf "  peak %.2f GiB\n", $4 / 1048576 }' "$folder/t"
    echo "load after:  $(uptime)"
fi
