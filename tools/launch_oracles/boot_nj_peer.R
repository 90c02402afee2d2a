# The peer of the launcher's NJ bootstrap benchmark: ape's boot.phylo with
# nj(dist.dna(y, "K80")) on one FASTA file, timed as a whole process beside
# ours on the same file:
#   build/rel/bench/bench_launch_nj --write-fasta /tmp/nj.fasta 500 5000
#   build/rel/bench/bench_launch_nj --launch /tmp/nj.fasta 100
#   Rscript tools/launch_oracles/boot_nj_peer.R /tmp/nj.fasta 100
# Both print the support of one interior branch.
suppressPackageStartupMessages(library(ape))
args <- commandArgs(TRUE)
x <- read.dna(args[1], format = "fasta")
f <- function(y) nj(dist.dna(y, model = "K80"))
tr <- f(x)
set.seed(4646)
b <- boot.phylo(tr, x, f, B = as.integer(args[2]), quiet = TRUE)
cat("support of the first interior branch:", b[2], "\n")
