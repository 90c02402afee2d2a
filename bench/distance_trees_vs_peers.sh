#!/usr/bin/env bash
# Distance trees beside their peers on the same matrices, in one run:
#  - whole processes: NJ and UPGMA beside quicktree over 100..2000 taxa (the
#    O(N^3) curve) and on a noisy 1,000-taxon matrix (Euclidean distances
#    of random points, far from any tree), UPGMA of 1,000 taxa beside phangorn's upgma(D), the
#    minimum-evolution tree of 1,000 taxa beside ape's fastme.ols(nni = TRUE),
#    100 NJ replicates of 100 taxa with support counting beside ape's
#    lapply(mats, nj) + prop.clades, and the floor (our reader; R start-up,
#    ape and readRDS of the same data);
#  - in-process: the same trees timed inside each process once the matrices
#    are in memory (ours from a steady clock, printed to stderr; R's
#    system.time after readRDS), each run in turn with its peer; the
#    bootstrap runs ROUNDS + 1 times inside each of three processes on both
#    sides, and the first round of each (cold) is quoted apart from the
#    median of the others.
# Each pair runs in turn ROUNDS times (ours, peer, ours, peer, ...); the
# medians of wall time and their ratio peer/ours are printed, and for the
# whole processes also those of processor time (user + system, which a
# loaded machine disturbs less). Run by hand
# from a release tree:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
#         -DZELK_WITH_GUI=OFF -DZELK_BUILD_TESTS=OFF
#   cmake --build build/rel --target distance_tree_cli
#   bench/distance_trees_vs_peers.sh build/rel/bench/distance_tree_cli [ROUNDS] [FOLDER]
#
# Needs bash 5, awk, /usr/bin/quicktree and Rscript with ape and phangorn.
# The matrices go to FOLDER (default /dev/shm) and are removed at the end.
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
# Far from tree-like: Euclidean distances between 1,000 random points.
E <- as.matrix(dist(matrix(rnorm(1000 * 10), 1000))); dimnames(E) <- NULL
wphy(E, "e1000.phy")
base <- noisy(100); saveRDS(base, "base100.rds"); wphy(base, "b100.phy")
mats <- lapply(1:100, function(r) {
  E <- matrix(0, 100, 100); E[lower.tri(E)] <- runif(4950, 0, 0.02); base + E + t(E) })
saveRDS(mats, "reps100.rds")
for (m in mats) wphy(m, "reps100.phy", append = TRUE)
R
Rscript gen.R
# R scripts: the whole job, and the in-memory part alone (seconds on stdout).
cat >me.R <<'R'
suppressPackageStartupMessages(library(ape))
t <- fastme.ols(readRDS("m1000.rds"), nni = TRUE); cat(sum(t$edge.length), "\n")
R
cat >upgma.R <<'R'
suppressPackageStartupMessages(library(phangorn))
t <- upgma(readRDS("m1000.rds")); cat(sum(t$edge.length), "\n")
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
cat >me_in.R <<'R'
suppressPackageStartupMessages(library(ape))
D <- readRDS("m1000.rds"); cat(system.time(fastme.ols(D, nni = TRUE))[["elapsed"]], "\n")
R
cat >upgma_in.R <<'R'
suppressPackageStartupMessages(library(phangorn))
D <- readRDS("m1000.rds"); cat(system.time(upgma(D))[["elapsed"]], "\n")
R
cat >nj_in.R <<'R'
suppressPackageStartupMessages(library(ape))
D <- readRDS("m1000.rds"); cat(system.time(nj(D))[["elapsed"]], "\n")
R
cat >boot_in.R <<'R'
suppressPackageStartupMessages(library(ape))
base <- readRDS("base100.rds"); mats <- readRDS("reps100.rds")
for (k in seq_len(as.integer(commandArgs(TRUE)[1]))) cat(system.time({
  t0 <- nj(base); trees <- lapply(mats, nj); class(trees) <- "multiPhylo"
  s <- prop.clades(t0, trees, rooted = FALSE) })[["elapsed"]], "\n")
