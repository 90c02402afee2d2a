# Global-clock fits of seeded clock-like data, with the log likelihood of
# PAML's baseml under the same model; run by hand:
#   Rscript tools/likelihood/make_clock_fixtures.R tests/data/likelihood
# Writes clock_oracles.txt: rooted coalescent trees (ape rcoal) with
# alignments simulated on them by phangorn's simSeq under HKY (unequal
# frequencies, kappa 4 to 6, no rate variation), and for each the lnL of
#   baseml baseml.ctl   (model = 4, clock = 1, fix_kappa = 0, fix_alpha = 1,
#                        alpha = 0, the rooted topology without lengths)
# (the "lnL(ntime: ..." line of its output file), and the same with clock = 0
# (no clock, the unrooted topology) as lnl_baseml_noclock.
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "fixture_helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "tests/data/likelihood"
set.seed(20261217)
run_clock_baseml <- function(m, tree, clock = 1) {
  run_baseml(m, tree, c("noisy = 0", "verbose = 0", "runmode = 0", "model = 4", "Mgene = 0",
                        paste("clock =", clock), "fix_kappa = 0", "kappa = 2", "fix_alpha = 1",
                        "alpha = 0", "Malpha = 0", "ncatG = 4", "getSE = 0", "RateAncestor = 0",
                        "cleandata = 0", "method = 0"))
}

out <- file(file.path(out_dir, "clock_oracles.txt"), "w")
cat("# made by tools/likelihood/make_clock_fixtures.R; phangorn", format(packageVersion("phangorn")),
    "; baseml of Debian's paml\n", file = out)
sets <- list(list(name = "clock8", n = 8, l = 600, depth = 0.2, kappa = 4,
                  bf = c(0.3, 0.2, 0.2, 0.3)),
             list(name = "clock20", n = 20, l = 1500, depth = 0.5, kappa = 6,
                  bf = c(0.35, 0.15, 0.25, 0.25)))
for (s in sets) {
  tree <- rcoal(s$n)
  tree$edge.length <- tree$edge.length * s$depth / max(node.depth.edgelength(tree))
  Q <- c(1, s$kappa, 1, 1, s$kappa, 1) # AC AG AT CG CT GT
  dat <- simSeq(tree, l = s$l, Q = Q, bf = s$bf, type = "DNA")
  m <- toupper(as.character(dat))[tree$tip.label, ]
  cat("case", s$name, "\n", file = out)
  cat("states 4\n", file = out)
  write_tree_lines(out, tree)
  write_seq_lines(out, m)
  cat("lnl_baseml_clock", format(run_clock_baseml(m, tree), digits = 17), "\n", file = out)
  cat("lnl_baseml_noclock", format(run_clock_baseml(m, unroot(tree), clock = 0), digits = 17), "\n",
      file = out)
  cat("end\n", file = out)
}
close(out)
