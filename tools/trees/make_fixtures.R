# Oracle fixtures for the tree tests (tests/data/trees/), made with R's ape
# and phangorn and checked with Biopython. Run by hand from the project root,
# after building the test tree:
#
#   Rscript tools/trees/make_fixtures.R build/test/tests/zelk_trees_tests
#
# The test binary is run once with ZELK_TREES_WRITE_FIXTURE=1 to write our
# Newick output of the read fixture (written.nwk); this script then reads that
# output back with ape and with Biopython (tools/trees/phylo_readback.py) and
# records the comparison in roundtrip.tsv, which the tests check. Seeded, so
# the fixtures are reproducible.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: make_fixtures.R <zelk_trees_tests binary>")
testBinary <- normalizePath(args[1])
out <- "tests/data/trees"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
set.seed(20261215)

# Clades of a rooted tree: one row per non-root internal node with its tip
# names (sorted, joined by "|"), the length of the branch above it and its
# node label.
clades <- function(tr, treeIndex) {
  n <- Ntip(tr)
  parts <- prop.part(tr)
  rows <- list()
  for (k in seq_along(parts)) {
    node <- n + k
    if (node == n + 1) next  # the root
    tips <- sort(tr$tip.label[parts[[k]]], method = "radix")
    len <- tr$edge.length[tr$edge[, 2] == node]
    lab <- if (is.null(tr$node.label)) "" else tr$node.label[k]
    rows[[length(rows) + 1]] <- sprintf("%d\tclade\t%s\t%.17g\t%s", treeIndex,
                                        paste(tips, collapse = "|"), len, lab)
  }
  for (t in seq_len(n))
    rows[[length(rows) + 1]] <- sprintf("%d\ttip\t%s\t%.17g\t", treeIndex, tr$tip.label[t],
                                        tr$edge.length[tr$edge[, 2] == t])
  unlist(rows)
}

# ---- Reading: random trees with lengths, supports and quoted names --------------
n <- 12
# A quoted name is the name whatever it holds: 'a:b[x]' is a:b[x] to ZELK
# and to Biopython. ape's read.tree takes brackets for comments even inside
# quotes (it reads a:b); that one difference is mapped below.
quoted <- c("'Homo sapiens'", "'it''s'", "'a:b[x]'")
names <- c("Homo sapiens", "it's", "a:b[x]", sprintf("t%d", 4:n))
trs <- rmtree(20, n, rooted = TRUE)
lines <- character(0)
expected <- character(0)
for (i in seq_along(trs)) {
  tr <- trs[[i]]
  tr$tip.label <- sprintf("QQ%02dQQ", sample(n))
  tr$node.label <- sprintf("%.2f", runif(tr$Nnode, 0.05, 0.99))
  text <- write.tree(tr, digits = 17)
  for (k in seq_len(n)) {
    q <- if (k <= 3) quoted[k] else names[k]
    text <- gsub(sprintf("QQ%02dQQ", k), q, text, fixed = TRUE)
  }
  lines <- c(lines, text)
  tr$tip.label <- names[as.integer(substr(tr$tip.label, 3, 4))]
  expected <- c(expected, clades(tr, i - 1))
}
writeLines(lines, file.path(out, "read_trees.nwk"))
writeLines(expected, file.path(out, "read_expected.tsv"))

# Our written trees, read back by ape and Biopython.
Sys.setenv(ZELK_TREES_WRITE_FIXTURE = "1")
status <- system2(testBinary, "--gtest_filter=TreeOracle.WriterOutputMatchesTheFixture")
Sys.unsetenv("ZELK_TREES_WRITE_FIXTURE")
if (status != 0) stop("the test binary could not write written.nwk")
written <- readLines(file.path(out, "written.nwk"))
canon <- function(x) {
  x <- sub("^'(.*)'$", "\\1", x)
  x <- gsub("''", "'", x, fixed = TRUE)
  gsub("_", " ", x, fixed = TRUE)
}
# The comparison proper: the expected clades against ape's reading of our text.
report <- character(0)
exp <- read.delim(file.path(out, "read_expected.tsv"), header = FALSE, quote = "",
                  col.names = c("tree", "kind", "what", "length", "label"),
                  colClasses = c("integer", "character", "character", "numeric", "character"))
