#!/usr/bin/python3
"""Realistic data sets for the export read-back test, and what independent
readers make of their exports.

Run by hand from the repository root, in three steps:

    /usr/bin/python3 tools/seqexport/make_sets.py data
    ZELK_UPDATE_SEQEXPORT=tests/data/seqexport build/test/tests/zelk_datafiles_tests \
        --gtest_filter='*ExportSets*'
    /usr/bin/python3 tools/seqexport/make_sets.py read

"data" writes three seeded data sets as tests/data/seqexport/<set>.src
(tab-separated "kind", "domain" and "taxon" lines): 40 nucleotide taxa with
close, medium and divergent clades, IUPAC codes, gap runs and missing ends;
40 coding taxa with two coding genes around a non-coding spacer, sites
outside any gene, groups and whole-codon gaps; 40 protein taxa with X, B, Z,
gaps and missing ends. Taxon names hold blanks and punctuation, one fills the
PHYLIP name field exactly, one is longer than a NEXUS label may be.

The test then writes every export of each set (FASTA, NEXUS with a DATA
block or TAXA and CHARACTERS blocks, each interleaved or not, PHYLIP
interleaved and sequential, the text data format) next to them.

"read" reads each export with Biopython 1.80 (AlignIO: fasta, nexus, phylip,
phylip-relaxed, phylip-sequential) and R's ape 5.7 (read.dna, read.FASTA,
read.nexus.data; for protein PHYLIP, which ape has no reader for, phangorn's
read.aa), through Rscript, and writes
tests/data/seqexport/read_back_sets.txt: per reader and file either
"ok <taxa> <crc>" (the standard CRC-32, as eight hexadecimal digits, of the
lines "<name> <upper-cased sequence>\\n" in the order read) or "fail <the
reader's message>". The C++ test computes the CRC of what each reader should
read and compares. CI only reads the committed files.
"""
import random
import subprocess
import sys
import zlib
from pathlib import Path

DIR = Path("tests/data/seqexport")
SEED = 51
SETS = ("nuc", "coding", "protein")
EXPORTS = ("fas", "data.nex", "data_interleaved.nex", "blocks.nex", "blocks_interleaved.nex",
           "interleaved.phy", "sequential.phy")

NUC = "ACGT"
IUPAC = "RYKMSWBDHVN"
AMINO = "ACDEFGHIKLMNPQRSTVWY"
STANDARD = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
SENSE = [a + b + c for a in "TCAG" for b in "TCAG" for c in "TCAG"
         if STANDARD[16 * "TCAG".index(a) + 4 * "TCAG".index(b) + "TCAG".index(c)] != "*"]

SPECIAL_NAMES = [
    "Homo sapiens", "E.coli K-12", "Danio+rerio", "Mus musculus (lab)", "O'Brien's isolate",
    "sp. nov. 3", "strain A/B", "Bacillus subtilis 168", "Vibrio cholerae O1",
    "Candidatus Pelagibacter ubique HTCC1062 strain", "x-ray mutant", "Drosophila melanogaster",
]


def names(prefix):
    out = list(SPECIAL_NAMES)
    k = 1
    while len(out) < 40:
        out.append("%s_%02d" % (prefix, k))
        k += 1
    return out


def mutate(rng, seq, rate, alphabet):
    return "".join(rng.choice(alphabet) if rng.random() < rate else c for c in seq)


def clades(rng, root, alphabet, count):
    """count rows: a close clade, a medium one and a few divergent taxa."""
    rates = [0.02] * 18 + [0.12] * 16 + [0.40] * (count - 34)
    anchors = {0.02: mutate(rng, root, 0.02, alphabet), 0.12: mutate(rng, root, 0.10, alphabet)}
    rows = []
    for r in rates:
        base = anchors.get(r, root)
        rows.append(mutate(rng, base, r, alphabet))
    return rows


