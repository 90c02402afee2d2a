# Reference values for the nucleotide distance tests.
#
# Run by hand from the repository root (CI never runs it):
#   Rscript tools/distance/make_nuc_fixtures.R
# Needs R with ape (5.7) and phangorn (Debian: r-cran-ape, r-cran-phangorn).
# Writes, under tests/data/distance/:
#   nuc_align.txt    the simulated alignment (6 taxa, gaps "-" and "n")
#   nuc_pairs.txt    pairwise values: ape's dist.dna where it is a reference,
#                    else the formulas coded by hand below
#   nuc_groups.txt   an 8-taxon alignment in 3 groups, 40 committed site-weight
#                    draws, and the group, between, net and diversity means
#                    with their bootstrap variances
#   nuc_mcl.txt      the composite-likelihood iteration written out in R (four
#                    variants) and an optim maximum of the same likelihood
#
# ape is no reference for: the variances of "raw" and "N" (it leaves them
# uninitialised), the JC69 variance with gamma (another formula), T92 with
# gamma (not offered) and its LogDet (another formula); those come from the
# hand-coded formulas, as do Tajima-Nei, the heterogeneous kernels,
# presence/absence, excess identity and the composition family.
# T92 and TN93 use the pair's own pooled base frequencies (base.freq per
# pair), as the estimator does.

suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
set.seed(20240601)
out_dir <- "tests/data/distance"
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
fmt <- function(x) ifelse(is.na(x), "NA", formatC(x, digits = 17, format = "g"))

# ---- The alignment --------------------------------------------------------------
sim_alignment <- function(ntaxa, nsites, scale, bf, gap_rate, n_rate) {
  tree <- rtree(ntaxa)
  tree$edge.length <- tree$edge.length * scale
  Q <- c(1, 4, 1, 1, 3, 1) # A<->C, A<->G, A<->T, C<->G, C<->T, G<->T
  sim <- simSeq(tree, l = nsites, Q = Q, bf = bf, type = "DNA")
  m <- toupper(as.character(sim))
  m <- m[sort(rownames(m)), , drop = FALSE]
  cells <- length(m)
  m[sample.int(cells, round(gap_rate * cells))] <- "-"
  m[sample.int(cells, round(n_rate * cells))] <- "N"
  m
}
aln <- sim_alignment(6, 400, 0.35, c(0.32, 0.18, 0.22, 0.28), 0.03, 0.02)
writeLines(apply(aln, 1, paste, collapse = ""), file.path(out_dir, "nuc_align.txt"))

# State codes A 0, T 1, C 2, G 3, other 4.
codes_of <- function(m) {
  apply(m, c(1, 2), function(ch) switch(ch, A = 0L, T = 1L, C = 2L, G = 3L, 4L))
}
codes <- codes_of(aln)

# The 4 x 4 table of pair (i, j), rows sequence i; weights w.
pair_table <- function(ci, cj, w = rep(1, length(ci))) {
  N <- matrix(0, 4, 4)
  ok <- ci < 4 & cj < 4
  for (s in which(ok)) N[ci[s] + 1, cj[s] + 1] <- N[ci[s] + 1, cj[s] + 1] + w[s]
  N
}
A <- 1; T <- 2; C <- 3; G <- 4

props <- function(N) {
  L <- sum(N)
  P1 <- (N[A, G] + N[G, A]) / L
  P2 <- (N[T, C] + N[C, T]) / L
  Q <- (N[A, T] + N[T, A] + N[A, C] + N[C, A] + N[G, T] + N[T, G] + N[G, C] + N[C, G]) / L
  x <- rowSums(N) / L
  y <- colSums(N) / L
  g <- (x + y) / 2
  list(L = L, P1 = P1, P2 = P2, P = P1 + P2, Q = Q, p = P1 + P2 + Q, x = x, y = y, g = g)
}
delta <- function(xs, fs, L) (sum(xs^2 * fs) - sum(xs * fs)^2) / L

