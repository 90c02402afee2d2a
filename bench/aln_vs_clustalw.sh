#!/usr/bin/env bash
# The aligner beside clustalw 2.1 on the same seeded files, in one run: the
# two in turn, ROUNDS times, each whole process timed by /usr/bin/time; then
# each one's median wall time and peak memory and the ratio of the medians.
# Cases: 100 x 1,000 DNA and 100 x 400 protein, the pairwise stage on one
# worker and on all cores. Then the growth of our run alone: n = 25..200 at
# L = 400 and L = 200..800 at n = 50 (protein, one worker), each stage timed;
# and one pair of 25,000, 50,000 and 100,000 residues (time and peak memory).
# Run by hand from a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target aln_file
#   bench/aln_vs_clustalw.sh build/rel/bench/aln_file [ROUNDS] [FOLDER] [SECTIONS]
#
# SECTIONS is a list of dna, protein, growth and pair (default all four);
# DNA_ROUNDS (environment) sets the DNA rounds apart, as those runs are long.
#
# Needs /usr/bin/time, awk and /usr/bin/clustalw. The files go to FOLDER
# (default /dev/shm) and are removed at the end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-3}
folder=$(mktemp -d "${3:-/dev/shm}/zelk-aln-XXXXXX")
sections=${4:-dna protein growth pair}
dnaRounds=${DNA_ROUNDS:-$rounds}
trap 'rm -rf "$folder"' EXIT
cores=$(nproc)

# Runs a command under /usr/bin/time and prints "wall_seconds peak_kib".
timed() {
    /usr/bin/time -f "%e %M" -o "$folder/time.txt" "$@" > /dev/null 2>&1
    cat "$folder/time.txt"
}

median() { sort -n | awk '{v[NR]=$1} END {print NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# A FASTA file with each sequence on one line, upper case.
flat() { awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$1" | tr a-z A-Z; }

wanted() { [[ " $sections " == *" $1 "* ]]; }

compare() { # label type threads file rounds
    local label=$1 type=$2 threads=$3 file=$4 count=$5
    local ours=() peer=() oursMem=() peerMem=()
    echo "  load before $label: $(uptime | sed 's/.*load average: //')"
    for ((r = 0; r < count; r++)); do
        read -r t m < <(timed "$program" align "$type" "$threads" "$file" "$folder/ours.fa")
        ours+=("$t"); oursMem+=("$m")
        read -r t m < <(cd "$folder" && timed clustalw -align -infile="$file" \
            -outfile="$folder/peer.fa" -output=fasta -outorder=input -type="$type")
        peer+=("$t"); peerMem+=("$m")
    done
    local a b am bm
    a=$(printf '%s\n' "${ours[@]}" | median); b=$(printf '%s\n' "${peer[@]}" | median)
    am=$(printf '%s\n' "${oursMem[@]}" | median); bm=$(printf '%s\n' "${peerMem[@]}" | median)
    echo "  ours: ${ours[*]}   clustalw: ${peer[*]}"
    if cmp -s <(flat "$folder/ours.fa") <(flat "$folder/peer.fa"); then
        echo "  output: identical to clustalw's"
    else
        echo "  output: differs from clustalw's"
    fi
    awk -v l="$label" -v a="$a" -v b="$b" -v am="$am" -v bm="$bm" 'BEGIN {
        printf "%-34s ours %7.2f s %7d KiB   clustalw %7.2f s %7d KiB   time ratio %.2f\n",
               l, a, am, b, bm, a / b }'
    echo "  load after: $(uptime | sed 's/.*load average: //')"
}

echo "load: $(uptime)"
if wanted dna; then
    "$program" generate dna 100 1000 2 "$folder/d100x1000.fa"
    compare "dna 100 x 1000, 1 worker" dna 1 "$folder/d100x1000.fa" "$dnaRounds"
    compare "dna 100 x 1000, $cores workers" dna "$cores" "$folder/d100x1000.fa" "$dnaRounds"
fi
if wanted protein; then
    "$program" generate protein 100 400 1 "$folder/p100x400.fa"
    compare "protein 100 x 400, 1 worker" protein 1 "$folder/p100x400.fa" "$rounds"
    compare "protein 100 x 400, $cores workers" protein "$cores" "$folder/p100x400.fa" "$rounds"
fi
if wanted growth; then
    echo "growth (ours, 1 worker; median of $rounds runs of each stage):"
    grow() { # n L seed
        "$program" generate protein "$1" "$2" "$3" "$folder/g.fa"
        for ((r = 0; r < rounds; r++)); do
            "$program" align protein 1 "$folder/g.fa" "$folder/ours.fa" 2>&1 >/dev/null | tail -1
        done | sed 's/[(),]/ /g' | awk -v n="$1" -v l="$2" '
            { t[NR] = $5; p[NR] = $8; q[NR] = $11 }
            function med(a,   k, m, i, j, x) {
                m = NR; for (i = 1; i <= m; ++i) s[i] = a[i]
                for (i = 2; i <= m; ++i) for (j = i; j > 1 && s[j-1] > s[j]; --j) {
                    x = s[j]; s[j] = s[j-1]; s[j-1] = x }
                return m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2 }
            END { printf "  n %3d L %3d: total %7.3f s  pairwise %7.3f s  progressive %7.3f s\n",
                         n, l, med(t), med(p), med(q) }'
    }
    for n in 25 50 100 200; do grow "$n" 400 3; done
    for l in 200 400 800; do grow 50 "$l" 4; done
fi
if wanted pair; then
    echo "one pair (pairwise stage only): wall seconds and peak KiB"
    for l in 25000 50000 100000; do
        printf "  L %6d: %s\n" "$l" "$(timed "$program" pair "$l")"
    done
fi
echo "load: $(uptime)"