R

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
report() {
    awk -v n="$1" -v a="$2" -v b="$3" \
        'BEGIN { printf "%-16s ours %8.4f s  peer %8.4f s  peer/ours %6.2f\n", n, a, b, b / a }'
}
# The processor seconds (user + system) of the shell's finished children, from
# the times builtin's output in file $1. times must run in this shell (a
# command substitution's subshell has no children yet).
children() {
    awk 'NR == 2 {
        t = 0
        for (k = 1; k <= 2; ++k) { split($k, p, "m"); t += p[1] * 60 + p[2] }
        printf "%.6f\n", t }' "$1"
}
# Wall seconds of one command into the file $1, its processor seconds into $2;
# nothing else runs between the two readings of each clock.
measure() {
    local into=$1 cpuInto=$2
    shift 2
    local t0 t1
    times >times0.out
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    t1=$EPOCHREALTIME
    times >times1.out
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }' >>"$into"
    awk -v a="$(children times0.out)" -v b="$(children times1.out)" \
        'BEGIN { printf "%.6f\n", b - a }' >>"$cpuInto"
}
# pair NAME "OURS" "PEER": whole processes in turn, then the medians.
pair() {
    local name=$1
    read -r -a ours <<<"$2"
    read -r -a peer <<<"$3"
    : >"a.$name"
    : >"b.$name"
    : >"ac.$name"
    : >"bc.$name"
    for ((i = 0; i < rounds; ++i)); do
        measure "a.$name" "ac.$name" "${ours[@]}"
        measure "b.$name" "bc.$name" "${peer[@]}"
    done
    report "$name" "$(median <"a.$name")" "$(median <"b.$name")"
    report "  cpu" "$(median <"ac.$name")" "$(median <"bc.$name")"
}
# inside NAME "OURS" "PEER": the in-memory seconds each prints (ours the
# last number of its "tree" line on stderr, R's on stdout), in turn.
inside() {
    local name=$1
    read -r -a ours <<<"$2"
    read -r -a peer <<<"$3"
    : >"a.$name"
    : >"b.$name"
    for ((i = 0; i < rounds; ++i)); do
        "${ours[@]}" 2>&1 >/dev/null | awk '/tree/ { print $(NF - 1) }' >>"a.$name"
        "${peer[@]}" 2>/dev/null >>"b.$name"
    done
    report "$name" "$(median <"a.$name")" "$(median <"b.$name")"
}

echo "load before: $(uptime)"
echo "whole processes (wall, then processor seconds):"
for n in 100 250 500 1000 1500 2000; do
    pair "nj-$n" "$program nj m$n.phy" "quicktree -in m -out t m$n.phy"
    pair "upgma-$n" "$program upgma m$n.phy" "quicktree -upgma -in m -out t m$n.phy"
done
pair "nj-euclid-1000" "$program nj e1000.phy" "quicktree -in m -out t e1000.phy"
pair "upgma-euclid-1000" "$program upgma e1000.phy" "quicktree -upgma -in m -out t e1000.phy"
pair "upgma-1000-R" "$program upgma m1000.phy" "Rscript upgma.R"
pair "read-1000" "$program read m1000.phy" "Rscript floor.R"
pair "me-1000" "$program me m1000.phy" "Rscript me.R"
pair "boot-100x100" "$program boot b100.phy reps100.phy" "Rscript boot.R"
echo "in-process, after reading (ours steady clock, R system.time):"
inside "nj-1000-in" "$program nj m1000.phy" "Rscript nj_in.R"
inside "upgma-1000-in" "$program upgma m1000.phy" "Rscript upgma_in.R"
inside "me-1000-in" "$program me m1000.phy" "Rscript me_in.R"
# The bootstrap: three processes on each side in turn, each running
# ROUNDS + 1 rounds; the first round of each process (cold) apart.
: >a.first
: >b.first
: >a.rest
: >b.rest
for ((i = 0; i < 3; ++i)); do
    "$program" boot b100.phy reps100.phy $((rounds + 1)) 2>&1 >/dev/null |
        awk '/^trees/ { print $2 }' >a.boot
    Rscript boot_in.R $((rounds + 1)) >b.boot
    head -1 a.boot >>a.first
    head -1 b.boot >>b.first
    tail -n +2 a.boot >>a.rest
    tail -n +2 b.boot >>b.rest
done
report "boot-in-first" "$(median <a.first)" "$(median <b.first)"
report "boot-in-rest" "$(median <a.rest)" "$(median <b.rest)"
# The least of those rounds: on a shared machine the round least disturbed.
report "boot-in-rest-min" "$(sort -g a.rest | head -1)" "$(sort -g b.rest | head -1)"
echo "load after: $(uptime)"
