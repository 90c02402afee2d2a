#!/usr/bin/python3
"""clustalw 2.1's Gonnet PAM 80, 120, 160 and 350 score tables, measured
through its output only (the profile-step scores it logs), run as a black box.

Run by hand from the repository root (CI never runs it):
    /usr/bin/python3 tools/clustalw_fixtures/measure_gonnet.py
Needs /usr/bin/clustalw (Debian package clustalw, 2.1). Writes
tools/clustalw_fixtures/gonnet_series.txt, which make_matrices.py reads, and
tests/data/alignment/gonnet_series_steps.txt: a seeded sample of the runs
(table, the two units, repeats, percent identity, logged score) that the
aligner's tests repeat.

Each run aligns two sequences of equal length made of one repeated unit,
with gaps too costly to open, so the alignment is the gapless one:
    clustalw -align -infile=in.fa -outfile=out.fa -output=fasta
             -newtree=nj.dnd -type=protein -pwmatrix=id -matrix=gonnet
             -pwgapopen=100 -pwgapext=10 -gapopen=100 -gapext=10 -maxdiv=0
The logged "Group 1: ... Score:N" is the sum over the columns of the table
entry less the table's minimum, divided by 10; each pair of residues occurs a
multiple of ten times, so N is exact. The percent identity and the length of
a run choose the table of clustalw's series (over 35 %: PAM 80; over 25 %:
PAM 120 from a length of 100, else PAM 250; else PAM 160 from a length of
100, else PAM 350). Per table, the runs give a linear system in the shifted
entries, solved exactly; the entries with X (which scores 0) give the
minimum back.
"""
import os
import random
import subprocess
import tempfile

import numpy as np

AA = "ACDEFGHIKLMNPQRSTVWY"
OUT = "tools/clustalw_fixtures/gonnet_series.txt"
STEPS = "tests/data/alignment/gonnet_series_steps.txt"
FLAGS = ["-align", "-infile=in.fa", "-outfile=out.fa", "-output=fasta", "-newtree=nj.dnd",
         "-type=protein", "-pwmatrix=id", "-matrix=gonnet", "-pwgapopen=100",
         "-pwgapext=10", "-gapopen=100", "-gapext=10", "-maxdiv=0"]
LETTERS = AA + "X"
PAIRS = [(a, b) for i, a in enumerate(LETTERS) for b in LETTERS[: i + 1] if (a, b) != ("X", "X")]
INDEX = {p: k for k, p in enumerate(PAIRS)}


def key(a, b):
    return (a, b) if LETTERS.index(a) >= LETTERS.index(b) else (b, a)


def logged_run(s1, s2):
    """clustalw's logged step score and its logged pairwise identity."""
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "in.fa"), "w") as f:
            f.write(">a\n%s\n>b\n%s\n" % (s1, s2))
        log = subprocess.run(["clustalw"] + FLAGS, cwd=d, capture_output=True, text=True,
                             check=True).stdout
        rows = [line.strip() for line in open(os.path.join(d, "out.fa"))
                if not line.startswith(">")]
    if any("-" in r for r in rows):
        raise RuntimeError("gapped alignment for %s / %s" % (s1, s2))
    score = identity = None
    for line in log.splitlines():
        if line.startswith("Group 1:") and "Score:" in line:
            score = int(line.split("Score:")[1])
        if line.startswith("Sequences (1:2) Aligned. Score:"):
            identity = int(line.split("Score:")[1])
    if score is None or identity is None:
        raise RuntimeError("no group score for %s / %s" % (s1, s2))
    return score, identity


def table_of(s1, s2, ident=None):
    if ident is None:
        ident = sum(a == b for a, b in zip(s1, s2)) * 100 / len(s1)
    if ident > 35:
        return 80
    if ident > 25:
        return 120 if len(s1) >= 100 else 250
    return 160 if len(s1) >= 100 else 350