# ---- Hand-coded kernels (d, s, v, R and the delta variances) -------------------------
pick <- function(comp, d, s, v, gd, gs, gv, f, L) {
  R <- s / v
  gR <- (gs - R * gv) / v
  switch(comp,
    none = c(d, delta(gd, f, L)), ts = c(s, delta(gs, f, L)),
    tv = c(v, delta(gv, f, L)), ratio = c(R, delta(gR, f, L)))
}
k_pdist <- function(N, comp, a) {
  q <- props(N)
  pick(comp, q$P + q$Q, q$P, q$Q, c(1, 1), c(1, 0), c(0, 1), c(q$P, q$Q), q$L)
}
k_ndiff <- function(N, comp, a) {
  r <- k_pdist(N, comp, a)
  L <- sum(N)
  if (comp == "ratio") r else c(r[1] * L, r[2] * L^2)
}
k_jc <- function(N, comp, a) {
  q <- props(N); p <- q$p; w <- 1 - p / 0.75
  if (is.na(a)) c(-0.75 * log(w), (1 - p) * p / w^2 / q$L)
  else c(0.75 * a * (w^(-1 / a) - 1), (1 - p) * p * w^(-2 * (1 / a + 1)) / q$L)
}
k_k2p <- function(N, comp, a) {
  q <- props(N); P <- q$P; Q <- q$Q
  w1 <- 1 - 2 * P - Q; w2 <- 1 - 2 * Q
  if (is.na(a)) {
    l1 <- log(w1); l2 <- log(w2)
    pick(comp, -0.5 * l1 - 0.25 * l2, -0.5 * l1 + 0.25 * l2, -0.5 * l2,
         c(1 / w1, 0.5 / w1 + 0.5 / w2), c(1 / w1, 0.5 / w1 - 0.5 / w2), c(0, 1 / w2), c(P, Q), q$L)
  } else {
    Aa <- w1^(-1 / a); B <- w2^(-1 / a); e <- -1 / a - 1
    e1 <- w1^e; e2 <- w2^e
    pick(comp, (a / 2) * (Aa + B / 2 - 1.5), (a / 2) * (Aa - B / 2 - 0.5), (a / 2) * (B - 1),
         c(e1, 0.5 * e1 + 0.5 * e2), c(e1, 0.5 * e1 - 0.5 * e2), c(0, e2), c(P, Q), q$L)
  }
}
k_t92 <- function(N, comp, a, hetero = FALSE) {
  q <- props(N); P <- q$P; Q <- q$Q
  if (hetero) {
    t1 <- q$x[C] + q$x[G]; t2 <- q$y[C] + q$y[G]
    th <- (t1 + t2) / 2; den <- t1 + t2 - 2 * t1 * t2
  } else {
    th <- q$g[C] + q$g[G]; den <- 2 * th * (1 - th)
  }
  cc <- 2 * th * (1 - th)
  w1 <- 1 - P / den - Q; w2 <- 1 - 2 * Q
  if (is.na(a)) {
    l1 <- log(w1); l2 <- log(w2)
    r <- pick(comp, -cc * l1 - 0.5 * (1 - cc) * l2, -cc * l1 + 0.5 * cc * l2, -0.5 * l2,
              c(1 / w1, cc / w1 + (1 - cc) / w2), c(1 / w1, cc / w1 - cc / w2), c(0, 1 / w2), c(P, Q), q$L)
  } else {
    Aa <- w1^(-1 / a); B <- w2^(-1 / a); e <- -1 / a - 1
    e1 <- w1^e; e2 <- w2^e
    r <- pick(comp, (a / 2) * (2 * cc * Aa + (1 - cc) * B - cc - 1), (a / 2) * (2 * cc * Aa - cc * B - cc),
              (a / 2) * (B - 1), c(e1, cc * e1 + (1 - cc) * e2), c(e1, cc * e1 - cc * e2), c(0, e2), c(P, Q), q$L)
  }
  if (hetero) r[2] <- NA
  r
}
k_tn93 <- function(N, comp, a, hetero = FALSE) {
  q <- props(N); P1 <- q$P1; P2 <- q$P2; Q <- q$Q; g <- q$g; x <- q$x; y <- q$y
  gR <- g[A] + g[G]; gY <- g[T] + g[C]
  k1 <- 2 * g[A] * g[G] / gR; k2 <- 2 * g[T] * g[C] / gY
  k3 <- 2 * (gR * gY - g[A] * g[G] * gY / gR - g[T] * g[C] * gR / gY)
  if (hetero) {
    w1 <- 1 - P1 * gR / (x[A] * y[G] + y[A] * x[G]) - Q / (2 * gR)
    w2 <- 1 - P2 * gY / (x[T] * y[C] + y[T] * x[C]) - Q / (2 * gY)
    w3 <- 1 - Q / ((y[A] + y[G]) * (x[T] + x[C]) + (x[A] + x[G]) * (y[T] + y[C]))
  } else {
    w1 <- 1 - P1 / k1 - Q / (2 * gR); w2 <- 1 - P2 / k2 - Q / (2 * gY); w3 <- 1 - Q / (2 * gR * gY)
  }
  rY <- 2 * gR * gY
  if (is.na(a)) {
    l1 <- log(w1); l2 <- log(w2); l3 <- log(w3)
    d <- -k1 * l1 - k2 * l2 - k3 * l3
    s <- -k1 * l1 - k2 * l2 - (k3 - rY) * l3
    v <- -rY * l3
    if (comp == "ratio") { s <- max(0, s); v <- max(0, v) }
    gd <- c(1 / w1, 1 / w2, k1 / (2 * gR * w1) + k2 / (2 * gY * w2) + k3 / (rY * w3))
    gs <- c(1 / w1, 1 / w2, k1 / (2 * gR * w1) + k2 / (2 * gY * w2) + (k3 - rY) / (rY * w3))
    gv <- c(0, 0, 1 / w3)
  } else {
    Aa <- w1^(-1 / a); B <- w2^(-1 / a); W3 <- w3^(-1 / a); e <- -1 / a - 1
    e1 <- w1^e; e2 <- w2^e; e3 <- w3^e
    d <- a * (k1 * Aa + k2 * B + k3 * W3 - 2 * (g[A] * g[G] + g[T] * g[C] + gR * gY))
    s <- a * (k1 * Aa + k2 * B + (k3 - rY) * W3 - 2 * (g[A] * g[G] + g[T] * g[C]))
    v <- rY * a * (W3 - 1)
    gd <- c(e1, e2, k1 * e1 / (2 * gR) + k2 * e2 / (2 * gY) + k3 * e3 / rY)
    gs <- c(e1, e2, k1 * e1 / (2 * gR) + k2 * e2 / (2 * gY) + (k3 - rY) * e3 / rY)
    gv <- c(0, 0, e3)
  }
  r <- pick(comp, d, s, v, gd, gs, gv, c(P1, P2, Q), q$L)
  if (hetero) r[2] <- NA
  unname(r)
}
k_tajnei <- function(N, comp, a, hetero = FALSE) {
  q <- props(N); p <- q$p; g <- q$g
  if (p == 0) return(c(0, if (hetero) NA else 0))
  if (hetero) {
    bp <- 1 - sum(q$x * q$y); bb <- 1 - sum(((q$x + q$y) / 2)^2)
    d <- if (is.na(a)) -bb * log(1 - p / bp) else a * bb * ((1 - p / bp)^(-1 / a) - 1)
    return(c(d, NA))
  }
  if (is.na(a)) {
    h <- 0
    for (u in 1:3) for (w in (u + 1):4) h <- h + ((N[u, w] + N[w, u]) / q$L)^2 / (2 * g[u] * g[w])
    b <- (1 - sum(g^2)) / 2 + p^2 / (2 * h)
    w <- 1 - p / b
    c(-b * log(w), (1 - p) * p / w^2 / q$L)
  } else {
    b <- 1 - sum(g^2); w <- 1 - p / b
    c(a * b * (w^(-1 / a) - 1), (1 - p) * p * w^(-2 * (1 / a + 1)) / q$L)
  }
}
k_logdet <- function(N, comp, a) {
  F <- N / sum(N); fx <- rowSums(F); fy <- colSums(F); pi <- (fx + fy) / 2
  c(((1 - sum(pi^2)) / 3) * (0.5 * log(prod(fx * fy)) - log(det(F))), NA)
}
k_embryo <- function(kind) function(N, comp, a) {
  L <- sum(N); at <- N[A, T] + N[T, A]
  x <- at / (N[A, A] + at + N[T, T])
  y <- if (N[T, T] == L) 0 else at / (L - N[T, T])
  c(switch(kind, whole = x, expr = y, wtd = (x + y) / 2), NA)
}
# Excess identity: base counts of both sequences over all their sites.
k_testrandom <- function(ci, cj) {
  N <- pair_table(ci, cj); L <- sum(N); diffs <- L - sum(diag(N))
  cnt <- sapply(0:3, function(b) sum(ci == b) + sum(cj == b))
  c((L - diffs) / L - sum((cnt / sum(cnt))^2), NA)
}
# The composition family over the compared sites.
k_comp <- function(ci, cj, comp) {
  ok <- ci < 4 & cj < 4
  a <- tabulate(ci[ok] + 1, 4); b <- tabulate(cj[ok] + 1, 4)
  nd <- sum(ci[ok] != cj[ok])
  fa <- a / sum(a); fb <- b / sum(b)
  dif <- a != b
  S <- switch(comp,
    bhattacharya = sum(abs(fa - fb)[dif] / (fa + fb)[dif]),
    manhattan = sum(abs(fa - fb)[dif]), provosti = sum(abs(fa - fb)[dif]),
    rogers = sum((fa - fb)[dif]^2), nei1983 = sum(sqrt(fa * fb)[dif]),
    sum((a - b)[dif]^2))
  switch(comp, rogers = sqrt(S / 2), nei1983 = 1 - S, kgdisparity = max(0, S / 2 - nd), S / 2)
}

