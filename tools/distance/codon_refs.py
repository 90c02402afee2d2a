"""Reference values of the codon distances, coded by hand from the formulas.

Imported by make_aa_codon_fixtures.py ("codon"). Writes
tests/data/distance/codon_refs.txt:
  "case <name> <64-letter code> <codons of the first sequence> <of the second>"
  then per method, correction, component and test:
  "<name> <method> <correction> <component> <test> <R> <D> <V> <code>"
  (D and V "NA" after an error; for Fisher's test D is 1 or the four
  integer arguments x1:n1:x2:n2 of the one-tailed test), and the
  Biopython 1.80 NG86 check:
  "biopython <name> <dN> <dS>" from Bio.codonalign.codonseq.cal_dn_ds on
  sequences of the codons without a stop codon one change away, where this
  system's Nei-Gojobori rules and Biopython's agree.
Codons: base order T C A G, code 16 b1 + 4 b2 + b3; standard genetic code.
"""
import itertools
import math
import random

STANDARD = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
# The vertebrate mitochondrial code: AGA and AGG are stops, so AAA and TGA
# (Lys, Trp) are two changes apart with both pathways through a stop.
MITO = "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG"
CODE = STANDARD
BASES = "TCAG"
NA = float("nan")


def base(c, p):
    return (c >> (4 - 2 * p)) & 3


def subst(c, p, b):
    shift = 4 - 2 * p
    return (c & ~(3 << shift)) | (b << shift)


def is_ts(x, y):
    return x != y and (x ^ y) == 1


def stop(c):
    return CODE[c] == "*"


def codon_text(c):
    return "".join(BASES[base(c, p)] for p in range(3))


def syn_sites(c, w):
    if stop(c):
        return 0.0
    total = 0.0
    for p in range(3):
        s = n = 0.0
        for x in range(4):
            alt = subst(c, p, x)
            if alt == c or stop(alt):
                continue
            weight = w if is_ts(base(c, p), x) else 1.0
            if CODE[alt] == CODE[c]:
                s += weight
            else:
                n += weight
        if s > 0:
            total += s / (s + n)
    return total


def ext_class(c, p):
    k = sum(1 for x in range(4) if subst(c, p, x) != c and not stop(subst(c, p, x))
            and CODE[subst(c, p, x)] == CODE[c])
    r = 0 if k == 0 else k + 1
    if r != 2:
        return r
    t = v = w = 0
    for x in range(4):
        alt = subst(c, p, x)
        if alt == c:
            continue
        syn = CODE[alt] == CODE[c]
        ts = is_ts(base(c, p), x)
        if syn and ts:
            t += 1
        elif syn:
            v += 1
        elif not ts:
            w += 1
    if t == 1 and w == 2:
        return 2
    if t == 1 and v > 0:
        return 3
    return 1


def paths(a, b):
    """Per position [sTs, nTs, sTv, nTv] summed over the valid pathways, and
    the number of valid pathways."""
    diff = [p for p in range(3) if base(a, p) != base(b, p)]
    per = {p: [0, 0, 0, 0] for p in diff}
    valid = 0
    for order in itertools.permutations(diff):
        path = [a]
        for p in order:
            path.append(subst(path[-1], p, base(b, p)))
        if any(stop(c) for c in path[1:-1]):
            continue
        valid += 1
        for m, p in enumerate(order):
            syn = CODE[path[m]] == CODE[path[m + 1]]
            ts = is_ts(base(path[m], p), base(path[m + 1], p))
            per[p][(0 if syn else 1) if ts else (2 if syn else 3)] += 1
    return per, valid


def mean_diffs(a, b):
    """Means over the pathways: synTs, synTv, nonsynTs, nonsynTv."""
    per, valid = paths(a, b)
    if valid == 0:
        return [0.0] * 4
    s = [sum(per[p][k] for p in per) for k in range(4)]
    return [s[0] / valid, s[2] / valid, s[1] / valid, s[3] / valid]


def delta_var(pairs, n):
    s2 = sum(x * x * f for x, f in pairs)
    s1 = sum(x * f for x, f in pairs)
    return (s2 - s1 * s1) / n


class Fail(Exception):
    def __init__(self, code):
        self.code = code


# ---- Nei-Gojobori and Ina ---------------------------------------------------------------