# The runs of each table: (unit1, unit2, repeats) for a pair (a, b) of
# letters; a == b for the diagonal.
def designs(table, a, b):
    if table == 80:
        return [(a, b, 10)] if a == b else [(a + "W", b + "W", 10)]
    if table == 120:
        if a == b:
            return [(a + "WWILFKDSQ", a + "WWVMYRETN", 10)]
        return [(a + "WWWILFKDS", b + "WWWVMYRET", 10)]
    reps = 20 if table == 160 else 10
    if a == b:
        return [(a + "ILFK", a + "VMYR", reps)]
    return [(a * 4 + "W", b * 4 + "W", reps)]


# Runs that tie the diagonal to the rest (another share of identities).
EXTRA = {
    120: [("WWWILFKDSQE", "WWWVMYRETND", 10), ("WWWWILFKDSQEA", "WWWWVMYRETNDG", 10)],
    160: [("WILFKDSQEA", "WVMYRETNDG", 10)],
    350: [("WILFKD", "WVMYRE", 10)],
    80: [],
}


def identity(s1, s2):
    return sum(a == b for a, b in zip(s1, s2)) * 100 // len(s1)


def measure(table, sample):
    rows, scores = [], []
    runs = [d for a, b in PAIRS for d in designs(table, a, b)] + EXTRA[table]
    for u1, u2, reps in runs:
        s1, s2 = u1 * reps, u2 * reps
        assert table_of(s1, s2) == table, (table, u1, u2)
        score, logged_identity = logged_run(s1, s2)
        if table_of(s1, s2, logged_identity) != table:
            # clustalw's pairwise stage found a shifted alignment with more
            # identities (e.g. a leading W that lengthens the W run), so the
            # step took another table of the series: swap the two leading
            # letters, which counts the same pairs.
            u1, u2 = u2[0] + u1[1:], u1[0] + u2[1:]
            s1, s2 = u1 * reps, u2 * reps
            score, logged_identity = logged_run(s1, s2)
            if table_of(s1, s2, logged_identity) != table:
                raise RuntimeError("run %s / %s takes another table" % (u1, u2))
        row = np.zeros(len(PAIRS))
        for x, y in zip(s1, s2):
            row[INDEX[key(x, y)]] += 1
        rows.append(row / 10)
        scores.append(score)
        sample.append((table, u1, u2, reps, identity(s1, s2), scores[-1]))
    A, p = np.array(rows), np.array(scores, dtype=float)
    if np.linalg.matrix_rank(A) < len(PAIRS):
        raise RuntimeError("runs do not determine table %d" % table)
    g, *_ = np.linalg.lstsq(A, p, rcond=None)
    shifted = np.rint(g).astype(int)
    if not np.array_equal(A @ shifted, p):
        raise RuntimeError("no exact solution for table %d" % table)
    minimum = -shifted[INDEX[("X", "A")]]
    return {pair: int(shifted[k] + minimum) for pair, k in INDEX.items()}


def main():
    rng = random.Random(38)
    steps = []
    with open(OUT, "w") as out:
        out.write("# clustalw 2.1's Gonnet series tables (x 10), measured by "
                  "tools/clustalw_fixtures/measure_gonnet.py\n")
        for table in (80, 120, 160, 350):
            sample = []
            t = measure(table, sample)
            steps += sorted(rng.sample(sample, 8))
            out.write("PAM%d\n" % table)
            out.write("   " + "".join("%5s" % c for c in AA) + "\n")
            for a in AA:
                out.write(a + "  " + "".join("%5d" % t[key(a, b)] for b in AA) + "\n")
            print("PAM%d done" % table)
    with open(STEPS, "w") as out:
        out.write("# table unit1 unit2 repeats identity clustalw-score "
                  "(tools/clustalw_fixtures/measure_gonnet.py)\n")
        for step in steps:
            out.write("%d %s %s %d %d %d\n" % step)


if __name__ == "__main__":
    main()
