#!/usr/bin/env bash
# Opening a 1,000 x 100,000-site alignment, whole process, beside Biopython,
# in one run on freshly generated data:
#
#   open       our open of the text-format file (113 MB): OpenDataFile with no
#              windows, then every site attribute
#   fasta      our read of the same alignment as FASTA (102 MB) into the
#              active data (the FASTA road once the data type is answered)
#   biopython  Biopython's AlignIO.read of the FASTA file
#   floor_*    the physical bound: the file's bytes read from the page cache
#              (one reused buffer per thread, every byte looked at), for each
#              file on one thread and on as many threads as the machine has
#
# The rows run in turn, ROUNDS times (at least 3); then each row's median,
# lowest and highest wall time (to the millisecond) and its median peak
# memory (/usr/bin/time),
# the machine's load before and after, and the ratios of the medians against
# the goals (Biopython/open >= 3, Biopython/fasta >= 10). Run by hand from a
# release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target open_data_file
#   bench/open_vs_peers.sh build/rel/bench/open_data_file [ROUNDS] [FOLDER]
#
# Needs /usr/bin/time, GNU date, awk and /usr/bin/python3 with Debian's
# python3-biopython. The files go to FOLDER (default /dev/shm, so no disk is
# timed) and are removed at the end.
set -euo pipefail
program=$(realpath "$1")
peers=$(dirname "$(realpath "$0")")/fasta_peers
rounds=${2:-5}
((rounds >= 3)) || rounds=3
folder=$(mktemp -d "${3:-/dev/shm}/zelk-open-XXXXXX")
trap 'rm -rf "$folder"' EXIT
zlk=$folder/align.zlk
fas=$folder/align.fas
"$program" generate 1000 100000 "$zlk" "$fas"
threads=$(nproc)

# One timed run: "seconds kilobytes" appended to $folder/NAME, the program's
# own report (stderr) to $folder/NAME.log. The wall time is taken to the
# millisecond around /usr/bin/time (whose own count is in 10 ms steps), the
# peak memory is its maximum resident set.
run() {
    local out=$1
    shift
    local start end
    start=$(date +%s%N)
    if ! /usr/bin/time -f "%M" -o "$folder/t" "$@" 2>>"$folder/$out.log" >/dev/null; then
        echo "$out failed:" >&2
        cat "$folder/$out.log" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(tail -n 1 "$folder/t")" |
        awk '{ printf "%.3f %s\n", $1 / 1000, $2 }' >>"$folder/$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(nproc) processors; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Warm-up: both files into the page cache, Python's modules too.
"$program" floor "$zlk" 2>/dev/null
"$program" floor "$fas" 2>/dev/null
/usr/bin/python3 "$peers/read_biopython.py" "$fas" >/dev/null
for ((i = 0; i < rounds; ++i)); do
    run open "$program" open "$zlk"
    run biopython /usr/bin/python3 "$peers/read_biopython.py" "$fas"
    run fasta "$program" fasta "$fas"
    run floor_zlk_1 "$program" floor "$zlk" 1
    run floor_fas_1 "$program" floor "$fas" 1
    run floor_zlk_n "$program" floor "$zlk" "$threads"
    run floor_fas_n "$program" floor "$fas" "$threads"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds"

zbytes=$(stat -c %s "$zlk")
fbytes=$(stat -c %s "$fas")
for who in open fasta biopython floor_zlk_1 floor_zlk_n floor_fas_1 floor_fas_n; do
    bytes=$fbytes
    [[ $who == open || $who == floor_zlk_* ]] && bytes=$zbytes
    wall=$(cut -d' ' -f1 "$folder/$who" | median)
    low=$(cut -d' ' -f1 "$folder/$who" | sort -g | head -n 1)
    high=$(cut -d' ' -f1 "$folder/$who" | sort -g | tail -n 1)
    peak=$(cut -d' ' -f2 "$folder/$who" | median)
    echo "$who $wall $low $high $peak $bytes"
done | awk -v threads="$threads" '
    { t[$1] = $2
      printf "%-12s median %6.3f s (%.3f .. %.3f)  peak %7.1f MiB  peak/file %.2f  %6.0f MB/s\n",
             $1, $2, $3, $4, $5 / 1024, $5 * 1024 / $6, $6 / 1e6 / ($2 > 0 ? $2 : 0.005) }
    END {
      printf "Biopython/open  %.2f (goal >= 3)\n", t["biopython"] / t["open"]
      printf "Biopython/fasta %.2f (goal >= 10)\n", t["biopython"] / t["fasta"]
      printf "open/floor: %.2f (1 thread), %.2f (%d threads); fasta/floor: %.2f (1 thread), %.2f (%d threads)\n",
             t["open"] / t["floor_zlk_1"], t["open"] / t["floor_zlk_n"], threads,
             t["fasta"] / t["floor_fas_1"], t["fasta"] / t["floor_fas_n"], threads }'
# Inside our processes: the medians the programs report themselves.
awk '/^open:/ { for (i = 1; i <= NF; ++i) { if ($i == "read+store") r = r " " $(i + 1); if ($i == "total") o = o " " $(i + 1) } }
     END { printf "%s\n%s\n", r, o }' "$folder/open.log" |
    { read -r r; read -r o
      echo "open inside the process: read+store $(tr ' ' '\n' <<<"$r" | grep . | median) s, with the site attributes $(tr ' ' '\n' <<<"$o" | grep . | median) s"; }
awk '/^fasta:/ { print $(NF - 1) }' "$folder/fasta.log" |
    { echo "fasta inside the process: $(median) s"; }
