#!/usr/bin/env bash
# The sequence export of two builds side by side, at 10,000 and 100,000 taxa
# of 100 sites in all four formats: the export's own time as open_data_file
# reports it (the FASTA read before it left out), the median over ROUNDS runs
# of each build in turn, the ratio B/A, and each build's growth from 10,000 to
# 100,000 taxa (10 where its cost is linear in the taxa). The two builds'
# files are compared with cmp. Run by hand with two release trees, A built
# before a change and B after it:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target open_data_file
#   bench/export_builds_side_by_side.sh A/open_data_file B/open_data_file [ROUNDS] [FOLDER]
#
# The names (T1, seq_2, x-3, ...) differ in every format, so every export is
# written; the x- names take quotes in NEXUS. The files go to FOLDER (default
# /dev/shm, so no disk is timed) and are removed at the end.
set -euo pipefail
a=$(realpath "$1")
b=$(realpath "$2")
rounds=${3:-3}
folder=$(mktemp -d "${4:-/dev/shm}/zelk-export-XXXXXX")
trap 'rm -rf "$folder"' EXIT
sizes="10000 100000"
formats="fasta phylip nexus text"

for n in $sizes; do
    awk -v n="$n" 'BEGIN {
        for (i = 1; i <= n; ++i) {
            k = i % 3
            print ">" (k == 0 ? "T" : k == 1 ? "seq_" : "x-") i
            row = ""
            for (s = 0; s < 100; ++s)
                row = row substr("ACGT", (i * 31 + s * 17 + (i * s) % 7) % 4 + 1, 1)
            print row
        }
    }' >"$folder/$n.fas"
done

# One run: the export's seconds appended to the named file.
run() {
    local times=$1
    shift
    if ! "$@" 2>"$folder/err" >/dev/null; then
        echo "failed: $*" >&2
        cat "$folder/err" >&2
        exit 1
    fi
    sed -n 's/.* export \([0-9.]*\) s$/\1/p' "$folder/err" >>"$folder/$times"
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

echo "load at the start: $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) processors"
for n in $sizes; do
    for f in $formats; do
        for ((i = 0; i < rounds; ++i)); do
            run "A_${f}_$n" "$a" export "$f" "$folder/$n.fas" "$folder/A.$f.$n"
            run "B_${f}_$n" "$b" export "$f" "$folder/$n.fas" "$folder/B.$f.$n"
        done
        if cmp "$folder/A.$f.$n" "$folder/B.$f.$n"; then
            echo "$f, $n taxa: the two builds' files are byte-identical" \
                "($(wc -c <"$folder/A.$f.$n") bytes)"
        fi
    done
done
echo "load at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "$rounds rounds; median export seconds:"
for f in $formats; do
    for n in $sizes; do
        echo "$f $n $(median <"$folder/A_${f}_$n") $(median <"$folder/B_${f}_$n")"
    done
done | awk '
    { printf "%-7s %6d taxa  A %9.4f s  B %9.4f s  B/A %.4f\n", $1, $2, $3, $4, $4 / $3
      if ($2 == 10000) { a[$1] = $3; b[$1] = $4 }
      else printf "%-7s growth 10,000 -> 100,000 taxa:  A x%.1f  B x%.1f\n", $1, $3 / a[$1], $4 / b[$1] }'
