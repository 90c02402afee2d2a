# Reference values for the amino-acid distance tests.
#
# Run by hand from the repository root (CI never runs it):
#   Rscript tools/distance/make_aa_codon_fixtures.R
# Needs R with ape and phangorn 2.11.1 (Debian: r-cran-ape, r-cran-phangorn).
# Writes, under tests/data/distance/:
#   aa_align.txt  a gap-free alignment simulated with simSeq(type = "AA",
#                 model = "JTT"), then one with gaps ("-") and missing ("X")
#   aa_ml.txt     per pair: phangorn's dist.ml under JTT and Dayhoff; the same
#                 likelihood maximised by optimize (tol 1e-12) from phangorn's
#                 own JTT and Dayhoff tables, with equal rates and with
#                 continuous gamma rates (shape 1.5). dist.ml stops its own
#                 search about 3e-5 (relative) short of the maximum that
#                 optimize finds, so the tests hold the estimator to dist.ml
#                 within 1e-4 and to optimize within 1e-6.
#   aa_pairs.txt  per pair of the gapped alignment: the counts, p, Poisson
#                 (with gamma 1.5 too), equal input and equal input with
#                 heterogeneous patterns (with gamma too), the excess-identity
#                 measure and the analytical variances, coded by hand below
# A distance is in substitutions per site, the tables scaled to one expected
# substitution per time unit.

suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
set.seed(20241215)
out_dir <- "tests/data/distance"
fmt <- function(x) formatC(x, digits = 17, format = "g")
letters_aa <- strsplit("ACDEFGHIKLMNPQRSTVWY", "")[[1]]
model_order <- strsplit("ARNDCQEGHILKMFPSTWYV", "")[[1]]
shape <- 1.5

tree <- rtree(8)
tree$edge.length <- tree$edge.length * 0.5
sim <- simSeq(tree, l = 400, type = "AA", model = "JTT")
m <- toupper(as.character(sim))
m <- m[sort(rownames(m)), , drop = FALSE]
# The gapped copy: about 8% gaps and 3% missing residues.
g <- m
g[runif(length(g)) < 0.08] <- "-"
g[runif(length(g)) < 0.03] <- "X"

con <- file(file.path(out_dir, "aa_align.txt"), "w")
writeLines("# gap-free", con)
for (k in seq_len(nrow(m))) writeLines(paste0(rownames(m)[k], " ", paste(m[k, ], collapse = "")), con)
writeLines("# gapped", con)
for (k in seq_len(nrow(g))) writeLines(paste0(rownames(g)[k], " ", paste(g[k, ], collapse = "")), con)
close(con)

# ---- Maximum likelihood under JTT and Dayhoff ------------------------------------
tables <- function(name) {
  model <- get(paste0(".", name), envir = asNamespace("phangorn"))
  q <- matrix(0, 20, 20)
  q[lower.tri(q)] <- model$Q
  q <- q + t(q)
  bf <- model$bf / sum(model$bf)
  rate <- q %*% diag(bf)
  diag(rate) <- -rowSums(rate)
  rate <- rate / -sum(bf * diag(rate))
  root <- sqrt(bf)
  sym <- diag(root) %*% rate %*% diag(1 / root)
  e <- eigen((sym + t(sym)) / 2, symmetric = TRUE)
  list(values = e$values, v = t(diag(root) %*% e$vectors)) # v[k, x]
}
pair_table <- function(a, b) {
  n <- matrix(0, 20, 20)
  for (s in seq_along(a)) {
    x <- match(a[s], model_order)
    y <- match(b[s], model_order)
    if (!is.na(x) && !is.na(y)) n[x, y] <- n[x, y] + 1
  }
  n
}
ml <- function(tab, n, a) {
  cells <- which(n > 0, arr.ind = TRUE)
  loglik <- function(d) {
    e <- if (is.finite(a)) (1 - d * tab$values / a)^(-a) else exp(d * tab$values)
    f <- apply(cells, 1, function(c) sum(tab$v[, c[1]] * tab$v[, c[2]] * e))
    sum(n[cells] * log(f))
  }
  optimize(loglik, c(1e-8, 20), maximum = TRUE, tol = 1e-12)$maximum
}
dat <- phyDat(m, type = "AA")
jtt <- as.matrix(dist.ml(dat, model = "JTT"))
dayhoff <- as.matrix(dist.ml(dat, model = "Dayhoff"))
tj <- tables("JTT")
td <- tables("Dayhoff")
con <- file(file.path(out_dir, "aa_ml.txt"), "w")
writeLines(paste("# i j jtt dayhoff (dist.ml) jtt dayhoff (optimize)",
                 "jtt_gamma1.5 dayhoff_gamma1.5 (0-based, i > j)"), con)
for (i in 2:nrow(m)) for (j in 1:(i - 1)) {
  n <- pair_table(m[i, ], m[j, ])
  writeLines(paste(i - 1, j - 1, fmt(jtt[i, j]), fmt(dayhoff[i, j]), fmt(ml(tj, n, Inf)),
                   fmt(ml(td, n, Inf)), fmt(ml(tj, n, shape)), fmt(ml(td, n, shape))), con)
}
close(con)

# ---- Hand-coded formulas on the gapped alignment ------------------------------------
con <- file(file.path(out_dir, "aa_pairs.txt"), "w")
writeLines(paste("# i j L nd p poisson poisson_gamma equal_input equal_input_gamma",
                 "hetero hetero_gamma test_random var_count var_p var_poisson var_poisson_gamma"), con)
for (i in 2:nrow(g)) for (j in 1:(i - 1)) {
  a <- g[i, ]
  b <- g[j, ]
  use <- a %in% letters_aa & b %in% letters_aa
  L <- sum(use)
  nd <- sum(a[use] != b[use])
  p <- nd / L
  fi <- table(factor(a[use], levels = letters_aa))
  fj <- table(factor(b[use], levels = letters_aa))
  bb <- 1 - sum(((fi + fj) / (2 * L))^2)
  h <- 1 - sum(fi * fj) / L^2
  counts <- fi + fj
  tr <- (1 - p) - sum((counts / sum(counts))^2)
  vals <- c(L, nd, p, -log(1 - p), shape * ((1 - p)^(-1 / shape) - 1),
            -bb * log(1 - p / bb), bb * shape * ((1 - p / bb)^(-1 / shape) - 1),
            -bb * log(1 - p / h), bb * shape * ((1 - p / h)^(-1 / shape) - 1), tr,
            L * p * (1 - p), p * (1 - p) / L, p / ((1 - p) * L),
            p * (1 - p)^(-(2 / shape + 1)) / L)
  writeLines(paste(i - 1, j - 1, paste(fmt(vals), collapse = " ")), con)
}
close(con)
