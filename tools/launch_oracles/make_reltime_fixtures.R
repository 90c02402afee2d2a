# Reference node ages for the RelTime launcher on the branch lengths of a
# user tree: a seeded clock-like tree of 20 taxa (ape rcoal) and the ages of
# its nodes from ape's branching.times.
#
# Run by hand from the repository root (CI never runs it):
#   Rscript tools/launch_oracles/make_reltime_fixtures.R
# Needs R with ape (Debian: r-cran-ape). Writes
# tests/data/launch/oracle_reltime_coal20.txt:
#   "newick" and the tree, unrooted (ape unroot: the launcher roots it on the
#     outgroup again), with 17 significant digits,
#   "outgroup" and the taxa of the smaller clade below the root (the group
#     file the test writes marks them so),
#   "age <taxon A> <taxon B> <age>", one line per internal node, the node
#     being the most recent common ancestor of A and B.
# Seeded, so the file is reproducible (ape 5.7 on R 4.2).
suppressPackageStartupMessages(library(ape))
set.seed(4720)
tr <- rcoal(20)
n <- Ntip(tr)
fmt <- function(x) trimws(formatC(x, digits = 17, format = "g"))

# The first taxon below each child of an internal node: the node is their MRCA.
spanning_tips <- function(node) {
  kids <- tr$edge[tr$edge[, 1] == node, 2]
  sapply(kids, function(k) {
    while (k > n) k <- tr$edge[tr$edge[, 1] == k, 2][1]
    tr$tip.label[k]
  })
}
tips_below <- function(node) {
  if (node <= n) return(tr$tip.label[node])
  unlist(lapply(tr$edge[tr$edge[, 1] == node, 2], tips_below))
}

root <- n + 1
sides <- lapply(tr$edge[tr$edge[, 1] == root, 2], tips_below)
outgroup <- sides[[which.min(sapply(sides, length))]]

lines <- c("# RelTime node ages of a seeded ape rcoal(20) tree; made by: Rscript tools/launch_oracles/make_reltime_fixtures.R",
           paste("newick", write.tree(unroot(tr), digits = 17)),
           paste(c("outgroup", outgroup), collapse = " "))
ages <- branching.times(tr)
for (node in as.integer(names(ages))) {
  tips <- spanning_tips(node)
  lines <- c(lines, sprintf("age %s %s %s", tips[1], tips[2], fmt(ages[[as.character(node)]])))
}
writeLines(lines, "tests/data/launch/oracle_reltime_coal20.txt")
