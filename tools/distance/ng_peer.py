"""The peer of the Nei-Gojobori benchmark: Biopython 1.80's
Bio.codonalign.codonseq.cal_dn_ds(..., method="NG86", k=1) over every pair of
the first TAXA sequences of a coding FASTA file, printing the seconds the pairs
took and the seconds per pair:
    build/rel/bench/bench_aa_codon --write-codon /tmp/ng.fasta 100 1000
    build/rel/bench/bench_aa_codon --ng /tmp/ng.fasta 1
    /usr/bin/python3 tools/distance/ng_peer.py /tmp/ng.fasta 20
Both print dS of the last taxon to the first.
"""
import sys
import time
import warnings

warnings.simplefilter("ignore")
from Bio.codonalign.codonseq import CodonSeq, cal_dn_ds  # noqa: E402

path, taxa = sys.argv[1], int(sys.argv[2])
seqs = []
for line in open(path):
    line = line.strip()
    if line.startswith(">"):
        if len(seqs) == taxa:
            break
        seqs.append("")
    elif line:
        seqs[-1] += line
codon = [CodonSeq(s) for s in seqs]
start = time.perf_counter()
last = None
pairs = 0
for i in range(1, len(codon)):
    for j in range(i):
        dn, ds = cal_dn_ds(codon[i], codon[j], method="NG86", k=1)
        pairs += 1
        if i == len(codon) - 1 and j == 0:
            last = ds
seconds = time.perf_counter() - start
print("%d taxa, %d pairs, dS[n-1][0] = %.15g, pair seconds %.6f, per pair %.6f"
      % (len(codon), pairs, last, seconds, seconds / pairs))
