#!/usr/bin/python3
"""Seed files of the data-session and alignment-session fuzz targets.

Run by hand from the project root:

    /usr/bin/python3 tools/datafiles/make_session_seeds.py

Writes small, valid sessions to fuzz/corpus/zdsx/ and fuzz/corpus/zas/,
laid out field by field as the readers take them (little-endian).
"""

import os
import struct
import zlib


def i32(v):
    return struct.pack("<i", v)


def text(t):
    b = t.encode("latin-1")
    return i32(len(b)) + b


def flag(b):
    return b"\1" if b else b"\0"


def seq_session(names, groups, seqs, nuc, coding, labels=None):
    sites = len(seqs[0])
    taxa = len(names)
    b = b"#ZDS" + i32(2) + i32(1) + text("A title") + text("")
    b += i32(0) + flag(nuc) + flag(coding) + flag(not nuc) + flag(False)
    b += text(",".join(names)) + text(",".join(groups))
    b += i32(sites) + i32(sites) + i32(sites)
    b += i32(36) + b"".join(i32(i) for i in range(36))
    for s in seqs:
        b += s.encode()
    b += b"-?."
    if nuc and coding:
        codons = sites // 3
        for k in range(3):
            b += i32(codons) + b"".join(i32(3 * c + k) for c in range(codons))
    b += i32(taxa) + b"".join(i32(i) for i in range(taxa))
    b += b"\1" * taxa + b"\0" * taxa
    b += b"\1\0\0\0" * sites
    b += i32(sites if coding else 0)
    # The site marks: one domain over every site.
    b += i32(1) + text("Data") + text("") + flag(False) + flag(coding) + i32(0)
    b += i32(0) + i32(sites - 1) + flag(True)
    site_labels = labels or " " * sites
    b += text(site_labels) + flag(False) + flag(True)
    used = sorted(set(c for c in site_labels if c != " "))
    b += i32(sum(1 for c in site_labels if c != " ")) + text("".join(c + "\n" for c in used))
    table = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
    b += text("Standard" if coding else "") + text(table if coding else "")
    b += i32(0) + i32(255) + b"\0" * 21
    b += text("Courier") + i32(1) + i32(0) + i32(10) + i32(0)
    b += i32(1) + i32(0) + i32(1) + i32(3) + text("ACG") + text("ACG") + text("ACG")
    b += text("") + text("") + i32(1) + i32(1)
    b += i32(1) + b"\x02"
    return b + b"#ZDS"


def dist_session(names, rows):
    n = len(names)
    b = b"#ZDS" + i32(2) + i32(2) + text("") + text("")
    b += text(",".join(names)) + text(",".join([""] * n)) + text(",".join([""] * n))
    b += text(",".join([""] * n))
    b += b"".join(i32(i) for i in range(n)) + b"\1" * n
    for r in rows:
        b += b"".join(struct.pack("<d", v) for v in r)
    b += i32(n) + b"".join(i32(i) for i in range(n))
    b += flag(True) + flag(False) + i32(0) + i32(0) + text("") + i32(1) + i32(10) + i32(0)
    return b + b"#ZDS"


def zas(seqs, nuc=True, coding=False, version=112, body=110):
    b = b"#ZAS" + i32(version) + i32(body) + text("Title") + flag(nuc) + flag(coding)
    b += text("Standard")
    b += text("FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG")
    b += i32(0) + i32(0) + i32(len(seqs))
    for i, (name, s) in enumerate(seqs):
        b += text(name) + text("") + text("") + text(s) + i32(i) + text("") + i32(0)
    b += i32(0) * 4 + text("") + b"\0" * 6 + text("notes") + i32(0) * 9
    if body >= 110:
        b += b"\0" + i32(0)
    b += i32(0) * 2 + b"\0" * 64 + i32(0) + b"\0" * 8 + b"\0" * 4 + i32(0) + b"\0"
    if version >= 111:
        b += struct.pack("<I", zlib.crc32(b) & 0xFFFFFFFF)
    return b


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    seqs = ["ATGAAACCCTTT", "ATGAAGCCCTTA", "ATG---CCATTT"]
    names = ["one", "two", "three"]
    write("fuzz/corpus/zdsx/nucleotide",
          seq_session(names, ["", "g", "g"], seqs, True, False, labels="a  b        "))
    write("fuzz/corpus/zdsx/coding", seq_session(names, ["", "", ""], seqs, True, True))
    write("fuzz/corpus/zdsx/protein",
          seq_session(["p", "q"], ["", ""], ["MKVLAW", "MRVL-W"], False, False))
    write("fuzz/corpus/zdsx/distance",
          dist_session(["a", "b", "c"], [[0, 0.1, 0.2], [0.1, 0, 0.3], [0.2, 0.3, 0]]))
    write("fuzz/corpus/zas/v112", zas(list(zip(names, seqs))))
    write("fuzz/corpus/zas/v110_coding", zas(list(zip(names, seqs)), coding=True, version=110))
    write("fuzz/corpus/zas/v109_protein",
          zas([("p", "MKV"), ("q", "MRV")], nuc=False, version=109, body=109))


if __name__ == "__main__":
    main()
