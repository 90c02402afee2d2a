/*
 * Estimates pairwise distances between nucleotide texts under the TN93 model and its simpler
 * relatives, by maximizing a likelihood summed over all pairs. Each public function chooses the
 * base frequencies, fixed or estimated rate ratios and optional gamma rates, and hands them to
 * Run. Run reduces the texts to difference proportions and pooled frequencies in a TWork, and
 * Estimate then fits one time per pair and two ratios shared by all pairs. The result is false
 * with fewer than two texts, and also when some pair has no comparable site, although the output
 * is filled in that case. Bad input and failed convergence raise an error instead.
 */
#include "distance/TN93Estimates.h"

#include <cmath>

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Reaching this limit raises an error; no unconverged estimate is returned.
constexpr std::int32_t MaxRounds = 1000;

// Callers rely on this not returning: the code after each check indexes or divides on the strength
// of it.
[[noreturn]] void Fail(const std::string& message) {
    RaiseErrorMessage(HC_Unexpected_Error, message);
}

// A, T/U, C, G as 0..3; -1 for anything else.
int LetterIndex(char c) {
    // The order matters to CountPairPatterns, where 0 with 3 and 1 with 2 are the transitions.
    // Gaps and ambiguity letters give -1 and drop out of the comparison.
    switch (c) {
    case 'A':
    case 'a':
        return 0;
    case 'T':
    case 't':
    case 'U':
    case 'u':
        return 1;
    case 'C':
    case 'c':
        return 2;
    case 'G':
    case 'g':
        return 3;
    default:
        return -1;
    }
}

// Observed keeps the pooled frequencies, T92 evens out A with T and C with G, and Equal sets all
// four to 0.25.
enum class TFreqs { Observed, T92, Equal };

struct TWork {
    std::int32_t n = 0;
    std::vector<double> P1, P2, Q; // per pair, loop order i > j
    std::vector<std::int32_t> I, J;
    // The equal frequencies remain in force when no pair has a comparable site.
    long double gA = 0.25L, gT = 0.25L, gC = 0.25L, gG = 0.25L;
    bool AllCompared = true;
};

// The pair proportions and pooled frequencies; false with fewer than 2 texts.
bool CountPairPatterns(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                       TWork& w) {
    w.n = static_cast<std::int32_t>(seqs.size());
    if (w.n < 2)
        return false;
    const std::size_t sites = seqs[0].size();
    // The counting loops index every text, and the weights, up to the length of the first text, so
    // all sizes are checked before them.
    for (const auto& s : seqs)
        if (s.size() != sites)
            Fail("The nucleotide texts are not all of the same length.");
    if (!weights.empty() && weights.size() != sites)
        Fail("The site weights do not match the number of sites.");
    for (const std::int32_t x : weights)
        if (x < 0)
            Fail("A site weight is negative.");
    std::vector<std::vector<signed char>> codes(static_cast<std::size_t>(w.n));
    for (std::size_t k = 0; k < seqs.size(); ++k) {
        codes[k].resize(sites);
        for (std::size_t s = 0; s < sites; ++s)
            codes[k][s] = static_cast<signed char>(LetterIndex(seqs[k][s]));
    }
    long double base[4] = {0, 0, 0, 0};
    for (std::int32_t i = 1; i < w.n; ++i)
        for (std::int32_t j = 0; j < i; ++j) {
            double N[4][4] = {};
            const auto& a = codes[static_cast<std::size_t>(i)];
            const auto& b = codes[static_cast<std::size_t>(j)];
            // A site is dropped only for the pairs in which one of the two letters is unknown, so
            // L can differ from pair to pair.
            for (std::size_t s = 0; s < sites; ++s)
                if (a[s] >= 0 && b[s] >= 0)
                    N[a[s]][b[s]] += weights.empty() ? 1.0 : weights[s];
            double L = 0.0;
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                    L += N[x][y];
            for (int x = 0; x < 4; ++x) {
                // Each compared site supplies two letters, one per text. Comparing AC with AT adds
                // 2 to A, 1 to T and 1 to C, so A gets 0.5. A text is counted again in every pair
                // it belongs to.
                long double c = 2.0L * N[x][x];
                for (int y = 0; y < 4; ++y)
                    if (y != x)
                        c += N[x][y] + N[y][x];
                base[x] += c;
            }
            w.I.push_back(i);
            w.J.push_back(j);
            // Zeros keep the vectors aligned. The time of such a pair starts and stays at 0, so
            // its distance comes out as 0, and AllCompared is what tells it from a pair of
            // identical texts.
            if (L < 1.0) {
                w.AllCompared = false;
                w.P1.push_back(0.0);
                w.P2.push_back(0.0);
                w.Q.push_back(0.0);
                continue;
            }
            // Rows and columns A, T, C, G.
            w.P1.push_back((N[0][3] + N[3][0]) / L);
            w.P2.push_back((N[1][2] + N[2][1]) / L);
            w.Q.push_back(
                (N[0][1] + N[1][0] + N[0][2] + N[2][0] + N[3][1] + N[1][3] + N[3][2] + N[2][3]) /
                L);
        }
    const long double total = base[0] + base[1] + base[2] + base[3];
    if (total > 0.0L) {
        w.gA = base[0] / total;
        w.gT = base[1] / total;
        w.gC = base[2] / total;
        w.gG = base[3] / total;
    }
    return true;
}

