/*
 * Turns amino-acid exchangeabilities and frequencies into transition probabilities for the
 * branches of a tree. A derived class supplies the rate matrix through LoadMatrix; SetupEigen
 * decomposes it, and the probability matrices for different branch lengths are then built from the
 * stored eigen system. That system is a cache: after a change to the frequencies or
 * exchangeabilities SetupEigen has to run, then UpdateNodeMatrices, before a likelihood is
 * computed. The table models keep their exchangeabilities fixed, while the general time-reversible
 * model fits them on the tree.
 */
#include "likelihood/MLProteinModels.h"

#include <algorithm>
#include <cmath>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLParamFit.h"
#include "likelihood/MLTreeServices.h"

namespace zelk {

namespace {

constexpr TAminoTable PoissonTable = [] {
    TAminoTable t{};
    for (std::size_t i = 0; i < 20; ++i)
        for (std::size_t j = 0; j < 20; ++j)
            t[i * 20 + j] = i == j ? 0.0L : 1.0L;
    return t;
}();

constexpr TAminoFreqs PoissonFreqs = [] {
    TAminoFreqs f{};
    f.fill(0.05L);
    return f;
}();

} // namespace

// Freq holds only zeros at this point. The derived constructors fill in their rates and
// frequencies and call SetupEigen themselves, as LoadMatrix depends on their data.
TProteinMatrixModel::TProteinMatrixModel(bool useInvar, bool useFreq, std::int32_t noOfRates,
                                         long double gamma)
    : TGammaRateVariationModel(useInvar, noOfRates, gamma), UseFreq(useFreq) {
    NoOfStates = 20;
    DataType = TSeqDataType::Protein;
    Freq.assign(20, 0.0L);
}

void TProteinMatrixModel::SetFrequencies(std::span<const long double> f) {
    if (f.size() < 20)
        throw Exception("An amino-acid model needs 20 frequencies; " + std::to_string(f.size()) +
                        " given.");
    Freq.assign(f.begin(), f.begin() + 20);
    SetupEigen();
}

void TProteinMatrixModel::UpdateNodeMatrices(TMLTreeServices& tree) {
    tree.ForEachNonRootNode([this](long double blen, std::span<TExtendedMatrix> prob) {
        ComputeProbMatrices(prob, blen);
    });
}

void TProteinMatrixModel::SetupEigen() {
    TExtendedMatrix q(20);
    LoadMatrix(q);
    std::array<TExtComplex, 20> values{};
    if (EigenDecompose(q, 0, 19, values, EigenVectors) != 0)
        throw Exception("The eigen-decomposition of the amino-acid rate matrix did not converge.");
    // With symmetric exchangeabilities and positive frequencies the rate matrix is similar to a
    // symmetric one, so its eigenvalues are real and the imaginary parts can be dropped.
    for (std::size_t k = 0; k < 20; ++k)
        EigenValues[k] = values[k].Re;
    if (InvertExtMatrix(EigenVectors, 0, 19, InvEigenVectors) != 0)
        throw Exception("The eigenvectors of the amino-acid rate matrix are singular.");
}

// Forms P = V f(L) V^-1, with L the eigenvalues, V the eigenvectors and expOf as f. ExpEigen is
// shared by the calls on a model and overwritten by each.
template <typename TExp>
void TProteinMatrixModel::EigenProbMatrix(TExtendedMatrix& p, TExp&& expOf) {
    for (std::size_t k = 0; k < 20; ++k)
        ExpEigen[k] = expOf(EigenValues[k]);
    for (std::int32_t i = 0; i < 20; ++i) {
        long double w[20];
        for (std::int32_t k = 0; k < 20; ++k)
            w[k] = ExpEigen[static_cast<std::size_t>(k)] * EigenVectors[i][k];
        long double row = 0.0L;
        for (std::int32_t j = 0; j < 20; ++j) {
            if (j == i)
                continue;
            long double v = 0.0L;
            for (std::int32_t k = 0; k < 20; ++k)
                v += w[k] * InvEigenVectors[k][j];
            if (v < 0.0L)
                v = 0.0L;
            p[i][j] = v;
            row += v;
        }
        // Taking the diagonal as the remainder makes the row sum to 1 up to rounding, also where a
        // slightly negative entry was raised to 0.
        p[i][i] = 1.0L - row;
    }
}

void TProteinMatrixModel::ComputeProbMatrix(TExtendedMatrix& p, long double t) {
    EigenProbMatrix(p, [t](long double lambda) { return std::exp(t * lambda); });
}

// Averages exp(r t lambda) over rates r from a gamma distribution of shape g and mean 1, which
// gives (1 - t lambda / g)^-g. For t = 1, lambda = -1 and g = 1 that is 1/2, against 0.368 at a
// single rate. Eigenvalues of a rate matrix are not positive, so the logarithm's argument does not
// fall below 1.
void TProteinMatrixModel::ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) {
    const long double g = Gamma;
    EigenProbMatrix(
        p, [t, g](long double lambda) { return std::exp(-g * std::log(1.0L - t * lambda / g)); });
}