# ---- Pairwise values ----------------------------------------------------------------
lines <- character()
emit <- function(src, model, comp, a, hetero, i, j, dv) {
  lines <<- c(lines, paste(src, model, comp, fmt(if (is.na(a)) 0 else a), as.integer(hetero),
                           i - 1, j - 1, fmt(dv[1]), fmt(dv[2])))
}
dna <- as.DNAbin(tolower(aln))
ntax <- nrow(aln)
gam <- 1.5
for (i in 2:ntax) for (j in 1:(i - 1)) {
  ci <- codes[i, ]; cj <- codes[j, ]
  N <- pair_table(ci, cj)
  keep <- ci < 4 & cj < 4
  sub <- dna[c(i, j), keep]
  bf <- props(N)$g
  bfa <- c(bf[A], bf[C], bf[G], bf[T]) # ape's order a, c, g, t
  ape1 <- function(model, a = FALSE, basefreq = NULL) {
    d <- dist.dna(sub, model = model, variance = TRUE, gamma = a, pairwise.deletion = TRUE,
                  base.freq = basefreq, as.matrix = TRUE)
    c(d[2, 1], attr(d, "variance")[1])
  }
  # ape as reference (its raw and N variances are not).
  emit("ape", "raw", "none", NA, FALSE, i, j, c(ape1("raw")[1], NA))
  emit("ape", "N", "none", NA, FALSE, i, j, c(ape1("N")[1], NA))
  emit("ape", "N", "ts", NA, FALSE, i, j, c(ape1("TS")[1], NA))
  emit("ape", "N", "tv", NA, FALSE, i, j, c(ape1("TV")[1], NA))
  emit("ape", "JC69", "none", NA, FALSE, i, j, ape1("JC69"))
  emit("ape", "JC69", "none", gam, FALSE, i, j, c(ape1("JC69", gam)[1], NA))
  emit("ape", "K80", "none", NA, FALSE, i, j, ape1("K80"))
  emit("ape", "K80", "none", gam, FALSE, i, j, ape1("K80", gam))
  emit("ape", "T92", "none", NA, FALSE, i, j, ape1("T92", FALSE, bfa))
  emit("ape", "TN93", "none", NA, FALSE, i, j, ape1("TN93", FALSE, bfa))
  emit("ape", "TN93", "none", gam, FALSE, i, j, ape1("TN93", gam, bfa))
  # Hand-coded.
  for (comp in c("none", "ts", "tv", "ratio")) {
    emit("hand", "raw", comp, NA, FALSE, i, j, k_pdist(N, comp, NA))
    emit("hand", "N", comp, NA, FALSE, i, j, k_ndiff(N, comp, NA))
    for (a in c(NA, gam)) {
      emit("hand", "K80", comp, a, FALSE, i, j, k_k2p(N, comp, a))
      emit("hand", "T92", comp, a, FALSE, i, j, k_t92(N, comp, a))
      emit("hand", "T92", comp, a, TRUE, i, j, k_t92(N, comp, a, TRUE))
      emit("hand", "TN93", comp, a, FALSE, i, j, k_tn93(N, comp, a))
      emit("hand", "TN93", comp, a, TRUE, i, j, k_tn93(N, comp, a, TRUE))
    }
  }
  for (a in c(NA, gam)) {
    emit("hand", "JC69", "none", a, FALSE, i, j, k_jc(N, "none", a))
    emit("hand", "TajimaNei", "none", a, FALSE, i, j, k_tajnei(N, "none", a))
    emit("hand", "TajimaNei", "none", a, TRUE, i, j, k_tajnei(N, "none", a, TRUE))
  }
  emit("hand", "LogDet", "none", NA, FALSE, i, j, k_logdet(N))
  emit("hand", "EmbryoWhole", "none", NA, FALSE, i, j, k_embryo("whole")(N))
  emit("hand", "EmbryoExpression", "none", NA, FALSE, i, j, k_embryo("expr")(N))
  emit("hand", "EmbryoWtd", "none", NA, FALSE, i, j, k_embryo("wtd")(N))
  emit("hand", "TestRandom", "none", NA, FALSE, i, j, k_testrandom(ci, cj))
  L <- sum(N); nd <- L - sum(diag(N))
  cd <- k_comp(ci, cj, "kg")
  emit("hand", "Composition", "none", NA, FALSE, i, j, c(if (nd == 0) 0 else cd / L, 0))
  emit("hand", "DisparityIndex", "none", NA, FALSE, i, j, c(max(0, (cd - nd) / L), 0))
  for (comp in c("bhattacharya", "manhattan", "provosti", "rogers", "nei1983", "kg", "kgdisparity"))
    emit("hand", "AlleleFreq", comp, NA, FALSE, i, j, c(if (nd == 0) 0 else k_comp(ci, cj, comp) / L, 0))
}
writeLines(lines, file.path(out_dir, "nuc_pairs.txt"))

