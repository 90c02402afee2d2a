# phangorn's pratchet or bab on an alignment file (name, tab, sequence per
# line); prints the parsimony length found.
#   Rscript bench/mp_peers/phangorn.R pratchet|bab FILE
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
rows <- strsplit(readLines(args[2]), "\t")
m <- do.call(rbind, lapply(rows, function(r) strsplit(r[2], "")[[1]]))
rownames(m) <- sapply(rows, `[`, 1)
d <- phyDat(m, type = "DNA")
tree <- if (args[1] == "bab") bab(d) else pratchet(d, trace = 0)
if (inherits(tree, "multiPhylo")) tree <- tree[[1]]
cat(parsimony(tree, d), "\n")
