#!/usr/bin/env bash
# The data coverage beside R on one generated file of N taxa and S sites
# (default 1,000 x 10,000), in one run: ours and each R peer in turn, ROUNDS
# times; prints the medians of the wall and CPU times and of the per-round
# ratios R / ours. The peers: the reference fixture's own computation
# (coverage_oracle.R: phangorn's Descendants per node) and the post-order
# form of ours written in R (coverage_r.R). Run by hand
# from the project root after building a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target site_coverage_cli
#   bench/coverage_vs_r.sh build/rel/bench/site_coverage_cli [ROUNDS] [N] [S]
#
# Needs Rscript with ape, /usr/bin/time and awk. The file goes to /dev/shm
# and is removed at the end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-5}
n=${3:-1000}
s=${4:-10000}
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d /dev/shm/zelk-coverage-XXXXXX)
trap 'rm -rf "$folder"' EXIT
Rscript "$here/../tools/site_coverage/make_bench_input.R" "$folder/in.txt" "$n" "$s"

run() {
    local out=$1
    shift
    /usr/bin/time -f "%e %U %S" -o "$folder/t" "$@" >>"$folder/$out.log" 2>&1
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$folder/t" >>"$folder/$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $rounds rounds; $n taxa x $s sites"
"$program" "$folder/in.txt" # warm-up, and the file into the page cache
for peer in coverage_oracle coverage_r; do
    rm -f "$folder/ours" "$folder/r"
    for ((i = 0; i < rounds; ++i)); do
        run ours "$program" "$folder/in.txt"
        run r Rscript "$here/coverage_peers/$peer.R" "$folder/in.txt"
    done
    echo "ours:  $(tail -1 "$folder/ours.log")"
    echo "$peer: $(tail -1 "$folder/r.log")"
    paste -d' ' "$folder/ours" "$folder/r" | awk '{ print $3 / $1, ($2 > 0 ? $4 / $2 : 0) }' >"$folder/ratio"
    printf '%-16s ours wall %6.3f s cpu %6.3f s | R wall %7.3f s cpu %7.3f s | R/ours wall %6.1f cpu %6.1f\n' \
        "$peer" \
        "$(cut -d' ' -f1 "$folder/ours" | median)" "$(cut -d' ' -f2 "$folder/ours" | median)" \
        "$(cut -d' ' -f1 "$folder/r" | median)" "$(cut -d' ' -f2 "$folder/r" | median)" \
        "$(cut -d' ' -f1 "$folder/ratio" | median)" "$(cut -d' ' -f2 "$folder/ratio" | median)"
done
