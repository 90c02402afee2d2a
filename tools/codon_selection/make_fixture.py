#!/usr/bin/python3
"""Makes the coding fixture of the codon-by-codon selection tests and its
reference values from HyPhy's own SLAC analysis run directly.

    /usr/bin/python3 tools/codon_selection/make_fixture.py

Writes tests/data/launch/codon_selection8.fasta: 8 taxa x 60 codons of the
standard code, no stop codon, evolved along a fixed tree from a random
ancestor (seed 4817), a few sites with a gap codon or an ambiguity code.
Then writes the data as the launcher's NEXUS input (taxa TX0..TX7, the same
lines as the launcher, without its HYPHY block) into a temporary folder and runs

    /usr/lib/hyphy/bin/hyphy slac --alignment <that file> --code Universal --tree neighbor-joining
               --samples 0 --output <json>

with OMP_NUM_THREADS=1 (the build without SIMD itself: Debian's /usr/bin/hyphy wrapper passes its
arguments on as one, and the AVX build it starts gives this data's neighbour-joining tree, where
distances tie, one of two sets of branch lengths depending on the memory layout; the launcher's
real-run test runs this same binary) and keeps, per codon, the "AVERAGED" by-site row of its
JSON (ES, EN, S, N, P[S], dS, dN, dN-dS, P [dN/dS > 1], P [dN/dS < 1], Total branch length) in
tests/data/launch/codon_selection8_slac.txt, one line per codon, values
separated by blanks as the JSON printed them. A second file,
codon_selection8_slac_tree.txt, holds the same for the run on the user tree
written below (TREE), given in the input file's TREES block.

Then it runs the program's own runner, resources/Private/HyPhy/SLACRunner.bf,
as the launcher does (the input file with its HYPHY block as the one
argument of /usr/bin/hyphy, no user tree), and keeps the table it writes as
tests/data/launch/codon_selection8_result.csv, the stand-in program's answer
in the tests that run without HyPhy. That run goes through the wrapper, as a
user's would, so on an AVX machine about one run in ten gives the other
neighbour-joining tree; the committed table is the usual one, within 3e-9
of the reference values.

Last it writes a realistic set, tests/data/launch/codon_selection48.fasta
(48 taxa x 100 codons, gaps and ambiguity codes, seed 4818) and its tree
codon_selection48.nwk (taxa t1..t48: t1 is a prefix of t10..t19).
"""
import json
import os
import random
import subprocess
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "tests", "data", "launch")
# HyPhy can pick its thread count by timing itself: one thread keeps the
# timing out of the results.
ONE_THREAD = dict(os.environ, OMP_NUM_THREADS="1")
# The build without SIMD, which repeats itself on this data (see above).
PLAIN_HYPHY = "/usr/lib/hyphy/bin/hyphy"
BASES = "TCAG"
CODE = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
NAMES = ["Hu", "Ch", "Go", "Or", "Ma", "Ba", "Mo", "Ra"]
# The user tree of the second reference run, in the taxa's own names.
TREE = "(((Hu,Ch),Go),Or,((Ma,Ba),(Mo,Ra)));"


def sense_codons():
    return [a + b + c for a in BASES for b in BASES for c in BASES
            if CODE[16 * BASES.index(a) + 4 * BASES.index(b) + BASES.index(c)] != "*"]


def mutate(codon, rng, sense, nonsyn_ok):
    while True:
        pos = rng.randrange(3)
        new = codon[:pos] + rng.choice([b for b in "ACGT" if b != codon[pos]]) + codon[pos + 1:]
        if new in sense:
            aa_old = CODE[16 * BASES.index(codon[0]) + 4 * BASES.index(codon[1]) + BASES.index(codon[2])]
            aa_new = CODE[16 * BASES.index(new[0]) + 4 * BASES.index(new[1]) + BASES.index(new[2])]
            if aa_old == aa_new or rng.random() < nonsyn_ok:
                return new


def evolve(seq, rng, sense, steps, nonsyn):
    seq = list(seq)
    for _ in range(steps):
        i = rng.randrange(len(seq))
        seq[i] = mutate(seq[i], rng, sense, nonsyn[i])
    return seq


def start(seed, codons, rate, free):
    """The random state, the sense codons (as a set and sorted) and each
    codon's chance of keeping a nonsynonymous change (1 at the free codons)."""
    sense = set(sense_codons())
    nonsyn = [rate] * codons
    for s in free:
        nonsyn[s] = 1.0
    return random.Random(seed), sense, sorted(sense), nonsyn


def simulate():
    # Codons 5, 17 and 33 (1-based) change freely: candidates for positive selection.
    rng, sense, ordered, nonsyn = start(4817, 60, 0.15, (4, 16, 32))
    root = [rng.choice(ordered) for _ in range(60)]
    a = evolve(root, rng, sense, 10, nonsyn)
    b = evolve(root, rng, sense, 12, nonsyn)
    ab = [evolve(a, rng, sense, 6, nonsyn), evolve(a, rng, sense, 8, nonsyn)]
    bb = [evolve(b, rng, sense, 7, nonsyn), evolve(b, rng, sense, 5, nonsyn)]
    leaves = []
    for parent in ab + bb:
        leaves.append(evolve(parent, rng, sense, 3, nonsyn))
        leaves.append(evolve(parent, rng, sense, 4, nonsyn))
    rows = ["".join(leaf) for leaf in leaves]
    # A gap codon and an ambiguity code, as real data have.
    rows[2] = rows[2][:30] + "---" + rows[2][33:]
    rows[5] = rows[5][:100] + "R" + rows[5][101:]
    return rows


