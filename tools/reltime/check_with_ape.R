# ape's view of our RelTime timetrees. Run by hand from the project root on
# trees written by tools/reltime/make_bench_inputs.R (or any rooted binary
# Newick file), after building bench/reltime_cli:
#
#   Rscript tools/reltime/check_with_ape.R build/rel/bench/reltime_cli FILE.nwk...
#
# For each file it runs "reltime_cli ages FILE", reads the timetree it prints
# with ape and checks that (a) is.ultrametric(tol = 1e-9) holds, (b) ape's
# branching.times of the timetree equal our node heights within 1e-9 of the
# root height, and, for a clock-like input (ultrametric itself), (c) our
# heights equal branching.times of the input within 1e-12 of the root
# age (ape measures ages down from the root, so a young node's age carries
# the rounding of the root's depth). Prints
# one line per file and stops with an error on the first failure.
suppressPackageStartupMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2) stop("usage: check_with_ape.R RELTIME_CLI FILE.nwk...")
cli <- args[1]
for (file in args[-1]) {
  out <- system2(cli, c("ages", file), stdout = TRUE)
  newick <- sub("^newick ", "", grep("^newick ", out, value = TRUE))
  ages <- read.table(text = grep("^age ", out, value = TRUE),
                     col.names = c("tag", "a", "b", "height"), colClasses = "character")
  height <- as.numeric(ages$height)
  timetree <- read.tree(text = newick)
  root <- max(height)
  ultra <- is.ultrametric(timetree, tol = 1e-9)
  bt <- branching.times(timetree)
  node <- apply(ages[, c("a", "b")], 1, function(p) getMRCA(timetree, p))
  fromApe <- bt[as.character(node)]
  worst <- max(abs(fromApe - height)) / root
  input <- read.tree(file)
  clock <- is.ultrametric(input, tol = 1e-12)
  clockDiff <- NA
  if (clock) {
    nodeIn <- apply(ages[, c("a", "b")], 1, function(p) getMRCA(input, p))
    btIn <- branching.times(input)[as.character(nodeIn)]
    clockDiff <- max(abs(btIn - height)) / max(btIn)
  }
  cat(sprintf("%s: %d taxa, ultrametric(1e-9) %s, max |ape - ours| / root %.3g%s\n",
              basename(file), Ntip(timetree), ultra, worst,
              if (clock) sprintf(", clock input: max |bt - ours| / root %.3g", clockDiff) else ""))
  if (!ultra || worst > 1e-9 || (clock && clockDiff > 1e-12)) stop("check failed for ", file)
}
