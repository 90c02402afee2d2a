#!/usr/bin/env bash
# The alignment grid's exports read back by the field's tools. Run by hand
# from the project root, after building the test tree:
#
#   tools/alignment/make_grid_export_fixtures.sh build/test/tests/zelk_alignment_tests
#
# The test binary writes its FASTA and NEXUS exports of a fixed 40 x 150
# alignment to tests/data/alignment/grid_export.{fas,nex}; Biopython's
# AlignIO (/usr/bin/python3) and R's ape (read.FASTA, read.nexus.data) read
# them back, and what they read is written to grid_export_readback.tsv
# (peer, name, sequence), which the test compares with the grid.
#
# ape's read.nexus.data takes a taxon's whole sequence on the line of its
# name; the export writes the name on a line of its own and the data in
# lines of 60, so ape refuses the file. Its message is kept in the table as
# a comment line.
set -euo pipefail
binary=$1
data=tests/data/alignment
ZELK_ALIGNMENT_WRITE_EXPORTS=1 "$binary" \
  --gtest_filter=GridFiles.ExportsAreReadBackByBiopythonAndApe >/dev/null
out=$data/grid_export_readback.tsv
echo "# peer	name	sequence (tools/alignment/make_grid_export_fixtures.sh)" >"$out"
/usr/bin/python3 - "$data" >>"$out" <<'PY'
import sys
from Bio import AlignIO
data = sys.argv[1]
for fmt, ext in (("fasta", "fas"), ("nexus", "nex")):
    alignment = AlignIO.read(f"{data}/grid_export.{ext}", fmt)
    for record in alignment:
        name = record.description if fmt == "fasta" else record.id
        print(f"biopython_{fmt}\t{name}\t{record.seq}")
PY
Rscript - "$data" >>"$out" <<'R'
suppressPackageStartupMessages(library(ape))
data <- commandArgs(trailingOnly = TRUE)[1]
fasta <- as.character(read.FASTA(file.path(data, "grid_export.fas")))
for (name in names(fasta))
  cat(sprintf("ape_fasta\t%s\t%s\n", name, paste(fasta[[name]], collapse = "")))
nexus <- tryCatch(read.nexus.data(file.path(data, "grid_export.nex")),
                  error = function(e) conditionMessage(e))
if (is.character(nexus)) {
  cat(sprintf("# ape read.nexus.data refuses the NEXUS export: %s\n", nexus))
} else {
  for (name in names(nexus))
    cat(sprintf("ape_nexus\t%s\t%s\n", name, paste(nexus[[name]], collapse = "")))
}
R
