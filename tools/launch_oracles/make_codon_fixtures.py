#!/usr/bin/python3
# Reference values for the codon-based Z-test and Fisher's exact test
# launchers on a simulated coding alignment (codons away from stop codons,
# see SENSE below).
#
#   /usr/bin/python3 tools/launch_oracles/make_codon_fixtures.py
#
# (Debian's python3-biopython; r-base-core for fisher.test and pt.) Writes
#   tests/data/launch/codon12.fasta, codon48.fasta  12 sequences of 90 codons,
#       48 of 150 (close and divergent pairs)
#   tests/data/launch/oracle_codon12.txt, oracle_codon48.txt  per pair
#       "i j S N Sd Nd dS dN z pz pf a b c d"
# with S, N, Sd, Nd the Nei-Gojobori sites and differences and dS, dN their
# Jukes-Cantor distances from Bio.codonalign (cal_dn_ds, method NG86); z the
# Z statistic (dN - dS) / sqrt(V(dS) + V(dN)) with the textbook variance
# p(1 - p) / (L (1 - 4p/3)^2); pz = 2 * pt(-|z|, 120) from R; pf R's
# fisher.test(alternative = "less") on the table (ceil(Sd), ceil(S) - ceil(Sd);
# floor(Nd), S + N - ceil(S) - floor(Nd)), "NA" where dS >= dN in proportions
# (that test then reports 1), and the table's a b c d. CI never runs this
# script.
import math
import os
import random
import subprocess
import warnings

warnings.simplefilter("ignore")
from Bio.Data import CodonTable  # noqa: E402
from Bio.Seq import Seq  # noqa: E402
from Bio.codonalign.codonseq import (  # noqa: E402
    CodonSeq, _count_diff_NG86, _count_site_NG86, cal_dn_ds)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "tests", "data", "launch")
TABLE = CodonTable.unambiguous_dna_by_id[1]



def neighbours(c):
    return [c[:p] + b + c[p + 1:] for p in range(3) for b in "ACGT" if b != c[p]]


# Only codons none of whose one-step neighbours is a stop codon: Bio.codonalign
# counts a change to a stop as a nonsynonymous site and walks pathways through
# stops, where the Nei-Gojobori definition leaves both out; among these codons
# (and so on every pathway between two of them) the two definitions agree.
SENSE = sorted(c for c in TABLE.forward_table
               if not any(n in TABLE.stop_codons for n in neighbours(c)))
rng = random.Random(20261216)


def mutate(codons, rate, keep):
    # Point changes that keep every codon a sense codon; a synonymous change
    # is kept with probability keep[0], a nonsynonymous one with keep[1]
    # (selection on the protein).
    out = list(codons)
    for k, c in enumerate(out):
        if rng.random() >= rate:
            continue
        for _ in range(20):
            p = rng.randrange(3)
            b = rng.choice([x for x in "ACGT" if x != c[p]])
            n = c[:p] + b + c[p + 1:]
            if n not in SENSE:
                continue
            if rng.random() > keep[TABLE.forward_table[n] != TABLE.forward_table[c]]:
                continue
            out[k] = n
            break
    return out


def variance(p, sites):
    return p * (1 - p) / (sites * (1 - 4 * p / 3) ** 2)


def make_set(name, clades, per_clade, codons):
    # Clades close within and divergent between, each under its own
    # selection (the probabilities of keeping a synonymous and a
    # nonsynonymous change).
    root = [rng.choice(SENSE) for _ in range(codons)]
    seqs = []
    for clade, keep in clades:
        anc = mutate(mutate(root, 0.25, keep), 0.2, keep)
        for t in range(per_clade):
            s = mutate(anc, 0.04 + 0.18 * t / per_clade, keep)
            seqs.append(("%s%d" % (clade, t + 1), "".join(s)))
    with open(os.path.join(OUT, name + ".fasta"), "w") as f:
        for taxon, s in seqs:
            f.write(">%s\n%s\n" % (taxon, s))

    rows = []
    for i in range(1, len(seqs)):
        for j in range(i):
            a, b = seqs[i][1], seqs[j][1]
            ca = [a[k:k + 3] for k in range(0, len(a), 3)]
            cb = [b[k:k + 3] for k in range(0, len(b), 3)]
            s1, n1 = _count_site_NG86(ca, TABLE)
            s2, n2 = _count_site_NG86(cb, TABLE)
            S, N = (s1 + s2) / 2, (n1 + n2) / 2
            sd = nd = 0.0
            for x, y in zip(ca, cb):
                d = _count_diff_NG86(x, y, TABLE)
                sd += d[0]
                nd += d[1]
            dn, ds = cal_dn_ds(CodonSeq(a), CodonSeq(b), method="NG86", codon_table=TABLE)
            ps, pn = sd / S, nd / N
            z = (dn - ds) / math.sqrt(variance(ps, S) + variance(pn, N))
            # The counts are sums of sixths: rounded to 1e-9 first, so a count
            # that is a whole number in exact arithmetic rounds as that number.
            sr = math.ceil(round(S, 9))
            sdr, ndr = math.ceil(round(sd, 9)), math.floor(round(nd, 9))
            table = (sdr, sr - sdr, ndr, math.floor(round(S + N - sr, 9)) - ndr)
            rows.append([i, j, S, N, sd, nd, ds, dn, z, table, ps > pn])

    # One R run for all the probabilities.
    script = "z <- c(%s)\ncat(sprintf('%%.17g', 2 * pt(-abs(z), 120)), sep = '\\n')\n" % ",".join(
        repr(r[8]) for r in rows)
    for r in rows:
        a, b, c, d = r[9]
        script += ("cat(sprintf('%%.17g', fisher.test(matrix(c(%d, %d, %d, %d), 2), "
                   "alternative = 'less')$p.value), '\\n')\n" % (a, c, b, d))
    out = subprocess.run(["Rscript", "-"], input=script, check=True, capture_output=True,
                         text=True).stdout.split()
    pz, pf = out[:len(rows)], out[len(rows):]
    with open(os.path.join(OUT, "oracle_" + name + ".txt"), "w") as f:
        for r, z, p in zip(rows, pz, pf):
            f.write("%d %d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %s %s %d %d %d %d\n" % (
                r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], z, "NA" if r[10] else p,
                *r[9]))


# Purifying (dN < dS) and positive (dN > dS, where Fisher's test applies)
# selection; the larger set adds a neutral and a strongly constrained clade.
make_set("codon12", (("A", (1.0, 0.25)), ("B", (0.2, 1.0))), 6, 90)
make_set("codon48", (("A", (1.0, 0.25)), ("B", (0.2, 1.0)), ("C", (1.0, 1.0)),
                     ("D", (1.0, 0.1))), 12, 150)
