# Oracle fixtures for the distance-tree tests (tests/data/trees/distance/),
# made with R's ape and phangorn. Run by hand from the project root:
#
#   Rscript tools/trees/make_distance_tree_fixtures.R [zelk_trees_tests binary]
#
# With the test binary given, it is first run with ZELK_TREES_WRITE_FIXTURE=1
# so that it writes our minimum-evolution trees of the noisy matrices
# (me_noisy_ours.nwk); the script then scores every nearest-neighbour
# interchange of each with R's least-squares fit and records the comparison
# in me_noisy_check.tsv, which the tests check. Seeded, so reproducible.
#
# Files (taxa are named 0..n-1, the rows of the matrix):
#   mat_<case>.tsv        the distance matrix, one row per line
#   nj_<case>.tsv         ape nj(): unrooted split, length
#   upgma_<case>.tsv      phangorn upgma(): rooted cluster, length
#   ols_<case>.tsv        OLS lengths of the nj() topology:
#                         qr.coef(qr(designTree(tree, "unrooted")), d)
#   lambda_<case>.tsv     the lambda-weighted joining below, in plain R
# A split is a 0/1 string over the taxa, the side without taxon 0; a cluster
# is the taxa below the branch.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
args <- commandArgs(trailingOnly = TRUE)
out <- "tests/data/trees/distance"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
set.seed(20261215)
fmt <- function(x) formatC(x, digits = 17, format = "g")

write_matrix <- function(D, file) {
  lines <- apply(D, 1, function(r) paste(fmt(r), collapse = "\t"))
  writeLines(lines, file.path(out, file))
}

tip_index <- function(tree, nodes) as.integer(tree$tip.label[nodes])

bits <- function(n, taxa) {
  b <- rep("0", n)
  b[taxa + 1] <- "1"
  paste(b, collapse = "")
}

split_key <- function(n, taxa) {
  if (0 %in% taxa) taxa <- setdiff(0:(n - 1), taxa)
  bits(n, taxa)
}

# Unrooted splits of a tree with the summed length of their edges.
unrooted_splits <- function(tree) {
  n <- Ntip(tree)
  keys <- character(0); lens <- numeric(0)
  for (e in seq_len(nrow(tree$edge))) {
    child <- tree$edge[e, 2]
    taxa <- tip_index(tree, Descendants(tree, child, "tips")[[1]])
    keys <- c(keys, split_key(n, taxa)); lens <- c(lens, tree$edge.length[e])
  }
  s <- tapply(lens, keys, sum)
  data.frame(split = names(s), length = fmt(as.numeric(s)))
}

rooted_clusters <- function(tree) {
  n <- Ntip(tree)
  rows <- lapply(seq_len(nrow(tree$edge)), function(e) {
    child <- tree$edge[e, 2]
    taxa <- tip_index(tree, Descendants(tree, child, "tips")[[1]])
    data.frame(split = bits(n, sort(taxa)), length = fmt(tree$edge.length[e]))
  })
  do.call(rbind, rows)
}

write_table <- function(df, file) {
  write.table(df, file.path(out, file), sep = "\t", quote = FALSE, row.names = FALSE,
              col.names = FALSE)
}

# OLS lengths of a topology: one per edge (columns "parent<->child").
ols_splits <- function(tree, D) {
  n <- Ntip(tree)
  X <- designTree(tree, "unrooted")
  b <- qr.coef(qr(X), as.vector(as.dist(D)))
  child <- as.integer(sub(".*<->", "", colnames(X)))
  keys <- sapply(child, function(v) split_key(n, tip_index(tree, Descendants(tree, v, "tips")[[1]])))
  s <- tapply(as.numeric(b), keys, sum)
  list(splits = data.frame(split = names(s), length = fmt(as.numeric(s))), total = sum(b))
}

