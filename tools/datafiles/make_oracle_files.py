#!/usr/bin/python3
"""Writes FASTA and NEXUS files of seeded random alignments with two
independent tools, for the reader tests in tests/datafiles/.

Run by hand from the project root (needs Debian's python3-biopython and R
with the ape package; CI needs neither):

    /usr/bin/python3 tools/datafiles/make_oracle_files.py

Output, in tests/data/oracle/:
  <set>.tsv                  the alignment the tools were given: name TAB sequence
  biopython_<set>.fas        Bio.SeqIO.write(records, path, "fasta")
  biopython_<set>.nex        Bio.AlignIO.write(alignment, path, "nexus")
  ape_<set>.fas              ape::write.FASTA(as.DNAbin / as.AAbin)
  ape_<set>.nex              ape::write.nexus.data(format = "dna" / "protein")
  ape_<set>_interleaved.nex  the same with interleaved = TRUE, charsperline = 40
"""
import os
import random
import subprocess
import sys

from Bio import AlignIO, SeqIO
from Bio.Align import MultipleSeqAlignment
from Bio.Seq import Seq
from Bio.SeqRecord import SeqRecord

OUT = os.path.join("tests", "data", "oracle")
SEED = 18


def alignment(rng, alphabet, taxa, sites, gap_rate):
    first = [rng.choice(alphabet) for _ in range(sites)]
    rows = []
    for t in range(taxa):
        row = []
        for s in range(sites):
            r = rng.random()
            if t and r < gap_rate:
                row.append("-")
            elif t and r < 0.4:
                row.append(rng.choice(alphabet))
            else:
                row.append(first[s])
        rows.append("".join(row))
    # Names the tools write as they are (no blanks: ape does not quote them).
    names = ["Taxon_%d" % (t + 1) if t % 2 else "sp.%d-x" % (t + 1) for t in range(taxa)]
    return list(zip(names, rows))


def write_tsv(path, aln):
    with open(path, "w", newline="\n") as f:
        for name, seq in aln:
            f.write("%s\t%s\n" % (name, seq))


def write_biopython(stem, aln, molecule):
    records = [SeqRecord(Seq(seq), id=name, description="",
                         annotations={"molecule_type": molecule}) for name, seq in aln]
    SeqIO.write(records, os.path.join(OUT, "biopython_%s.fas" % stem), "fasta")
    AlignIO.write(MultipleSeqAlignment(records),
                  os.path.join(OUT, "biopython_%s.nex" % stem), "nexus")


R_SCRIPT = r"""
library(ape)
args <- commandArgs(trailingOnly = TRUE)
tsv <- args[1]; out <- args[2]; stem <- args[3]; kind <- args[4]
t <- read.delim(tsv, header = FALSE, colClasses = "character")
x <- setNames(lapply(t[[2]], function(s) strsplit(tolower(s), "")[[1]]), t[[1]])
if (kind == "dna") {
  write.FASTA(as.DNAbin(x), file.path(out, paste0("ape_", stem, ".fas")))
} else {
  write.FASTA(as.AAbin(lapply(x, toupper)), file.path(out, paste0("ape_", stem, ".fas")))
}
write.nexus.data(x, file.path(out, paste0("ape_", stem, ".nex")), format = kind)
write.nexus.data(x, file.path(out, paste0("ape_", stem, "_interleaved.nex")), format = kind,
                 interleaved = TRUE, charsperline = 40)
"""


def write_ape(stem, kind):
    script = os.path.join(OUT, ".ape.R")
    with open(script, "w") as f:
        f.write(R_SCRIPT)
    try:
        subprocess.run(["Rscript", script, os.path.join(OUT, stem + ".tsv"), OUT, stem, kind],
                       check=True)
    finally:
        os.remove(script)


def main():
    if not os.path.isdir("tests"):
        sys.exit("run from the project root")
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(SEED)
    sets = [
        ("nuc", alignment(rng, "ACGT", 6, 150, 0.05), "DNA", "dna"),
        ("prot", alignment(rng, "ACDEFGHIKLMNPQRSTVWY", 5, 97, 0.05), "protein", "protein"),
    ]
    for stem, aln, molecule, kind in sets:
        write_tsv(os.path.join(OUT, stem + ".tsv"), aln)
        write_biopython(stem, aln, molecule)
        write_ape(stem, kind)


if __name__ == "__main__":
    main()
