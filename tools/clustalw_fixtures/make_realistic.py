#!/usr/bin/python3
"""clustalw 2.1's alignments of the realistic sets, run as a black box.

Run by hand from the repository root (CI never runs it):
    /usr/bin/python3 tools/clustalw_fixtures/make_realistic.py
Needs Rscript with r-cran-ape and r-cran-phangorn, and /usr/bin/clustalw
(Debian package clustalw, 2.1).

First writes the input sets with make_realistic_sets.R (seeded) and the
sets of GENERATED below with the seeded generators of make_fixtures, then
runs clustalw once per run below, in a fresh temporary folder per run:
    clustalw -align -infile=in.fa -outfile=out.fa -output=fasta -outorder=input
             -newtree=nj.dnd -type=... (the flags of make_fixtures.flags)
and writes
    tests/data/alignment/realistic/<set>/in.fa         the input
    tests/data/alignment/realistic/<set>/<run>.fa      clustalw's aligned FASTA
    tests/data/alignment/realistic/<set>/default.dnd   its guide tree (default runs)
    tests/data/alignment/realistic/runs.txt            one line per run:
        <set> <run> <setting>=<value> ... (the component's settings that differ
        from the defaults), then " | " and the clustalw flags.
With set names as arguments only those sets are made and run (runs.txt is
still written whole).
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_fixtures import (AMINO, DNA_DEFAULTS, NUC, PROTEIN_DEFAULTS, family, flags,  # noqa: E402
                           near_random)

ROOT = "tests/data/alignment/realistic"

PROTEIN_RUNS = {
    "blosum": {"ProteinMatrix": "blosum"},
    "pam": {"ProteinMatrix": "pam"},
    "identity": {"ProteinMatrix": "identity"},
    "negative": {"UseNegativeMatrix": "1"},
    "blosum_negative": {"ProteinMatrix": "blosum", "UseNegativeMatrix": "1"},
    "nopgap": {"ResidueSpecificPenalty": "0"},
    "nohgap": {"HydrophilicPenalty": "0"},
    "endgaps": {"EndGapSeparation": "1"},
    "gapdist1": {"GapSeparationDistance": "1"},
    "gapdist8": {"GapSeparationDistance": "8"},
    "maxdiv0": {"DivergentCutoff": "0"},
    "maxdiv60": {"DivergentCutoff": "60"},
    "gapopen5": {"ProteinGapOpenPenalty": "5"},
    "gapopen20_ext1": {"ProteinGapOpenPenalty": "20", "ProteinGapExtendPenalty": "1"},
    "pwgap25_ext05": {"ProteinPWGapOpenPenalty": "25", "ProteinPWGapExtendPenalty": "0.5"},
}
DNA_RUNS = {
    "clustalw": {"DNAMatrix": "clustalw"},
    "transweight0": {"TransitionWeight": "0"},
    "transweight1": {"TransitionWeight": "1"},
    "gapopen8_ext2": {"DNAGapOpenPenalty": "8", "DNAGapExtendPenalty": "2"},
    "pwgap25_ext3": {"DNAPWGapOpenPenalty": "25", "DNAPWGapExtendPenalty": "3"},
    "endgaps": {"EndGapSeparation": "1"},
    "gapdist1": {"GapSeparationDistance": "1"},
    "maxdiv0": {"DivergentCutoff": "0"},
    "maxdiv60": {"DivergentCutoff": "60"},
    "negative": {"UseNegativeMatrix": "1"},
}
SETTINGS_SETS = ["40_close", "40_medium", "40_divergent"]
# Seeded sets made here: the sequences of each and its changed-settings runs.
# The near-random ones hold back most sequences as too divergent; in the last
# two a truncated similarity or weight of the second pass hangs on the
# patristic distances being summed in single precision.
GENERATED = {
    "prot_40_nearrandom": (lambda: near_random(1000, 40, 280, AMINO),
                           ["nopgap", "nohgap", "blosum", "maxdiv60"]),
    "dna_40_nearrandom": (lambda: near_random(1001, 40, 280, NUC), ["transweight0", "maxdiv60"]),
    "prot_48_family": (lambda: family(105, 48, 386, AMINO, sub=0.5, indel=0.1), []),
    "prot_55_nearrandom": (lambda: near_random(213, 55, 175, AMINO), []),
}
PAIR_MATRICES = ["gonnet", "blosum", "pam"]


def runs():
    for kind in ("prot", "dna"):
        for n in (5, 40, 100):
            for scale in ("close", "medium", "divergent"):
                yield "%s_%d_%s" % (kind, n, scale), "default", {}
    for s in SETTINGS_SETS:
        for name, extra in PROTEIN_RUNS.items():
            yield "prot_" + s, name, extra
        for name, extra in DNA_RUNS.items():
            yield "dna_" + s, name, extra
    # Gap opening swept on pairs, under each matrix series.
    for k in (1, 2, 3):
        for m in PAIR_MATRICES:
            for g in range(8, 26):
                yield ("prot_pair_%d" % k, "%s_gapopen%d" % (m, g),
                       {"ProteinMatrix": m, "ProteinGapOpenPenalty": str(g)})
        for e in ("0.05", "0.5", "1", "2"):
            yield "prot_pair_%d" % k, "gapext" + e, {"ProteinGapExtendPenalty": e}
    for name, (_, changed) in GENERATED.items():
        yield name, "default", {}
        for run in changed:
            yield name, run, (PROTEIN_RUNS if name.startswith("prot") else DNA_RUNS)[run]


def write_generated(name):
    make, _ = GENERATED[name]
    folder = os.path.join(ROOT, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "in.fa"), "w") as f:
        for k, s in enumerate(make()):
            f.write(">s%d\n%s\n" % (k + 1, s))


def main():
    only = sys.argv[1:]
    if not only or any(name not in GENERATED for name in only):
        subprocess.run(["Rscript", "tools/clustalw_fixtures/make_realistic_sets.R", ROOT],
                       check=True)
    for name in GENERATED:
        if not only or name in only:
            write_generated(name)
    lines = []
    for set_name, run, extra in runs():
        changed = " ".join("%s=%s" % (k, v) for k, v in sorted(extra.items()))
        dna = set_name.startswith("dna")
        settings = dict(DNA_DEFAULTS if dna else PROTEIN_DEFAULTS)
        settings.update(extra)
        folder = os.path.join(ROOT, set_name)
        cmd = ["clustalw"] + flags(settings)
        lines.append(("%s %s %s | %s" % (set_name, run, changed, " ".join(cmd[1:]))).replace("  ", " "))
        if only and set_name not in only:
            continue
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(os.path.join(folder, "in.fa"), os.path.join(work, "in.fa"))
            done = subprocess.run(cmd, cwd=work, capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit("%s %s: clustalw exit %d\n%s" % (set_name, run, done.returncode,
                                                         done.stdout + done.stderr))
            shutil.copy(os.path.join(work, "out.fa"), os.path.join(folder, run + ".fa"))
            if run == "default":
                shutil.copy(os.path.join(work, "nj.dnd"), os.path.join(folder, "default.dnd"))
        print(set_name, run, flush=True)
    with open(os.path.join(ROOT, "runs.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
