#!/usr/bin/env bash
# The parsimony searches' results of two builds compared: every run of the
# list below goes through bench/mp_results of the commit BASE and of the
# commit NEW (each built from a scratch clone; without NEW, this working
# tree), and the outputs are compared line
# by line; the script prints each run's size and "identical", or the
# differences, and fails when any run differs. The data are the parsimony
# test fixtures and the benchmark alignments of bench/mp_peers (made by R and
# phangorn). The searches run on one thread (none of them uses more). Then
# the longer runs are timed, the two builds in turn, ROUNDS times (default
# 5): the medians of the wall and CPU times and new/base are printed, with
# the load.
#
#   bench/mp_results_compare.sh BASE [NEW]
#
# Both must hold bench/mp_results.cpp. JOBS (default 4) is the build's
# parallelism. Needs cmake, ninja, Rscript with phangorn; the clones, build
# trees and outputs live in a temporary folder that goes at the end.
set -euo pipefail
base=$1
new_commit=${2:-}
jobs=${JOBS:-4}
rounds=${ROUNDS:-5}
here=$(dirname "$(realpath "$0")")
source_root=$(realpath "$here/..")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# shellcheck source=bench/peer_timing.sh
source "$here/peer_timing.sh"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.3f", b / a; else print "-" }'; }

build() { # source-folder build-folder
  CCACHE_BASEDIR="$1" CCACHE_NOHASHDIR=true cmake -S "$1" -B "$2" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON -DZELK_WITH_GUI=OFF \
    -DZELK_BUILD_TESTS=OFF > "$2.log" 2>&1
  CCACHE_BASEDIR="$1" CCACHE_NOHASHDIR=true cmake --build "$2" -j "$jobs" \
    --target mp_results >> "$2.log" 2>&1 || { tail -30 "$2.log"; exit 1; }
}

checkout() { # commit folder
  git clone --quiet --no-checkout "$source_root" "$2"
  git -C "$2" checkout --quiet "$(git -C "$source_root" rev-parse "$1")"
}

checkout "$base" "$folder/base"
build "$folder/base" "$folder/base-build"
new_source=$source_root
if [[ -n $new_commit ]]; then
  checkout "$new_commit" "$folder/new"
  new_source=$folder/new
fi
build "$new_source" "$folder/new-build"
old="$folder/base-build/bench/mp_results"
new="$folder/new-build/bench/mp_results"

Rscript "$here/mp_peers/make_data.R" "$folder" 2> /dev/null
fix="$source_root/tests/data/parsimony"
runs=(
  # Branch and bound on every fixture, on amino-acid codes, and with a limit.
  "bab $fix/bab6.seqs nuc" "bab $fix/bab8.seqs nuc" "bab $fix/bab10.seqs nuc"
  "bab $fix/bab12.seqs nuc" "bab $folder/bab12.seqs nuc" "bab $fix/clean.seqs nuc"
  "bab $fix/bab8.seqs aa" "bab $fix/aa.seqs aa" "bab $fix/bab10.seqs nuc maxtrees=2"
  # The bounded min-mini search, with and without interchanges.
  "minimini $fix/bab12.seqs nuc level=0" "minimini $fix/bab12.seqs nuc level=1 factor=2"
  "minimini $folder/bab12.seqs nuc level=2" "minimini $fix/dna.seqs nuc level=3"
  "minimini $fix/aa.seqs aa level=1"
  # Random addition and interchanges of one to three subtrees.
  "rba $fix/bab12.seqs nuc level=0 reps=10 seed=3" "rba $fix/bab12.seqs nuc level=1 reps=10"
  "rba $folder/bab12.seqs nuc level=2 reps=10 seed=5"
  "rba $fix/dna.seqs nuc level=3 reps=10 seed=9"
  "rba $fix/bab12.seqs nuc level=2 reps=5 interleaved=1"
  "rba $fix/sites_dna.seqs nuc level=1 reps=3 seed=1 maxtrees=5"
  "rba $folder/spr100.seqs nuc level=1 reps=5 seed=3"
  "rba $folder/spr100.seqs nuc level=2 reps=2 seed=4"
  "rba $fix/sites_aa.seqs aa level=2 reps=3 seed=2"
  # The heuristic searches.
  "spr $folder/spr100.seqs nuc reps=10 level=5 seed=1" "tbr $folder/spr100.seqs nuc reps=5 level=3"
  "spr $folder/bab12.seqs nuc reps=10 level=1 seed=2" "tbr $fix/sites_aa.seqs aa reps=3 level=2"
  "spr $fix/sites_dna.seqs nuc reps=4 level=2 maxtrees=7"
  # The bootstraps of each.
  "bab $fix/bab12.seqs nuc boot=20 seed=7" "bab $folder/bab12.seqs nuc boot=3"
  "minimini $fix/bab12.seqs nuc level=1 boot=10 seed=11"
  "rba $fix/bab10.seqs nuc level=1 reps=3 boot=10 seed=1234"
  "rba $folder/bab12.seqs nuc level=3 reps=5 boot=5 seed=8"
  "rba $fix/aa.seqs aa level=2 reps=3 boot=5 seed=6"
  "spr $fix/bab12.seqs nuc reps=3 level=2 boot=20 seed=5"
  "tbr $folder/spr100.seqs nuc reps=2 level=2 boot=3 seed=99"
  "spr $fix/sites_aa.seqs aa reps=2 level=1 boot=5 seed=3"
)

