#!/usr/bin/env bash
# Two builds of the program links side by side: a seeded generator writes 30
# nucleotide sequences of about 400 sites and a coding alignment of 8 taxa
# and 60 codons with its tree and the launcher's HYPHY block (the codon
# selection runner), then bench/link_runs of build A and of build B run in
# turn, ROUNDS times: the MUSCLE, MAFFT and HyPhy links on the same files.
# Every output of every run (the two alignments, HyPhy's result table, the
# HyPhy link's progress lines, the verdicts and the dialogs shown) is held to
# the first run of A and the differences are printed; then the medians of the
# wall and CPU times and of the per-round ratios B / A. Run from the project
# root, A kept from before a change and B built after it:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target link_runs
#   bench/link_runs_side_by_side.sh A_PROGRAM build/rel/bench/link_runs [ROUNDS] [FOLDER]
#
# Needs muscle, mafft, hyphy, /usr/bin/python3, /usr/bin/time and awk. HyPhy
# runs on one thread, its build without SIMD when installed (as the codon
# selection tests run it), so that its own results repeat.
set -euo pipefail
a=$(realpath "$1")
b=$(realpath "$2")
rounds=${3:-3}
folder=$(mktemp -d "${4:-/dev/shm}/zelk-links-XXXXXX")
trap 'rm -rf "$folder"' EXIT
runner=$(realpath resources/Private/HyPhy/SLACRunner.bf)
hyphy=/usr/lib/hyphy/bin/hyphy
[[ -x $hyphy ]] || hyphy=$(command -v hyphy)
export OMP_NUM_THREADS=1

mkdir "$folder/data"
/usr/bin/python3 - "$folder/data" "$runner" <<'PY'
import random, sys
folder, runner = sys.argv[1], sys.argv[2]
rng = random.Random(6301)
root = [rng.choice("ACGT") for _ in range(400)]
with open(folder + "/in.fa", "w") as f:
    for i in range(30):
        s = list(root)
        for _ in range(60):
            s[rng.randrange(len(s))] = rng.choice("ACGT")
        for _ in range(4):
            at = rng.randrange(len(s))
            if rng.random() < 0.5:
                del s[at:at + rng.randint(1, 4)]
            else:
                s[at:at] = [rng.choice("ACGT") for _ in range(rng.randint(1, 4))]
        f.write(f">s{i}\n{''.join(s)}\n")
code = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
bases = "TCAG"
sense = [a + b + c for a in bases for b in bases for c in bases
         if code[16 * bases.index(a) + 4 * bases.index(b) + bases.index(c)] != "*"]
codons = [rng.choice(sense) for _ in range(60)]
rows = []
for i in range(8):
    row = list(codons)
    for _ in range(6 + 2 * i):
        at = rng.randrange(len(row))
        row[at] = rng.choice(sense)
    rows.append("".join(row))
lines = ["#NEXUS", "", "BEGIN TAXA;", "        DIMENSIONS NTAX=8;", "        TAXLABELS",
         " " * 16 + "".join("'TX%d' " % i for i in range(8)), ";", "END;", "",
         "BEGIN CHARACTERS;", "        DIMENSIONS NCHAR=180;", "        FORMAT",
         "                DATATYPE=DNA", "                GAP=-", "                MISSING=?",
         "        ;", "", "MATRIX"]
lines += ["      'TX%d' %s" % (i, row) for i, row in enumerate(rows)]
lines += ["        ;", "END;",
          "BEGIN TREES;",
          "     TREE tree = (((TX0:0.05,TX1:0.06):0.02,(TX2:0.07,TX3:0.08):0.03):0.01,"
          "((TX4:0.09,TX5:0.1):0.02,(TX6:0.11,TX7:0.12):0.04));",
          "END;", "",
          "BEGIN HYPHY;",
          '     _ZELK_MODEL        = "HKY85";',
          '     _ZELK_GENETIC_CODE = "%s";' % code,
          '     _ZELK_OUTPUT_FILE  = "RESULT";',
          '     ExecuteAFile ("%s");' % runner,
          "END;"]
with open(folder + "/HyPhyNexus.nex", "w") as f:
    f.write("\n".join(lines) + "\n")
PY

# A fresh copy of the data for one run; the result file named in its folder.
fresh() {
    rm -rf "$1"
    cp -r "$folder/data" "$1"
    sed -i "s|\"RESULT\"|\"$1/HyPhyResult.csv\"|" "$1/HyPhyNexus.nex"
}
outputs=(muscle.fa mafft.fa HyPhyResult.csv hyphy.lines runs.txt)
differ=0
# Holds one run's outputs to the first run of A (the result file's own
# folder name, which differs from run to run, is taken out of the lines).
compare() {
    for f in "${outputs[@]}" dialogs.txt; do
        [[ -f $1/$f ]] || continue
        sed -i "s|$1/||g" "$1/$f"
    done
    for f in "${outputs[@]}"; do
        if [[ ! -f $1/$f ]] || ! cmp -s "$folder/first/$f" "$1/$f"; then
            echo "$2: $f differs from the first run of A"
            differ=1
        fi
    done
}

here=${here:-$(cd "$(dirname "$0")" && pwd)}
. "$here/peer_timing.sh"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(getconf _NPROCESSORS_ONLN) processors; $rounds rounds; HyPhy $hyphy"
fresh "$folder/first"
"$a" "$folder/first" "$hyphy" 2>"$folder/first/dialogs.txt"
for f in "${outputs[@]}" dialogs.txt; do sed -i "s|$folder/first/||g" "$folder/first/$f"; done
cat "$folder/first/runs.txt"
for f in "${outputs[@]}"; do
    [[ -s $folder/first/$f ]] || { echo "the first run of A wrote no $f"; exit 1; }
done
echo "first run of A: $(cd "$folder/first" && wc -l "${outputs[@]}" | head -n -1 | awk '{ printf "%s %s lines; ", $2, $1 }')"
fresh "$folder/run"
"$b" "$folder/run" "$hyphy" 2>"$folder/run/dialogs.txt"
compare "$folder/run" "B (untimed)"
cmp -s "$folder/first/dialogs.txt" "$folder/run/dialogs.txt" || {
    echo "B (untimed): the dialogs differ"
    differ=1
}
for ((i = 0; i < rounds; ++i)); do
    fresh "$folder/run"
    run a "$a" "$folder/run" "$hyphy"
    compare "$folder/run" "A round $i"
    fresh "$folder/run"
    run b "$b" "$folder/run" "$hyphy"
    compare "$folder/run" "B round $i"
done
paste -d' ' "$folder/b" "$folder/a" | awk '{ print $1 / $3, ($4 > 0 ? $2 / $4 : 0) }' >"$folder/ratio"
printf 'A wall %6.3f s cpu %6.3f s | B wall %6.3f s cpu %6.3f s | B/A wall %5.3f cpu %5.3f\n' \
    "$(cut -d' ' -f1 "$folder/a" | median)" "$(cut -d' ' -f2 "$folder/a" | median)" \
    "$(cut -d' ' -f1 "$folder/b" | median)" "$(cut -d' ' -f2 "$folder/b" | median)" \
    "$(cut -d' ' -f1 "$folder/ratio" | median)" "$(cut -d' ' -f2 "$folder/ratio" | median)"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if ((differ)); then
    echo "outputs differ"
    exit 1
fi
echo "outputs identical: ${outputs[*]} and the dialogs, in every run"
