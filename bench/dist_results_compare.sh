#!/usr/bin/env bash
# The distance-tree and RelTime results of two builds compared: every run of
# the list below goes through bench/dist_results of the commit BASE and of
# the commit NEW (each built from a scratch clone; without NEW, this working
# tree), and the outputs are compared byte for byte; the script prints each
# run's size and "identical", or the differences, and fails when any run
# differs. dist_results uses only the launchers' entry points, so a BASE
# without it gets this tree's copy. The data are the launcher test fixtures
# and the launch benchmark's alignments; the distances run on 1 and on 8 workers. Then the longer runs are
# timed, the two builds in turn, ROUNDS times (default 5): the medians of the
# wall times and new/base are printed, with the load.
#
#   bench/dist_results_compare.sh BASE [NEW]
#
# JOBS (default 4) is the build's parallelism; TARGETS names more programs
# to build on both sides (e.g. "bench_distance distance_tree_cli", for
# bench/builds_side_by_side.sh), and KEEP a new folder that holds the clones
# and build trees and is kept (base-build/, new-build/). Needs cmake and
# ninja; without KEEP the clones, build trees and outputs live in a temporary
# folder that goes at the end.
set -euo pipefail
base=$1
new_commit=${2:-}
jobs=${JOBS:-4}
rounds=${ROUNDS:-5}
here=$(dirname "$(realpath "$0")")
source_root=$(realpath "$here/..")
targets=${TARGETS:-}
if [[ -n ${KEEP:-} ]]; then
  mkdir -p "$KEEP"
  folder=$(realpath "$KEEP")
else
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
fi
# shellcheck source=bench/peer_timing.sh
source "$here/peer_timing.sh"

build() { # source-folder build-folder
  if ! git -C "$1" cat-file -e HEAD:bench/dist_results.cpp 2> /dev/null; then
    cp "$here/dist_results.cpp" "$1/bench/"
  fi
  if ! grep -q dist_results "$1/bench/CMakeLists.txt"; then
    printf '%s\n' 'add_executable(dist_results dist_results.cpp)' \
      'target_link_libraries(dist_results PRIVATE zelk_launch zelk_divtime zelk_core zelk_resources)' \
      >> "$1/bench/CMakeLists.txt"
  fi
  CCACHE_BASEDIR="$1" CCACHE_NOHASHDIR=true cmake -S "$1" -B "$2" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON -DZELK_WITH_GUI=OFF \
    -DZELK_BUILD_TESTS=OFF > "$2.log" 2>&1
  CCACHE_BASEDIR="$1" CCACHE_NOHASHDIR=true cmake --build "$2" -j "$jobs" \
    --target dist_results bench_launch_nj $targets >> "$2.log" 2>&1 || { tail -30 "$2.log"; exit 1; }
}

checkout() { # commit folder (a clone kept from an earlier run is moved on)
  [[ -d $2 ]] || git clone --quiet --no-checkout "$source_root" "$2"
  git -C "$2" fetch --quiet "$source_root" "+refs/heads/*:refs/remotes/source/*"
  git -C "$2" checkout --quiet --force "$(git -C "$source_root" rev-parse "$1")"
}

checkout "$base" "$folder/base"
build "$folder/base" "$folder/base-build"
new_source=$source_root
if [[ -n $new_commit ]]; then
  checkout "$new_commit" "$folder/new"
  new_source=$folder/new
fi
build "$new_source" "$folder/new-build"
old="$folder/base-build/bench/dist_results"
new="$folder/new-build/bench/dist_results"

fix="$source_root/tests/data/launch"
d=$folder
# The launch benchmark's alignments (relatives of one random root).
"$folder/new-build/bench/bench_launch_nj" --write-fasta "$d/a100.fa" 100 1000
"$folder/new-build/bench/bench_launch_nj" --write-fasta "$d/a40.fa" 40 600
# A balanced tree over the names of a PHYLIP matrix, in their order.
balanced() {
  awk 'NR > 1 { print $1 }' "$1" | awk '
    function tree(from, to,   m) {
      if (to - from == 1) return name[from]
      m = from + int((to - from) / 2)
      return "(" tree(from, m) "," tree(m, to) ")"
    }
    { name[NR - 1] = $1 } END { print tree(0, NR) ";" }'
}
balanced "$fix/examples/dist.phy" > "$d/dist70.nwk"
balanced "$fix/sim60_k80.phy" > "$d/sim60.nwk"
awk '$1 == "newick" { print $2 }' "$fix/oracle_reltime_coal20.txt" > "$d/coal20.nwk"
awk '$1 == "outgroup" { for (i = 2; i <= NF; i++) print $i "=outgroup" }' \
  "$fix/oracle_reltime_coal20.txt" > "$d/coal20.groups"
printf '%s\n' "!MRCA='t2t10' TaxonA='t2' TaxonB='t10' MinTime=2 MaxTime=4;" > "$d/coal20.cal"
# The NJ tree of the 100-taxon alignment with its lengths, rooted on t100.
"$new" tree "$d/a100.fa" nj 1 | awk '/;$/ { print; exit }' > "$d/a100.nwk"
echo "t100=outgroup" > "$d/a100.groups"
ols40=$d/a40.nwk
"$new" tree "$d/a40.fa" nj 1 | awk '/;$/ { print; exit }' | sed 's/:[-0-9.e]*//g' > "$ols40"

