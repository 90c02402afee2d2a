# Fixtures for the per-site parsimony statistics, made with R ape and phangorn:
#   Rscript tools/parsimony/make_site_stats_fixtures.R tests/data/parsimony
# Two realistic sets, each scored on its own most-parsimonious tree:
#   sites_dna   50 taxa x 1000 nucleotide sites: GTR with gamma rates (shape
#               0.5, four categories), indels as runs of gaps shared by a clade,
#               N cells, partial ambiguity codes (R Y M K S W) and one column
#               of gaps only.
#   sites_aa    44 taxa x 520 amino-acid sites (WAG, gamma rates), indels, X
#               cells and the partial codes B and Z.
# Files (tab separated):
#   <set>.seqs  name, sequence
#   <set>.tree  the MP tree (parsimony ratchet, then rooted on the first taxon
#               and resolved), without lengths; then its Fitch length
#   <set>.site  per site: parsimony(tree, data, site = "site"); then
#               CI(tree, clean, sitewise = TRUE) and RI(tree, clean, sitewise =
#               TRUE), where clean is the data with every partial ambiguity code
#               replaced by missing data (N or X); then the same two on the
#               data as they are. NaN where phangorn divides 0 by 0.
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[1] else "tests/data/parsimony"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

num <- function(x) ifelse(is.nan(x), "NaN", sprintf("%.17g", x))

# Sites evolved with gamma rates: one block per rate category, then shuffled.
evolve <- function(tree, sites, type, ...) {
  rates <- discrete.gamma(0.5, 4)
  per <- rep(sites %/% 4, 4)
  per[1] <- per[1] + sites - sum(per)
  blocks <- lapply(1:4, function(k) {
    as.character(simSeq(tree, l = per[k], type = type, rate = rates[k], ...))
  })
  m <- do.call(cbind, blocks)
  m[, sample(ncol(m))]
}

# Indels: runs of 1 to 12 sites gapped in every taxon of a random clade.
indels <- function(m, tree, events) {
  n <- length(tree$tip.label)
  for (e in seq_len(events)) {
    node <- sample((n + 1):(n + tree$Nnode), 1)
    taxa <- tree$tip.label[Descendants(tree, node, type = "tips")[[1]]]
    start <- sample(ncol(m), 1)
    cols <- start:min(ncol(m), start + sample(0:11, 1))
    m[taxa, cols] <- "-"
  }
  m
}

sprinkle <- function(m, codes, share) {
  cells <- sample(length(m), round(share * length(m)))
  m[cells] <- sample(codes, length(cells), replace = TRUE)
  m
}

mp_tree <- function(d) {
  t <- pratchet(d, trace = 0, minit = 20, k = 20, all = FALSE)
  t <- optim.parsimony(t, d, trace = 0)
  t <- multi2di(t)
  t <- root(t, outgroup = names(d)[1], resolve.root = TRUE)
  t$edge.length <- NULL
  t$node.label <- NULL
  t
}

write_set <- function(name, m, type, partial, missing) {
  m <- toupper(m)
  writeLines(paste(rownames(m), apply(m, 1, paste, collapse = ""), sep = "\t"),
             file.path(out, paste0(name, ".seqs")))
  d <- phyDat(m, type = type)
  clean <- m
  clean[clean %in% partial] <- missing
  dc <- phyDat(clean, type = type)
  t <- mp_tree(d)
  writeLines(paste(write.tree(t), parsimony(t, d), sep = "\t"),
             file.path(out, paste0(name, ".tree")))
  len <- parsimony(t, d, site = "site")[attr(d, "index")]
  rows <- paste(len,
                num(CI(t, dc, sitewise = TRUE)), num(RI(t, dc, sitewise = TRUE)),
                num(CI(t, d, sitewise = TRUE)), num(RI(t, d, sitewise = TRUE)), sep = "\t")
  writeLines(rows, file.path(out, paste0(name, ".site")))
}

set.seed(20261217)
tr <- rtree(50)
tr$edge.length <- tr$edge.length * 0.12
dna <- evolve(tr, 1000, "DNA", Q = c(1, 4, 1, 1, 4, 1), bf = c(0.3, 0.2, 0.2, 0.3))
dna <- indels(dna, tr, 35)
dna <- sprinkle(dna, "n", 0.02)
dna <- sprinkle(dna, c("r", "y", "m", "k", "s", "w"), 0.015)
dna[, 700] <- "-"
write_set("sites_dna", dna, "DNA", c("R", "Y", "M", "K", "S", "W"), "N")

set.seed(20261218)
tr <- rtree(44)
tr$edge.length <- tr$edge.length * 0.15
aa <- evolve(tr, 520, "AA", model = "WAG")
aa <- indels(aa, tr, 20)
aa <- sprinkle(aa, "x", 0.02)
aa <- sprinkle(aa, c("b", "z"), 0.01)
write_set("sites_aa", aa, "AA", c("B", "Z"), "X")
