# Fits of branch lengths and model parameters on fixed topologies, with the log
# likelihood that iqtree2 reaches on the same data; run by hand:
#   Rscript tools/likelihood/make_fit_oracles.R tests/data/likelihood
# Writes fit_oracles.txt: four seeded random rooted trees with alignments
# simulated on them by phangorn's simSeq (three of 60 taxa x 3,000 sites, one
# of 100 x 5,000; close and divergent trees, gamma rate variation, invariant
# sites, gaps), and for each model the log likelihood of
#   iqtree2 -s a.phy -te t.nwk -m MODEL -T 1 -seed 1 -keep-ident
# (the line "Log-likelihood of the tree" of its report).
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "fixture_helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "tests/data/likelihood"
set.seed(20261216)
iqtree <- Sys.which("iqtree2")

run_iqtree <- function(m, tree, model) {
  dir <- tempfile("fitoracle")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  write_phylip(m, file.path(dir, "a.phy"))
  write.tree(tree, file.path(dir, "t.nwk"))
  system2(iqtree, c("-s", file.path(dir, "a.phy"), "-te", file.path(dir, "t.nwk"), "-m", model,
                    "-T", "1", "-seed", "1", "-keep-ident", "-quiet", "-redo"), stdout = FALSE, stderr = FALSE)
  rep <- readLines(file.path(dir, "a.phy.iqtree"))
  line <- grep("^Log-likelihood of the tree:", rep, value = TRUE)
  as.numeric(sub("^Log-likelihood of the tree: *(-?[0-9.]+).*", "\\1", line))
}

# Models by the engine's names and iqtree2's.
models <- list(c("JC+G4", "JC+G4"), c("K2+G4", "K2P+G4"), c("HKY+G4", "HKY+G4"),
               c("TN93+G4", "TN+G4"), c("GTR+G4", "GTR+G4"), c("HKY+I", "HKY+I"),
               c("TN93+G4+I", "TN+I+G4"), c("GTR+G4+I", "GTR+I+G4"))
sets <- list(
  list(name = "close60", n = 60, l = 3000, min = 0.002, max = 0.04, shape = 0.4, inv = 0,
       Q = c(1, 5, 1, 1, 5, 1), bf = c(0.3, 0.2, 0.2, 0.3), gaps = 0),
  list(name = "divergent60", n = 60, l = 3000, min = 0.05, max = 0.4, shape = 1.2, inv = 0.25,
       Q = c(1.5, 6, 0.6, 0.9, 3, 1), bf = c(0.35, 0.15, 0.2, 0.3), gaps = 0),
  list(name = "gapped60", n = 60, l = 3000, min = 0.01, max = 0.15, shape = 0.7, inv = 0.1,
       Q = c(1, 2.5, 1, 1, 8, 1), bf = c(0.22, 0.28, 0.3, 0.2), gaps = 0.05),
  list(name = "wide100", n = 100, l = 5000, min = 0.005, max = 0.08, shape = 0.5, inv = 0,
       Q = c(1.2, 4.1, 0.8, 1.1, 3.9, 1.0), bf = c(0.28, 0.22, 0.24, 0.26), gaps = 0)
)

out <- file(file.path(out_dir, "fit_oracles.txt"), "w")
cat("# made by tools/likelihood/make_fit_oracles.R; phangorn", format(packageVersion("phangorn")),
    ";", system2(iqtree, "--version", stdout = TRUE)[1], "\n", file = out)
for (s in sets) {
  tree <- rtree(s$n, rooted = TRUE, br = runif, min = s$min, max = s$max)
  m <- simulate_blocks(tree, s$l, s$Q, s$bf, s$shape, s$inv)
  if (s$gaps > 0) {
    # Runs of gaps of 1 to 20 sites, in a share of the cells.
    cells <- round(length(m) * s$gaps)
    while (cells > 0) {
      i <- sample(nrow(m), 1)
      len <- min(cells, sample(20, 1))
      j <- sample(ncol(m) - len + 1, 1)
      m[i, j:(j + len - 1)] <- "-"
      cells <- cells - len
    }
  }
  cat("case", s$name, "\n", file = out)
  cat("states 4\n", file = out)
  write_tree_lines(out, tree)
  write_seq_lines(out, m)
  for (md in models)
    cat(paste0("lnl_iqtree_", md[1]), format(run_iqtree(m, tree, md[2]), digits = 17), "\n",
        file = out)
  cat("end\n", file = out)
}
close(out)
