# Peer of the support-counting benchmark: reads the reference and the trees
# with ape and counts the support of the reference's clades, unrooted.
suppressPackageStartupMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
ref <- read.tree(args[1])
trs <- read.tree(args[2])
s <- prop.clades(ref, trs, rooted = FALSE)
cat(length(trs), "trees, support sum", sum(s, na.rm = TRUE), "\n")
