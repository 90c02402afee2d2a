# Peer of the coverage benchmark: the same file, the same coverage per
# internal node (children's data sets in post-order, ANDed for the count and
# ORed upwards), in R with ape.
suppressPackageStartupMessages(library(ape))
lines <- readLines(commandArgs(trailingOnly = TRUE)[1])
tree <- read.tree(text = lines[1])
rows <- strsplit(lines[-1], " ", fixed = TRUE)
seqs <- setNames(vapply(rows, `[`, "", 2), vapply(rows, `[`, "", 1))
n <- Ntip(tree)
chars <- do.call(rbind, strsplit(seqs[tree$tip.label], "", fixed = TRUE))
has <- vector("list", n + tree$Nnode)
for (k in seq_len(n)) has[[k]] <- chars[k, ] != "-" & chars[k, ] != "?"
tree <- reorder(tree, "postorder")
total <- 0
for (node in unique(tree$edge[, 1])) {
  kids <- tree$edge[tree$edge[, 1] == node, 2]
  total <- total + mean(has[[kids[1]]] & has[[kids[2]]])
  has[[node]] <- has[[kids[1]]] | has[[kids[2]]]
}
cat(sprintf("%d nodes, coverage sum %.6f\n", tree$Nnode, total))