# ---- Groups and bootstrap -------------------------------------------------------------
galn <- sim_alignment(7, 150, 0.15, c(0.25, 0.25, 0.25, 0.25), 0.02, 0.01)
# An eighth sequence nearly unrelated to the others (random but for a few
# sites of the seventh): its K2P distances fail in some resamples and not in
# others, so the valid-pair and valid-replicate rules matter.
extra <- sample(c("A", "C", "G", "T"), ncol(galn), replace = TRUE)
copied <- sample.int(ncol(galn), round(0.08 * ncol(galn)))
extra[copied] <- galn[7, copied]
galn <- rbind(galn, extra)
gcodes <- codes_of(galn)
groups <- c(0, 0, 1, 1, 1, 2, 2, 0)
reps <- 40
draws <- t(replicate(reps, tabulate(sample.int(ncol(galn), ncol(galn), replace = TRUE), ncol(galn))))
INV <- -214748364.0
k2p_or_inv <- function(N) {
  q <- props(N)
  if (q$L < 1) return(INV)
  w1 <- 1 - 2 * q$P - q$Q; w2 <- 1 - 2 * q$Q
  if (w1 < 0.01 || w2 < 0.01) return(INV)
  -0.5 * log(w1) - 0.25 * log(w2)
}
dist_matrix <- function(w) {
  n <- nrow(gcodes); D <- matrix(NA, n, n)
  for (i in 2:n) for (j in 1:(i - 1)) D[i, j] <- k2p_or_inv(pair_table(gcodes[i, ], gcodes[j, ], w))
  D
}
valid <- function(x) x > INV
summaries <- function(D) {
  n <- nrow(D); ng <- max(groups) + 1
  size <- tabulate(groups + 1, ng)
  vals <- list()
  for (i in 2:n) for (j in 1:(i - 1)) vals[[sprintf("pair %d %d", i - 1, j - 1)]] <- D[i, j]
  cells <- which(lower.tri(D), arr.ind = TRUE)
  dv <- D[lower.tri(D)]
  all <- if (any(valid(dv))) mean(dv[valid(dv)]) else INV
  within <- sapply(0:(ng - 1), function(g) {
    sel <- groups[cells[, 1]] == g & groups[cells[, 2]] == g & valid(dv)
    if (any(sel)) mean(dv[sel]) else INV
  })
  for (g in 0:(ng - 1)) vals[[sprintf("within %d", g)]] <- within[g + 1]
  for (a in 1:(ng - 1)) for (b in 0:(a - 1)) {
    sel <- ((groups[cells[, 1]] == a & groups[cells[, 2]] == b) |
            (groups[cells[, 1]] == b & groups[cells[, 2]] == a)) & valid(dv)
    bm <- if (any(sel)) mean(dv[sel]) else INV
    vals[[sprintf("between %d %d", a, b)]] <- bm
    net <- bm
    if (valid(bm)) {
      if ((size[a + 1] >= 2 && !valid(within[a + 1])) || (size[b + 1] >= 2 && !valid(within[b + 1]))) net <- INV
      else {
        if (size[a + 1] >= 2) net <- net - within[a + 1] / 2
        if (size[b + 1] >= 2) net <- net - within[b + 1] / 2
      }
    }
    vals[[sprintf("net %d %d", a, b)]] <- net
  }
  mw <- if (all(valid(within))) mean(within) else INV
  vals[["overall"]] <- all
  vals[["subpops"]] <- mw
  vals[["inter"]] <- if (valid(all) && valid(mw)) all - mw else INV
  vals[["prop"]] <- if (valid(all) && valid(mw) && all != 0) (all - mw) / all else INV
  vals
}
final <- summaries(dist_matrix(rep(1, ncol(galn))))
boot <- lapply(seq_len(reps), function(r) summaries(dist_matrix(draws[r, ])))
glines <- c(paste("groups", paste(groups, collapse = " ")), paste("reps", reps))
glines <- c(glines, paste("seq", apply(galn, 1, paste, collapse = "")))
glines <- c(glines, apply(draws, 1, function(w) paste("draw", paste(w, collapse = " "))))
for (key in names(final)) {
  xs <- sapply(boot, function(b) b[[key]])
  ok <- valid(xs); r <- sum(ok)
  v <- INV
  if (r >= 25) { m1 <- mean(xs[ok]); m2 <- mean(xs[ok]^2); v <- (m2 - m1^2) * r / (r - 1) }
  glines <- c(glines, paste("value", key, fmt(final[[key]]), fmt(v)))
}
writeLines(glines, file.path(out_dir, "nuc_groups.txt"))

