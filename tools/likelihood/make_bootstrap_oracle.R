# Bootstrap supports of IQ-TREE on a simulated set, for the ML bootstrap's
# test; run by hand:
#   Rscript tools/likelihood/make_bootstrap_oracle.R tests/data/likelihood [RUN_DIR]
# Writes bootstrap_oracle.txt: a seeded random rooted tree of 40 taxa (ape
# rtree) with short internal branches, so that supports spread between low
# and full, a GTR+G4 alignment simulated on it by phangorn's simSeq, with 1 %
# of the cells gaps or ambiguity codes, and the supports of IQ-TREE's full
# bootstrap (iqtree2 -s a.phy -m GTR+G4 -b 100), run as four independent runs
# of 25 replicates each, side by side (each ~25 replicates x 20-40 s):
#   cd RUN_DIR/full1 && nice iqtree2 -s a.phy -m GTR+G4 -b 25 -T 1 -seed 1 -quiet -redo
#   cd RUN_DIR/full2 && nice iqtree2 -s a.phy -m GTR+G4 -b 25 -T 1 -seed 2 -quiet -redo
#   cd RUN_DIR/full3 && nice iqtree2 -s a.phy -m GTR+G4 -b 25 -T 1 -seed 3 -quiet -redo
#   cd RUN_DIR/full4 && nice iqtree2 -s a.phy -m GTR+G4 -b 25 -T 1 -seed 4 -quiet -redo
# whose 4 x 25 replicate trees (a.phy.boottrees) are pooled: the replicates
# are independent resamples, so the pooled counts of 100 are the same
# estimate as one run of 100; then IQ-TREE's quick NNI search per replicate,
#   cd RUN_DIR/fast && iqtree2 -s a.phy -m GTR+G4 -b 100 -T 2 -seed 1 -fast -quiet -redo
# The generator runs these itself (the four full runs at once); with RUN_DIR
# given it keeps its runs there and reuses a finished run whose a.phy is this
# alignment. Lines "split_k full fast nj taxon...": every nontrivial split of
# the pooled full replicate trees, of the -fast ones or of 100
# neighbour-joining bootstrap trees (ape nj of dist.dna K80 with pairwise
# deletion: the kind of tree each replicate search starts from), its count in
# each, and the taxa (0-based rows of the alignment) on the side without
# taxon 0.
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "fixture_helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "tests/data/likelihood"
set.seed(20261216)
iqtree <- Sys.which("iqtree2")

n <- 40
l <- 400
shape <- 0.6
Q <- c(1.3, 4.2, 0.7, 1.0, 3.6, 1.0)
bf <- c(0.29, 0.21, 0.23, 0.27)
tree <- rtree(n, rooted = TRUE, br = NULL)
internal <- tree$edge[, 2] > n
tree$edge.length <- ifelse(internal, runif(nrow(tree$edge), 0.002, 0.03),
                           runif(nrow(tree$edge), 0.02, 0.15))
g <- discrete.gamma(shape, 4)
per <- l %/% 4
sizes <- c(rep(per, 3), l - 3 * per)
parts <- mapply(function(r, s) simSeq(tree, l = s, Q = Q, bf = bf, type = "DNA", rate = r),
                g, sizes, SIMPLIFY = FALSE)
m <- toupper(as.character(do.call(cbind, parts)))[tree$tip.label, ]
m <- m[, sample(ncol(m))]
cells <- sample(length(m), round(length(m) * 0.01))
m[cells] <- sample(c("-", "-", "N", "R", "Y", "K", "M", "S", "W"), length(cells), replace = TRUE)

run_dir <- if (length(args) >= 2) args[2] else tempfile("bootoracle")
dir.create(run_dir, showWarnings = FALSE, recursive = TRUE)
write_phylip(m, file.path(run_dir, "a.phy"))
# The IQ-TREE runs that are not finished yet, started together; a run is
# finished when it holds this alignment and all its replicate trees.
finished <- function(sub, reps) {
  d <- file.path(run_dir, sub)
  f <- file.path(d, "a.phy.boottrees")
  file.exists(f) && unname(tools::md5sum(file.path(d, "a.phy")) ==
                             tools::md5sum(file.path(run_dir, "a.phy"))) &&
    length(readLines(f)) == reps
}
iq_runs <- list(full1 = c("nice", iqtree, "-s a.phy -m GTR+G4 -b 25 -T 1 -seed 1"),
                full2 = c("nice", iqtree, "-s a.phy -m GTR+G4 -b 25 -T 1 -seed 2"),
                full3 = c("nice", iqtree, "-s a.phy -m GTR+G4 -b 25 -T 1 -seed 3"),
                full4 = c("nice", iqtree, "-s a.phy -m GTR+G4 -b 25 -T 1 -seed 4"),
                fast = c(iqtree, "-s a.phy -m GTR+G4 -b 100 -T 2 -seed 1 -fast"))
