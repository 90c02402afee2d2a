# Reference of the query launcher's placements: one taxon of the simulated
# set is left out, the others' neighbour-joining tree is the user tree, and
# the left-out taxon is put on every edge of it in turn; each placement's
# total length is that of the ordinary least-squares lengths of phangorn's
# design matrix on the K80 distances.
#
# Run by hand from the repository root (CI never runs it):
#   Rscript tools/launch_oracles/make_query_fixtures.R
# With clustalw (2.1) and muscle (5) on PATH (Debian: clustalw, muscle) it
# also writes oracle_query_clustalw.txt and oracle_query_muscle.txt: the
# same placements with the target's distances taken, pair by pair, from the
# program's alignment of the target with each reference (K80, pairwise
# deletion):
#   clustalw -infile=pair.fa -outfile=pair.aln -output=fasta
#   muscle -align pair.fa -output pair.aln
# Needs R with ape (5.7) and phangorn (2.11.1) (Debian: r-cran-ape,
# r-cran-phangorn). Reads tests/data/launch/sim60.fasta (written by
# make_fixtures.R) and writes tests/data/launch/oracle_query.txt:
#   target NAME       the left-out taxon (drawn with set.seed(47))
#   tree NEWICK       the user tree: the topology of nj(dist.dna(rest, "K80"))
#   placements N      the number of edges of that tree
#   length V          one line per placement, the total OLS length of the
#                     tree with the target bound to that edge (ape's
#                     bind.tree of a one-tip tree, which is what a bind.tip
#                     does; b = solve(crossprod(X), crossprod(X, d)),
#                     X = designTree(tree)), in increasing order
# In oracle_query.txt the target's distances are those of the columns as
# they stand (dist.dna of the whole set).

suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
dir <- "tests/data/launch"
fmt <- function(x) formatC(x, digits = 17, format = "g")

x <- read.dna(file.path(dir, "sim60.fasta"), format = "fasta")
set.seed(47)
k <- sample(nrow(x), 1)
target <- rownames(x)[k]
D <- as.matrix(dist.dna(x, model = "K80"))
refs <- rownames(x)[-k]
tree <- nj(as.dist(D[refs, refs]))
topology <- tree
topology$edge.length <- NULL
# Unit lengths: the tip is bound half-way along each edge.
unit <- tree
unit$edge.length <- rep(1, nrow(unit$edge))
tip <- structure(list(edge = matrix(c(2L, 1L), 1, 2), tip.label = target, edge.length = 1,
                      Nnode = 1L), class = "phylo")
placements <- function(D) {
  totals <- sapply(seq_len(nrow(unit$edge)), function(e) {
    placed <- bind.tree(unit, tip, where = unit$edge[e, 2], position = 0.5)
    stopifnot(Ntip(placed) == Ntip(unit) + 1, !is.rooted(placed))
    placed$edge.length <- NULL
    X <- designTree(placed)
    d <- as.dist(D[placed$tip.label, placed$tip.label])
    b <- solve(crossprod(X), crossprod(X, as.vector(d)))
    sum(b)
  })
  sort(totals)
}
write_reference <- function(D, file) {
  totals <- placements(D)
  lines <- c(paste("target", target), paste("tree", write.tree(topology)),
             paste("placements", length(totals)), paste("length", fmt(totals)))
  writeLines(lines, file.path(dir, file))
}
write_reference(D, "oracle_query.txt")

# The target's distances from a program's pairwise alignments.
letters <- as.character(x)
seq_text <- function(i) paste(toupper(letters[i, ]), collapse = "")
aligned_distances <- function(run) {
  tmp <- tempfile()
  dir.create(tmp)
  on.exit(unlink(tmp, recursive = TRUE))
  Dq <- D
  for (r in refs) {
    input <- file.path(tmp, "pair.fa")
    output <- file.path(tmp, "pair.aln")
    writeLines(c(">target", seq_text(k), ">ref", seq_text(which(rownames(x) == r))), input)
    run(input, output)
    a <- read.dna(output, format = "fasta")
    dq <- dist.dna(a[c("target", "ref"), ], model = "K80", pairwise.deletion = TRUE)[1]
    Dq[target, r] <- Dq[r, target] <- dq
  }
  Dq
}
if (nzchar(Sys.which("clustalw"))) {
  write_reference(aligned_distances(function(i, o) {
    system2("clustalw", c(paste0("-infile=", i), paste0("-outfile=", o), "-output=fasta"),
            stdout = FALSE)
  }), "oracle_query_clustalw.txt")
}
if (nzchar(Sys.which("muscle"))) {
  write_reference(aligned_distances(function(i, o) {
    system2("muscle", c("-align", i, "-output", o), stdout = FALSE, stderr = FALSE)
  }), "oracle_query_muscle.txt")
}