def ng_ina(x, y, method, corr, comp, test, R):
    ina = method == "gdIna"
    w = 2 * R if ina else 1.0
    S = N = 0.0
    d = [0.0] * 4
    for a, b in zip(x, y):
        if a > 63 or b > 63 or (ina and (stop(a) or stop(b))):
            continue
        S += syn_sites(a, w) + syn_sites(b, w)
        N += 6 - syn_sites(a, w) - syn_sites(b, w)
        if a != b:
            d = [u + v for u, v in zip(d, mean_diffs(a, b))]
    S /= 2
    N /= 2
    Sd, Nd = d[0] + d[1], d[2] + d[3]
    pS = Sd / S if S > 0 else 10
    pN = Nd / N if N > 0 else 10

    def ng_corr(p, n):
        if corr == "gdNoOfDiff":
            return p * n, (1 - p) * p * n
        if corr == "gdPropDist":
            return p, (1 - p) * p / n
        if p > 0.74:
            raise Fail(4508)
        return -0.75 * math.log(1 - 4 * p / 3), (1 - p) * p / (1 - 4 * p / 3) ** 2 / n

    def ina_corr(ts, tv, n):
        P, Q = ts / n, tv / n
        if corr == "gdNoOfDiff":
            return ts + tv, (1 - P - Q) * (P + Q) * n
        if corr == "gdPropDist":
            return P + Q, (1 - P - Q) * (P + Q) / n
        if corr == "gdJukesCantor":
            p = P + Q
            if p > 0.74:
                raise Fail(4508)
            return -0.75 * math.log(1 - 4 * p / 3), (1 - p) * p / (1 - 4 * p / 3) ** 2 / n
        if 1 - 2 * P - Q <= 0.01 or 1 - 2 * Q <= 0.01:
            raise Fail(4509)
        c1 = 1 / (1 - 2 * P - Q)
        c2 = 1 / (1 - 2 * Q)
        c3 = (c1 + c2) / 2
        dist = -0.5 * math.log(1 - 2 * P - Q) - 0.25 * math.log(1 - 2 * Q)
        if dist < 0:
            raise Fail(4509)
        return dist, delta_var([(c1, P), (c3, Q)], n)

    def dist(syn):
        if ina:
            return ina_corr(d[0], d[1], S) if syn else ina_corr(d[2], d[3], N)
        return ng_corr(pS, S) if syn else ng_corr(pN, N)

    def check_s():
        if S < 1:
            raise Fail(4511)

    def check_n():
        if N < 1:
            raise Fail(4511)

    def check_ps():
        if (Sd / S if ina else pS) > 1:
            raise Fail(4515)

    def check_pn():
        if (Nd / N if ina else pN) > 1:
            raise Fail(4515)

    if test == "gdNone":
        if comp == "gdSynOnly":
            check_s(); check_ps()
            return dist(True)
        if comp == "gdNonsynOnly":
            check_n(); check_pn()
            return dist(False)
        if comp == "gdNoOfSynSites":
            return S, NA
        if comp == "gdNoOfNonsynSites":
            return N, NA
        check_s(); check_n()
        if not ina:
            check_ps(); check_pn()
        syn_first = comp in ("gdRatioSynNonsyn", "gdDiffSynNonsyn")
        d1, v1 = dist(syn_first)
        d2, v2 = dist(not syn_first)
        if comp.startswith("gdRatio"):
            if d2 == 0:
                raise Fail(4523)
            return d1 / d2, NA
        return d1 - d2, v1 + v2
    check_s(); check_n(); check_ps(); check_pn()
    if test == "gdZSelectionTest":
        dS, vS = dist(True)
        dN, vN = dist(False)
        return (dS - dN if comp == "gdPurifySelTest" else dN - dS), vS + vN
    sites = S + N
    sR = math.ceil(S)
    nR = sites - sR
    sdR = math.ceil(Sd)
    ndR = math.floor(Nd)
    above = sdR / sR > ndR / nR if ina else pS > pN
    if above:
        return 1.0, NA
    return "%d:%d:%d:%d" % (math.floor(sdR), math.floor(sR), math.floor(ndR), math.floor(nR)), NA


# ---- The degeneracy-class methods ----------------------------------------------------------