# Neighbour joining with the lambda-weighted reduction, as the builder does
# it: positions in matrix-row order, row sums added one by one in position
# order (plain doubles, not R's extended-precision sum), Q = (n-2)d - R[a] -
# R[b], starting from the pair (0, 1) and the last pair of the scan (s =
# 1..n-1, t = 0..s-1) winning among equals, lambda =
# 0.5 + (R[j] - R[i]) / (2 (n-2) d) unclamped (0.5 for d < 1e-12 or n = 2),
# d(i,k) := lambda d(i,k) + (1-lambda) d(j,k) - lambda (1-lambda) d(i,j).
lambda_nj <- function(D) {
  N <- nrow(D); d <- D
  pos <- 1:N                     # matrix rows of the active clusters
  members <- as.list(0:(N - 1))  # taxa of each active cluster
  keys <- character(0); lens <- numeric(0)
  for (n in N:2) {
    sub <- d[pos, pos, drop = FALSE]
    R <- sapply(seq_len(n), function(a) Reduce(`+`, sub[a, -a], 0))
    best <- (n - 2) * sub[1, 2] - R[1] - R[2]; bi <- 1; bj <- 2
    for (s in 2:n) for (t in 1:(s - 1)) {
      q <- (n - 2) * sub[s, t] - R[s] - R[t]
      if (q <= best) { best <- q; bi <- t; bj <- s }
    }
    dij <- sub[bi, bj]
    if (n == 2) {
      li <- dij / 2; lj <- dij / 2
    } else {
      li <- ((n - 2) * dij + R[bi] - R[bj]) / (n - 2) / 2
      lj <- ((n - 2) * dij - R[bi] + R[bj]) / (n - 2) / 2
    }
    keys <- c(keys, split_key(N, members[[bi]]), split_key(N, members[[bj]]))
    lens <- c(lens, li, lj)
    lambda <- if (dij < 1e-12 || n == 2) 0.5 else 0.5 + (R[bj] - R[bi]) / (2 * (n - 2) * dij)
    ri <- pos[bi]; rj <- pos[bj]
    for (k in seq_len(n)) if (k != bi && k != bj) {
      rk <- pos[k]
      v <- lambda * d[ri, rk] + (1 - lambda) * d[rj, rk] - lambda * (1 - lambda) * dij
      d[ri, rk] <- v; d[rk, ri] <- v
    }
    members[[bi]] <- c(members[[bi]], members[[bj]])
    members[[bj]] <- NULL
    pos <- pos[-bj]
  }
  s <- tapply(lens, keys, sum)
  s <- s[names(s) != bits(N, integer(0))]
  data.frame(split = names(s), length = fmt(as.numeric(s)))
}

random_matrix <- function(n) {
  D <- matrix(0, n, n)
  D[lower.tri(D)] <- runif(n * (n - 1) / 2, 0.05, 1)
  D + t(D)
}

named <- function(D) { dimnames(D) <- list(0:(nrow(D) - 1), 0:(nrow(D) - 1)); D }

cases <- c(3, 4, 7, 20, 60, 200)
for (n in cases) {
  case <- paste0("r", n)
  D <- named(random_matrix(n))
  write_matrix(D, paste0("mat_", case, ".tsv"))
  tnj <- nj(D)
  write_table(unrooted_splits(tnj), paste0("nj_", case, ".tsv"))
  write_table(rooted_clusters(upgma(D)), paste0("upgma_", case, ".tsv"))
  if (n >= 4) write_table(ols_splits(tnj, D)$splits, paste0("ols_", case, ".tsv"))
  write_table(lambda_nj(D), paste0("lambda_", case, ".tsv"))
}

# Minimum evolution on additive matrices: the true tree, and starts one or
# two interchanges away (Newick over the taxa 0..n-1).
#   me_additive_<n>.tsv   the matrix; me_true_<n>.tsv its splits;
#   me_starts_<n>.nwk     start trees
for (n in c(8, 25, 60)) {
  tr <- rtree(n, tip.label = as.character(0:(n - 1)), br = function(k) runif(k, 0.1, 1))
  D <- cophenetic(tr)[as.character(0:(n - 1)), as.character(0:(n - 1))]
  write_matrix(D, paste0("me_additive_", n, ".tsv"))
  write_table(unrooted_splits(unroot(tr)), paste0("me_true_", n, ".tsv"))
  starts <- c(rNNI(unroot(tr), moves = 1, n = 3), rNNI(unroot(tr), moves = 2, n = 3))
  write.tree(starts, file.path(out, paste0("me_starts_", n, ".nwk")))
}

