#!/usr/bin/env bash
# The alignment grid's deletion of gap-only columns beside R's ape
# (del.colgapsonly) on the same files, in one run: a seeded generator writes
# alignments of 250 x 5,000, 500 x 10,000 and 1,000 x 20,000 with a tenth of
# the columns gap-only, then each size runs ours and ape in turn, ROUNDS
# times, and prints the medians of the wall and CPU (user + sys) times and
# the median of the per-round ratios ours / ape. Run by hand from the project
# root after building a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target grid_gapcols
#   bench/gapcols_vs_ape.sh build/rel/bench/grid_gapcols [ROUNDS] [FOLDER]
#
# Needs Rscript with ape, /usr/bin/python3, /usr/bin/time and awk. The files
# go to a new folder under FOLDER (default /dev/shm) and are removed at the end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d "${3:-/dev/shm}/zelk-gapcols-XXXXXX")
trap 'rm -rf "$folder"' EXIT

/usr/bin/python3 - "$folder" <<'PY'
import random, sys
folder = sys.argv[1]
for rows, sites in ((250, 5000), (500, 10000), (1000, 20000)):
    rng = random.Random(rows * 7 + sites)
    gap_only = set(rng.sample(range(sites), sites // 10))
    with open(f"{folder}/a{rows}x{sites}.fas", "w") as f:
        for r in range(rows):
            chars = ["-" if c in gap_only or rng.random() < 0.05 else rng.choice("ACGT")
                     for c in range(sites)]
            f.write(f">s{r}\n{''.join(chars)}\n")
PY

here=${here:-$(cd "$(dirname "$0")" && pwd)}
. "$here/peer_timing.sh"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $rounds rounds"
for size in 250x5000 500x10000 1000x20000; do
    file=$folder/a$size.fas
    "$program" "$file" # warm-up, and the file into the page cache
    Rscript "$here/gapcols_peers/del_colgapsonly.R" "$file"
    for ((i = 0; i < rounds; ++i)); do
        run "$size.ours" "$program" "$file"
        run "$size.ape" Rscript "$here/gapcols_peers/del_colgapsonly.R" "$file"
    done
    paste -d' ' "$folder/$size.ours" "$folder/$size.ape" |
        awk '{ print $1 / $3, ($4 > 0 ? $2 / $4 : 0) }' >"$folder/$size.ratio"
    printf '%-11s ours wall %6.3f s cpu %6.3f s | ape wall %6.3f s cpu %6.3f s | ours/ape wall %5.2f cpu %5.2f\n' \
        "$size" \
        "$(cut -d' ' -f1 "$folder/$size.ours" | median)" "$(cut -d' ' -f2 "$folder/$size.ours" | median)" \
        "$(cut -d' ' -f1 "$folder/$size.ape" | median)" "$(cut -d' ' -f2 "$folder/$size.ape" | median)" \
        "$(cut -d' ' -f1 "$folder/$size.ratio" | median)" "$(cut -d' ' -f2 "$folder/$size.ratio" | median)"
done
