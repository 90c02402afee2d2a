#!/usr/bin/env bash
# The sequence export of a 1,000 x 100,000-site alignment beside Biopython's
# AlignIO.write of the same alignment, whole process: each reads the FASTA
# file and writes it again in the format (ours: the FASTA read into the active
# data, then ExportSequencesToFile; Biopython: AlignIO.read, AlignIO.write).
# The two reads alone run too, so the export's own share shows. ROUNDS times
# each in turn, then the medians of wall time and peak memory, the ratio of the
# medians and our peak over the data set (taxa x sites bytes). Run by hand
# from a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target open_data_file
#   bench/export_vs_biopython.sh build/rel/bench/open_data_file [ROUNDS] [FORMATS] [FOLDER]
#
# FORMATS: a blank-separated list of fasta, phylip and nexus (default fasta;
# Biopython writes "phylip-relaxed" and "nexus": bench/fasta_peers/
# write_biopython.py, and reads alone with read_biopython.py). Needs /usr/bin/time, awk,
# cmp and /usr/bin/python3 with Debian's python3-biopython. The files go to
# FOLDER (default /dev/shm, so no disk is timed) and are removed at the end.
set -euo pipefail
program=$(realpath "$1")
peers=$(dirname "$(realpath "$0")")/fasta_peers
rounds=${2:-5}
formats=${3:-fasta}
folder=$(mktemp -d "${4:-/dev/shm}/zelk-export-XXXXXX")
trap 'rm -rf "$folder"' EXIT
taxa=1000
sites=100000
fas=$folder/align.fas
"$program" generate "$taxa" "$sites" "$folder/align.zlk" "$fas"
rm "$folder/align.zlk"

# One timed run: "seconds kilobytes" appended to the named file.
run() {
    local out=$1
    shift
    if ! /usr/bin/time -f "%e %M" -o "$folder/t" "$@" 2>"$folder/err" >/dev/null; then
        echo "$out failed:" >&2
        cat "$folder/err" >&2
        exit 1
    fi
    tail -n 1 "$folder/t" >>"$folder/$out"
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

"$program" fasta "$fas" 2>/dev/null # warm-up: the file into the page cache
for ((i = 0; i < rounds; ++i)); do
    run read "$program" fasta "$fas"
    run peer_read /usr/bin/python3 "$peers/read_biopython.py" "$fas"
    for f in $formats; do
        peerformat=$f
        [ "$f" = phylip ] && peerformat=phylip-relaxed
        run "ours_$f" "$program" export "$f" "$fas" "$folder/ours.$f"
        run "peer_$f" /usr/bin/python3 "$peers/write_biopython.py" "$fas" "$folder/peer.$f" \
            "$peerformat"
    done
done
if cmp -s "$folder/ours.fasta" "$fas" 2>/dev/null; then
    echo "our FASTA export is byte-identical to the file read"
fi
if cmp -s "$folder/peer.fasta" "$fas" 2>/dev/null; then
    echo "Biopython's FASTA export is byte-identical to the file read"
fi

data=$((taxa * sites))
for who in read peer_read $(for f in $formats; do echo "ours_$f peer_$f"; done); do
    echo "$who $(cut -d' ' -f1 "$folder/$who" | median) $(cut -d' ' -f2 "$folder/$who" | median)"
done | awk -v data="$data" '
    { t[$1] = $2; m[$1] = $3
      printf "%-12s median wall %6.3f s  peak %7.1f MiB  peak/data set %.2f\n", $1, $2, $3 / 1024, $3 * 1024 / data }
    END { for (k in t) if (k ~ /^ours_/) { f = substr(k, 6)
            printf "%s: Biopython/ours %.2f (whole process), peak ours/data set %.2f, export share ours %.3f s, Biopython %.3f s\n",
                   f, t["peer_" f] / t[k], m[k] * 1024 / data, t[k] - t["read"], t["peer_" f] - t["peer_read"] } }'
