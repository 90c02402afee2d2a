# Reference values for the likelihood launcher tests: the equilibrium
# frequencies that the data-frequency models take from the examples.
#
# Run by hand from the repository root (CI never runs it):
#   /usr/bin/python3 tools/launch_oracles/export_examples.py
#   Rscript tools/launch_oracles/make_ml_fixtures.R
# Needs R with ape and phangorn (Debian: r-cran-ape, r-cran-phangorn).
# Reads tests/data/launch/examples/ and writes tests/data/launch/oracle_ml_blens.txt:
#   "tree" and the Newick text of ape's nj(dist.dna(x, "K80")) of the distinct
#   example sequences (nuc_unique.fasta), "lnl" and the log likelihood that
#     iqtree2 -s nuc.phy -te user.nwk -m HKY+G4 -T 1 -seed 1 -keep-ident
#   reports for it ("Log-likelihood of the tree"), and the program's version.
# and tests/data/launch/oracle_basefreq.txt:
#   one line per data set, "nuc" (A C G T) or "prot" (A R N D C Q E G H I L K
#   M F P S T W Y V), phangorn's baseFreq(phyDat(x)) with 17 digits.
# A state the data never shows has frequency 0 here; the likelihood models
# count it once (so that no frequency is 0) and scale the rest, so the tests
# compare the states the data shows, relative to their sum.
# No random numbers: same inputs, same file.

suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
dir <- "tests/data/launch"
ex <- file.path(dir, "examples")
fmt <- function(x) trimws(formatC(x, digits = 17, format = "g"))

nuc <- phyDat(read.dna(file.path(ex, "nuc.fasta"), format = "fasta"), type = "DNA")
prot <- phyDat(read.aa(file.path(ex, "prot.fasta"), format = "fasta"), type = "AA")
out <- c(paste("nuc", paste(fmt(baseFreq(nuc)), collapse = " ")),
         paste("prot", paste(fmt(baseFreq(prot)), collapse = " ")))
writeLines(out, file.path(dir, "oracle_basefreq.txt"))

u <- read.dna(file.path(ex, "nuc_unique.fasta"), format = "fasta")
tree <- nj(dist.dna(u, model = "K80"))
tree$edge.length <- pmax(tree$edge.length, 0)
work <- tempfile("mloracle")
dir.create(work)
write.dna(u, file.path(work, "nuc.phy"), format = "sequential", nbcol = -1, colsep = "")
write.tree(tree, file.path(work, "user.nwk"))
iqtree <- Sys.which("iqtree2")
system2(iqtree, c("-s", file.path(work, "nuc.phy"), "-te", file.path(work, "user.nwk"),
                  "-m", "HKY+G4", "-T", "1", "-seed", "1", "-keep-ident", "-quiet", "-redo"),
        stdout = FALSE, stderr = FALSE)
report <- readLines(file.path(work, "nuc.phy.iqtree"))
line <- grep("^Log-likelihood of the tree:", report, value = TRUE)
lnl <- as.numeric(sub("^Log-likelihood of the tree: *(-?[0-9.]+).*", "\\1", line))
writeLines(c(paste("version", system2(iqtree, "--version", stdout = TRUE)[1]),
             paste("tree", write.tree(tree)),
             paste("lnl", fmt(lnl))),
           file.path(dir, "oracle_ml_blens.txt"))
unlink(work, recursive = TRUE)