for (i in seq_along(written)) {
  text <- gsub("'it''s'", "its", written[i], fixed = TRUE)
  back <- read.tree(text = text)
  back$tip.label <- canon(back$tip.label)
  back$tip.label[back$tip.label == "its"] <- "it's"
  back$tip.label[back$tip.label == "a:b"] <- "a:b[x]" # ape drops the quoted [x]
  got <- read.delim(text = clades(back, i - 1), header = FALSE, quote = "",
                    col.names = names(exp), colClasses = sapply(exp, class))
  want <- exp[exp$tree == i - 1, ]
  m <- merge(want, got, by = c("kind", "what"))
  same <- nrow(m) == nrow(want) && nrow(got) == nrow(want)
  maxdiff <- if (same) max(abs(m$length.x - m$length.y)) else Inf
  labels <- same && all(m$kind == "tip" | as.numeric(m$label.x) == as.numeric(m$label.y))
  report <- c(report, sprintf("ape\t%d\t%s\t%.3g\t%s", i - 1, if (same) "RF=0" else "RF>0",
                              maxdiff, if (labels) "labels=same" else "labels=differ"))
}
py <- system2("/usr/bin/python3", c("tools/trees/phylo_readback.py",
                                    file.path(out, "written.nwk"),
                                    file.path(out, "read_expected.tsv")), stdout = TRUE)
writeLines(c(report, py), file.path(out, "roundtrip.tsv"))

# ---- Support counts: 200 trees near a reference ---------------------------------
n <- 25
ref <- rtree(n, rooted = TRUE, tip.label = sprintf("s%02d", 1:n))
near <- list()
for (b in 1:150) near[[b]] <- rNNI(ref, moves = sample(1:4, 1))
near <- c(near, near[sample(150, 50)])  # repeats
class(near) <- "multiPhylo"
write.tree(ref, file.path(out, "support_ref.nwk"))
write.tree(near, file.path(out, "support_trees.nwk"))
counts <- prop.clades(ref, near, rooted = FALSE)
parts <- prop.part(ref)
rows <- character(0)
for (k in seq_along(parts)) {
  if (k == 1) next
  tips <- sort(ref$tip.label[parts[[k]]], method = "radix")
  rows <- c(rows, sprintf("%s\t%d", paste(tips, collapse = "|"), counts[k]))
}
writeLines(rows, file.path(out, "support_expected.tsv"))

# ---- Re-rooting on monophyletic outgroups, and node-to-tip distances -------------
n <- 14
rows <- character(0)
pat <- character(0)
trees <- character(0)
for (i in 1:12) {
  tr <- rtree(n, rooted = TRUE, tip.label = sprintf("r%02d", 1:n))
  trees <- c(trees, write.tree(tr, digits = 17))
  # An outgroup: the tips of a random non-root clade of at most half the taxa.
  parts <- prop.part(tr)
  sizes <- sapply(parts, length)
  pick <- sample(which(seq_along(parts) > 1 & sizes <= n / 2), 1)
  if (i <= 3) pick <- NA
  outgroup <- if (is.na(pick)) tr$tip.label[sample(n, 1)] else tr$tip.label[parts[[pick]]]
  rr <- root(tr, outgroup, resolve.root = TRUE)
  rp <- prop.part(rr)
  rc <- character(0)
  for (k in seq_along(rp)) {
    if (k == 1) next
    rc <- c(rc, paste(sort(rr$tip.label[rp[[k]]], method = "radix"), collapse = "|"))
  }
  rows <- c(rows, sprintf("%d\t%s\t%s", i - 1, paste(sort(outgroup), collapse = "|"),
                          paste(sort(rc, method = "radix"), collapse = " ")))
  d <- dist.nodes(tr)
  p2 <- prop.part(tr)
  for (k in seq_along(p2)) {
    node <- n + k
    clade <- paste(sort(tr$tip.label[p2[[k]]], method = "radix"), collapse = "|")
    for (t in p2[[k]])
      pat <- c(pat, sprintf("%d\t%s\t%s\t%.17g", i - 1, clade, tr$tip.label[t], d[node, t]))
  }
}
writeLines(trees, file.path(out, "reroot_trees.nwk"))
writeLines(rows, file.path(out, "reroot_expected.tsv"))
writeLines(pat, file.path(out, "patristic_expected.tsv"))
cat("fixtures written to", out, "\n")
