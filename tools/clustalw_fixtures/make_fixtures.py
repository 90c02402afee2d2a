#!/usr/bin/python3
"""Reference alignments for the aligner tests, from clustalw 2.1 run as a black box.

Run by hand from the repository root (CI never runs it):
    /usr/bin/python3 tools/clustalw_fixtures/make_fixtures.py
Needs /usr/bin/clustalw (Debian package clustalw, 2.1).

Writes, for each case, tests/data/alignment/<case>/:
    in.fa        the seeded input (names s1..sn)
    settings.txt the component's settings of the case (property value)
    cmd.txt      the clustalw command line made from them
    out.fa       clustalw's aligned FASTA (input order)
    log.txt      clustalw's log (pairwise "Score:" lines)
    nj.dnd       clustalw's neighbour-joining guide tree
ResetGaps 0 keeps the input's gaps, as clustalw does with gapped input (it
has no flag). The option-to-flag mapping below is the one the tests rely on; a case whose
output the engine reproduces proves its part of the mapping.
"""
import os
import random
import sys
import shutil
import subprocess
import tempfile

ROOT = "tests/data/alignment"
AMINO = "ACDEFGHIKLMNPQRSTVWY"
NUC = "ACGT"

PROTEIN_DEFAULTS = {
    "IsDNA": "0", "ProteinMatrix": "gonnet", "ProteinPWGapOpenPenalty": "10",
    "ProteinPWGapExtendPenalty": "0.1", "ProteinGapOpenPenalty": "10",
    "ProteinGapExtendPenalty": "0.2", "DivergentCutoff": "30", "GapSeparationDistance": "4",
    "UseNegativeMatrix": "0", "ResidueSpecificPenalty": "1", "HydrophilicPenalty": "1",
    "EndGapSeparation": "0", "ResetGaps": "1",
}
DNA_DEFAULTS = {
    "IsDNA": "1", "DNAMatrix": "iub", "DNAPWGapOpenPenalty": "15", "DNAPWGapExtendPenalty": "6.66",
    "DNAGapOpenPenalty": "15", "DNAGapExtendPenalty": "6.66", "TransitionWeight": "0.5",
    "DivergentCutoff": "30", "GapSeparationDistance": "4", "UseNegativeMatrix": "0",
    "ResidueSpecificPenalty": "1", "HydrophilicPenalty": "1", "EndGapSeparation": "0",
    "ResetGaps": "1",
}
MATRIX_FLAG = {"gonnet": "gonnet", "blosum": "blosum", "pam": "pam", "identity": "id"}


def flags(settings):
    """The clustalw flags of a case's settings."""
    out = ["-align", "-infile=in.fa", "-outfile=out.fa", "-output=fasta", "-outorder=input",
           "-newtree=nj.dnd"]
    if settings["IsDNA"] == "1":
        out += ["-type=dna", "-pwdnamatrix=" + settings["DNAMatrix"],
                "-dnamatrix=" + settings["DNAMatrix"],
                "-pwgapopen=" + settings["DNAPWGapOpenPenalty"],
                "-pwgapext=" + settings["DNAPWGapExtendPenalty"],
                "-gapopen=" + settings["DNAGapOpenPenalty"],
                "-gapext=" + settings["DNAGapExtendPenalty"],
                "-transweight=" + settings["TransitionWeight"]]
    else:
        m = MATRIX_FLAG[settings["ProteinMatrix"]]
        if "UserMatrix" in settings:
            m = settings["UserMatrix"]
        out += ["-type=protein", "-pwmatrix=" + m, "-matrix=" + m,
                "-pwgapopen=" + settings["ProteinPWGapOpenPenalty"],
                "-pwgapext=" + settings["ProteinPWGapExtendPenalty"],
                "-gapopen=" + settings["ProteinGapOpenPenalty"],
                "-gapext=" + settings["ProteinGapExtendPenalty"]]
    out += ["-maxdiv=" + settings["DivergentCutoff"], "-gapdist=" + settings["GapSeparationDistance"]]
    if settings["UseNegativeMatrix"] == "1":
        out.append("-negative")
    if settings["ResidueSpecificPenalty"] == "0":
        out.append("-nopgap")
    if settings["HydrophilicPenalty"] == "0":
        out.append("-nohgap")
    if settings["EndGapSeparation"] == "1":
        out.append("-endgaps")
    return out


def evolve(rng, seq, alphabet, sub, indel):
    out = []
    for c in seq:
        r = rng.random()
        if r < indel / 2:
            continue  # deletion
        out.append(rng.choice(alphabet) if rng.random() < sub else c)
        if rng.random() < indel / 2:
            out.extend(rng.choice(alphabet) for _ in range(rng.randint(1, 3)))
    return "".join(out)


