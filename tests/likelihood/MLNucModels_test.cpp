/*
 * Checks the nucleotide substitution models through their shared base class and one against
 * another. Transition matrices are compared with the Jukes-Cantor formula, with stored oracle
 * values and between models whose parameters describe the same process. Other tests estimate
 * parameters from small alignments, copy models, write and read them back, and optimise them on
 * two-sequence trees. Model constructors take the invariant-sites switch first and the number of
 * rate categories second. Bases run A, T, C, G in the frequency setters, and rates run AG, TC, AT,
 * AC, TG, CG. Parameters are set before a matrix is computed or a tree is built, since the checked
 * results depend on them.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLModels.h"
#include "tests/likelihood/ModelTestSupport.h"

namespace zelk {
namespace {

using test::Oracle;

void ExpectRowsSumToOne(const TExtendedMatrix& p) {
    for (std::int32_t i = 0; i < p.Size(); ++i) {
        long double s = 0.0L;
        for (std::int32_t j = 0; j < p.Size(); ++j)
            s += p[i][j];
        // Doubles just below 1 lie about 1.1e-16 apart, so a tolerance of 1e-18 accepts only a sum
        // that rounds to exactly 1.0. The long double sum leaves room for errors smaller than that
        // rounding.
        EXPECT_NEAR(static_cast<double>(s), 1.0, 1e-18);
    }
}

// Entries are rounded to double before the comparison, so a tolerance of 0 asks for equal doubles,
// not equal long doubles. The size is taken from the first matrix, and the second must be at least
// as large.
void ExpectSameMatrix(const TExtendedMatrix& a, const TExtendedMatrix& b, double tol) {
    for (std::int32_t i = 0; i < a.Size(); ++i)
        for (std::int32_t j = 0; j < a.Size(); ++j)
            EXPECT_NEAR(static_cast<double>(a[i][j]), static_cast<double>(b[i][j]), tol)
                << i << "," << j;
}

// Every nucleotide model, fresh: the Jukes-Cantor matrix.
std::vector<std::unique_ptr<TGammaRateVariationModel>> FreshNucModels() {
    std::vector<std::unique_ptr<TGammaRateVariationModel>> m;
    m.push_back(std::make_unique<TJCModel>(false, 1, 0.0L));
    m.push_back(std::make_unique<TK2Model>(false, 1, 0.0L));
    m.push_back(std::make_unique<TT3Model>(false, 1, 0.0L));
    m.push_back(std::make_unique<THKYModel>(false, 1, 0.0L));
    m.push_back(std::make_unique<TTN93Model>(false, 1, 0.0L));
    m.push_back(std::make_unique<TGTRModel>(false, 1, 0.0L));
    return m;
}

TEST(MLNucModels, FreshModelsGiveTheJukesCantorMatrixAndPZeroIsTheIdentity) {
    for (const auto& model : FreshNucModels()) {
        TExtendedMatrix p(4);
        for (const long double t : {0.0L, 0.1L, 0.8L, 3.0L}) {
            model->ComputeProbMatrix(p, t);
            // At t = 0 the exponential is 1, so off is 0 and the expected matrix is the identity.
            // At t = 0.8 off is about 0.164 and the diagonal about 0.508.
            const long double off = 0.25L * (1.0L - std::exp(-4.0L * t / 3.0L));
            for (std::int32_t i = 0; i < 4; ++i)
                for (std::int32_t j = 0; j < 4; ++j)
                    EXPECT_NEAR(static_cast<double>(p[i][j]),
                                static_cast<double>(i == j ? 1.0L - 3.0L * off : off), 1e-17);
            ExpectRowsSumToOne(p);
        }
    }
}

TEST(MLNucModels, GTRMatchesTheEigenFormOfR) {
    const auto& f = Oracle("gtr.freqs");
    const auto& r = Oracle("gtr.rates");
    TGTRModel gtr(false, 1, 0.0L);
    gtr.SetFreqs(f[0], f[1], f[2], f[3]);
    gtr.SetRates(r[0], r[1], r[2], r[3], r[4], r[5]);
    ASSERT_TRUE(gtr.AllFreqPositive);
    // The index counts from one in the order of SetRates, so 2 stands for the second rate.
    EXPECT_EQ(gtr.RefRateIndex, 2); // TC is the largest
    for (const char* t : {"0.05", "0.3", "1.5"}) {
        // The text of t serves both as the end of the oracle's key and, parsed, as the time, so
        // the two cannot drift apart. The oracle is a flat list of 16 values, row by row: entry
        // (2,1) is at 2 * 4 + 1 = 9.
        const auto& want = Oracle(std::string("gtr.p.") + t);
        TExtendedMatrix p(4);
        gtr.ComputeProbMatrix(p, std::stold(t));
        for (std::int32_t i = 0; i < 4; ++i)
            for (std::int32_t j = 0; j < 4; ++j)
                EXPECT_NEAR(static_cast<double>(p[i][j]), want[static_cast<std::size_t>(i * 4 + j)],
                            1e-12)
                    << "t " << t << " " << i << "," << j;
        ExpectRowsSumToOne(p);
    }
}

TEST(MLNucModels, TN93AndHKYAndGTRAgreeWhereTheirParametersMeetAndTheGeneralPathToo) {
    TTN93Model tn(false, 1, 0.0L);
    tn.SetFreqs(0.1L, 0.2L, 0.3L, 0.4L);
    // With both kappas equal TN93 reduces to HKY, and GTR describes the same process when its AG
    // and TC rates are 3 and its other four are 1.
    tn.SetKappas(3.0L, 3.0L);
    THKYModel hky(false, 1, 0.0L);
    hky.SetFreqs(0.1L, 0.2L, 0.3L, 0.4L);
    hky.SetKappa(3.0L);
    TGTRModel gtr(false, 1, 0.0L);
    gtr.SetFreqs(0.1L, 0.2L, 0.3L, 0.4L);
    gtr.SetRates(3.0L, 3.0L, 1.0L, 1.0L, 1.0L, 1.0L);
    TExtendedMatrix a(4), b(4), c(4);
    for (const long double t : {0.02L, 0.4L, 2.0L}) {
        tn.ComputeProbMatrix(a, t);
        hky.ComputeProbMatrix(b, t);
        gtr.ComputeProbMatrix(c, t);
        // TN93 and HKY must agree to the rounded double. GTR is allowed 1e-15, as its matrix comes
        // from an eigen decomposition with rounding errors of its own.
        ExpectSameMatrix(a, b, 1e-18);
        ExpectSameMatrix(a, c, 1e-15);
    }
    // Two kappas: TN93's closed form against GTR's eigen form, and the gamma forms.
    tn.SetKappas(4.0L, 1.5L);
    gtr.SetRates(4.0L, 1.5L, 1.0L, 1.0L, 1.0L, 1.0L);
    // Both models need the same shape before the gamma matrices are compared, as that parameter is
    // part of what those matrices depend on.
    tn.Gamma = gtr.Gamma = 0.7L;
    for (const long double t : {0.05L, 0.9L}) {
        tn.ComputeProbMatrix(a, t);
        gtr.ComputeProbMatrix(c, t);
        ExpectSameMatrix(a, c, 1e-15);
        tn.ComputeGammaProbMatrix(a, t);
        gtr.ComputeGammaProbMatrix(c, t);
        ExpectSameMatrix(a, c, 1e-15);
        ExpectRowsSumToOne(c);
    }
    // Without G the general solver runs; the matrix is the same.
    TGTRModel noG(false, 1, 0.0L);
    // A zero in the fourth place removes G, which must clear AllFreqPositive. TN93 below gets the
    // same frequencies and the matching kappas, so it can serve as the reference for the general
    // solver.
    noG.SetFreqs(0.3L, 0.3L, 0.4L, 0.0L);
    EXPECT_FALSE(noG.AllFreqPositive);
    noG.SetRates(4.0L, 1.5L, 1.0L, 1.0L, 1.0L, 1.0L);
    TTN93Model tnNoG(false, 1, 0.0L);
    tnNoG.SetFreqs(0.3L, 0.3L, 0.4L, 0.0L);
    tnNoG.SetKappas(4.0L, 1.5L);
    noG.ComputeProbMatrix(c, 0.3L);
    tnNoG.ComputeProbMatrix(a, 0.3L);
    ExpectSameMatrix(a, c, 1e-15);
}

// An alignment with a known composition: AT-rich, transition-rich.
std::vector<std::string> TransitionRichSeqs() {
    // Each row differs from the first only by transitions, so a column holds either purines alone
    // or pyrimidines alone. The first two rows, which the tree tests use, differ at five of 52
    // sites: three A-G and two T-C.
    return {"AAAATTTTAAGGCCAATTAAGATTAAACATTTAAGGTTATAAATTTAAGCAT",
            "AAGATTCTAAGGCCGATTAAGATTAAACATTTAGGGTTATAAATCTAAGCAT",
            "GAAATTTTAAGACCAATCAAGATCAAACATTTAAGATTACAAATTTGAGCAT",
            "AAAACTTTGAGGCTAATTAAGGTTAAATATTCAAGGTTATAGATTTAAGTAT"};
}

TEST(MLNucModels, SpecialisationsFixTheirFrequenciesAfterEstimatingKappa) {
    const auto seqs = TransitionRichSeqs();
    THKYModel hky(false, 1, 0.0L);
    hky.SetParamsFromSeqs(seqs);
    EXPECT_GT(hky.Kappa, 2.0L);
    EXPECT_NEAR(static_cast<double>(hky.FreqA + hky.FreqT + hky.FreqC + hky.FreqG), 1.0, 1e-18);
    EXPECT_GT(hky.FreqA, 0.35L);

    TK2Model k2(false, 1, 0.0L);
    k2.SetParamsFromSeqs(seqs);
    // Exact equality pins the order of steps: if the frequencies were made equal before the
    // estimate, kappa would be computed from other values than HKY's.
    EXPECT_EQ(k2.Kappa, hky.Kappa); // estimated with the data's frequencies
    for (const long double f : k2.Freq)
        EXPECT_EQ(f, 0.25L);

    TJCModel jc(false, 1, 0.0L);
    jc.SetParamsFromSeqs(seqs);
    // Kappa has to stay 1 even though the same data give HKY a kappa above 2.
    EXPECT_EQ(jc.Kappa, 1.0L);
    for (const long double f : jc.Freq)
        EXPECT_EQ(f, 0.25L);

    TT3Model t92(false, 1, 0.0L);
    t92.SetParamsFromSeqs(seqs);
    // T92 keeps only the GC content of the data: G and C get half of it each, A and T half of the
    // rest.
    const long double gc = hky.FreqG + hky.FreqC;
    EXPECT_NEAR(static_cast<double>(t92.FreqG), static_cast<double>(gc / 2), 1e-18);
    EXPECT_EQ(t92.FreqG, t92.FreqC);
    EXPECT_EQ(t92.FreqA, t92.FreqT);
    // A and G together make (1 - gc) / 2 + gc / 2 = 1/2, whatever the GC content is.
    EXPECT_EQ(t92.FreqR, 0.5L);
}

TEST(MLNucModels, T92FrequenciesComeFromTheGCContent) {
    // A 0.3, T 0.2, C 0.1, G 0.4 -> GC 0.5; G 0.3 and C 0.3 -> GC 0.6.
    struct Case {
        // The expected values are the share of each single base, so GC 0.6 appears as 0.3 for G
        // and for C, and leaves 0.2 each for A and T.
        std::string seq;
        long double gc, at;
    };
    const std::vector<Case> cases = {{"AAATTCGGGG", 0.25L, 0.25L}, {"AATTCCCGGG", 0.3L, 0.2L}};
    for (const Case& c : cases) {
        TT3Model t92(false, 1, 0.0L);
        // Three equal copies have the composition of one, so the expected shares can be read off
        // the single sequence.
        t92.SetParamsFromSeqs(std::vector<std::string>{c.seq, c.seq, c.seq});
        EXPECT_NEAR(static_cast<double>(t92.FreqG), static_cast<double>(c.gc), 1e-18) << c.seq;
        EXPECT_NEAR(static_cast<double>(t92.FreqC), static_cast<double>(c.gc), 1e-18) << c.seq;
        EXPECT_NEAR(static_cast<double>(t92.FreqA), static_cast<double>(c.at), 1e-18) << c.seq;
        EXPECT_NEAR(static_cast<double>(t92.FreqT), static_cast<double>(c.at), 1e-18) << c.seq;
    }
}

TEST(MLNucModels, AmbiguityCodesCountInNoBaseSoFrequenciesSumToOne) {
    const std::vector<std::string> seqs = {"ACGTRYN-AC", "ACGTACGTAC", "ACGAACGTAC"};
    TTN93Model tn(false, 1, 0.0L);
    tn.SetParamsFromSeqs(seqs);
    EXPECT_NEAR(static_cast<double>(tn.FreqA + tn.FreqT + tn.FreqC + tn.FreqG), 1.0, 1e-18);
    // The first sequence has six plain bases, two of them A, as R, Y, N and the gap are left out.
    // The others have ten each, with three and four A. That makes 9 of 26; dividing by all 30
    // characters would give 0.3 instead.
    EXPECT_NEAR(static_cast<double>(tn.FreqA), 9.0 / 26.0, 1e-18);
}

TEST(MLNucModels, GTRStartsFromTheTN93KappasScaledByTheLargest) {
    const auto seqs = TransitionRichSeqs();
    TTN93Model tn(false, 1, 0.0L);
    tn.SetParamsFromSeqs(seqs);
    TGTRModel gtr(false, 1, 0.0L);
    gtr.SetParamsFromSeqs(seqs);
    // The 1 stands for the four transversion rates. It belongs in the maximum because with both
    // kappas below 1 a transversion would be the largest rate.
    const long double largest = std::max({tn.Kappa1, tn.Kappa2, 1.0L});
    EXPECT_NEAR(static_cast<double>(gtr.RateAG), static_cast<double>(tn.Kappa1 / largest), 1e-15);
    EXPECT_NEAR(static_cast<double>(gtr.RateTC), static_cast<double>(tn.Kappa2 / largest), 1e-15);
    EXPECT_NEAR(static_cast<double>(gtr.RateAT), static_cast<double>(1.0L / largest), 1e-15);
    const long double rates[6] = {gtr.RateAG, gtr.RateTC, gtr.RateAT,
                                  gtr.RateAC, gtr.RateTG, gtr.RateCG};
    // The array follows the order of SetRates, and the one-based index is shifted to reach it. The
    // largest rate divided by itself is exactly 1, so no tolerance is needed.
    EXPECT_EQ(rates[gtr.RefRateIndex - 1], 1.0L);
    for (const long double r : rates)
        EXPECT_LE(r, 1.0L);
    // The model is then the TN93 model of those kappas.
    TExtendedMatrix a(4), b(4);
    // Dividing all six rates by one number must not change the matrix, so GTR with scaled rates
    // still has to match TN93 with unscaled kappas.
    gtr.ComputeProbMatrix(a, 0.2L);
    tn.ComputeProbMatrix(b, 0.2L);
    ExpectSameMatrix(a, b, 1e-15);
    // Kappas 3 and 2 give AG 1, TC 2/3 and the others 1/3.
    TGTRModel scaled(false, 1, 0.0L);
    scaled.SetRates(3.0L, 2.0L, 1.0L, 1.0L, 1.0L, 1.0L);
    EXPECT_EQ(scaled.RefRateIndex, 1);
    EXPECT_NEAR(static_cast<double>(scaled.RateTC), 2.0 / 3.0, 1e-18);
    EXPECT_NEAR(static_cast<double>(scaled.RateCG), 1.0 / 3.0, 1e-18);
}

TEST(MLNucModels, AlignmentWithoutGSkipsKappa1AndTakesTheGeneralPath) {
    // The rows differ from the first by two T-C transitions and two transversions, A-T and C-A.
    // Without G no A-G pair can occur, so there is nothing to estimate Kappa1 from.
    const std::vector<std::string> seqs = {"ATCATCATTCACTTACAT", "ATCTTCATCCACTTACAT",
                                           "ACCATCATTCACTTAAAT"};
    TTN93Model tn(false, 1, 0.0L);
    tn.SetParamsFromSeqs(seqs);
    EXPECT_EQ(tn.FreqG, 0.0L);
    EXPECT_EQ(tn.Kappa1, 1.0L); // no usable pair: the fallback, never stepped
    TGTRModel gtr(false, 1, 0.0L);
    gtr.SetParamsFromSeqs(seqs);
    EXPECT_FALSE(gtr.AllFreqPositive);
    TExtendedMatrix p(4);
    gtr.ComputeProbMatrix(p, 0.3L);
    ExpectRowsSumToOne(p);
    // The row of G itself is left out: a site that starts in G still has some probability of being
    // there after a finite time.
    for (std::int32_t i = 0; i < 3; ++i) // nothing moves into the absent base
        EXPECT_NEAR(static_cast<double>(p[i][NucG]), 0.0, 1e-15);
}

TEST(MLNucModels, GetInfoNamesAndParameterCounts) {
    struct Case {
        std::unique_ptr<TGammaRateVariationModel> model;
        std::string name, full;
        std::int32_t params;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<TGTRModel>(true, 4, 0.0L), "GTR+G+I",
                     "General Time Reversible model (+G+I)", 8});
    cases.push_back(
        {std::make_unique<TTN93Model>(false, 1, 0.0L), "TN93", "Tamura-Nei (1993) model", 5});
    cases.push_back({std::make_unique<THKYModel>(true, 1, 0.0L), "HKY+I",
                     "Hasegawa-Kishino-Yano (1985) model (+I)", 4});
    cases.push_back(
        {std::make_unique<TT3Model>(false, 4, 0.0L), "T92+G", "Tamura (1992) model (+G)", 2});
    cases.push_back({std::make_unique<TK2Model>(false, 4, 0.0L), "K2+G",
                     "Kimura (1980) 2-parameter model (+G)", 1});
    cases.push_back(
        {std::make_unique<TJCModel>(false, 1, 0.0L), "JC", "Jukes-Cantor (1969) model", 0});
    for (const Case& c : cases) {
        TModelInfo info;
        c.model->GetInfo(&info);
        EXPECT_EQ(info.ModelName, c.name);
        EXPECT_EQ(info.FullName, c.full);
        EXPECT_EQ(info.NoOfParams, c.params) << c.name;
        EXPECT_EQ(info.DataType, "DNA");
        // The ratio is (0.0625 + 0.0625) / 0.25 = 0.5: the A-G and T-C frequency products, each
        // times its kappa of 1, over purines times pyrimidines, 0.5 * 0.5.
        EXPECT_EQ(info.TsTvRatio, 0.5) << c.name; // kappa 1, equal frequencies
        EXPECT_EQ(info.Matrix[NucA][NucG], 0.25);
    }
    // Four categories with an invariant share in the 1-rate default case too.
    TModelInfo info;
    TTN93Model tn(false, 1, 0.0L);
    tn.SetKappas(4.0L, 2.0L);
    tn.GetInfo(&info);
    // An entry is the rate times the frequency of the target base: 4 * 0.25 for A to G, 2 * 0.25
    // for C to T and 1 * 0.25 for a transversion.
    EXPECT_EQ(info.Matrix[NucA][NucG], 1.0);
    EXPECT_EQ(info.Matrix[NucC][NucT], 0.5);
    EXPECT_EQ(info.Matrix[NucA][NucT], 0.25);
    EXPECT_NEAR(info.TsTvRatio, (0.0625 * 4 + 0.0625 * 2) / 0.25, 1e-15);
}

TEST(MLNucModels, CopiesKeepTheMostDerivedClassAndTheState) {
    const auto seqs = TransitionRichSeqs();
    std::vector<std::unique_ptr<TGammaRateVariationModel>> models;
    models.push_back(std::make_unique<TJCModel>(true, 4, 0.0L));
    models.push_back(std::make_unique<TK2Model>(false, 4, 0.0L));
    models.push_back(std::make_unique<TT3Model>(true, 1, 0.0L));
    models.push_back(std::make_unique<THKYModel>(false, 2, 0.0L));
    models.push_back(std::make_unique<TTN93Model>(true, 4, 0.0L));
    models.push_back(std::make_unique<TGTRModel>(true, 4, 0.0L));
    for (const auto& m : models) {
        // Estimating first moves the models away from their fresh state, so a copy that merely
        // built a new model of the same class would be noticed.
        m->SetParamsFromSeqs(seqs);
        const auto copy = CopySubstitutionModel(m.get());
        ASSERT_NE(copy, nullptr);
        const TGammaRateVariationModel& copied = *copy;
        const TGammaRateVariationModel& original = *m;
        // Applied to references of a polymorphic base, typeid gives the class of the object
        // itself. This catches a copy made as a base class, which could still hold equal values.
        EXPECT_EQ(typeid(copied), typeid(original));
        EXPECT_EQ(copy->Gamma, m->Gamma);
        EXPECT_EQ(copy->Invar, m->Invar);
        EXPECT_EQ(copy->Rate, m->Rate);
        EXPECT_EQ(copy->Freq, m->Freq);
        EXPECT_EQ(copy->NoOfConstSites, m->NoOfConstSites);
        TExtendedMatrix a(4), b(4);
        m->ComputeProbMatrix(a, 0.37L);
        copy->ComputeProbMatrix(b, 0.37L);
        // The copy computes from the same values, so no difference at all is allowed.
        ExpectSameMatrix(a, b, 0.0);
    }
    EXPECT_EQ(CopySubstitutionModel(nullptr), nullptr);
}

TEST(MLNucModels, ModelBlocksRoundTripAndTruncatedBlocksFail) {
    const auto seqs = TransitionRichSeqs();
    std::vector<std::pair<std::unique_ptr<TGammaRateVariationModel>,
                          std::unique_ptr<TGammaRateVariationModel>>>
        pairs;
    // Each target starts without invariant sites and with one category, unlike its source, so the
    // block has to replace that setup for the comparisons to hold.
    pairs.emplace_back(std::make_unique<THKYModel>(true, 4, 0.0L),
                       std::make_unique<THKYModel>(false, 1, 0.0L));
    pairs.emplace_back(std::make_unique<TTN93Model>(true, 4, 0.0L),
                       std::make_unique<TTN93Model>(false, 1, 0.0L));
    pairs.emplace_back(std::make_unique<TGTRModel>(true, 4, 0.0L),
                       std::make_unique<TGTRModel>(false, 1, 0.0L));
    for (auto& [source, target] : pairs) {
        source->SetParamsFromSeqs(seqs);
        std::ostringstream out;
        source->WriteToFile(out);
        const std::string block = out.str();
        {
            std::istringstream in(block);
            ASSERT_TRUE(target->ReadFromFile(in));
            EXPECT_EQ(target->Rate, source->Rate);
            EXPECT_EQ(target->Gamma, source->Gamma);
            EXPECT_EQ(target->Invar, source->Invar);
            TExtendedMatrix a(4), b(4);
            source->ComputeProbMatrix(a, 0.25L);
            target->ComputeProbMatrix(b, 0.25L);
            // The frequencies and substitution rates are not compared one by one; a loss of
            // precision in them would show up in this matrix.
            ExpectSameMatrix(a, b, 1e-17);
        }
        // The cuts leave three characters, half the block, and all but its last character, so even
        // the smallest loss at the end must be reported. The target already holds a full model
        // here, and only the return value is checked.
        for (const std::size_t cut : {std::size_t{3}, block.size() / 2, block.size() - 1}) {
            std::istringstream in(block.substr(0, cut));
            EXPECT_FALSE(target->ReadFromFile(in)) << "cut at " << cut;
        }
    }
}

TEST(MLNucModels, PairLikelihoodOfIdenticalPairsWithInvariantShare) {
    // n ln(0.5 + 0.5 sum f(i) P[i][i]) for a matrix of identical pairs only.
    TJCModel jc(true, 1, 0.0L);
    jc.Invar = 0.5L;
    TExtendedMatrix f(4);
    // The matrix holds site counts: 5 sites with A in both sequences and 7 with G, which gives the
    // 12 in the expected value.
    f[NucA][NucA] = 5;
    f[NucG][NucG] = 7;
    TExtendedMatrix p(4);
    const long double d = 0.2L;
    // The distance is an average over all sites. With half of them invariant, the others must
    // change twice as fast, so their matrix is taken at 0.2 / 0.5 = 0.4. The diagonal is then
    // about 0.69 and the expected log-likelihood about -2.02.
    jc.ComputeProbMatrix(p, d / 0.5L);
    const long double pii = p[0][0];
    EXPECT_NEAR(static_cast<double>(jc.PairLogLikelihood(f, false, d)),
                static_cast<double>(12.0L * std::log(0.5L + 0.5L * pii)), 1e-15);
    // A fresh HKY model has kappa 1 and equal frequencies, so it must give the same value as
    // Jukes-Cantor.
    THKYModel hky(true, 1, 0.0L);
    hky.Invar = 0.5L;
    EXPECT_NEAR(static_cast<double>(hky.PairLogLikelihood(f, false, d)),
                static_cast<double>(12.0L * std::log(0.5L + 0.5L * pii)), 1e-15);
}

TEST(MLNucModels, KappaOptimisationOnATreeNeverLowersTheLikelihoodAndJCKeepsKappaOne) {
    const auto seqs = TransitionRichSeqs();
    THKYModel hky(false, 1, 0.0L);
    hky.SetParamsFromSeqs(seqs);
    // Kappa is moved off its estimate so that the optimiser has something to gain, and before the
    // tree is built, so that the starting likelihood belongs to kappa 1.
    hky.SetKappa(1.0L);
    test::TPairTree tree(hky, seqs[0], seqs[1], 0.3L);
    const long double before = tree.GetLogLikelihood();
    hky.OptimizeParameters(tree);
    EXPECT_GT(tree.GetLogLikelihood(), before);
    EXPECT_GT(hky.Kappa, 1.5L);
    // The stored value is the likelihood of the model as it stands.
    tree.UpdateProbMatrices();
    EXPECT_NEAR(static_cast<double>(tree.ComputeLogLikelihood()),
                static_cast<double>(tree.GetLogLikelihood()), 1e-12);

    TJCModel jc(false, 4, 0.0L);
    jc.SetParamsFromSeqs(seqs);
    jc.Gamma = 1.0L;
    // Gamma was assigned directly to the field, so the rates of the four categories have to be
    // brought in line with it before the tree uses the model.
    jc.UpdateRates();
    test::TPairTree jcTree(jc, seqs[0], seqs[1], 0.3L);
    jc.OptimizeParameters(jcTree);
    EXPECT_EQ(jc.Kappa, 1.0L);

    TTN93Model tn(false, 1, 0.0L);
    tn.SetParamsFromSeqs(seqs);
    // Both kappas are reset to 1, and the pair of sequences has A-G as well as T-C differences to
    // raise them.
    tn.SetKappas(1.0L, 1.0L);
    test::TPairTree tnTree(tn, seqs[0], seqs[1], 0.3L);
    const long double tnBefore = tnTree.GetLogLikelihood();
    tn.OptimizeParameters(tnTree);
    EXPECT_GT(tnTree.GetLogLikelihood(), tnBefore);

    TGTRModel gtr(false, 1, 0.0L);
    gtr.SetParamsFromSeqs(seqs);
    test::TPairTree gtrTree(gtr, seqs[0], seqs[1], 0.3L);
    const long double gtrBefore = gtrTree.GetLogLikelihood();
    gtr.OptimizeParameters(gtrTree);
    // GTR keeps its estimated starting rates, which may already be close to the best, so an
    // unchanged likelihood is accepted here where the other models must improve.
    EXPECT_GE(gtrTree.GetLogLikelihood(), gtrBefore);
    for (const long double r :
         {gtr.RateAG, gtr.RateTC, gtr.RateAT, gtr.RateAC, gtr.RateTG, gtr.RateCG})
        EXPECT_GE(r, 0.0L);
}

} // namespace
} // namespace zelk
