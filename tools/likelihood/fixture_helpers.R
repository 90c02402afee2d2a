# Helpers of the likelihood fixture generators, sourced by them.

# The tree as node pairs in post-order: taxa 0..n-1 (ape's tips 1..n), pair i
# is node n+i, the root last; lengths indexed by the child's id.
as_record <- function(tree) {
  n <- length(tree$tip.label)
  tree <- reorder(tree, "postorder")
  id <- integer(n + tree$Nnode)
  id[1:n] <- 0:(n - 1)
  blen <- numeric(2 * n - 2)
  pairs <- matrix(0L, nrow = n - 1, ncol = 2)
  next_pair <- 0L
  for (p in unique(tree$edge[, 1])) {
    rows <- which(tree$edge[, 1] == p)
    ids <- id[tree$edge[rows, 2]]
    pairs[next_pair + 1, ] <- ids
    blen[ids + 1] <- tree$edge.length[rows]
    id[p] <- n + next_pair
    next_pair <- next_pair + 1L
  }
  list(pairs = pairs, blen = blen)
}

# The "pair" and "blen" lines of a fixture case.
write_tree_lines <- function(con, tree) {
  rec <- as_record(tree)
  for (i in seq_len(nrow(rec$pairs))) cat("pair", rec$pairs[i, ], "\n", file = con)
  cat("blen", format(rec$blen, digits = 17), "\n", file = con)
}

# The "seq" lines of a fixture case, one per row of the letter matrix.
write_seq_lines <- function(con, m) {
  for (i in seq_len(nrow(m))) cat("seq", paste(m[i, ], collapse = ""), "\n", file = con)
}

# A letter matrix as sequential PHYLIP ("n l", then name, sep, sequence).
write_phylip <- function(m, path, sep = " ") {
  con <- file(path, "w")
  cat(nrow(m), ncol(m), "\n", file = con)
  for (i in seq_len(nrow(m))) cat(rownames(m)[i], sep, paste(m[i, ], collapse = ""), "\n", sep = "", file = con)
  close(con)
}

# Sites in blocks at the category rates of a gamma shape, plus invariant sites.
simulate_blocks <- function(tree, l, Q, bf, shape, inv) {
  n_inv <- round(l * inv)
  g <- discrete.gamma(shape, 4)
  per <- (l - n_inv) %/% 4
  sizes <- c(rep(per, 3), l - n_inv - 3 * per)
  parts <- mapply(function(r, s) simSeq(tree, l = s, Q = Q, bf = bf, type = "DNA", rate = r),
                  g, sizes, SIMPLIFY = FALSE)
  if (n_inv > 0)
    parts[[5]] <- simSeq(tree, l = n_inv, Q = Q, bf = bf, type = "DNA", rate = 0)
  m <- toupper(as.character(do.call(cbind, parts)))[tree$tip.label, ]
  m[, sample(ncol(m))]
}

# The input files of PAML's baseml in dir: the letter matrix as a.phy, the
# tree's topology (its lengths are not given) as t.nwk, and baseml.ctl with
# the three file names and then settings, the control-file lines of the
# model, clock, gamma and the rest.
write_baseml_inputs <- function(dir, m, tree, settings) {
  write_phylip(m, file.path(dir, "a.phy"), sep = "  ")
  topology <- tree
  topology$edge.length <- NULL
  cat(length(tree$tip.label), "1\n", file = file.path(dir, "t.nwk"))
  write.tree(topology, file.path(dir, "t.nwk"), append = TRUE)
  writeLines(c("seqfile = a.phy", "treefile = t.nwk", "outfile = out.txt", settings),
             file.path(dir, "baseml.ctl"))
}

# The log likelihood that baseml reaches from those inputs, from the
# "lnL(ntime: ..." line of its output file.
run_baseml <- function(m, tree, settings) {
  dir <- tempfile("baseml")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  write_baseml_inputs(dir, m, tree, settings)
  old <- setwd(dir)
  on.exit(setwd(old), add = TRUE, after = FALSE)
  system2(Sys.which("baseml"), "baseml.ctl", stdout = FALSE, stderr = FALSE)
  line <- grep("^lnL\\(", readLines("out.txt"), value = TRUE)[1]
  as.numeric(sub("^lnL\\(.*\\): *(-?[0-9.]+).*", "\\1", line))
}
