#!/usr/bin/env bash
# The two pairwise-distance matrices beside their R peers on the same
# generated data, in one run:
#  - JTT, 100 x 500 amino acids: bench_aa_codon --jtt beside phangorn's
#    dist.ml(x, model = "JTT") (tools/distance/jtt_peer.R);
#  - K2P, 1,000 x 5,000 nucleotides: bench_distance --k2p beside ape's
#    dist.dna(x, model = "K80") (tools/distance/k80_peer.R).
# Both sides run on one thread and time the matrix alone: ours a steady clock
# around the estimator's ComputeDistances, R's system.time around the one
# call; reading the file and starting R are left out. Each round starts one
# process of ours and one of R's in turn (ROUNDS rounds, at least 3), each
# computing the matrix several times over the data in memory (REPEATS times;
# R's K80 matrix, some ten seconds a run, once); a round's figure is the
# median of its repeats. Printed per case: the medians over the
# rounds of ours, of the peer and of the per-round ratio peer/ours, the
# least of each side's repeats (on a shared machine the least disturbed),
# each side's peak resident memory (/usr/bin/time -v, the whole process) and
# its floor (the same process reading the data without computing), and the
# load before and after. One more process of ours a round, with one matrix,
# gives our whole-process time (start-up and reading included) beside the
# peer's matrix time. Run by hand from the project root after building a
# release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target bench_aa_codon bench_distance
#   bench/distances_vs_r.sh build/rel/bench [ROUNDS] [REPEATS] [FOLDER]
#
# Needs bash 5, Rscript with ape and phangorn, /usr/bin/time and awk. The data go to
# a new folder under FOLDER (default /dev/shm) and are removed at the end.
set -euo pipefail
bin=$(realpath "$1")
rounds=${2:-5}
repeats=${3:-5}
((rounds >= 3)) || { echo "at least 3 rounds" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d "${4:-/dev/shm}/zelk-distances-XXXXXX")
trap 'rm -rf "$folder"' EXIT
# One thread on R's side too, whatever its libraries would start.
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1

"$bin/bench_aa_codon" --write-aa "$folder/jtt.fasta" 100 500
"$bin/bench_distance" --write-fasta "$folder/k2p.fasta" 1000 5000

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { sort -g | head -1; }
# One process: its output into $1.out, the wall seconds of each matrix
# appended to $1.times, the median of them to $1.rounds, the median of the
# processor seconds to $1.cpu, its peak memory (KiB) to $1.peak.
timed() {
    local into=$1
    shift
    /usr/bin/time -v -o "$folder/time.txt" "$@" >"$folder/$into.out" 2>/dev/null
    awk '/matrix seconds/ { print $NF }' "$folder/$into.out" >"$folder/round.txt"
    cat "$folder/round.txt" >>"$folder/$into.times"
    median <"$folder/round.txt" >>"$folder/$into.rounds"
    awk '/matrix seconds/ { for (k = 1; k < NF; ++k) if ($k == "cpu") print $(k + 1) + 0 }' \
        "$folder/$into.out" | median >>"$folder/$into.cpu"
    awk -F: '/Maximum resident set size/ { print $2 + 0 }' "$folder/time.txt" >>"$folder/$into.peak"
}
# One whole process of ours (start-up, reading the file and one matrix): its
# wall seconds appended to $1.
whole() {
    local into=$1
    shift
    local t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    local t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }' >>"$folder/$into"
}
floor_kib() {
    /usr/bin/time -v -o "$folder/time.txt" "$@" >/dev/null 2>&1
    awk -F: '/Maximum resident set size/ { print $2 + 0 }' "$folder/time.txt"
}

# case NAME 'OUR COMMAND' 'PEER COMMAND' PEER_REPEATS (each command takes
# the repeat count last)
case_() {
    local name=$1
    read -r -a ours <<<"$2"
    read -r -a peer <<<"$3"
    local peerRepeats=$4
    "${ours[@]}" 1 >/dev/null # warm-up, and the file into the page cache
    for ((i = 0; i < rounds; ++i)); do
        timed "$name.ours" "${ours[@]}" "$repeats"
        timed "$name.peer" "${peer[@]}" "$peerRepeats"
        whole "$name.whole" "${ours[@]}" 1
    done
    paste -d' ' "$folder/$name.ours.rounds" "$folder/$name.peer.rounds" |
        awk '{ print $2 / $1 }' >"$folder/$name.ratio"
    paste -d' ' "$folder/$name.ours.cpu" "$folder/$name.peer.cpu" |
        awk '{ print ($1 > 0 ? $2 / $1 : 0) }' >"$folder/$name.cpuratio"
    printf '%-4s ours %8.4f s (least %8.4f) | peer %8.4f s (least %8.4f) | peer/ours %6.1f (least/least %6.1f)\n' \
        "$name" \
        "$(median <"$folder/$name.ours.rounds")" "$(least <"$folder/$name.ours.times")" \
        "$(median <"$folder/$name.peer.rounds")" "$(least <"$folder/$name.peer.times")" \
        "$(median <"$folder/$name.ratio")" \
        "$(awk -v a="$(least <"$folder/$name.ours.times")" -v b="$(least <"$folder/$name.peer.times")" \
            'BEGIN { print b / a }')"
    printf '     processor seconds: ours %8.4f | peer %8.4f | peer/ours %6.1f\n' \
        "$(median <"$folder/$name.ours.cpu")" "$(median <"$folder/$name.peer.cpu")" \
        "$(median <"$folder/$name.cpuratio")"
    printf '     ours as a whole process (start-up, reading, one matrix) %8.4f s: peer matrix / ours whole %6.1f\n' \
        "$(median <"$folder/$name.whole")" \
        "$(awk -v a="$(median <"$folder/$name.whole")" -v b="$(median <"$folder/$name.peer.rounds")" \
            'BEGIN { print b / a }')"
    printf '     peak memory: ours %7.1f MiB (floor %7.1f) | peer %7.1f MiB (floor %7.1f)\n' \
        "$(median <"$folder/$name.ours.peak" | awk '{ print $1 / 1024 }')" \
        "$(floor_kib "${ours[@]}" 0 | awk '{ print $1 / 1024 }')" \
        "$(median <"$folder/$name.peer.peak" | awk '{ print $1 / 1024 }')" \
        "$(floor_kib "${peer[@]}" 0 | awk '{ print $1 / 1024 }')"
    printf '     d[n,1]: ours %s | peer %s\n' \
        "$(awk '/matrix seconds/ { v = $0 } END { sub(/.*= /, "", v); sub(/ *,.*/, "", v); print v }' "$folder/$name.ours.out")" \
        "$(awk '/matrix seconds/ { v = $0 } END { sub(/.*= /, "", v); sub(/ *,.*/, "", v); print v }' "$folder/$name.peer.out")"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) processors; $rounds rounds, $repeats matrices a process (R's K80: 1), one thread, matrix time only"
case_ JTT "$bin/bench_aa_codon --jtt $folder/jtt.fasta 1" \
    "Rscript $here/../tools/distance/jtt_peer.R $folder/jtt.fasta" "$repeats"
case_ K2P "$bin/bench_distance --k2p $folder/k2p.fasta 1" \
    "Rscript $here/../tools/distance/k80_peer.R $folder/k2p.fasta" 1
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) at the end"
