# Inputs of the tree benchmarks (bench/trees_vs_ape.sh), written to a folder
# given on the command line and never committed:
#
#   Rscript tools/trees/make_bench_inputs.R FOLDER
#
# FOLDER/trees1000.nwk  1,000 random rooted trees of 1,000 taxa with lengths
# FOLDER/trees100.nwk   the first 100 of them
# FOLDER/ref.nwk        the first of them, the reference of the support count
# FOLDER/near100.nwk    100 trees a few NNI moves away from the reference
# Seeded, so every run writes the same files.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: make_bench_inputs.R FOLDER")
out <- args[1]
dir.create(out, showWarnings = FALSE, recursive = TRUE)
set.seed(7)
tr <- rmtree(1000, 1000, rooted = TRUE)
write.tree(tr, file.path(out, "trees1000.nwk"))
write.tree(tr[1:100], file.path(out, "trees100.nwk"))
write.tree(tr[[1]], file.path(out, "ref.nwk"))
set.seed(3)
ref <- tr[[1]]
near <- lapply(1:100, function(i) rNNI(ref, moves = sample(1:20, 1)))
class(near) <- "multiPhylo"
write.tree(near, file.path(out, "near100.nwk"))