echo "base $(git -C "$folder/base" rev-parse --short HEAD), new $(git -C "$new_source" rev-parse --short HEAD)$([[ -z $new_commit ]] && echo " and the working tree's changes")"
status=0
for run in "${runs[@]}"; do
  # shellcheck disable=SC2086
  "$old" $run > "$folder/old.txt" || true
  # shellcheck disable=SC2086
  "$new" $run > "$folder/new.txt" || true
  name=${run//$folder\//mp_peers\/}
  name=${name//$fix\//}
  if cmp -s "$folder/old.txt" "$folder/new.txt"; then
    echo "$name: $(wc -l < "$folder/new.txt") lines, $(head -1 "$folder/new.txt"), identical"
  else
    echo "$name: DIFFERS"
    diff "$folder/old.txt" "$folder/new.txt" | head -20 || true
    status=1
  fi
done

echo "load: $(uptime)"
# Runs of 0.3 to 5 s each in a release build on a quiet machine.
timed=(
  "bab $folder/bab12.seqs nuc" "bab $fix/bab12.seqs nuc boot=20 seed=7"
  "bab $folder/bab12.seqs nuc boot=3" "minimini $fix/bab12.seqs nuc level=3 boot=100 seed=3"
  "rba $folder/spr100.seqs nuc level=2 reps=20 seed=4"
  "rba $folder/spr100.seqs nuc level=1 reps=5 boot=5 seed=3"
  "spr $folder/spr100.seqs nuc reps=10 level=5 seed=1" "tbr $folder/spr100.seqs nuc reps=10 level=3"
)
for run in "${timed[@]}"; do
  : > "$folder/old.times"; : > "$folder/new.times"
  for ((r = 0; r < rounds; r++)); do
    # shellcheck disable=SC2086
    run old.times "$old" $run
    # shellcheck disable=SC2086
    run new.times "$new" $run
  done
  a=$(awk '{ print $1 }' "$folder/old.times" | median)
  b=$(awk '{ print $1 }' "$folder/new.times" | median)
  ca=$(awk '{ print $2 }' "$folder/old.times" | median)
  cb=$(awk '{ print $2 }' "$folder/new.times" | median)
  name=${run//$folder\//mp_peers\/}
  echo "${name//$fix\//}: wall base ${a}s new ${b}s new/base $(ratio "$a" "$b"); cpu base ${ca}s new ${cb}s new/base $(ratio "$ca" "$cb")"
done
echo "load: $(uptime)"
exit $status