def family(seed, n, length, alphabet, sub=0.2, indel=0.05, divergent=0):
    rng = random.Random(seed)
    root = "".join(rng.choice(alphabet) for _ in range(length))
    left = evolve(rng, root, alphabet, sub / 2, indel / 2)
    right = evolve(rng, root, alphabet, sub / 2, indel / 2)
    seqs = [evolve(rng, left if k % 2 == 0 else right, alphabet, sub, indel) for k in range(n)]
    for k in range(divergent):
        seqs[-1 - k] = "".join(rng.choice(alphabet) for _ in range(length))
    return seqs


def near_random(seed, n, length, alphabet):
    """n sequences, each evolved from the root or from an earlier one at a
    substitution rate of 0.3 to 1.0 with small indels: many pairs are nearly
    random, so sequences at or below the divergence cutoff are common."""
    rng = random.Random(seed)
    root = "".join(rng.choice(alphabet) for _ in range(length))
    pool, seqs = [root], []
    for _ in range(n):
        base = rng.choice(pool)
        rate = rng.choice([0.3, 0.5, 0.7, 0.9, 1.0])
        seqs.append(evolve(rng, base, alphabet, rate, 0.06))
        pool.append(seqs[-1])
    return seqs


def with_copies(seed, n, length, alphabet, sub):
    """n sequences of one root where some are copies of others, exact or with
    one residue changed: their guide tree has branches of (nearly) 0."""
    rng = random.Random(seed)
    seqs = ["".join(rng.choice(alphabet) for _ in range(length))]
    while len(seqs) < n:
        r = rng.random()
        if r < 0.35:
            seqs.append(rng.choice(seqs))
        elif r < 0.5:
            s = list(rng.choice(seqs))
            s[rng.randrange(len(s))] = rng.choice(alphabet)
            seqs.append("".join(s))
        else:
            seqs.append(evolve(rng, rng.choice(seqs), alphabet, sub, 0.04))
    rng.shuffle(seqs)
    return seqs


def copied_pairs(seed, length):
    """Two sequences of one root, each twice: every leaf of the guide tree
    has a branch of 0."""
    rng = random.Random(seed)
    root = "".join(rng.choice(AMINO) for _ in range(length))
    a = evolve(rng, root, AMINO, 0.15, 0.1)
    b = evolve(rng, root, AMINO, 0.15, 0.1)
    return [a, a, b, b]


def substituted_triple(seed, length=300, deletions=3):
    """Three sequences from one root, each with its own substitution rate and a
    few deletions of 1-8 residues: one pair joined to one sequence."""
    rng = random.Random(seed)
    root = "".join(rng.choice(AMINO) for _ in range(length))
    seqs = []
    for rate in [rng.uniform(0.1, 0.5) for _ in range(3)]:
        s = "".join(rng.choice(AMINO) if rng.random() < rate else c for c in root)
        for _ in range(deletions):
            k = rng.randrange(20, len(s) - 30)
            s = s[:k] + s[k + rng.randint(1, 8):]
        seqs.append(s)
    return seqs


def substituted_pair(seed, length=300, rate=0.45):
    """Two gap-free sequences of one root at about 33 % identity."""
    rng = random.Random(seed)
    root = "".join(rng.choice(AMINO) for _ in range(length))
    return ["".join(rng.choice(AMINO) if rng.random() < rate else c for c in root)
            for _ in range(2)]


