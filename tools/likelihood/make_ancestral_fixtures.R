# Marginal ancestral states on a fixed tree and model, run by hand:
#   Rscript tools/likelihood/make_ancestral_fixtures.R tests/data/likelihood
# Writes ancestral_oracles.txt: seeded ape rtree trees with alignments
# simulated by phangorn's simSeq under GTR with unequal frequencies, each with
# the model's values (exchangeabilities in phangorn's pair order, frequencies
# in the engine's order A T C G, the category rates of discrete.gamma, the
# invariant share), and the state probabilities at every vertex of the
# unrooted tree from
#   ancestral.pml(pml(tree, dat, Q, bf, k, shape, inv), type = "marginal")
#   iqtree2 -s a.phy -te t.nwk -blfix -m "GTR{r}+F{f}[+I{p}+G4{a}]" --ancestral
# (iqtree2's a.phy.state, printed to 5 decimals; iqtree2 leaves the invariant
# class out of its node posteriors, phangorn keeps it). A vertex is named by the
# tip sets of its three sides ("0_1|2|3_4_5", tips numbered from 0 in the
# order of the sequences); the values run site by site, A T C G.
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

# The name of vertex v of tree: its sides' tip sets (tip numbers from the
# reference order), each sorted, the sets sorted as texts.
vertex_key <- function(tree, v, order) {
  n <- length(tree$tip.label)
  number <- match(tree$tip.label, order) - 1L
  tips_below <- function(x) if (x <= n) number[x] else number[Descendants(tree, x, "tips")[[1]]]
  kids <- tree$edge[tree$edge[, 1] == v, 2]
  sides <- lapply(kids, tips_below)
  if (length(sides) == 2) # a rooted vertex: the third side is everything else
    sides[[3]] <- setdiff(0:(n - 1), unlist(sides))
  texts <- sort(sapply(sides, function(s) paste(sort(s), collapse = "_")))
  paste(texts, collapse = "|")
}

engine_order <- c(1, 4, 2, 3) # a c g t -> A T C G

out <- file(file.path(out_dir, "ancestral_oracles.txt"), "w")
cat("# made by tools/likelihood/make_ancestral_fixtures.R; phangorn", format(packageVersion("phangorn")),
    ";", system2(iqtree, "--version", stdout = TRUE)[1], "\n", file = out)
cases <- list(list(name = "gtr", k = 1, shape = 1, inv = 0),
              list(name = "gtr_g4_i", k = 4, shape = 0.7, inv = 0.2))
for (cs in cases) {
  tree <- rtree(8, rooted = TRUE, br = runif, min = 0.05, max = 0.35)
  Q <- round(runif(6, 0.5, 4), 3)
  bf <- c(0.4, 0.1, 0.2, 0.3)
  dat <- simSeq(tree, l = 150, Q = Q, bf = bf, type = "DNA")
  m <- toupper(as.character(dat))[tree$tip.label, ]
  fit <- pml(tree, phyDat(m, type = "DNA"), Q = Q, bf = bf, k = cs$k, shape = cs$shape,
             inv = cs$inv)
  anc <- ancestral.pml(fit, type = "marginal")
  index <- attr(anc, "index")
  rates <- if (cs$k > 1) discrete.gamma(cs$shape, cs$k) else 1
  cat("case", cs$name, "\n", file = out)
  cat("states 4\n", file = out)
  cat("rate_AC_AG_AT_CG_CT_GT", format(Q, digits = 17), "\n", file = out)
  cat("freq_ATCG", format(bf[engine_order], digits = 17), "\n", file = out)
  cat("catrates", format(rates, digits = 17), "\n", file = out)
  cat("inv", cs$inv, "\n", file = out)
  cat("lnl_pml", format(fit$logLik, digits = 17), "\n", file = out)
  write_tree_lines(out, tree)
  write_seq_lines(out, m)
  order <- tree$tip.label
  n <- length(order)
  # phangorn: every internal vertex but the root of the rooted tree.
  root <- n + 1
  for (v in (n + 2):(n + tree$Nnode)) {
    probs <- anc[[as.character(v)]][index, engine_order]
    cat(paste0("anc_phangorn.", vertex_key(tree, v, order)),
        format(as.vector(t(probs)), digits = 12), "\n", file = out)
  }
  # iqtree2 with every value fixed.
  dir <- tempfile("ancestral")
  dir.create(dir)
  write_phylip(m, file.path(dir, "a.phy"))
  write.tree(tree, file.path(dir, "t.nwk"))
  model <- paste0("GTR{", paste(Q[1:5] / Q[6], collapse = ","), "}+F{", paste(bf, collapse = ","), "}")
  if (cs$k > 1)
    model <- paste0(model, "+I{", cs$inv, "}+G", cs$k, "{", cs$shape, "}")
  system2(iqtree, c("-s", file.path(dir, "a.phy"), "-te", file.path(dir, "t.nwk"), "-blfix",
                    "-m", model, "--ancestral", "-T", "1", "-seed", "1", "-quiet", "-redo"),
          stdout = FALSE, stderr = FALSE)
  state <- read.table(file.path(dir, "a.phy.state"), header = TRUE)
  iqt <- read.tree(file.path(dir, "a.phy.treefile"))
  for (v in (n + 1):(n + iqt$Nnode)) {
    rows <- state[state$Node == iqt$node.label[v - n], ]
    rows <- rows[order(rows$Site), c("p_A", "p_T", "p_C", "p_G")]
    cat(paste0("anc_iqtree.", vertex_key(iqt, v, order)), format(as.vector(t(as.matrix(rows)))),
        "\n", file = out)
  }
  unlink(dir, recursive = TRUE)
  cat("end\n", file = out)
}
close(out)
