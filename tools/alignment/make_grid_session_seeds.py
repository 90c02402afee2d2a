#!/usr/bin/python3
"""Seed files of the alignment-grid session fuzz target.

Run by hand from the project root:

    /usr/bin/python3 tools/alignment/make_grid_session_seeds.py

Writes small, valid grid session blocks to fuzz/corpus/alignsession/, laid
out field by field as the grid reads them (little-endian).
"""

import os
import struct


def i32(v):
    return struct.pack("<i", v)


def text(t):
    b = t.encode("latin-1")
    return i32(len(b)) + b


def flag(b):
    return b"\1" if b else b"\0"


CODE = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"


def block(version, sequences, dna=True, search="", flags=(0, 1, 1, 0, 1, 0)):
    out = i32(version) + text("title") + flag(dna) + flag(dna) + text("") + text(CODE)
    out += i32(0) * 2 + i32(len(sequences))
    for name, data, mark in sequences:
        out += text(name) + text("annotation") + text("") + text(data) + i32(mark)
        out += text("") + i32(0)
    out += i32(0) * 4 + text(search) + b"".join(flag(f) for f in flags)
    out += text("Courier New") + i32(0) + i32(10) + i32(0)
    out += i32(1) + i32(1) + i32(1) + i32(2) + i32(1) + i32(1)
    if version > 109:
        out += flag(True) + i32(70)
    return out


SEEDS = {
    "two": block(110, [("one", "ACGT-A", 2), ("two", "AC", 0)]),
    "old": block(109, [("Seq 1(2)", "ACG", 0)]),
    "protein": block(110, [("p", "MKV*X", 0), ("q", "MK", 1)], dna=False, search="KV"),
    "empty": block(110, []),
}

folder = "fuzz/corpus/alignsession"
os.makedirs(folder, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
