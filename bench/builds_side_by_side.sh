#!/bin/sh
# Two builds of one Google Benchmark program side by side, for a change that
# must leave its speed as it was: the rounds alternate (A, B, A, B, ...), each
# round runs once the benchmarks FILTER picks, and each benchmark's median
# real time on either side is printed with the ratio B/A, beside the machine's
# load. Run from anywhere:
#   bench/builds_side_by_side.sh A_PROGRAM B_PROGRAM FILTER [ROUNDS]
# e.g. A a copy of build/release/bench/bench_likelihood kept from before a
# change, B the program built after it, FILTER BM_LogLikelihood, ROUNDS 5.
set -eu
a=$1
b=$2
filter=$3
rounds=${4:-5}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
echo "load at the start: $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) processors"
round=0
while [ "$round" -lt "$rounds" ]; do
    for side in A B; do
        program=$a
        [ "$side" = B ] && program=$b
        "$program" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
            awk -F, -v side="$side" '$1 ~ /^"/ { gsub(/"/, "", $1); print $1, side, $3, $5 }' \
                >>"$folder/times"
    done
    round=$((round + 1))
done
echo "load at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "$rounds rounds; median real time per benchmark:"
sort -k1,1 -k2,2 -k3,3g "$folder/times" | awk '
    function median(    m) { m = int((n + 1) / 2); return (n % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }
    function flush() {
        if (n == 0) return
        if (side == "A") a = median(); else printf "%-44s A %10.4g  B %10.4g %s  B/A %.3f\n", name, a, median(), unit, median() / a
        n = 0
    }
    { if ($1 != name || $2 != side) { flush(); name = $1; side = $2 } v[++n] = $3; unit = $4 }
    END { flush() }'
