# Reference of the launcher's least-squares branch lengths of a user tree:
# the OLS lengths of phangorn's design matrix on the simulated set.
#
# Run by hand from the repository root (CI never runs it):
#   Rscript tools/launch_oracles/make_ols_fixtures.R
# Needs R with ape (5.7) and phangorn (2.11.1) (Debian: r-cran-ape,
# r-cran-phangorn). Reads tests/data/launch/sim60.fasta (written by
# make_fixtures.R) and writes tests/data/launch/oracle_ols.txt:
#   tree NEWICK      the user tree: the topology of nj(dist.dna(x, "K80"))
#                    with its taxa names only
#   ols I V1 .. V(I-1)  row I (1-based, taxa in the file's order) of the
#                    cophenetic matrix of that tree with the lengths
#                    b = solve(crossprod(X), crossprod(X, d)), X = designTree(tree)
# No random numbers: same input, same file.

suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
dir <- "tests/data/launch"
fmt <- function(x) formatC(x, digits = 17, format = "g")

x <- read.dna(file.path(dir, "sim60.fasta"), format = "fasta")
d <- dist.dna(x, model = "K80")
tree <- nj(d)
tree$edge.length <- NULL
X <- designTree(tree)
b <- solve(crossprod(X), crossprod(X, as.vector(d)))
names(b) <- colnames(X)
tree$edge.length <- as.vector(b[paste0(tree$edge[, 1], "<->", tree$edge[, 2])])
stopifnot(!anyNA(tree$edge.length))
C <- cophenetic(tree)[rownames(x), rownames(x)]
topology <- tree
topology$edge.length <- NULL
lines <- paste("tree", write.tree(topology))
for (i in 2:nrow(C))
  lines <- c(lines, paste("ols", i, paste(fmt(C[i, 1:(i - 1)]), collapse = " ")))
writeLines(lines, file.path(dir, "oracle_ols.txt"))
