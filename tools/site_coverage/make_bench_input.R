# The input of the coverage benchmark (bench/coverage_vs_r.sh): a random tree
# of N taxa and N sequences of S sites, a quarter of them gaps or missing.
# Seeded; run by the benchmark script:
#
#   Rscript tools/site_coverage/make_bench_input.R FILE [N] [S]
suppressPackageStartupMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 1) as.integer(args[2]) else 1000L
s <- if (length(args) > 2) as.integer(args[3]) else 10000L
set.seed(42)
tree <- rtree(n, tip.label = sprintf("t%04d", seq_len(n)))
letters <- c("A", "C", "G", "T", "A", "C", "-", "?")
seqs <- vapply(seq_len(n), function(i) paste(sample(letters, s, replace = TRUE), collapse = ""), "")
writeLines(c(write.tree(tree), paste(tree$tip.label, seqs)), args[1])