def damage(rng, row, codes, gap_unit=1):
    """Gap runs, a missing end for some rows, and a few ambiguity codes."""
    row = list(row)
    n = len(row)
    for _ in range(rng.randint(0, 3)):
        length = gap_unit * rng.randint(1, 3)
        at = gap_unit * rng.randrange(n // gap_unit - 3)
        for s in range(at, min(at + length, n)):
            row[s] = "-"
    if rng.random() < 0.2:
        for s in range(rng.randint(1, 6)):
            row[s] = "?"
    if rng.random() < 0.15:
        for s in range(n - rng.randint(1, 6), n):
            row[s] = "?"
    for _ in range(rng.randint(0, 2)):
        s = rng.randrange(n)
        if row[s] not in "-?":
            row[s] = rng.choice(codes)
    return "".join(row)


def make_nuc(rng):
    root = "".join(rng.choice(NUC) for _ in range(96))
    rows = [damage(rng, r, IUPAC) for r in clades(rng, root, NUC, 40)]
    return "nucleotide", [], [(n, "", r) for n, r in zip(names("Taxon"), rows)]


def make_coding(rng):
    # gene 1: sites 0-44; spacer (non-coding): 45-62; gene 2: 63-98; 99-104 outside any gene.
    domains = [("gene_1", "nad5", 1, 0, 44), ("spacer", "", 0, 45, 62),
               ("gene 2", "cox1", 1, 63, 98)]
    root1 = "ATG" + "".join(rng.choice(SENSE) for _ in range(14))
    root2 = "".join(rng.choice(SENSE) for _ in range(12))
    spacer = "".join(rng.choice(NUC) for _ in range(18))
    tail = "".join(rng.choice(NUC) for _ in range(6))
    rows = []
    for k in range(40):
        rate = 0.02 if k < 18 else 0.10 if k < 34 else 0.35

        def codons(root):
            out = []
            for i in range(0, len(root), 3):
                c = list(root[i:i + 3])
                if rng.random() < rate * 3:  # mostly silent change at the third position
                    c[2] = rng.choice(NUC)
                if rng.random() < rate:
                    c = list(rng.choice(SENSE))
                out.append("".join(c))
            return "".join(out)

        g1 = damage(rng, codons(root1), IUPAC, gap_unit=3)
        g2 = damage(rng, codons(root2), IUPAC, gap_unit=3)
        sp = damage(rng, mutate(rng, spacer, rate * 2, NUC), IUPAC)
        rows.append(g1 + sp + g2 + mutate(rng, tail, rate, NUC))
    groups = ["Clade A"] * 18 + ["Clade B"] * 16 + ["Outgroup"] * 6
    return "coding", domains, [(n, g, r) for n, g, r in zip(names("Gene"), groups, rows)]


def make_protein(rng):
    root = "M" + "".join(rng.choice(AMINO) for _ in range(89))
    rows = [damage(rng, r, "XBZ") for r in clades(rng, root, AMINO, 40)]
    return "protein", [], [(n, "", r) for n, r in zip(names("Protein"), rows)]


def write_source(path, kind, domains, taxa):
    with open(path, "w", newline="\n") as f:
        f.write("# written by tools/seqexport/make_sets.py data (seed %d)\n" % SEED)
        f.write("kind\t%s\n" % kind)
        for d in domains:
            f.write("domain\t%s\t%s\t%d\t%d\t%d\n" % d)
        for name, group, row in taxa:
            f.write("taxon\t%s\t%s\t%s\n" % (name, group, row))


def data():
    rng = random.Random(SEED)
    for name, make in (("nuc", make_nuc), ("coding", make_coding), ("protein", make_protein)):
        write_source(DIR / (name + ".src"), *make(rng))


def export_name(data_set, export):
    return "%s.%s" % (data_set, export) if export == "fas" else "%s_%s" % (data_set, export)


def digest(pairs):
    text = "".join("%s %s\n" % (n, s.upper()) for n, s in pairs)
    return "ok %d %08x" % (len(pairs), zlib.crc32(text.encode("latin-1")) & 0xFFFFFFFF)


def one_line(message):
    return " ".join(str(message).split())[:200]


def biopython(results):
    from Bio import AlignIO
    formats = {"fas": ["fasta"], "data.nex": ["nexus"], "data_interleaved.nex": ["nexus"],
               "blocks.nex": ["nexus"], "blocks_interleaved.nex": ["nexus"],
               "interleaved.phy": ["phylip", "phylip-relaxed"],
               "sequential.phy": ["phylip-sequential"]}
    for s in SETS:
        for e in EXPORTS:
            f = export_name(s, e)
            for fmt in formats[e]:
                key = "Biopython AlignIO %s | %s" % (fmt, f)
                try:
                    aln = AlignIO.read(DIR / f, fmt)
                    results[key] = digest([(r.id, str(r.seq)) for r in aln])
                except Exception as ex:  # the reader's refusal is the result
                    results[key] = "fail " + one_line(ex)


R_SCRIPT = r"""
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
reader <- args[1]; file <- args[2]; protein <- args[3] == "protein"
m <- tryCatch({
  if (reader == "read.nexus.data") {
    x <- read.nexus.data(file)
    setNames(sapply(x, function(s) paste(s, collapse = "")), names(x))
  } else {
    x <- if (!protein) read.dna(file, format = reader)
         else if (reader == "fasta") read.FASTA(file, type = "AA")
         else phangorn::read.aa(file, format = reader)
    x <- as.character(as.matrix(x))
    setNames(apply(x, 1, paste, collapse = ""), rownames(x))
  }
}, error = function(e) { cat("fail ", conditionMessage(e), "\n", sep = ""); quit(status = 0) })
for (n in names(m)) cat("row\t", n, "\t", m[[n]], "\n", sep = "")
"""


def ape(results):
    readers = {"fas": ["fasta"], "data.nex": ["read.nexus.data"],
               "data_interleaved.nex": ["read.nexus.data"], "blocks.nex": ["read.nexus.data"],
               "blocks_interleaved.nex": ["read.nexus.data"], "interleaved.phy": ["interleaved"],
               "sequential.phy": ["sequential"]}
    for s in SETS:
        kind = "protein" if s == "protein" else "dna"
        for e in EXPORTS:
            f = export_name(s, e)
            for reader in readers[e]:
                if kind == "protein":  # ape has no protein PHYLIP reader; phangorn has
                    label = {"fasta": "ape read.FASTA AA", "interleaved": "phangorn read.aa "
                             "interleaved", "sequential": "phangorn read.aa sequential",
                             "read.nexus.data": "ape read.nexus.data"}[reader]
                else:
                    label = "ape " + ("read.dna " + reader if reader != "read.nexus.data"
                                      else reader)
                key = "%s | %s" % (label, f)
                r = subprocess.run(["Rscript", "-e", R_SCRIPT, reader, str(DIR / f), kind],
                                   capture_output=True, text=True)
                out = r.stdout
                if out.startswith("fail "):
                    results[key] = "fail " + one_line(out[5:])
                elif r.returncode != 0:
                    results[key] = "fail " + one_line(r.stderr)
                else:
                    pairs = [tuple(line.split("\t")[1:3]) for line in out.splitlines()
                             if line.startswith("row\t")]
                    results[key] = digest(pairs)


def read():
    results = {}
    biopython(results)
    ape(results)
    with open(DIR / "read_back_sets.txt", "w", newline="\n") as f:
        for key in sorted(results):
            f.write("%s\n%s\n" % (key, results[key]))


if __name__ == "__main__":
    {"data": data, "read": read}[sys.argv[1] if len(sys.argv) > 1 else "read"]()
