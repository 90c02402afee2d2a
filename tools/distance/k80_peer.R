# The peer of the K2P benchmark: ape's dist.dna(x, "K80") on one FASTA file,
# timed as a whole process beside ours on the same file:
#   build/rel/bench/bench_distance --write-fasta /tmp/k2p.fasta 1000 5000
#   build/rel/bench/bench_distance --k2p /tmp/k2p.fasta 1
#   Rscript tools/distance/k80_peer.R /tmp/k2p.fasta
# Both print the distance of the last taxon to the first.
suppressPackageStartupMessages(library(ape))
x <- read.dna(commandArgs(TRUE)[1], format = "fasta")
d <- dist.dna(x, model = "K80")
cat(nrow(x), "taxa, d[n,1] =", format(as.matrix(d)[nrow(x), 1], digits = 15), "\n")
