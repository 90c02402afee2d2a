# Peer of the FASTA benchmark: reads the alignment with ape.
library(ape)
x <- read.FASTA(commandArgs(trailingOnly = TRUE)[1])
cat(length(x), length(x[[1]]), "\n")