def kimura(P, Q, n):
    a, b = 1 - 2 * P - Q, 1 - 2 * Q
    if a <= 0.01 or b <= 0.01:
        raise Fail(4509)
    A = 0.5 * math.log(1 / a) - 0.25 * math.log(1 / b)
    B = 0.5 * math.log(1 / b)
    c1, c2 = 1 / a, 1 / b
    c3 = (c1 - c2) / 2
    if n > 0:
        VA = delta_var([(c1, P), (c3, Q)], n)
        VB = (1 - Q) * c2 * c2 * Q / n
        VK = delta_var([(c1, P), (c2 + c3, Q)], n)
    else:
        VA = VB = VK = 0.0
    return dict(P=P, Q=Q, A=A, B=B, K=A + B, VA=VA, VB=VB, VK=VK, c1=c1, c2=c2, c3=c3)


def class_method(x, y, method, comp):
    La = [0.0] * 5
    Lb = [0.0] * 5
    Ts = [0.0] * 5
    Tv = [0.0] * 5
    special = lambda c: c in (1, 3)
    for a, b in zip(x, y):
        if a > 63 or b > 63 or stop(a) or stop(b):
            continue
        ca = [ext_class(a, p) for p in range(3)]
        cb = [ext_class(b, p) for p in range(3)]
        for p in range(3):
            La[ca[p]] += 1
            Lb[cb[p]] += 1
        if a == b:
            continue
        diff = [p for p in range(3) if base(a, p) != base(b, p)]
        any_special = any(special(ca[p]) or special(cb[p]) for p in diff)
        per, _ = paths(a, b)
        for p in diff:
            if not any_special or not (special(ca[p]) or special(cb[p])):
                target = Ts if is_ts(base(a, p), base(b, p)) else Tv
                target[ca[p]] += 1
                target[cb[p]] += 1
                continue
            sTs, nTs, sTv, nTv = per[p]
            T = sTs + nTs + sTv + nTv
            if T < 1:
                continue
            f = 1 / T
            for k in (ca[p], cb[p]):
                if special(k):
                    Ts[1] += nTs * f
                    Ts[3] += sTs * f
                    Tv[1] += nTv * f
                    Tv[3] += sTv * f
                else:
                    Ts[k] += (sTs + nTs) * f
                    Tv[k] += (sTv + nTv) * f
    L0 = (La[0] + Lb[0]) / 2
    L2 = (La[2] + Lb[2]) / 2
    L3 = (La[1] + La[3] + Lb[1] + Lb[3]) / 2
    L4 = (La[4] + Lb[4]) / 2
    if comp == "gdNoOf0FoldSites":
        return L0, NA
    if comp == "gdNoOf4FoldSites":
        return L4, NA
    P0 = Q0 = P2 = Q2 = P4 = Q4 = 0.0
    if method != "gdComeronKumar":
        if L0 > 0:
            P0, Q0 = Ts[0] / 2 / L0, Tv[0] / 2 / L0
        if L4 > 0:
            P4, Q4 = Ts[4] / 2 / L4, Tv[4] / 2 / L4
        L2, L3 = L2 + L3, 0.0
        if L2 > 0:
            P2 = (Ts[2] + Ts[3] + Tv[3]) / 2 / L2
            Q2 = (Tv[2] + Tv[1] + Ts[1]) / 2 / L2
    else:
        if L0 + L3 > 0:
            P0 = (Ts[0] + Ts[1]) / 2 / (L0 + L3)
            if L0 > 0:
                Q0 = Tv[0] / 2 / L0
        if L4 + L3 > 0:
            if L4 > 0:
                P4 = Ts[4] / 2 / L4
            Q4 = (Tv[4] + Tv[3]) / 2 / (L4 + L3)
        if L2 + L3 > 0:
            P2 = (Ts[2] + Ts[3]) / 2 / (L2 + L3)
            Q2 = (Tv[2] + Tv[1]) / 2 / (L2 + L3)
    L2p = L2 + L3
    k0 = kimura(P0, Q0, L0)
    k2 = kimura(P2, Q2, L2p)
    k4 = kimura(P4, Q4, L4)
    Ks = Ka = None
    if method == "gdLWL":
        if L2 + 3 * L4 > 0:
            Ks = (3 * (L2 * k2["A"] + L4 * k4["K"]) / (L2 + 3 * L4),
                  9 * (k2["VA"] * L2 ** 2 + k4["VK"] * L4 ** 2) / (L2 + 3 * L4) ** 2)
        if 2 * L2 + 3 * L0 > 0:
            Ka = (3 * (L2 * k2["B"] + L0 * k0["K"]) / (2 * L2 + 3 * L0),
                  9 * (k2["VB"] * L2 ** 2 + k0["VK"] * L0 ** 2) / (2 * L2 + 3 * L0) ** 2)
    else:
        if L2p + L4 > 0:
            Ks = (k4["B"] + (L2p * k2["A"] + L4 * k4["A"]) / (L2p + L4),
                  (k4["VA"] * L4 ** 2 + k2["VA"] * L2p ** 2) / (L2p + L4) ** 2 + k4["VB"]
                  - (2 * k4["c1"] * P4 - (1 - Q4) * k4["c3"]) * k4["c2"] * Q4 / (L2p + L4))
        if L2p + L0 > 0:
            Ka = (k0["A"] + (L2p * k2["B"] + L0 * k0["B"]) / (L2p + L0),
                  (k2["VB"] * L2p ** 2 + k0["VB"] * L0 ** 2) / (L0 + L2p) ** 2 + k0["VA"]
                  - (2 * k0["c1"] * P0 - (1 - Q0) * k0["c3"]) * k0["c2"] * Q0 / (L0 + L2p))
    if (Ks is not None and Ks[0] < 0) or (Ka is not None and Ka[0] < 0):
        raise Fail(4509)
    if comp == "gdNonsyn0Fold":
        return k0["K"], k0["VK"]
    if comp == "gdSyn4Fold":
        return k4["K"], k4["VK"]
    if Ks is None or Ka is None:
        if comp == "gdSynOnly" and Ks is not None:
            return Ks
        if comp == "gdNonsynOnly" and Ka is not None:
            return Ka
        raise Fail(4511)
    if comp == "gdSynOnly":
        return Ks
    if comp == "gdNonsynOnly":
        return Ka
    if comp in ("gdRatioSynNonsyn", "gdRatioNonsynSyn"):
        num, den = (Ks[0], Ka[0]) if comp == "gdRatioSynNonsyn" else (Ka[0], Ks[0])
        if den == 0:
            raise Fail(4523)
        return num / den, NA
    if comp in ("gdDiffSynNonsyn", "gdPurifySelTest"):
        return Ks[0] - Ka[0], Ks[1] + Ka[1]
    return Ka[0] - Ks[0], Ks[1] + Ka[1]