# Noisy matrices for the interchange check.
noisy <- list()
for (k in 1:4) {
  n <- c(10, 30, 50, 80)[k]
  tr <- rtree(n, tip.label = as.character(0:(n - 1)), br = function(m) runif(m, 0.1, 1))
  D <- cophenetic(tr)[as.character(0:(n - 1)), as.character(0:(n - 1))]
  E <- matrix(0, n, n); E[lower.tri(E)] <- runif(n * (n - 1) / 2, 0, 0.3); E <- E + t(E)
  D <- named(D + E)
  noisy[[k]] <- D
  write_matrix(D, paste0("me_noisy_", k, ".tsv"))
}

# Bootstrap: an alignment simulated on a random tree, its K80 distances and
# those of B column resamples.
B <- 20
ntax <- 12
tr <- rtree(ntax, tip.label = as.character(0:(ntax - 1)), br = function(m) runif(m, 0.02, 0.15))
aln <- as.DNAbin(simSeq(tr, l = 400))
aln <- aln[as.character(0:(ntax - 1)), ]
dmat <- function(a) named(as.matrix(dist.dna(a, model = "K80"))[as.character(0:(ntax - 1)),
                                                               as.character(0:(ntax - 1))])
D0 <- dmat(aln)
write_matrix(D0, "boot_full.tsv")
mats <- lapply(1:B, function(r) dmat(aln[, sample(ncol(aln), replace = TRUE)]))
for (r in 1:B) write_matrix(mats[[r]], sprintf("boot_rep_%02d.tsv", r))

support <- function(t0, trees) {
  counts <- prop.clades(t0, trees, rooted = FALSE)
  n <- Ntip(t0)
  rows <- list()
  for (k in seq_along(counts)) {
    node <- n + k
    if (node == n + 1) next
    taxa <- tip_index(t0, Descendants(t0, node, "tips")[[1]])
    rows[[length(rows) + 1]] <- data.frame(split = split_key(n, taxa),
                                           count = ifelse(is.na(counts[k]), 0, counts[k]))
  }
  unique(do.call(rbind, rows))
}
t0 <- nj(D0)
write_table(support(t0, lapply(mats, nj)), "boot_nj_support.tsv")
u0 <- upgma(D0)
write_table(support(u0, lapply(mats, upgma)), "boot_upgma_support.tsv")
write.tree(t0, file.path(out, "boot_nj_tree.nwk"))

# Interior-branch test of the nj() topology: the OLS length of each split on
# the full matrix and the standard deviation of its replicate lengths.
full <- ols_splits(t0, D0)$splits
reps <- sapply(mats, function(M) as.numeric(ols_splits(t0, M)$splits$length))
se <- apply(reps, 1, sd)
write_table(data.frame(split = full$split, length = full$length, se = fmt(se)),
            "interior_se.tsv")

# Our minimum-evolution trees of the noisy matrices, and the R least-squares
# lengths of each and of all its interchange neighbours.
if (length(args) == 1) {
  testBinary <- normalizePath(args[1])
  Sys.setenv(ZELK_TREES_WRITE_FIXTURE = "1")
  system2(testBinary, "--gtest_filter=DistanceOracle.MinimumEvolutionOfNoisyMatrices")
  ours <- read.tree(file.path(out, "me_noisy_ours.nwk"))
  rows <- list()
  for (k in seq_along(ours)) {
    tr <- ours[[k]]
    D <- noisy[[k]][tr$tip.label, tr$tip.label]
    len <- function(t) ols_splits(t, D)$total
    own <- len(tr)
    others <- sapply(nni(unroot(tr)), len)
    rows[[k]] <- data.frame(tree = k, length = fmt(own), best_neighbour = fmt(min(others)),
                            neighbours = length(others))
  }
  write.table(do.call(rbind, rows), file.path(out, "me_noisy_check.tsv"), sep = "\t",
              quote = FALSE, row.names = FALSE)
}
