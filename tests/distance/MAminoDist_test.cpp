// The amino-acid estimator against phangorn's dist.ml, an R maximisation of
// the gamma likelihood and hand-coded formulas
// (tools/distance/make_aa_codon_fixtures.R), and its edge cases and errors.
#include <cmath>
#include <memory>
#include <sstream>

#include "core/EnumNames.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MAminoDist.h"
#include "distance/kernels/DistanceKernels.h"
#include "tests/distance/DistFixtures.h"

namespace zelk::test {
namespace {

// Letters to residue codes (ACDEFGHIKLMNPQRSTVWY 0..19), anything else 20.
std::string AminoCodes(const std::string& letters) {
    // A letter's position in this string is its residue code, so A is 0 and Y is 19. The letter X
    // and the gap sign are not in it, and both become AminoGap.
    static const std::string order = "ACDEFGHIKLMNPQRSTVWY";
    std::string codes;
    for (const char c : letters) {
        const auto k = order.find(c);
        codes.push_back(static_cast<char>(k == std::string::npos ? AminoGap : k));
    }
    return codes;
}

// The model goes into Types, DistModel and DistCorrection alike, so a caller names it once. A
// gamma of -1.0 is how these tests say that rates do not vary.
TDistPackValues AminoPack(TDistType model, double gamma = -1.0, bool hetero = false,
                          TDistType var = gdNone, TDistType component = gdNone) {
    TDistPackValues p;
    p.Types = {gdAmino, model, gdPairwise};
    p.ComputationType = gdPairwise;
    p.DistModel = model;
    p.DistCorrection = model;
    AddPackOptions(p, component, var, gamma, hetero);
    return p;
}

// Holds the sequences and both matrices that Dist reaches through raw pointers. Once Wire has run,
// the object must stay where it is: a copy or a move would leave Dist pointing into the old one.
struct TAminoRun {
    std::vector<std::string> Seqs;
    TAminoDist Dist;
    TSquareMatrix D;
    TSquareMatrix V;

