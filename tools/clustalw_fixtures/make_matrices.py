#!/usr/bin/python3
"""Writes alignment/MAlnMatrices.cpp: the aligner's built-in score matrices.

Run by hand from the repository root (CI never runs it):
    /usr/bin/python3 tools/clustalw_fixtures/make_matrices.py

Sources (Debian packages):
  BLOSUM30/40/45/62/80, PAM20/60/120/350: emboss-data, /usr/share/EMBOSS/data/E*
  Gonnet PAM 250: Biopython's GONNET1992 (Gonnet, Cohen & Benner 1992, fig. 2)
  Gonnet PAM 80/120/160/350: derived here from the PAM 250 table: the pair
    frequencies P = f f' 10^(S/10) with f solving sum_j f_j 10^(S_ij/10) = 1,
    the one-step mutation matrix M^(1/250) through its eigen decomposition,
    then S_k = 10 log10(M^k_ij / f_j), symmetrised, x 10 and truncated toward zero.
    The PAM 250 source has one decimal, so the derived tables are approximate:
    their diagonals A, C, W are 75 153 173 (published 75 154 173), 60 144 166
    (59 144 166), 46 134 158 (46 135 158) and 10 93 124 (exact): 12 of the
    15 published values with PAM 250. No other derivation tried reproduces
    all 15: a PAM unit of 1% expected change instead of M^(1/250) (rounded:
    13, with 80 C 153 and 120 A 60), rounding or flooring instead of
    truncation, other frequency estimates, any single PAM scale from 0.9 to
    1.1, and moving the three PAM 250 diagonals within their rounding (at
    most 14). The whole-table variants make no more reference alignments
    agree (the tests name what the differences come from), so the
    tables stay as derived here.
    clustalw's own GONNET350 was measured through its logged profile-step
    scores (two-sequence inputs of one residue pair, gaps made too costly
    to open): it differs from the derived table by one in 96 of the 190
    off-diagonal entries and in 11 diagonals (G H I K L M N R S V Y; A, C and
    W agree); B, Z and X score 0 as here. Its GONNET250 agrees in every
    entry. Rounding instead of truncation gives 189 of the 210 GONNET350
    entries but moves the A and C diagonals.
    Its GONNET80, measured the same way, differs further: entries off by up
    to 5, the minimum -124 (here -126), the C diagonal 154 as published.
The IUB and base-identity DNA tables are built from their definitions.
Every matrix is stored as the lower triangle, row by row, in the amino-acid
order "ABCDEFGHIKLMNPQRSTVWXYZ" or the nucleotide order "ABCDGHKMNRSTUVWXY".
"""
import numpy as np
from Bio.Align import substitution_matrices as sm

AA_ORDER = "ABCDEFGHIKLMNPQRSTVWXYZ"
NUC_ORDER = "ABCDGHKMNRSTUVWXY"
EMBOSS = "/usr/share/EMBOSS/data/"


def read_emboss(name):
    rows = {}
    cols = None
    for line in open(EMBOSS + name):
        if line.startswith("#") or not line.strip():
            continue
        parts = line.split()
        if cols is None:
            cols = parts
            continue
        rows[parts[0]] = dict(zip(cols, map(int, parts[1:])))
    return lambda a, b: rows[a][b]


def gonnet_tables():
    g = sm.load("GONNET1992")
    aa = "ACDEFGHIKLMNPQRSTVWY"
    s = np.array([[g[a][b] for b in aa] for a in aa])
    e = 10 ** (s / 10)
    f = np.linalg.solve(e, np.ones(20))
    p = np.outer(f, f) * e
    p /= p.sum()
    f = p.sum(axis=1)
    m = p / f[:, None]
    w, v = np.linalg.eig(m)
    w, v = w.real, v.real
    vi = np.linalg.inv(v)
    tables = {}
    for k in (80, 120, 160, 350):
        mk = (v * (np.abs(w) ** (k / 250) * np.sign(w))) @ vi
        sk = 10 * np.log10(mk / f[None, :])
        sk = (sk + sk.T) / 2
        tables[k] = {(a, b): int(np.trunc(sk[i, j] * 10)) for i, a in enumerate(aa)
                     for j, b in enumerate(aa)}
    tables[250] = {(a, b): int(round(g[a][b] * 10)) for a in aa for b in aa}
    out = {}
    for k, t in tables.items():
        out[k] = (lambda t: lambda a, b: t.get((a, b), 0))(t)
    return out


def packed(order, score):
    return [score(order[i], order[j]) for i in range(len(order)) for j in range(i + 1)]


IUB = {"A": "A", "C": "C", "G": "G", "T": "T", "U": "T", "B": "CGT", "D": "AGT", "H": "ACT",
       "K": "GT", "M": "AC", "N": "ACGT", "R": "AG", "S": "CG", "V": "ACG", "W": "AT",
       "X": "ACGT", "Y": "CT"}


def main():
    mats = []
    for name, key, factor in (("EBLOSUM30", "Blosum30", 1), ("EBLOSUM40", "Blosum40", 1),
                              ("EBLOSUM45", "Blosum45", 1), ("EBLOSUM62", "Blosum62x2", 2),
                              ("EBLOSUM80", "Blosum80", 1), ("EPAM20", "Pam20", 1),
                              ("EPAM60", "Pam60", 1), ("EPAM120", "Pam120", 1),
                              ("EPAM350", "Pam350", 1)):
        sc = read_emboss(name)
        mats.append((key, [factor * v for v in packed(AA_ORDER, sc)]))
    gon = gonnet_tables()
    for k in (80, 120, 160, 250, 350):
        mats.append(("Gonnet%d" % k, packed(AA_ORDER, gon[k])))
    mats.append(("Identity", packed(AA_ORDER, lambda a, b: 10 if a == b else 0)))
    mats.append(("Iub", packed(NUC_ORDER,
                               lambda a, b: 10 if set(IUB[a]) & set(IUB[b]) else -9)))
    mats.append(("BaseIdentity", packed(NUC_ORDER,
                                        lambda a, b: 10 if a == b and a in "ACGTU" else 0)))
    lines = ["// Generated by tools/clustalw_fixtures/make_matrices.py; do not edit.",
             "// Lower triangles, row by row, in the amino-acid or nucleotide matrix order.",
             '#include "alignment/MAlnMatrices.h"', "", "namespace zelk::aln {", "",
             "// clang-format off"]
    for key, vals in mats:
        lines.append("const std::array<std::int32_t, %d> %sMatrix = {" % (len(vals), key))
        for i in range(0, len(vals), 16):
            lines.append("    " + ", ".join(str(v) for v in vals[i:i + 16]) + ",")
        lines.append("};")
        lines.append("")
    lines.append("// clang-format on")
    lines.append("")
    lines.append("} // namespace zelk::aln")
    open("alignment/MAlnMatrices.cpp", "w").write("\n".join(lines) + "\n")
    for key, vals in mats:
        order = NUC_ORDER if len(vals) == 153 else AA_ORDER
        diag = {order[i]: vals[i * (i + 1) // 2 + i] for i in range(len(order))}
        print(key, len(vals), "diag A C W:", diag.get("A"), diag.get("C"), diag.get("W"))


main()
