#!/usr/bin/python3
"""The empirical amino-acid tables as Debian's packages carry them, run by hand:
    /usr/bin/python3 tools/likelihood/make_table_copies.py tests/data/likelihood
Writes table_copies.txt: for each model and copy, the 190 exchangeabilities
of the lower triangle row by row (R-A; N-A, N-R; ...) in the state order
ARNDCQEGHILKMFPSTWYV and the 20 frequencies, as the copy holds them (each on
its own scale). Copies read:
  paml    /usr/lib/paml/data/dat/{dayhoff,jones,mtREV24,wag,lg}.dat
          (lower triangle in this order, then the frequencies)
  hyphy   /usr/share/hyphy/TemplateBatchFiles/TemplateModels/EmpiricalAA/
          {Dayhoff,JTT,cpREV,mtREV24,rtREV,WAG,LG}
          (an alphabet line, the full 20 x 20 matrix, the frequencies)
The published count forms of Dayhoff and JTT and cpREV's rate-matrix form are
not among them: every copy holds exchangeabilities.
"""
import os
import re
import sys

ORDER = "ARNDCQEGHILKMFPSTWYV"
PAML = "/usr/lib/paml/data/dat"
HYPHY = "/usr/share/hyphy/TemplateBatchFiles/TemplateModels/EmpiricalAA"
NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?")


def paml(name):
    with open(os.path.join(PAML, name)) as f:
        text = f.read()
    # The notes after the frequencies hold numbers too: take the first 210.
    values = [float(v) for v in NUMBER.findall(text)[:210]]
    return values[:190], values[190:]


def hyphy(name):
    with open(os.path.join(HYPHY, name)) as f:
        alphabet = f.readline().strip()
        values = [float(v) for v in NUMBER.findall(f.read())]
    assert sorted(alphabet) == sorted(ORDER), alphabet
    full = values[:400]
    freqs = values[400:420]
    where = [alphabet.index(c) for c in ORDER]
    lower = [full[where[i] * 20 + where[j]] for i in range(1, 20) for j in range(i)]
    return lower, [freqs[where[i]] for i in range(20)]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "tests/data/likelihood"
    copies = [
        ("Dayhoff", "paml", paml("dayhoff.dat")),
        ("JTT", "paml", paml("jones.dat")),
        ("mtREV24", "paml", paml("mtREV24.dat")),
        ("WAG", "paml", paml("wag.dat")),
        ("LG", "paml", paml("lg.dat")),
    ]
    for model in ["Dayhoff", "JTT", "cpREV", "mtREV24", "rtREV", "WAG", "LG"]:
        copies.append((model, "hyphy", hyphy(model)))
    with open(os.path.join(out_dir, "table_copies.txt"), "w") as out:
        out.write("# made by tools/likelihood/make_table_copies.py from Debian's paml and "
                  "hyphy-common data files\n")
        for model, source, (lower, freqs) in copies:
            assert len(lower) == 190 and len(freqs) == 20, (model, source)
            out.write("table.%s.%s %s\n" % (model, source, " ".join(repr(v) for v in lower)))
            out.write("freq.%s.%s %s\n" % (model, source, " ".join(repr(v) for v in freqs)))


if __name__ == "__main__":
    main()
