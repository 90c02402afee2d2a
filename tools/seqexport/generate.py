#!/usr/bin/python3
"""Reads the committed sequence exports with independent tools.

Run by hand from the repository root, after the export test has rewritten the
exports (ZELK_UPDATE_SEQEXPORT=tests/data/seqexport zelk_core_tests
--gtest_filter='SeqExport*'):
    /usr/bin/python3 tools/seqexport/generate.py
Biopython (SeqIO, AlignIO) and R's ape (read.dna, read.nexus.data, through
Rscript) read FASTA, both NEXUS variants and PHYLIP (interleaved, relaxed
names; sequential). ape's NEXUS parser wants each name and its sequence on
one line, so it reads the interleaved NEXUS exports only. Each reader's names
and upper-cased sequences are written to tests/data/seqexport/read_back.txt,
which the C++ test compares with the fixture. CI only reads that file.
"""
import subprocess
from pathlib import Path

from Bio import AlignIO, SeqIO

DIR = Path("tests/data/seqexport")


def records(pairs):
    return "".join("%s %s\n" % (n, s.upper()) for n, s in pairs)


def biopython():
    out = {}
    out["Biopython SeqIO fasta"] = [(r.id, str(r.seq)) for r in
                                    SeqIO.parse(DIR / "fixture.fas", "fasta")]
    for f in ("fixture_data.nex", "fixture_blocks.nex", "fixture_blocks_interleaved.nex"):
        aln = AlignIO.read(DIR / f, "nexus")
        out["Biopython AlignIO nexus " + f] = [(r.id, str(r.seq)) for r in aln]
    aln = AlignIO.read(DIR / "fixture_interleaved.phy", "phylip-relaxed")
    out["Biopython AlignIO phylip-relaxed interleaved"] = [(r.id, str(r.seq)) for r in aln]
    aln = AlignIO.read(DIR / "fixture_sequential.phy", "phylip-sequential")
    out["Biopython AlignIO phylip-sequential"] = [(r.id.strip(), str(r.seq)) for r in aln]
    return out


R_SCRIPT = r"""
suppressMessages(library(ape))
show <- function(label, m) {
  cat("== ", label, "\n", sep = "")
  if (!inherits(m, "DNAbin")) {
    for (n in names(m)) cat(n, " ", toupper(paste(m[[n]], collapse = "")), "\n", sep = "")
  } else {
    m <- as.character(as.matrix(m))
    for (i in seq_len(nrow(m))) cat(rownames(m)[i], " ", toupper(paste(m[i, ], collapse = "")), "\n", sep = "")
  }
}
d <- "tests/data/seqexport/"
show("ape read.dna fasta", read.dna(paste0(d, "fixture.fas"), format = "fasta"))
show("ape read.nexus.data data block", read.nexus.data(paste0(d, "fixture_data.nex")))
show("ape read.nexus.data taxa and characters", read.nexus.data(paste0(d, "fixture_blocks_interleaved.nex")))
show("ape read.dna sequential phylip", read.dna(paste0(d, "fixture_sequential.phy"), format = "sequential"))
show("ape read.dna interleaved phylip", read.dna(paste0(d, "fixture_interleaved.phy"), format = "interleaved"))
"""


def main():
    text = ""
    for label, pairs in biopython().items():
        text += "== %s\n%s" % (label, records(pairs))
    r = subprocess.run(["Rscript", "-e", R_SCRIPT], check=True, capture_output=True, text=True)
    text += r.stdout
    (DIR / "read_back.txt").write_text(text)


if __name__ == "__main__":
    main()
