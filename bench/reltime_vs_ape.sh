#!/usr/bin/env bash
# The RelTime analyzer beside R's ape branching.times on the same trees, in
# one run: the inputs are made by tools/reltime/make_bench_inputs.R, then each
# case runs ours (read the Newick file, relative times) and ape (read.tree,
# branching.times) in turn, ROUNDS times, and prints the medians of the wall
# time, the CPU time (user + sys) and the peak memory, and the median of the
# per-round ratios ape / ours. Run by hand from the project root after
# building a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target reltime_cli
#   bench/reltime_vs_ape.sh build/rel/bench/reltime_cli [ROUNDS] [FOLDER]
#
# Needs Rscript with ape, /usr/bin/time and awk. The files go to a new folder
# under FOLDER (default /dev/shm, so no disk is timed) and are removed at the
# end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d "${3:-/dev/shm}/zelk-reltime-XXXXXX")
trap 'rm -rf "$folder"' EXIT
Rscript "$here/../tools/reltime/make_bench_inputs.R" "$folder"

# One timed run: "wall cpu peak-KiB" appended to the named file.
run() {
    local out=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$folder/t" "$@" >/dev/null 2>&1
    awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' "$folder/t" >>"$folder/$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# case NAME FILE
case_() {
    local name=$1 file=$2
    "$program" heights "$file" >/dev/null # warm-up, and the file into the page cache
    for ((i = 0; i < rounds; ++i)); do
        run "$name.ours" "$program" heights "$file"
        run "$name.ape" Rscript "$here/reltime_peers/branching_times_ape.R" "$file"
    done
    paste -d' ' "$folder/$name.ours" "$folder/$name.ape" |
        awk '{ print $4 / $1, ($2 > 0 ? $5 / $2 : 0) }' >"$folder/$name.ratio"
    printf '%-12s ours wall %6.3f s cpu %6.3f s %7.1f MiB | ape wall %6.3f s cpu %6.3f s %7.1f MiB | ape/ours wall %6.1f cpu %6.1f\n' \
        "$name" \
        "$(cut -d' ' -f1 "$folder/$name.ours" | median)" "$(cut -d' ' -f2 "$folder/$name.ours" | median)" \
        "$(cut -d' ' -f3 "$folder/$name.ours" | median | awk '{ print $1 / 1024 }')" \
        "$(cut -d' ' -f1 "$folder/$name.ape" | median)" "$(cut -d' ' -f2 "$folder/$name.ape" | median)" \
        "$(cut -d' ' -f3 "$folder/$name.ape" | median | awk '{ print $1 / 1024 }')" \
        "$(cut -d' ' -f1 "$folder/$name.ratio" | median)" "$(cut -d' ' -f2 "$folder/$name.ratio" | median)"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $rounds rounds"
for n in 1000 10000 100000; do
    case_ "coal$n" "$folder/coal$n.nwk"
    case_ "random$n" "$folder/random$n.nwk"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) at the end"