void TProteinMatrixModel::SetParamsFromSeqs(TSeqStrings seqs) {
    TGammaRateVariationModel::SetParamsFromSeqs(seqs);
    if (UseFreq) {
        std::array<std::int64_t, 20> count{};
        std::int64_t total = 0;
        // The first sequence sets the number of sites, so seqs must not be empty and the others
        // must be at least as long. Weight counts sites from 1, the strings from 0.
        const std::size_t length = seqs[0].size();
        for (std::size_t s = 1; s <= length; ++s) {
            const std::int32_t w = Weight(static_cast<std::int32_t>(s));
            if (w == 0)
                continue;
            for (const std::string& seq : seqs) {
                const std::int32_t a = AminoStateCode(seq[s - 1]);
                if (a >= 0) {
                    count[static_cast<std::size_t>(a)] += w;
                    total += w;
                }
            }
        }
        // No residue at all leaves the built-in frequencies.
        if (total > 0) {
            bool anyZero = false;
            for (std::size_t i = 0; i < 20; ++i) {
                // An amino acid that does not occur is counted once, since a frequency of 0 would
                // leave no rate of change towards it. The shares then exceed 1 in sum: with total
                // = 100 and one amino acid absent they reach 1.01, and dividing by that turns 0.01
                // into about 0.0099.
                const std::int64_t c = count[i] > 0 ? count[i] : 1;
                anyZero = anyZero || count[i] == 0;
                Freq[i] = static_cast<double>(c) / static_cast<double>(total);
            }
            if (anyZero) {
                long double sum = 0.0L;
                for (std::size_t i = 0; i < 20; ++i)
                    sum += Freq[i];
                for (std::size_t i = 0; i < 20; ++i)
                    Freq[i] /= sum;
            }
        }
    }
    SetupEigen();
}

void TProteinMatrixModel::Assign(const TGammaRateVariationModel& source) {
    TGammaRateVariationModel::Assign(source);
    if (const auto* pm = dynamic_cast<const TProteinMatrixModel*>(&source)) {
        UseFreq = pm->UseFreq;
        Freq = pm->Freq;
        // The eigen system comes along with the frequencies, which saves a new decomposition. A
        // source that is no protein model gives only its base-class part.
        EigenValues = pm->EigenValues;
        ExpEigen = pm->ExpEigen;
        EigenVectors = pm->EigenVectors;
        InvEigenVectors = pm->InvEigenVectors;
    }
}

void TProteinMatrixModel::GetInfo(TModelInfo* info) const {
    if (info == nullptr)
        return;
    TGammaRateVariationModel::GetInfo(info);
    if (UseFreq) {
        const bool gamma = NoOfRates >= 2;
        if (UseInvar) {
            info->ModelName = gamma ? "+G+I+F" : "+I+F";
            info->FullName = gamma ? " (+Gamma +Invar +Freq)" : " (+Invar +Freq)";
        } else {
            info->ModelName = gamma ? "+G+F" : "+F";
            info->FullName = gamma ? " (+Gamma +Freq)" : " (+Freq)";
        }
    }
    info->DataType = "Protein";
    info->SampleSize = NoOfObservations;
    for (std::size_t i = 0; i < 20; ++i)
        info->Freq[i] = static_cast<double>(Freq[i]);
    TExtendedMatrix q(20);
    LoadMatrix(q);
    for (std::int32_t i = 0; i < 20; ++i)
        for (std::int32_t j = 0; j < 20; ++j)
            info->Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                static_cast<double>(q[i][j]);
    // Up to here the names hold only the suffix. WAG with UseFreq, two or more rates and no
    // invariant sites ends as WAG+G+F.
    info->ModelName = ShortName() + info->ModelName;
    info->FullName = LongName() + info->FullName;
}

void TProteinMatrixModel::WriteToFile(std::ostream& stream) const {
    TGammaRateVariationModel::WriteToFile(stream);
    WriteInt32(stream, 1);
    WriteBool(stream, UseFreq);
    for (const long double f : StoredFreq)
        WriteExtended(stream, f);
}

