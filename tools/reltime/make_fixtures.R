# Reference trees for the RelTime analyzer tests (tests/data/divtime/), made
# with R's ape. Run by hand from the project root:
#
#   Rscript tools/reltime/make_fixtures.R
#
# It writes tests/data/divtime/reltime_trees.txt: seeded clock-like trees
# (ape rcoal) with the node ages of ape's branching.times, and rate-varied
# trees: random trees (ape rtree) and coalescent trees whose branches were
# multiplied by lognormal rates. Each tree is written with 17 significant
# digits. Blocks:
#
#   tree <name> <clock|varied> <number of taxa>
#   newick <Newick text>
#   age <taxon A> <taxon B> <age>     (clock trees: one line per internal
#                                      node; the node is the MRCA of A and B)
#   end
#
# Seeded, so the file is reproducible (ape 5.7 on R 4.2).
suppressPackageStartupMessages(library(ape))
set.seed(20261217)
out <- "tests/data/divtime"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
lines <- c("# RelTime reference trees; made by: Rscript tools/reltime/make_fixtures.R")

# The first taxon below each child of an internal node: the node is their MRCA.
spanning_tips <- function(tr, node) {
  n <- Ntip(tr)
  kids <- tr$edge[tr$edge[, 1] == node, 2]
  sapply(kids, function(k) {
    while (k > n) k <- tr$edge[tr$edge[, 1] == k, 2][1]
    tr$tip.label[k]
  })
}

add_tree <- function(name, tr, kind) {
  lines <<- c(lines, sprintf("tree %s %s %d", name, kind, Ntip(tr)),
              paste("newick", write.tree(tr, digits = 17)))
  if (kind == "clock") {
    ages <- branching.times(tr)
    for (node in as.integer(names(ages))) {
      tips <- spanning_tips(tr, node)
      lines <<- c(lines, sprintf("age %s %s %.17g", tips[1], tips[2], ages[[as.character(node)]]))
    }
  }
  lines <<- c(lines, "end")
}

for (n in c(8, 40, 100)) add_tree(sprintf("coal%d", n), rcoal(n), "clock")
# Deeper coalescent trees in other units.
add_tree("coal60scaled", { t <- rcoal(60); t$edge.length <- t$edge.length * 37.5; t }, "clock")
for (n in c(12, 60, 100)) add_tree(sprintf("random%d", n), rtree(n), "varied")
for (n in c(40, 80)) {
  t <- rcoal(n)
  t$edge.length <- t$edge.length * rlnorm(nrow(t$edge), 0, 0.6)
  add_tree(sprintf("lognormal%d", n), t, "varied")
}
writeLines(lines, file.path(out, "reltime_trees.txt"))
