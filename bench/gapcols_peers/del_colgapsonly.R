# Peer of the gap-column benchmark: reads the FASTA file with ape and deletes
# its gap-only columns.
suppressPackageStartupMessages(library(ape))
x <- read.dna(commandArgs(trailingOnly = TRUE)[1], format = "fasta", as.matrix = TRUE)
y <- del.colgapsonly(x)
cat(nrow(y), "sequences,", ncol(y), "sites left\n")
