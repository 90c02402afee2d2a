/*
 * Fits two nucleotide substitution models and turns branch lengths into their probability
 * matrices. Both take starting values from the sequences, refine them on a tree one parameter at a
 * time, and then hand over to the base class's optimisation. TTN93Model computes its matrices
 * straight from its parameters, so a new kappa counts from the next call. TGTRModel answers from a
 * stored eigen-decomposition: after a change the rate matrix must be refilled, the square roots
 * refreshed if the frequencies moved, and SetupEigen run last. Its starting values come from a
 * temporary TTN93Model.
 */
#include "likelihood/MLNucModels.h"

#include <cmath>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLParamFit.h"
#include "likelihood/MLTreeServices.h"

namespace zelk {

namespace {

// Adds both orders of each pair, so the count matrix need not be symmetric.
long double TransversionCount(const TExtendedMatrix& n) {
    return n[NucA][NucT] + n[NucT][NucA] + n[NucA][NucC] + n[NucC][NucA] + n[NucG][NucT] +
           n[NucT][NucG] + n[NucG][NucC] + n[NucC][NucG];
}

// Newton step of a kappa on a curvature c and gradient g, halving or doubling
// at most.
long double KappaStep(long double k, long double g, long double c) {
    // Written as a negated test so that a NaN curvature also leaves k unchanged.
    if (!(std::fabs(c) > 0.0L))
        return k;
    // With k = 2 and g / c = 1.5 the full step would give 0.5; the limit returns 1. With g / c =
    // -3 it returns 4 instead of 5. A positive k therefore stays positive.
    if (g / c > k / 2.0L)
        return k / 2.0L;
    if (g / c < -k)
        return 2.0L * k;
    return k - g / c;
}

// The pair (i, j) of each exchangeability index 0..5 (AG, TC, AT, AC, TG, CG).
constexpr std::int32_t PairOf[6][2] = {{NucA, NucG}, {NucT, NucC}, {NucA, NucT},
                                       {NucA, NucC}, {NucT, NucG}, {NucC, NucG}};

} // namespace

// ---- TTN93Model ----

TTN93Model::TTN93Model(bool useInvar, std::int32_t noOfRates, long double gamma)
    : TNucFreqModel(useInvar, noOfRates, gamma) {}

void TTN93Model::SetFreqs(long double fA, long double fT, long double fC, long double fG) {
    SetBaseFreqs({fA, fT, fC, fG});
}

void TTN93Model::SetKappas(long double k1, long double k2) {
    Kappa1 = k1;
    Kappa2 = k2;
}

// Starts the kappas from closed-form terms summed over the chain of neighbouring sequences, then
// improves them by Newton steps on the summed pair likelihood, with the pair distances held fixed.
void TTN93Model::SetParamsFromSeqs(TSeqStrings seqs) {
    TGammaRateVariationModel::SetParamsFromSeqs(seqs);
    std::vector<std::int32_t> order;
    MakeNeighbourOrder(seqs, order);
    // The shape is estimated only when there are several rate categories and none was given; a
    // shape of 1e-11 or more is kept.
    if (NoOfRates > 1 && Gamma < 1e-11L)
        EstimateInitialGamma(seqs, order);
    SetBaseFreqs(CountBaseFreqs(*this, seqs));
    const std::vector<TExtendedMatrix> pairs = CountChainPairs(*this, seqs, order);
    const TBaseFreqs f = Freqs();
    long double sum1 = 0.0L, sum2 = 0.0L, bsum = 0.0L;
    for (const TExtendedMatrix& n : pairs) {
        long double a1 = 0.0L, a2 = 0.0L, b = 0.0L;
        // A pair that yields no usable terms is left out of all three sums.
        if (!StartingKappaTerms(n, f, a1, a2, b))
            continue;
        // A transition term that is not positive is dropped, but the pair's b still counts in the
        // shared denominator below.
        if (a1 > 0.0L)
            sum1 += a1;
        if (a2 > 0.0L)
            sum2 += a2;
        bsum += b;
    }
    // Sums of 6 and 3 over a bsum of 2 start the kappas at 3 and 1.5. Without a usable denominator
    // both start at 1, which treats transitions like transversions.
    if (bsum > 0.0L) {
        Kappa1 = sum1 / bsum;
        Kappa2 = sum2 / bsum;
    } else {
        Kappa1 = 1.0L;
        Kappa2 = 1.0L;
    }
    // The distances are computed once, after the starting kappas are set, and are not updated
    // while the kappas move.
    std::vector<long double> d(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        d[i] = ComputePairDistance(pairs[i], true);
    // PairLogLikelihood reads the kappas from the object, which is why the step below writes its
    // trial values into the members themselves.
    auto pairSum = [&]() {
        long double sum = 0.0L;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            sum += PairLogLikelihood(pairs[i], true, d[i]);
        return sum;
    };
    long double l = pairSum();
    // One Newton step on one kappa (the pair sum read at trial values of it).
    auto stepKappa = [&](long double& k) {
        const long double lp = l;
        const long double k0 = k;
        // The width is relative, so k must be above zero here or the divisions by h fail; the
        // loop's 1e-12 test ensures that.
        const long double h = k / 1000.0L;
        k = k0 + h;
        const long double lPlus = pairSum();
        k = k0 - h;
        const long double lMinus = pairSum();
        // The old value goes back before the derivatives are used; g and c are the central first
        // and second differences around it.
        k = k0;
        const long double g = (lPlus - lMinus) / h * 0.5L;
        const long double c = (lPlus - 2.0L * lp + lMinus) / (h * h);
        k = KappaStep(k0, g, c);
        l = pairSum();
        // A step that lowers the sum or makes it NaN is undone together with its likelihood, so l
        // never falls from one step to the next.
        if (l < lp || std::isnan(l)) {
            k = k0;
            l = lp;
        }
    };
    for (std::int32_t iter = 0;;) {
        const long double lr = l;
        // With A or G absent there are no purine transitions to fit Kappa1 from, so it is left
        // alone; the same holds for T, C and Kappa2.
        if (FreqA * FreqG > 0.0L && Kappa1 > 1e-12L)
            stepKappa(Kappa1);
        if (FreqT * FreqC > 0.0L && Kappa2 > 1e-12L)
            stepKappa(Kappa2);
        ++iter;
        // Ends when a whole round over both kappas changes the sum by less than Precision, or
        // after MaxIter rounds.
        if (std::fabs(l - lr) < Precision || iter >= MaxIter)
            break;
    }
}

// Alternates steps on the two kappas against the whole tree's likelihood until a round gains less
// than Precision, then runs the base class's part once.
void TTN93Model::OptimizeParameters(TMLTreeServices& tree) {
    long double h1 = Kappa1 / 1000.0L;
    long double h2 = Kappa2 / 1000.0L;
    auto stepKappa = [&](bool first) {
        long double& k = first ? Kappa1 : Kappa2;
        // The trial value goes to the node matrices as an argument, so Kappa1 and Kappa2 keep
        // their accepted values while a step is being tried.
        auto evaluate = [&](long double trial) {
            const long double k1 = first ? trial : Kappa1;
            const long double k2 = first ? Kappa2 : trial;
            tree.ForEachNonRootNode([&](long double blen, std::span<TExtendedMatrix> prob) {
                UpdateNodeMatrices(prob, blen, k1, k2);
            });
            return tree.ComputeLogLikelihood();
        };
        // The 1e-12 matches the loop's test below: a kappa that has come down to it is not stepped
        // again.
        const TParamStep step =
            NewtonParamStep(k, tree.GetLogLikelihood(), first ? h1 : h2, {1e-12L}, evaluate);
        k = step.Value;
        // The tree's stored likelihood must follow the accepted value, since the next step starts
        // from it and the convergence test compares it.
        tree.SetLogLikelihood(step.LogL);
    };
    for (std::int32_t iter = 0;;) {
        // A Stop keeps the kappas accepted so far and also skips the base class's optimisation.
        if (tree.StopRequested())
            return;
        const long double l0 = tree.GetLogLikelihood();
        if (FreqG * FreqA > 0.0L && Kappa1 > 1e-12L)
            stepKappa(true);
        if (tree.StopRequested())
            return;
        if (FreqC * FreqT > 0.0L && Kappa2 > 1e-12L)
            stepKappa(false);
        ++iter;
        if (std::fabs(tree.GetLogLikelihood() - l0) < Precision || iter >= MaxIter)
            break;
    }
    TGammaRateVariationModel::OptimizeParameters(tree);
}

// Differs from the gamma version only in passing 0 as the shape.
void TTN93Model::ComputeProbMatrix(TExtendedMatrix& p, long double t) {
    ComputeTN93Matrix(p, t, Freqs(), Kappa1, Kappa2, 0.0L);
}

void TTN93Model::ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) {
    ComputeTN93Matrix(p, t, Freqs(), Kappa1, Kappa2, Gamma);
}

// Sorts the site pairs into four classes (A-G, T-C, transversion, identical) and sums count times
// log probability over them, at distance d under the current kappas.
long double TTN93Model::PairLogLikelihood(const TExtendedMatrix& f, bool useGamma, long double d) {
    const TExtendedMatrix p = PairProbMatrix(useGamma, d);
    const long double v = 1.0L - Invar;
    // Invariant sites can only be identical pairs, so Invar is added to the last class and the
    // others shrink. With Invar 0.2, an identical share of 0.9 becomes 0.9 * 0.8 + 0.2 = 0.92 and
    // the changed share falls from 0.1 to 0.08.
    const long double x[4] = {
        (FreqA * p[NucA][NucG] + FreqG * p[NucG][NucA]) * v,
        (FreqT * p[NucT][NucC] + FreqC * p[NucC][NucT]) * v,
        (FreqA * (p[NucA][NucC] + p[NucA][NucT]) + FreqT * (p[NucT][NucG] + p[NucT][NucA]) +
         FreqC * (p[NucC][NucG] + p[NucC][NucA]) + FreqG * (p[NucG][NucC] + p[NucG][NucT])) *
            v,
        (FreqA * p[NucA][NucA] + FreqT * p[NucT][NucT] + FreqC * p[NucC][NucC] +
         FreqG * p[NucG][NucG]) *
                v +
            Invar};
    // The counts must stand in the same class order as x.
    const long double n[4] = {f[NucG][NucA] + f[NucA][NucG], f[NucC][NucT] + f[NucT][NucC],
                              TransversionCount(f),
                              f[NucA][NucA] + f[NucT][NucT] + f[NucC][NucC] + f[NucG][NucG]};
    long double l = 0.0L;
    // A class with no pairs or no probability adds nothing, which keeps the logarithm off zero.
    for (std::size_t i = 0; i < 4; ++i)
        if (x[i] > 0.0L && n[i] > 0.0L)
            l += n[i] * std::log(x[i]);
    return l;
}

// The base part is copied from any model, the frequencies and kappas only from another TTN93Model.
void TTN93Model::Assign(const TGammaRateVariationModel& source) {
    TGammaRateVariationModel::Assign(source);
    if (const auto* tn = dynamic_cast<const TTN93Model*>(&source)) {
        AssignBaseFreqs(*tn);
        Kappa1 = tn->Kappa1;
        Kappa2 = tn->Kappa2;
    }
}

void TTN93Model::GetInfo(TModelInfo* info) const {
    if (info == nullptr)
        return;
    // The base class has to go first: it leaves the name endings to which the model's own name is
    // prefixed below.
    TGammaRateVariationModel::GetInfo(info);
    const TBaseFreqs f = Freqs();
    for (std::size_t i = 0; i < 4; ++i)
        info->Freq[i] = static_cast<double>(f[i]);
    info->DataType = "DNA";
    info->SampleSize = NoOfObservations;
    info->ModelName = "TN93" + info->ModelName;
    info->FullName = "Tamura-Nei (1993) model" + info->FullName;
    // Three free frequencies, as the four sum to 1, and two kappas.
    info->NoOfParams = 5;
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j) {
            if (i == j)
                continue;
            // The relative rate from i to j is the frequency of the target j, times a kappa for a
            // transition. The values are not scaled to a total rate, and the diagonal is not
            // written.
            long double v = f[static_cast<std::size_t>(j)];
            const bool ag = (i == NucA && j == NucG) || (i == NucG && j == NucA);
            const bool tc = (i == NucT && j == NucC) || (i == NucC && j == NucT);
            if (ag)
                v *= Kappa1;
            else if (tc)
                v *= Kappa2;
            info->Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                static_cast<double>(v);
        }
    // Expected transitions over transversions: with equal frequencies and both kappas at 2 this is
    // 0.25 / 0.25 = 1, so the ratio is not the kappa itself.
    info->TsTvRatio =
        static_cast<double>((FreqA * FreqG * Kappa1 + FreqT * FreqC * Kappa2) /
                            (FreqA * FreqT + FreqA * FreqC + FreqT * FreqG + FreqC * FreqG));
}

