#!/usr/bin/python3
"""Makes the sequence-statistics fixtures and their expected values.

Run by hand from the repository root:
    /usr/bin/python3 tools/seqstats/generate.py
It writes tests/data/seqstats/{nuc,amino}_fixture.txt (seeded random data with
gaps, ambiguity codes, lower case and an empty taxon) and
tests/data/seqstats/{nuc,amino}_expected.txt: composition percentages, pair
frequencies (identical, transitional, transversional pairs, ratio, the ten
unordered pairs) and codon usage with relative synonymous codon usage,
computed here from their published definitions and printed to the digits
the reports print. CI only reads the outputs.
"""
import random
from fractions import Fraction
from pathlib import Path

OUT = Path("tests/data/seqstats")
SEED = 20201
BASES = "TCAG"  # report order
AMINO = "ACDEFGHIKLMNPQRSTVWY"
STANDARD = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"


def base_index(c):
    c = c.upper()
    if c == "U":
        c = "T"
    return BASES.find(c) if c in BASES else -1


def pct(count, total, decimals):
    if total == 0:
        return "n/a"
    return "%.*f" % (decimals, count * 100.0 / total)


def total_text(t):
    return str(int(t)) if t == int(t) else "%.1f" % t


def make_nuc(rng):
    # Sites 0..44 coding gene (codon start 1), 45..59 no domain, 60..89 a non-coding domain.
    domains = [("geneA", "g1", True, 0, 44), ("domB", "", False, 60, 89)]
    letters = "ACGTACGTACGTACGTacgtuRYN-?"
    names = ["alpha", "beta", "gamma", "delta", "eps", "zeta"]
    rows = []
    for i, _ in enumerate(names):
        if i == 4:
            rows.append("-" * 90)  # nothing counted
            continue
        row = "".join(rng.choice(letters) for _ in range(90))
        # keep the coding gene mostly clean so codons count
        row = "".join(rng.choice("ACGT") if s < 45 and rng.random() < 0.8 else row[s]
                      for s in range(90))
        rows.append(row)
    # a shared start codon, so the single-codon family of Met occurs
    rows = ["ATG" + r[3:] if r[0] != "-" else r for r in rows]
    return names, rows, domains


def make_amino(rng):
    names = ["p1", "p2", "p3", "p4"]
    letters = AMINO + AMINO.lower() + "XB-?*"
    rows = ["".join(rng.choice(letters) for _ in range(40)) for _ in names]
    return names, rows, []


def write_fixture(path, names, rows, domains):
    with open(path, "w") as f:
        for d in domains:
            f.write("domain %s %s %d %d %d\n" % (d[0], d[1] or "-", int(d[2]), d[3], d[4]))
        for n, r in zip(names, rows):
            f.write("taxon %s %s\n" % (n, r))


def groups_of(domains, nsites):
    """Per site: (group key, coding, position); groups in first-site order."""
    site = []
    for s in range(nsites):
        d = next((d for d in domains if d[3] <= s <= d[4]), None)
        if d is None:
            site.append((None, False, 0))
        elif d[2]:
            site.append((d[0], True, (s - d[3]) % 3))
        else:
            site.append((d[0], False, 0))
    order = []
    for g, _, _ in site:
        if g not in order:
            order.append(g)
    return site, order


GENES = {"geneA": "g1"}


def caption(g):
    if g is None:
        return "Independent Sites"
    return "Domain: " + g + (" (Gene: %s)" % GENES[g] if g in GENES else "")


