#!/usr/bin/Rscript
# Realistic input sets for the aligner's reference tests: sequences evolved
# along seeded random trees, then cut by random deletions.
#
# Run by hand from the repository root (make_realistic.py runs it first):
#   Rscript tools/clustalw_fixtures/make_realistic_sets.R tests/data/alignment/realistic
# Needs Debian's r-cran-ape and r-cran-phangorn.
#
# Each set <type>_<n>_<scale>/in.fa: n = 5, 40 or 100 sequences (names s1..sn)
# of protein (WAG) or DNA (HKY, kappa 4, unequal base frequencies) evolved
# with phangorn's simSeq along ape's rtree(n), its branches scaled so the mean
# root-to-tip length is 0.1 (close), 0.35 (medium) or 1.0 (divergent)
# substitutions per site, from a root of 300 to 500 residues; then each
# sequence loses up to three stretches of 1 to 12 residues. A few residues
# become ambiguity codes: X in protein, N, R or Y in DNA (never in the first
# sequence, whose letters decide whether the aligner takes the data as DNA).
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})

args <- commandArgs(trailingOnly = TRUE)
root <- if (length(args) > 0) args[1] else "tests/data/alignment/realistic"
dir.create(root, showWarnings = FALSE, recursive = TRUE)

scales <- c(close = 0.1, medium = 0.35, divergent = 1.0)
sizes <- c(5, 40, 100)
seed <- 380

write_set <- function(name, seqs) {
  dir.create(file.path(root, name), showWarnings = FALSE)
  lines <- character(0)
  for (k in seq_along(seqs))
    lines <- c(lines, paste0(">s", k), seqs[[k]])
  writeLines(lines, file.path(root, name, "in.fa"))
}

for (type in c("protein", "dna")) {
  for (n in sizes) {
    for (scale in names(scales)) {
      seed <- seed + 1
      set.seed(seed)
      tree <- rtree(n)
      depth <- mean(node.depth.edgelength(tree)[1:n])
      tree$edge.length <- tree$edge.length * scales[[scale]] / depth
      len <- sample(300:500, 1)
      if (type == "protein") {
        sim <- simSeq(tree, l = len, type = "AA", model = "WAG")
      } else {
        sim <- simSeq(tree, l = len, type = "DNA", bf = c(0.3, 0.2, 0.2, 0.3), Q = c(1, 4, 1, 1, 4, 1))
      }
      chars <- as.character(sim)
      seqs <- list()
      for (k in seq_len(n)) {
        s <- toupper(chars[paste0("t", k), ])
        cuts <- sample(0:3, 1)
        for (c in seq_len(cuts)) {
          w <- sample(1:12, 1)
          at <- sample(1:(length(s) - w), 1)
          s <- s[-(at:(at + w - 1))]
        }
        if (k > 1 && runif(1) < 0.3) {
          at <- sample(seq_along(s), sample(1:3, 1))
          s[at] <- if (type == "protein") "X" else sample(c("N", "R", "Y"), length(at), TRUE)
        }
        seqs[[k]] <- paste(s, collapse = "")
      }
      write_set(sprintf("%s_%d_%s", if (type == "protein") "prot" else "dna", n, scale), seqs)
    }
  }
}

# Pairs for the gap-cost sweeps: two sequences of one medium tree each.
for (k in 1:3) {
  seed <- seed + 1
  set.seed(seed)
  tree <- rtree(2)
  tree$edge.length <- c(0.25, 0.25)
  len <- sample(280:320, 1)
  chars <- as.character(simSeq(tree, l = len, type = "AA", model = "WAG"))
  seqs <- list()
  for (t in 1:2) {
    s <- toupper(chars[paste0("t", t), ])
    for (c in seq_len(sample(1:3, 1))) {
      w <- sample(1:12, 1)
      at <- sample(1:(length(s) - w), 1)
      s <- s[-(at:(at + w - 1))]
    }
    seqs[[t]] <- paste(s, collapse = "")
  }
  write_set(sprintf("prot_pair_%d", k), seqs)
}