// ReadFromFile must take these fields in the same order: base part, version, Kappa1, Kappa2.
void TTN93Model::WriteToFile(std::ostream& stream) const {
    TGammaRateVariationModel::WriteToFile(stream);
    WriteInt32(stream, 1);
    WriteExtended(stream, Kappa1);
    WriteExtended(stream, Kappa2);
}

bool TTN93Model::ReadFromFile(std::istream& stream) {
    if (!TGammaRateVariationModel::ReadFromFile(stream))
        return false;
    try {
        TBinaryReader reader(stream, "the substitution model");
        reader.ReadInt32(); // version, not checked
        // Both values are read before either member changes, so a read that throws leaves the old
        // kappas, though the base part has already been replaced.
        const long double k1 = reader.ReadExtended();
        const long double k2 = reader.ReadExtended();
        Kappa1 = k1;
        Kappa2 = k2;
        // This section holds no frequencies; they are taken from Freq as it stands after the base
        // part is read.
        SetBaseFreqs({Freq[0], Freq[1], Freq[2], Freq[3]});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- TGTRModel ----

TGTRModel::TGTRModel(bool useInvar, std::int32_t noOfRates, long double gamma)
    : TGammaRateVariationModel(useInvar, noOfRates, gamma) {
    // Freq has to be filled before FillRateMatrix reads it. Equal frequencies and rates of 1 give
    // rows of 0.75 and a TotalRate of 0.75.
    NoOfStates = 4;
    Freq.assign(4, 0.25L);
    FillRateMatrix(RateMatrix, Rates());
    SetupSqrtFreqs();
    // The general path runs once at construction.
    AllFreqPositive = false;
    // The flag stays false until SetupSqrtFreqs runs again, so a SetRates straight after
    // construction takes the general path too.
    SetupEigen();
    RefRateIndex = 1;
}

// The frequencies are held twice, by name and in Freq, and must change together. The rate matrix
// and its decomposition are left to the caller.
void TGTRModel::SetBaseFreqs(const TBaseFreqs& f) {
    FreqA = f[NucA];
    FreqT = f[NucT];
    FreqC = f[NucC];
    FreqG = f[NucG];
    Freq.assign(f.begin(), f.end());
}

// The order here is shared with Rates, PairOf, RefRateIndex and the file format, so a change has
// to reach all of them.
void TGTRModel::SetRatesFrom(const std::array<long double, 6>& r) {
    RateAG = r[0];
    RateTC = r[1];
    RateAT = r[2];
    RateAC = r[3];
    RateTG = r[4];
    RateCG = r[5];
}

void TGTRModel::FillRateMatrix(TExtendedMatrix& q, const std::array<long double, 6>& r) {
    q.Clear();
    for (std::size_t k = 0; k < 6; ++k) {
        const std::int32_t i = PairOf[k][0];
        const std::int32_t j = PairOf[k][1];
        q[i][j] = r[k] * Freq[static_cast<std::size_t>(j)];
        q[j][i] = r[k] * Freq[static_cast<std::size_t>(i)];
    }
    // TotalRate is the substitution rate averaged over the base frequencies; EigenProbMatrix
    // divides by it. Each diagonal entry makes its row sum to zero.
    long double total = 0.0L;
    for (std::int32_t i = 0; i < 4; ++i) {
        long double row = 0.0L;
        for (std::int32_t j = 0; j < 4; ++j)
            if (j != i)
                row += q[i][j];
        q[i][i] = -row;
        total += Freq[static_cast<std::size_t>(i)] * row;
    }
    TotalRate = total;
}

void TGTRModel::SetupSqrtFreqs() {
    AllFreqPositive = true;
    for (std::size_t i = 0; i < 4; ++i) {
        if (Freq[i] > 0.0L) {
            SqrtFreq[i] = std::sqrt(Freq[i]);
            InvSqrtFreq[i] = 1.0L / SqrtFreq[i];
        } else {
            // An absent base gets 0 instead of an infinite inverse, and the cleared flag sends
            // SetupEigen to the general solver, which does not use these vectors.
            SqrtFreq[i] = 0.0L;
            InvSqrtFreq[i] = 0.0L;
            AllFreqPositive = false;
        }
    }
}

void TGTRModel::SetupEigen() {
    if (AllFreqPositive) {
        // The scaling turns r * f(j) into r * sqrt(f(i) * f(j)), which is symmetric as the Jacobi
        // method requires. With r = 1 and frequencies 0.4 and 0.1, the entries 0.1 and 0.4 both
        // become 0.2.
        for (std::int32_t i = 0; i < 4; ++i)
            for (std::int32_t j = 0; j < 4; ++j)
                SymRateMatrix[i][j] = RateMatrix[i][j] * SqrtFreq[static_cast<std::size_t>(i)] *
                                      InvSqrtFreq[static_cast<std::size_t>(j)];
        TExtendedMatrix v(4);
        if (JacobiEigen(SymRateMatrix, 0, 3, 100, v, EigenValues, 1e-13L) != 0)
            throw Exception("The eigen-decomposition of the GTR rate matrix did not converge.");
        // Undoes the scaling, turning eigenvectors of the symmetric form into those of RateMatrix.
        for (std::int32_t k = 0; k < 4; ++k)
            for (std::int32_t l = 0; l < 4; ++l)
                EigenVectors[k][l] = InvSqrtFreq[static_cast<std::size_t>(k)] * v[k][l];
    } else {
        std::array<TExtComplex, 4> values{};
        // This overwrites RateMatrix, so it has to be filled again before the next SetupEigen.
        if (EigenDecompose(RateMatrix, 0, 3, values, EigenVectors) != 0)
            throw Exception("The eigen-decomposition of the GTR rate matrix did not converge.");
        // A time-reversible rate matrix has real eigenvalues, so the imaginary parts can be
        // dropped.
        for (std::size_t k = 0; k < 4; ++k)
            EigenValues[k] = values[k].Re;
    }
    if (InvertExtMatrix(EigenVectors, 0, 3, InvEigenVectors) != 0)
        throw Exception("The eigenvectors of the GTR rate matrix are singular.");
}

// Used for trial rates: the rate fields keep their accepted values, and the square roots stay
// valid because the frequencies do not change.
void TGTRModel::SetupRateMatrix(long double rAG, long double rTC, long double rAT, long double rAC,
                                long double rTG, long double rCG) {
    FillRateMatrix(RateMatrix, {rAG, rTC, rAT, rAC, rTG, rCG});
    SetupEigen();
}

// Builds P as U * e * U inverse, where expOf maps each scaled eigenvalue to its factor; plain and
// gamma matrices differ in that function and in clamping.
template <typename TExp>
void TGTRModel::EigenProbMatrix(TExtendedMatrix& p, TExp&& expOf, bool clamp) {
    std::array<long double, 4> e{};
    // Dividing by TotalRate makes t count expected substitutions per site. With equal frequencies
    // and rates, an eigenvalue of -1 over 0.75 gives -4/3, the Jukes-Cantor exponent.
    for (std::size_t k = 0; k < 4; ++k)
        e[k] = expOf(EigenValues[k] / TotalRate);
    for (std::int32_t i = 0; i < 4; ++i) {
        long double row = 0.0L;
        for (std::int32_t j = 0; j < 4; ++j) {
            if (j == i)
                continue;
            long double v = 0.0L;
            for (std::int32_t k = 0; k < 4; ++k)
                v += EigenVectors[i][k] * e[static_cast<std::size_t>(k)] * InvEigenVectors[k][j];
            // Rounding can leave a tiny negative probability; it is cleared before the row sum so
            // that the diagonal accounts for it.
            if (clamp && v < 0.0L)
                v = 0.0L;
            p[i][j] = v;
            row += v;
        }
        // Taking the diagonal as the remainder makes the row sum to 1 whatever the rounding in the
        // other entries.
        p[i][i] = 1.0L - row;
    }
}

void TGTRModel::ComputeProbMatrix(TExtendedMatrix& p, long double t) {
    EigenProbMatrix(
        p, [t](long double lambda) { return std::exp(t * lambda); }, false);
}

// Averages exp(t * lambda) over gamma-distributed rates, which gives (1 - t * lambda / g) to the
// power -g. For t * lambda = -1 and g = 1 that is 0.5, against 0.37 without rate variation. Gamma
// must be above zero.
void TGTRModel::ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) {
    const long double g = Gamma;
    EigenProbMatrix(
        p, [t, g](long double lambda) { return std::exp(-g * std::log(1.0L - t * lambda / g)); },
        true);
}

void TGTRModel::SetParamsFromSeqs(TSeqStrings seqs) {
    TGammaRateVariationModel::SetParamsFromSeqs(seqs);
    // A shape of 0 lets the helper estimate its own when there are several rates. The settings
    // copied next must be in place before its estimate runs.
    TTN93Model aux(UseInvar, NoOfRates, 0.0L);
    aux.MinCoverage = MinCoverage;
    aux.SiteWeight = SiteWeight;
    aux.Precision = Precision;
    aux.MaxIter = MaxIter;
    aux.SetParamsFromSeqs(seqs);
    SetBaseFreqs({aux.FreqA, aux.FreqT, aux.FreqC, aux.FreqG});
    // The kappas become the two transition rates and the transversions start at 1. Kappas of 4 and
    // 2 are normalised to 1, 0.5 and four times 0.25, with AG as the reference.
    std::array<long double, 6> r = {aux.Kappa1, aux.Kappa2, 1.0L, 1.0L, 1.0L, 1.0L};
    // A shape the caller fixed stays; otherwise the estimate is taken.
    if (!FixedGamma) {
        InitialGamma = aux.InitialGamma;
        Gamma = aux.Gamma;
        Rate = aux.Rate;
    }
    Invar = aux.Invar;
    NormaliseRates(r);
    SetRatesFrom(r);
    FillRateMatrix(RateMatrix, r);
    SetupSqrtFreqs();
    SetupEigen();
}

// The exchangeabilities stay, but the square roots must be refreshed before SetupEigen, which
// scales by them and picks its solver from their flag.
void TGTRModel::SetFreqs(long double fA, long double fT, long double fC, long double fG) {
    SetBaseFreqs({fA, fT, fC, fG});
    FillRateMatrix(RateMatrix, Rates());
    SetupSqrtFreqs();
    SetupEigen();
}

void TGTRModel::SetRates(long double rAG, long double rTC, long double rAT, long double rAC,
                         long double rTG, long double rCG) {
    std::array<long double, 6> r = {rAG, rTC, rAT, rAC, rTG, rCG};
    // Normalised before being stored, so that the fields, RefRateIndex and RateMatrix agree.
    NormaliseRates(r);
    SetRatesFrom(r);
    FillRateMatrix(RateMatrix, r);
    SetupEigen();
}

void TGTRModel::NormaliseRates(std::array<long double, 6>& r) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < 6; ++k)
        if (r[k] > r[best])
            best = k;
    const long double largest = r[best];
    // If no rate is positive the values stay as they are and the reference becomes index 1. The
    // largest is set to exactly 1 rather than divided by itself.
    if (largest > 0.0L)
        for (std::size_t k = 0; k < 6; ++k)
            r[k] = k == best ? 1.0L : r[k] / largest;
    RefRateIndex = static_cast<std::int32_t>(best) + 1;
}

