#!/usr/bin/python3
"""Writes the four built-in example data sets as FASTA and PHYLIP for the
launcher reference script (make_fixtures.R), with the taxa's groups.

    /usr/bin/python3 tools/launch_oracles/export_examples.py
    Rscript tools/launch_oracles/make_fixtures.R

Writes, under tests/data/launch/examples/: nuc.fasta, cnuc.fasta, prot.fasta
(taxa in file order, "." resolved against the first sequence), dist.phy (the
distance matrix, square PHYLIP) and groups.txt (taxon index, 1-based, and
group name per line).
"""
import os
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SRC = os.path.join(ROOT, "resources", "Private", "prototyper")
OUT = os.path.join(ROOT, "tests", "data", "launch", "examples")


def body_lines(path):
    with open(path, newline="") as f:
        text = f.read().replace("\r\n", "\n")
    # Skip the header commands (from "!" to ";").
    return re.sub(r"![^;]*;", "", text.split("\n", 1)[1]).split("\n")


def read_sequences(path):
    taxa = []
    for line in body_lines(path):
        if line.startswith("#"):
            label, _, rest = line[1:].partition(" ")
            m = re.match(r"(.*?)_?\{(.*)\}$", label)
            name, group = (m.group(1), m.group(2)) if m else (label, "")
            taxa.append([name, group, rest.replace(" ", "")])
        elif line.strip() and taxa:
            taxa[-1][2] += line.replace(" ", "")
    first = taxa[0][2]
    for t in taxa[1:]:
        t[2] = "".join(first[i] if c == "." else c for i, c in enumerate(t[2]))
    return taxa


def read_distances(path):
    """Row i (0-based) of the lower-left matrix: its i values."""
    rows = {}
    for line in body_lines(path):
        m = re.match(r"\s*\[\s*(\d+)\]\s*(.*)$", line)
        if m and not m.group(2).startswith("#"):
            rows[int(m.group(1)) - 1] = [float(v) for v in m.group(2).split()]
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in ("nuc", "cnuc", "prot"):
        taxa = read_sequences(os.path.join(SRC, name + ".zlk"))
        with open(os.path.join(OUT, name + ".fasta"), "w") as f:
            for tname, _, seq in taxa:
                f.write(">%s\n%s\n" % (tname, seq))
        if name == "nuc":
            with open(os.path.join(OUT, "groups.txt"), "w") as f:
                for i, (_, group, _) in enumerate(taxa):
                    f.write("%d %s\n" % (i + 1, group))
    names = [t[0] for t in read_sequences(os.path.join(SRC, "nuc.zlk"))]
    lower = read_distances(os.path.join(SRC, "dist.zlk"))
    n = len(names)
    d = [[0.0] * n for _ in range(n)]
    for i in range(1, n):
        assert len(lower[i]) == i, i
        for j, v in enumerate(lower[i]):
            d[i][j] = d[j][i] = v
    with open(os.path.join(OUT, "dist.phy"), "w") as f:
        f.write("%d\n" % n)
        for i in range(n):
            f.write("%-10s %s\n" % (names[i], " ".join("%.3f" % v for v in d[i])))


if __name__ == "__main__":
    main()
