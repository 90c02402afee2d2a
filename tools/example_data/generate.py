#!/usr/bin/python3
"""Writes the four built-in example data sets (text data format, CR LF line ends).

A small seeded simulator: a random tree over 70 taxa in four groups, a
protein-coding gene of 211 codons evolved along it, its translation, and the
pairwise distances of the nucleotide sequences. Same seed, same files.

    /usr/bin/python3 tools/example_data/generate.py
"""
import math
import os
import random

SEED = 20261215
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                   "Private", "prototyper")

GROUPS = [("African", "Afr", 30), ("Asian", "Asi", 20), ("European", "Eur", 15),
          ("New_Guinean", "NGu", 5)]
N_CODONS = 211
KAPPA = 8.0                       # transition/transversion rate ratio
POSITION_RATES = (0.6, 0.3, 2.1)  # relative rates of codon positions 1, 2, 3
BASE_FREQS = {"A": 0.31, "C": 0.31, "G": 0.12, "T": 0.26}

BASES = "TCAG"
STANDARD = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
CODE = {a + b + c: STANDARD[16 * i + 4 * j + k]
        for i, a in enumerate(BASES) for j, b in enumerate(BASES) for k, c in enumerate(BASES)}
PURINES = set("AG")


def taxon_labels():
    labels = []
    for group, prefix, count in GROUPS:
        for i in range(1, count + 1):
            labels.append("%s_%02d_{%s}" % (prefix, i, group))
    return labels


def coalescent(rng, nodes, rate):
    """Joins nodes (name, height) pairwise at coalescent times; returns the root."""
    nodes = list(nodes)
    t = max(h for _, h in nodes)
    while len(nodes) > 1:
        k = len(nodes)
        t += rng.expovariate(rate * k * (k - 1) / 2.0)
        a, b = rng.sample(range(k), 2)
        left, right = nodes[a], nodes[b]
        nodes = [n for i, n in enumerate(nodes) if i not in (a, b)]
        nodes.append(((left, right), t))
    return nodes[0]


def random_tree(rng, labels):
    """Taxa of a group coalesce first, then the groups' ancestors."""
    roots = []
    start = 0
    for _, _, count in GROUPS:
        leaves = [(labels[i], 0.0) for i in range(start, start + count)]
        roots.append(coalescent(rng, leaves, rate=120.0))
        start += count
    return coalescent(rng, roots, rate=40.0)


def substitution_weights(base):
    """Rates from base to the other bases under HKY with BASE_FREQS and KAPPA."""
    weights = {}
    for other in "ACGT":
        if other == base:
            continue
        transition = (base in PURINES) == (other in PURINES)
        weights[other] = BASE_FREQS[other] * (KAPPA if transition else 1.0)
    return weights


def evolve(rng, seq, length):
    """Substitutions along a branch; changes that would make a stop codon are dropped."""
    seq = list(seq)
    site_rates = [POSITION_RATES[i % 3] for i in range(len(seq))]
    total = sum(site_rates)
    mean_rate = sum(sum(substitution_weights(b).values()) * f for b, f in BASE_FREQS.items())
    expected = length * total / mean_rate
    events = 0
    threshold = math.exp(-expected)
    p = rng.random()
    while p > threshold:
        events += 1
        p *= rng.random()
    for _ in range(events):
        site = rng.choices(range(len(seq)), weights=site_rates)[0]
        weights = substitution_weights(seq[site])
        new = rng.choices(list(weights), weights=list(weights.values()))[0]
        start = site - site % 3
        codon = "".join(seq[start:start + 3])
        codon = codon[:site - start] + new + codon[site - start + 1:]
        if CODE[codon] != "*":
            seq[site] = new
    return "".join(seq)


def root_sequence(rng):
    codons = [c for c in CODE if CODE[c] != "*"]
    weights = [BASE_FREQS[c[0]] * BASE_FREQS[c[1]] * BASE_FREQS[c[2]] for c in codons]
    return "ATG" + "".join(rng.choices(codons, weights=weights, k=N_CODONS - 1))


def simulate(rng, node, height_above, seq, out):
    (content, height) = node
    seq = evolve(rng, seq, height_above - height)
    if isinstance(content, str):
        out[content] = seq
        return
    for child in content:
        simulate(rng, child, height, seq, out)


def translate(seq):
    return "".join(CODE[seq[i:i + 3]] for i in range(0, len(seq), 3))


