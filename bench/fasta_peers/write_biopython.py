#!/usr/bin/python3
"""Peer of the export benchmark: reads the FASTA alignment with Biopython and
writes it again in the format given (fasta, phylip-relaxed, nexus, ...).

    /usr/bin/python3 bench/fasta_peers/write_biopython.py IN.fas OUT FORMAT
"""
import sys

from Bio import AlignIO

alignment = AlignIO.read(sys.argv[1], "fasta")
for record in alignment:
    record.annotations["molecule_type"] = "DNA"  # NEXUS wants it
AlignIO.write(alignment, sys.argv[2], sys.argv[3])