// e(x) = exp(-x t) or (a / (a + x t))^a, with derivatives by t and by x.
struct TE {
    long double E, Dt, Dtt, Dx, Dxx;
};

// The gamma form averages the exponential over rates varying among sites and approaches it as a
// grows. For x = 2 and t = 0.1 the plain value is 0.819, and with a = 1 it is 1 / 1.2 = 0.833. The
// shape must be above 0, which Estimate checks.
TE Expo(long double x, long double t, bool gamma, long double a) {
    if (!gamma) {
        const long double e = std::exp(-x * t);
        return {e, -x * e, x * x * e, -t * e, t * t * e};
    }
    const long double u = 1.0L + x * t / a;
    const long double e = std::pow(u, -a);
    const long double e1 = std::pow(u, -a - 1.0L);
    const long double e2 = std::pow(u, -a - 2.0L) * (a + 1.0L) / a;
    return {e, -x * e1, x * x * e2, -t * e1, t * t * e2};
}

struct TExpect {
    // Expected proportions of A-G, T-C and transversion differences, in the same order as the
    // observed ones, with their first and second derivatives by time.
    long double E[3], Dt[3], Dtt[3];
    long double D1, D11, D2, D22; // E1 by k1, E2 by k2
};

struct TModel {
    // gR and gY are the sums of A with G and of T with C. k1 and k2 are the A-G and T-C rates
    // relative to transversions.
    long double gA, gT, gC, gG, gR, gY, k1, k2, a;
    bool gamma;
};

// All expectations are 0 at t = 0 and rise towards 2 gA gG, 2 gT gC and 2 gR gY. With equal
// frequencies, both ratios 1 and t = 0.1 they are 0.0227, 0.0227 and 0.0906, or 1 : 1 : 4.
TExpect Expect(const TModel& m, long double t) {
    TExpect r{};
    const TE e2 = Expo(2.0L, t, m.gamma, m.a);
    // Without purines the division by gR would fail; the entries keep the 0 set above. The block
    // for gY does the same for pyrimidines.
    if (m.gR > 0.0L) {
        const long double c = 2.0L * m.gA * m.gG / m.gR;
        const TE e = Expo(2.0L * (m.gR * m.k1 + m.gY), t, m.gamma, m.a);
        r.E[0] = c * (m.gR + m.gY * e2.E - e.E);
        r.Dt[0] = c * (m.gY * e2.Dt - e.Dt);
        r.Dtt[0] = c * (m.gY * e2.Dtt - e.Dtt);
        // Chain rule: the exponent rate changes by 2 gR per unit of k1, and the second derivative
        // takes that factor squared.
        r.D1 = -c * e.Dx * 2.0L * m.gR;
        r.D11 = -c * e.Dxx * 4.0L * m.gR * m.gR;
    }
    if (m.gY > 0.0L) {
        const long double c = 2.0L * m.gT * m.gC / m.gY;
        const TE e = Expo(2.0L * (m.gY * m.k2 + m.gR), t, m.gamma, m.a);
        r.E[1] = c * (m.gY + m.gR * e2.E - e.E);
        r.Dt[1] = c * (m.gR * e2.Dt - e.Dt);
        r.Dtt[1] = c * (m.gR * e2.Dtt - e.Dtt);
        r.D2 = -c * e.Dx * 2.0L * m.gY;
        r.D22 = -c * e.Dxx * 4.0L * m.gY * m.gY;
    }
    // Transversions do not depend on k1 or k2, so there are no ratio derivatives for them.
    const long double cq = 2.0L * m.gR * m.gY;
    r.E[2] = cq * (1.0L - e2.E);
    r.Dt[2] = -cq * e2.Dt;
    r.Dtt[2] = -cq * e2.Dtt;
    return r;
}

