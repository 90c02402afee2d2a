# Reference p-values of the molecular-clock test, run by hand:
#   Rscript tools/likelihood/make_clocktest_pvalues.R tests/data/likelihood
# Writes clocktest_pvalues.txt: one line per case, "lnl_without lnl_with taxa
# clocks p" with p = pchisq(2 * D, df, lower.tail = FALSE), D = lnl_without -
# lnl_with and df = taxa - 1 - clocks.
args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "tests/data/likelihood"
set.seed(20261218)
cases <- data.frame(
  without = c(-1000, -5000.25, -2345.5, -800, -12000, -3000),
  with = c(-1020, -5003.75, -2346, -801.5, -12100.125, -3000.001),
  taxa = c(20, 8, 40, 5, 100, 12),
  clocks = c(1, 1, 1, 1, 1, 1)
)
# A few random cases too: small and large statistics, few and many taxa.
for (i in 1:6) {
  taxa <- sample(4:100, 1)
  without <- -runif(1, 500, 20000)
  cases <- rbind(cases, data.frame(without = without, with = without - rexp(1, 1 / (taxa / 2)),
                                   taxa = taxa, clocks = 1))
}
con <- file(file.path(out_dir, "clocktest_pvalues.txt"), "w")
for (i in seq_len(nrow(cases))) {
  d <- cases$without[i] - cases$with[i]
  df <- cases$taxa[i] - 1 - cases$clocks[i]
  p <- pchisq(2 * d, df, lower.tail = FALSE)
  cat(format(cases$without[i], digits = 17), format(cases$with[i], digits = 17), cases$taxa[i],
      cases$clocks[i], format(p, digits = 17), "\n", file = con)
}
close(con)
