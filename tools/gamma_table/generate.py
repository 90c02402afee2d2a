#!/usr/bin/python3
"""Generates the built-in discrete-gamma table and its test fixtures.

Run from the repository root with Debian's interpreter (it needs python3-scipy):
    /usr/bin/python3 tools/gamma_table/generate.py

Writes
    gamma/GammaTable.cpp                   the shape grid and the 100 x 100 rate table
    tests/data/gamma/rule_columns.txt      unrounded rule values of a few table columns
    tests/data/gamma/reference_rates.txt   category rates by spline + step integral
    tests/data/gamma/category_means.txt    exact conditional means of the categories

The table rule, for shape a (gamma with shape a and rate a, mean 1) and the
quantile Q(p):
    row 0      = Q(0.0025)/2 + (Q(0.005) + Q(0.01))/4
    rows 1..98 = (Q(k/100) + Q((k+1)/100))/2
    row 99     = 100 - sum of the unrounded rows 0..98
Each value is then rounded to at most 10 significant digits: 8 decimals from
10 up, 9 decimals from 0.001 up, 6 significant digits below.
The script stops with an error when an invariant of the table does not hold or
a known value is not reproduced.
"""

import math
import os
import shutil
import subprocess
import sys
from decimal import Decimal
from fractions import Fraction

from scipy.interpolate import CubicSpline
from scipy.optimize import brentq
from scipy.special import gammainc, gammaincc

NGRID = 100
NFINE = 100
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def fail(message):
    sys.exit("generate.py: " + message)


def alpha_of(j):
    return 0.04 * 2.0 ** (j / 8.0)


def grid_text(j):
    """ln(0.04) + j ln(2)/8, rounded to 12 decimal places (exact decimal arithmetic)."""
    from mpmath import mp, mpf, log, nstr

    mp.dps = 40
    value = log(mpf("0.04")) + j * log(mpf(2)) / 8
    return str(Decimal(nstr(value, 35)).quantize(Decimal("1e-12")))


def quantile(a, p):
    """x with P(a, a x) = p, by a bracketed root search on ln x."""

    def f(y):
        return gammainc(a, a * math.exp(y)) - p

    return math.exp(brentq(f, -700.0, 10.0, xtol=1e-14, rtol=1e-15, maxiter=500))


def rule_column(a):
    x = [0.0] + [quantile(a, k / 100.0) for k in range(1, 100)]
    rows = [quantile(a, 0.0025) / 2 + (quantile(a, 0.005) + x[1]) / 4]
    rows += [(x[k] + x[k + 1]) / 2 for k in range(1, 99)]
    rows.append(100.0 - math.fsum(rows))
    return rows


def held_text(v):
    if v >= 10:
        return "%.8f" % v
    if v >= 0.001:
        return "%.9f" % v
    return "%.5e" % v


def category_mean(a, plo, phi):
    """Conditional mean of X over the probability interval [plo, phi]."""
    plo, phi = float(plo), float(phi)
    xlo = 0.0 if plo == 0 else quantile(a, plo)
    if phi == 1:
        upper = gammaincc(a + 1, a * xlo)
    else:
        xhi = quantile(a, phi)
        if plo == 0:
            upper = gammainc(a + 1, a * xhi)
        else:
            upper = gammainc(a + 1, a * xhi) - gammainc(a + 1, a * xlo)
    return upper / (phi - plo)


def step_integral_rates(fine, K):
    """K times the integral of the fine-rate step function over each [i/K, (i+1)/K)."""
    rates = []
    for i in range(K):
        lo, hi = Fraction(i, K), Fraction(i + 1, K)
        total = 0.0
        m = int(lo * NFINE)
        while m < NFINE and Fraction(m, NFINE) < hi:
            width = min(hi, Fraction(m + 1, NFINE)) - max(lo, Fraction(m, NFINE))
            if width > 0:
                total += float(width) * fine[m]
            m += 1
        rates.append(K * total)
    return rates


