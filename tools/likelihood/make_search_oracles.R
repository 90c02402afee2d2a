# Tree searches from one neighbour-joining start on simulated data, with the
# results of PhyML and IQ-TREE from the same start; run by hand:
#   OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 \
#     Rscript tools/likelihood/make_search_oracles.R tests/data/likelihood
# Writes search_oracles.txt: seeded random rooted trees (ape rtree) with GTR+G4
# alignments simulated on them by phangorn's simSeq (40 to 60 taxa; close and
# divergent; gaps and ambiguity codes in one), the start tree
# nj(dist.dna(K80, pairwise deletion)) rooted on taxon 1 ("start" pairs and
# "start_blen"), and for each
#   phyml -i a.phy -d nt -m GTR -f e -a e -c 4 -v 0 -o tlr -s SPR -u start.nwk
#     (lnl_phyml: "Log-likelihood" of a.phy_phyml_stats.txt; rf_phyml)
#   iqtree2 -s a.phy -m GTR+G4 -t start.nwk -T 1 -seed 1
#     (lnl_iqtree: "Log-likelihood of the tree" of a.phy.iqtree; rf_iqtree)
# where rf_* is the Robinson-Foulds distance (phangorn RF.dist) of the
# program's tree to the true tree.
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "fixture_helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "tests/data/likelihood"
set.seed(20261219)
iqtree <- Sys.which("iqtree2")
phyml <- Sys.which("phyml")

simulate <- function(tree, l, Q, bf, shape) {
  g <- discrete.gamma(shape, 4)
  per <- l %/% 4
  sizes <- c(rep(per, 3), l - 3 * per)
  parts <- mapply(function(r, s) simSeq(tree, l = s, Q = Q, bf = bf, type = "DNA", rate = r),
                  g, sizes, SIMPLIFY = FALSE)
  m <- toupper(as.character(do.call(cbind, parts)))[tree$tip.label, ]
  m[, sample(ncol(m))]
}

sets <- list(
  list(name = "close40", n = 40, l = 600, min = 0.005, max = 0.05, shape = 0.5, noise = 0,
       Q = c(1, 4, 1, 1, 4, 1), bf = c(0.3, 0.2, 0.2, 0.3)),
  list(name = "divergent40", n = 40, l = 600, min = 0.04, max = 0.35, shape = 1.0, noise = 0,
       Q = c(1.5, 6, 0.6, 0.9, 3, 1), bf = c(0.35, 0.15, 0.2, 0.3)),
  list(name = "gapped60", n = 60, l = 500, min = 0.01, max = 0.12, shape = 0.7, noise = 0.03,
       Q = c(1.2, 4.1, 0.8, 1.1, 3.9, 1.0), bf = c(0.28, 0.22, 0.24, 0.26))
)

out <- file(file.path(out_dir, "search_oracles.txt"), "w")
cat("# made by tools/likelihood/make_search_oracles.R; phangorn", format(packageVersion("phangorn")),
    ";", system2(iqtree, "--version", stdout = TRUE)[1], ";",
    trimws(grep("version", system2(phyml, "--version", stdout = TRUE), value = TRUE)[1]), "\n",
    file = out)
for (s in sets) {
  tree <- rtree(s$n, rooted = TRUE, br = runif, min = s$min, max = s$max)
  m <- simulate(tree, s$l, s$Q, s$bf, s$shape)
  if (s$noise > 0) {
    # Gaps and ambiguity codes in a share of the cells.
    cells <- sample(length(m), round(length(m) * s$noise))
    m[cells] <- sample(c("-", "-", "N", "R", "Y", "K", "M", "S", "W"), length(cells), replace = TRUE)
  }
  dir <- tempfile("searchoracle")
  dir.create(dir)
  write_phylip(m, file.path(dir, "a.phy"))
  d <- dist.dna(as.DNAbin(m), model = "K80", pairwise.deletion = TRUE)
  start <- nj(d)
  start$edge.length <- pmax(start$edge.length, 1e-4)
  write.tree(start, file.path(dir, "start.nwk"))
  old <- setwd(dir)
  system2(phyml, c("-i", "a.phy", "-d", "nt", "-m", "GTR", "-f", "e", "-a", "e", "-c", "4",
                   "-v", "0", "-o", "tlr", "-s", "SPR", "-u", "start.nwk", "--quiet"),
          stdout = FALSE, stderr = FALSE)
  system2(iqtree, c("-s", "a.phy", "-m", "GTR+G4", "-t", "start.nwk", "-T", "1", "-seed", "1",
                    "-quiet", "-redo"), stdout = FALSE, stderr = FALSE)
  setwd(old)
  stats <- readLines(file.path(dir, "a.phy_phyml_stats.txt"))
  lnl_phyml <- as.numeric(sub(".*Log-likelihood:[[:space:]]*(-?[0-9.]+).*", "\\1",
                              grep("Log-likelihood:", stats, value = TRUE)[1]))
  rep <- readLines(file.path(dir, "a.phy.iqtree"))
  lnl_iqtree <- as.numeric(sub("^Log-likelihood of the tree: *(-?[0-9.]+).*", "\\1",
                               grep("^Log-likelihood of the tree:", rep, value = TRUE)))
  rf <- function(path) RF.dist(unroot(read.tree(path)), unroot(tree))
  rf_phyml <- rf(file.path(dir, "a.phy_phyml_tree.txt"))
  rf_iqtree <- rf(file.path(dir, "a.phy.treefile"))
  rooted_start <- root(start, outgroup = tree$tip.label[1], resolve.root = TRUE)
  rooted_start$edge.length[is.na(rooted_start$edge.length)] <- 1e-4
  rooted_start <- multi2di(rooted_start)
  rooted_start$edge.length[rooted_start$edge.length <= 0] <- 1e-4
  srec <- as_record(rooted_start)
  # The record's taxon numbers follow the start's labels; map them to the data's rows.
  cat("case", s$name, "\n", file = out)
  cat("states 4\n", file = out)
  write_tree_lines(out, tree)
  write_seq_lines(out, m[tree$tip.label, ])
  order <- match(rooted_start$tip.label, tree$tip.label) - 1
  remap <- function(x) ifelse(x < s$n, order[x + 1], x)
  cat("start", as.vector(t(apply(srec$pairs, 2, remap))), "\n", file = out)
  sblen <- numeric(2 * s$n - 2)
  for (k in seq_along(srec$blen)) sblen[remap(k - 1) + 1] <- srec$blen[k]
  cat("start_blen", format(sblen, digits = 17), "\n", file = out)
  cat("lnl_phyml", format(lnl_phyml, digits = 17), "\n", file = out)
  cat("rf_phyml", rf_phyml, "\n", file = out)
  cat("lnl_iqtree", format(lnl_iqtree, digits = 17), "\n", file = out)
  cat("rf_iqtree", rf_iqtree, "\n", file = out)
  cat("end\n", file = out)
  unlink(dir, recursive = TRUE)
}
close(out)
