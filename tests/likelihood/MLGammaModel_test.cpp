/*
 * Tests what the substitution models share: pair distances, the gamma shape and its category
 * rates, the neighbour chain used for the first shape estimate, and the binary form of a model.
 * Results are held against stored reference values, closed formulas, or slow plain versions
 * written out here. The chain and the bit counts run on the same generated alignments, so both are
 * checked against one definition of a difference. Much of the rest follows one rule: the category
 * rates must agree with the shape, whether it is estimated, set, fixed or read back.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "gamma/GammaFuncs.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLResidueBitPlanes.h"
#include "tests/likelihood/ModelTestSupport.h"
#include "tests/support/Ran1Index.h"

namespace zelk {
namespace {

using test::Oracle;

// R's lower triangle (by columns) against the matrix.
void ExpectLowerTriangle(const TSquareMatrix& d, std::int32_t n, const std::vector<double>& want,
                         double tol) {
    // One value for each pair: 15 for six sequences, 10 for five.
    ASSERT_EQ(want.size(), static_cast<std::size_t>(n * (n - 1) / 2));
    // Runs on across the columns: for n = 4 the order is (1,0), (2,0), (3,0), (2,1), (3,1), (3,2).
    std::size_t k = 0;
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j + 1; i < n; ++i, ++k) {
            EXPECT_NEAR(d[i][j], want[k], tol) << i << "," << j;
            EXPECT_EQ(d[i][j], d[j][i]);
        }
}

TEST(MLGammaModel, JCAndWAGPairDistancesMatchPhangorn) {
    const auto dna = test::ReadFastaSeqs("dna_pairs.fas");
    TJCModel jc(false, 1, 0.0L);
    jc.SetParamsFromSeqs(dna);
    TSquareMatrix d = NewSquareMatrix(6);
    EXPECT_TRUE(jc.ComputeDistMatrix(dna, d, false));
    ExpectLowerTriangle(d, 6, Oracle("dna.jc"), 1e-5);

    const auto aa = test::ReadFastaSeqs("aa_pairs.fas");
    TWAGModel wag(false, false, 1, 0.0L);
    wag.SetParamsFromSeqs(aa);
    TSquareMatrix da = NewSquareMatrix(5);
    EXPECT_TRUE(wag.ComputeDistMatrix(aa, da, false));
    // dist.ml's own search stops within about 3e-5; the pair optimum itself
    // (pml maximised to 1e-10) is met much closer.
    ExpectLowerTriangle(da, 5, Oracle("aa.wag"), 5e-5);
    ExpectLowerTriangle(da, 5, Oracle("aa.wag.optimum"), 1e-6);
}

TEST(MLGammaModel, DistanceMatrixIsTheSameOnAnyNumberOfThreads) {
    const auto dna = test::ReadFastaSeqs("dna_pairs.fas");
    TSquareMatrix one = NewSquareMatrix(6);
    THKYModel hky(false, 4, 0.0L);
    hky.SetParamsFromSeqs(dna);
    // A positive shape shows that the estimate took place, so the distances below really use the
    // four rate categories.
    ASSERT_GT(hky.Gamma, 0.0L);
    hky.NoOfThreads = 1;
    EXPECT_TRUE(hky.ComputeDistMatrix(dna, one, true));
    // Six sequences make 15 pairs, so 40 threads also cover the case of more threads than pairs.
    for (const std::int32_t threads : {2, 4, 8, 40}) {
        TSquareMatrix many = NewSquareMatrix(6);
        hky.NoOfThreads = threads;
        EXPECT_TRUE(hky.ComputeDistMatrix(dna, many, true));
        for (std::int32_t i = 0; i < 6; ++i)
            for (std::int32_t j = 0; j < 6; ++j)
                if (i != j) {
                    // Compared exactly: the thread count may change who computes a pair but not a
                    // single bit of the result.
                    EXPECT_EQ(many[i][j], one[i][j]) << threads;
                }
    }
    // Two sequences on four threads: one pair for thread 0, empty ranges for the rest.
    // (The shape estimate raised MinCoverage to the six sequences' coverage.)
    const std::vector<std::string> two = {dna[0], dna[1]};
    hky.MinCoverage = 0;
    hky.NoOfThreads = 1;
    TSquareMatrix single = NewSquareMatrix(2);
    EXPECT_TRUE(hky.ComputeDistMatrix(two, single, true));
    TSquareMatrix d2 = NewSquareMatrix(2);
    hky.NoOfThreads = 4;
    EXPECT_TRUE(hky.ComputeDistMatrix(two, d2, true));
    EXPECT_EQ(d2[1][0], single[1][0]);
    EXPECT_GT(d2[1][0], 0.0);
}

TEST(MLGammaModel, PairsWithTooFewSitesGetMinusOne) {
    const std::vector<std::string> seqs = {"ACGTACGTACGTAC", "ACG-----------", "ACGTACGAACGTAC"};
    TJCModel jc(false, 1, 0.0L);
    jc.SetParamsFromSeqs(seqs);
    TSquareMatrix d = NewSquareMatrix(3);
    // The second sequence has three residues, so both of its pairs share just three sites. They
    // get -1 and the call returns false, but the remaining pair is still computed.
    EXPECT_FALSE(jc.ComputeDistMatrix(seqs, d, false));
    EXPECT_EQ(d[1][0], -1.0);
    EXPECT_EQ(d[2][1], -1.0);
    // The first and third sequences differ at one of 14 sites, for which the Jukes-Cantor formula
    // gives about 0.075.
    const double p = 1.0 / 14.0;
    EXPECT_NEAR(d[2][0], -0.75 * std::log(1.0 - 4.0 / 3.0 * p), 1e-6);
}

TEST(MLGammaModel, PairDistanceEdgeCases) {
    TJCModel jc(false, 1, 0.0L);
    TExtendedMatrix f(4);
    // Entry (i, j) counts the sites with state i in one sequence and j in the other; here that
    // makes 5 + 2 = 7 sites.
    f[0][0] = 5;
    f[1][2] = 2;
    EXPECT_EQ(jc.ComputePairDistance(f, false), 0.0L); // fewer than 10 sites
    f.Clear();
    f[0][0] = 20;
    f[3][3] = 20;
    EXPECT_EQ(jc.ComputePairDistance(f, false), 0.0L); // identical
    // Saturated: the start is capped at 2 but the search may go beyond.
    f.Clear();
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j)
            f[i][j] = i == j ? 7 : 8;
    // The table holds 28 equal and 96 unequal sites, a share of 0.774. Above 0.75 the Jukes-Cantor
    // formula takes the logarithm of a negative number, so the search has to end at a finite
    // length by itself.
    const long double d = jc.ComputePairDistance(f, false);
    EXPECT_GT(d, 2.0L);
    EXPECT_TRUE(std::isfinite(static_cast<double>(d)));
}

TEST(MLGammaModel, InitialGammaFromTheSequences) {
    // No rate variation: every site changes alike along the chain.
    const std::vector<std::string> even = {"AAAAAAAAAAAA", "CCCCCCCCCCCC", "GGGGGGGGGGGG",
                                           "TTTTTTTTTTTT"};
    THKYModel flat(false, 4, 0.0L);
    std::vector<std::int32_t> order;
    flat.MakeNeighbourOrder(even, order);
    flat.EstimateInitialGamma(even, order);
    // With every site changing at each step of the chain there is no variation to fit, so the
    // estimate ends at the upper bound of the shape.
    EXPECT_EQ(flat.Gamma, 200.0L);
    EXPECT_EQ(flat.InitialGamma, 200.0L);
    // Strong variation: half the sites never change.
    const std::vector<std::string> varied = {"AAAAAAAAACGTACGTACGT", "AAAAAAAAAGTACTACGAGT",
                                             "AAAAAAAAATACGCGTATGC", "AAAAAAAAACGATCAGTCGA",
                                             "AAAAAAAAAGCTAGCTTGCA"};
    THKYModel hky(false, 4, 0.0L);
    hky.SetParamsFromSeqs(varied);
    EXPECT_GE(hky.Gamma, 0.1L);
    EXPECT_LT(hky.Gamma, 5.0L);
    EXPECT_EQ(hky.InitialGamma, hky.Gamma);
    long double mean = 0.0L;
    // The four categories weigh the same, so a plain mean of 1 keeps branch lengths in expected
    // changes per site.
    for (const long double r : hky.Rate)
        mean += r / 4.0L;
    EXPECT_NEAR(static_cast<double>(mean), 1.0, 1e-9);
    EXPECT_LT(hky.Rate[0], hky.Rate[3]);
    // A fixed shape is kept, and its rates follow it from creation on.
    THKYModel fixed(false, 4, 0.7L);
    std::vector<long double> rates(4);
    // Computed apart from the model, to show that the constructor has already filled the rates for
    // the shape it was given.
    ComputeDiscreteGammaRates(4, rates, 0.7L);
    EXPECT_EQ(fixed.Rate, rates);
    fixed.SetParamsFromSeqs(varied);
    EXPECT_EQ(fixed.Gamma, 0.7L);
    // Asking for the estimate directly must not move a fixed shape either.
    fixed.InitGammaFromSeqs(varied);
    EXPECT_EQ(fixed.Gamma, 0.7L);
    EXPECT_EQ(fixed.Rate, rates);
    TGTRModel fixedGtr(false, 4, 0.7L);
    fixedGtr.SetParamsFromSeqs(varied);
    EXPECT_EQ(fixedGtr.Gamma, 0.7L);
    // The neighbour chain follows the nearest remaining sequence.
    const std::vector<std::string> chain = {"AAAAAAAA", "CCCCCCCC", "AAAAAAAC", "CCCCCCCA"};
    // From sequence 0 the others differ at 8, 1 and 7 sites, so 2 follows. From there sequence 1
    // differs at 7 and sequence 3 at 8, so 1 comes before 3.
    hky.MakeNeighbourOrder(chain, order);
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 2, 1, 3}));
    // Over several hundred sites: case is ignored, and a site with a gap or
    // a missing residue in either sequence does not count.
    const std::vector<std::string> wide = {
        std::string(600, 'A'), std::string(300, 'C') + std::string(300, 'A'),
        std::string(299, 'c') + std::string(301, 'a'),
        std::string(400, '-') + std::string(100, '?') + std::string(100, 'T')};
    // From sequence 0 the counts are 300, 299 and 100, so 3 follows and trades places with 1. Its
    // 100 residues differ from both others at every site; the tie goes to 2, which now stands
    // first.
    hky.MakeNeighbourOrder(wide, order);
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 3, 2, 1}));
}

// Generated alignments for the neighbour chain: relatives of one random
// root, changed at a rate that grows along the taxa (some taxa repeat
// another exactly, so that counts tie), with the odd letters put in here and
// there: gaps, missing sites, ambiguity codes, lower case.
struct TChainCase {
    const char* Name;
    // Letters make up the root and its changes; Odd holds the letters strewn in, and may be empty
    // to leave them out.
    const char* Letters;
    const char* Odd;
    std::int32_t Taxa, Sites;
    // The rate of the last taxon; the first has a tenth of it.
    double Change;
};

void PrintTo(const TChainCase& c, std::ostream* out) {
    *out << c.Name;
}

std::vector<std::string> ChainAlignment(const TChainCase& c) {
    TRandomState r;
    // A fixed seed, so every run and every bit counter sees the same alignments.
    SetRandomSeed(r, 1947);
    const std::string letters = c.Letters;
    const std::string odd = c.Odd;
    const auto pick = [&](const std::string& from) {
        return from[static_cast<std::size_t>(
            zelk::testing::Ran1Index(r, static_cast<std::int32_t>(from.size())))];
    };
    std::string root(static_cast<std::size_t>(c.Sites), ' ');
    for (char& ch : root)
        ch = pick(letters);
    std::vector<std::string> seqs;
    for (std::int32_t k = 0; k < c.Taxa; ++k) {
        // Taxon 3 repeats taxon 1, and taxon 10 repeats taxon 5. As k / 2 is less than k, the
        // sequence copied already exists.
        if (k % 7 == 3) { // an exact repeat
            seqs.push_back(seqs[static_cast<std::size_t>(k / 2)]);
            continue;
        }
        std::string seq = root;
        // For 60 taxa and a Change of 0.05 the rate climbs from 0.005 to 0.05. The maximum keeps a
        // single taxon from dividing by zero.
        const double p = c.Change * (0.1 + 0.9 * k / std::max(c.Taxa - 1, 1));
        for (char& ch : seq) {
            // One draw settles both questions. With odd letters in use the first 0.01 of the range
            // goes to them, so a taxon whose rate is below that gets no ordinary changes. A picked
            // letter may also equal the old one.
            const double u = Ran1(r);
            if (!odd.empty() && u < 0.01)
                ch = pick(odd);
            else if (u < p)
                ch = pick(letters);
        }
        seqs.push_back(std::move(seq));
    }
    return seqs;
}

// The chain as it is defined: from the first sequence on, the nearest of the
// rest follows (the first of equals in the order so far), counted site by
// site over the sites where both hold a residue, case ignored.
std::int64_t PlainDifferences(const std::string& x, const std::string& y) {
    // Only gaps and missing sites are left out. An ambiguity code is compared as a letter, so N
    // against A counts as a difference.
    const auto residue = [](char c) { return c != '-' && c != '?'; };
    std::int64_t count = 0;
    // Runs over the length of x, so y must be at least as long.
    for (std::size_t s = 0; s < x.size(); ++s)
        if (residue(x[s]) && residue(y[s]) && UpperChar(x[s]) != UpperChar(y[s]))
            ++count;
    return count;
}

std::vector<std::int32_t> PlainNeighbourOrder(const std::vector<std::string>& seqs) {
    const auto n = static_cast<std::int32_t>(seqs.size());
    std::vector<std::int32_t> order(seqs.size());
    for (std::int32_t k = 0; k < n; ++k)
        order[static_cast<std::size_t>(k)] = k;
    const auto differences = [&](std::int32_t a, std::int32_t b) {
        return PlainDifferences(seqs[static_cast<std::size_t>(a)],
                                seqs[static_cast<std::size_t>(b)]);
    };
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        std::int32_t best = i + 1;
        // The strict comparison keeps the earlier of two equally near sequences.
        for (std::int32_t j = i + 2; j < n; ++j)
            if (differences(order[static_cast<std::size_t>(i)],
                            order[static_cast<std::size_t>(j)]) <
                differences(order[static_cast<std::size_t>(i)],
                            order[static_cast<std::size_t>(best)]))
                best = j;
        // A swap and not a shift: the sequence pushed out takes the place of the chosen one, which
        // decides who comes first in later ties. A version that moved the rest up by one would
        // give another chain.
        std::swap(order[static_cast<std::size_t>(i + 1)], order[static_cast<std::size_t>(best)]);
    }
    return order;
}

class NeighbourChain : public ::testing::TestWithParam<TChainCase> {};

TEST_P(NeighbourChain, IsTheNearestNeighbourChain) {
    const std::vector<std::string> seqs = ChainAlignment(GetParam());
    const THKYModel model(false, 4, 0.0L);
    std::vector<std::int32_t> order;
    // The chain is compared as a whole, so a tie broken differently fails just like a wrong count.
    model.MakeNeighbourOrder(seqs, order);
    EXPECT_EQ(order, PlainNeighbourOrder(seqs));
}

// Close and divergent nucleotides over more than one counting block of
// 2,048 sites; proteins (five bits a letter); one residue letter in either
// case with gaps (only the gaps tell apart); a length that ends inside a
// word; more sequences than the pair table may hold for their few sites
// (counted pair by pair).
const TChainCase ChainCases[] = {
    {"CloseNucleotides", "ACGT", "-?NRYacgt", 60, 4100, 0.05},
    {"DivergentNucleotides", "ACGT", "-?NRYKMacgtn", 80, 2500, 0.6},
    {"Proteins", "ACDEFGHIKLMNPQRSTVWY", "-?XBZacdw", 45, 700, 0.3},
    {"OneLetter", "A", "-?a", 40, 300, 0.0},
    {"ShortRows", "ACGT", "-", 12, 67, 0.4},
    {"ManyShortRows", "ACGT", "-?N", 150, 100, 0.3},
};

INSTANTIATE_TEST_SUITE_P(Generated, NeighbourChain, ::testing::ValuesIn(ChainCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The words also become part of the test names below, so they may hold only letters, digits and
// underscores.
void PrintTo(TBitCounter counter, std::ostream* out) {
    *out << (counter == TBitCounter::Lanes      ? "Lanes"
             : counter == TBitCounter::Popcount ? "Popcount"
                                                : "Vector512");
}

// Every way of counting bits gives each pair's plain count, in the pair
// table, pair by pair, and pair by pair with a limit (stopping at or after
// it, never below it).
class BitPlaneCounts : public ::testing::TestWithParam<std::tuple<TChainCase, TBitCounter>> {};

TEST_P(BitPlaneCounts, AreThePlainCountsOfEveryPair) {
    const auto& [chain, counter] = GetParam();
    // Asked before the planes are built, since whether a counter can be used depends on the
    // processor the tests run on.
    if (!TResidueBitPlanes::Supports(counter))
        GTEST_SKIP() << "this processor has no such bit count";
    const std::vector<std::string> seqs = ChainAlignment(chain);
    const TResidueBitPlanes planes(seqs, counter);
    // Makes sure that the requested counter is in use; a quiet change to another one would leave
    // it untested.
    ASSERT_EQ(planes.Counter(), counter);
    const std::vector<std::int32_t> table = planes.PairDifferences();
    ASSERT_EQ(table.size(), seqs.size() * (seqs.size() - 1) / 2);
    for (std::size_t i = 1; i < seqs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const std::int64_t want = PlainDifferences(seqs[i], seqs[j]);
            // The table holds each pair once, with the larger index first: pair (3, 1) is at 3 * 2
            // / 2 + 1 = 4.
            ASSERT_EQ(table[i * (i - 1) / 2 + j], want) << i << " " << j;
            ASSERT_EQ(planes.Differences(i, j), want) << i << " " << j;
            // The order of the two sequences must not matter, and a limit one above the true count
            // cannot be reached, so the count must be complete.
            ASSERT_EQ(planes.Differences(j, i, want + 1), want) << i << " " << j;
            // A count of 9 gives a limit of 4, and any answer from 4 to 9 is right, depending on
            // where the counting stops. For equal sequences both are 0.
            const std::int64_t limit = want / 2;
            const std::int64_t stopped = planes.Differences(i, j, limit);
            ASSERT_GE(stopped, limit) << i << " " << j;
            ASSERT_LE(stopped, want) << i << " " << j;
        }
}

INSTANTIATE_TEST_SUITE_P(Generated, BitPlaneCounts,
                         ::testing::Combine(::testing::ValuesIn(ChainCases),
                                            ::testing::Values(TBitCounter::Lanes,
                                                              TBitCounter::Popcount,
                                                              TBitCounter::Vector512)),
                         [](const auto& info) {
                             // Joins the two parameters to a name such as Proteins_Lanes, so that
                             // every combination can be run by itself.
                             std::ostringstream name;
                             name << std::get<0>(info.param).Name << "_";
                             PrintTo(std::get<1>(info.param), &name);
                             return name.str();
                         });

TEST(MLGammaModel, GammaShapeStepsStayInBoundsAndNeverLowerTheLikelihood) {
    const std::string a = "AAAAAAAAAAAAAAAAAACGTACGTACGTTGCATGCACGTAAAAAAAAAA";
    const std::string b = "AAAAAAAAAAAAAAAAAAGTACTTCAGGTAGCTCATGATCGAAAAAAAAA";
    THKYModel hky(false, 4, 0.0L);
    hky.SetParamsFromSeqs(std::vector<std::string>{a, b});
    // Two starts lie close to the bounds 0.05 and 200, where a step could overshoot, and one lies
    // well between them.
    for (const long double start : {0.06L, 1.0L, 150.0L}) {
        hky.Gamma = start;
        // The shape was assigned directly, so the rates must be brought into line before the tree
        // computes its likelihood.
        hky.UpdateRates();
        test::TPairTree tree(hky, a, b, 0.5L);
        for (int step = 0; step < 10; ++step) {
            const long double before = tree.GetLogLikelihood();
            hky.OptimizeGamma(tree);
            // Equality is allowed, because a step that finds nothing better has to leave the shape
            // where it was.
            EXPECT_GE(tree.GetLogLikelihood(), before);
            EXPECT_GE(hky.Gamma, 0.05L);
            EXPECT_LE(hky.Gamma, 200.0L);
        }
    }
    // One category or a fixed shape: nothing moves.
    THKYModel fixed(false, 4, 0.9L);
    fixed.SetParamsFromSeqs(std::vector<std::string>{a, b});
    fixed.UpdateRates();
    test::TPairTree tree(fixed, a, b, 0.5L);
    fixed.OptimizeGamma(tree);
    EXPECT_EQ(fixed.Gamma, 0.9L);
}

TEST(MLGammaModel, GetInfoSuffixes) {
    struct Case {
        bool invar;
        std::int32_t rates;
        std::string name, full;
    };
    const std::vector<Case> cases = {{true, 4, "+G+I", " (+G+I)"},
                                     {false, 4, "+G", " (+G)"},
                                     {true, 1, "+I", " (+I)"},
                                     {false, 1, "kept", "kept too"}};
    for (const Case& c : cases) {
        TJCModel jc(c.invar, c.rates, 0.0L);
        TModelInfo info;
        // Filled with values that differ from the expected ones, so that a field left untouched
        // shows. The names must survive when there is no suffix to write.
        info.ModelName = "kept";
        info.FullName = "kept too";
        info.LnL = -5.0;
        info.Freq[7] = 1.0;
        // The qualified call runs the shared base version and not the model's own, so the names
        // hold nothing but the suffix.
        jc.TGammaRateVariationModel::GetInfo(&info);
        EXPECT_EQ(info.ModelName, c.name);
        EXPECT_EQ(info.FullName, c.full);
        EXPECT_EQ(info.LnL, 0.0);
        EXPECT_EQ(info.Freq[7], 0.0);
        EXPECT_EQ(info.NoOfRates, c.rates);
    }
    TJCModel jc(false, 1, 0.0L);
    jc.GetInfo(nullptr); // nothing happens
}

TEST(MLGammaModel, ModelBlockRoundTripsIntoAModelWithAnotherRateCount) {
    THKYModel source(true, 4, 0.0L);
    source.SetParamsFromSeqs(test::ReadFastaSeqs("dna_pairs.fas"));
    source.Precision = 1e-7L;
    source.MaxIter = 33;
    std::ostringstream out;
    source.WriteToFile(out);
    const std::string block = out.str();
    // Comes to 155 bytes. A long double takes ten bytes on file, so the four rates and the four
    // frequencies take 40 each.
    EXPECT_EQ(block.size(), 4u + 10 + 4 + 1 + 4 + 40 + 4 + 40 + 1 + 10 + 1 + 10 + 12 + 4 + 10);
    // Differs from the source in both the rate count and the invariant sites, so reading has to
    // resize the rates as well as fill them.
    THKYModel target(false, 1, 0.0L);
    std::istringstream in(block);
    ASSERT_TRUE(target.ReadFromFile(in));
    EXPECT_EQ(target.NoOfRates, 4);
    EXPECT_EQ(target.Rate, source.Rate);
    EXPECT_EQ(target.CategoryIndex.size(), 4u);
    EXPECT_EQ(target.Freq, source.Freq);
    EXPECT_EQ(target.Precision, source.Precision);
    EXPECT_EQ(target.MaxIter, 33);
    EXPECT_TRUE(target.UseInvar);
    EXPECT_EQ(target.Invar, source.Invar);
    EXPECT_EQ(target.FixedGamma, source.FixedGamma);
    EXPECT_EQ(target.Gamma, source.Gamma);
    EXPECT_EQ(target.NoOfConstSites, source.NoOfConstSites);
    EXPECT_EQ(target.NoOfObservations, source.NoOfObservations);
    EXPECT_EQ(target.NoOfCompleteSites, source.NoOfCompleteSites);
    EXPECT_EQ(target.Kappa, source.Kappa);
}

TEST(MLGammaModel, HostileBlocksReadFalseWithoutAllocatingAndChangeNothing) {
    // Writes the head of a model block up to the number of states. It holds one rate whatever
    // count it announces, and no frequencies follow.
    auto block = [](std::int32_t rates, std::int32_t states, std::uint8_t type) {
        std::ostringstream out;
        WriteInt32(out, 1);
        WriteExtended(out, 1e-6L);
        WriteInt32(out, 20);
        WriteUInt8(out, type);
        WriteInt32(out, rates);
        WriteExtended(out, 1.0L);
        WriteInt32(out, states);
        return out.str();
    };
    TJCModel model(false, 1, 0.0L);
    // In turn: a count far too large to allocate, a negative count, 20 states for a model of four,
    // another type byte, and a block that is valid as far as it goes but ends early.
    const std::vector<std::string> hostile = {block(2000000000, 4, 0), block(-3, 4, 0),
                                              block(1, 20, 0), block(1, 4, 1),
                                              block(1, 4, 0) /* ends before the frequencies */};
    for (const std::string& b : hostile) {
        std::istringstream in(b);
        EXPECT_FALSE(model.ReadFromFile(in));
        // The sizes are checked after each block, since a partly applied one would also spoil the
        // reads that follow.
        EXPECT_EQ(model.NoOfRates, 1);
        EXPECT_EQ(model.Rate.size(), 1u);
        EXPECT_EQ(model.Freq.size(), 4u);
    }
}

