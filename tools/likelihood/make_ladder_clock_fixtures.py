#!/usr/bin/env python3
"""Global-clock fits on ladder-shaped (caterpillar) trees whose lengths are far
from clock-like, with the log likelihoods of PAML's baseml; run by hand:

  python3 tools/likelihood/make_ladder_clock_fixtures.py tests/data/likelihood

writes clock_ladder_oracles.txt with the sets of the tests (50 and 80 taxa);

  python3 tools/likelihood/make_ladder_clock_fixtures.py --all DIR

writes the same file in DIR with the larger sets too (120 and 200 taxa), for
a check by hand that the tests would make too slow.

Each set is the caterpillar ((..((t1, t2), t3)..), tN) with every branch length
drawn uniformly from [0.001, 0.3], and sites simulated on it under
Jukes-Cantor (the root uniform, each branch a change to one of the three other
letters with probability 3/4 (1 - exp(-4b/3))), all from one seeded generator
so the sets are drawn in order. baseml fits JC69 (model = 0, no gamma) with the
global clock on the rooted topology (lnl_baseml_clock) and without it on the
unrooted one (lnl_baseml_noclock), from this control file (CLOCK 1 or 0):
  noisy = 0, verbose = 0, runmode = 0, model = 0, Mgene = 0, clock = CLOCK,
  fix_kappa = 1, kappa = 1, fix_alpha = 1, alpha = 0, Malpha = 0, ncatG = 4,
  getSE = 0, RateAncestor = 0, cleandata = 0, Small_Diff = 1e-7, method = M
Each value is the best of baseml's two optimisers (method = 0 and 1), so a
recorded value is not one run stopping short.
"""
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SEED = 20261218
SITES = 500
SHORTEST, LONGEST = 0.001, 0.3
# (name, taxa, in the fixture)
SETS = [("lad50", 50, True), ("lad80", 80, True), ("lad120", 120, False), ("lad200", 200, False)]
LETTERS = "ACGT"


def caterpillar(n, rng):
    """Node pairs in post-order (taxa 0..n-1, pair i is node n + i, the root
    last) and a length per node index 0..2n-3."""
    pairs = [(0, 1)] + [(n + i - 1, i + 1) for i in range(1, n - 1)]
    blen = [rng.uniform(SHORTEST, LONGEST) for _ in range(2 * n - 2)]
    return pairs, blen


def simulate(n, pairs, blen, sites, rng):
    """JC sequences of the n taxa on the tree."""
    root = 2 * n - 2
    children = {n + i: p for i, p in enumerate(pairs)}
    seqs = [[""] * sites for _ in range(n)]
    for k in range(sites):
        state = {root: rng.randrange(4)}
        stack = [root]
        while stack:
            x = stack.pop()
            if x < n:
                seqs[x][k] = LETTERS[state[x]]
                continue
            for c in children[x]:
                change = 0.75 * (1 - math.exp(-4 * blen[c] / 3))
                s = state[x]
                if rng.random() < change:
                    s = (s + 1 + rng.randrange(3)) % 4
                state[c] = s
                stack.append(c)
    return ["".join(s) for s in seqs]


def newick(n, pairs, rooted):
    text = {i: f"t{i + 1}" for i in range(n)}
    for i, (a, b) in enumerate(pairs):
        text[n + i] = f"({text[a]},{text[b]})"
    top = text[2 * n - 2]
    if not rooted:
        # The root's first child opened up: a trifurcation at the top.
        a, b = pairs[-1]
        top = f"({text[a][1:-1]},{text[b]})"
    return top + ";"


def control(clock, method):
    return [
        "seqfile = a.phy", "treefile = t.nwk", "outfile = out.txt", "noisy = 0", "verbose = 0",
        "runmode = 0", "model = 0", "Mgene = 0", f"clock = {clock}", "fix_kappa = 1", "kappa = 1",
        "fix_alpha = 1", "alpha = 0", "Malpha = 0", "ncatG = 4", "getSE = 0",
        "RateAncestor = 0", "cleandata = 0", "Small_Diff = 1e-7", f"method = {method}",
    ]


def write_phylip(path, seqs):
    with open(path, "w") as f:
        f.write(f"{len(seqs)} {len(seqs[0])}\n")
        for i, s in enumerate(seqs):
            f.write(f"t{i + 1}  {s}\n")


def run_baseml(seqs, tree, clock):
    best = -math.inf
    for method in (0, 1):
        folder = tempfile.mkdtemp(prefix="zelk-baseml-")
        try:
            write_phylip(os.path.join(folder, "a.phy"), seqs)
            with open(os.path.join(folder, "t.nwk"), "w") as f:
                f.write(f"{len(seqs)} 1\n{tree}\n")
            with open(os.path.join(folder, "baseml.ctl"), "w") as f:
                f.write("\n".join(control(clock, method)) + "\n")
            subprocess.run(["baseml", "baseml.ctl"], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(os.path.join(folder, "out.txt")) as f:
                line = next(l for l in f if l.startswith("lnL("))
            best = max(best, float(re.match(r"lnL\(.*\):\s*(-?[0-9.]+)", line).group(1)))
        finally:
            shutil.rmtree(folder)
    return best


def main():
    args = sys.argv[1:]
    everything = bool(args) and args[0] == "--all"
    if everything:
        args = args[1:]
    out_dir = args[0] if args else "tests/data/likelihood"
    rng = random.Random(SEED)
    lines = ["# made by tools/likelihood/make_ladder_clock_fixtures.py; baseml of Debian's paml"]
    for name, n, in_fixture in SETS:
        # Every set is drawn, in order, so each one is the same in either file.
        pairs, blen = caterpillar(n, rng)
        seqs = simulate(n, pairs, blen, SITES, rng)
        if not (in_fixture or everything):
            continue
        clock = run_baseml(seqs, newick(n, pairs, True), 1)
        free = run_baseml(seqs, newick(n, pairs, False), 0)
        lines += [f"case {name}", "states 4"]
        lines += [f"pair {a} {b}" for a, b in pairs]
        lines.append("blen " + " ".join(repr(b) for b in blen))
        lines += [f"seq {s}" for s in seqs]
        lines += [f"lnl_baseml_clock {clock!r}", f"lnl_baseml_noclock {free!r}", "end"]
    with open(os.path.join(out_dir, "clock_ladder_oracles.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