long double PairLnL(const TExpect& r, const double obs[3]) {
    // Works on proportions, not counts, so a pair weighs the same however many sites it compares.
    // Terms with a zero observation or expectation are skipped to keep the logarithm finite.
    long double l = 0.0L;
    for (int k = 0; k < 3; ++k)
        if (obs[k] > 0.0 && r.E[k] > 0.0L)
            l += obs[k] * std::log(r.E[k]);
    const long double o = 1.0L - obs[0] - obs[1] - obs[2];
    const long double e0 = 1.0L - r.E[0] - r.E[1] - r.E[2];
    if (o > 0.0L)
        l += e0 > 0.0L ? o * std::log(e0) : o;
    return l;
}

// The composite-likelihood estimate over the counted pairs.
void Estimate(TWork& w, TFreqs freqs, bool estimateRatios, long double k1, long double k2,
              bool gamma, long double shape, TTN93Estimate& out) {
    TModel m{};
    m.gA = w.gA;
    m.gT = w.gT;
    m.gC = w.gC;
    m.gG = w.gG;
    // With A 0.4, T 0.2, C 0.3 and G 0.1, A and T become 0.3, and C and G become 0.2.
    if (freqs == TFreqs::T92) {
        m.gA = m.gT = (w.gA + w.gT) / 2.0L;
        m.gC = m.gG = (w.gC + w.gG) / 2.0L;
    } else if (freqs == TFreqs::Equal) {
        m.gA = m.gT = m.gC = m.gG = 0.25L;
    }
    m.gR = m.gA + m.gG;
    m.gY = m.gT + m.gC;
    m.gamma = gamma;
    m.a = shape;
    // Written as a negation so that NaN is rejected too.
    if (gamma && !(shape > 0.0L))
        Fail("The gamma shape parameter must be above 0.");
    const std::size_t pairs = w.P1.size();
    std::vector<long double> t(pairs, 0.0L);
    long double S1 = 0, S2 = 0, SQ = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
        // The share of differing sites serves as the first guess of the distance. Dividing by its
        // square lets close pairs dominate the starting ratios: the factor is 100 at l = 0.1 but 4
        // at l = 0.5.
        const long double l = static_cast<long double>(w.P1[k]) + w.P2[k] + w.Q[k];
        t[k] = l > 0.0L ? l : 0.0L;
        if (l > 0.0L) {
            S1 += w.P1[k] / (l * l);
            S2 += w.P2[k] / (l * l);
            SQ += w.Q[k] / (l * l);
        }
    }
    if (estimateRatios) {
        if (SQ <= 0.0L || m.gR <= 0.0L || m.gY <= 0.0L) {
            k1 = k2 = 1.0L;
        } else {
            // Transitions per unit of their frequency product, relative to the same for
            // transversions. With equal frequencies, S1 = 2 and SQ = 4 this is 32 / 16 = 2. It is
            // a starting value that the rounds below refine.
            k1 =
                (m.gA == 0.0L || m.gG == 0.0L) ? 1.0L : (S1 / (m.gA * m.gG)) / (SQ / (m.gR * m.gY));
            k2 =
                (m.gT == 0.0L || m.gC == 0.0L) ? 1.0L : (S2 / (m.gT * m.gC)) / (SQ / (m.gR * m.gY));
        }
    }
    m.k1 = k1;
    m.k2 = k2;
    // A lambda, not a value, because it must follow k1 and k2 as they change. The distance of a
    // pair is 4 K t.
    auto bigK = [&] { return m.gA * m.gG * m.k1 + m.gT * m.gC * m.k2 + m.gR * m.gY; };
    // Turns the first guesses of distance into times. With K = 0.375, l = 0.15 becomes t = 0.1.
    if (bigK() > 0.0L)
        for (auto& x : t)
            x = x * 0.25L / bigK();
    auto obs = [&](std::size_t k, double o[3]) {
        o[0] = w.P1[k];
        o[1] = w.P2[k];
        o[2] = w.Q[k];
    };
    auto total = [&] {
        long double sum = 0.0L;
        for (std::size_t k = 0; k < pairs; ++k) {
            double o[3];
            obs(k, o);
            sum += PairLnL(Expect(m, t[k]), o);
        }
        if (!std::isfinite(sum))
            Fail("The composite likelihood is not a finite number.");
        return sum;
    };
    long double lnL = total();
    // When no pair differs the sum is 0: there is nothing to fit, and the logarithm below would
    // have no valid argument.
    if (lnL < 0.0L) {
        // About eight digits below the size of the likelihood: -123.4 gives 10^(2 - 8) = 1e-6.
        const long double tol = std::pow(10.0L, std::floor(std::log10(-lnL)) - 8.0L);
        for (std::int32_t round = 0;; ++round) {
            if (round >= MaxRounds)
                Fail("The composite likelihood did not converge in " + std::to_string(MaxRounds) +
                     " rounds.");
            // First and second derivatives by k1 and k2, summed over all pairs. Each round moves
            // every time with the ratios held fixed, then moves the ratios once.
            long double G1 = 0, H1 = 0, G2 = 0, H2 = 0;
            for (std::size_t k = 0; k < pairs; ++k) {
                double o[3];
                obs(k, o);
                const long double o0 = 1.0L - o[0] - o[1] - o[2];
                // A time of 0 is left alone, since its expectations are 0 and cannot be divided
                // by. A time clamped to 0 below therefore stays there.
                if (t[k] > 1e-12L) {
                    const TExpect r = Expect(m, t[k]);
                    long double g = 0, h = 0, sd = 0, sdd = 0;
                    for (int c = 0; c < 3; ++c)
                        if (r.E[c] > 0.0L) {
                            sd += r.Dt[c];
                            sdd += r.Dtt[c];
                            if (o[c] > 0.0) {
                                g += o[c] * r.Dt[c] / r.E[c];
                                h += o[c] * (r.Dtt[c] - r.Dt[c] * r.Dt[c] / r.E[c]) / r.E[c];
                            }
                        }
                    const long double e0 = 1.0L - r.E[0] - r.E[1] - r.E[2];
                    // The share of identical sites is 1 minus the three expectations, so its
                    // derivatives are the negated sums sd and sdd.
                    if (e0 > 0.0L && o0 > 0.0L) {
                        g += o0 * (-sd) / e0;
                        h += o0 * (-sdd - sd * sd / e0) / e0;
                    }
                    if (!std::isfinite(g) || !std::isfinite(h))
                        Fail("A derivative of the composite likelihood is not a finite number.");
                    // A nearly flat curve would make the Newton step explode, so the time is kept
                    // for this round.
                    if (std::fabs(h) > 1e-12L) {
                        const long double nt = t[k] - g / h;
                        t[k] = nt < 0.0L ? 0.0L : nt;
                    }
                }
                if (estimateRatios) {
                    // Computed afresh, because the time has just moved.
                    const TExpect r = Expect(m, t[k]);
                    const long double e0 = 1.0L - r.E[0] - r.E[1] - r.E[2];
                    if (r.E[0] > 0.0L && o[0] > 0.0) {
                        G1 += o[0] * r.D1 / r.E[0];
                        H1 += o[0] * (r.D11 / r.E[0] - r.D1 * r.D1 / (r.E[0] * r.E[0]));
                    }
                    if (r.E[1] > 0.0L && o[1] > 0.0) {
                        G2 += o[1] * r.D2 / r.E[1];
                        H2 += o[1] * (r.D22 / r.E[1] - r.D2 * r.D2 / (r.E[1] * r.E[1]));
                    }
                    // A larger k1 or k2 takes its gain from the identical sites, hence the minus
                    // signs.
                    if (e0 > 0.0L && o0 > 0.0L) {
                        G1 -= o0 * r.D1 / e0;
                        H1 -= o0 * (r.D11 / e0 + r.D1 * r.D1 / (e0 * e0));
                        G2 -= o0 * r.D2 / e0;
                        H2 -= o0 * (r.D22 / e0 + r.D2 * r.D2 / (e0 * e0));
                    }
                }
            }
            if (estimateRatios) {
                if (!std::isfinite(G1) || !std::isfinite(H1) || !std::isfinite(G2) ||
                    !std::isfinite(H2))
                    Fail("A derivative of the composite likelihood is not a finite number.");
                // A step is taken only when it is smaller than the ratio itself, which keeps the
                // ratio positive. From k1 = 2 a step of 0.5 gives 1.5, while one of 2.5 is skipped
                // for this round.
                if (H1 != 0.0L && std::fabs(G1 / H1) < m.k1)
                    m.k1 -= G1 / H1;
                if (H2 != 0.0L && std::fabs(G2 / H2) < m.k2)
                    m.k2 -= G2 / H2;
            }
            const long double now = total();
            const long double gain = now - lnL;
            lnL = now;
            if (gain < tol)
                break;
        }
    }
    const auto n = w.n;
    out.Distances = TSquareMatrix(n, true);
    // Taken after the last round, so the distances use the final ratios.
    const long double K = bigK();
    for (std::size_t k = 0; k < pairs; ++k) {
        const auto d = static_cast<double>(4.0L * K * t[k]);
        out.Distances[w.I[k]][w.J[k]] = d;
        out.Distances[w.J[k]][w.I[k]] = d;
    }
    out.K1 = m.k1;
    out.K2 = m.k2;
    out.FreqA = static_cast<double>(m.gA);
    out.FreqT = static_cast<double>(m.gT);
    out.FreqC = static_cast<double>(m.gC);
    out.FreqG = static_cast<double>(m.gG);
    out.LnL = static_cast<double>(lnL);
}

