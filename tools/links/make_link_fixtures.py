#!/usr/bin/python3
"""Fixtures of the external-program link tests (tests/data/links/).

Run by hand from the project root:

    /usr/bin/python3 tools/links/make_link_fixtures.py

Writes in20.fa, 20 nucleotide sequences of about 300 sites evolved from one
seeded root with substitutions, insertions and deletions, then aligns it
with the installed programs, exactly as:

    muscle -align in20.fa -output muscle_out.fa
    mafft --auto in20.fa > mafft_out.fa

and records the programs' versions in versions.txt.
"""

import os
import random
import subprocess

folder = "tests/data/links"
os.makedirs(folder, exist_ok=True)
rng = random.Random(4520)


def mutate(seq, subs, indels):
    s = list(seq)
    for _ in range(subs):
        s[rng.randrange(len(s))] = rng.choice("ACGT")
    for _ in range(indels):
        at = rng.randrange(len(s))
        if rng.random() < 0.5:
            del s[at:at + rng.randint(1, 4)]
        else:
            s[at:at] = [rng.choice("ACGT") for _ in range(rng.randint(1, 4))]
    return "".join(s)


root = "".join(rng.choice("ACGT") for _ in range(300))
clades = [mutate(root, 30, 3) for _ in range(4)]
seqs = [mutate(clades[i % 4], 12, 2) for i in range(20)]
with open(f"{folder}/in20.fa", "w") as f:
    for i, s in enumerate(seqs):
        f.write(f">seq{i + 1:02d} sample {i + 1}\n{s}\n")

subprocess.run(["muscle", "-align", "in20.fa", "-output", "muscle_out.fa"], cwd=folder,
               check=True, capture_output=True)
with open(f"{folder}/mafft_out.fa", "w") as out:
    subprocess.run(["mafft", "--auto", "in20.fa"], cwd=folder, check=True, stdout=out,
                   stderr=subprocess.DEVNULL)
muscle = subprocess.run(["muscle", "-version"], capture_output=True, text=True).stdout
mafft = subprocess.run(["mafft", "--version"], capture_output=True, text=True).stderr
with open(f"{folder}/versions.txt", "w") as f:
    f.write(f"muscle: {muscle.splitlines()[0]}\nmafft: {mafft.strip()}\n")