def cases():
    prot = family(11, 5, 60, AMINO)
    yield "prot_gonnet", prot, {}
    yield "prot_blosum", prot, {"ProteinMatrix": "blosum"}
    yield "prot_pam", prot, {"ProteinMatrix": "pam"}
    yield "prot_identity", prot, {"ProteinMatrix": "identity"}
    yield "prot_negative", prot, {"UseNegativeMatrix": "1"}
    yield "prot_blosum_negative", prot, {"ProteinMatrix": "blosum", "UseNegativeMatrix": "1"}
    yield "prot_nopgap", prot, {"ResidueSpecificPenalty": "0"}
    yield "prot_nohgap", prot, {"HydrophilicPenalty": "0"}
    yield "prot_endgaps", prot, {"EndGapSeparation": "1"}
    yield "prot_gapdist1", prot, {"GapSeparationDistance": "1"}
    yield "prot_gapdist8", prot, {"GapSeparationDistance": "8"}
    yield "prot_maxdiv0", prot, {"DivergentCutoff": "0"}
    yield "prot_maxdiv90", prot, {"DivergentCutoff": "90"}
    yield "prot_two", family(12, 2, 50, AMINO), {}
    yield "prot_three", family(13, 3, 50, AMINO), {}
    yield "prot_divergent", family(14, 6, 60, AMINO, divergent=1), {}
    yield "prot_far", family(15, 6, 70, AMINO, sub=0.6, indel=0.08), {}
    # Held back past the first pass, with two equally similar pairs.
    yield "prot_far_three", family(15, 3, 70, AMINO, sub=0.6, indel=0.08), {}
    yield "prot_long", family(16, 6, 160, AMINO, sub=0.5), {}
    yield "prot_long_blosum", family(16, 6, 160, AMINO, sub=0.5), {"ProteinMatrix": "blosum"}
    yield "prot_many", family(17, 12, 80, AMINO, sub=0.35), {}
    rng = random.Random(18)
    odd = [s.lower() if k % 2 else s for k, s in enumerate(family(18, 4, 50, AMINO))]
    odd[1] = odd[1][:10] + "X" + odd[1][11:30] + "*" + odd[1][31:]
    odd[2] = odd[2][:5] + "x" + odd[2][6:]
    yield "prot_lower_x_star", odd, {}
    # clustalw drops a '*' on reading; the engine aligns it as X and puts it
    # back. The same input with the '*' written as X is clustalw's alignment
    # of what the engine aligns.
    yield "prot_star_as_x", [s.replace("*", "X") for s in odd], {}
    # A pair joined to a third sequence at about 34 % similarity: the join
    # takes GONNET120 and scores its S-W pairs.
    yield "prot_triple_gap", substituted_triple(39), {}
    # Gap-free pairs near 33 % identity: the same alignment as clustalw's,
    # but their logged step scores show the join's score table (log.txt).
    yield "prot_pair_33", substituted_pair(33), {}
    yield "prot_pair_35", substituted_pair(34), {}
    # A close pair: its tree's branch lengths have six decimals.
    yield "prot_pair_close", substituted_pair(5, rate=0.04), {}
    # Two places for the root as far from the farthest leaf, a node's branch
    # and its parent's: the parent's wins (the other gives other weights and
    # another alignment).
    yield "prot_root_tie", family(1056, 6, 60, AMINO, sub=0.3), {}
    yield "prot_root_tie_12", family(1162, 12, 60, AMINO, sub=0.2), {}
    gapped = family(19, 4, 50, AMINO)
    gapped = [s[:8] + "---" + s[8:20] + "-" + s[20:] for s in gapped]
    yield "prot_gapped_input", gapped, {"ResetGaps": "0"}
    one = family(20, 4, 40, AMINO)
    one[3] = "W"
    yield "prot_one_residue", one, {}
    # A user matrix file (BLOSUM45 as the engine stores it) for both stages.
    yield "prot_user_matrix", family(26, 6, 80, AMINO, sub=0.3), {"UserMatrix": "user.mat"}
    dna = family(21, 5, 90, NUC, sub=0.25)
    yield "dna_iub", dna, {"_dna": "1"}
    yield "dna_clustalw", dna, {"_dna": "1", "DNAMatrix": "clustalw"}
    yield "dna_transweight0", dna, {"_dna": "1", "TransitionWeight": "0"}
    yield "dna_gapdist1", dna, {"_dna": "1", "GapSeparationDistance": "1"}
    yield "dna_endgaps", dna, {"_dna": "1", "EndGapSeparation": "1"}
    yield "dna_two", family(22, 2, 70, NUC), {"_dna": "1"}
    yield "dna_three", family(23, 3, 70, NUC), {"_dna": "1"}
    lower = family(24, 4, 60, NUC)
    lower = [s.lower() if k % 2 else s for k, s in enumerate(lower)]
    lower[0] = lower[0][:7] + "N" + lower[0][8:]
    lower[1] = lower[1][:12] + "n" + lower[1][13:]
    yield "dna_lower_n", lower, {"_dna": "1"}
    yield "dna_many", family(25, 12, 120, NUC, sub=0.3), {"_dna": "1"}
    # One long internal deletion: each of its 150 columns costs an extension.
    long = family(27, 1, 550, NUC)[0]
    yield "dna_long_deletion", [long, long[:200] + long[350:]], {"_dna": "1"}
    # Cut from near-random families (the files of near_random/, names
    # renumbered): sequences held back as too divergent, which join at the
    # end with weights on the first pass's scale of 1000, ...
    cut = "tests/data/alignment/near_random/"
    yield "prot_delayed_aa4", list(read_fasta(cut + "delayed_aa4.fa").values()), {}
    yield "prot_delayed_aa5", list(read_fasta(cut + "delayed_aa5.fa").values()), {}
    yield "dna_alldelayed5", list(read_fasta(cut + "alldelayed_dna5.fa").values()), {"_dna": "1"}
    # ... and with none held back, the tie of the last neighbour-joining
    # step: of four clusters clustalw joins the first complementary pair.
    yield "dna_njtie5", list(read_fasta(cut + "njtie_dna5.fa").values()), \
        {"_dna": "1", "DivergentCutoff": "0"}
    # Four of a near-random family where a gap's cost must sum the
    # extension of each column it spans (gap columns halve it).
    family9 = near_random(29, 9, 300, NUC)
    yield "dna_gap_extensions", [family9[k] for k in (0, 2, 3, 4)], {"_dna": "1"}
    # Copies among the sequences: guide-tree branches of (nearly) 0, which
    # clustalw writes as 0.00000.
    yield "prot_copies", with_copies(12, 6, 60, AMINO, 0.3), {}
    # Every sequence twice: all terminal branches are 0, yet the inner one
    # counts in the rooting and the weights.
    yield "prot_copied_pairs", copied_pairs(0, 60), {}
    # A distant pair, one with an N: the pairwise stage's transition weight
    # moves C against N, which moves the best local region (clustalw logs 8
    # at weights 0 and 0.5, 5 at weight 1).
    pair = read_fasta("tests/data/alignment/realistic/dna_40_divergent/in.fa")
    for weight in ("0.5", "1"):
        yield "dna_pair_n_weight" + weight.replace(".", ""), [pair["s16"], pair["s26"]], \
            {"_dna": "1", "TransitionWeight": weight}


