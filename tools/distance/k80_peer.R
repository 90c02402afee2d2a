# The peer of the K2P benchmark: ape's dist.dna(x, "K80") on one FASTA file,
# REPEATS times (default 1) in one process, printing for each run the seconds
# dist.dna itself took (the matrix time: reading the file and R's start-up
# left out; processor and wall seconds) and the distance of the last taxon to
# the first:
#   build/rel/bench/bench_distance --write-fasta /tmp/k2p.fasta 1000 5000
#   build/rel/bench/bench_distance --k2p /tmp/k2p.fasta 1 [REPEATS]
#   Rscript tools/distance/k80_peer.R /tmp/k2p.fasta [REPEATS]
# bench/distances_vs_r.sh runs both side by side.
suppressPackageStartupMessages(library(ape))
args <- commandArgs(TRUE)
x <- read.dna(args[1], format = "fasta")
repeats <- if (length(args) >= 2) as.integer(args[2]) else 1L
for (r in seq_len(repeats)) {
  t <- system.time(d <- dist.dna(x, model = "K80"))
  cat(nrow(x), "taxa, d[n,1] =", format(as.matrix(d)[nrow(x), 1], digits = 15),
      ", cpu", format(t[["user.self"]] + t[["sys.self"]], nsmall = 3),
      ", matrix seconds", format(t[["elapsed"]], nsmall = 3), "
")
}