bool TProteinMatrixModel::ReadFromFile(std::istream& stream) {
    if (!TGammaRateVariationModel::ReadFromFile(stream))
        return false;
    try {
        TBinaryReader reader(stream, "the substitution model");
        reader.ReadInt32(); // version, not checked
        const bool useFreq = reader.ReadBool();
        // The fields are read into locals first, so a read that throws leaves UseFreq and
        // StoredFreq as they were; the base-class part has been read by then.
        TAminoFreqs stored{};
        for (auto& f : stored)
            f = reader.ReadExtended();
        UseFreq = useFreq;
        StoredFreq = stored;
        SetupEigen();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- Built-in tables ----

TTableProteinModel::TTableProteinModel(bool useInvar, bool useFreq, std::int32_t noOfRates,
                                       long double gamma, const TAminoTable& table,
                                       const TAminoFreqs& freqs, const char* shortName,
                                       const char* longName)
    : TProteinMatrixModel(useInvar, useFreq, noOfRates, gamma), FTable(table),
      FShortName(shortName), FLongName(longName) {
    // LoadMatrix reads Freq, so the frequencies have to be in place before SetupEigen. During this
    // constructor the call reaches this class's LoadMatrix, not an override in a class derived
    // from it.
    StoredFreq = freqs;
    Freq.assign(freqs.begin(), freqs.end());
    SetupEigen();
}

// Dividing by sum brings the mean rate of change to 1 if the table's diagonal is 0, so a branch
// length counts expected substitutions per site. For the Poisson table at frequencies of 0.05, sum
// is 380 x 0.0025 = 0.95, each rate off the diagonal 0.05 / 0.95 = 1/19, and the diagonal -1.
void TTableProteinModel::LoadMatrix(TExtendedMatrix& q) const {
    long double sum = 0.0L;
    for (std::size_t i = 0; i < 20; ++i)
        for (std::size_t j = 0; j < 20; ++j)
            sum += Freq[i] * FTable[i * 20 + j] * Freq[j];
    for (std::int32_t i = 0; i < 20; ++i) {
        long double row = 0.0L;
        for (std::int32_t j = 0; j < 20; ++j) {
            if (j == i)
                continue;
            const long double v = FTable[static_cast<std::size_t>(i * 20 + j)] *
                                  Freq[static_cast<std::size_t>(j)] / sum;
            q[i][j] = v;
            row += v;
        }
        q[i][i] = -row;
    }
}

TDayhoffModel::TDayhoffModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma)
    : TTableProteinModel(useInvar, useFreq, noOfRates, gamma, DayhoffTable, DayhoffFreqs, "Dayhoff",
                         "Dayhoff (1978) model") {}

TJTTModel::TJTTModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma)
    : TTableProteinModel(useInvar, useFreq, noOfRates, gamma, JTTTable, JTTFreqs, "JTT",
                         "Jones-Taylor-Thornton (1992) model") {}

TmtREV24Model::TmtREV24Model(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma)
    : TTableProteinModel(useInvar, useFreq, noOfRates, gamma, mtREV24Table, mtREV24Freqs, "mtREV24",
                         "Adachi-Hasegawa (1996) mitochondrial DNA model") {}

TcpREVModel::TcpREVModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma)
    : TTableProteinModel(useInvar, useFreq, noOfRates, gamma, cpREVTable, cpREVFreqs, "cpREV",
                         "Adachi et al . (2000) chloroplast DNA model") {}

TrtREVModel::TrtREVModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma)
    : TTableProteinModel(useInvar, useFreq, noOfRates, gamma, rtREVTable, rtREVFreqs, "rtREV",
                         "Dimmic et al . (2002) reverse transcriptase model") {}

TWAGModel::TWAGModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma)
    : TTableProteinModel(useInvar, useFreq, noOfRates, gamma, WAGTable, WAGFreqs, "WAG",
                         "Whelan-Goldman (2001) WAG model") {}

TLGModel::TLGModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma)
    : TTableProteinModel(useInvar, useFreq, noOfRates, gamma, LGTable, LGFreqs, "LG",
                         "Le-Gascuel (2008) LG model") {}

TPoissonModel::TPoissonModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma)
    : TTableProteinModel(useInvar, useFreq, noOfRates, gamma, PoissonTable, PoissonFreqs, "Poisson",
                         "Poisson model") {}

// ---- General time-reversible protein model ----