def main():
    grid = [grid_text(j) for j in range(NGRID)]
    columns = [rule_column(alpha_of(j)) for j in range(NGRID)]
    held = [[held_text(v) for v in col] for col in columns]

    # ---- invariants of the held values ----
    all_values = set()
    for j in range(NGRID):
        dec = [Decimal(t) for t in held[j]]
        if abs(sum(dec) - 100) > Decimal("1e-8"):
            fail("column %d sums to %s" % (j, sum(dec)))
        for k in range(1, NFINE):
            if not dec[k] > dec[k - 1]:
                fail("column %d does not increase at row %d" % (j, k))
        if dec[0] <= 0 or float(dec[0]) < sys.float_info.min:
            fail("column %d has a value that is not positive and normal" % j)
        all_values.update(dec)
        for k in range(99):
            rel = abs(float(dec[k]) / columns[j][k] - 1)
            if rel > 1e-5:
                fail("column %d row %d: rounding error %g" % (j, k, rel))
    if len(all_values) != NGRID * NFINE:
        fail("the table holds equal values")
    flat = [(float(held[j][k]), k, j) for j in range(NGRID) for k in range(NFINE)]
    if min(flat)[1:] != (0, 0) or max(flat)[1:] != (99, 0):
        fail("smallest or largest value misplaced")
    below_single = sorted((k, j) for v, k, j in flat if v < 1.1754943508222875e-38)
    if below_single != [(0, 0), (0, 1), (0, 2), (0, 3), (1, 0), (1, 1)]:
        fail("values below single precision: %s" % below_single)
    # rows 0..51 increase along j, 97..99 decrease, 52..96 turn once
    for k in range(NFINE):
        row = [float(held[j][k]) for j in range(NGRID)]
        ups = [row[j + 1] > row[j] for j in range(NGRID - 1)]
        if k <= 51 and not all(ups):
            fail("row %d does not increase" % k)
        if k >= 97 and any(ups):
            fail("row %d does not decrease" % k)
        if 52 <= k <= 96:
            turn = ups.index(False)
            if any(ups[turn:]) or not all(ups[:turn]):
                fail("row %d turns more than once" % k)
            if (k == 52 and turn != 92) or (k == 96 and turn != 4):
                fail("row %d turns at column %d" % (k, turn))

    # ---- known values ----
    def check(name, value, expected, tol):
        if abs(value - expected) > tol * abs(expected):
            fail("%s: %r, expected %r" % (name, value, expected))

    grid_samples = {0: "-3.218875824868", 1: "-3.132232427298", 8: "-2.525728644308",
                    40: "0.246860077932", 72: "3.019448800171", 98: "5.272177136991",
                    99: "5.358820534561"}
    for j, text in grid_samples.items():
        if grid[j] != text:
            fail("grid %d is %s, expected %s" % (j, grid[j], text))
    samples = {
        0: [3.62422e-50, 1.86966e-25, 5.71684e-9, 0.013630508, 0.515292629, 0.828967824],
        1: [2.43218e-42, 2.16604e-21, 1.88444e-7, 0.033153083, 0.579269336, 0.855779361],
        2: [6.14177e-38, 3.46304e-19, 1.09691e-6, 0.050170776, 0.613770458, 0.869605833],
        49: [3.46381e-7, 0.001146899, 0.163176932, 0.745709501, 0.981033654, 0.997573053],
        50: [5.70425e-7, 0.001472275, 0.177443035, 0.764385289, 0.986520423, 0.999291269],
        98: [18.87167807, 14.89983794, 8.700497871, 3.792861905, 1.544385013, 1.156185549],
        99: [39.42310254, 26.29151032, 12.93091605, 4.826195143, 1.680776960, 1.190030319],
    }
    sample_columns = [0, 8, 21, 40, 72, 99]
    for k, values in samples.items():
        for j, v in zip(sample_columns, values):
            check("held [%d][%d]" % (k, j), float(held[j][k]), v, 1e-5)
    a40 = alpha_of(40)
    for p, v in [(0.0025, 0.008131908057), (0.005, 0.01402185508), (0.01, 0.02423636269),
                 (0.49, 0.7364508702), (0.50, 0.7549681195), (0.51, 0.7738024426),
                 (0.98, 3.508232934), (0.99, 4.077490929)]:
        check("Q(%g) at alpha 1.28" % p, quantile(a40, p), v, 1e-9)
    for k, v in [(0, 0.01363050847), (49, 0.7457094948), (50, 0.7643852810),
                 (98, 3.792861931), (99, 4.826191119)]:
        check("rule row %d at alpha 1.28" % k, columns[40][k], v, 1e-9)
    check("Q(0.01) at alpha 0.04", quantile(alpha_of(0), 0.01), 1.449689585e-49, 1e-9)
    for j, k, v in [(0, 0, 5.5757e-51), (0, 1, 3.7418e-43), (0, 50, 5.5951e-7),
                    (0, 99, 40.62351), (40, 50, 0.7643583), (99, 0, 0.8268682)]:
        check("conditional mean [%d][%d]" % (k, j),
              category_mean(alpha_of(j), k / 100, (k + 1) / 100), v, 1e-4)

    # ---- the C++ table ----
    out = []
    out.append("// Generated by tools/gamma_table/generate.py; do not edit by hand.")
    out.append("// Shape grid ln(0.04) + j ln(2)/8 and the relative rates of 100")
    out.append("// equal-probability gamma categories, held column by column.")
    out.append('#include "GammaTableData.h"')
    out.append("")
    out.append("namespace GammaTableData {")
    out.append("")
    out.append("const long double LnAlphaConstants[100] = {")
    for j in range(0, NGRID, 4):
        out.append("    " + " ".join(g + "L," for g in grid[j:j + 4]))
    out.append("};")
    out.append("")
    out.append("const long double RateConstants[100][100] = {")
    for j in range(NGRID):
        out.append("    // column %d, alpha = 0.04 * 2^(%d/8)" % (j, j))
        out.append("    {")
        for k in range(0, NFINE, 5):
            out.append("        " + " ".join(t + "L," for t in held[j][k:k + 5]))
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("} // namespace GammaTableData")
    table_path = os.path.join(ROOT, "gamma", "GammaTable.cpp")
    with open(table_path, "w") as f:
        f.write("\n".join(out) + "\n")
    if shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", "--style=file", table_path], check=True, cwd=ROOT)

    # ---- fixtures ----
    data = os.path.join(ROOT, "tests", "data", "gamma")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "rule_columns.txt"), "w") as f:
        f.write("# column row rate: the table rule before rounding (row 99: remainder)\n")
        for j in [0, 8, 21, 40, 72, 99]:
            for k in range(NFINE):
                f.write("%d %d %r\n" % (j, k, columns[j][k]))

    xs = [float(g) for g in grid]
    splines = [CubicSpline(xs, [float(held[j][k]) for j in range(NGRID)], bc_type="natural")
               for k in range(NFINE)]

    def fine_rates(a):
        x = min(max(math.log(a), xs[0]), xs[-1])
        return [float(s(x)) for s in splines]

    alphas = [0.05, 0.0731, 0.19, 1.0, 3.3, 20.0, 57.5, 200.0]
    kays = [1, 3, 4, 16, 100, 150, 200]
    with open(os.path.join(data, "reference_rates.txt"), "w") as f:
        f.write("# alpha K i rate: natural spline of the held table along ln(alpha),\n")
        f.write("# then K times the step integral over [i/K, (i+1)/K)\n")
        for a in alphas:
            fine = fine_rates(a)
            for K in kays:
                for i, r in enumerate(step_integral_rates(fine, K)):
                    f.write("%r %d %d %.12g\n" % (a, K, i, r))

    mean_alphas = [0.08, 0.13, 0.3, 0.7, 1.5, 4.0, 11.0, 30.0, 90.0, 199.0]
    worst = {}
    with open(os.path.join(data, "category_means.txt"), "w") as f:
        f.write("# alpha K i mean: conditional mean of the gamma distribution (mean 1)\n")
        f.write("# over the probability interval [i/K, (i+1)/K)\n")
        for a in mean_alphas:
            fine = fine_rates(a)
            for K in [4, 16]:
                method = step_integral_rates(fine, K)
                for i in range(K):
                    m = category_mean(a, Fraction(i, K), Fraction(i + 1, K))
                    f.write("%r %d %d %r\n" % (a, K, i, m))
                    w = worst.setdefault(K, [0.0, 0.0])
                    w[0] = max(w[0], abs(method[i] - m))
                    w[1] = max(w[1], abs(method[i] - m) / m)
    for K, (ab, rel) in sorted(worst.items()):
        print("K=%d: method vs conditional means: max abs %.3g, max rel %.3g" % (K, ab, rel))
    print("ok")


if __name__ == "__main__":
    main()
