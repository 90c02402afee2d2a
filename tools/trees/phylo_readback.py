"""Reads our written Newick trees with Biopython and compares them with the
expected clades of tools/trees/make_fixtures.R; prints one line per tree.

Usage (called by make_fixtures.R): phylo_readback.py written.nwk read_expected.tsv
"""
import io
import sys

from Bio import Phylo


def canon(name):
    name = name.replace("_", " ")
    return "it's" if name == "its" else name


def main():
    written, expected_path = sys.argv[1], sys.argv[2]
    expected = {}
    with open(expected_path) as f:
        for line in f:
            tree, kind, what, length, label = line.rstrip("\n").split("\t")
            expected.setdefault(int(tree), {})[(kind, what)] = (float(length), label)
    # Biopython does not undouble a quote inside a quoted name; that one name
    # is swapped for the check, as for ape.
    with open(written) as f:
        text = f.read().replace("'it''s'", "its")
    for i, tree in enumerate(Phylo.parse(io.StringIO(text), "newick")):
        got = {}
        for clade in tree.find_clades():
            if clade == tree.root:
                continue
            if clade.is_terminal():
                got[("tip", canon(clade.name))] = (clade.branch_length, "")
            else:
                tips = sorted((canon(t.name) for t in clade.get_terminals()),
                              key=lambda s: s.encode())
                label = clade.confidence if clade.confidence is not None else clade.name
                got[("clade", "|".join(tips))] = (clade.branch_length, label)
        want = expected[i]
        same = set(got) == set(want)
        diff = max(abs(got[k][0] - want[k][0]) for k in want) if same else float("inf")
        labels = same and all(k[0] == "tip" or float(got[k][1]) == float(want[k][1])
                              for k in want)
        print("biopython\t%d\t%s\t%.3g\t%s" % (i, "RF=0" if same else "RF>0", diff,
                                               "labels=same" if labels else "labels=differ"))


if __name__ == "__main__":
    main()
