#!/usr/bin/env bash
# Parsimony searches beside phangorn on the same data, in one run: the SPR
# search against pratchet on 100 taxa x 1,000 sites, and branch and bound
# against bab on 12 taxa. Each pair runs ROUNDS times in turn; the medians of
# the wall times, their ratio and the lengths found are printed. By hand:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target mp_search
#   bench/mp_vs_peers.sh build/rel/bench/mp_search [ROUNDS]
#
# Needs Rscript with phangorn and /usr/bin/time.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-3}
here=$(dirname "$(realpath "$0")")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
Rscript "$here/mp_peers/make_data.R" "$folder"

wall() { # command... -> "seconds length"
  local out
  out=$( { /usr/bin/time -f "%e" "$@" > "$folder/out"; } 2>&1 | tail -1)
  echo "$out $(tr -d ' \n' < "$folder/out")"
}

pair() { # name ours-args... -- peer-args...
  local name=$1; shift
  local ours=() peer=()
  while [[ $1 != -- ]]; do ours+=("$1"); shift; done; shift
  peer=("$@")
  : > "$folder/a"; : > "$folder/b"
  for ((r = 0; r < rounds; r++)); do
    wall "$program" "${ours[@]}" >> "$folder/a"
    wall Rscript "$here/mp_peers/phangorn.R" "${peer[@]}" >> "$folder/b"
  done
  local a b la lb
  a=$(sort -n "$folder/a" | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  b=$(sort -n "$folder/b" | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  la=$(awk 'NR==1 {print $2}' "$folder/a"); lb=$(awk 'NR==1 {print $2}' "$folder/b")
  echo "$name: ours ${a}s (length $la), phangorn ${b}s (length $lb), phangorn/ours $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.1f", b / a}')"
}

echo "load: $(uptime)"
pair "SPR vs pratchet" spr "$folder/spr100.seqs" 10 5 -- pratchet "$folder/spr100.seqs"
pair "branch and bound vs bab" bab "$folder/bab12.seqs" -- bab "$folder/bab12.seqs"
