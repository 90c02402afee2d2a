#!/usr/bin/python3
"""Log likelihoods of trees of thousands of taxa on a fixed tree, run by hand:
    /usr/bin/python3 tools/likelihood/make_large_tree_oracles.py tests/data/likelihood
Writes large_tree_oracles.txt. Each case (named SHAPE_TAXA) is a tree of TAXA
tips, balanced (each node splits its tips in halves, the first half no larger)
or a caterpillar (((t0,t1),t2),...), with 20 random sites (A, C, G, T equally
likely, every taxon and site on its own): seeded data that
tests/likelihood/MLLargeTreeOracle_test.cpp makes again with the same
generator, without this script. Its log likelihood under JC and under GTR+G4
with the values written in each case, branch lengths fixed, comes from
    iqtree2 -s a.phy -te t.nwk -blfix -m MODEL -keep-ident -T 1 -seed 1
and the category rates of the gamma shape from phangorn's discrete.gamma
(Rscript). Needs iqtree2 and Rscript with phangorn.

The generator: splitmix64 from seed TAXA * 2 (+ 1 for a caterpillar). First
the sequences, taxon by taxon, site by site: letter "ACGT"[draw >> 62]. Then
the tree, its internal nodes made children first (node TAXA + k is the k-th
made, the last the root); each node made draws the lengths of its first and
then its second child's branch: (5 + (draw >> 32) % 46) / 1000. check is
the FNV-1a hash (64 bits) of the sequences' letters followed by each length's
thousandths as a decimal number and a space, in the order drawn.
"""
import os
import re
import subprocess
import sys
import tempfile

MASK = (1 << 64) - 1
SITES = 20
CASES = [(6000, "balanced"), (10000, "balanced"), (6000, "caterpillar"), (10000, "caterpillar")]
# GTR: exchangeabilities AC AG AT CG CT GT, frequencies A C G T, gamma shape.
GTR_RATES = [1.2, 3.0, 0.8, 1.1, 2.6, 1.0]
GTR_FREQS = [0.3, 0.2, 0.22, 0.28]
ALPHA = 0.5
CATEGORIES = 4


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)


def fnv1a(data, h=0xCBF29CE484222325):
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & MASK
    return h


def make_case(taxa, shape):
    rng = SplitMix64(taxa * 2 + (1 if shape == "caterpillar" else 0))
    seqs = ["".join("ACGT"[rng.next() >> 62] for _ in range(SITES)) for _ in range(taxa)]
    children = {}  # node -> (first, second)
    length = {}  # node -> thousandths of its branch
    order = []  # lengths in the order drawn

    def join(a, b):
        node = taxa + len(children)
        children[node] = (a, b)
        for c in (a, b):
            length[c] = 5 + (rng.next() >> 32) % 46
            order.append(length[c])
        return node

    if shape == "balanced":
        def build(lo, hi):
            if hi - lo == 1:
                return lo
            mid = lo + (hi - lo) // 2
            a = build(lo, mid)
            b = build(mid, hi)
            return join(a, b)
        root = build(0, taxa)
    else:
        root = join(0, 1)
        for t in range(2, taxa):
            root = join(root, t)
    assert root == 2 * taxa - 2
    check = fnv1a("".join(seqs).encode())
    check = fnv1a("".join("%d " % k for k in order).encode(), check)
    return seqs, children, length, root, check


def newick(taxa, children, length, root):
    # Without recursion: a caterpillar is thousands of nodes deep.
    out = []
    stack = [(root, 0)]
    while stack:
        node, state = stack.pop()
        if node < taxa:
            out.append("t%d:0.%03d" % (node, length[node]))
        elif state == 0:
            out.append("(")
            stack.append((node, 1))
            stack.append((children[node][0], 0))
        elif state == 1:
            out.append(",")
            stack.append((node, 2))
            stack.append((children[node][1], 0))
        else:
            out.append(")")
            if node != root:
                out.append(":0.%03d" % length[node])
    return "".join(out) + ";\n"


def iqtree_lnl(folder, model):
    subprocess.run(["iqtree2", "-s", "a.phy", "-te", "t.nwk", "-blfix", "-m", model,
                    "-keep-ident", "-T", "1", "-seed", "1", "-quiet", "-redo", "-pre", "run"],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(folder, "run.iqtree")) as f:
        text = f.read()
    return re.search(r"Log-likelihood of the tree: (-?[0-9.]+)", text).group(1)


def gamma_rates():
    script = "cat(format(phangorn::discrete.gamma(%r, %d), digits = 17))" % (ALPHA, CATEGORIES)
    return subprocess.run(["Rscript", "-e", script], check=True, capture_output=True,
                          text=True).stdout.split()


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "tests/data/likelihood"
    version = subprocess.run(["iqtree2", "--version"], capture_output=True,
                             text=True).stdout.splitlines()[0]
    gtr = "GTR{%s}+F{%s}+G%d{%r}" % (",".join(repr(r / GTR_RATES[5]) for r in GTR_RATES[:5]),
                                     ",".join(repr(f) for f in GTR_FREQS), CATEGORIES, ALPHA)
    lines = ["# made by tools/likelihood/make_large_tree_oracles.py; " + version,
             "# iqtree2 -s a.phy -te t.nwk -blfix -m MODEL -keep-ident; JC, and " + gtr]
    model = ["gtr_AC_AG_AT_CG_CT_GT " + " ".join(repr(r) for r in GTR_RATES),
             "freq_ACGT " + " ".join(repr(f) for f in GTR_FREQS),
             "catrates " + " ".join(gamma_rates())]
    for taxa, shape in CASES:
        seqs, children, length, root, check = make_case(taxa, shape)
        assert len(set(seqs)) == taxa, "identical sequences"
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "a.phy"), "w") as f:
                f.write("%d %d\n" % (taxa, SITES))
                for i, s in enumerate(seqs):
                    f.write("t%d %s\n" % (i, s))
            with open(os.path.join(folder, "t.nwk"), "w") as f:
                f.write(newick(taxa, children, length, root))
            jc = iqtree_lnl(folder, "JC")
            gamma = iqtree_lnl(folder, gtr)
        lines += ["case %s_%d" % (shape, taxa), "taxa %d" % taxa, "check %d" % check] + model
        lines += ["lnl_iqtree_JC " + jc, "lnl_iqtree_GTR_G4 " + gamma, "end"]
        print(shape, taxa, jc, gamma, file=sys.stderr)
    with open(os.path.join(out_dir, "large_tree_oracles.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