iq_reps <- c(full1 = 25, full2 = 25, full3 = 25, full4 = 25, fast = 100)
todo <- Filter(function(sub) !finished(sub, iq_reps[[sub]]), names(iq_runs))
if (length(todo) > 0) {
  for (sub in todo) {
    dir.create(file.path(run_dir, sub), showWarnings = FALSE)
    file.copy(file.path(run_dir, "a.phy"), file.path(run_dir, sub, "a.phy"), overwrite = TRUE)
  }
  full <- grep("^full", todo, value = TRUE)
  line <- function(sub) paste0("(cd ", shQuote(file.path(run_dir, sub)), " && ",
                               paste(iq_runs[[sub]], collapse = " "), " -quiet -redo >/dev/null 2>&1)")
  if (length(full) > 0)
    system2("sh", c("-c", shQuote(paste(paste(sapply(full, line), "&", collapse = " "), "wait"))))
  if ("fast" %in% todo) system2("sh", c("-c", shQuote(line("fast"))))
  stopifnot(all(sapply(names(iq_runs), function(sub) finished(sub, iq_reps[[sub]]))))
}
# The nontrivial splits of a set of trees and their counts, each as the
# sorted rows on the side without taxon 0, keyed by that text.
split_counts <- function(trees) {
  trees <- .compressTipLabel(trees)
  sp <- as.splits(trees)
  counts <- attr(sp, "weights")
  rows <- match(attr(sp, "labels"), rownames(m)) - 1
  found <- list()
  # The same split may come in both orientations: add them up.
  for (i in seq_along(sp)) {
    side <- sort(rows[sp[[i]]])
    if (0 %in% side) side <- setdiff(0:(n - 1), side)
    if (length(side) < 2 || length(side) > n - 2) next
    key <- paste(side, collapse = " ")
    found[[key]] <- (if (is.null(found[[key]])) 0 else found[[key]]) + counts[i]
  }
  found
}
read_boots <- function(subs) {
  trees <- do.call(c, lapply(subs, function(sub) read.tree(file.path(run_dir, sub, "a.phy.boottrees"))))
  stopifnot(length(trees) == 100)
  trees
}
iq_full <- split_counts(read_boots(c("full1", "full2", "full3", "full4")))
iq_fast <- split_counts(read_boots("fast"))
# Neighbour-joining trees of the same kind of resamples: the start of every
# replicate search.
x <- as.DNAbin(tolower(m))
nj_trees <- lapply(1:100, function(i) {
  nj(dist.dna(x[, sample(ncol(x), replace = TRUE)], model = "K80", pairwise.deletion = TRUE))
})
class(nj_trees) <- "multiPhylo"
nj_counts <- split_counts(nj_trees)
out <- file(file.path(out_dir, "bootstrap_oracle.txt"), "w")
cat("# made by tools/likelihood/make_bootstrap_oracle.R; phangorn", format(packageVersion("phangorn")),
    ";", system2(iqtree, "--version", stdout = TRUE)[1], "\n", file = out)
cat("case boot40\n", file = out)
cat("states 4\n", file = out)
write_tree_lines(out, tree)
write_seq_lines(out, m)
keys <- union(union(names(iq_full), names(iq_fast)), names(nj_counts))
count_of <- function(set, key) if (is.null(set[[key]])) 0 else set[[key]]
for (k in seq_along(keys))
  cat(paste0("split_", k), count_of(iq_full, keys[k]), count_of(iq_fast, keys[k]),
      count_of(nj_counts, keys[k]), keys[k], "\n", file = out)
cat("end\n", file = out)
close(out)
if (length(args) < 2) unlink(run_dir, recursive = TRUE)