TProteinGTRModel::TProteinGTRModel(bool useInvar, std::int32_t noOfRates, long double gamma)
    : TProteinMatrixModel(useInvar, true, noOfRates, gamma) {
    // The fit starts from the WAG rates and frequencies. Only the lower triangle (i > j) holds
    // exchangeabilities, divided by the largest table entry so that they start at 1 or below.
    Freq.assign(WAGFreqs.begin(), WAGFreqs.end());
    long double largest = 0.0L;
    for (const long double v : WAGTable)
        largest = std::max(largest, v);
    for (std::int32_t i = 1; i < 20; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            Exchangeability[i][j] = WAGTable[static_cast<std::size_t>(i * 20 + j)] / largest;
    SetupEigen();
}

// One exchangeability serves both directions of a pair, which makes Freq[i] q[i][j] equal Freq[j]
// q[j][i], the condition for reversibility; the 2 in sum counts both. Dividing by sum cancels a
// common factor of the exchangeabilities.
void TProteinGTRModel::LoadMatrix(TExtendedMatrix& q) const {
    long double sum = 0.0L;
    for (std::int32_t i = 1; i < 20; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            sum += 2.0L * Exchangeability[i][j] * Freq[static_cast<std::size_t>(i)] *
                   Freq[static_cast<std::size_t>(j)];
    q.Clear();
    for (std::int32_t i = 1; i < 20; ++i)
        for (std::int32_t j = 0; j < i; ++j) {
            q[i][j] = Freq[static_cast<std::size_t>(j)] * Exchangeability[i][j] / sum;
            q[j][i] = Freq[static_cast<std::size_t>(i)] * Exchangeability[i][j] / sum;
        }
    for (std::int32_t i = 0; i < 20; ++i) {
        long double row = 0.0L;
        for (std::int32_t j = 0; j < 20; ++j)
            if (j != i)
                row += q[i][j];
        q[i][i] = -row;
    }
}

void TProteinGTRModel::OptimizeParameters(TMLTreeServices& tree) {
    TExtendedMatrix& e = Exchangeability;
    // The upper triangle, which LoadMatrix does not read, keeps each pair's finite-difference
    // step: e[j][i] starts at a thousandth of e[i][j], and NewtonParamStep adjusts it from sweep
    // to sweep.
    for (std::int32_t i = 1; i < 20; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            e[j][i] = e[i][j] / 1000.0L;
    for (std::int32_t iter = 0;;) {
        const long double l0 = tree.GetLogLikelihood();
        for (std::int32_t i = 1; i < 20; ++i)
            for (std::int32_t j = 0; j < i; ++j) {
                // One pair stays fixed as the reference: only the ratios matter to the likelihood,
                // so moving them all would leave a direction in which it is flat.
                if (i == RefPairRow && j == RefPairCol)
                    continue;
                // A stop keeps the values accepted so far, with the tree matching them, and skips
                // the base class's fit.
                if (tree.StopRequested())
                    return;
                auto evaluate = [&](long double v) {
                    e[i][j] = v;
                    SetupEigen();
                    UpdateNodeMatrices(tree);
                    return tree.ComputeLogLikelihood();
                };
                const long double keep = e[i][j];
                // Scale is false, so one step may go beyond half or twice the value; the lower
                // bound of 1e-12 keeps the exchangeability positive.
                const TParamStep step = NewtonParamStep(keep, tree.GetLogLikelihood(), e[j][i],
                                                        {1e-12L, 1e300L, false}, evaluate);
                // NewtonParamStep evaluated last at step.Value, so the eigen system and node
                // matrices already fit it and only the log likelihood has to be recorded.
                e[i][j] = step.Value;
                tree.SetLogLikelihood(step.LogL);
            }
        ++iter;
        // The change is measured over a whole sweep of the pairs, not one step, and MaxIter bounds
        // the number of sweeps.
        if (std::fabs(tree.GetLogLikelihood() - l0) < Precision || iter >= MaxIter)
            break;
    }
    TGammaRateVariationModel::OptimizeParameters(tree);
}

void TProteinGTRModel::Assign(const TGammaRateVariationModel& source) {
    TProteinMatrixModel::Assign(source);
    if (const auto* gtr = dynamic_cast<const TProteinGTRModel*>(&source)) {
        // The steps in the upper triangle are copied too, but OptimizeParameters sets them afresh.
        Exchangeability = gtr->Exchangeability;
        RefPairRow = gtr->RefPairRow;
        RefPairCol = gtr->RefPairCol;
    }
}

} // namespace zelk
