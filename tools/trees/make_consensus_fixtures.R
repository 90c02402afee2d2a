# Oracle fixtures for the consensus tree of a partition list
# (tests/data/trees/consensus_*.nwk and consensus_*.tsv), made with R's ape
# (consensus, prop.part) and phangorn (rNNI). Run by hand from the project root:
#
#   Rscript tools/trees/make_consensus_fixtures.R
#
# Each set is a seeded collection of trees. The table lists, for the set,
# every bipartition of its trees with the number of trees holding it
# ("split"), and the bipartitions of ape's majority-rule (p = 0.5) and strict
# (p = 1) consensus with their counts ("p0.5", "p1"). A bipartition is written
# as the sorted names of the side without the set's first taxon, joined by
# "|".
suppressPackageStartupMessages({ library(ape); library(phangorn) })
out <- "tests/data/trees"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

sideText <- function(labels, tips, ref) {
  side <- if (ref %in% tips) setdiff(labels, tips) else tips
  paste(sort(side, method = "radix"), collapse = "|")
}

# The non-trivial bipartitions of an unrooted tree, as side texts.
splitsOf <- function(tr, ref) {
  labels <- tr$tip.label
  n <- length(labels)
  parts <- prop.part(tr)
  texts <- character(0)
  for (k in seq_along(parts)) {
    tips <- labels[parts[[k]]]
    if (length(tips) < 2 || length(tips) > n - 2) next
    texts <- c(texts, sideText(labels, tips, ref))
  }
  unique(texts)
}

writeSet <- function(name, trees, seedNote) {
  trees <- lapply(trees, function(t) { t$edge.length <- NULL; t })
  class(trees) <- "multiPhylo"
  ref <- trees[[1]]$tip.label[1]
  b <- length(trees)
  write.tree(trees, file.path(out, paste0("consensus_", name, ".nwk")))
  counts <- table(unlist(lapply(trees, splitsOf, ref = ref)))
  rows <- sprintf("split\t%d\t%s", as.integer(counts), names(counts))
  for (p in c(0.5, 1)) {
    cons <- consensus(trees, p = p)
    for (s in splitsOf(cons, ref))
      rows <- c(rows, sprintf("p%s\t%d\t%s", format(p), as.integer(counts[[s]]), s))
  }
  writeLines(c(sprintf("# %s: %d trees of %d taxa; %s", name, b, Ntip(trees[[1]]), seedNote),
               sort(rows, method = "radix")),
             file.path(out, paste0("consensus_", name, ".tsv")))
}

nearSet <- function(n, b, maxMoves) {
  reference <- rtree(n, rooted = FALSE)
  lapply(seq_len(b), function(i) rNNI(reference, moves = sample(1:maxMoves, 1)))
}

set.seed(39001); writeSet("small", nearSet(8, 31, 3), "set.seed(39001), rNNI of one rtree(8), 1-3 moves")
set.seed(39002); writeSet("near40", nearSet(40, 31, 2), "set.seed(39002), rNNI of one rtree(40), 1-2 moves")
set.seed(39003); writeSet("near100", nearSet(100, 51, 40), "set.seed(39003), rNNI of one rtree(100), 1-40 moves")
set.seed(39004)
writeSet("random20", rmtree(25, 20, rooted = FALSE), "set.seed(39004), rmtree(25, 20)")
# Two groups of trees around two references 25 moves apart: many
# bipartitions near one half.
set.seed(39005)
refA <- rtree(60, rooted = FALSE)
refB <- rNNI(refA, moves = 25)
mixed <- c(lapply(1:26, function(i) rNNI(refA, moves = sample(1:4, 1))),
           lapply(1:25, function(i) rNNI(refB, moves = sample(1:4, 1))))
writeSet("mixed60", mixed, "set.seed(39005), 26 and 25 rNNI (1-4 moves) of rtree(60) and of it 25 moves away")
