#!/usr/bin/python3
"""Fixtures of the alignment-format converter, checked against Biopython.

Run by hand from the project root:

    /usr/bin/python3 tools/datafiles/make_convert_fixtures.py

Writes tests/data/convert/: one alignment file per format and, beside each, a
".expected" file of the "name=sequence" lines that Biopython's own reader
gives for it. Biopython writes the Clustal, PHYLIP (strict interleaved,
relaxed, sequential), NEXUS, FASTA and PIR files. It has readers but no
writers for MSF and IG, so those two are written here by this script and
only read back by Biopython. Seeded: the same run gives the same files.
"""

import io
import os
import random

from Bio import AlignIO, SeqIO
from Bio.Align import MultipleSeqAlignment
from Bio.Seq import Seq
from Bio.SeqRecord import SeqRecord

OUT = os.path.join("tests", "data", "convert")
random.seed(20261215)


def alignment(n, sites, names):
    base = "".join(random.choice("ACGT") for _ in range(sites))
    records = []
    for i in range(n):
        seq = list(base)
        for s in range(sites):
            r = random.random()
            if r < 0.15:
                seq[s] = random.choice("ACGT")
            elif r < 0.2:
                seq[s] = "-"
        rec = SeqRecord(Seq("".join(seq)), id=names[i], name=names[i], description="")
        rec.annotations["molecule_type"] = "DNA"
        records.append(rec)
    return MultipleSeqAlignment(records)


def write(name, text):
    with open(os.path.join(OUT, name), "w", newline="\n") as f:
        f.write(text)


def expected(name, records):
    write(name + ".expected", "".join(f"{r.id}={r.seq}\n" for r in records))


def via_alignio(name, aln, fmt):
    s = io.StringIO()
    AlignIO.write(aln, s, fmt)
    write(name, s.getvalue())
    expected(name, AlignIO.read(os.path.join(OUT, name), fmt))


def msf_text(aln):
    # GCG MSF: a header with "Name:" lines, "//", then blocks of 50 residues
    # in groups of 10; gaps written as ".".
    sites = aln.get_alignment_length()
    lines = ["PileUp", "", f"   MSF: {sites}  Type: N  Check: 0000  ..", ""]
    for r in aln:
        lines.append(f" Name: {r.id:<12} Len: {sites}  Check: 0000  Weight: 1.00")
    lines += ["", "//", ""]
    for start in range(0, sites, 50):
        for r in aln:
            chunk = str(r.seq[start:start + 50]).replace("-", ".")
            groups = " ".join(chunk[i:i + 10] for i in range(0, len(chunk), 10))
            lines.append(f"{r.id:<14}{groups}")
        lines.append("")
    return "\n".join(lines) + "\n"


def ig_text(records):
    # IntelliGenetics: comment lines, the name, the sequence ending with "1".
    lines = []
    for r in records:
        lines += [f"; {r.id}, written for the converter tests", r.id]
        seq = str(r.seq)
        chunks = [seq[i:i + 60] for i in range(0, len(seq), 60)]
        chunks[-1] += "1"
        lines += chunks
    return "\n".join(lines) + "\n"


def main():
    os.makedirs(OUT, exist_ok=True)
    short = ["Alpha_one", "Beta", "Gamma_3", "Delta", "Epsilon_x"]
    longn = ["Homo_sapiens_long", "Pan_troglodytes", "Gorilla_gorilla_g", "Pongo_abelii"]
    a = alignment(5, 137, short)
    via_alignio("clustal.aln", a, "clustal")
    via_alignio("strict.phy", a, "phylip")
    via_alignio("relaxed.phylip", alignment(4, 83, longn), "phylip-relaxed")
    via_alignio("sequential.phy", alignment(3, 40, short), "phylip-sequential")
    via_alignio("data.nex", a, "nexus")

    s = io.StringIO()
    SeqIO.write(list(a), s, "fasta")
    write("seqs.fas", s.getvalue())
    expected("seqs.fas", SeqIO.parse(os.path.join(OUT, "seqs.fas"), "fasta"))

    s = io.StringIO()
    SeqIO.write(list(a), s, "pir")
    write("seqs.pir", s.getvalue())
    expected("seqs.pir", SeqIO.parse(os.path.join(OUT, "seqs.pir"), "pir"))

    m = alignment(4, 120, short)
    write("pileup.msf", msf_text(m))
    expected("pileup.msf", AlignIO.read(os.path.join(OUT, "pileup.msf"), "msf"))

    g = alignment(3, 130, short)
    write("seqs.ig", ig_text(list(g)))
    expected("seqs.ig", SeqIO.parse(os.path.join(OUT, "seqs.ig"), "ig"))


if __name__ == "__main__":
    main()
