# Data of the likelihood benchmark, run by hand:
#   Rscript tools/likelihood/make_bench_data.R OUT_DIR [TAXA SITES]
# Writes OUT_DIR/a.phy (sequential PHYLIP, names t1..tN) and OUT_DIR/t.nwk:
# a seeded random rooted tree and a GTR+G4 alignment simulated on it.
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
args <- commandArgs(trailingOnly = TRUE)
out_dir <- args[1]
n <- if (length(args) >= 2) as.integer(args[2]) else 100L
l <- if (length(args) >= 3) as.integer(args[3]) else 5000L
set.seed(100 + n)
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
tree <- rtree(n, rooted = TRUE, br = runif, min = 0.005, max = 0.08)
Q <- c(1.2, 4.1, 0.8, 1.1, 3.9, 1.0) # AC AG AT CG CT GT
bf <- c(0.28, 0.22, 0.24, 0.26)
g <- discrete.gamma(0.5, 4)
parts <- lapply(g, function(r) simSeq(tree, l = l %/% 4, Q = Q, bf = bf, type = "DNA", rate = r))
dat <- do.call(cbind, parts)
m <- toupper(as.character(dat))[tree$tip.label, ]
con <- file(file.path(out_dir, "a.phy"), "w")
cat(nrow(m), ncol(m), "\n", file = con)
for (i in seq_len(nrow(m))) cat(rownames(m)[i], " ", paste(m[i, ], collapse = ""), "\n", sep = "", file = con)
close(con)
write.tree(tree, file.path(out_dir, "t.nwk"))
