# Reference standard errors of the interior-branch test of a user tree: a
# bootstrap of the same alignment in R, with R's own generator and so many
# replicates that its own sampling error (about 0.16%) is small beside that
# of the launcher's 5,000 (about 1%).
#
# Run by hand from the repository root (CI never runs it):
#   Rscript tools/launch_oracles/make_interior_branch_fixtures.R
# Needs R with ape (5.7) and phangorn (2.11.1) (Debian: r-cran-ape,
# r-cran-phangorn). Writes, under tests/data/launch/:
#   interior8.fasta     8 taxa x 1,200 sites simulated down a random tree
#                       (transitions 4 times as fast as transversions), no gaps
#   interior8.nwk       the user tree: the topology of that tree
#   oracle_interior8.txt  one line per split of the user tree:
#                       split (0/1 over the taxa in the file's order, the side
#                       without the first taxon), its OLS length on the full
#                       data's K80 distances, and the standard deviation of
#                       that length over 200,000 resamples of the sites
# The replicates' K80 distances come from the transition and transversion
# counts of each pair at each site, weighted by the resample's site counts;
# they are checked against ape's dist.dna(x, "K80") on the full data and on
# a few resamples. OLS lengths: b = solve(crossprod(X), crossprod(X, d)),
# X = designTree(tree). Seeded, so the same files every time.

suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
dir <- "tests/data/launch"
fmt <- function(x) formatC(x, digits = 17, format = "g")
set.seed(20250611)

ntax <- 8
sites <- 1200
names <- paste0("t", 1:ntax)
tr <- rtree(ntax, tip.label = names, br = runif, min = 0.03, max = 0.2)
x <- as.DNAbin(simSeq(tr, l = sites, Q = c(1, 4, 1, 1, 4, 1)))
x <- x[names, ]
letters <- toupper(as.character(x))
writeLines(c(rbind(paste0(">", names), apply(letters, 1, paste, collapse = ""))),
           file.path(dir, "interior8.fasta"))
topology <- unroot(tr)
topology$edge.length <- NULL
writeLines(write.tree(topology), file.path(dir, "interior8.nwk"))

# Transitions and transversions of every pair of the tree's tips (rows, in
# the order of dist.dna and designTree) at every site (columns).
xt <- x[topology$tip.label, ]
chars <- toupper(as.character(xt))
purine <- chars == "A" | chars == "G"
pairs <- combn(ntax, 2)
ts <- t(apply(pairs, 2, function(p) chars[p[1], ] != chars[p[2], ] &
                                    purine[p[1], ] == purine[p[2], ]))
tv <- t(apply(pairs, 2, function(p) purine[p[1], ] != purine[p[2], ]))
storage.mode(ts) <- "double"
storage.mode(tv) <- "double"
k80 <- function(w) {
  P <- (ts %*% w) / sites
  Q <- (tv %*% w) / sites
  -0.5 * log(1 - 2 * P - Q) - 0.25 * log(1 - 2 * Q)
}
stopifnot(max(abs(k80(rep(1, sites)) - as.vector(dist.dna(xt, model = "K80")))) < 1e-12)
for (r in 1:5) {
  drawn <- sample(sites, replace = TRUE)
  w <- tabulate(drawn, sites)
  stopifnot(max(abs(k80(w) - as.vector(dist.dna(xt[, drawn], model = "K80")))) < 1e-12)
}

X <- designTree(topology)
H <- solve(crossprod(X), t(X))
full <- as.vector(H %*% k80(rep(1, sites)))

# The split of each edge.
child <- as.integer(sub(".*<->", "", colnames(X)))
split_of <- function(v) {
  taxa <- match(topology$tip.label[Descendants(topology, v, "tips")[[1]]], names)
  side <- rep(0L, ntax)
  side[taxa] <- 1L
  if (side[1] == 1L) side <- 1L - side
  paste(side, collapse = "")
}
splits <- sapply(child, split_of)
stopifnot(!anyDuplicated(splits), length(splits) == 2 * ntax - 3)

reps <- 200000
chunk <- 10000
sum1 <- 0
sum2 <- 0
for (k in seq_len(reps / chunk)) {
  w <- rmultinom(chunk, sites, rep(1, sites))
  b <- H %*% k80(w)
  stopifnot(all(is.finite(b)))
  sum1 <- sum1 + rowSums(b)
  sum2 <- sum2 + rowSums(b * b)
}
se <- sqrt((sum2 - sum1 * sum1 / reps) / (reps - 1))
writeLines(paste(splits, fmt(full), fmt(se)), file.path(dir, "oracle_interior8.txt"))
