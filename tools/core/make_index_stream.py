#!/usr/bin/python3
"""Writes the index-stream fixture of the random-number tests.

Run by hand from the repository root:
    /usr/bin/python3 tools/core/make_index_stream.py
It writes tests/data/core/index_stream.txt from an implementation of its own
of the 64-bit Mersenne Twister (MT19937-64, seeded as the C++ standard's
mersenne_twister_engine::seed(value) seeds it; checked below against the
standard's required 10,000th output of a default-seeded std::mt19937_64) and
of the mapping to indices: each 64-bit output gives two 32-bit words, its low
half first; an index below n takes the next word w and is the high half of
w * n, the next word being taken instead while the low half is below
2^32 mod n. Standard library only; nothing is random.

Each line: a case name, the seed ("none" for a state never seeded), the calls
made one after another on that state and the values they return:
    index N         one RandomIndex(N)
    counts N        DrawBootstrapCounts of N sites: the N counts
    shuffle N       ShuffleIndices of N positions: the order
"""
from pathlib import Path

OUT = Path("tests/data/core/index_stream.txt")
MASK64 = (1 << 64) - 1


class MT19937_64:
    NN, MM = 312, 156
    MATRIX_A = 0xB5026F5AA96619E9
    UPPER, LOWER = 0xFFFFFFFF80000000, 0x7FFFFFFF

    def __init__(self, seed):
        self.mt = [seed & MASK64]
        for i in range(1, self.NN):
            prev = self.mt[-1]
            self.mt.append((6364136223846793005 * (prev ^ (prev >> 62)) + i) & MASK64)
        self.index = self.NN

    def _twist(self):
        mt = self.mt
        for i in range(self.NN):
            x = (mt[i] & self.UPPER) | (mt[(i + 1) % self.NN] & self.LOWER)
            y = x >> 1
            if x & 1:
                y ^= self.MATRIX_A
            mt[i] = mt[(i + self.MM) % self.NN] ^ y
        self.index = 0

    def next(self):
        if self.index >= self.NN:
            self._twist()
        x = self.mt[self.index]
        self.index += 1
        x ^= (x >> 29) & 0x5555555555555555
        x ^= (x << 17) & 0x71D67FFFEDA60000
        x ^= (x << 37) & 0xFFF7EEE000000000
        x ^= x >> 43
        return x & MASK64


class IndexStream:
    def __init__(self, seed):
        self.engine = MT19937_64(abs(seed))
        self.spare = None

    def word(self):
        if self.spare is not None:
            w, self.spare = self.spare, None
            return w
        x = self.engine.next()
        self.spare = x >> 32
        return x & 0xFFFFFFFF

    def index(self, n):
        rejected = (1 << 32) % n
        while True:
            product = self.word() * n
            if product & 0xFFFFFFFF >= rejected:
                return product >> 32

    def counts(self, n):
        c = [0] * n
        for _ in range(n):
            c[self.index(n)] += 1
        return c

    def shuffle(self, n):
        order = list(range(n))
        for k in range(n):
            j = k + self.index(n - k)
            order[k], order[j] = order[j], order[k]
        return order


def check_engine():
    e = MT19937_64(5489)
    for _ in range(9999):
        e.next()
    assert e.next() == 9981545732273789042, "MT19937-64 differs from the standard's"


# (name, seed or None, calls)
CASES = [
    ("five", 12345, [("index", 5)] * 5),
    ("counts5", 12345, [("counts", 5)]),
    ("never_seeded", None, [("index", 1000)] * 3),
    ("seed0", 0, [("index", 1000)] * 3),
    ("negative", -12345, [("index", 5)] * 5),
    ("largest", -(2**31), [("index", 2**31 - 1)] * 4),
    # 2^32 mod 1,500,000,000 is 1,294,967,296: three words in ten are taken again.
    ("rejections", 7, [("index", 1500000000)] * 12),
    # An odd number of draws leaves a high half for the next call.
    ("spare_word", 99, [("counts", 7), ("index", 10), ("counts", 4), ("shuffle", 9)]),
    ("shuffle", 987, [("shuffle", 12), ("index", 1000000)]),
]


def main():
    check_engine()
    lines = []
    for name, seed, calls in CASES:
        stream = IndexStream(0 if seed is None else seed)
        parts = [name, "none" if seed is None else str(seed)]
        for kind, n in calls:
            values = getattr(stream, kind)(n)
            values = values if isinstance(values, list) else [values]
            parts.append(f"{kind} {n} : " + " ".join(str(v) for v in values) + " ;")
        lines.append(" ".join(parts))
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
