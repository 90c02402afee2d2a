# Reference log likelihoods of the likelihood tree, run by hand:
#   Rscript tools/likelihood/make_lnl_fixtures.R tests/data/likelihood
# Writes lnl_fixed.txt: seeded random rooted trees and alignments simulated
# on them (no ambiguity codes, no all-gap columns), each with fixed rates,
# frequencies, category rates and invariant share, and the log likelihood
# from phangorn's pml at k = 1, mixed here over the categories and the
# invariant share from its site likelihoods on rescaled trees.
# Writes lnl_optimised.txt: the same kind of data with the log likelihood of
# a fit on the fixed topology by iqtree2 (-te, one thread) and by
# phangorn's optim.pml (rearrangement "none").
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "fixture_helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "tests/data/likelihood"
set.seed(20261215)

write_case <- function(con, name, states, tree, seqs, fields, lnl) {
  rec <- as_record(tree)
  cat("case", name, "\n", file = con)
  cat("states", states, "\n", file = con)
  for (f in names(fields)) cat(f, format(fields[[f]], digits = 17), "\n", file = con)
  for (i in seq_len(nrow(rec$pairs))) cat("pair", rec$pairs[i, ], "\n", file = con)
  cat("blen", format(rec$blen, digits = 17), "\n", file = con)
  for (s in seqs) cat("seq", s, "\n", file = con)
  for (k in names(lnl)) cat(k, format(lnl[[k]], digits = 17), "\n", file = con)
  cat("end\n", file = con)
}

seq_strings <- function(dat, tree) {
  m <- as.character(dat)
  m <- m[tree$tip.label, , drop = FALSE]
  apply(toupper(m), 1, paste, collapse = "")
}

# log L mixed from k = 1 site likelihoods at each category rate.
mixed_lnl <- function(tree, dat, Q, bf, rates, inv) {
  w <- attr(dat, "weight")
  K <- length(rates)
  L <- 0
  for (r in rates) {
    t2 <- tree
    t2$edge.length <- tree$edge.length * r / (1 - inv)
    fit <- pml(t2, dat, bf = bf, Q = Q, k = 1, inv = 0)
    L <- L + exp(fit$siteLik)
  }
  L <- L * (1 - inv) / K
  if (inv > 0) {
    contr <- attr(dat, "contrast")
    for (p in seq_along(w)) {
      col <- sapply(dat, function(x) x[p])
      if (all(col == col[1])) {
        st <- which(contr[col[1], ] == 1)
        if (length(st) == 1) L[p] <- L[p] + bf[st] * inv
      }
    }
  }
  sum(w * log(L))
}

nuc_order <- c("a", "t", "c", "g") # the engine's state order
fixed <- file(file.path(out_dir, "lnl_fixed.txt"), "w")
cat("# made by tools/likelihood/make_lnl_fixtures.R; phangorn", format(packageVersion("phangorn")), "\n", file = fixed)

dna_cases <- list(
  list(name = "GTR", n = 8, l = 300, K = 1, inv = 0, shape = 0),
  list(name = "GTR_G4", n = 10, l = 400, K = 4, inv = 0, shape = 0.6),
  list(name = "GTR_G4_I", n = 7, l = 250, K = 4, inv = 0.25, shape = 1.3),
  list(name = "GTR_I", n = 6, l = 200, K = 1, inv = 0.3, shape = 0)
)
for (cs in dna_cases) {
  tree <- rtree(cs$n, rooted = TRUE, br = runif, min = 0.02, max = 0.35)
  Q <- round(runif(6, 0.3, 3), 3) # phangorn order AC AG AT CG CT GT
  bf <- round(runif(4, 0.15, 0.35), 3)
  bf <- bf / sum(bf)
  dat <- simSeq(tree, l = cs$l, Q = Q, bf = bf, type = "DNA")
  rates <- if (cs$K > 1) discrete.gamma(cs$shape, cs$K) else 1
  lnl <- mixed_lnl(tree, dat, Q, bf, rates, cs$inv)
  # frequencies in the engine's order A T C G; rates as the six pairs.
  write_case(fixed, cs$name, 4, tree, seq_strings(dat, tree),
             list(freq_ATCG = bf[c(1, 4, 2, 3)], rate_AC_AG_AT_CG_CT_GT = Q,
                  catrates = rates, inv = cs$inv),
             list(lnl_pml = lnl))
}
for (cs in list(list(name = "WAG", n = 6, l = 150, K = 1, inv = 0, shape = 0),
                list(name = "WAG_G4_I", n = 7, l = 200, K = 4, inv = 0.15, shape = 0.8))) {
  tree <- rtree(cs$n, rooted = TRUE, br = runif, min = 0.05, max = 0.4)
  dat <- simSeq(tree, l = cs$l, type = "AA", model = "WAG")
  # WAG's exchangeabilities and frequencies as phangorn holds them.
  fit0 <- pml(tree, dat, model = "WAG")
  Q <- fit0$Q
  bf <- fit0$bf
  rates <- if (cs$K > 1) discrete.gamma(cs$shape, cs$K) else 1
  lnl <- mixed_lnl(tree, dat, Q, bf, rates, cs$inv)
  aa <- c("A", "R", "N", "D", "C", "Q", "E", "G", "H", "I", "L", "K", "M", "F", "P", "S", "T",
          "W", "Y", "V")
  stopifnot(identical(toupper(attr(dat, "levels")), aa))
  write_case(fixed, cs$name, 20, tree, seq_strings(dat, tree),
             list(freq = bf, exchange_lower_by_column = Q, catrates = rates, inv = cs$inv),
             list(lnl_pml = lnl))
}
close(fixed)

