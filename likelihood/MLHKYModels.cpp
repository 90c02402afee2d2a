/*
 * Computes nucleotide substitution probabilities in closed form and fits the one-kappa models to
 * aligned sequences. SetParamsFromSeqs turns the sequences into base frequencies and pair counts
 * along a ring of neighbours, takes a starting kappa from those counts and refines it on the
 * pairs' summed log-likelihood. OptimizeParameters later refines a free kappa on the whole tree,
 * then hands over to the gamma base class. The frequencies are held both as separate fields and in
 * Freq, and SetBaseFreqs keeps the two in step. The specialisations run the HKY fit first and
 * overwrite what they hold fixed afterwards.
 */
#include "likelihood/MLHKYModels.h"

#include <array>
#include <cmath>

#include "core/BinaryStreamIO.h"
#include "likelihood/MLParamFit.h"
#include "likelihood/MLTreeServices.h"

namespace zelk {

namespace {

bool IsPurine(std::int32_t s) {
    return s == NucA || s == NucG;
}

// exp(-y), or its gamma average (gamma / (gamma + y))^gamma.
long double Decay(long double y, long double gamma) {
    // A gamma of 0 means no rate variation and selects the plain exponential. With y = 1 that
    // gives 0.368, while gamma = 1 gives 1 / (1 + 1) = 0.5.
    if (gamma > 0.0L)
        return std::pow(gamma / (gamma + y), gamma);
    return std::exp(-y);
}

long double Transversions(const TExtendedMatrix& n) {
    return n[NucA][NucT] + n[NucT][NucA] + n[NucA][NucC] + n[NucC][NucA] + n[NucG][NucT] +
           n[NucT][NucG] + n[NucG][NucC] + n[NucC][NucG];
}

} // namespace

void ComputeTN93Matrix(TExtendedMatrix& p, long double t, const TBaseFreqs& f, long double k1,
                       long double k2, long double gamma) {
    const long double fA = f[NucA], fT = f[NucT], fC = f[NucC], fG = f[NucG];
    const long double fR = fA + fG;
    const long double fY = fT + fC;
    // The mean rate is s / 2 times the transversion rate factor, so x = 2t / s makes t count
    // expected substitutions per site. With equal frequencies and both kappas 1, s = 4 * (1/16 +
    // 1/16 + 1/4) = 1.5 and x = 4t / 3.
    const long double s = 4.0L * (fG * fA * k1 + fC * fT * k2 + fY * fR);
    const long double x = 2.0L * t / s;
    // The matrix is linear in these three exponentials, so averaging each over the gamma
    // distribution averages the whole matrix.
    const long double e1 = Decay(x, gamma);
    const long double eR = Decay(x * (k1 * fR + fY), gamma);
    const long double eY = Decay(x * (k2 * fY + fR), gamma);
    for (std::int32_t i = 0; i < 4; ++i) {
        long double row = 0.0L;
        for (std::int32_t j = 0; j < 4; ++j) {
            if (i == j)
                continue;
            long double v = 0.0L;
            // A change between the classes depends only on e1. One within a class also needs eR or
            // eY, because a site may leave the class and come back.
            if (IsPurine(i) != IsPurine(j))
                v = f[static_cast<std::size_t>(j)] * (1.0L - e1);
            else if (IsPurine(i))
                v = fR > 0.0L ? f[static_cast<std::size_t>(j)] * (e1 * fY + fR - eR) / fR : 0.0L;
            else
                v = fY > 0.0L ? f[static_cast<std::size_t>(j)] * (e1 * fR + fY - eY) / fY : 0.0L;
            p[i][j] = v;
            row += v;
        }
        p[i][i] = 1.0L - row;
    }
}

namespace {

// NucStateCode of every byte, 4 for no state: looked up without a call.
const std::array<std::uint8_t, 256>& NucStateTable() {
    // Built on the first call and shared afterwards. Index it with an unsigned char, since a plain
    // char may be negative.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (std::size_t c = 0; c < t.size(); ++c) {
            const std::int32_t b = NucStateCode(static_cast<char>(c));
            t[c] = static_cast<std::uint8_t>(b < 0 ? 4 : b);
        }
        return t;
    }();
    return table;
}

} // namespace

