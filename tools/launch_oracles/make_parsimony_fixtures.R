# Reference values of the parsimony launcher tests, from the distinct example
# sequences (tests/data/launch/examples/nuc_unique.fasta) and the simulated
# set (tests/data/launch/sim60.fasta), both written by make_fixtures.R.
#
# Run by hand from the repository root (CI never runs it):
#   Rscript tools/launch_oracles/make_parsimony_fixtures.R
# Needs R with ape (5.7) and phangorn (2.11.1) (Debian: r-cran-ape,
# r-cran-phangorn). Writes, under tests/data/launch/:
#   mp12.fasta            taxa 1-12 of sim60, sites 1-100: a small set with
#                         two most parsimonious trees
#   oracle_parsimony.txt  lines of "tag value ...":
#     bounds LB UB        phangorn's (internal) lowerBound and upperBound of
#                         nuc_unique (so any
#                         tree of length L has CI = LB / L and
#                         RI = (UB - L) / (UB - LB), as phangorn's CI and RI)
#     best L              the shortest length pratchet finds (seeded)
#     user NEWICK         a user tree: nj(dist.dna(x, "K80")) of nuc_unique
#     user_scores L CI RI parsimony, CI and RI of that tree
#     bab L COUNT         bab(mp12): the most parsimonious length and the
#                         number of trees
#     bab_tree SPLITS     one line per tree: its splits, each the sorted taxon
#                         names of the side without the first taxon joined by
#                         ",", the splits sorted and joined by " "
# Same inputs, same files (pratchet is seeded).

suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
dir <- "tests/data/launch"
fmt <- function(x) formatC(x, digits = 17, format = "g")

x <- read.dna(file.path(dir, "examples", "nuc_unique.fasta"), format = "fasta")
dat <- phyDat(x, type = "DNA")
w <- attr(dat, "weight")
lines <- c(paste("bounds", sum(w * phangorn:::lowerBound(dat)),
                 sum(w * phangorn:::upperBound(dat))))
set.seed(20261218)
best <- pratchet(dat, trace = 0, minit = 50, k = 20)
lines <- c(lines, paste("best", parsimony(best, dat)))

user <- nj(dist.dna(x, model = "K80"))
user$edge.length <- NULL
lines <- c(lines, paste("user", write.tree(user)),
           paste("user_scores", parsimony(user, dat), fmt(CI(user, dat)), fmt(RI(user, dat))))

sim <- read.dna(file.path(dir, "sim60.fasta"), format = "fasta")
small <- sim[1:12, 1:100]
write.dna(small, file.path(dir, "mp12.fasta"), format = "fasta", colsep = "", nbcol = -1)
sdat <- phyDat(small, type = "DNA")
trees <- bab(sdat)
stopifnot(length(trees) > 0)
trees <- .uncompressTipLabel(trees)
names12 <- rownames(small)
split_text <- function(tr) {
  tr <- unroot(tr)
  parts <- prop.part(tr)
  out <- character()
  for (p in parts) {
    side <- sort(attr(parts, "labels")[p])
    if (names12[1] %in% side) side <- sort(setdiff(names12, side))
    if (length(side) >= 2 && length(side) <= length(names12) - 2)
      out <- c(out, paste(side, collapse = ","))
  }
  paste(sort(unique(out)), collapse = " ")
}
lines <- c(lines, paste("bab", parsimony(trees[[1]], sdat), length(trees)))
for (tr in trees) lines <- c(lines, paste("bab_tree", split_text(tr)))
writeLines(lines, file.path(dir, "oracle_parsimony.txt"))
