# The start tree of the search benchmark, run by hand:
#   Rscript tools/likelihood/make_search_start.R DIR
# Reads DIR/a.phy (tools/likelihood/make_bench_data.R) and writes DIR/start.nwk:
# nj(dist.dna(K80, pairwise deletion)), lengths below 1e-4 raised to 1e-4.
suppressPackageStartupMessages(library(ape))
dir <- commandArgs(trailingOnly = TRUE)[1]
x <- read.dna(file.path(dir, "a.phy"), format = "sequential")
start <- nj(dist.dna(x, model = "K80", pairwise.deletion = TRUE))
start$edge.length <- pmax(start$edge.length, 1e-4)
write.tree(start, file.path(dir, "start.nwk"))
