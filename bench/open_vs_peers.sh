#!/usr/bin/env bash
# The whole open of a 1,000 x 100,000-site alignment (read + store + site
# attributes) beside Biopython's AlignIO.read of the same alignment as FASTA
# and beside the floor (reading the file into fresh memory), and our read of
# that FASTA file into the active data, in one run: the four in turn, ROUNDS
# times, then each one's median wall time and peak memory and the ratios of
# the medians. Run by hand from a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target open_data_file
#   bench/open_vs_peers.sh build/rel/bench/open_data_file [ROUNDS] [FOLDER]
#
# Needs /usr/bin/time, awk and /usr/bin/python3 with Debian's python3-biopython.
# The files go to FOLDER (default /dev/shm, so no disk is timed) and are
# removed at the end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-5}
folder=$(mktemp -d "${3:-/dev/shm}/zelk-open-XXXXXX")
trap 'rm -rf "$folder"' EXIT
zlk=$folder/align.zlk
fas=$folder/align.fas
"$program" generate 1000 100000 "$zlk" "$fas"
bytes=$(stat -c %s "$zlk")

ours=("$program" open "$zlk")
fasta=("$program" fasta "$fas")
floor=("$program" floor "$zlk")
peer=(/usr/bin/python3 -c "import sys
from Bio import AlignIO
a = AlignIO.read(sys.argv[1], 'fasta')
print(len(a), a.get_alignment_length(), file=sys.stderr)" "$fas")

# One timed run: "seconds kilobytes" appended to the named file.
run() {
    local out=$1
    shift
    /usr/bin/time -f "%e %M" -o "$folder/t" "$@" 2>/dev/null >/dev/null
    cat "$folder/t" >>"$folder/$out"
}
"${ours[@]}" 2>/dev/null # warm-up: the files into the page cache
for ((i = 0; i < rounds; ++i)); do
    run ours "${ours[@]}"
    run peer "${peer[@]}"
    run floor "${floor[@]}"
    run fasta "${fasta[@]}"
done

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
for who in ours peer floor fasta; do
    echo "$who $(cut -d' ' -f1 "$folder/$who" | median) $(cut -d' ' -f2 "$folder/$who" | median)"
done | awk -v bytes="$bytes" '
    { t[$1] = $2; printf "%-6s median wall %6.3f s  peak %7.1f MiB  peak/file %.2f\n", $1, $2, $3 / 1024, $3 * 1024 / bytes }
    END { printf "file %.1f MiB; ours/floor %.2f, Biopython/ours %.2f, Biopython/fasta %.2f\n", bytes / 1048576, t["ours"] / t["floor"], t["peer"] / t["ours"], t["peer"] / t["fasta"] }'
