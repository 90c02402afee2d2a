#!/usr/bin/env bash
# Distance trees beside their peers on the same matrices, in one run: NJ and
# UPGMA beside quicktree over 100..2000 taxa (the O(N^3) curve), the
# minimum-evolution tree of 1,000 taxa beside ape's fastme.ols(nni = TRUE),
# and 100 NJ replicates of 100 taxa with support counting beside ape's
# lapply(mats, nj) + prop.clades; the R floor (start-up, ape and readRDS of
# the same data) is timed too. Each pair runs in turn ROUNDS times; the
# medians of wall time and their ratios are printed. Run by hand from a
# release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target distance_tree_cli
#   bench/distance_trees_vs_peers.sh build/rel/bench/distance_tree_cli [ROUNDS] [FOLDER]
#
# Needs /usr/bin/time, awk, /usr/bin/quicktree and Rscript with ape. The
# matrices go to FOLDER (default /dev/shm) and are removed at the end.
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-5}
folder=$(mktemp -d "${3:-/dev/shm}/zelk-dist-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cd "$folder"

cat >gen.R <<'R'
suppressPackageStartupMessages(library(ape))
set.seed(7)
wphy <- function(D, file, append = FALSE) {
  n <- nrow(D)
  rows <- sapply(1:n, function(i)
    paste(c(sprintf("t%d", i), formatC(D[i, ], digits = 10, format = "g")), collapse = " "))
  cat(c(as.character(n), rows), file = file, sep = "\n", append = append)
}
noisy <- function(n) {
  tr <- rtree(n, br = function(k) runif(k, 0.01, 0.2))
  D <- cophenetic(tr)
  E <- matrix(0, n, n); E[lower.tri(E)] <- runif(n * (n - 1) / 2, 0, 0.05)
  D <- D + E + t(E); dimnames(D) <- NULL; D
}
for (n in c(100, 250, 500, 1000, 1500, 2000)) {
  D <- noisy(n); wphy(D, sprintf("m%d.phy", n))
  if (n == 1000) saveRDS(D, "m1000.rds")
}
base <- noisy(100); saveRDS(base, "base100.rds"); wphy(base, "b100.phy")
mats <- lapply(1:100, function(r) {
  E <- matrix(0, 100, 100); E[lower.tri(E)] <- runif(4950, 0, 0.02); base + E + t(E) })
saveRDS(mats, "reps100.rds")
for (m in mats) wphy(m, "reps100.phy", append = TRUE)
R
Rscript gen.R
cat >me.R <<'R'
suppressPackageStartupMessages(library(ape))
t <- fastme.ols(readRDS("m1000.rds"), nni = TRUE); cat(sum(t$edge.length), "\n")
R
cat >boot.R <<'R'
suppressPackageStartupMessages(library(ape))
t0 <- nj(readRDS("base100.rds")); trees <- lapply(readRDS("reps100.rds"), nj)
class(trees) <- "multiPhylo"; cat(sum(prop.clades(t0, trees, rooted = FALSE), na.rm = TRUE), "\n")
R
cat >floor.R <<'R'
suppressPackageStartupMessages(library(ape))
x <- readRDS("m1000.rds"); y <- readRDS("reps100.rds"); cat(nrow(x), length(y), "\n")
R

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
# pair NAME "OURS" "PEER": both in turn, then the medians and peer/ours.
pair() {
    local name=$1 ours=$2 peer=$3
    : >"a.$name"
    : >"b.$name"
    for ((i = 0; i < rounds; ++i)); do
        /usr/bin/time -f "%e" -o t $ours >/dev/null 2>&1 && cat t >>"a.$name"
        /usr/bin/time -f "%e" -o t $peer >/dev/null 2>&1 && cat t >>"b.$name"
    done
    local a b
    a=$(median <"a.$name")
    b=$(median <"b.$name")
    awk -v n="$name" -v a="$a" -v b="$b" \
        'BEGIN { printf "%-12s ours %7.3f s  peer %7.3f s  peer/ours %5.2f\n", n, a, b, b / a }'
}
for n in 100 250 500 1000 1500 2000; do
    pair "nj-$n" "$program nj m$n.phy" "quicktree -in m -out t m$n.phy"
    pair "upgma-$n" "$program upgma m$n.phy" "quicktree -upgma -in m -out t m$n.phy"
done
pair "read-1000" "$program read m1000.phy" "Rscript floor.R"
pair "me-1000" "$program me m1000.phy" "Rscript me.R"
pair "boot-100x100" "$program boot b100.phy reps100.phy" "Rscript boot.R"
echo "load: $(uptime)"