void TGTRModel::UpdateNodeMatrices(TMLTreeServices& tree) {
    tree.ForEachNonRootNode([this](long double blen, std::span<TExtendedMatrix> prob) {
        ComputeProbMatrices(prob, blen);
    });
}

// Steps the five free rates in turn, rebuilding the decomposition and all node matrices for each
// trial value, so every evaluation is costly.
void TGTRModel::OptimizeParameters(TMLTreeServices& tree) {
    std::array<long double, 6> r = Rates();
    std::array<long double, 6> h{};
    // A rate of 0.5 gets a width of 0.0005; below 1e-9 a fixed width takes over, since a
    // thousandth of a zero rate would be no step at all.
    for (std::size_t i = 0; i < 6; ++i)
        h[i] = r[i] >= 1e-9L ? r[i] / 1000.0L : 1e-12L;
    for (std::int32_t iter = 0;;) {
        const long double l0 = tree.GetLogLikelihood();
        for (std::size_t i = 0; i < 6; ++i) {
            // Only the ratios of the rates matter, because a common factor cancels against
            // TotalRate; one rate is therefore held fixed. Nothing is normalised again here, so
            // another rate may end above the reference.
            if (static_cast<std::int32_t>(i) + 1 == RefRateIndex)
                continue;
            if (tree.StopRequested())
                return;
            auto evaluate = [&](long double v) {
                // The trial changes a copy: r and the rate fields take a new value only after the
                // step has returned.
                std::array<long double, 6> trial = r;
                trial[i] = v;
                SetupRateMatrix(trial[0], trial[1], trial[2], trial[3], trial[4], trial[5]);
                UpdateNodeMatrices(tree);
                return tree.ComputeLogLikelihood();
            };
            // A rate may reach 0 and grow again, so its steps are not limited
            // to halving or doubling.
            const TParamStep step = NewtonParamStep(r[i], tree.GetLogLikelihood(), h[i],
                                                    {0.0L, 1e300L, false}, evaluate);
            r[i] = step.Value;
            SetRatesFrom(r);
            tree.SetLogLikelihood(step.LogL);
        }
        ++iter;
        if (std::fabs(tree.GetLogLikelihood() - l0) < Precision || iter >= MaxIter)
            break;
    }
    TGammaRateVariationModel::OptimizeParameters(tree);
}

