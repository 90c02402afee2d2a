#!/usr/bin/env bash
# MUSCLE through the MUSCLE link beside MUSCLE run directly on the same file,
# in one run: a seeded generator writes 60 nucleotide sequences of about 600
# sites, then ours and muscle run in turn, ROUNDS times, and the medians of
# the wall and CPU times and of the per-round ratios ours / muscle are
# printed. Run by hand from the project root after building a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target muscle_link
#   bench/muscle_link_vs_muscle.sh build/rel/bench/muscle_link [ROUNDS] [FOLDER]
#
# Needs muscle, /usr/bin/python3, /usr/bin/time and awk.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-5}
folder=$(mktemp -d "${3:-/dev/shm}/zelk-muscle-XXXXXX")
trap 'rm -rf "$folder"' EXIT

/usr/bin/python3 - "$folder/in.fa" <<'PY'
import random, sys
rng = random.Random(4521)
root = [rng.choice("ACGT") for _ in range(600)]
with open(sys.argv[1], "w") as f:
    for i in range(60):
        s = list(root)
        for _ in range(90):
            s[rng.randrange(len(s))] = rng.choice("ACGT")
        for _ in range(6):
            at = rng.randrange(len(s))
            if rng.random() < 0.5:
                del s[at:at + rng.randint(1, 5)]
            else:
                s[at:at] = [rng.choice("ACGT") for _ in range(rng.randint(1, 5))]
        f.write(f">s{i}\n{''.join(s)}\n")
PY

here=${here:-$(cd "$(dirname "$0")" && pwd)}
. "$here/peer_timing.sh"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $rounds rounds"
"$program" "$folder/in.fa" "$folder/ours.fa" # warm-up
for ((i = 0; i < rounds; ++i)); do
    run ours "$program" "$folder/in.fa" "$folder/ours.fa"
    run muscle muscle -align "$folder/in.fa" -output "$folder/direct.fa"
done
paste -d' ' "$folder/ours" "$folder/muscle" | awk '{ print $1 / $3, ($4 > 0 ? $2 / $4 : 0) }' >"$folder/ratio"
printf 'ours wall %6.3f s cpu %6.3f s | muscle wall %6.3f s cpu %6.3f s | ours/muscle wall %5.3f cpu %5.3f\n' \
    "$(cut -d' ' -f1 "$folder/ours" | median)" "$(cut -d' ' -f2 "$folder/ours" | median)" \
    "$(cut -d' ' -f1 "$folder/muscle" | median)" "$(cut -d' ' -f2 "$folder/muscle" | median)" \
    "$(cut -d' ' -f1 "$folder/ratio" | median)" "$(cut -d' ' -f2 "$folder/ratio" | median)"
cmp -s "$folder/ours.fa" "$folder/direct.fa" && echo "outputs identical" || echo "outputs differ"