def nexus(rows, tree=None):
    n = len(rows)
    lines = ["#NEXUS", "", "BEGIN TAXA;", "        DIMENSIONS NTAX=%d;" % n, "        TAXLABELS",
             " " * 16 + "".join("'TX%d' " % i for i in range(n)), ";", "END;", "",
             "BEGIN CHARACTERS;", "        DIMENSIONS NCHAR=%d;" % len(rows[0]), "        FORMAT",
             "                DATATYPE=DNA", "                GAP=-", "                MISSING=?",
             "        ;", "", "MATRIX"]
    for i, row in enumerate(rows):
        lines.append("      'TX%d' %s" % (i, row))
    lines += ["        ;", "END;"]
    if tree:
        lines += ["BEGIN TREES;", "     TREE tree = " + tree, "END;", ""]
    return "\n".join(lines) + "\n"


def slac(rows, tree, name):
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "input.nex")
        out = os.path.join(tmp, "slac.json")
        with open(data, "w") as f:
            f.write(nexus(rows, tree))
        args = [PLAIN_HYPHY, "slac", "--alignment", data, "--code", "Universal",
                "--samples", "0", "--output", out]
        if not tree:
            args += ["--tree", "neighbor-joining"]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, cwd=tmp, env=ONE_THREAD)
        with open(out) as f:
            result = json.load(f)
    site_rows = result["MLE"]["content"]["0"]["by-site"]["AVERAGED"]
    with open(os.path.join(OUT, name), "w") as f:
        f.write("# " + " ".join(h[0].replace(" ", "") for h in result["MLE"]["headers"]) + "\n")
        for r in site_rows:
            f.write(" ".join("null" if v is None else repr(float(v)) for v in r) + "\n")


def runner_table(rows):
    runner = os.path.join(ROOT, "resources", "Private", "HyPhy", "SLACRunner.bf")
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "HyPhyNexus.nex")
        result = os.path.join(tmp, "HyPhyResult.csv")
        block = ["BEGIN HYPHY;",
                 '     _ZELK_MODEL        = "HKY85";',
                 '     _ZELK_GENETIC_CODE = "%s";' % CODE,
                 '     _ZELK_OUTPUT_FILE  = "%s";' % result,
                 '     ExecuteAFile ("%s");' % runner,
                 "END;"]
        with open(data, "w") as f:
            f.write(nexus(rows) + "\n".join(block) + "\n")
        subprocess.run(["hyphy", data], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, cwd=tmp, env=ONE_THREAD)
        with open(result) as f:
            table = f.read()
    with open(os.path.join(OUT, "codon_selection8_result.csv"), "w") as f:
        f.write(table)


def realistic():
    """48 taxa x 100 codons on a random tree (seed 4818), names t1..t48 (t1 is a
    prefix of t10..t19), a few gap codons and ambiguity codes."""
    rng, sense, ordered, nonsyn = start(4818, 100, 0.2, (7, 44, 81))

    def grow(seq, names):
        if len(names) == 1:
            return names[0], {names[0]: evolve(seq, rng, sense, rng.randrange(1, 6), nonsyn)}
        cut = rng.randrange(1, len(names))
        left, right = names[:cut], names[cut:]
        lt, ls = grow(evolve(seq, rng, sense, rng.randrange(1, 8), nonsyn), left)
        rt, rs = grow(evolve(seq, rng, sense, rng.randrange(1, 8), nonsyn), right)
        ls.update(rs)
        return "(%s,%s)" % (lt, rt), ls

    names = ["t%d" % (i + 1) for i in range(48)]
    shuffled = names[:]
    rng.shuffle(shuffled)
    root = [rng.choice(ordered) for _ in range(100)]
    tree, leaves = grow(root, shuffled)
    rows = ["".join(leaves[n]) for n in names]
    for k in range(6):
        i, c = rng.randrange(48), rng.randrange(100)
        rows[i] = rows[i][:3 * c] + "---" + rows[i][3 * c + 3:]
    # Ambiguity codes only where no reading of the codon is a stop codon
    # (HyPhy refuses an alignment with a possible stop).
    iupac = {"N": "ACGT", "R": "AG", "Y": "CT"}
    placed = 0
    while placed < 6:
        i, p, code = rng.randrange(48), rng.randrange(300), rng.choice("NRY")
        c = p - p % 3
        codon = rows[i][c:c + 3]
        readings = [codon[:p - c] + b + codon[p - c + 1:] for b in iupac[code]]
        if any("-" in r or r not in sense for r in readings):
            continue
        rows[i] = rows[i][:p] + code + rows[i][p + 1:]
        placed += 1
    with open(os.path.join(OUT, "codon_selection48.fasta"), "w") as f:
        for name, row in zip(names, rows):
            f.write(">%s\n%s\n" % (name, row))
    with open(os.path.join(OUT, "codon_selection48.nwk"), "w") as f:
        f.write(tree + ";\n")


def main():
    rows = simulate()
    with open(os.path.join(OUT, "codon_selection8.fasta"), "w") as f:
        for name, row in zip(NAMES, rows):
            f.write(">%s\n%s\n" % (name, row))
    tree = TREE.lower()
    for i, name in enumerate(NAMES):
        tree = tree.replace(name.lower(), "TX%d" % i)
    slac(rows, None, "codon_selection8_slac.txt")
    slac(rows, tree, "codon_selection8_slac_tree.txt")
    runner_table(rows)
    realistic()


if __name__ == "__main__":
    main()
