# The user-tree log likelihood of the likelihood RelTime threads' tests, from
# phangorn. Run by hand from the project root:
#
#   Rscript tools/reltime/make_ml_fixture.R
#
# It writes tests/data/divtime/reltime_ml8.txt: seeded rooted trees of 8 taxa
# (and one of 40) whose branches carry lognormal rates (ape rcoal, then each
# length times a rate), alignments simulated on them under Jukes-Cantor
# (phangorn simSeq; the 40-taxon one with 3 % gaps and 1 % two-base
# ambiguity codes, R or Y, put in at random),
# and the log likelihood of the tree's branch lengths fitted on the fixed
# topology (optim.pml with rearrangement "none", edges only: the model has no
# other free parameter). Cases are in the likelihood fixtures' form:
#   case <name> / states 4 / pair a b (post-order) / blen ... / seq ... /
#   lnl_optim_pml <value>
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
source("tools/likelihood/fixture_helpers.R")
set.seed(20261216)
out <- file("tests/data/divtime/reltime_ml8.txt", "w")
cat("# made by tools/reltime/make_ml_fixture.R; phangorn", format(packageVersion("phangorn")),
    "\n", file = out)
sets <- list(list(name = "close8", n = 8, depth = 0.15, sdlog = 0.3, l = 800),
             list(name = "divergent8", n = 8, depth = 0.9, sdlog = 0.6, l = 1200),
             list(name = "gappy40", n = 40, depth = 0.5, sdlog = 0.5, l = 300, gaps = 0.03,
                  ambiguous = 0.01))
for (s in sets) {
  tree <- rcoal(s$n)
  tree$edge.length <- tree$edge.length * s$depth / max(node.depth.edgelength(tree))
  tree$edge.length <- tree$edge.length * rlnorm(nrow(tree$edge), 0, s$sdlog)
  dat <- simSeq(tree, l = s$l, type = "DNA")
  m <- toupper(as.character(dat))[tree$tip.label, ]
  if (!is.null(s$gaps)) {
    cells <- length(m)
    m[sample(cells, round(s$gaps * cells))] <- "-"
    amb <- sample(which(m != "-"), round(s$ambiguous * cells))
    m[amb] <- ifelse(m[amb] %in% c("A", "G"), "R", "Y")
    dat <- phyDat(m, type = "DNA")
  }
  fit <- pml(tree, dat)
  fit <- optim.pml(fit, model = "JC", rearrangement = "none", optEdge = TRUE, optQ = FALSE,
                   optBf = FALSE, optGamma = FALSE, optInv = FALSE,
                   control = pml.control(trace = 0))
  cat("case", s$name, "\n", file = out)
  cat("states 4\n", file = out)
  write_tree_lines(out, tree)
  write_seq_lines(out, m)
  cat("lnl_optim_pml", format(fit$logLik, digits = 17), "\n", file = out)
}
close(out)
