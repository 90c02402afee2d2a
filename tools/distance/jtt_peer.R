# The peer of the JTT benchmark: phangorn's dist.ml(x, model = "JTT") on one
# protein FASTA file, timed as a whole process beside ours on the same file,
# and printing the seconds dist.ml itself took:
#   build/rel/bench/bench_aa_codon --write-aa /tmp/jtt.fasta 100 500
#   build/rel/bench/bench_aa_codon --jtt /tmp/jtt.fasta 1
#   Rscript tools/distance/jtt_peer.R /tmp/jtt.fasta
# Both print the distance of the last taxon to the first.
suppressPackageStartupMessages(library(phangorn))
x <- read.phyDat(commandArgs(TRUE)[1], format = "fasta", type = "AA")
t <- system.time(d <- as.matrix(dist.ml(x, model = "JTT")))
cat(length(x), "taxa, d[n,1] =", format(d[length(x), 1], digits = 15),
    ", matrix seconds", format(t[["elapsed"]], nsmall = 3), "\n")
