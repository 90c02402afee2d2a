#!/usr/bin/env bash
# The aligner beside clustalw 2.1 on the same seeded files, in one run: the
# two in turn, ROUNDS times, each whole process timed by /usr/bin/time; then
# each one's median wall time and peak memory and the ratio of the medians.
# Cases: 100 x 400 protein and 100 x 1,000 DNA, the pairwise stage on one
# worker and on all cores. Then the growth of our run alone: n = 25..200 at
# L = 400 and L = 200..800 at n = 50 (protein, all cores off: one worker).
# Run by hand from a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target aln_file
#   bench/aln_vs_clustalw.sh build/rel/bench/aln_file [ROUNDS] [FOLDER]
#
# Needs /usr/bin/time, awk and /usr/bin/clustalw. The files go to FOLDER
# (default /dev/shm) and are removed at the end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-3}
folder=$(mktemp -d "${3:-/dev/shm}/zelk-aln-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cores=$(nproc)

# Runs a command under /usr/bin/time and prints "wall_seconds peak_kib".
timed() {
    /usr/bin/time -f "%e %M" -o "$folder/time.txt" "$@" > /dev/null 2>&1
    cat "$folder/time.txt"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

compare() { # label type threads file
    local label=$1 type=$2 threads=$3 file=$4
    local ours=() peer=() oursMem=() peerMem=()
    for ((r = 0; r < rounds; r++)); do
        read -r t m < <(timed "$program" align "$type" "$threads" "$file" "$folder/ours.fa")
        ours+=("$t"); oursMem+=("$m")
        read -r t m < <(cd "$folder" && timed clustalw -align -infile="$file" \
            -outfile="$folder/peer.fa" -output=fasta -outorder=input -type="$type")
        peer+=("$t"); peerMem+=("$m")
    done
    local a b am bm
    a=$(printf '%s\n' "${ours[@]}" | median); b=$(printf '%s\n' "${peer[@]}" | median)
    am=$(printf '%s\n' "${oursMem[@]}" | median); bm=$(printf '%s\n' "${peerMem[@]}" | median)
    awk -v l="$label" -v a="$a" -v b="$b" -v am="$am" -v bm="$bm" 'BEGIN {
        printf "%-34s ours %7.2f s %7d KiB   clustalw %7.2f s %7d KiB   time ratio %.2f\n",
               l, a, am, b, bm, a / b }'
}

echo "load: $(uptime)"
"$program" generate protein 100 400 1 "$folder/p100x400.fa"
"$program" generate dna 100 1000 2 "$folder/d100x1000.fa"
compare "protein 100 x 400, 1 worker" protein 1 "$folder/p100x400.fa"
compare "protein 100 x 400, $cores workers" protein "$cores" "$folder/p100x400.fa"
compare "dna 100 x 1000, 1 worker" dna 1 "$folder/d100x1000.fa"
compare "dna 100 x 1000, $cores workers" dna "$cores" "$folder/d100x1000.fa"

echo "growth (ours, 1 worker; total and pairwise seconds):"
for n in 25 50 100 200; do
    "$program" generate protein "$n" 400 3 "$folder/g.fa"
    printf "  n %3d L 400: " "$n"
    "$program" align protein 1 "$folder/g.fa" "$folder/ours.fa" 2>&1 >/dev/null | tail -1
done
for l in 200 400 800; do
    "$program" generate protein 50 "$l" 4 "$folder/g.fa"
    printf "  n  50 L %3d: " "$l"
    "$program" align protein 1 "$folder/g.fa" "$folder/ours.fa" 2>&1 >/dev/null | tail -1
done
echo "load: $(uptime)"