void TGTRModel::Assign(const TGammaRateVariationModel& source) {
    const auto* gtr = dynamic_cast<const TGTRModel*>(&source);
    // Unlike TTN93Model, a source of another class is ignored entirely, base part included.
    if (gtr == nullptr)
        return;
    TGammaRateVariationModel::Assign(source);
    SetBaseFreqs({gtr->FreqA, gtr->FreqT, gtr->FreqC, gtr->FreqG});
    TotalRate = gtr->TotalRate;
    SetRatesFrom(gtr->Rates());
    RefRateIndex = gtr->RefRateIndex;
    // The decomposition is copied rather than recomputed, as the general path may have overwritten
    // the source's RateMatrix.
    EigenValues = gtr->EigenValues;
    SqrtFreq = gtr->SqrtFreq;
    InvSqrtFreq = gtr->InvSqrtFreq;
    EigenVectors = gtr->EigenVectors;
    InvEigenVectors = gtr->InvEigenVectors;
    SymRateMatrix = gtr->SymRateMatrix;
    RateMatrix = gtr->RateMatrix;
    AllFreqPositive = gtr->AllFreqPositive;
}

void TGTRModel::GetInfo(TModelInfo* info) const {
    if (info == nullptr)
        return;
    TGammaRateVariationModel::GetInfo(info);
    for (std::size_t i = 0; i < 4; ++i)
        info->Freq[i] = static_cast<double>(Freq[i]);
    info->DataType = "DNA";
    info->SampleSize = NoOfObservations;
    info->ModelName = "GTR" + info->ModelName;
    info->FullName = "General Time Reversible model" + info->FullName;
    // Three free frequencies and five free rates, the sixth being the reference.
    info->NoOfParams = 8;
    const std::array<long double, 6> r = Rates();
    // Computed from the rates and Freq instead of RateMatrix, which may hold the general solver's
    // leftovers.
    for (std::size_t k = 0; k < 6; ++k) {
        const auto i = static_cast<std::size_t>(PairOf[k][0]);
        const auto j = static_cast<std::size_t>(PairOf[k][1]);
        info->Matrix[i][j] = static_cast<double>(r[k] * Freq[j]);
        info->Matrix[j][i] = static_cast<double>(r[k] * Freq[i]);
    }
    info->TsTvRatio = static_cast<double>((FreqA * FreqG * RateAG + FreqT * FreqC * RateTC) /
                                          (FreqA * FreqT * RateAT + FreqA * FreqC * RateAC +
                                           FreqT * FreqG * RateTG + FreqC * FreqG * RateCG));
}

