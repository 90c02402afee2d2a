# ape's node ages of the first tree of a Newick file, the peer of
# reltime_cli heights: reads the tree and prints the number of nodes and the
# root age.
suppressPackageStartupMessages(library(ape))
tr <- read.tree(commandArgs(trailingOnly = TRUE)[1])
ages <- branching.times(tr)
cat(sprintf("%d nodes, root height %.17g\n", Ntip(tr) + Nnode(tr), max(ages)))
