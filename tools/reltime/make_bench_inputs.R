# Inputs of the RelTime benchmark (bench/reltime_vs_ape.sh), written to a
# folder given on the command line and never committed:
#
#   Rscript tools/reltime/make_bench_inputs.R FOLDER
#
# FOLDER/coal<N>.nwk    a coalescent tree (ape rcoal) of N taxa: clock-like,
#                       so the RelTime heights are ape's branching.times
# FOLDER/random<N>.nwk  a random tree (ape rtree) of N taxa: rates vary
# for N = 1,000, 10,000 and 100,000. Lengths with 17 significant digits.
# Seeded, so every run writes the same files.
suppressPackageStartupMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: make_bench_inputs.R FOLDER")
out <- args[1]
dir.create(out, showWarnings = FALSE, recursive = TRUE)
set.seed(44)
for (n in c(1000, 10000, 100000)) {
  write.tree(rcoal(n), file.path(out, sprintf("coal%d.nwk", n)), digits = 17)
  write.tree(rtree(n), file.path(out, sprintf("random%d.nwk", n)), digits = 17)
}
