# The benchmark alignments: simSeq on rtree(100) with branch lengths x 0.1,
# 1,000 sites, and on rtree(12) for branch and bound.
#   Rscript bench/mp_peers/make_data.R FOLDER
suppressPackageStartupMessages(library(phangorn))
out <- commandArgs(trailingOnly = TRUE)[1]
write_seqs <- function(x, file) {
  m <- as.character(x)
  writeLines(paste(rownames(m), apply(m, 1, paste, collapse = ""), sep = "\t"), file)
}
set.seed(42)
tr <- rtree(100)
tr$edge.length <- tr$edge.length * 0.1
write_seqs(simSeq(tr, l = 1000), file.path(out, "spr100.seqs"))
set.seed(12)
tr <- rtree(12)
tr$edge.length <- tr$edge.length * 0.6
write_seqs(simSeq(tr, l = 200), file.path(out, "bab12.seqs"))
