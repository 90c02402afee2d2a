# Peer of the coverage benchmark computing as the reference fixture does
# (tools/site_coverage/make_fixture.R): for every internal node, phangorn's
# Descendants below each child and the sites with data on both sides.
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
lines <- readLines(commandArgs(trailingOnly = TRUE)[1])
tree <- read.tree(text = lines[1])
rows <- strsplit(lines[-1], " ", fixed = TRUE)
seqs <- setNames(vapply(rows, `[`, "", 2), vapply(rows, `[`, "", 1))
m <- do.call(rbind, strsplit(seqs[tree$tip.label], "", fixed = TRUE))
rownames(m) <- tree$tip.label
has <- m != "-" & m != "?"
n <- Ntip(tree)
total <- 0
for (node in (n + 1):(n + tree$Nnode)) {
  kids <- Descendants(tree, node, "children")
  left <- Descendants(tree, kids[1], "tips")[[1]]
  right <- Descendants(tree, kids[2], "tips")[[1]]
  l <- colSums(has[left, , drop = FALSE]) > 0
  r <- colSums(has[right, , drop = FALSE]) > 0
  total <- total + mean(l & r)
}
cat(sprintf("%d nodes, coverage sum %.6f\n", tree$Nnode, total))
