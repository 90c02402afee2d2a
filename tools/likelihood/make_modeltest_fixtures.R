# Model-test references on a fixed topology, run by hand:
#   Rscript tools/likelihood/make_modeltest_fixtures.R tests/data/likelihood
# Writes modeltest_oracles.txt with two seeded sets (phangorn simSeq on ape
# rtree): dna10 (10 taxa x 1,000 sites, GTR with gamma rates and invariant
# sites) and aa6 (6 taxa x 150 sites, WAG). For each candidate the lnL of
#   iqtree2 -s a.phy -te t.nwk -m TESTONLY -mset JC,K2P,HKY,TN,GTR
#           -mrate E,I,G,I+G -T 1 -seed 1            (dna10)
#   iqtree2 -s a.phy -te t.nwk -m TESTONLY -mset Dayhoff,JTT,WAG,LG
#           -mrate E,I,G,I+G -mfreq FU,F -T 1 -seed 1  (aa6)
# (the model table of its log) and of phangorn
#   modelTest(pml(tree, dat), model = c("JC", "K80", "HKY", "TrN", "GTR"), k = 4)
#   modelTest(pml(tree, dat), model = c("WAG", "LG"), k = 4)
# (phangorn fits the frequencies of HKY, TrN and GTR; it has no +F here).
# Keys are the engine's names: lnl_iqtree.<model> and lnl_phangorn.<model>.
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "fixture_helpers.R"))

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "tests/data/likelihood"
set.seed(20261218)
iqtree <- Sys.which("iqtree2")

run_iqtree <- function(m, tree, extra) {
  dir <- tempfile("modeltest")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  write_phylip(m, file.path(dir, "a.phy"))
  write.tree(tree, file.path(dir, "t.nwk"))
  system2(iqtree, c("-s", file.path(dir, "a.phy"), "-te", file.path(dir, "t.nwk"), "-m", "TESTONLY",
                    extra, "-T", "1", "-seed", "1", "-quiet", "-redo"), stdout = FALSE, stderr = FALSE)
  log <- readLines(file.path(dir, "a.phy.log"))
  rows <- grep("^ *[0-9]+ +[A-Z][A-Za-z0-9+]* +[0-9.]+ +[0-9]+ ", log, value = TRUE)
  fields <- strsplit(trimws(rows), " +")
  lnl <- sapply(fields, function(f) -as.numeric(f[3]))
  names(lnl) <- sapply(fields, function(f) f[2])
  lnl
}

seq_matrix <- function(dat, tree) toupper(as.character(dat))[tree$tip.label, ]

write_set <- function(con, name, states, tree, m, values) {
  cat("case", name, "\n", file = con)
  cat("states", states, "\n", file = con)
  write_tree_lines(con, tree)
  write_seq_lines(con, m)
  for (k in names(values)) cat(k, format(values[[k]], digits = 17), "\n", file = con)
  cat("end\n", file = con)
}

out <- file(file.path(out_dir, "modeltest_oracles.txt"), "w")
cat("# made by tools/likelihood/make_modeltest_fixtures.R; phangorn", format(packageVersion("phangorn")),
    ";", system2(iqtree, "--version", stdout = TRUE)[1], "\n", file = out)

# DNA: the engine's names of the iqtree2 and phangorn candidates.
tree <- rtree(10, rooted = TRUE, br = runif, min = 0.03, max = 0.3)
Q <- c(1.3, 4.2, 0.7, 1.1, 3.1, 1)
bf <- c(0.32, 0.18, 0.22, 0.28)
g <- discrete.gamma(0.6, 4)
parts <- lapply(g, function(r) simSeq(tree, l = 200, Q = Q, bf = bf, type = "DNA", rate = r))
parts[[5]] <- simSeq(tree, l = 200, Q = Q, bf = bf, type = "DNA", rate = 0)
dat <- do.call(cbind, parts)
m <- seq_matrix(dat, tree)
iq <- run_iqtree(m, tree, c("-mset", "JC,K2P,HKY,TN,GTR", "-mrate", "E,I,G,I+G"))
mt <- modelTest(pml(tree, phyDat(m, type = "DNA")), model = c("JC", "K80", "HKY", "TrN", "GTR"),
                k = 4, control = pml.control(trace = 0))
values <- list()
for (row in list(c("GTR", "GTR+F", "GTR"), c("TN93", "TN+F", "TrN"), c("HKY", "HKY+F", "HKY"),
                 c("K2", "K2P", "K80"), c("JC", "JC", "JC"))) {
  for (v in list(c("", "", ""), c("+I", "+I", "+I"), c("+G", "+G4", "+G(4)"),
                 c("+G+I", "+I+G4", "+G(4)+I"))) {
    ours <- paste0(row[1], v[1])
    values[[paste0("lnl_iqtree.", ours)]] <- iq[[paste0(row[2], v[2])]]
    values[[paste0("lnl_phangorn.", ours)]] <- mt$logLik[mt$Model == paste0(row[3], v[3])]
  }
}
write_set(out, "dna10", 4, tree, m, values)

# Protein.
tree <- rtree(6, rooted = TRUE, br = runif, min = 0.05, max = 0.4)
dat <- simSeq(tree, l = 150, type = "AA", model = "WAG")
m <- seq_matrix(dat, tree)
iq <- run_iqtree(m, tree, c("-mset", "Dayhoff,JTT,WAG,LG", "-mrate", "E,I,G,I+G", "-mfreq", "FU,F"))
mt <- modelTest(pml(tree, phyDat(m, type = "AA")), model = c("WAG", "LG"), k = 4,
                control = pml.control(trace = 0))
values <- list()
for (row in c("Dayhoff", "JTT", "WAG", "LG")) {
  for (v in list(c("", ""), c("+I", "+I"), c("+G", "+G4"), c("+G+I", "+I+G4"), c("+F", "+F"),
                 c("+I+F", "+F+I"), c("+G+F", "+F+G4"), c("+G+I+F", "+F+I+G4"))) {
    values[[paste0("lnl_iqtree.", row, v[1])]] <- iq[[paste0(row, v[2])]]
  }
  if (row %in% c("WAG", "LG"))
    for (v in list(c("", ""), c("+I", "+I"), c("+G", "+G(4)"), c("+G+I", "+G(4)+I")))
      values[[paste0("lnl_phangorn.", row, v[1])]] <- mt$logLik[mt$Model == paste0(row, v[2])]
}
write_set(out, "aa6", 20, tree, m, values)
close(out)