bool Run(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights, TFreqs freqs,
         bool estimate, long double k1, long double k2, bool gamma, long double shape,
         TTN93Estimate& out) {
    TWork w;
    // With fewer than two texts, out is left untouched.
    if (!CountPairPatterns(seqs, weights, w))
        return false;
    Estimate(w, freqs, estimate, k1, k2, gamma, shape, out);
    return w.AllCompared;
}

// Must precede any indexing of params. Extra values are ignored.
void NeedParams(std::span<const double> params, std::size_t count) {
    if (params.size() < count)
        Fail("Too few parameters for the estimate.");
}

} // namespace

// The ratios passed here are overwritten by the starting estimates, and the shape is not read
// without gamma.
bool TN93ByMCL(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
               TTN93Estimate& out) {
    return Run(seqs, weights, TFreqs::Observed, true, 1.0L, 1.0L, false, 0.0L, out);
}

// With the ratios given, just the times of the pairs are fitted.
bool TN93WithKappas(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                    long double k1, long double k2, TTN93Estimate& out) {
    return Run(seqs, weights, TFreqs::Observed, false, k1, k2, false, 0.0L, out);
}

// One kappa serves for both kinds of transition.
bool HKYWithKappa(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                  long double kappa, TTN93Estimate& out) {
    return Run(seqs, weights, TFreqs::Observed, false, kappa, kappa, false, 0.0L, out);
}

