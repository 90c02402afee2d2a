# Fixtures for the parsimony tests, made with R ape and phangorn:
#   Rscript tools/parsimony/make_parsimony_fixtures.R tests/data/parsimony
# Data come from phangorn's simSeq; some cells become N, gaps, R and Y.
# Files (tab separated):
#   <set>.seqs      name, sequence
#   <set>.trees     newick, Fitch length (phangorn parsimony, method "fitch")
#   ci.trees        newick, length, CI, RI over all sites, then CI, RI over the
#                   parsimony-informative sites
#   bab<n>.trees    newick of every most-parsimonious tree, its length
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[1] else "tests/data/parsimony"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

write_seqs <- function(m, file) {
  lines <- paste(rownames(m), apply(m, 1, paste, collapse = ""), sep = "\t")
  writeLines(lines, file.path(out, file))
}
as_matrix <- function(x) {
  m <- as.character(x)
  m
}
sprinkle <- function(m, codes, share) {
  cells <- sample(length(m), round(share * length(m)))
  m[cells] <- sample(codes, length(cells), replace = TRUE)
  m
}
newick <- function(t) {
  t$edge.length <- NULL
  write.tree(t)
}
fitch <- function(t, m, type) parsimony(t, phyDat(m, type = type), method = "fitch")

# Fitch lengths of random trees, nucleotides with N, gaps, R and Y.
set.seed(20261215)
tr <- rtree(14)
dna <- as_matrix(simSeq(tr, l = 240, type = "DNA", rate = 0.6))
dna <- sprinkle(dna, c("n", "-", "r", "y"), 0.06)
write_seqs(dna, "dna.seqs")
trees <- lapply(1:12, function(i) rtree(14, tip.label = rownames(dna)))
writeLines(sapply(trees, function(t) paste(newick(t), fitch(t, dna, "DNA"), sep = "\t")),
           file.path(out, "dna.trees"))

# The same for amino acids with X and gaps.
tr <- rtree(10)
aa <- as_matrix(simSeq(tr, l = 150, type = "AA", rate = 0.5))
aa <- sprinkle(aa, c("x", "-"), 0.05)
aa <- toupper(aa)
write_seqs(aa, "aa.seqs")
trees <- lapply(1:10, function(i) rtree(10, tip.label = rownames(aa)))
writeLines(sapply(trees, function(t) paste(newick(t), fitch(t, aa, "AA"), sep = "\t")),
           file.path(out, "aa.trees"))

# CI and RI on clean data (no gaps or ambiguity codes), over all sites and
# over the informative ones: at least two states held by two or more taxa.
tr <- rtree(12)
clean <- as_matrix(simSeq(tr, l = 300, type = "DNA", rate = 0.5))
write_seqs(clean, "clean.seqs")
informative <- apply(clean, 2, function(col) sum(table(col) >= 2) >= 2)
info <- clean[, informative, drop = FALSE]
pd <- phyDat(clean, type = "DNA")
pi <- phyDat(info, type = "DNA")
trees <- c(list(tr), lapply(1:9, function(i) rtree(12, tip.label = rownames(clean))))
rows <- sapply(trees, function(t) {
  paste(newick(t), parsimony(t, pd, method = "fitch"),
        sprintf("%.17g", CI(t, pd)), sprintf("%.17g", RI(t, pd)),
        sprintf("%.17g", CI(t, pi)), sprintf("%.17g", RI(t, pi)), sep = "\t")
})
writeLines(rows, file.path(out, "ci.trees"))

# Branch and bound: every most-parsimonious tree of small data sets.
for (n in c(6, 8, 10, 12)) {
  set.seed(1000 + n)
  tr <- rtree(n)
  tr$edge.length <- tr$edge.length * 0.6
  m <- as_matrix(simSeq(tr, l = 60 + 10 * n, type = "DNA"))
  if (n >= 10) m <- sprinkle(m, c("n", "-"), 0.03)
  write_seqs(m, sprintf("bab%d.seqs", n))
  d <- phyDat(m, type = "DNA")
  best <- bab(d)
  if (inherits(best, "phylo")) best <- c(best)
  len <- parsimony(best, d, method = "fitch")
  writeLines(paste(sapply(best, newick), len, sep = "\t"), file.path(out, sprintf("bab%d.trees", n)))
}
