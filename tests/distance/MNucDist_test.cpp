/*
 * Checks the pairwise nucleotide distances against tabulated references, values worked by hand,
 * and the estimator's own results at other thread counts and kernel levels. In most tests letters
 * become codes, a pack selects model, component and variance, and a TNucRun joins both to an
 * estimator whose matrices D and V are read below the diagonal, at i > j. Threads, site weights,
 * progress and error handling are set on run.Dist before the distances are computed. A pair that
 * cannot be computed raises an Exception or, with FStopOnError off, leaves InvalidDistValue in its
 * cell. Random data come from fixed seeds, so exact comparisons can be repeated.
 */
#include "distance/MNucDist.h"

#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/EnumNames.h"
#include "core/ZelkUtils_NV.h"
#include "distance/kernels/DistanceKernels.h"
#include "tests/distance/DistFixtures.h"
#include "tests/support/Ran1Index.h"

namespace zelk {
namespace {

using test::CodesOf;
using test::DistDataPath;
using test::NucPack;
using test::ReadLines;
using test::TNucRun;

// ---- The reference fixture -------------------------------------------------------------

struct TFixtureValue {
    std::int32_t I, J;
    double D, V;
    // False when the file gives "NA" as the variance; V is then 0 and must not be compared.
    bool HasV;
};

// The pairs that share one setting. The setting is identified by Key, and the pair indices are not
// part of it.
struct TFixtureCase {
    std::string Source, Model, Component;
    double Gamma = 0.0;
    bool Hetero = false;
    std::vector<TFixtureValue> Values;
    // Serves both as the grouping key and as the test's name, and GoogleTest names take no dots.
    // Source "hand", model "JC69", component "none" and gamma 0.5 give "hand_JC69_none_g0p5". The
    // stream prints six significant digits, so shapes that agree in those would fall into one
    // case.
    std::string Key() const {
        std::ostringstream s;
        s << Source << "_" << Model << "_" << Component << "_g" << Gamma
          << (Hetero ? "_hetero" : "");
        std::string k = s.str();
        for (char& c : k)
            if (c == '.')
                c = 'p';
        return k;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TFixtureCase.
void PrintTo(const TFixtureCase& c, std::ostream* os) {
    *os << c.Key();
}

// Gathers the lines of each setting into one case. The map finds the case, and the separate key
// list keeps the order of first appearance, which the sorted map would lose.
std::vector<TFixtureCase> LoadPairCases() {
    std::map<std::string, TFixtureCase> byKey;
    std::vector<std::string> order;
    for (const auto& line : ReadLines(DistDataPath("nuc_pairs.txt"))) {
        std::istringstream in(line);
        TFixtureCase c;
        int hetero = 0;
        TFixtureValue v{};
        // Both numbers are read as text because the variance may be "NA", which would fail an
        // extraction into a double. stod throws if the distance is missing or is no number.
        std::string d, var;
        in >> c.Source >> c.Model >> c.Component >> c.Gamma >> hetero >> v.I >> v.J >> d >> var;
        c.Hetero = hetero != 0;
        v.D = std::stod(d);
        v.HasV = var != "NA";
        v.V = v.HasV ? std::stod(var) : 0.0;
        // emplace leaves an existing entry alone, so a repeated setting keeps the values gathered
        // so far and the line's pair is appended through the iterator in either case.
        auto [it, added] = byKey.emplace(c.Key(), c);
        if (added)
            order.push_back(c.Key());
        it->second.Values.push_back(v);
    }
    std::vector<TFixtureCase> cases;
    for (const auto& k : order)
        cases.push_back(byKey[k]);
    return cases;
}

// "Composition" and "DisparityIndex" share gdNoOfDiff with "N"; the test adds the type that tells
// them apart. A name that is not in the table makes at() throw instead of selecting a default.
TDistType ModelOf(const std::string& m) {
    static const std::map<std::string, TDistType> models = {
        {"raw", gdPropDist},
        {"N", gdNoOfDiff},
        {"JC69", gdJukesCantor},
        {"K80", gdKimura2para},
        {"T92", gdTamura},
        {"TN93", gdTamuraNei},
        {"TajimaNei", gdTajimaNei},
        {"LogDet", gdLogDet},
        {"EmbryoWhole", gdEmbryoWhole},
        {"EmbryoExpression", gdEmbryoExpression},
        {"EmbryoWtd", gdEmbryoWtd},
        {"TestRandom", gdTestRandom},
        {"Composition", gdNoOfDiff},
        {"DisparityIndex", gdNoOfDiff},
        {"AlleleFreq", gdAlleleFreqDist}};
    return models.at(m);
}

// The component is chosen independently of the model, and here too an unknown name throws.
TDistType ComponentOf(const std::string& c) {
    static const std::map<std::string, TDistType> comps = {
        {"none", gdNone},
        {"ts", gdNucTsOnly},
        {"tv", gdNucTvOnly},
        {"ratio", gdNucRatioTsTv},
        {"bhattacharya", gdBhattacharyaDist},
        {"manhattan", gdManhattanDist},
        {"provosti", gdProvostiDist},
        {"rogers", gdRogersDist},
        {"nei1983", gdNei1983Dist},
        {"kg", gdKumarGadagkarDist},
        {"kgdisparity", gdKumarGadagkarDisparityDist}};
    return comps.at(c);
}

class NucFixture : public ::testing::TestWithParam<TFixtureCase> {};

TEST_P(NucFixture, AgreesWithTheReference) {
    const TFixtureCase& c = GetParam();
    // The file's gamma counts only when positive; 0 is turned into -1, because a 0 handed on would
    // select gamma rates with a shape of 5000.
    TDistPackValues pack = NucPack(ModelOf(c.Model), ComponentOf(c.Component), gdPairwise,
                                   gdAnalyticalVar, c.Gamma > 0.0 ? c.Gamma : -1.0, c.Hetero);
    if (c.Model == "Composition")
        pack.Types.push_back(gdCompositionDistance);
    if (c.Model == "DisparityIndex")
        pack.Types.push_back(gdDisparityIndex);
    // Both thread counts are held to the file, not to each other, and each builds a new run so
    // that nothing carries over.
    for (const std::int32_t threads : {1, 3}) {
        TNucRun run(CodesOf(ReadLines(DistDataPath("nuc_align.txt"))), pack);
        run.Dist.SetNoOfThreads(threads);
        ASSERT_TRUE(run.Dist.ComputeDistances());
        for (const auto& v : c.Values) {
            SCOPED_TRACE(::testing::Message()
                         << "pair " << v.I << "," << v.J << " threads " << threads);
            EXPECT_PRED3(test::Near, run.D[v.I][v.J], v.D, 1e-10);
            // A missing variance is checked only for "hand" cases, where it means the marker. For
            // other sources "NA" makes no statement, and V is left unchecked.
            if (v.HasV) {
                EXPECT_PRED3(test::Near, run.V[v.I][v.J], v.V, 1e-10);
            } else if (c.Source == "hand") {
                EXPECT_EQ(run.V[v.I][v.J], InvalidDistValue); // no formula: the marker
            }
        }
    }
}

// Test names must be unique within the suite; they are, since the loader makes one case for each
// key.
INSTANTIATE_TEST_SUITE_P(Pairs, NucFixture, ::testing::ValuesIn(LoadPairCases()),
                         [](const auto& info) { return info.param.Key(); });

// ---- Errors of a pair ------------------------------------------------------------------

struct TErrorCase {
    // More than a label: the test compares it with "BadStateCode" and "RatioWithoutTransversions"
    // to give these two cases a special setup, so a new name must be changed there too.
    const char* Name;
    std::vector<std::string> Letters; // two sequences
    TDistType Model;
    double Gamma;
    // Compared with the exception's help context.
    std::int32_t Code;
    std::string Message;
};

void PrintTo(const TErrorCase& c, std::ostream* os) {
    *os << c.Name;
}

// Takes the closing advice from the function itself, so the expected messages follow its wording.
const std::string Advice = NoCommonSitesAdvice();

// Each pair is built to break one formula. Jukes-Cantor has p = 0.8, and 1 - 0.8/0.75 is negative.
// Kimura has 5 transitions in 10 sites, so 1 - 2 * 0.5 = 0 has no logarithm. With 3 transitions
// the logarithm exists, but 0.4 to the power -1/1e-300 overflows. TamuraGC has no G or C, and the
// LogDet pair holds only A, which leaves a singular matrix. One A-G change with no transversion
// makes the ratio divide by zero.
std::vector<TErrorCase> ErrorCases() {
    return {
        {"NoCommonSites",
         {"AC--", "--GT"},
         gdPropDist,
         -1,
         4511,
         "No common sites were found for the sequence pair (2,1)." + Advice},
        {"JukesCantor",
         {"AAAAAAAAAA", "TTTTTTTTAA"},
         gdJukesCantor,
         -1,
         4508,
         "Jukes-Cantor distance incalculable."},
        {"TajimaNei",
         {"ACGTACGTAC", "CATGCATGCA"},
         gdTajimaNei,
         -1,
         4517,
         "Tajima-Nei distance incalculable."},
        {"Kimura",
         {"AAAAAAAAAA", "GGGGGAAAAA"},
         gdKimura2para,
         -1,
         4509,
         "Kimura (1980) distance incalculable."},
        {"KimuraGammaPower",
         {"AAAAAAAAAA", "GGGAAAAAAA"},
         gdKimura2para,
         1e-300,
         4509,
         "Kimura (1980) distance incalculable. Please check your option parameters."},
        {"TamuraGC",
         {"AAAATTTTAT", "AAATTTTTAA"},
         gdTamura,
         -1,
         4518,
         "G+C content is 0% or 100% for a given pair."},
        {"TamuraW",
         {"ACGTACGTAC", "CATGCATGCA"},
         gdTamura,
         -1,
         4518,
         "Tamura-distance incalculable for some pairs."},
        {"TamuraNei",
         {"ACGTACGTAC", "GTACGTACGT"},
         gdTamuraNei,
         -1,
         4519,
         "Tamura-Nei distance could not be computed"},
        {"LogDet",
         {"AAAAAAAAAA", "AAAAAAAAAA"},
         gdLogDet,
         -1,
         4520,
         "LogDet distance could not be computed"},
        {"BadStateCode",
         {std::string("AC") + "\x07" + "G", "ACGT"},
         gdPropDist,
         -1,
         1,
         "Improperly reading in FSequences."},
        {"NoKernel",
         {"ACGT", "ACGA"},
         gdHKY,
         -1,
         0,
         "No pairwise estimate exists for the distance model gdHKY."},
        {"RatioWithoutTransversions",
         {"AAAAAAAAAA", "GAAAAAAAAA"},
         gdPropDist,
         -1,
         0,
         "A calculated value is not a finite number for the sequence pair (2,1)."},
    };
}

class NucPairError : public ::testing::TestWithParam<TErrorCase> {};

// Runs each failing pair twice: first with errors raised, then with FStopOnError off, where the
// computation must succeed and mark the cell.
TEST_P(NucPairError, FailsThePairWithItsCodeAndMessage) {
    const TErrorCase& c = GetParam();
    std::vector<std::string> seqs = CodesOf(c.Letters);
    // The bad code is written after the conversion from letters, so the estimator surely receives
    // 7 at site 2.
    if (std::string(c.Name) == "BadStateCode")
        seqs[0][2] = 7;
    // The ratio case needs a component that divides by the transversions; with gdNone its pair
    // would have an ordinary proportion of 0.1.
    const TDistType comp =
        std::string(c.Name) == "RatioWithoutTransversions" ? gdNucRatioTsTv : gdNone;
    TNucRun run(seqs, NucPack(c.Model, comp, gdPairwise, gdNone, c.Gamma));
    try {
        run.Dist.ComputeDistances();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.Message);
        EXPECT_EQ(e.HelpContext(), c.Code);
    }
    // After the exception the estimator must hold the marker as the pair's value, not a
    // half-computed number.
    EXPECT_EQ(run.Dist.FPairD, InvalidDistValue);
    // Without stop-on-error the pair keeps the marker.
    TNucRun quiet(seqs, NucPack(c.Model, comp, gdPairwise, gdNone, c.Gamma));
    quiet.Dist.FStopOnError = false;
    ASSERT_TRUE(quiet.Dist.ComputeDistances());
    EXPECT_EQ(quiet.D[1][0], InvalidDistValue);
}

INSTANTIATE_TEST_SUITE_P(Errors, NucPairError, ::testing::ValuesIn(ErrorCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Edge cases ------------------------------------------------------------------------

double OnePair(const std::vector<std::string>& letters, const TDistPackValues& pack,
               double* variance = nullptr) {
    // Returns the cell of the first two sequences. Callers that pass a variance pointer also ask
    // for gdAnalyticalVar in the pack, since the value comes from V.
    TNucRun run(CodesOf(letters), pack);
    run.Dist.ComputeDistances();
    if (variance != nullptr)
        *variance = run.V[1][0];
    return run.D[1][0];
}

TEST(NucDist, IdenticalSequencesGiveZeroUnderEveryModel) {
    const std::vector<std::string> same = {"ACGTTGCAAC", "ACGTTGCAAC"};
    for (const TDistType m : {gdJukesCantor, gdKimura2para, gdTamuraNei, gdTajimaNei, gdTamura}) {
        // Starts at a value no variance can have, so a variance that is never written fails the
        // check for 0.
        double v = -1;
        EXPECT_EQ(OnePair(same, NucPack(m, gdNone, gdPairwise, gdAnalyticalVar), &v), 0.0)
            << int(m);
        EXPECT_EQ(v, 0.0) << int(m);
    }
}

TEST(NucDist, AnIdenticalPairIsPositiveZeroUnderEveryModel) {
    // -0 would print as "-0".
    const std::vector<std::string> same = {"ACGTTGCAAC", "ACGTTGCAAC"};
    for (const TDistType m :
         {gdJukesCantor, gdKimura2para, gdTamuraNei, gdTajimaNei, gdTamura, gdLogDet})
        for (const double gamma : {-1.0, 1.5}) {
            // LogDet is tried only without gamma rates.
            if (gamma > 0 && m == gdLogDet)
                continue;
            const double d = OnePair(same, NucPack(m, gdNone, gdPairwise, gdNone, gamma));
            EXPECT_EQ(d, 0.0) << EnumToName(m) << " " << gamma;
            // The comparison above cannot see the sign, as -0.0 equals 0.0. Formulas of the form
            // -0.75 * ln(1) do yield -0.0, so the sign bit is tested by itself.
            EXPECT_FALSE(std::signbit(d)) << EnumToName(m) << " " << gamma;
        }
}

// A pack with gamma rates and the given shape.
TDistPackValues GammaPack(TDistType model, double shape) {
    // Sets the gamma type and the shape directly. The gamma argument of NucPack cannot bring a
    // negative shape to the check, because there -1 asks for no gamma rates.
    TDistPackValues p = NucPack(model);
    p.Types.push_back(gdGamma);
    p.GammaParameter = shape;
    return p;
}

TEST(NucDist, AGammaShapeThatIsNotAPositiveNumberIsRefused) {
    const std::vector<std::string> seqs = {"ACGTACGTAC", "ACGTACGTTC", "ACGAACGTAC"};
    // NaN and infinity are listed because a plain test for "shape <= 0" would let both through.
    for (const TDistType m : {gdJukesCantor, gdKimura2para, gdTamuraNei, gdTamura, gdTajimaNei})
        for (const double shape : {-1.0, -0.5, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            // A new estimator for each shape, so that FIsGamma below can reflect only this one
            // call.
            TNucDist d;
            try {
                d.SetDistPack(GammaPack(m, shape));
                ADD_FAILURE() << EnumToName(m) << " " << shape << " was taken";
            } catch (const Exception& e) {
                EXPECT_EQ(e.HelpContext(), HC_Unexpected_Error);
                EXPECT_NE(e.Message().find("gamma parameter must be a positive number"),
                          std::string::npos)
                    << e.Message();
            }
            EXPECT_FALSE(d.FIsGamma); // nothing taken
        }
    // 0 stands for no rate variation; any positive shape is taken.
    for (const double shape : {0.0, 0.05, 2.0})
        EXPECT_NO_THROW(TNucDist().SetDistPack(GammaPack(gdKimura2para, shape))) << shape;
}

TEST(NucDist, JukesCantorStillComputesAtTheBoundary) {
    // 37 differences in 50 sites: p = 0.74.
    std::string a(50, 'A'), b(50, 'A');
    // The first 37 sites cycle through C, G and T, so none of them keeps its A.
    for (int k = 0; k < 37; ++k)
        b[k] = "CGT"[k % 3];
    // Just below the limit of 0.75 the logarithm still exists: 1 - 0.74/0.75 is about 0.0133,
    // which gives a distance of about 3.238.
    const double d = OnePair({a, b}, NucPack(gdJukesCantor));
    EXPECT_NEAR(d, -0.75 * std::log(1 - 0.74 / 0.75), 1e-12);
}

TEST(NucDist, CommonSitesIsTheNumberOfComparedSitesForEveryModel) {
    // Of 10 sites, sites 2 and 8 have a gap and site 6 has an N, which leaves 7. gdHKY is among
    // the models although it has no pairwise estimate, because counting sites does not need one.
    const std::vector<std::string> seqs = {"AC-TTGNAAC", "ACGTAGCA-C"};
    for (const TDistType m : {gdPropDist, gdTamuraNei, gdLogDet, gdHKY})
        EXPECT_EQ(OnePair(seqs, NucPack(m, gdCommonSites)), 7.0) << int(m);
}

TEST(NucDist, GammaParameterZeroIsUsedAs5000) {
    TNucDist d;
    d.SetDistPack(NucPack(gdKimura2para, gdNone, gdPairwise, gdNone, 0.0));
    // With so large a shape the rates hardly vary, which is why the distance below must come
    // within 1e-4 of the one without gamma.
    EXPECT_EQ(d.FGammaPara, 5000.0);
    EXPECT_EQ(d.FGammaParaInv, 1.0 / 5000.0);
    const std::vector<std::string> seqs = {"ACGTTGCAACGGTA", "ACGATGCTACGCTA"};
    EXPECT_NEAR(OnePair(seqs, NucPack(gdKimura2para, gdNone, gdPairwise, gdNone, 0.0)),
                OnePair(seqs, NucPack(gdKimura2para)), 1e-4);
}

TEST(NucDist, SiteWeightsCountEachSiteThatManyTimes) {
    const std::vector<std::string> letters = {"ACGTTGCAAC", "ACGATGCTAC"};
    TNucRun weighted(CodesOf(letters), NucPack(gdPropDist));
    weighted.Dist.FreqTable = {2, 0, 1, 3, 1, 1, 1, 0, 1, 1};
    // This is the length of the weight table, 10, and not the sum of the weights, which is 11.
    weighted.Dist.FNoOfFreqSites = 10;
    // Computes a single pair without the matrix loop; the result is then read from FPairD.
    weighted.Dist.ComputeDistance(1, 0);
    // Sites 3 (weight 3) and 7 (weight 0) differ: 3 of 11 counted sites.
    EXPECT_DOUBLE_EQ(weighted.Dist.FPairD, 3.0 / 11.0);
}

TEST(NucDist, PresenceAbsenceAndExcessIdentityByHand) {
    // A/T read as presence and absence.
    const std::vector<std::string> seqs = {"AATTATTT", "ATTTAATT"};
    // x = 2 / 8, y = 2 / (8 - 4)
    EXPECT_DOUBLE_EQ(OnePair(seqs, NucPack(gdEmbryoWhole)), 2.0 / 8.0);
    EXPECT_DOUBLE_EQ(OnePair(seqs, NucPack(gdEmbryoExpression)), 2.0 / 4.0);
    EXPECT_DOUBLE_EQ(OnePair(seqs, NucPack(gdEmbryoWtd)), (2.0 / 8.0 + 2.0 / 4.0) / 2.0);
    // 6 of 8 identical, base counts A 6, T 10 over both.
    EXPECT_DOUBLE_EQ(OnePair(seqs, NucPack(gdTestRandom)),
                     6.0 / 8.0 - (6.0 / 16) * (6.0 / 16) - (10.0 / 16) * (10.0 / 16));
}

TEST(NucDist, AnalyticalVarianceOfAModelWithoutFormulaIsTheMarker) {
    const std::vector<std::string> seqs = {"ACGTTGCAACGGTA", "ACGATGCTACGCTA", "ACGATGCTTCGCTA"};
    TNucRun run(CodesOf(seqs), NucPack(gdLogDet, gdNone, gdPairwise, gdAnalyticalVar));
    run.Dist.ComputeDistances();
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_EQ(run.V[i][j], InvalidDistValue);
}

TEST(NucDist, NumberOfDifferencesScalesByTheComparedSites) {
    // Sites 3 and 7 are transversions (T-A and A-T) and site 8 is a transition (A-G), hence 3
    // differences, split into 1 and 2, with a ratio of 0.5.
    const std::vector<std::string> seqs = {"ACGTTGCAAC", "ACGATGCTGC"};
    double v = 0;
    EXPECT_DOUBLE_EQ(OnePair(seqs, NucPack(gdNoOfDiff, gdNone, gdPairwise, gdAnalyticalVar), &v),
                     3.0);
    // A count is the proportion times 10 sites, so its variance is that of the proportion times 10
    // squared: 0.021 * 100 = 2.1.
    EXPECT_NEAR(v, 0.7 * 0.3 / 10 * 100, 1e-12);
    EXPECT_DOUBLE_EQ(OnePair(seqs, NucPack(gdNoOfDiff, gdNucTsOnly)), 1.0);
    EXPECT_DOUBLE_EQ(OnePair(seqs, NucPack(gdNoOfDiff, gdNucTvOnly)), 2.0);
    // The ratio is not scaled by the number of sites, since the factor cancels.
    EXPECT_DOUBLE_EQ(OnePair(seqs, NucPack(gdNoOfDiff, gdNucRatioTsTv)), 0.5);
}

TEST(NucDist, NucleotideIndexAndExtraSites) {
    EXPECT_EQ(TNucDist::NucleotideIndex('A'), 0);
    EXPECT_EQ(TNucDist::NucleotideIndex('c'), 1);
    EXPECT_EQ(TNucDist::NucleotideIndex('G'), 2);
    // U counts as T, and lower case is read like upper case.
    EXPECT_EQ(TNucDist::NucleotideIndex('u'), 3);
    EXPECT_EQ(TNucDist::NucleotideIndex('N'), -1);
    TNucDist d;
    d.FNoOfSites = 12;
    d.SetExtraSiteCount(2, 5);
    d.SetExtraSiteCount(7, 5); // ignored
    EXPECT_EQ(d.FExtraSiteCount[2], 5);
    // The extra sites are kept apart: the 5 recorded above do not add to the 12 sites to scan.
    EXPECT_EQ(d.GetNoOfScanSites(), 12);
}

// The pooled frequency of each base over both sequences of the last pair
// counted: 9 compared sites (the gap's site is not one); A 5, T 3, C 5 and G 5
// times in the 18 bases of both.
TEST(NucDist, BaseFreqIsTheBasesShareOfBothSequencesOfThePair) {
    TNucRun run(CodesOf({"AACGTTGA-C", "AGCGTCGAAC"}), NucPack(gdTamuraNei));
    run.Dist.ComputeDistance(1, 0);
    const double L = 9.0;
    // The caller supplies the number of compared sites, and the share is taken of twice that
    // number: 5 / (2 * 9).
    EXPECT_DOUBLE_EQ(run.Dist.BaseFreq(NucA, L), 5.0 / 18.0);
    EXPECT_DOUBLE_EQ(run.Dist.BaseFreq(NucT, L), 3.0 / 18.0);
    EXPECT_DOUBLE_EQ(run.Dist.BaseFreq(NucC, L), 5.0 / 18.0);
    EXPECT_DOUBLE_EQ(run.Dist.BaseFreq(NucG, L), 5.0 / 18.0);
    // Over the other order of the pair alike; half as much of twice the sites.
    run.Dist.ComputeDistance(0, 1);
    EXPECT_DOUBLE_EQ(run.Dist.BaseFreq(NucT, L), 3.0 / 18.0);
    // The counts still come from the last pair, so doubling the divisor halves the share.
    EXPECT_DOUBLE_EQ(run.Dist.BaseFreq(NucA, 2 * L), 5.0 / 36.0);
}

// A code that is no base has no share, whatever else the estimator holds.
TEST(NucDist, BaseFreqOfACodeThatIsNoBaseIsZero) {
    TNucRun run(CodesOf({"AACGTTGA-C", "AGCGTCGAAC"}), NucPack(gdTamuraNei));
    // Non-zero extra counts are set on purpose: a code wrongly used as an index, or a formula that
    // adds them in, would show up as a share other than 0.
    run.Dist.SetExtraSiteCount(0, 7);
    run.Dist.SetExtraSiteCount(3, 9);
    run.Dist.ComputeDistance(1, 0);
    for (const std::int32_t code : {NucGap, -1, 5, 1000})
        EXPECT_EQ(run.Dist.BaseFreq(code, 9.0), 0.0) << code;
}

// Ten work units at a time: with 4 units a percent, the percent moves on
// when the count exceeds 4 (at the fifth and the ninth unit), and what is
// left is kept for the next step.
class TProgressProbe : public TNucDist {
public:
    using TNucDist::FProgressCount;
    using TNucDist::FProgressStep;
};

TEST(NucDist, IncProgressBy10CountsTenWorkUnits) {
    TProgressProbe d;
    std::vector<std::int32_t> percents;
    // The same function receives progress reports and questions about stopping. Only reports are
    // recorded, and returning false lets the work go on.
    d.SetProgress([&](std::int32_t percent, const std::string& status) {
        if (!IsStopQuestion(percent, status))
            percents.push_back(percent);
        return false;
    });
    percents.clear(); // the report made when the function is set
    d.FShowPercent = true;
    d.FProgressStep = 4.0;
    d.IncProgressBy10();
    // From 0, the fifth unit makes 5, which exceeds 4: percent 1 is reported and 1 remains. The
    // ninth unit does the same for percent 2, and the tenth leaves 2.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(d.FProgressCount, 2.0);
    // Continues from the remainder of 2: units 13 and 17 reach 5 and report percents 3 and 4. The
    // twentieth brings the count to exactly 4, which does not exceed the step, so there is no
    // fifth report.
    d.IncProgressBy10();
    EXPECT_EQ(percents, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(d.FProgressCount, 4.0);

    // Stop is asked when a step is completed: at the fifth unit.
    TProgressProbe stopped;
    // Answers yes to each call. Setting it lies outside the try block, so an exception is expected
    // only from the counting.
    stopped.SetProgress([](std::int32_t, const std::string&) { return true; });
    stopped.FProgressStep = 4.0;
    try {
        stopped.IncProgressBy10();
        ADD_FAILURE() << "not stopped";
    } catch (const Exception& e) {
        // The user's stop says nothing.
        EXPECT_EQ(e.Message(), "");
        EXPECT_EQ(e.HelpContext(), 0);
    }
    // 5 - 4 = 1: the completed step was taken off before the stop was raised, and the other five
    // units were not counted.
    EXPECT_EQ(stopped.FProgressCount, 1.0);
}

// ---- Threads -----------------------------------------------------------------------------

std::vector<std::string> RandomCodes(std::int32_t n, std::int32_t sites, std::uint32_t seed,
                                     double gapRate, double mutate) {
    // Returns state codes, not letters: 0 to 3 are bases and 4 is a missing one, so the result
    // goes to TNucRun without CodesOf. A mutated site redraws among four bases and may get its old
    // one, so with even draws a rate of 0.3 changes about 0.225 of the sites.
    TRandomState r;
    SetRandomSeed(r, static_cast<std::int32_t>(seed));
    std::string root(static_cast<std::size_t>(sites), 0);
    for (auto& c : root)
        c = static_cast<char>(zelk::testing::Ran1Index(r, 4));
    std::vector<std::string> seqs;
    for (std::int32_t k = 0; k < n; ++k) {
        std::string s = root;
        for (auto& c : s) {
            if (Ran1(r) < mutate)
                c = static_cast<char>(zelk::testing::Ran1Index(r, 4));
            // Comes after the mutation and overrides it. The number is drawn even at a rate of 0,
            // so the gap rate alone does not shift the draws while no base mutates.
            if (Ran1(r) < gapRate)
                c = 4;
        }
        seqs.push_back(s);
    }
    return seqs;
}

TEST(NucDist, AnyThreadCountGivesTheSameMatrix) {
    const auto seqs = RandomCodes(40, 700, 11, 0.05, 0.3);
    for (const TDistType m : {gdKimura2para, gdTamuraNei, gdLogDet}) {
        TNucRun one(seqs, NucPack(m, gdNone, gdPairwise, gdAnalyticalVar));
        one.Dist.ComputeDistances();
        for (const std::int32_t threads : {2, 4, 8}) {
            TNucRun many(seqs, NucPack(m, gdNone, gdPairwise, gdAnalyticalVar));
            many.Dist.SetNoOfThreads(threads);
            many.Dist.ComputeDistances();
            for (int i = 1; i < 40; ++i)
                for (int j = 0; j < i; ++j) {
                    // Exact equality, not closeness: dividing the pairs among threads must not
                    // alter a single value of the 780 pairs.
                    ASSERT_EQ(one.D[i][j], many.D[i][j]);
                    ASSERT_EQ(one.V[i][j], many.V[i][j]);
                }
        }
    }
}

// The bootstrap variances come from the replicates the pack's seed draws, in
// replicate order whatever the number of threads: the same to the last bit
// on one thread, on eight and again on one; another seed draws others.
TEST(NucDist, BootstrapVariancesFollowTheSeedAtAnyThreadCount) {
    const auto seqs = RandomCodes(12, 400, 31, 0.05, 0.3);
    // Runs the whole bootstrap anew and lists D and V of the 66 pairs in loop order, so comparing
    // two results compares 132 doubles exactly.
    const auto run = [&](std::int32_t threads, std::int32_t seed) {
        TDistPackValues pack = NucPack(gdKimura2para, gdNone, gdPairwise, gdBootstrapVar);
        pack.BootReps = 40;
        pack.RandSeed = seed;
        TNucRun r(seqs, pack);
        r.Dist.SetNoOfThreads(threads);
        EXPECT_TRUE(r.Dist.ComputeDistances());
        std::vector<double> values;
        for (std::int32_t i = 1; i < 12; ++i)
            for (std::int32_t j = 0; j < i; ++j) {
                values.push_back(r.D[i][j]);
                values.push_back(r.V[i][j]);
            }
        return values;
    };
    const std::vector<double> one = run(1, 5);
    EXPECT_EQ(run(8, 5), one);
    EXPECT_EQ(run(1, 5), one);
    EXPECT_NE(run(8, 6), one);
}

TEST(NucDist, ThreadsReportTheFirstFailingPairInLoopOrder) {
    // Pairs (2,0), (3,0), (5,2) and (5,3) have no common site; loop order
    // meets (2,0) first and (5,3) last.
    auto seqs = RandomCodes(8, 300, 5, 0.0, 0.2);
    // Sequences 0 and 5 lack the first half, 2 and 3 the second half. A pair fails only if it
    // takes one sequence from each group; pairs within a group still share 150 sites.
    for (std::size_t s = 0; s < 150; ++s) {
        seqs[0][s] = 4;
        seqs[5][s] = 4;
    }
    for (std::size_t s = 150; s < 300; ++s) {
        seqs[3][s] = 4;
        seqs[2][s] = 4;
    }
    for (const std::int32_t threads : {1, 4}) {
        TNucRun run(seqs, NucPack(gdPropDist));
        run.Dist.SetNoOfThreads(threads);
        try {
            run.Dist.ComputeDistances();
            FAIL();
        } catch (const Exception& e) {
            // With several threads a later pair may fail earlier in time, yet the message must
            // name the first in loop order. Pair (2,0) appears as (3,1) because the message counts
            // from 1.
            EXPECT_EQ(e.Message(),
                      "No common sites were found for the sequence pair (3,1)." + Advice)
                << threads;
        }
        // Group passes remember the last failing pair.
        TNucRun group(seqs, NucPack(gdPropDist, gdNone, gdOverallMean));
        double mean = 0;
        group.Dist.FMeanD = &mean;
        group.Dist.FStopOnError = false;
        group.Dist.SetNoOfThreads(threads);
        group.Dist.ComputeDistances();
        // These indices count from 0, unlike those in the message.
        EXPECT_EQ(group.Dist.FErrorPairI, 5);
        EXPECT_EQ(group.Dist.FErrorPairJ, 3);
    }
}

// ---- Kernel levels --------------------------------------------------------------------

// Runs fn at each kernel level the processor has, restoring the level after.
template <typename F> void AtEveryLevel(F&& fn) {
    // Saves the level and restores it once all calls have returned. A failed ASSERT inside a
    // lambda leaves only that lambda, so the restoring line is still reached; an exception from fn
    // would skip it.
    const distkernels::TKernelLevel before = distkernels::KernelLevel();
    // Levels are compared as integers, so the enumerators must rise in this order. Plain comes
    // first, which makes the first result a caller collects the plain one.
    for (const auto level : {distkernels::TKernelLevel::Plain, distkernels::TKernelLevel::Avx2,
                             distkernels::TKernelLevel::Avx512})
        if (static_cast<int>(level) <= static_cast<int>(distkernels::MaxKernelLevel())) {
            distkernels::SetKernelLevel(level);
            fn(level);
        }
    distkernels::SetKernelLevel(before);
}

// The Kimura distance of pair (i, j) from its counts taken site by site, in
// the estimator's arithmetic: the proportions over the compared sites, then
// -ln(1 - 2P - Q) / 2 - ln(1 - 2Q) / 4.
double KimuraBySite(const std::vector<std::string>& seqs, std::size_t i, std::size_t j,
                    const std::vector<std::int32_t>& weights) {
    // Four weighted counts are enough: equal bases, A-G changes, T-C changes and transversions.
    // Their sum is the number of compared sites.
    std::int64_t same = 0, ag = 0, tc = 0, tv = 0;
    for (std::size_t s = 0; s < seqs[i].size(); ++s) {
        const int a = seqs[i][s], b = seqs[j][s];
        // Codes above 3 are not bases; the site is dropped for the pair if either sequence has
        // one.
        if (a > 3 || b > 3)
            continue;
        const std::int64_t w = weights.empty() ? 1 : weights[s];
        // Unequal bases of different classes are a transversion. Within one class, the class tells
        // A-G from T-C.
        const bool purineA = a == NucA || a == NucG, purineB = b == NucA || b == NucG;
        if (a == b)
            same += w;
        else if (purineA != purineB)
            tv += w;
        else if (purineA)
            ag += w;
        else
            tc += w;
    }
    const double L = static_cast<double>(same) + static_cast<double>(ag) + static_cast<double>(tc) +
                     static_cast<double>(tv);
    // The two quotients are added instead of dividing the sum once, since that can round
    // differently and the test compares bits.
    const double P = static_cast<double>(ag) / L + static_cast<double>(tc) / L;
    const double Q = static_cast<double>(tv) / L;
    double d = -0.5 * std::log(1.0 - 2.0 * P - Q) - 0.25 * std::log(1.0 - 2.0 * Q);
    // Turns -0.0 into +0.0: for identical sequences both logarithms are 0 and the expression above
    // gives -0.0.
    d += 0.0;
    return d;
}

// Every Kimura distance as before to the last bit at every level, with gaps,
// missing bases and site weights, on one thread and on several.
TEST(NucDist, KimuraDistancesAreThePreviousBitsAtEveryLevel) {
    const auto seqs = RandomCodes(40, 1300, 23, 0.07, 0.35);
    TRandomState r;
    SetRandomSeed(r, 3);
    // Sized before the draw, with one weight for each of the 1300 sites.
    std::vector<std::int32_t> drawn(1300);
    DrawBootstrapCounts(r, drawn);
    // An empty table stands for the unweighted run, in which KimuraBySite counts each site once.
    for (const auto& weights : {std::vector<std::int32_t>{}, drawn}) {
        std::vector<TSquareMatrix> variances;
        AtEveryLevel([&](distkernels::TKernelLevel level) {
            for (const std::int32_t threads : {1, 4}) {
                TNucRun run(seqs, NucPack(gdKimura2para, gdNone, gdPairwise, gdAnalyticalVar));
                run.Dist.SetNoOfThreads(threads);
                if (!weights.empty()) {
                    run.Dist.FreqTable = weights;
                    run.Dist.FNoOfFreqSites = 1300;
                }
                ASSERT_TRUE(run.Dist.ComputeDistances());
                for (std::size_t i = 1; i < 40; ++i)
                    for (std::size_t j = 0; j < i; ++j)
                        ASSERT_EQ(run.D[static_cast<std::int32_t>(i)][static_cast<std::int32_t>(j)],
                                  KimuraBySite(seqs, i, j, weights))
                            << distkernels::KernelLevelName(level) << " " << i << "," << j;
                // V is moved out only after D has been checked, and the run is not used again
                // afterwards.
                variances.push_back(std::move(run.V));
            }
        });
        // Variances have no site-by-site counterpart here, so they are compared with the first
        // run, the plain level on one thread.
        for (const auto& v : variances)
            for (std::int32_t i = 1; i < 40; ++i)
                for (std::int32_t j = 0; j < i; ++j)
                    ASSERT_EQ(v[i][j], variances[0][i][j]);
    }
}

// The models of the whole table, and the composite likelihood, give the same
// bits at every level.
TEST(NucDist, TableModelsGiveTheSameBitsAtEveryLevel) {
    const auto seqs = RandomCodes(30, 900, 31, 0.06, 0.3);
    struct TModel {
        TDistType Model;
        double Gamma;
        bool Hetero;
    };
    for (const TModel& m :
         {TModel{gdTamuraNei, -1.0, false}, TModel{gdTamuraNei, 0.8, true},
          TModel{gdLogDet, -1.0, false}, TModel{gdTajimaNei, -1.0, true},
          TModel{gdTamura, 1.2, false}, TModel{gdCML, -1.0, false}, TModel{gdCML, 1.0, true}}) {
        std::vector<TSquareMatrix> d;
        AtEveryLevel([&](distkernels::TKernelLevel) {
            // The composite likelihood takes the whole-matrix call and asks for no variance; the
            // other models take the pairwise call with the analytical one.
            TNucRun run(seqs,
                        NucPack(m.Model, gdNone, gdPairwise,
                                m.Model == gdCML ? gdNone : gdAnalyticalVar, m.Gamma, m.Hetero));
            if (m.Model == gdCML)
                run.Dist.ComputeDistancesWholeMatrix();
            else
                run.Dist.ComputeDistances();
            d.push_back(std::move(run.D));
        });
        for (const auto& x : d)
            for (std::int32_t i = 1; i < 30; ++i)
                for (std::int32_t j = 0; j < i; ++j)
                    ASSERT_EQ(x[i][j], d[0][i][j]) << EnumToName(m.Model) << " " << i << "," << j;
    }
}

TEST(NucDist, StopAndProgressOfTheKimuraMatrixAsBefore) {
    const auto seqs = RandomCodes(25, 600, 9, 0.05, 0.3);
    test::ExpectStopAndProgressAsBefore(
        [&](std::int32_t threads) {
            // A factory and not a finished run: each call gives a new estimator with the wanted
            // number of threads, so a stopped run leaves nothing behind for the next.
            auto run = std::make_unique<TNucRun>(seqs, NucPack(gdKimura2para));
            run->Dist.SetNoOfThreads(threads);
            return run;
        },
        25);
}

} // namespace
} // namespace zelk