    TAminoRun(const std::vector<std::string>& letters, const TDistPackValues& pack) {
        for (const auto& l : letters)
            Seqs.push_back(AminoCodes(l));
        Wire(pack);
    }
    // Residue codes as they are (any code of 20 or more left so).
    struct TCodes {};
    // The empty tag type tells this constructor from the one above, as both take a list of
    // strings. Without it, codes would be looked up as letters and nearly all turn into gaps.
    TAminoRun(TCodes, std::vector<std::string> codes, const TDistPackValues& pack)
        : Seqs(std::move(codes)) {
        Wire(pack);
    }
    // Needs Seqs filled first, because the site count is read from the first sequence and taken
    // for them all. The matrices get their size before their addresses are handed over.
    void Wire(const TDistPackValues& pack) {
        Dist.SetDistPack(pack);
        Dist.FSequences = &Seqs;
        Dist.FNoOfSeqs = static_cast<std::int32_t>(Seqs.size());
        Dist.FNoOfSites = static_cast<std::int32_t>(Seqs[0].size());
        D = TSquareMatrix(Dist.FNoOfSeqs, false);
        V = TSquareMatrix(Dist.FNoOfSeqs, false);
        Dist.FD = &D;
        Dist.FV = &V;
    }
    // One pair through the per-pair operation.
    double Pair(std::int32_t i, std::int32_t j) {
        // With FStopOnError left as it is, a pair that cannot be estimated throws here. With it
        // set to false the call returns and FPairD holds InvalidDistValue.
        Dist.ComputeDistance(i, j);
        return Dist.FPairD;
    }
};

// The two alignments of aa_align.txt.
struct TAminoAlignments {
    std::vector<std::string> GapFree, Gapped;
};

// Read and parsed at the first call, then shared by every test that asks for it.
const TAminoAlignments& Alignments() {
    static const TAminoAlignments a = [] {
        TAminoAlignments out;
        // Null until a header line is met, so that lines ahead of the first header are dropped.
        std::vector<std::string>* target = nullptr;
        for (const auto& line : ReadLines(DistDataPath("aa_align.txt"))) {
            if (line == "# gap-free")
                target = &out.GapFree;
            else if (line == "# gapped")
                target = &out.Gapped;
            else if (target != nullptr)
                target->push_back(line.substr(line.find(' ') + 1));
        }
        return out;
    }();
    return a;
}

// Columns 0 and 1 of a row are the indexes i and j of the pair, counted from 0 as in the matrices;
// the tests pick the later columns by number. A blank line would give an empty row, which the row
// count checked by each test would show.
std::vector<std::vector<double>> Rows(const std::string& file) {
    std::vector<std::vector<double>> rows;
    for (const auto& line : ReadLines(DistDataPath(file))) {
        if (line[0] == '#')
            continue;
        std::istringstream in(line);
        std::vector<double> row;
        for (double x; in >> x;)
            row.push_back(x);
        rows.push_back(row);
    }
    return rows;
}

TEST(AminoDist, LikelihoodDistancesEqualTheReferences) {
    const auto rows = Rows("aa_ml.txt");
    // 28 is the number of pairs among 8 sequences, 8 * 7 / 2. A shortened file would otherwise
    // pass with fewer comparisons.
    ASSERT_EQ(rows.size(), 28u);
    struct TCase {
        TDistType Model;
        double Gamma;
        std::size_t Column;
        double Tolerance;
    };
    // dist.ml stops its search about 3e-5 short of the maximum; the R
    // maximisations of the same likelihood are exact.
    for (const TCase& c : {TCase{gdJones, -1.0, 2, 1e-4}, TCase{gdDayhoff, -1.0, 3, 1e-4},
                           TCase{gdJones, -1.0, 4, 1e-6}, TCase{gdDayhoff, -1.0, 5, 1e-6},
                           TCase{gdJones, 1.5, 6, 1e-6}, TCase{gdDayhoff, 1.5, 7, 1e-6}}) {
        // The whole matrix is computed once for each case, and the rows of the file are then
        // looked up in it.
        TAminoRun run(Alignments().GapFree, AminoPack(c.Model, c.Gamma));
        ASSERT_TRUE(run.Dist.ComputeDistances());
        for (const auto& r : rows) {
            const auto i = static_cast<std::int32_t>(r[0]);
            const auto j = static_cast<std::int32_t>(r[1]);
            EXPECT_TRUE(Near(run.D[i][j], r[c.Column], c.Tolerance))
                << EnumToName(c.Model) << " gamma " << c.Gamma << " pair " << i << "," << j << ": "
                << run.D[i][j] << " vs " << r[c.Column];
        }
    }
}

TEST(AminoDist, FormulaModelsEqualTheHandCodedReference) {
    const auto rows = Rows("aa_pairs.txt");
    ASSERT_EQ(rows.size(), 28u);
    struct TCase {
        TDistType Model;
        double Gamma;
        bool Hetero;
        std::size_t Column;    // the distance
        // 0 can stand for none because column 0 of the file holds a sequence index, never a
        // variance.
        std::size_t VarColumn; // 0: no analytical variance
    };
    const std::vector<TCase> cases = {
        {gdNoOfDiff, -1.0, false, 3, 12},  {gdPropDist, -1.0, false, 4, 13},
        {gdPoisson, -1.0, false, 5, 14},   {gdPoisson, 1.5, false, 6, 15},
        {gdEqualInput, -1.0, false, 7, 0}, {gdEqualInput, 1.5, false, 8, 0},
        {gdEqualInput, -1.0, true, 9, 0},  {gdEqualInput, 1.5, true, 10, 0},
        {gdTestRandom, -1.0, false, 11, 0}};
    for (const TCase& c : cases) {
        // The analytical variance is asked for in every case, also for the models that have none.
        // Those must fill V with InvalidDistValue, which the else branch below checks.
        TAminoRun run(Alignments().Gapped, AminoPack(c.Model, c.Gamma, c.Hetero, gdAnalyticalVar));
        ASSERT_TRUE(run.Dist.ComputeDistances());
        for (const auto& r : rows) {
            const auto i = static_cast<std::int32_t>(r[0]);
            const auto j = static_cast<std::int32_t>(r[1]);
            const std::string what = std::string(EnumToName(c.Model)) + " gamma " +
                                     std::to_string(c.Gamma) + " hetero " +
                                     std::to_string(c.Hetero) + " pair " + std::to_string(i) + "," +
                                     std::to_string(j);
            EXPECT_TRUE(Near(run.D[i][j], r[c.Column], 1e-12))
                << what << ": " << run.D[i][j] << " vs " << r[c.Column];
            if (c.VarColumn != 0)
                EXPECT_TRUE(Near(run.V[i][j], r[c.VarColumn], 1e-12)) << what << " variance";
            else
                EXPECT_EQ(run.V[i][j], InvalidDistValue) << what << " variance";
        }
    }
    // With gdCommonSites the result is the number of sites compared, whichever model the pack
    // names. It is a whole number, so it is compared exactly with column 2.
    TAminoRun common(Alignments().Gapped, AminoPack(gdJones, -1.0, false, gdNone, gdCommonSites));
    ASSERT_TRUE(common.Dist.ComputeDistances());
    for (const auto& r : rows)
        EXPECT_EQ(common.D[static_cast<std::int32_t>(r[0])][static_cast<std::int32_t>(r[1])], r[2]);
}

TEST(AminoDist, AGammaShapeThatIsNotAPositiveNumberIsRefused) {
    for (const TDistType m : {gdPoisson, gdEqualInput, gdJones, gdDayhoff})
        for (const double shape : {-1.0, -0.25, std::nan("")}) {
            TDistPackValues pack = AminoPack(m);
            // Type and shape are set on the pack by hand, so that -1.0, elsewhere the sign for no
            // gamma, reaches SetDistPack as a shape that was asked for. NaN is among the values
            // because a test for shape <= 0 is false for it and would let it pass.
            pack.Types.push_back(gdGamma);
            pack.GammaParameter = shape;
            TAminoDist d;
            EXPECT_THROW(d.SetDistPack(pack), Exception) << EnumToName(m) << " " << shape;
        }
}

TEST(AminoDist, IdenticalSequences) {
    const std::vector<std::string> same = {"ACDEFGHIKLMNPQRSTVWYAAC", "ACDEFGHIKLMNPQRSTVWYAAC"};
    for (const TDistType model : {gdNoOfDiff, gdPropDist, gdPoisson, gdEqualInput}) {
        TAminoRun run(same, AminoPack(model));
        EXPECT_EQ(run.Pair(1, 0), 0.0) << EnumToName(model);
    }
    for (const TDistType model : {gdJones, gdDayhoff})
        for (const double gamma : {-1.0, 2.0}) {
            TAminoRun run(same, AminoPack(model, gamma));
            // Identical sequences drive the estimate down to the lower bound, not to 0. That bound
            // is t = 0.0001 in PAM units, and the distance is 0.01 * t = 0.000001.
            EXPECT_DOUBLE_EQ(run.Pair(1, 0), 0.000001) << EnumToName(model) << " " << gamma;
        }
    // 1 minus the sum of the squared residue frequencies: 18 residues once
    // and A three times, C twice, in each sequence (46 residues).
    TAminoRun random(same, AminoPack(gdTestRandom));
    // The counts are pooled over both sequences: 18 residues occur twice (4 each when squared), A
    // six times (36) and C four times (16). That makes 124 / 2116, about 0.059, and an expected
    // distance of about 0.941.
    const double sum = (18 * 4.0 + 36.0 + 16.0) / (46.0 * 46.0);
    EXPECT_DOUBLE_EQ(random.Pair(1, 0), 1.0 - sum);
}

// 100 sites of which the given number differ.
std::vector<std::string> PairWithDifferences(int nd) {
    std::string a(100, 'A');
    std::string b = a;
    for (int k = 0; k < nd; ++k)
        b[static_cast<std::size_t>(k)] = "CDEFGHIKLMNPQRSTVWY"[k % 19];
    return {a, b};
}

// Poisson is tried on both sides of its limit: 99 differences in 100 sites fail and 98 are still
// estimated. For equal input at 99, one minus the sum of the squared pooled frequencies is 1 -
// 10720 / 40000 = 0.732, less than p = 0.99, so the logarithm of 1 - p / 0.732 does not exist.
TEST(AminoDist, ModelFailuresCarryTheirCodes) {
    struct TCase {
        TDistType Model;
        double Gamma;
        int Nd;
        std::int32_t Code; // 0: estimated
    };
    const std::vector<TCase> cases = {{gdPoisson, -1.0, 99, HC_Poisson_Incalculable},
                                      {gdPoisson, 2.0, 99, HC_Poisson_Gamma_Incalculable},
                                      {gdPoisson, -1.0, 98, 0},
                                      {gdEqualInput, -1.0, 99, HC_Equal_Input_Incalculable},
                                      {gdEqualInput, 2.0, 99, HC_Equal_Input_Incalculable},
                                      {gdJones, 0.5, 100, HC_Unexpected_Error},
                                      {gdDayhoff, 0.5, 100, HC_Unexpected_Error}};
    for (const TCase& c : cases) {
        TAminoRun run(PairWithDifferences(c.Nd), AminoPack(c.Model, c.Gamma));
        if (c.Code == 0) {
            EXPECT_NO_THROW(run.Pair(1, 0));
            continue;
        }
        try {
            run.Pair(1, 0);
            ADD_FAILURE() << EnumToName(c.Model) << " estimated";
        } catch (const Exception& e) {
            EXPECT_EQ(e.HelpContext(), c.Code) << EnumToName(c.Model);
            // Sequences are numbered from 1 in the message, the higher first, so Pair(1, 0) is
            // reported as 2,1.
            EXPECT_EQ(e.Message(),
                      "Some pairwise distances could not be estimated. For example, 2,1");
        }
        EXPECT_EQ(run.Dist.FPairD, InvalidDistValue);
        // The same pair once more without stopping: the failure then shows only in the value of
        // FPairD.
        run.Dist.FStopOnError = false;
        EXPECT_NO_THROW(run.Pair(1, 0));
        EXPECT_EQ(run.Dist.FPairD, InvalidDistValue);
    }
    TAminoRun p98(PairWithDifferences(98), AminoPack(gdPoisson));
    // 98 differences in 100 sites leave 1 - p = 0.02, so the distance is -ln(0.02), about 3.91.
    EXPECT_NEAR(p98.Pair(1, 0), -std::log(0.02), 1e-12);
}

TEST(AminoDist, ALikelihoodEstimatePastTheUpperBoundFailsThePair) {
    // Every site differs; the Newton step from the start jumps past the bound.
    const std::vector<std::string> seqs = {"QQAAAA", "LLVVVV"};
    TAminoRun run(seqs, AminoPack(gdJones));
    EXPECT_THROW(run.Pair(1, 0), Exception);
    EXPECT_EQ(run.Dist.FPairD, InvalidDistValue);
    run.Dist.FStopOnError = false;
    // When failures do not stop it, ComputeDistances still returns true, and the failed pair is
    // marked in the matrix alone.
    ASSERT_TRUE(run.Dist.ComputeDistances());
    EXPECT_EQ(run.D[1][0], InvalidDistValue);
}

TEST(AminoDist, NoCommonSites) {
    // Each site has a gap in one of the two sequences, so pairwise deletion leaves nothing to
    // compare.
    const std::vector<std::string> seqs = {"AC--", "--DE"};
    TAminoRun run(seqs, AminoPack(gdPoisson));
    try {
        run.Pair(1, 0);
        ADD_FAILURE() << "estimated";
    } catch (const Exception& e) {
        EXPECT_EQ(e.HelpContext(), HC_No_Common_Sites);
        // rfind with position 0 can match only at the start of the text, so a result of 0 means
        // that the message begins with these words.
        EXPECT_EQ(e.Message().rfind("No common sites were found for the sequence pair (2,1). If "
                                    "you selected the complete deletion option",
                                    0),
                  0u);
        EXPECT_NE(e.Message().find("look for the word \"n/c\" in place"), std::string::npos);
    }
    run.Dist.FStopOnError = false;
    ASSERT_TRUE(run.Dist.ComputeDistances());
    EXPECT_EQ(run.D[1][0], InvalidDistValue);
    TAminoRun common(seqs, AminoPack(gdPoisson, -1.0, false, gdNone, gdCommonSites));
    // For a count of common sites, none is a proper answer, so the pair that fails above gives 0
    // here and does not throw.
    EXPECT_EQ(common.Pair(1, 0), 0.0);
}

TEST(AminoDist, SiteWeights) {
    const std::vector<std::string> seqs = {"ACDEAAX", "ACDFGH-"};
    TAminoRun run(seqs, AminoPack(gdNoOfDiff, -1.0, false, gdNone, gdCommonSites));
    // One weight for each site. The first six sites are compared and add up to 2 + 1 + 0 + 3 + 1 +
    // 0 = 7; the last, with weight 5, has a gap code in both sequences. The differing sites are
    // the fourth to sixth, 3 + 1 + 0 = 4.
    run.Dist.FreqTable = {2, 1, 0, 3, 1, 0, 5};
    run.Dist.FNoOfFreqSites = 7;
    EXPECT_EQ(run.Pair(1, 0), 7.0); // the gap site never counts
    TAminoRun diff(seqs, AminoPack(gdNoOfDiff));
    diff.Dist.FreqTable = run.Dist.FreqTable;
    diff.Dist.FNoOfFreqSites = 7;
    EXPECT_EQ(diff.Pair(1, 0), 4.0);
    // Excess identity counts the residues of every compared site once,
    // whatever its weight; p is weighted (4 of 7).
    TAminoRun random(seqs, AminoPack(gdTestRandom));
    random.Dist.FreqTable = run.Dist.FreqTable;
    random.Dist.FNoOfFreqSites = 7;
    // A 4, C 2, D 2, E, F, G, H 1 each of 12.
    const double sum = (16.0 + 4.0 + 4.0 + 4 * 1.0) / 144.0;
    // The identical share is 1 - 4/7 = 3/7, and the sum is 28 / 144, so the result is about 0.234.
    // The sites of weight 0 are in the sum too: D has its 2 from such a site.
    EXPECT_DOUBLE_EQ(random.Pair(1, 0), 3.0 / 7.0 - sum);
}

TEST(AminoDist, CompositionFamily) {
    // Composition counts: A 6/4, C 0/2 over 6 sites, 2 differences.
    const std::vector<std::string> seqs = {"AAAAAA", "AAAACC"};
    auto pack = [](TDistType type) {
        TDistPackValues p = AminoPack(gdNoOfDiff);
        p.Types.push_back(type);
        p.BootReps = 200;
        return p;
    };
    // Half the sum of the squared count differences: A differs by 6 - 4 = 2 and C by 0 - 2 = -2,
    // which gives (4 + 4) / 2 = 4. The index then takes off the 2 differing sites: (4 - 2) / 6 =
    // 1/3.
    const double composition = (4.0 + 4.0) / 2.0;
    TAminoRun dc(seqs, pack(gdCompositionDistance));
    EXPECT_DOUBLE_EQ(dc.Pair(1, 0), composition / 6.0);
    TAminoRun id(seqs, pack(gdDisparityIndex));
    EXPECT_DOUBLE_EQ(id.Pair(1, 0), (composition - 2.0) / 6.0);
    // More differences than the composition explains: reported as 0.
    TAminoRun negative({"ACDE", "CDEA"}, pack(gdDisparityIndex));
    EXPECT_EQ(negative.Pair(1, 0), 0.0);
    TAminoRun test(seqs, pack(gdDisparityIndexTest));
    test.Pair(1, 0);
    // For the test FPairD is a probability, of which only the range is checked; FPairV carries the
    // index itself, which is known exactly.
    EXPECT_GE(test.Dist.FPairD, 0.0);
    EXPECT_LE(test.Dist.FPairD, 1.0);
    EXPECT_DOUBLE_EQ(test.Dist.FPairV, (composition - 2.0) / 6.0);
    TAminoRun same({"AACD", "AACD"}, pack(gdDisparityIndexTest));
    EXPECT_EQ(same.Pair(1, 0), 1.0);
    TAminoRun weighted(seqs, pack(gdDisparityIndexTest));
    // Weights of 1 would change no count; that the table is not empty is enough for the test to be
    // refused. This refusal does not throw, although FStopOnError was not changed, and is read
    // from FErrorCode and FErrorMessage.
    weighted.Dist.FreqTable = {1, 1, 1, 1, 1, 1};
    weighted.Dist.FNoOfFreqSites = 6;
    EXPECT_NO_THROW(weighted.Pair(1, 0));
    EXPECT_EQ(weighted.Dist.FErrorCode, HC_Unexpected_Error);
    EXPECT_EQ(weighted.Dist.FErrorMessage, "Disparity Index Test cannot have FreqTable non-nil.");
}

TEST(AminoDist, AnyThreadCountGivesTheSameMatrix) {
    for (const TDistType model : {gdJones, gdPoisson}) {
        TAminoRun one(Alignments().Gapped, AminoPack(model, 1.5));
        TAminoRun four(Alignments().Gapped, AminoPack(model, 1.5));
        four.Dist.SetNoOfThreads(4);
        ASSERT_TRUE(one.Dist.ComputeDistances());
        ASSERT_TRUE(four.Dist.ComputeDistances());
        for (std::int32_t i = 1; i < one.Dist.FNoOfSeqs; ++i)
            for (std::int32_t j = 0; j < i; ++j) {
                // Compared for equal bits, without a tolerance. The second check holds the
                // per-pair operation to the matrix as well, run on the same object after the
                // matrix is done.
                EXPECT_EQ(one.D[i][j], four.D[i][j]);
                EXPECT_EQ(one.D[i][j], one.Pair(i, j));
            }
    }
}

// ---- The likelihood iteration as it was computed before ---------------------------------

// The maximum-likelihood distance of a pair's residue-pair table (by model
// index) as the estimator computed it before its kernels: every cell's
// probability and derivatives summed term by term, the cells' terms added in
// cell order, every iteration from the eigen terms. -1 when the estimate runs
// past the upper bound.
double PreviousLikelihoodDistance(const TAminoModelTable& model,
                                  const std::array<std::array<double, 20>, 20>& pairs,
                                  double gammaPara) {
    std::vector<std::array<double, 20>> w; // [cell][k]
    std::vector<double> count;
    for (std::size_t x = 0; x < 20; ++x)
        for (std::size_t y = x; y < 20; ++y) {
            // The order of the two residues does not matter to the likelihood, so (x, y) and (y,
            // x) share a cell, at most 210 in all. Empty cells are left out: they would add
            // nothing, but could still fail the sums through their probability.
            const double n = x == y ? pairs[x][x] : pairs[x][y] + pairs[y][x];
            if (n != 0.0) {
                std::array<double, 20> cell{};
                for (std::size_t k = 0; k < 20; ++k)
                    cell[k] = model.Vectors[k][x] * model.Vectors[k][y];
                w.push_back(cell);
                count.push_back(n);
            }
        }
    const auto& lambda = model.Values;
    const bool gamma = gammaPara > 0.0;
    const double a = gammaPara;
    // t starts at 10 PAM. step is used only when a Newton step cannot be taken, and it keeps its
    // sign and size from one iteration to the next.
    double t = 10.0, tOld = 10.0, step = 5.0;
    bool diverged = false;
    std::array<double, 20> e0{}, e1{}, e2{};
    for (std::int32_t iteration = 0; iteration < 20;) {
        for (std::size_t k = 0; k < 20; ++k) {
            if (gamma) {
                // With gamma rates exp(l * t) becomes u to the power -a, where u = 1 - t * l / a.
                // The two lines after e0 are its first and second derivatives in t, written with
                // e0 so that pow is called once for each term. Regrouping the factors could change
                // the last bits, which the tests compare.
                const double u = 1.0 - t * lambda[k] / a;
                e0[k] = std::pow(u, -a);
                e1[k] = e0[k] * lambda[k] / u;
                e2[k] = e0[k] * lambda[k] * lambda[k] * (1.0 / a + 1.0) / (u * u);
            } else {
                e0[k] = std::exp(lambda[k] * t);
                e1[k] = lambda[k] * e0[k];
                e2[k] = lambda[k] * e1[k];
            }
        }
        double s1 = 0.0, s2 = 0.0;
        bool failed = false;
        for (std::size_t i = 0; i < w.size() && !failed; ++i) {
            double f = 0.0, f1 = 0.0, f2 = 0.0;
            for (std::size_t k = 0; k < 20; ++k) {
                f += w[i][k] * e0[k];
                f1 += w[i][k] * e1[k];
                f2 += w[i][k] * e2[k];
            }
            // Written as a negation so that NaN fails along with zero and negative values. The
            // loop ends after this cell, and the sums, spoilt by the division, are not used.
            failed = !(f > 0.0);
            const double r = f1 / f;
            // s1 and s2 are the first and second derivatives of the sum of n * ln(f). With n = 3,
            // f = 0.5, f1 = 0.1 and f2 = 0.2, r is 0.2, so s1 grows by 0.6 and s2 by 3 * (0.4 -
            // 0.04) = 1.08.
            s1 += count[i] * r;
            s2 += count[i] * (f2 / f - r * r);
        }
        ++iteration;
        bool converged = false;
        if (failed) {
            // Turns back by half the last step: from t = 10 with step 5, step becomes -2.5 and t
            // 7.5. A second failure in a row gives step 1.25 and t = 8.75.
            step = -step / 2.0;
            t += step;
        } else if (s2 < 0.0) {
            // A Newton step, taken only where the curve bends downwards (s2 < 0), as only there
            // does it lead towards a maximum.
            t -= s1 / s2;
            if (t > 10000.0) {
                // Makes the returned value 0.01 * -100 = -1, the sign for a pair past the bound.
                // The break skips the lower bound below, which would turn it into a tiny valid
                // distance.
                t = -100.0;
                diverged = true;
                break;
            }
            converged = std::fabs(t - tOld) < 0.0001 * 0.01;
        } else {
            // Without a usable curvature t moves by step, uphill. The step is halved and reversed
            // only when it points against the slope: with s1 < 0, step 5 becomes -2.5 and stays so
            // while the slope stays negative, taking t from 10 to 7.5, 5 and 2.5.
            if ((s1 > 0.0 && step < 0.0) || (s1 < 0.0 && step > 0.0))
                step = -step / 2.0;
            t += step;
        }
        // Applied after the convergence test, so that test sees the unbounded t. An estimate
        // pushed below the bound again and again is therefore set back to 0.0001 each time, until
        // the 20 iterations are used up.
        if (t < 0.0001 && !diverged)
            t = 0.0001;
        tOld = t;
        if (converged)
            break;
    }
    return 0.01 * t;
}

// The (weighted) residue-pair table of sequences i and j by model index.
std::array<std::array<double, 20>, 20> ModelPairs(const std::vector<std::string>& seqs,
                                                  std::size_t i, std::size_t j,
                                                  const std::vector<std::int32_t>& weights) {
    std::array<std::array<double, 20>, 20> n{};
    for (std::size_t s = 0; s < seqs[i].size(); ++s) {
        // Through unsigned char, because a plain char may be signed, and a byte above 127 would
        // then be negative and pass the test for less than 20.
        const auto a = static_cast<unsigned char>(seqs[i][s]);
        const auto b = static_cast<unsigned char>(seqs[j][s]);
        if (a < 20 && b < 20)
            n[AminoModelIndex[a]][AminoModelIndex[b]] += weights.empty() ? 1 : weights[s];
    }
    return n;
}

struct TLikelihoodCase {
    TDistType Model;
    double Gamma; // < 0: none
    bool Weighted;
};
// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// the struct would be printed as raw bytes.
void PrintTo(const TLikelihoodCase& c, std::ostream* os) {
    *os << EnumToName(c.Model) << " gamma " << c.Gamma << (c.Weighted ? " weighted" : "");
}

// The parameter is the likelihood case alone. Kernel levels and thread counts are looped over
// inside the test, so that the reference distances are worked out once for each case.
class AminoLikelihoodLevels : public ::testing::TestWithParam<TLikelihoodCase> {};

// The previous arithmetic's bits at every kernel level and thread count, on
// related sequences from identical to saturated, with gaps, missing and
// ambiguous residues.
TEST_P(AminoLikelihoodLevels, HoldToThePreviousArithmetic) {
    const TLikelihoodCase& c = GetParam();
    // Codes 20..23: gap, missing and the ambiguity codes (B, Z, X), none compared.
    const auto seqs = RandomRelatives(30, 400, 20, 4, 0.0, 0.85, 0.06, 613);
    // Left empty for the unweighted cases, which ModelPairs reads as a weight of 1 at each site.
    std::vector<std::int32_t> weights;
    if (c.Weighted) {
        TRandomState r;
        SetRandomSeed(r, 29);
        weights.resize(400);
        DrawBootstrapCounts(r, weights);
    }
    const TAminoModelTable& table = c.Model == gdJones ? AminoJttTable : AminoDayhoffTable;
    const std::int32_t n = 30;
    // Only the cells below the diagonal are filled and later compared.
    std::vector<std::vector<double>> previous(n, std::vector<double>(n, 0.0));
    for (std::int32_t i = 1; i < n; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            previous[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                PreviousLikelihoodDistance(table,
                                           ModelPairs(seqs, static_cast<std::size_t>(i),
                                                      static_cast<std::size_t>(j), weights),
                                           c.Gamma > 0.0 ? c.Gamma : 0.0);
    // The kernel level is shared by the whole process, so the one in use is kept and set again at
    // the end; later tests would otherwise run at the last level tried here.
    const distkernels::TKernelLevel before = distkernels::KernelLevel();
    for (const auto level : {distkernels::TKernelLevel::Plain, distkernels::TKernelLevel::Avx2,
                             distkernels::TKernelLevel::Avx512}) {
        // SetKernelLevel would cap a level the processor lacks at its highest, and the round would
        // only repeat the one before.
        if (static_cast<int>(level) > static_cast<int>(distkernels::MaxKernelLevel()))
            continue;
        distkernels::SetKernelLevel(level);
        for (const std::int32_t threads : {1, 3}) {
            TAminoRun run(TAminoRun::TCodes{}, seqs, AminoPack(c.Model, c.Gamma));
            // Saturated pairs may run past the upper bound. They have to end as InvalidDistValue
            // in the matrix, to be matched with the reference's -1, and not stop the run.
            run.Dist.FStopOnError = false;
            run.Dist.SetNoOfThreads(threads);
            if (c.Weighted) {
                run.Dist.FreqTable = weights;
                run.Dist.FNoOfFreqSites = 400;
            }
            ASSERT_TRUE(run.Dist.ComputeDistances());
            for (std::int32_t i = 1; i < n; ++i)
                for (std::int32_t j = 0; j < i; ++j) {
                    const double old =
                        previous[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                    EXPECT_EQ(run.D[i][j], old < 0.0 ? InvalidDistValue : old)
                        << distkernels::KernelLevelName(level) << " threads " << threads << " pair "
                        << i << "," << j;
                }
        }
    }
    distkernels::SetKernelLevel(before);
}

// The gamma shapes lie on both sides of 1, and site weights are tried with and without gamma.
INSTANTIATE_TEST_SUITE_P(Models, AminoLikelihoodLevels,
                         ::testing::Values(TLikelihoodCase{gdJones, -1.0, false},
                                           TLikelihoodCase{gdDayhoff, -1.0, false},
                                           TLikelihoodCase{gdJones, 0.7, false},
                                           TLikelihoodCase{gdDayhoff, 2.0, false},
                                           TLikelihoodCase{gdJones, -1.0, true},
                                           TLikelihoodCase{gdJones, 1.5, true}));

// Close pairs too (a few differences in thousands of sites), where the
// probabilities of the changed cells are sums of terms that nearly cancel and
// any other rounding would show.
TEST(AminoDist, ALikelihoodDistanceOfATableHoldsToThePreviousArithmetic) {
    struct TData {
        std::int32_t Sites;
        double High;
    };
    for (const TData& data : {TData{300, 0.7}, TData{5000, 0.002}, TData{20000, 0.0005}}) {
        const auto seqs = RandomRelatives(12, data.Sites, 20, 4, 0.0, data.High, 0.05, 77);
        const distkernels::TKernelLevel before = distkernels::KernelLevel();
        for (const auto level : {distkernels::TKernelLevel::Plain, distkernels::TKernelLevel::Avx2,
                                 distkernels::TKernelLevel::Avx512}) {
            // No level is skipped here: one that the processor lacks is capped at its highest. The
            // message below therefore asks KernelLevel() for the level really in use.
            distkernels::SetKernelLevel(level);
            for (const TAminoModelTable* table : {&AminoJttTable, &AminoDayhoffTable})
                for (const double gamma : {0.0, 0.4, 3.0})
                    for (std::size_t j = 1; j < 12; ++j) {
                        const auto pairs = ModelPairs(seqs, 0, j, {});
                        // The table goes straight to the estimator, without sequences or a pack.
                        // An estimate past the bound is compared too, as both sides must then
                        // return -1.
                        EXPECT_EQ(TAminoDist::LikelihoodDistance(*table, pairs, gamma),
                                  PreviousLikelihoodDistance(*table, pairs, gamma))
                            << distkernels::KernelLevelName(distkernels::KernelLevel()) << " "
                            << data.Sites << " sites, pair 1," << j + 1 << " gamma " << gamma;
                    }
        }
        distkernels::SetKernelLevel(before);
    }
}

TEST(AminoDist, StopAndProgressAsBefore) {
    const auto seqs = RandomRelatives(20, 200, 20, 2, 0.05, 0.5, 0.05, 5);
    ExpectStopAndProgressAsBefore(
        [&](std::int32_t threads) {
            // Made on the heap so that the run can be handed over without being moved, since its
            // Dist points to its own members.
            auto run = std::make_unique<TAminoRun>(TAminoRun::TCodes{}, seqs, AminoPack(gdJones));
            run->Dist.SetNoOfThreads(threads);
            return run;
        },
        20);
}

} // namespace
} // namespace zelk::test
