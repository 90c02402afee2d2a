#!/usr/bin/python3
"""Peer of the FASTA benchmark: reads the alignment with Biopython."""
import sys

from Bio import AlignIO

alignment = AlignIO.read(sys.argv[1], "fasta")
print(len(alignment), alignment.get_alignment_length())
