#!/usr/bin/python3
"""Writes the built-in keyword list and genetic-code tables (CR LF line ends)."""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Private", "Ini")

KEYWORDS = [
    ("datatype", ",DNA,RNA,nucleotide,protein,distance,tree,time,genotypefreq,microsatellites,"
                 "allelefreq,restrictionsite,rflp,rapd,mutation,"),
    ("dataformat", ",continuous,noninterleaved,blockwise,interleaved,lowerleft,upperright,column,"),
    ("property", ",exon,intron,end,domainend,coding,noncoding,"),
] + [(k, "int") for k in "notus nseqs ntaxa nloci nsites ntrees nalleles nindv freq codonstart".split()] \
  + [(k, "char") for k in "indel missing identical matchchar".split()] \
  + [(k, "name") for k in "domain gene codetable locus group blenname confidencename pvaluename".split()] \
  + [(k, "bool") for k in "aligned wrappeddistance blen nodefreq confidence pvalue stderr yes no".split()]

# Published amino-acid strings of the NCBI translation tables (codons TTT .. GGG,
# bases in the order T, C, A, G).
NCBI = {
    1: "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    2: "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG",
    3: "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    4: "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    5: "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG",
    6: "FFLLSSSSYYQQCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    9: "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
    10: "FFLLSSSSYY**CCCWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    11: "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    12: "FFLLSSSSYY**CC*WLLLSPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    13: "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSGGVVVVAAAADDEEGGGG",
    14: "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
    15: "FFLLSSSSYY*QCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    16: "FFLLSSSSYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    21: "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
    22: "FFLLSS*SYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
    23: "FF*LSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
}

CODES = [
    ("Standard", 1), ("Vertebrate Mitochondrial", 2), ("Invertebrate Mitochondrial", 5),
    ("Yeast Mitochondrial", 3), ("Mold Mitochondrial", 4), ("Protozoan Mitochondrial", 4),
    ("Coelenterate Mitochondrial", 4), ("Mycoplasma", 4), ("Spiroplasma", 4),
    ("Ciliate Nuclear", 6), ("Dasycladacean Nuclear", 6), ("Hexamita Nuclear", 6),
    ("Echinoderm Mitochondrial", 9), ("Euplotid Nuclear", 10), ("Bacterial Plastid", 11),
    ("Plant Plastid", 11), ("Alternative Yeast Nuclear", 12), ("Ascidian Mitochondrial", 13),
    ("Flatworm Mitochondrial", 14), ("Blepharisma Macronuclear", 15),
    ("Chlorophycean Mitochondrial", 16), ("Trematode Mitochondrial", 21),
    ("Scenedesmus obliquus Mitochondrial", 22), ("Thraustochytrium Mitochondrial", 23),
]


def write(name, lines):
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write(b"".join(line.encode("ascii") + b"\r\n" for line in lines))


def main():
    assert len(KEYWORDS) == 34
    assert all(len(t) == 64 for t in NCBI.values())
    os.makedirs(ROOT, exist_ok=True)
    write("MKeywords.ini", [k + "=" + v for k, v in KEYWORDS])
    write("MCodetables.ini", [n + "=" + NCBI[t] for n, t in CODES])


if __name__ == "__main__":
    main()
