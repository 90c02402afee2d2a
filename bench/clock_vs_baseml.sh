#!/usr/bin/env bash
# The global-clock fit beside PAML's baseml on the largest set of the clock
# fixtures (hky80: 80 taxa x 2,500 sites, HKY+G, a tree far from clock-like),
# in one run: tools/likelihood/make_nonclock_fixtures.R writes the set's
# alignment, its rooted topology and baseml's control file (clock = 1,
# model = 4, fix_alpha = 0, ncatG = 4), then ours (starting lengths, the fit
# without the clock and the clock tree, as the clock test builds it) and
# baseml run in turn, ROUNDS times, and the medians of the wall and CPU
# (user + sys) times are printed with the median of the per-round ratios
# baseml / ours, and both log likelihoods. Run by hand from the project root
# after building a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target clock_cli
#   bench/clock_vs_baseml.sh build/rel/bench/clock_cli [ROUNDS] [THREADS] [FOLDER]
#
# THREADS (default 1, as baseml runs on one) is our number of threads. Needs
# Rscript with ape and phangorn, baseml, /usr/bin/time and awk. The files go
# to a new folder under FOLDER (default /dev/shm) and are removed at the end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-3}
threads=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d "${4:-/dev/shm}/zelk-clock-XXXXXX")
trap 'rm -rf "$folder"' EXIT
source "$here/peer_timing.sh"
Rscript "$here/../tools/likelihood/make_nonclock_fixtures.R" --bench hky80 "$folder" 2>/dev/null

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $rounds rounds, $threads thread(s) for ours"
ours=("$program" "$folder/a.phy" "$folder/tree.nwk" hky "$threads")
echo "ours:   $("${ours[@]}")"
for ((i = 0; i < rounds; ++i)); do
    run ours "${ours[@]}"
    run baseml bash -c "cd '$folder' && exec baseml baseml.ctl"
done
echo "baseml: $(grep -m1 '^lnL(' "$folder/out.txt")"
paste -d' ' "$folder/ours" "$folder/baseml" | awk '{ print $3 / $1, ($2 > 0 ? $4 / $2 : 0) }' >"$folder/ratio"
printf 'hky80  ours wall %7.2f s cpu %7.2f s | baseml wall %7.2f s cpu %7.2f s | baseml/ours wall %5.1f cpu %5.1f\n' \
    "$(cut -d' ' -f1 "$folder/ours" | median)" "$(cut -d' ' -f2 "$folder/ours" | median)" \
    "$(cut -d' ' -f1 "$folder/baseml" | median)" "$(cut -d' ' -f2 "$folder/baseml" | median)" \
    "$(cut -d' ' -f1 "$folder/ratio" | median)" "$(cut -d' ' -f2 "$folder/ratio" | median)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) at the end"
