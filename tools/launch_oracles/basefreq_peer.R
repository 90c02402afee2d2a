# The peer of the likelihood launcher's preparation benchmark: phangorn's
# phyDat and baseFreq on one FASTA file (read with ape's read.dna), timed as a
# whole process beside ours on the same file:
#   build/clang/bench/bench_launch_ml --write-fasta /tmp/ml.fasta 1000 20000
#   build/clang/bench/bench_launch_ml --prepare /tmp/ml.fasta
#   Rscript tools/launch_oracles/basefreq_peer.R /tmp/ml.fasta
# Both print the base frequencies, A C G T (the same figures on the generated
# files, gaps and ambiguity codes included).
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
args <- commandArgs(TRUE)
x <- phyDat(read.dna(args[1], format = "fasta"), type = "DNA")
cat("base frequencies:", format(baseFreq(x), digits = 10), "\n")
