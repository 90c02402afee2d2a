# Reference values for the launcher tests, computed from the four built-in
# example data sets.
#
# Run by hand from the repository root (CI never runs it):
#   /usr/bin/python3 tools/launch_oracles/export_examples.py
#   Rscript tools/launch_oracles/make_fixtures.R
# Needs R with ape (5.7) and phangorn (2.11.1) (Debian: r-cran-ape,
# r-cran-phangorn). Reads tests/data/launch/examples/ and writes, under
# tests/data/launch/:
#   oracle_k80.txt      per pair i > j (1-based) of nuc.fasta: ape's
#                       dist.dna(x, "K80", variance = TRUE) distance and variance
#   oracle_groups.txt   from that matrix and groups.txt: the within-group,
#                       between-group and net between-group means and the
#                       overall mean (plain means over the pairs)
#   oracle_tajima.txt   Tajima's neutrality test of nuc.fasta by the published
#                       formulas (S, pi, D), and the relative-rate test of taxa
#                       1, 60 and 70 (outgroup) with pchisq's P
#   oracle_tprob.txt    t and 2 * pt(-|t|, 120) on a grid of t
#   oracle_trees.txt    cophenetic matrices (lower triangles) of
#                       nj(dist.dna(x, "K80")), phangorn's upgma of the same
#                       distances and nj of dist.phy
# Same inputs, same files: nothing here draws random numbers.

suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
dir <- "tests/data/launch"
ex <- file.path(dir, "examples")
fmt <- function(x) formatC(x, digits = 17, format = "g")

x <- read.dna(file.path(ex, "nuc.fasta"), format = "fasta")
n <- nrow(x)
groups <- read.table(file.path(ex, "groups.txt"), col.names = c("i", "g"))$g

# ---- Pairwise K2P with variances ----------------------------------------------
k <- dist.dna(x, model = "K80", variance = TRUE)
D <- as.matrix(k)
V <- as.matrix(structure(attr(k, "variance"), Size = n, class = "dist"))
lines <- character()
for (i in 2:n) for (j in 1:(i - 1))
  lines <- c(lines, paste(i, j, fmt(D[i, j]), fmt(V[i, j])))
writeLines(lines, file.path(dir, "oracle_k80.txt"))

# ---- Group means of that matrix --------------------------------------------------
gnames <- unique(groups)
pair_mean <- function(a, b) {
  s <- 0; m <- 0
  for (i in which(groups == a)) for (j in which(groups == b))
    if (i != j && (a != b || i > j)) { s <- s + D[i, j]; m <- m + 1 }
  s / m
}
within <- sapply(gnames, function(g) pair_mean(g, g))
lines <- c(paste("within", seq_along(gnames), fmt(within)))
for (a in 2:length(gnames)) for (b in 1:(a - 1)) {
  between <- pair_mean(gnames[a], gnames[b])
  lines <- c(lines, paste("between", a, b, fmt(between)),
             paste("net", a, b, fmt(between - (within[a] + within[b]) / 2)))
}
lines <- c(lines, paste("overall", fmt(mean(D[lower.tri(D)]))))
writeLines(lines, file.path(dir, "oracle_groups.txt"))

# ---- Tajima's tests ----------------------------------------------------------------
m <- toupper(as.character(x))
sites <- ncol(m)
seg <- 0; total <- 0
for (s in 1:sites) {
  col <- m[, s]
  counts <- table(col)
  diffs <- (n * (n - 1) - sum(counts * (counts - 1))) / 2
  total <- total + diffs
  if (diffs > 0) seg <- seg + 1
}
a1 <- sum(1 / (1:(n - 1))); a2 <- sum(1 / (1:(n - 1))^2)
b1 <- (n + 1) / (3 * (n - 1)); b2 <- 2 * (n^2 + n + 3) / (9 * n * (n - 1))
c1 <- b1 - 1 / a1; c2 <- b2 - (n + 2) / (a1 * n) + a2 / a1^2
e1 <- c1 / a1; e2 <- c2 / (a1^2 + a2)
pi_site <- 2 * total / (n * (n - 1)) / sites
tajD <- (sites * pi_site - seg / a1) / sqrt(e1 * seg + e2 * seg * (seg - 1))
lines <- c(paste("neutrality", n, sites, seg, fmt(seg / sites), fmt(pi_site), fmt(tajD)))
ts <- function(p, q) (p %in% c("A", "G") & q %in% c("A", "G")) | (p %in% c("C", "T") & q %in% c("C", "T"))
A <- m[1, ]; B <- m[60, ]; C <- m[n, ]
iii <- sum(A == B & B == C); ijj <- sum(B == C & A != B); iji <- sum(A == C & B != A)
iij <- sum(A == B & C != A); ijk <- sites - iii - ijj - iji - iij
rr <- function(a, b) if (a + b == 0) 0 else (a - b)^2 / (a + b)
chi2 <- rr(ijj, iji)
ts_ijj <- sum(B == C & A != B & ts(A, C)); ts_iji <- sum(A == C & B != A & ts(B, C))
tv_ijj <- ijj - ts_ijj; tv_iji <- iji - ts_iji
chi2s <- rr(ts_ijj, ts_iji) + rr(tv_ijj, tv_iji)
lines <- c(lines,
           paste("rate", iii, ijj, iji, iij, ijk, fmt(chi2), fmt(pchisq(chi2, 1, lower.tail = FALSE))),
           paste("rate_separate", ts_ijj, ts_iji, tv_ijj, tv_iji, fmt(chi2s),
                 fmt(pchisq(chi2s, 2, lower.tail = FALSE))))
writeLines(lines, file.path(dir, "oracle_tajima.txt"))

# ---- t probabilities --------------------------------------------------------------
t <- c(0.01, 0.1, 0.5, 1, 1.5, 1.96, 2, 2.5, 3, 4, 5, 6)
writeLines(paste(fmt(t), fmt(2 * pt(-abs(t), 120))), file.path(dir, "oracle_tprob.txt"))

# ---- Distance trees ---------------------------------------------------------------
tri <- function(tag, tree) {
  C <- cophenetic(tree)[rownames(D), rownames(D)]
  out <- character()
  for (i in 2:n) out <- c(out, paste(tag, i, paste(fmt(C[i, 1:(i - 1)]), collapse = " ")))
  out
}
K <- dist.dna(x, model = "K80")
given <- read.table(file.path(ex, "dist.phy"), skip = 1, row.names = 1)
colnames(given) <- rownames(given)
lines <- c(tri("nj_k80", nj(K)), tri("upgma_k80", upgma(K)), tri("nj_dist", nj(as.dist(as.matrix(given)))))
writeLines(lines, file.path(dir, "oracle_trees.txt"))