# ---- Maximum composite likelihood ------------------------------------------------------
maln <- sim_alignment(6, 300, 0.25, c(0.35, 0.15, 0.2, 0.3), 0.02, 0.0)
mcodes <- codes_of(maln)
writeLines(apply(maln, 1, paste, collapse = ""), file.path(out_dir, "mcl_align.txt"))
n <- nrow(mcodes)
pi_ <- c(); pj_ <- c(); P1 <- c(); P2 <- c(); Qv <- c()
comp <- matrix(0, n, 4)
for (i in 2:n) for (j in 1:(i - 1)) {
  N <- pair_table(mcodes[i, ], mcodes[j, ]); q <- props(N)
  pi_ <- c(pi_, i); pj_ <- c(pj_, j); P1 <- c(P1, q$P1); P2 <- c(P2, q$P2); Qv <- c(Qv, q$Q)
  if (j == i - 1) { comp[i, ] <- q$x; if (i == 2) comp[1, ] <- q$y }
}
fr <- colMeans(comp) # A T C G
decay <- function(x, t, gamma, a) if (gamma) (a / (a + x * t))^a else exp(-x * t)
decay_dt <- function(x, t, gamma, a) if (gamma) -x * (1 + x * t / a)^(-a - 1) else -x * exp(-x * t)
decay_dtt <- function(x, t, gamma, a) if (gamma) x^2 * (1 + x * t / a)^(-a - 2) * (a + 1) / a else x^2 * exp(-x * t)
decay_dx <- function(x, t, gamma, a) if (gamma) -t * (1 + x * t / a)^(-a - 1) else -t * exp(-x * t)
decay_dxx <- function(x, t, gamma, a) if (gamma) t^2 * (1 + x * t / a)^(-a - 2) * (a + 1) / a else t^2 * exp(-x * t)
pair_model <- function(k, K1, K2, hetero) {
  if (!hetero) {
    pR <- fr[A] + fr[G]; pY <- fr[T] + fr[C]
    return(list(A1 = 2 * fr[A] * fr[G] / pR, B1 = pR, C1 = pY, X1 = 2 * (pR * K1 + pY), DX1 = 2 * pR,
                A2 = 2 * fr[T] * fr[C] / pY, B2 = pY, C2 = pR, X2 = 2 * (pY * K2 + pR), DX2 = 2 * pY,
                A3 = 2 * pR * pY))
  }
  fi <- comp[pi_[k], ]; fj <- comp[pj_[k], ]
  Ri <- fi[A] + fi[G]; Yi <- fi[T] + fi[C]; Rj <- fj[A] + fj[G]; Yj <- fj[T] + fj[C]
  r <- (Ri + Rj) / 2; y <- (Yi + Yj) / 2; H <- Yi * Rj + Yj * Ri
  list(A1 = (fi[A] * fj[G] + fi[G] * fj[A]) / r, B1 = 1 - H / (2 * r), C1 = H / (2 * r),
       X1 = 2 * (r * K1 + y), DX1 = 2 * r,
       A2 = (fi[T] * fj[C] + fi[C] * fj[T]) / y, B2 = 1 - H / (2 * y), C2 = H / (2 * y),
       X2 = 2 * (y * K2 + r), DX2 = 2 * y, A3 = H)
}
probs <- function(m, t, gamma, a) {
  e2 <- decay(2, t, gamma, a); e2t <- decay_dt(2, t, gamma, a); e2tt <- decay_dtt(2, t, gamma, a)
  p1 <- m$A1 * (m$B1 + m$C1 * e2 - decay(m$X1, t, gamma, a))
  p2 <- m$A2 * (m$B2 + m$C2 * e2 - decay(m$X2, t, gamma, a))
  p3 <- m$A3 * (1 - e2)
  list(p = c(p1, p2, p3),
       dt = c(m$A1 * (m$C1 * e2t - decay_dt(m$X1, t, gamma, a)), m$A2 * (m$C2 * e2t - decay_dt(m$X2, t, gamma, a)), -m$A3 * e2t),
       dtt = c(m$A1 * (m$C1 * e2tt - decay_dtt(m$X1, t, gamma, a)), m$A2 * (m$C2 * e2tt - decay_dtt(m$X2, t, gamma, a)), -m$A3 * e2tt),
       dK1 = -m$A1 * decay_dx(m$X1, t, gamma, a) * m$DX1, dK11 = -m$A1 * decay_dxx(m$X1, t, gamma, a) * m$DX1^2,
       dK2 = -m$A2 * decay_dx(m$X2, t, gamma, a) * m$DX2, dK22 = -m$A2 * decay_dxx(m$X2, t, gamma, a) * m$DX2^2)
}
pair_ll <- function(r, obs) {
  o <- 1 - sum(obs); l <- 0
  for (k in 1:3) if (r$p[k] > 0) l <- l + obs[k] * log(r$p[k])
  p0 <- 1 - sum(r$p)
  l + if (p0 > 0) o * log(p0) else o
}
time_derivs <- function(r, obs) {
  o <- 1 - sum(obs); g <- 0; h <- 0; sd <- 0; sdd <- 0
  for (k in 1:3) if (r$p[k] > 0) {
    sd <- sd + r$dt[k]; sdd <- sdd + r$dtt[k]
    if (obs[k] > 0) { g <- g + obs[k] * r$dt[k] / r$p[k]; h <- h + obs[k] * (r$dtt[k] - r$dt[k]^2 / r$p[k]) / r$p[k] }
  }
  p0 <- 1 - sum(r$p)
  if (p0 > 0) { g <- g + o * (-sd) / p0; h <- h + o * ((-sdd) - sd^2 / p0) / p0 }
  c(g, h)
}
mcl_iterate <- function(hetero, gamma, a, nsites) {
  np <- length(P1)
  obs <- function(k) c(P1[k], P2[k], Qv[k])
  pA <- fr[A]; pT <- fr[T]; pC <- fr[C]; pG <- fr[G]; pR <- pA + pG; pY <- pT + pC
  d0 <- P1 + P2 + Qv; ok <- d0 > 0
  S1 <- sum(P1[ok] / d0[ok]^2); S2 <- sum(P2[ok] / d0[ok]^2); S3 <- sum(Qv[ok] / d0[ok]^2)
  K1 <- (S1 / (pA * pG)) / (S3 / (pR * pY)); K2 <- (S2 / (pT * pC)) / (S3 / (pR * pY))
  sums <- function(k) {
    fi <- comp[pi_[k], ]; fj <- comp[pj_[k], ]
    c((fi[C] + fj[C]) * (fi[T] + fj[T]), (fi[G] + fj[G]) * (fi[A] + fj[A]),
      (fi[T] + fi[C] + fj[T] + fj[C]) * (fi[A] + fi[G] + fj[A] + fj[G]))
  }
  t <- sapply(seq_len(np), function(k) {
    if (hetero) { s <- sums(k); d0[k] / (s[1] * K2 + s[2] * K1 + s[3]) }
    else d0[k] / (4 * (pR * pY + pT * pC * K2 + pA * pG * K1))
  })
  total <- function() sum(sapply(seq_len(np), function(k) pair_ll(probs(pair_model(k, K1, K2, hetero), t[k], gamma, a), obs(k))))
  prev <- total()
  tau <- 10^(floor(log10(-prev)) - 8)
  repeat {
    for (k in seq_len(np)) if (t[k] > 1e-12) {
      m <- pair_model(k, K1, K2, hetero)
      gh <- time_derivs(probs(m, t[k], gamma, a), obs(k))
      if (abs(gh[2]) <= 1e-12) next
      told <- t[k]
      tnew <- if (gh[1] / gh[2] > told) 0 else told - gh[1] / gh[2]
      if (!hetero && 4 * (pR * pY + pT * pC * K2 + pA * pG * K1) * tnew > 1) {
        gh2 <- time_derivs(probs(m, tnew, gamma, a), obs(k))
        if (abs(gh2[2]) <= 1e-12 || sqrt(abs(1 / (gh2[2] * nsites))) - sqrt(abs(1 / (gh[2] * nsites))) > abs(tnew - told))
          tnew <- told
      }
      t[k] <- tnew
    }
    G1 <- 0; H1 <- 0; G2 <- 0; H2 <- 0
    for (k in seq_len(np)) {
      o3 <- obs(k); o <- 1 - sum(o3)
      r <- probs(pair_model(k, K1, K2, hetero), t[k], gamma, a); p0 <- 1 - sum(r$p)
      if (r$p[1] > 0) { G1 <- G1 + o3[1] * r$dK1 / r$p[1]; H1 <- H1 + o3[1] * (r$dK11 - r$dK1^2 / r$p[1]) / r$p[1] }
      if (r$p[2] > 0) { G2 <- G2 + o3[2] * r$dK2 / r$p[2]; H2 <- H2 + o3[2] * (r$dK22 - r$dK2^2 / r$p[2]) / r$p[2] }
      if (p0 > 0) {
        G1 <- G1 - o * r$dK1 / p0; H1 <- H1 - o * (r$dK11 + r$dK1^2 / p0) / p0
        G2 <- G2 - o * r$dK2 / p0; H2 <- H2 - o * (r$dK22 + r$dK2^2 / p0) / p0
      }
    }
    if (H1 != 0 && abs(G1 / H1) < K1) K1 <- K1 - G1 / H1
    if (H2 != 0 && abs(G2 / H2) < K2) K2 <- K2 - G2 / H2
    K1 <- min(K1, 1000); K2 <- min(K2, 1000)
    now <- total(); delta <- now - prev; prev <- now
    if (delta < tau) break
  }
  d <- sapply(seq_len(np), function(k) {
    if (hetero) { s <- sums(k); t[k] * (s[1] * K2 + s[2] * K1 + s[3]) }
    else 4 * (pR * pY + pT * pC * K2 + pA * pG * K1) * t[k]
  })
  list(d = d, K1 = K1, K2 = K2, t = t, ll = prev)
}
# The same likelihood maximised by optim over log K1, log K2 and log t.
mcl_optim <- function(hetero, gamma, a, start) {
  np <- length(P1)
  f <- function(par) {
    K1 <- exp(par[1]); K2 <- exp(par[2]); t <- exp(par[-(1:2)])
    -sum(sapply(seq_len(np), function(k) pair_ll(probs(pair_model(k, K1, K2, hetero), t[k], gamma, a), c(P1[k], P2[k], Qv[k]))))
  }
  o <- optim(c(log(start$K1), log(start$K2), log(start$t)), f, method = "BFGS",
             control = list(reltol = 1e-14, maxit = 5000))
  K1 <- exp(o$par[1]); K2 <- exp(o$par[2]); t <- exp(o$par[-(1:2)])
  pA <- fr[A]; pT <- fr[T]; pC <- fr[C]; pG <- fr[G]; pR <- pA + pG; pY <- pT + pC
  sapply(seq_len(np), function(k) {
    if (hetero) {
      fi <- comp[pi_[k], ]; fj <- comp[pj_[k], ]
      t[k] * ((fi[C] + fj[C]) * (fi[T] + fj[T]) * K2 + (fi[G] + fj[G]) * (fi[A] + fj[A]) * K1 +
              (fi[T] + fi[C] + fj[T] + fj[C]) * (fi[A] + fi[G] + fj[A] + fj[G]))
    } else 4 * (pR * pY + pT * pC * K2 + pA * pG * K1) * t[k]
  })
}
mlines <- c()
for (hetero in c(FALSE, TRUE)) for (gamma in c(FALSE, TRUE)) {
  a <- 2.0
  it <- mcl_iterate(hetero, gamma, a, ncol(maln))
  op <- mcl_optim(hetero, gamma, a, it)
  tag <- paste(as.integer(hetero), as.integer(gamma), fmt(a))
  mlines <- c(mlines, paste("ratios", tag, fmt(it$K1), fmt(it$K2)))
  for (k in seq_along(it$d))
    mlines <- c(mlines, paste("pair", tag, pi_[k] - 1, pj_[k] - 1, fmt(it$d[k]), fmt(op[k])))
}
writeLines(mlines, file.path(out_dir, "nuc_mcl.txt"))
cat("wrote", length(lines), "pair values,", length(glines), "group lines,", length(mlines), "MCL lines\n")
