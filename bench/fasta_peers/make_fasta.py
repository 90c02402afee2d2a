#!/usr/bin/python3
"""Writes the benchmark's FASTA file: 1,000 aligned sequences of 100,000 sites
(or the counts given), wrapped at 60 residues, seeded.

    /usr/bin/python3 bench/fasta_peers/make_fasta.py OUT.fas [TAXA SITES]
"""
import random
import sys

path = sys.argv[1]
taxa = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
sites = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
rng = random.Random(18)
first = [rng.choice("ACGT") for _ in range(sites)]
with open(path, "w", newline="\n") as f:
    for t in range(taxa):
        row = list(first)
        if t:
            for s in rng.sample(range(sites), sites // 10):
                row[s] = rng.choice("ACGT-")
        text = "".join(row)
        f.write(">Taxon_%d\n" % t)
        for i in range(0, sites, 60):
            f.write(text[i:i + 60] + "\n")
