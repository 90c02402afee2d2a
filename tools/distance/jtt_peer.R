# The peer of the JTT benchmark: phangorn's dist.ml(x, model = "JTT") on one
# protein FASTA file, REPEATS times (default 1) in one process, printing for
# each run the seconds dist.ml itself took (the matrix time: reading the
# file and R's start-up left out; processor and wall seconds) and the
# distance of the last taxon to the first:
#   build/rel/bench/bench_aa_codon --write-aa /tmp/jtt.fasta 100 500
#   build/rel/bench/bench_aa_codon --jtt /tmp/jtt.fasta 1 [REPEATS]
#   Rscript tools/distance/jtt_peer.R /tmp/jtt.fasta [REPEATS]
# bench/distances_vs_r.sh runs both side by side.
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(TRUE)
x <- read.phyDat(args[1], format = "fasta", type = "AA")
repeats <- if (length(args) >= 2) as.integer(args[2]) else 1L
for (r in seq_len(repeats)) {
  t <- system.time(d <- dist.ml(x, model = "JTT"))
  cat(length(x), "taxa, d[n,1] =", format(as.matrix(d)[length(x), 1], digits = 15),
      ", cpu", format(t[["user.self"]] + t[["sys.self"]], nsmall = 3),
      ", matrix seconds", format(t[["elapsed"]], nsmall = 3), "
")
}