bool T92WithKappa(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                  long double kappa, TTN93Estimate& out) {
    return Run(seqs, weights, TFreqs::T92, false, kappa, kappa, false, 0.0L, out);
}

bool K2PWithKappa(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                  long double kappa, TTN93Estimate& out) {
    return Run(seqs, weights, TFreqs::Equal, false, kappa, kappa, false, 0.0L, out);
}

// params holds k1, k2 and the gamma shape, in that order.
bool TN93GammaWithParameters(const std::vector<std::string>& seqs,
                             std::span<const std::int32_t> weights, std::span<const double> params,
                             TTN93Estimate& out) {
    NeedParams(params, 3);
    return Run(seqs, weights, TFreqs::Observed, false, params[0], params[1], true, params[2], out);
}

// params holds kappa and then the gamma shape, as in the two functions below.
bool HKYGammaWithParameters(const std::vector<std::string>& seqs,
                            std::span<const std::int32_t> weights, std::span<const double> params,
                            TTN93Estimate& out) {
    NeedParams(params, 2);
    return Run(seqs, weights, TFreqs::Observed, false, params[0], params[0], true, params[1], out);
}

bool T92GammaWithParameters(const std::vector<std::string>& seqs,
                            std::span<const std::int32_t> weights, std::span<const double> params,
                            TTN93Estimate& out) {
    NeedParams(params, 2);
    return Run(seqs, weights, TFreqs::T92, false, params[0], params[0], true, params[1], out);
}

bool K2PGammaWithParameters(const std::vector<std::string>& seqs,
                            std::span<const std::int32_t> weights, std::span<const double> params,
                            TTN93Estimate& out) {
    NeedParams(params, 2);
    return Run(seqs, weights, TFreqs::Equal, false, params[0], params[0], true, params[1], out);
}

} // namespace zelk