boot=("Test of Phylogeny=Bootstrap method")
ibt=("Test of Phylogeny=Interior-branch test")
user40=("Tree to Use=Use tree from file" "User Tree File=$ols40")
runs=(
  # The trees of every launcher on each data set.
  "tree $fix/sim60.fasta nj 1" "tree $fix/sim60.fasta upgma 1" "tree $fix/sim60.fasta me 1"
  "tree $d/a100.fa nj 1" "tree $d/a100.fa upgma 1" "tree $d/a100.fa me 1"
  "tree $fix/examples/cnuc.fasta nj 1" "tree $fix/examples/cnuc.fasta me 1"
  "tree $fix/codon48.fasta upgma 1 dist:Model/Method=Maximum Composite Likelihood"
  "tree $fix/mp12.fasta nj 1 dist:Model/Method=p-distance"
  "tree $d/a40.fa ols 1 ${user40[*]}"
  # The bootstraps and the interior-branch test.
  "tree $fix/sim60.fasta nj 7 ${boot[*]} No. of Bootstrap Replications=20"
  "tree $fix/sim60.fasta upgma 8 ${boot[*]} No. of Bootstrap Replications=20"
  "tree $fix/sim60.fasta me 9 ${boot[*]} No. of Bootstrap Replications=10"
  "tree $d/a100.fa nj 4646 ${boot[*]} No. of Bootstrap Replications=10"
  "tree $d/a40.fa me 3 ${boot[*]} No. of Bootstrap Replications=10 dist:Model/Method=Maximum Composite Likelihood"
  "tree $d/a40.fa nj 5 ${ibt[*]} No. of Bootstrap Replications=20"
  "tree $d/a40.fa me 6 ${ibt[*]} No. of Bootstrap Replications=50 dist:Model/Method=Tamura-Nei model"
  "tree $fix/sim60.fasta nj 2 ${ibt[*]} No. of Bootstrap Replications=30"
  # The distances on 1 and on 8 workers.
  "dist $d/a100.fa Kimura 2-parameter model 1" "dist $d/a100.fa Kimura 2-parameter model 8"
  "dist $d/a100.fa Maximum Composite Likelihood 1" "dist $d/a100.fa Maximum Composite Likelihood 8"
  "dist $fix/codon48.fasta Tamura-Nei model 1" "dist $fix/codon48.fasta Tamura-Nei model 8"
  # RelTime on the trees' own lengths and on least-squares lengths.
  "reltime $d/coal20.nwk $d/coal20.groups" "reltime $d/coal20.nwk $d/coal20.groups $d/coal20.cal"
  "reltime $d/a100.nwk $d/a100.groups"
  "reltime-ls $fix/examples/dist.phy $d/dist70.nwk" "reltime-ls $fix/sim60_k80.phy $d/sim60.nwk"
)

# Splits a run's text into the program's arguments: the words up to the
# option (or the model) one by one, the rest as "Name=Value" rows.
arguments() {
  local run=$1
  args=()
  case $run in
    tree\ *)
      read -r mode file option seed rest <<< "$run"
      args=("$mode" "$file" "$option" "$seed")
      while [[ -n $rest ]]; do
        # Each row runs to the next known row name.
        row=$(sed -E 's/ (Test of Phylogeny|No\. of Bootstrap|Tree to Use|User Tree File|dist:).*//' <<< "$rest")
        args+=("$row")
        rest=${rest:${#row}}
        rest=${rest# }
      done ;;
    dist\ *)
      read -r mode file rest <<< "$run"
      args=("$mode" "$file" "${rest% *}" "${rest##* }") ;;
    *)
      # shellcheck disable=SC2206
      args=($run) ;;
  esac
}

echo "base $(git -C "$folder/base" rev-parse --short HEAD), new $(git -C "$new_source" rev-parse --short HEAD)$([[ -z $new_commit ]] && echo " and the working tree's changes")"
status=0
for run in "${runs[@]}"; do
  arguments "$run"
  "$old" "${args[@]}" > "$folder/old.txt" || true
  "$new" "${args[@]}" > "$folder/new.txt" || true
  name=${run//$d\//}
  name=${name//$fix\//}
  if cmp -s "$folder/old.txt" "$folder/new.txt"; then
    echo "$name: $(wc -l < "$folder/new.txt") lines, identical"
  else
    echo "$name: DIFFERS"
    diff "$folder/old.txt" "$folder/new.txt" | head -20 || true
    status=1
  fi
done

echo "load: $(uptime)"
timed=(
  "tree $d/a100.fa nj 4646 ${boot[*]} No. of Bootstrap Replications=200"
  "tree $d/a100.fa upgma 4646 ${boot[*]} No. of Bootstrap Replications=200"
  "tree $fix/sim60.fasta me 9 ${boot[*]} No. of Bootstrap Replications=100"
  "tree $d/a100.fa nj 6 ${ibt[*]} No. of Bootstrap Replications=200 dist:Model/Method=Tamura-Nei model"
  "dist $d/a100.fa Maximum Composite Likelihood 8"
  "reltime-ls $fix/examples/dist.phy $d/dist70.nwk"
)
for run in "${timed[@]}"; do
  arguments "$run"
  : > "$folder/old.times"; : > "$folder/new.times"
  for ((r = 0; r < rounds; r++)); do
    run old.times "$old" "${args[@]}" || true
    run new.times "$new" "${args[@]}" || true
  done
  a=$(awk '{ print $1 }' "$folder/old.times" | median)
  b=$(awk '{ print $1 }' "$folder/new.times" | median)
  name=${run//$d\//}
  echo "${name//$fix\//}: base ${a}s, new ${b}s, new/base $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')"
done
echo "load: $(uptime)"
exit $status