TBaseFreqs CountBaseFreqs(const TSubstitutionModel& model, TSeqStrings seqs) {
    // Whole counts, sequence by sequence (exact, so in any order).
    // A fifth count for the letters of no state, left out.
    std::array<std::int64_t, 5> whole{};
    // The first sequence sets the length, so the others must be at least as long. Weight numbers
    // sites from 1, hence the string index s - 1.
    const std::size_t length = seqs.empty() ? 0 : seqs[0].size();
    const auto& state = NucStateTable();
    for (const std::string& seq : seqs)
        for (std::size_t s = 1; s <= length; ++s)
            whole[state[static_cast<unsigned char>(seq[s - 1])]] +=
                model.Weight(static_cast<std::int32_t>(s));
    const std::int64_t sum = whole[0] + whole[1] + whole[2] + whole[3];
    if (sum <= 0)
        return {0.25L, 0.25L, 0.25L, 0.25L};
    TBaseFreqs count{};
    const auto total = static_cast<long double>(sum);
    for (std::size_t b = 0; b < 4; ++b)
        count[b] = static_cast<long double>(whole[b]) / total;
    return count;
}

std::vector<TExtendedMatrix> CountChainPairs(const TSubstitutionModel& model, TSeqStrings seqs,
                                             const std::vector<std::int32_t>& order) {
    const std::size_t n = order.size();
    std::vector<TExtendedMatrix> pairs;
    pairs.reserve(n);
    const std::size_t length = seqs.empty() ? 0 : seqs[0].size();
    const auto& state = NucStateTable();
    for (std::size_t i = 0; i < n; ++i) {
        // Whole counts first (exact), then the matrix.
        // A fifth row and column for the letters of no state, left out.
        std::array<std::array<std::int64_t, 5>, 5> whole{};
        const std::string& a = seqs[static_cast<std::size_t>(order[i])];
        // The chain closes into a ring: three positions give pairs 0-1, 1-2 and 2-0. Two give the
        // same pair twice, once in each direction, and a single sequence is paired with itself.
        const std::string& b = seqs[static_cast<std::size_t>(order[(i + 1) % n])];
        for (std::size_t s = 1; s <= length; ++s)
            whole[state[static_cast<unsigned char>(a[s - 1])]]
                 [state[static_cast<unsigned char>(b[s - 1])]] +=
                model.Weight(static_cast<std::int32_t>(s));
        TExtendedMatrix counts(4);
        for (std::int32_t x = 0; x < 4; ++x)
            for (std::int32_t y = 0; y < 4; ++y)
                counts[x][y] = static_cast<long double>(
                    whole[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
        pairs.push_back(std::move(counts));
    }
    return pairs;
}

// Works back from the observed shares of differences to the exponents of the closed form. With
// equal frequencies, p1 = p2 = 0.05 and q = 0.1, u1 = u2 = 0.3 and v = 0.2, so a1 = a2 = 0.490 and
// b = 0.223; SetParamsFromSeqs then gets kappa = 0.490 / 0.223 = 2.2.
bool StartingKappaTerms(const TExtendedMatrix& n, const TBaseFreqs& f, long double& a1,
                        long double& a2, long double& b) {
    long double total = 0.0L;
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j)
            total += n[i][j];
    if (total < 1e-12L)
        return false;
    const long double fA = f[NucA], fT = f[NucT], fC = f[NucC], fG = f[NucG];
    const long double fR = fA + fG;
    const long double fY = fT + fC;
    const long double p1 = (n[NucA][NucG] + n[NucG][NucA]) / total;
    const long double p2 = (n[NucT][NucC] + n[NucC][NucT]) / total;
    const long double q = Transversions(n) / total;
    if (!(fA * fG > 0.0L && fT * fC > 0.0L))
        return false;
    const long double u1 = fR * p1 / (2.0L * fA * fG) + q / (2.0L * fR);
    const long double u2 = fY * p2 / (2.0L * fT * fC) + q / (2.0L * fY);
    const long double v = q / (2.0L * fR * fY);
    if (!(u1 < 1.0L && u2 < 1.0L && v < 1.0L))
        return false;
    a1 = (-std::log(1.0L - u1) + fY * std::log(1.0L - v)) / fR;
    a2 = (-std::log(1.0L - u2) + fR * std::log(1.0L - v)) / fY;
    b = -std::log(1.0L - v);
    return true;
}

// ---- TNucFreqModel ----

TNucFreqModel::TNucFreqModel(bool useInvar, std::int32_t noOfRates, long double gamma)
    : TGammaRateVariationModel(useInvar, noOfRates, gamma) {
    NoOfStates = 4;
    Freq.assign(4, 0.25L);
}

void TNucFreqModel::SetBaseFreqs(const TBaseFreqs& f) {
    FreqA = f[NucA];
    FreqT = f[NucT];
    FreqC = f[NucC];
    FreqG = f[NucG];
    FreqR = FreqA + FreqG;
    FreqY = FreqT + FreqC;
    Freq.assign(f.begin(), f.end());
}

void TNucFreqModel::AssignBaseFreqs(const TNucFreqModel& source) {
    SetBaseFreqs(source.Freqs());
    // Copied after SetBaseFreqs because its recomputed sums may differ from the source's in the
    // last digits: TT3Model sets both to exactly 0.5.
    FreqR = source.FreqR;
    FreqY = source.FreqY;
}

void TNucFreqModel::UpdateNodeMatrices(std::span<TExtendedMatrix> prob, long double t,
                                       long double k1, long double k2) const {
    const TBaseFreqs f = Freqs();
    const auto count = std::min(prob.size(), static_cast<std::size_t>(NoOfRates));
    for (std::size_t c = 0; c < count; ++c) {
        // Dividing by 1 - Invar lengthens the branch for the sites that vary. With t = 0.1, Rate
        // 0.5 and Invar 0.2 the length used is 0.0625. Gamma is passed as 0 because the category's
        // rate already carries the variation.
        if (Rate[c] < 1e-12L)
            prob[c].SetIdentity(0, 3);
        else
            ComputeTN93Matrix(prob[c], t * Rate[c] / (1.0L - Invar), f, k1, k2, 0.0L);
    }
}

// ---- THKYModel ----

THKYModel::THKYModel(bool useInvar, std::int32_t noOfRates, long double gamma)
    : TNucFreqModel(useInvar, noOfRates, gamma) {}

void THKYModel::SetFreqsFromSeqs(TSeqStrings seqs) {
    SetBaseFreqs(CountBaseFreqs(*this, seqs));
}

void THKYModel::SetParamsFromSeqs(TSeqStrings seqs) {
    TGammaRateVariationModel::SetParamsFromSeqs(seqs);
    SetFreqsFromSeqs(seqs);
    std::vector<std::int32_t> order;
    MakeNeighbourOrder(seqs, order);
    // A shape already set is kept; a missing one is estimated, and only when there are at least
    // two rate categories.
    if (NoOfRates >= 2 && Gamma < 1e-11L)
        EstimateInitialGamma(seqs, order);
    const std::vector<TExtendedMatrix> pairs = CountChainPairs(*this, seqs, order);
    const TBaseFreqs f = Freqs();
    long double k = 0.0L;
    long double bsum = 0.0L;
    // Kappa becomes a ratio of sums, not a mean of ratios, so a pair with few transversions can't
    // dominate it. A negative transition term counts as zero while its pair's b still enters bsum.
    for (const TExtendedMatrix& n : pairs) {
        long double a1 = 0.0L, a2 = 0.0L, b = 0.0L;
        if (!StartingKappaTerms(n, f, a1, a2, b))
            continue;
        if (a1 * 0.5L > 0.0L)
            k += a1 * 0.5L;
        if (a2 * 0.5L > 0.0L)
            k += a2 * 0.5L;
        bsum += b;
    }
    Kappa = bsum > 0.0L ? k / bsum : 1.0L;
    // The distances are found once, under the starting Kappa, and stay fixed while kappa moves
    // below, which keeps the search one-dimensional.
    std::vector<long double> d(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        d[i] = ComputePairDistance(pairs[i], true);
    // Leaves Kappa at the trial value, so the accepted one has to be written back after the
    // search.
    auto pairSum = [&](long double kappa) {
        Kappa = kappa;
        long double sum = 0.0L;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            sum += PairLogLikelihood(pairs[i], true, d[i]);
        return sum;
    };
    long double kappa = Kappa;
    long double l = pairSum(kappa);
    // A kappa of 0 is left alone: the step h is a fraction of kappa, so it would vanish and the
    // differences would divide by zero.
    if (kappa > 1e-12L) {
        for (std::int32_t iter = 0;;) {
            const long double lp = l;
            const long double k0 = kappa;
            const long double h = kappa / 1000.0L;
            const long double lPlus = pairSum(kappa + h);
            const long double lMinus = pairSum(kappa - h);
            const long double g = (lPlus - lMinus) / h * 0.5L;
            const long double c = (lPlus - 2.0L * lp + lMinus) / (h * h);
            if (std::fabs(c) > 0.0L) {
                // A step can at most halve or double kappa, which keeps it positive. From kappa =
                // 2, a g / c of 1.5 gives 1, one of -3 gives 4, and one of 0.4 gives 1.6.
                if (g / c > kappa / 2.0L)
                    kappa /= 2.0L;
                else if (g / c < -kappa)
                    kappa *= 2.0L;
                else
                    kappa -= g / c;
            }
            l = pairSum(kappa);
            // Where the curvature is positive the step heads for a minimum, so a worse or
            // undefined result is undone. The gain is then 0, which ends the loop.
            if (l < lp || std::isnan(l)) {
                kappa = k0;
                l = lp;
            }
            ++iter;
            if (std::fabs(l - lp) < Precision || iter >= MaxIter)
                break;
        }
    }
    Kappa = kappa;
}

void THKYModel::OptimizeParameters(TMLTreeServices& tree) {
    if (Kappa > 1e-12L) {
        auto evaluate = [&](long double k) {
            tree.ForEachNonRootNode([&](long double blen, std::span<TExtendedMatrix> prob) {
                UpdateNodeMatrices(prob, blen, k);
            });
            return tree.ComputeLogLikelihood();
        };
        long double h = Kappa / 1000.0L;
        for (std::int32_t iter = 0;;) {
            // A stop skips the base class's optimisation as well. Kappa and the tree's
            // log-likelihood still belong together, since each step stores both.
            if (tree.StopRequested())
                return;
            const long double l0 = tree.GetLogLikelihood();
            const TParamStep step = NewtonParamStep(Kappa, l0, h, {1e-12L}, evaluate);
            Kappa = step.Value;
            tree.SetLogLikelihood(step.LogL);
            ++iter;
            if (std::fabs(tree.GetLogLikelihood() - l0) < Precision || iter >= MaxIter)
                break;
        }
    }
    TGammaRateVariationModel::OptimizeParameters(tree);
}

void THKYModel::ComputeProbMatrix(TExtendedMatrix& p, long double t) {
    ComputeTN93Matrix(p, t, Freqs(), Kappa, Kappa, 0.0L);
}

void THKYModel::ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) {
    ComputeTN93Matrix(p, t, Freqs(), Kappa, Kappa, Gamma);
}

// Pools the 16 cells into transitions, transversions and identical sites. Invariant sites can only
// be identical, so the three probabilities are scaled by 1 - Invar and Invar is added to the
// identical one. With Invar = 0.2 and an identical share of 0.9, same = 0.72 + 0.2 = 0.92.
long double THKYModel::PairLogLikelihood(const TExtendedMatrix& f, bool useGamma, long double d) {
    const TExtendedMatrix p = PairProbMatrix(useGamma, d);
    const long double v = 1.0L - Invar;
    const long double ts = (FreqA * p[NucA][NucG] + FreqG * p[NucG][NucA] + FreqT * p[NucT][NucC] +
                            FreqC * p[NucC][NucT]) *
                           v;
    const long double nts = f[NucG][NucA] + f[NucA][NucG] + f[NucT][NucC] + f[NucC][NucT];
    const long double tv =
        (FreqA * (p[NucA][NucC] + p[NucA][NucT]) + FreqT * (p[NucT][NucG] + p[NucT][NucA]) +
         FreqC * (p[NucC][NucG] + p[NucC][NucA]) + FreqG * (p[NucG][NucC] + p[NucG][NucT])) *
        v;
    const long double ntv = Transversions(f);
    const long double same = (FreqA * p[NucA][NucA] + FreqT * p[NucT][NucT] +
                              FreqC * p[NucC][NucC] + FreqG * p[NucG][NucG]) *
                                 v +
                             Invar;
    const long double nsame = f[NucA][NucA] + f[NucT][NucT] + f[NucC][NucC] + f[NucG][NucG];
    long double l = 0.0L;
    if (ts > 0.0L && nts > 0.0L)
        l += nts * std::log(ts);
    if (tv > 0.0L && ntv > 0.0L)
        l += ntv * std::log(tv);
    if (same > 0.0L && nsame > 0.0L)
        l += nsame * std::log(same);
    return l;
}

void THKYModel::Assign(const TGammaRateVariationModel& source) {
    TGammaRateVariationModel::Assign(source);
    // The cast also succeeds for the specialisations, so an HKY model can take over the
    // frequencies and kappa of a JC fit. From an unrelated model only the base part is taken.
    if (const auto* hky = dynamic_cast<const THKYModel*>(&source)) {
        AssignBaseFreqs(*hky);
        Kappa = hky->Kappa;
    }
}

void THKYModel::FillInfo(TModelInfo* info, const char* name, const char* fullName,
                         std::int32_t params) const {
    if (info == nullptr)
        return;
    TGammaRateVariationModel::GetInfo(info);
    const TBaseFreqs f = Freqs();
    for (std::size_t i = 0; i < 4; ++i)
        info->Freq[i] = static_cast<double>(f[i]);
    info->DataType = "DNA";
    info->ModelName = name + info->ModelName;
    info->FullName = std::string(fullName) + " model" + info->FullName;
    info->NoOfParams = params;
    info->SampleSize = NoOfObservations;
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j) {
            if (i == j)
                continue;
            long double v = f[static_cast<std::size_t>(j)];
            if (IsPurine(i) == IsPurine(j))
                v *= Kappa;
            info->Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                static_cast<double>(v);
        }
    // With equal frequencies this is Kappa * (2/16) / (4/16), so kappa 1 gives a ratio of 0.5 and
    // kappa 4 gives 2.
    info->TsTvRatio =
        static_cast<double>(Kappa * (FreqG * FreqA + FreqC * FreqT) /
                            (FreqT * FreqA + FreqC * FreqA + FreqG * FreqT + FreqG * FreqC));
}

