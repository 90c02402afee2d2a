# Peer of the tree-reading benchmark: reads every tree with ape.
suppressPackageStartupMessages(library(ape))
tr <- read.tree(commandArgs(trailingOnly = TRUE)[1])
cat(length(tr), "trees of", Ntip(tr[[1]]), "taxa\n")
