#!/usr/bin/env bash
# The tree reader and the support count beside R's ape on the same files, in
# one run: the inputs are made by tools/trees/make_bench_inputs.R, then each
# case runs ours and ape in turn, ROUNDS times, and prints the medians of
# the wall and CPU (user + sys) times and the median of the per-round ratios
# ape / ours. Run by hand from the project root after building a release
# tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target bench_trees_cli
#   bench/trees_vs_ape.sh build/rel/bench/bench_trees_cli [ROUNDS] [FOLDER]
#
# Needs Rscript with ape and phangorn, /usr/bin/time and awk. The files go to
# a new folder under FOLDER (default /dev/shm, so no disk is timed) and are
# removed at the end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d "${3:-/dev/shm}/zelk-trees-XXXXXX")
trap 'rm -rf "$folder"' EXIT
Rscript "$here/../tools/trees/make_bench_inputs.R" "$folder"

# One timed run: "wall cpu" appended to the named file.
run() {
    local out=$1
    shift
    /usr/bin/time -f "%e %U %S" -o "$folder/t" "$@" >/dev/null 2>&1
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$folder/t" >>"$folder/$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# case NAME 'OUR COMMAND' 'APE COMMAND'
case_() {
    local name=$1
    read -r -a ours <<<"$2"
    read -r -a peer <<<"$3"
    "${ours[@]}" >/dev/null # warm-up, and the files into the page cache
    for ((i = 0; i < rounds; ++i)); do
        run "$name.ours" "${ours[@]}"
        run "$name.ape" "${peer[@]}"
    done
    paste -d' ' "$folder/$name.ours" "$folder/$name.ape" |
        awk '{ print $3 / $1, ($2 > 0 ? $4 / $2 : 0) }' >"$folder/$name.ratio"
    printf '%-14s ours wall %6.3f s cpu %6.3f s | ape wall %7.3f s cpu %7.3f s | ape/ours wall %6.1f cpu %6.1f\n' \
        "$name" \
        "$(cut -d' ' -f1 "$folder/$name.ours" | median)" "$(cut -d' ' -f2 "$folder/$name.ours" | median)" \
        "$(cut -d' ' -f1 "$folder/$name.ape" | median)" "$(cut -d' ' -f2 "$folder/$name.ape" | median)" \
        "$(cut -d' ' -f1 "$folder/$name.ratio" | median)" "$(cut -d' ' -f2 "$folder/$name.ratio" | median)"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $rounds rounds"
f=$folder
case_ read-1000 "$program read $f/trees1000.nwk" "Rscript $here/trees_peers/read_ape.R $f/trees1000.nwk"
case_ read-100 "$program read $f/trees100.nwk" "Rscript $here/trees_peers/read_ape.R $f/trees100.nwk"
case_ support-random "$program support $f/ref.nwk $f/trees100.nwk" \
    "Rscript $here/trees_peers/support_ape.R $f/ref.nwk $f/trees100.nwk"
case_ support-near "$program support $f/ref.nwk $f/near100.nwk" \
    "Rscript $here/trees_peers/support_ape.R $f/ref.nwk $f/near100.nwk"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) at the end"