def read_fasta(path):
    seqs, name = {}, None
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            name = line[1:].split()[0]
            seqs[name] = ""
        elif name:
            seqs[name] += line
    return seqs


def write_user_matrix(path):
    """BLOSUM45 of alignment/MAlnMatrices.cpp as a square matrix file."""
    import re
    text = open("alignment/MAlnMatrices.cpp").read()
    body = re.search(r"Blosum45Matrix = \{([^}]*)\}", text).group(1)
    values = [int(v) for v in re.findall(r"-?\d+", body)]
    order = "ABCDEFGHIKLMNPQRSTVWXYZ"
    m = {}
    k = 0
    for i, a in enumerate(order):
        for b in order[:i + 1]:
            m[a, b] = m[b, a] = values[k]
            k += 1
    # clustalw reads the BLAST layout: a comment, the letters, then one row
    # per letter, with the stop column and row.
    with open(path, "w") as f:
        f.write("# BLOSUM45\n")
        f.write("   " + "  ".join(order) + "  *\n")
        for a in order:
            f.write(a + " " + " ".join("%2d" % m[a, b] for b in order) + " -5\n")
        f.write("* " + " ".join(["-5"] * len(order)) + "  1\n")


def main():
    only = sys.argv[1:]
    for name, seqs, extra in cases():
        if only and name not in only:
            continue
        dna = extra.pop("_dna", "0") == "1"
        settings = dict(DNA_DEFAULTS if dna else PROTEIN_DEFAULTS)
        settings.update(extra)
        folder = os.path.join(ROOT, name)
        os.makedirs(folder, exist_ok=True)
        with tempfile.TemporaryDirectory() as work:
            if "UserMatrix" in settings:
                write_user_matrix(os.path.join(work, settings["UserMatrix"]))
            with open(os.path.join(work, "in.fa"), "w") as f:
                for k, s in enumerate(seqs):
                    f.write(">s%d\n%s\n" % (k + 1, s))
            cmd = ["clustalw"] + flags(settings)
            run = subprocess.run(cmd, cwd=work, capture_output=True, text=True)
            with open(os.path.join(work, "log.txt"), "w") as f:
                f.write(run.stdout + run.stderr)
            for part in ("in.fa", "out.fa", "log.txt", "nj.dnd", settings.get("UserMatrix", "")):
                if not part:
                    continue
                src = os.path.join(work, part)
                if os.path.exists(src):
                    shutil.copy(src, os.path.join(folder, part))
        with open(os.path.join(folder, "cmd.txt"), "w") as f:
            f.write(" ".join(cmd) + "\n")
        with open(os.path.join(folder, "settings.txt"), "w") as f:
            for k in sorted(settings):
                f.write("%s %s\n" % (k, settings[k]))
        print(name, "exit", run.returncode)


if __name__ == "__main__":
    main()