# ---- The cases ------------------------------------------------------------------------------

def codes(text):
    return [sum(BASES.index(text[3 * k + p]) << (4 - 2 * p) for p in range(3))
            for k in range(len(text) // 3)]


def cases():
    global CODE
    CODE = STANDARD
    rnd = random.Random(20241215)
    sense = [c for c in range(64) if not stop(c)]
    # Two sequences of 60 codons: the second mutates about a third of the codons
    # at one to three positions, with special-class codons (AGA, AGG, CGA, CGG,
    # TTA, TTG, CTA, CTG, ATT, ATC, ATA) over-represented.
    specials = codes("AGAAGGCGACGGTTATTGCTACTGATTATCATA")
    a = [rnd.choice(sense + specials * 2) for _ in range(60)]
    b = []
    for c in a:
        if rnd.random() < 0.35:
            for p in rnd.sample(range(3), rnd.choice([1, 1, 2, 3])):
                c = subst(c, p, (base(c, p) + rnd.randint(1, 3)) % 4)
            if stop(c):
                c = a[len(b)]
        b.append(c)
    yield "mixed", a, b
    # A few pairs of codons that exercise the rules: three differences, a
    # pair whose every pathway passes a stop codon, special classes, a stop.
    hand = codes("AGACGGCTATTGATTATAAAAGGGTGGCAAGCTGCTTTTTAA")
    hand2 = codes("CGAAGGTTACTGATAATGCCCTTTCAGTGTGCAGCATTCTAA")
    yield "hand", hand, hand2
    yield "identical", a[:30], a[:30]
    yield "close", a[:40], a[:39] + [subst(a[39], 2, (base(a[39], 2) + 1) % 4)]
    CODE = MITO
    mito_sense = [c for c in range(64) if not stop(c)]
    assert paths(codes("AAA")[0], codes("TGA")[0])[1] == 0
    m = [rnd.choice(mito_sense) for _ in range(30)]
    m2 = [subst(c, 2, (base(c, 2) + 1) % 4) if k % 3 == 0 else c for k, c in enumerate(m)]
    yield "mito", m + codes("AAAAAATGAAAAGGG"), m2 + codes("TGATGAAAAAGGAAA")
    CODE = STANDARD


def fmt(v):
    if isinstance(v, str):
        return v
    return "NA" if v != v else "%.17g" % v


def biopython_cases():
    from Bio.codonalign.codonseq import CodonSeq, cal_dn_ds

    safe = [c for c in range(64) if not stop(c) and not any(
        stop(subst(c, p, x)) for p in range(3) for x in range(4))]
    assert len(safe) == 43, len(safe)
    rnd = random.Random(7)
    out = []
    for name in ("bp1", "bp2", "bp3"):
        a = [rnd.choice(safe) for _ in range(80)]
        b = []
        for c in a:
            if rnd.random() < 0.4:
                choices = [s for s in safe if s != c]
                c = rnd.choice(choices)
            b.append(c)
        sa = "".join(codon_text(c) for c in a)
        sb = "".join(codon_text(c) for c in b)
        dn, ds = cal_dn_ds(CodonSeq(sa), CodonSeq(sb), method="NG86", k=1)
        mine_ds = ng_ina(a, b, "gdNeiGojobori", "gdJukesCantor", "gdSynOnly", "gdNone", -1)[0]
        mine_dn = ng_ina(a, b, "gdNeiGojobori", "gdJukesCantor", "gdNonsynOnly", "gdNone", -1)[0]
        assert abs(dn - mine_dn) < 1e-12 and abs(ds - mine_ds) < 1e-12, (dn, mine_dn, ds, mine_ds)
        out.append("case %s %s %s %s" % (name, CODE, sa, sb))
        out.append("biopython %s %s %s" % (name, fmt(dn), fmt(ds)))
    return out


def main():
    lines = ["# codon distance references (tools/distance/make_aa_codon_fixtures.py codon)"]
    comps = ["gdSynOnly", "gdNonsynOnly", "gdRatioSynNonsyn", "gdRatioNonsynSyn",
             "gdDiffSynNonsyn", "gdDiffNonsynSyn", "gdNoOfSynSites", "gdNoOfNonsynSites"]
    for name, a, b in cases():
        lines.append("case %s %s %s %s" % (name, CODE, "".join(codon_text(c) for c in a),
                                        "".join(codon_text(c) for c in b)))
        runs = []
        for method, R in (("gdNeiGojobori", -1.0), ("gdIna", 0.5), ("gdIna", 2.0)):
            corrs = ["gdNoOfDiff", "gdPropDist", "gdJukesCantor"]
            if method == "gdIna":
                corrs.append("gdKimura2para")
            for corr in corrs:
                for comp in comps:
                    runs.append((method, corr, comp, "gdNone", R))
                for comp in ("gdNeutralEvolTest", "gdPosSelTest", "gdPurifySelTest"):
                    runs.append((method, corr, comp, "gdZSelectionTest", R))
                runs.append((method, corr, "gdPosSelTest", "gdExactTest", R))
        for method in ("gdLWL", "gdPBL", "gdComeronKumar"):
            for comp in comps[:6] + ["gdNonsyn0Fold", "gdSyn4Fold", "gdNoOf0FoldSites",
                                     "gdNoOf4FoldSites", "gdNeutralEvolTest",
                                     "gdPurifySelTest"]:
                runs.append((method, "gdKimura2para", comp, "gdNone", -1.0))
        for method, corr, comp, test, R in runs:
            try:
                if method in ("gdNeiGojobori", "gdIna"):
                    d, v = ng_ina(a, b, method, corr, comp, test, R)
                else:
                    d, v = class_method(a, b, method, comp)
                code = 0
            except Fail as f:
                d, v, code = NA, NA, f.code
            lines.append("%s %s %s %s %s %s %s %s %d" % (name, method, corr, comp, test,
                                                         fmt(R), fmt(d), fmt(v), code))
    lines.extend(biopython_cases())
    with open("tests/data/distance/codon_refs.txt", "w") as f:
        f.write("\n".join(lines) + "\n")
