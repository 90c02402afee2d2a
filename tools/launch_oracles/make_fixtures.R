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
#   examples/nuc_unique.fasta  the distinct sequences of nuc.fasta
#   sim60.fasta, sim60_k80.phy  a simulated set without equal distances and
#                       its dist.dna(x, "K80") matrix (17 digits)
#   oracle_trees.txt    cophenetic matrices (lower triangles) of nj and
#                       phangorn's upgma of dist.dna(x, "K80") of both sets
#                       (see the note at the distance trees below)
#   oracle_bootstrap.txt  boot.phylo(tr, x, nj(dist.dna(., "K80")), B = 1000)
#                       clade counts of the distinct example sequences
# Same inputs, same files (the one simulation is seeded).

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
# The example alignment repeats many sequences (26 distinct of 70), and its
# distance matrix is rounded to 3 decimals: their many equal distances make
# the joining order, and so the trees, depend on the taxon order in R as in
# any other program. The tree references therefore use the distinct
# sequences of nuc.fasta (in file order; neighbour joining only, their UPGMA
# still has ties) and a simulated set without ties:
# 60 taxa, 1500 sites, a random tree (rtree, seeded) scaled by 0.15,
# transitions 4 times transversions.
tri <- function(tag, tree, names) {
  C <- cophenetic(tree)[names, names]
  out <- character()
  for (i in 2:length(names)) out <- c(out, paste(tag, i, paste(fmt(C[i, 1:(i - 1)]), collapse = " ")))
  out
}
s <- apply(as.character(x), 1, paste, collapse = "")
u <- x[!duplicated(s), ]
write.dna(u, file.path(ex, "nuc_unique.fasta"), format = "fasta", colsep = "", nbcol = -1)
set.seed(20261216)
tr <- rtree(60)
tr$edge.length <- tr$edge.length * 0.15
sim <- as.DNAbin(simSeq(tr, l = 1500, type = "DNA", Q = c(1, 4, 1, 1, 4, 1)))
sim <- sim[order(rownames(sim)), ]
write.dna(sim, file.path(dir, "sim60.fasta"), format = "fasta", colsep = "", nbcol = -1)
Ku <- dist.dna(u, model = "K80")
Ks <- dist.dna(sim, model = "K80")
M <- as.matrix(Ks)
writeLines(c(nrow(M), sapply(1:nrow(M), function(i) paste(rownames(M)[i], paste(fmt(M[i, ]), collapse = " ")))),
           file.path(dir, "sim60_k80.phy"))
lines <- c(tri("nj_unique", nj(Ku), labels(Ku)), tri("nj_sim", nj(Ks), labels(Ks)),
           tri("upgma_sim", upgma(Ks), labels(Ks)))
writeLines(lines, file.path(dir, "oracle_trees.txt"))

# ---- Bootstrap of neighbour joining --------------------------------------------------
# ape's boot.phylo with 1000 replicates (seeded) on the distinct example
# sequences: per clade of the NJ tree (prop.part order), its count and its
# taxa (1-based, file order).
set.seed(20261217)
tr <- nj(Ku)
counts <- boot.phylo(tr, u, function(xx) nj(dist.dna(xx, model = "K80")), B = 1000, quiet = TRUE)
parts <- prop.part(tr)
lines <- sapply(seq_along(parts), function(k)
  paste("boot_nj", counts[k], paste(sort(match(tr$tip.label[parts[[k]]], labels(Ku))), collapse = " ")))
writeLines(lines, file.path(dir, "oracle_bootstrap.txt"))
