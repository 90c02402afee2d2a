# Reference values of the data coverage of internal nodes, from R's ape and
# phangorn: for every internal node, the share of the sites at which at least
# one taxon below each of its two children has data (a state other than "-"
# and "?"). Seeded; run by hand from the repository root:
#
#   Rscript tools/site_coverage/make_fixture.R tests/data/divtime/site_coverage.txt
#
# The fixture holds, per case, the tree, the sequences, and one line per
# internal node: the sorted names of the taxa below it and its coverage.
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[1] else "tests/data/divtime/site_coverage.txt"
set.seed(20240611)

# A random alignment: states, scattered gaps and missing data, missing blocks
# at both ends of some sequences, and optionally one clade with no data in a
# stretch of sites.
make_alignment <- function(tree, sites, gap, miss, ends, clade_gap) {
  taxa <- tree$tip.label
  n <- length(taxa)
  m <- matrix(sample(c("A", "C", "G", "T"), n * sites, replace = TRUE), n, sites,
              dimnames = list(taxa, NULL))
  m[matrix(runif(n * sites) < gap, n)] <- "-"
  m[matrix(runif(n * sites) < miss, n)] <- "?"
  for (i in seq_len(n)) {
    if (runif(1) < ends) m[i, seq_len(sample(0:(sites %/% 5), 1))] <- "?"
    if (runif(1) < ends) m[i, rev(seq(sites, length.out = sample(0:(sites %/% 5), 1), by = -1))] <- "-"
  }
  if (clade_gap) {
    node <- sample((n + 2):(2 * n - 1), 1)
    below <- taxa[Descendants(tree, node, "tips")[[1]]]
    stretch <- sample(seq_len(sites - 20), 1) + 0:19
    m[below, stretch] <- "-"
  }
  m
}

coverage <- function(tree, m) {
  has <- m != "-" & m != "?"
  n <- length(tree$tip.label)
  lines <- character(0)
  for (node in (n + 1):(n + tree$Nnode)) {
    kids <- Descendants(tree, node, "children")
    left <- Descendants(tree, kids[1], "tips")[[1]]
    right <- Descendants(tree, kids[2], "tips")[[1]]
    l <- colSums(has[tree$tip.label[left], , drop = FALSE]) > 0
    r <- colSums(has[tree$tip.label[right], , drop = FALSE]) > 0
    below <- sort(tree$tip.label[c(left, right)])
    lines <- c(lines, sprintf("node %s %.17g", paste(below, collapse = ","), mean(l & r)))
  }
  lines
}

cases <- list(
  list(name = "small", n = 6, sites = 24, gap = 0.15, miss = 0.1, ends = 0.3, clade = FALSE),
  list(name = "gappy60", n = 60, sites = 450, gap = 0.2, miss = 0.1, ends = 0.5, clade = TRUE),
  list(name = "sparse100", n = 100, sites = 300, gap = 0.6, miss = 0.3, ends = 0.7, clade = TRUE),
  list(name = "full40", n = 40, sites = 200, gap = 0, miss = 0, ends = 0, clade = FALSE)
)
text <- c("# Data coverage of internal nodes (ape/phangorn); made by tools/site_coverage/make_fixture.R")
for (c in cases) {
  tree <- rtree(c$n, tip.label = sprintf("t%03d", seq_len(c$n)))
  m <- make_alignment(tree, c$sites, c$gap, c$miss, c$ends, c$clade)
  text <- c(text, sprintf("case %s %d %d", c$name, c$n, c$sites), paste("tree", write.tree(tree)))
  for (t in tree$tip.label) text <- c(text, sprintf("seq %s %s", t, paste(m[t, ], collapse = "")))
  text <- c(text, coverage(tree, m), "end")
}
writeLines(text, out)