void TGTRModel::WriteToFile(std::ostream& stream) const {
    TGammaRateVariationModel::WriteToFile(stream);
    WriteInt32(stream, 1);
    // Written in the order of Rates, AG first; the matrix and its decomposition are not stored.
    for (const long double r : Rates())
        WriteExtended(stream, r);
    WriteInt32(stream, RefRateIndex);
}

bool TGTRModel::ReadFromFile(std::istream& stream) {
    if (!TGammaRateVariationModel::ReadFromFile(stream))
        return false;
    try {
        TBinaryReader reader(stream, "the substitution model");
        reader.ReadInt32(); // version, not checked
        std::array<long double, 6> r{};
        for (auto& v : r)
            v = reader.ReadExtended();
        const std::int32_t ref = reader.ReadInt32();
        // An index outside 1 to 6 is refused before any rate field is changed.
        if (ref < 1 || ref > 6)
            return false;
        SetRatesFrom(r);
        RefRateIndex = ref;
        // From here the derived state is rebuilt. If SetupEigen raises, the result is false, but
        // the rates and frequencies read have already replaced the old ones.
        SetBaseFreqs({Freq[0], Freq[1], Freq[2], Freq[3]});
        FillRateMatrix(RateMatrix, r);
        SetupSqrtFreqs();
        SetupEigen();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace zelk