def nuc_expected(names, rows, domains):
    out = []
    n = len(rows)
    site, order = groups_of(domains, 90)
    coding = {g: any(c for gg, c, _ in site if gg == g) for g in order}
    # composition; the "All" row sums every group's bases, and its codon
    # positions only those of the coding groups
    avg_all = [0.0] * 4
    avg_all_pos = [0.0] * 12
    any_coding = any(coding.values())
    for g in order:
        per = []
        for r in rows:
            c = [0] * 12
            for s, ch in enumerate(r):
                if site[s][0] != g:
                    continue
                b = base_index(ch)
                if b >= 0:
                    c[site[s][2] * 4 + b] += 1
            per.append(c)

        def cells(c, cod):
            tot4 = [c[b] + c[4 + b] + c[8 + b] for b in range(4)]
            t = sum(tot4)
            cs = [pct(v, t, 1) for v in tot4] + [total_text(t)]
            if cod:
                for p in range(3):
                    grp = c[p * 4:p * 4 + 4]
                    tp = sum(grp)
                    cs += [pct(v, tp, 1) for v in grp] + [total_text(tp)]
            return cs

        for name, c in zip(names, per):
            out.append("comp|%s|%s|%s" % (caption(g), name, " ".join(cells(c, coding[g]))))
        avg = [sum(c[k] for c in per) / n for k in range(12)]
        out.append("comp|%s|Avg.|%s" % (caption(g), " ".join(cells(avg, coding[g]))))
        for b in range(4):
            avg_all[b] += avg[b] + avg[4 + b] + avg[8 + b]
        if coding[g]:
            for k in range(12):
                avg_all_pos[k] += avg[k]
    t = sum(avg_all)
    cells = [pct(v, t, 1) for v in avg_all] + [total_text(t)]
    if any_coding:
        for p in range(3):
            grp = avg_all_pos[p * 4:p * 4 + 4]
            cells += [pct(v, sum(grp), 1) for v in grp] + [total_text(sum(grp))]
    out.append("comp|All|All|%s" % " ".join(cells))
    # pair frequencies, non-directional: entry[x][y] over pairs i > j
    for k, g in enumerate(order, 1):
        e = [[[Fraction(0)] * 4 for _ in range(4)] for _ in range(3)]
        for s in range(90):
            if site[s][0] != g:
                continue
            p = site[s][2]
            for i in range(n):
                for j in range(i):
                    bi, bj = base_index(rows[i][s]), base_index(rows[j][s])
                    if bi >= 0 and bj >= 0:
                        e[p][bi][bj] += 1
        scale = Fraction(2, n * (n - 1))

        def row(m):
            ii = sum(m[x][x] for x in range(4))
            si = m[0][1] + m[1][0] + m[2][3] + m[3][2]
            sv = sum(m[x][y] for x in range(4) for y in range(4)) - ii - si
            cs = [str(round(float(v))) for v in (ii, si, sv)]
            cs.append("%.1f" % float(si / sv) if sv != 0 else "nc")
            for x in range(4):
                for y in range(x, 4):
                    v = m[x][y] + (m[y][x] if x != y else 0)
                    cs.append(str(round(float(v))))
            cs.append("%.1f" % float(ii + si + sv))
            return " ".join(cs)

        total = [[sum(e[p][x][y] for p in range(3)) * scale for y in range(4)] for x in range(4)]
        out.append("pair|%d. Avg|%s" % (k, row(total)))
        if coding[g]:
            for p, nm in enumerate(["1st", "2nd", "3rd"]):
                out.append("pair|%d. %s|%s" % (k, nm, row([[e[p][x][y] * scale for y in range(4)]
                                                             for x in range(4)])))
    # codon usage over the coding gene's codons
    for g in order:
        if not coding[g]:
            continue
        d = next(d for d in domains if d[0] == g)
        counts = [0] * 64
        for s1 in range(d[3], d[4] + 1, 3):
            for r in rows:
                b = [base_index(r[s1 + q]) for q in range(3)]
                if min(b) >= 0:
                    counts[b[0] * 16 + b[1] * 4 + b[2]] += 1
        avg = [c / n for c in counts]
        fam = {}
        for i, aa in enumerate(STANDARD):
            fam.setdefault(aa, []).append(i)
        for i in range(64):
            members = fam[STANDARD[i]]
            s = sum(avg[j] for j in members)
            rscu = len(members) * avg[i] / s if s > 0 else 0.0
            codon = "".join(BASES[(i >> sh) & 3] for sh in (4, 2, 0)).replace("T", "U")
            out.append("codon|%s|%s|%s %.1f %.2f" % (caption(g), codon, STANDARD[i], avg[i], rscu))
    return out


def amino_expected(names, rows):
    out = []
    per = []
    for r in rows:
        c = [0] * 20
        for ch in r:
            if ch.upper() in AMINO:
                c[AMINO.index(ch.upper())] += 1
        per.append(c)
    for name, c in zip(names, per):
        t = sum(c)
        out.append("amino|%s|%s" % (name, " ".join([pct(v, t, 2) for v in c] + [total_text(t)])))
    avg = [sum(c[k] for c in per) / len(per) for k in range(20)]
    t = sum(avg)
    out.append("amino|Avg|%s" % " ".join([pct(v, t, 2) for v in avg] + [total_text(t)]))
    return out


def main():
    rng = random.Random(SEED)
    OUT.mkdir(parents=True, exist_ok=True)
    names, rows, domains = make_nuc(rng)
    write_fixture(OUT / "nuc_fixture.txt", names, rows, domains)
    (OUT / "nuc_expected.txt").write_text("\n".join(nuc_expected(names, rows, domains)) + "\n")
    names, rows, _ = make_amino(rng)
    write_fixture(OUT / "amino_fixture.txt", names, rows, [])
    (OUT / "amino_expected.txt").write_text("\n".join(amino_expected(names, rows)) + "\n")


if __name__ == "__main__":
    main()