# Fits on a fixed topology.
iqtree <- Sys.which("iqtree2")
run_iqtree <- function(tree, dat, model) {
  dir <- tempfile("lnlfit")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  write.phyDat(dat, file.path(dir, "a.phy"), format = "phylip")
  write.tree(tree, file.path(dir, "t.nwk"))
  system2(iqtree, c("-s", file.path(dir, "a.phy"), "-te", file.path(dir, "t.nwk"), "-m", model,
                    "-T", "1", "-seed", "1", "-quiet", "-redo"), stdout = FALSE, stderr = FALSE)
  rep <- readLines(file.path(dir, "a.phy.iqtree"))
  line <- grep("^Log-likelihood of the tree:", rep, value = TRUE)
  as.numeric(sub("^Log-likelihood of the tree: *(-?[0-9.]+).*", "\\1", line))
}

opt <- file(file.path(out_dir, "lnl_optimised.txt"), "w")
cat("# made by tools/likelihood/make_lnl_fixtures.R; phangorn", format(packageVersion("phangorn")),
    "; ", system2(iqtree, "--version", stdout = TRUE)[1], "\n", file = opt)
fits <- list(
  # Free-frequency models by their rate constraints (pairs AC AG AT CG CT GT):
  # naming them would make optim.pml fit the frequencies too, where iqtree2
  # and this engine take them from the data.
  list(name = "GTR+G4", iq = "GTR+G4", type = "DNA", subs = 0:5, k = 4, freeBf = TRUE),
  list(name = "TN93+I", iq = "TN+I", type = "DNA", subs = c(0, 1, 0, 0, 2, 0), inv = TRUE, freeBf = TRUE),
  list(name = "HKY+G4", iq = "HKY+G4", type = "DNA", subs = c(0, 1, 0, 0, 1, 0), k = 4, freeBf = TRUE),
  list(name = "K2", iq = "K2P", type = "DNA", model = "K80"),
  list(name = "JC", iq = "JC", type = "DNA", model = "JC"),
  list(name = "WAG+G4", iq = "WAG+G4", type = "AA", model = "WAG", k = 4),
  list(name = "LG+F+G4", iq = "LG+F+G4", type = "AA", model = "LG", k = 4, freeBf = TRUE)
)
for (ft in fits) {
  n <- 12
  tree <- rtree(n, rooted = TRUE, br = runif, min = 0.02, max = 0.3)
  if (ft$type == "DNA") {
    Q <- round(runif(6, 0.5, 4), 3)
    bf <- c(0.3, 0.2, 0.22, 0.28)
    g <- discrete.gamma(0.7, 4)
    # rate variation in the data: a quarter of the sites at each category rate
    parts <- lapply(g, function(r) simSeq(tree, l = 150, Q = Q, bf = bf, type = "DNA", rate = r))
    dat <- do.call(cbind, parts)
  } else {
    dat <- simSeq(tree, l = 300, type = "AA", model = ft$model)
  }
  lnl_iq <- run_iqtree(tree, dat, ft$iq)
  k <- if (is.null(ft$k)) 1 else ft$k
  inv <- if (isTRUE(ft$inv)) 0.2 else 0
  bf <- if (isTRUE(ft$freeBf)) baseFreq(dat) else NULL
  if (ft$type == "DNA") {
    fit <- pml(tree, dat, k = k, inv = inv, bf = bf)
    fit <- if (is.null(ft$subs))
      optim.pml(fit, model = ft$model, rearrangement = "none", optEdge = TRUE,
                optQ = ft$model != "JC", optBf = FALSE, optGamma = k > 1, optInv = inv > 0,
                control = pml.control(trace = 0))
    else
      optim.pml(fit, subs = ft$subs, rearrangement = "none", optEdge = TRUE, optQ = TRUE,
                     optBf = FALSE, optGamma = k > 1, optInv = inv > 0,
                     control = pml.control(trace = 0))
  } else {
    # The model's exchangeabilities as a plain Q, so that the fit keeps bf.
    base <- pml(tree, dat, model = ft$model)
    fit <- pml(tree, dat, k = k, Q = base$Q, bf = if (is.null(bf)) base$bf else bf)
    fit <- optim.pml(fit, rearrangement = "none", optEdge = TRUE, optBf = FALSE,
                     optGamma = k > 1, control = pml.control(trace = 0))
  }
  write_case(opt, ft$name, if (ft$type == "DNA") 4 else 20, tree, seq_strings(dat, tree),
             list(), list(lnl_iqtree = lnl_iq, lnl_optim_pml = fit$logLik))
}
close(opt)