TEST(MLGammaModel, ExtendedValuesKeepEveryBitThroughTheTenByteForm) {
    const std::vector<long double> values = {0.0L,
                                             -0.0L,
                                             1.0L,
                                             -2.5L,
                                             1e-6L,
                                             0.1L,
                                             std::numeric_limits<long double>::max(),
                                             std::numeric_limits<long double>::denorm_min(),
                                             std::numeric_limits<long double>::min() / 3,
                                             std::numeric_limits<long double>::infinity()};
    std::ostringstream out;
    for (const long double v : values)
        WriteExtended(out, v);
    // Written last and checked apart from the others, because NaN does not equal itself.
    WriteExtended(out, std::numeric_limits<long double>::quiet_NaN());
    const std::string bytes = out.str();
    // Ten values and the NaN make 110 bytes. The value 1.0 is the third, so its bytes start at 20;
    // they are given with their length because a plain literal would end at the first zero byte.
    ASSERT_EQ(bytes.size(), 10 * (values.size() + 1));
    // 1.0: significand 0x8000000000000000, exponent 16383.
    EXPECT_EQ(bytes.substr(20, 10), std::string("\0\0\0\0\0\0\0\x80\xff\x3f", 10));
    std::istringstream in(bytes);
    TBinaryReader reader(in, "values");
    for (const long double v : values) {
        const long double back = reader.ReadExtended();
        EXPECT_EQ(back, v);
        // Minus zero equals zero, so only the sign bit shows that the sign came back too.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    EXPECT_TRUE(std::isnan(reader.ReadExtended()));
}

TEST(MLGammaModel, SetGammaMovesTheRatesAndReleasesAFixedShapeOutsideItsRange) {
    THKYModel one(false, 1, 0.0L);
    one.SetGamma(0.3L);
    EXPECT_EQ(one.Gamma, 0.0L); // one rate category: nothing
    THKYModel m(false, 4, 0.8L);
    EXPECT_TRUE(m.FixedGamma);
    // Within the range the shape moves and stays fixed; 250, above the upper bound of 200, turns
    // the flag off.
    m.SetGamma(0.4L);
    std::vector<long double> expected(4);
    ComputeDiscreteGammaRates(4, expected, 0.4L);
    EXPECT_EQ(m.Rate, expected);
    EXPECT_TRUE(m.FixedGamma);
    m.SetGamma(250.0L);
    EXPECT_FALSE(m.FixedGamma);
    THKYModel kept(false, 4, 0.8L);
    const std::vector<long double> before = kept.Rate;
    EXPECT_THROW(kept.SetGamma(-1.0L), Exception);
    // NaN fails every ordered comparison, so a plain test for values below zero would let it
    // through. After either exception the shape and the rates must be as before.
    EXPECT_THROW(kept.SetGamma(std::numeric_limits<long double>::quiet_NaN()), Exception);
    EXPECT_EQ(kept.Gamma, 0.8L);
    EXPECT_EQ(kept.Rate, before);
}

TEST(MLGammaModel, SetGammaFromRatesFindsTheShapeOfTheRates) {
    THKYModel m(false, 4, 0.0L);
    // Writes the rates behind the model's back, so the shape has to be found from them and cannot
    // simply be read from Gamma.
    ComputeDiscreteGammaRates(4, m.Rate, 0.7L);
    m.SetGammaFromRates();
    EXPECT_NEAR(static_cast<double>(m.Gamma), 0.7, 1e-3);
    // Equal rates fit the largest shape, clamped to 200.
    std::fill(m.Rate.begin(), m.Rate.end(), 1.0L);
    m.SetGammaFromRates();
    EXPECT_LE(m.Gamma, 200.0L);
    EXPECT_GE(m.Gamma, 0.05L);
}

} // namespace
} // namespace zelk
