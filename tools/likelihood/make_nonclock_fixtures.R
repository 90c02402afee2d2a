# Global-clock fits of seeded data whose trees are far from clock-like, with
# the log likelihoods of PAML's baseml; run by hand:
#   Rscript tools/likelihood/make_nonclock_fixtures.R tests/data/likelihood
# or, for the benchmark (bench/clock_vs_baseml.sh), to write one set's inputs
# without running baseml:
#   Rscript tools/likelihood/make_nonclock_fixtures.R --bench NAME DIR
# (DIR/a.phy, DIR/t.nwk and DIR/baseml.ctl, baseml's clock run with
# method = 0, and DIR/tree.nwk, the rooted topology as plain Newick).
# Writes clock_nonclock_oracles.txt: random rooted trees (ape rtree, branch
# lengths uniform in [min, max], so the tips lie at very different depths)
# with alignments simulated on them by phangorn's simSeq under HKY+G or GTR+G,
# some with invariant sites; for each the lnL of baseml with the global clock
# on the rooted topology (lnl_baseml_clock) and without it on the unrooted one
# (lnl_baseml_noclock), from this control file (MODEL 4 for HKY, 7 for GTR;
# CLOCK 1 or 0):
#   noisy = 0, verbose = 0, runmode = 0, model = MODEL, Mgene = 0,
#   clock = CLOCK, fix_kappa = 0, kappa = 2, fix_alpha = 0, alpha = 0.5,
#   Malpha = 0, ncatG = 4, getSE = 0, RateAncestor = 0, cleandata = 0,
#   Small_Diff = 1e-7, method = 0
# baseml has no invariant-sites model, so the sets with invariant sites are
# fitted +G by both programs. Each value is the best of baseml's two
# optimisers (method = 0, all parameters at once, and method = 1, one branch
# at a time), so a recorded value is not one run stopping short.
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "fixture_helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
bench <- length(args) >= 3 && args[1] == "--bench"
out_dir <- if (bench) args[3] else if (length(args) >= 1) args[1] else "tests/data/likelihood"
set.seed(20261219)

baseml_settings <- function(model, clock, method) {
  c("noisy = 0", "verbose = 0", "runmode = 0", paste("model =", model), "Mgene = 0",
    paste("clock =", clock), "fix_kappa = 0", "kappa = 2", "fix_alpha = 0", "alpha = 0.5",
    "Malpha = 0", "ncatG = 4", "getSE = 0", "RateAncestor = 0", "cleandata = 0",
    "Small_Diff = 1e-7", paste("method =", method))
}

best_baseml <- function(m, tree, model, clock) {
  max(sapply(0:1, function(method) run_baseml(m, tree, baseml_settings(model, clock, method))))
}

# Q: exchangeabilities AC AG AT CG CT GT; HKY sets have one kappa.
hky <- function(kappa) c(1, kappa, 1, 1, kappa, 1)
sets <- list(
  list(name = "hky30", n = 30, l = 1500, model = 4, Q = hky(4), bf = c(0.3, 0.2, 0.2, 0.3),
       shape = 0.5, inv = 0, min = 0.01, max = 0.15),
  list(name = "hky40", n = 40, l = 2000, model = 4, Q = hky(5), bf = c(0.32, 0.18, 0.24, 0.26),
       shape = 0.6, inv = 0, min = 0.01, max = 0.15),
  list(name = "hky55i", n = 55, l = 1200, model = 4, Q = hky(3), bf = c(0.25, 0.25, 0.2, 0.3),
       shape = 0.8, inv = 0.2, min = 0.01, max = 0.15),
  list(name = "gtr35", n = 35, l = 3000, model = 7, Q = c(1.4, 4.2, 0.7, 1.1, 5.1, 1),
       bf = c(0.28, 0.22, 0.26, 0.24), shape = 1, inv = 0, min = 0.01, max = 0.15),
  list(name = "gtr50i", n = 50, l = 1500, model = 7, Q = c(0.8, 3.1, 1.2, 0.6, 3.6, 1),
       bf = c(0.35, 0.15, 0.2, 0.3), shape = 0.4, inv = 0.15, min = 0.01, max = 0.15),
  list(name = "gtr65", n = 65, l = 1000, model = 7, Q = c(1.1, 5.5, 0.9, 1.3, 4.4, 1),
       bf = c(0.22, 0.28, 0.3, 0.2), shape = 0.7, inv = 0, min = 0.02, max = 0.25),
  list(name = "hky80", n = 80, l = 2500, model = 4, Q = hky(6), bf = c(0.27, 0.23, 0.21, 0.29),
       shape = 0.5, inv = 0.1, min = 0.01, max = 0.15)
)

if (bench) {
  # The sets are drawn in order, so the named one is the fixture's.
  for (s in sets) {
    tree <- rtree(s$n, rooted = TRUE, br = runif, min = s$min, max = s$max)
    m <- simulate_blocks(tree, s$l, s$Q, s$bf, s$shape, s$inv)
    if (s$name == args[2]) {
      write_baseml_inputs(out_dir, m, tree, baseml_settings(s$model, 1, 0))
      topology <- tree
      topology$edge.length <- NULL
      write.tree(topology, file.path(out_dir, "tree.nwk"))
      quit(save = "no")
    }
  }
  stop("no set ", args[2])
}

out <- file(file.path(out_dir, "clock_nonclock_oracles.txt"), "w")
cat("# made by tools/likelihood/make_nonclock_fixtures.R; phangorn",
    format(packageVersion("phangorn")), "; baseml of Debian's paml\n", file = out)
for (s in sets) {
  tree <- rtree(s$n, rooted = TRUE, br = runif, min = s$min, max = s$max)
  m <- simulate_blocks(tree, s$l, s$Q, s$bf, s$shape, s$inv)
  cat("case", s$name, "\n", file = out)
  cat("states 4\n", file = out)
  cat("gtr", as.integer(s$model == 7), "\n", file = out) # else HKY
  write_tree_lines(out, tree)
  write_seq_lines(out, m)
  cat("lnl_baseml_clock", format(best_baseml(m, tree, s$model, 1), digits = 17), "\n", file = out)
  cat("lnl_baseml_noclock", format(best_baseml(m, unroot(tree), s$model, 0), digits = 17), "\n",
      file = out)
  cat("end\n", file = out)
}
close(out)