void THKYModel::GetInfo(TModelInfo* info) const {
    FillInfo(info, "HKY", "Hasegawa-Kishino-Yano (1985)", 4);
}

void THKYModel::WriteToFile(std::ostream& stream) const {
    // The frequencies are not in this block; ReadFromFile takes them from Freq once the base part
    // is read. Order and types must match there.
    TGammaRateVariationModel::WriteToFile(stream);
    WriteInt32(stream, 1);
    WriteExtended(stream, Kappa);
}

bool THKYModel::ReadFromFile(std::istream& stream) {
    if (!TGammaRateVariationModel::ReadFromFile(stream))
        return false;
    try {
        TBinaryReader reader(stream, "the substitution model");
        reader.ReadInt32(); // version, not checked
        // Read into a local first, so a failed read leaves Kappa as it was, although the base part
        // has been read by then.
        const long double kappa = reader.ReadExtended();
        Kappa = kappa;
        SetBaseFreqs({Freq[0], Freq[1], Freq[2], Freq[3]});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- Specialisations ----

void TT3Model::SetParamsFromSeqs(TSeqStrings seqs) {
    THKYModel::SetParamsFromSeqs(seqs);
    // Only the G+C share is kept from the data: 0.6 gives A = T = 0.2 and C = G = 0.3.
    const long double g = FreqG + FreqC;
    SetBaseFreqs({(1.0L - g) / 2.0L, (1.0L - g) / 2.0L, g / 2.0L, g / 2.0L});
    FreqR = 0.5L;
    FreqY = 0.5L;
}

void TT3Model::GetInfo(TModelInfo* info) const {
    FillInfo(info, "T92", "Tamura (1992)", 2);
}

void TK2Model::SetParamsFromSeqs(TSeqStrings seqs) {
    THKYModel::SetParamsFromSeqs(seqs);
    SetBaseFreqs({0.25L, 0.25L, 0.25L, 0.25L});
}

void TK2Model::GetInfo(TModelInfo* info) const {
    FillInfo(info, "K2", "Kimura (1980) 2-parameter", 1);
}

void TJCModel::SetParamsFromSeqs(TSeqStrings seqs) {
    // Run for the gamma estimate and the base class's setup; the kappa it fits is dropped below.
    THKYModel::SetParamsFromSeqs(seqs);
    Kappa = 1.0L;
    SetBaseFreqs({0.25L, 0.25L, 0.25L, 0.25L});
}

void TJCModel::OptimizeParameters(TMLTreeServices& tree) {
    // Skips the HKY search, so Kappa stays at 1.
    TGammaRateVariationModel::OptimizeParameters(tree);
}

// Two classes are enough because under equal frequencies and kappa 1 the off-diagonal
// probabilities are alike. Being virtual, it also serves the pair sums inside
// THKYModel::SetParamsFromSeqs, where Kappa and the frequencies are not fixed yet.
long double TJCModel::PairLogLikelihood(const TExtendedMatrix& f, bool useGamma, long double d) {
    const TExtendedMatrix p = PairProbMatrix(useGamma, d);
    const long double v = 1.0L - Invar;
    long double same = 0.0L;
    long double diff = 0.0L;
    long double nsame = 0.0L;
    long double ndiff = 0.0L;
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j) {
            if (i == j) {
                same += GetFreq(i) * p[i][i];
                nsame += f[i][i];
            } else {
                diff += GetFreq(i) * p[i][j];
                ndiff += f[i][j];
            }
        }
    same = same * v + Invar;
    diff *= v;
    long double l = 0.0L;
    if (same > 0.0L && nsame > 0.0L)
        l += nsame * std::log(same);
    if (diff > 0.0L && ndiff > 0.0L)
        l += ndiff * std::log(diff);
    return l;
}

void TJCModel::GetInfo(TModelInfo* info) const {
    FillInfo(info, "JC", "Jukes-Cantor (1969)", 0);
}

} // namespace zelk