def tamura_nei(x, y, freqs):
    """Tamura-Nei (1993) distance, uniform rates, all sites (no gaps in these data)."""
    ga, gc, gg, gt = (freqs[b] for b in "ACGT")
    gr, gy = ga + gg, gc + gt
    n = len(x)
    p1 = sum(1 for a, b in zip(x, y) if a != b and {a, b} == {"A", "G"}) / n
    p2 = sum(1 for a, b in zip(x, y) if a != b and {a, b} == {"C", "T"}) / n
    q = sum(1 for a, b in zip(x, y) if a != b and ((a in PURINES) != (b in PURINES))) / n
    w1 = 1 - gr * p1 / (2 * ga * gg) - q / (2 * gr)
    w2 = 1 - gy * p2 / (2 * gt * gc) - q / (2 * gy)
    w3 = 1 - q / (2 * gr * gy)
    return (-2 * ga * gg / gr * math.log(w1) - 2 * gt * gc / gy * math.log(w2)
            - 2 * (gr * gy - ga * gg * gy / gr - gt * gc * gr / gy) * math.log(w3))


def max_zero(d):
    """Identical sequences give -0.0, which would be written as a negative (missing) value."""
    return 0.0 if d <= 0 else d


def with_identity(seqs):
    """Every sequence after the first with '.' where it equals the first."""
    first = seqs[0]
    return [first] + ["".join("." if a == b else a for a, b in zip(s, first)) for s in seqs[1:]]


def chunks(text, size):
    return [text[i:i + size] for i in range(0, len(text), size)]


def sequence_body(labels, seqs, group_size, groups_per_line):
    width = max(len(l) for l in labels) + 2
    lines = []
    for label, seq in zip(labels, with_identity(seqs)):
        groups = chunks(seq, group_size)
        rows = [" ".join(groups[i:i + groups_per_line])
                for i in range(0, len(groups), groups_per_line)]
        lines.append(("#" + label).ljust(width) + rows[0])
        lines.extend(" " * width + row for row in rows[1:])
    return lines


def write(name, lines):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def main():
    rng = random.Random(SEED)
    labels = taxon_labels()
    tree = random_tree(rng, labels)
    out = {}
    simulate(rng, tree, tree[1] + 0.004, root_sequence(rng), out)
    nuc = [out[l] for l in labels]
    prot = [translate(s) for s in nuc]
    assert all(len(s) == 3 * N_CODONS for s in nuc)
    assert all("*" not in p for p in prot)

    simulated = ("  70 sequences simulated along a random tree of four groups (seed %d):\r\n"
                 "  one protein-coding gene of %d codons, HKY substitutions (kappa %g),\r\n"
                 "  codon position rates %g, %g, %g, no change to a stop codon."
                 % ((SEED, N_CODONS, KAPPA) + POSITION_RATES))
    os.makedirs(OUT, exist_ok=True)
    write("cnuc.zlk", ["#ZELK",
                       "!Title Example coding nucleotide data (simulated);",
                       "!Description", simulated, ";",
                       "!Format DataType=Nucleotide CodeTable=Standard",
                       "  NSeqs=70 NSites=633",
                       "  Identical=. Missing=? Indel=-;",
                       "",
                       "!Domain=Data property=Coding CodonStart=1;"]
          + sequence_body(labels, nuc, 3, 20))
    write("nuc.zlk", ["#ZELK",
                      "!Title Example nucleotide data (simulated);",
                      "!Description", simulated, ";",
                      "!Format DataType=Nucleotide NSeqs=70 NSites=633",
                      "  Identical=. Missing=? Indel=-;",
                      "",
                      "!Domain=Data;"]
          + sequence_body(labels, nuc, 10, 6))
    write("prot.zlk", ["#ZELK",
                       "!Title Example protein data (simulated);",
                       "!Description",
                       "  The translation of the example coding nucleotide data under the\r\n"
                       "  standard genetic code.",
                       ";",
                       "!Format DataType=Protein NSeqs=70 NSites=211",
                       "  Identical=. Missing=? Indel=-;",
                       ""]
          + sequence_body(labels, prot, 10, 6))

    freqs = {b: sum(s.count(b) for s in nuc) / (len(nuc) * len(nuc[0])) for b in "ACGT"}
    lines = ["#ZELK",
             "!Title Example distance data (simulated);",
             "!Format DataType=Distance DataFormat=LowerLeft NTaxa=70;",
             "!Description",
             "  Pairwise distances of the example nucleotide data (70 sequences):",
             "    Model               Tamura-Nei (1993)",
             "    Substitutions       Transitions + Transversions",
             "    Rates among sites   Uniform rates",
             "    Base frequencies    Pooled over all sequences",
             "    Gaps/Missing data   Complete deletion",
             "    Sites               633",
             ";",
             ""]
    lines += ["[%2d] #%s" % (i + 1, l) for i, l in enumerate(labels)]
    lines.append("")
    for i in range(1, len(nuc)):
        row = ["%.3f" % max_zero(tamura_nei(nuc[i], nuc[j], freqs)) for j in range(i)]
        lines.append("[%2d] " % (i + 1) + " ".join(row))
    write("dist.zlk", lines)


if __name__ == "__main__":
    main()
