// The ML analyzer: the initial tree chosen by the usable sites and the
// distances by the coverage, starting branch lengths, the settings, and the
// copy.
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "tests/likelihood/MLTreeFixtures.h"
#include "trees/MMinEvolution.h"
#include "trees/MNeighborJoining.h"

namespace zelk::test {
namespace {

// Returned as the base class pointer that the analyzer's constructor takes. The model gets its
// parameters from the same sequences first, since the analyzer takes ownership of it afterwards.
std::unique_ptr<TGammaRateVariationModel> Hky(const std::vector<std::string>& seqs) {
    auto m = std::make_unique<THKYModel>(false, 1, 0.0L);
    m->SetParamsFromSeqs(seqs);
    return m;
}

// Without a tree the analyzer starts with none of its own and has to build one. A processor count
// of -1 stands for an unknown number, which the thread test relies on. The seed is fixed so that
// repeated runs make the same random choices.
std::unique_ptr<TMLTreeAnalyzer> MakeAnalyzer(const std::vector<std::string>& seqs,
                                              std::unique_ptr<TTreeData> tree = nullptr,
                                              std::int32_t processors = 2) {
    TMLAnalyzerSettings settings;
    settings.ProcessorCount = processors;
    settings.RandomSeed = 11;
    return std::make_unique<TMLTreeAnalyzer>(seqs, std::move(tree), Hky(seqs), std::move(settings));
}

// The distances the analyzer's starting model gives: ML distances or
// proportions of differences.
TSquareMatrix StartDistances(const std::vector<std::string>& seqs, bool ml) {
    // Built apart from the analyzer's own model: Hky passes 1 as the second argument, this one 4.
    // The expected trees are compared with exact equality, so these distances must come out the
    // same to the last bit as those the analyzer starts from.
    THKYModel start(false, 4, 0.0L);
    start.SetParamsFromSeqs(seqs);
    start.NoOfThreads = 2;
    const auto n = static_cast<std::int32_t>(seqs.size());
    TSquareMatrix d = NewSquareMatrix(n);
    const bool complete =
        ml ? start.ComputeDistMatrix(seqs, d, false) : start.ComputePDistMatrix(seqs, d);
    // A false return means some pairs got no distance. The gaps in the matrix are filled before a
    // tree builder reads it.
    if (!complete)
        FillMissingDistances(d, n);
    return d;
}

// Which builder's tree is expected. Both means the two trees were made and the better one was kept
// after a fit, so either topology is acceptable.
enum class TBuilt { NJ, LambdaNJ, Both };

const char* BuiltName(TBuilt b) {
    return b == TBuilt::NJ ? "NJ" : b == TBuilt::LambdaNJ ? "lambda" : "both";
}

struct TSitesCase {
    std::int32_t Sites;
    TBuilt Expected;
};

// GoogleTest finds this overload by argument lookup and prints the case with it when a test fails,
// in place of the raw bytes of the struct.
void PrintTo(const TSitesCase& c, std::ostream* os) {
    *os << c.Sites << " sites";
}

class InitialTreeBySites : public ::testing::TestWithParam<TSitesCase> {};

// Method 4: the lambda tree below 500 usable sites, neighbour joining from
// 2,000, both in between (the better of the two, fitted: the only path that
// writes standard errors into the initial tree).
TEST_P(InitialTreeBySites, FollowsTheUsableSites) {
    // For 499 sites the expected tree is the lambda tree on proportions of differences. For 500 it
    // is either tree on the same kind of distances, for 1,999 either tree on ML distances, and for
    // 2,000 the plain neighbour joining tree on ML distances.
    const TSitesCase& c = GetParam();
    const auto seqs = RandomAlignment(8, c.Sites, "ACGT", 21, 0.7);
    auto a = MakeAnalyzer(seqs);
    a->Initialize(4);
    ASSERT_TRUE(a->InitTree);
    const TTreeData& got = *a->InitTree;
    // Standard errors in the initial tree reveal that the fitted path ran. This tells Both from
    // the other two outcomes, which the topology alone could not do.
    EXPECT_EQ(got.isSE(), c.Expected == TBuilt::Both) << BuiltName(c.Expected);
    // Complete data: ML distances from 1,000 sites.
    TSquareMatrix d = StartDistances(seqs, c.Sites >= 1000);
    TTreeData nj(8, true, false, false), lambda(8, true, false, false);
    MakeNJTree(nj, d);
    MakeLambdaNJTree(lambda, d);
    // A tree straight from one builder must match that builder's lengths exactly. After a fit the
    // lengths have changed, so in the last branch the topology is all that can be compared.
    if (c.Expected == TBuilt::NJ) {
        EXPECT_EQ(got.BLens(), nj.BLens());
    } else if (c.Expected == TBuilt::LambdaNJ)
        EXPECT_EQ(got.BLens(), lambda.BLens());
    else {
        EXPECT_TRUE(got.IsSameTopology(nj) || got.IsSameTopology(lambda));
    }
    EXPECT_NE(nj.BLens(), lambda.BLens()); // the lengths tell the builders apart
}

// The cases sit on both sides of each limit: 499 and 500 around the lower one, 1,999 and 2,000
// around the upper one. A comparison that is off by one therefore fails.
INSTANTIATE_TEST_SUITE_P(Sites, InitialTreeBySites,
                         ::testing::Values(TSitesCase{499, TBuilt::LambdaNJ},
                                           TSitesCase{500, TBuilt::Both},
                                           TSitesCase{1999, TBuilt::Both},
                                           TSitesCase{2000, TBuilt::NJ}),
                         [](const auto& info) { return std::to_string(info.param.Sites); });

// Coverage is one minus GapCells over 20 x Sites. With 1,000 sites there are 20,000 cells, so
// 1,000 gaps give 0.95 and 1,020 give 0.949.
struct TCoverageCase {
    std::int32_t Sites;
    std::int32_t GapCells; // of 20 x sites
    bool MLDistances;
};

void PrintTo(const TCoverageCase& c, std::ostream* os) {
    *os << c.Sites << " sites, " << c.GapCells << " gaps";
}

class StartDistancesByCoverage : public ::testing::TestWithParam<TCoverageCase> {};

// ML start distances only at an average coverage of 0.95 and 1,000 usable
// sites or more.
TEST_P(StartDistancesByCoverage, FollowTheCoverageAndTheUsableSites) {
    const TCoverageCase& c = GetParam();
    auto seqs = RandomAlignment(20, c.Sites, "ACGT", 5, 0.75);
    // Gaps go down sequences 1 to 19 and then on to the next site, so no cell is hit twice and the
    // count is exact. With 1,000 gaps, sites 0 to 51 take 988 and site 52 the last 12. Sequence 0
    // stays complete, so every site still holds a letter.
    for (std::int32_t k = 0; k < c.GapCells; ++k)
        seqs[static_cast<std::size_t>(1 + k % 19)][static_cast<std::size_t>(k / 19)] = '-';
    auto a = MakeAnalyzer(seqs);
    // Used in the failure message alone; the expected kind of distances comes from the case.
    const long double coverage = a->Model->AverageCoverage(seqs);
    a->Initialize(0);
    TSquareMatrix d = StartDistances(seqs, c.MLDistances);
    TTreeData nj(20, true, false, false);
    MakeNJTree(nj, d);
    EXPECT_EQ(a->InitTree->BLens(), nj.BLens()) << static_cast<double>(coverage);
}

// The first two cases keep 1,000 sites and move the coverage across its limit. The third has full
// coverage and one site too few, so the site limit is tested by itself.
INSTANTIATE_TEST_SUITE_P(Coverage, StartDistancesByCoverage,
                         ::testing::Values(TCoverageCase{1000, 1000, true},  // coverage 0.95
                                           TCoverageCase{1000, 1020, false}, // 0.949
                                           TCoverageCase{999, 0, false}),    // complete, 999 sites
                         [](const auto& info) { return "c" + std::to_string(info.index); });

// MakeAnalyzer sets just the processor count and the seed, so the other settings read here are the
// defaults. The sampling times hold one zero for each of the five sequences.
TEST(MLTreeAnalyzer, CreationDefaultsAndAnUnknownMethodBuildsNoTree) {
    const auto seqs = RandomAlignment(5, 40, "ACGT", 2);
    auto a = MakeAnalyzer(seqs);
    EXPECT_FALSE(a->GetIsUserSuppliedTree());
    EXPECT_EQ(a->Settings().InitialTreeOption, 4);
    EXPECT_EQ(a->Settings().NoOfRates, 5);
    EXPECT_EQ(a->Settings().SearchLevel, 2);
    EXPECT_EQ(a->Settings().MaxIter, 20);
    EXPECT_EQ(a->Settings().DeltaL, 1e-6L);
    EXPECT_EQ(a->Settings().BLenFilter, 3.5L);
    EXPECT_EQ(a->Settings().GlobalClockLevel, 2);
    EXPECT_EQ(a->Settings().SamplingTimes, std::vector<long double>(5, 0.0L));
    EXPECT_EQ(a->GetNoOfSites(), 40);
    EXPECT_EQ(a->GetLogLikelihood(), 0.0L);
    // An unknown method still leaves a tree object behind, but an unbuilt one: the four internal
    // nodes of five sequences all read {0, 0} and the lengths sum to zero.
    a->Initialize(7);
    ASSERT_TRUE(a->HasInitTree());
    EXPECT_EQ(a->InitTree->SBL(), 0.0);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a->InitTree->GetNode(i), (TNodePair{0, 0}));
    }
}

TEST(MLTreeAnalyzer, ThreadsAreLoweredToTheProcessorsAndNeverUnknownOnTheTree) {
    const auto seqs = RandomAlignment(5, 40, "ACGT", 2);
    auto eight = MakeAnalyzer(seqs, nullptr, 8);
    // Asking for 64 threads with 8 known processors gives 8.
    eight->SetNoOfThreads(64);
    EXPECT_EQ(eight->GetNoOfThreads(), 8);
    // With an unknown processor count the analyzer goes on reporting -1, while the likelihood tree
    // needs a real number and gets 2.
    auto unknown = MakeAnalyzer(seqs, nullptr, -1);
    EXPECT_EQ(unknown->GetNoOfThreads(), -1);
    EXPECT_EQ(unknown->TreeThreadCount(), 2);
    unknown->Initialize(0);
    unknown->CreateMLTree();
    EXPECT_EQ(unknown->MLTree->NoOfThreads, 2);
    // There is no known limit to lower 64 to, so it is accepted as it is. It must also reach the
    // likelihood tree that already exists, not just trees made later.
    unknown->SetNoOfThreads(64);
    EXPECT_EQ(unknown->GetNoOfThreads(), 64);
    EXPECT_EQ(unknown->MLTree->NoOfThreads, 64);
}

// The model holds its own iteration limit and precision, so a setter that changed the analyzer's
// settings alone would leave the model iterating with the old values.
TEST(MLTreeAnalyzer, SetMaxIterAndSetDeltaLReachTheModel) {
    const auto seqs = RandomAlignment(5, 40, "ACGT", 2);
    auto a = MakeAnalyzer(seqs);
    a->SetMaxIter(7);
    a->SetDeltaL(1e-3L);
    EXPECT_EQ(a->Model->MaxIter, 7);
    EXPECT_EQ(a->Model->Precision, 1e-3L);
}

// A rooted tree of n tips has 2n - 2 branches, the root having none. For six tips these are
// branches 0 to 9, each given a support of 95.
std::unique_ptr<TTreeData> TreeWithSupports(std::int32_t n, std::uint32_t seed) {
    auto t = std::make_unique<TTreeData>(RandomTree(n, seed));
    t->SetisStats(true);
    for (std::int32_t j = 0; j < 2 * n - 2; ++j)
        t->SetStats(j, 95.0);
    return t;
}

// A tree can enter through the constructor or through SetInitTree, and the supports must be
// cleared on both ways. Otherwise they could reach the likelihood tree as Fixed flags.
TEST(MLTreeAnalyzer, AUsersSupportsAreClearedSoNoBranchIsHeldFixed) {
    const auto seqs = RandomAlignment(6, 80, "ACGT", 4);
    auto a = MakeAnalyzer(seqs, TreeWithSupports(6, 4));
    EXPECT_TRUE(a->GetIsUserSuppliedTree());
    for (std::int32_t j = 0; j < 10; ++j) {
        EXPECT_EQ(a->InitTree->GetStats(j), 0.0);
    }
    a->CreateMLTree();
    // The last node is the root, which has no branch above it, so the loop stops one short.
    for (std::size_t i = 0; i + 1 < a->MLTree->Node.size(); ++i) {
        EXPECT_FALSE(a->MLTree->Node[i]->Fixed);
    }
    auto replacement = TreeWithSupports(6, 9);
    ASSERT_TRUE(a->SetInitTree(replacement));
    // SetInitTree takes the caller's pointer by reference and empties it on success: ownership has
    // passed to the analyzer.
    EXPECT_EQ(replacement, nullptr);
    for (std::int32_t j = 0; j < 10; ++j) {
        EXPECT_EQ(a->InitTree->GetStats(j), 0.0);
    }
}

TEST(MLTreeAnalyzer, ATreeOfAnotherSizeIsIgnoredAndStaysWithTheCaller) {
    const auto seqs = RandomAlignment(10, 60, "ACGT", 3);
    auto a = MakeAnalyzer(seqs, std::make_unique<TTreeData>(RandomTree(10, 3)));
    // The raw pointer checks identity, so a refused call may not even swap in an equal copy. The
    // caller's pointer must stay filled, as the nine-tip tree still belongs to the caller.
    const TTreeData* before = a->InitTree.get();
    auto nine = std::make_unique<TTreeData>(RandomTree(9, 3));
    EXPECT_FALSE(a->SetInitTree(nine));
    EXPECT_NE(nine, nullptr);
    EXPECT_EQ(a->InitTree.get(), before);
}

TEST(MLTreeAnalyzer, UserLengthsAreReplacedByStartingLengthsAndKeptBySetInitTreeAlone) {
    const auto seqs = RandomAlignment(6, 200, "ACGT", 8, 0.8);
    auto tree = std::make_unique<TTreeData>(RandomTree(6, 8));
    // The same odd length on all ten branches serves as a marker: any branch that still reads
    // 0.777 later was not recomputed.
    for (std::int32_t j = 0; j < 10; ++j)
        tree->SetBLen(j, 0.777);
    auto kept = std::make_unique<TTreeData>(*tree);
    auto a = MakeAnalyzer(seqs);
    ASSERT_TRUE(a->SetInitTree(kept));
    EXPECT_EQ(a->InitTree->GetBLen(3), 0.777); // a positive sum is kept
    a->CreateMLTree();
    for (std::int32_t j = 0; j < 10; ++j) {
        EXPECT_NE(a->InitTree->GetBLen(j), 0.777);
    }
    // A tree without lengths gets starting lengths at once.
    auto bare = std::make_unique<TTreeData>(RandomTree(6, 8));
    // Zero on every branch makes the sum of lengths zero, which is what SetInitTree takes as a
    // tree without lengths. No CreateMLTree call is needed here, unlike above.
    for (std::int32_t j = 0; j < 10; ++j)
        bare->SetBLen(j, 0.0);
    auto b = MakeAnalyzer(seqs);
    ASSERT_TRUE(b->SetInitTree(bare));
    EXPECT_GT(b->InitTree->SBL(), 0.0);
}

// A model whose likelihood does not depend on the branch lengths: every
// transition matrix is the equilibrium one.
class TFlatModel : public TGammaRateVariationModel {
public:
    TFlatModel() : TGammaRateVariationModel(false, 1, 0.0L) {
        NoOfStates = 4;
        Freq.assign(4, 0.25L);
    }
    // The branch length is ignored. A site with six plain bases has likelihood 0.25 to the sixth
    // power, about 0.000244, whatever the lengths are, so two sets of lengths on one topology tie.
    void ComputeProbMatrix(TExtendedMatrix& p, long double) override {
        for (std::int32_t i = 0; i < 4; ++i)
            for (std::int32_t j = 0; j < 4; ++j)
                p[i][j] = 0.25L;
    }
    // The gamma form gives the same matrix, so the tie holds whichever of the two functions the
    // likelihood code calls.
    void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) override {
        ComputeProbMatrix(p, t);
    }
};

TEST(MLTreeAnalyzer, LeastSquaresLengthsAreKeptWhenTheirLikelihoodTiesParsimonys) {
    const auto seqs = RandomAlignment(6, 120, "ACGT", 13, 0.6);
    const TTreeData topology = RandomTree(6, 13);
    auto model = std::make_unique<TFlatModel>();
    model->SetParamsFromSeqs(seqs);
    // A second model of the same class, because the first is moved into the analyzer and the
    // expected distances are computed outside it.
    TFlatModel reference;
    reference.SetParamsFromSeqs(seqs);
    TMLTreeAnalyzer a(seqs, std::make_unique<TTreeData>(topology), std::move(model), SettingsOf(1));
    a.MakeInitialBLens();
    // The least-squares lengths of the same topology on the model's distances.
    TTreeData ols = topology;
    TSquareMatrix d = NewSquareMatrix(6);
    if (!reference.ComputeDistMatrix(seqs, d, true))
        FillMissingDistances(d, 6);
    OLSBranchLengths(ols, d);
    // Least squares can give a negative length, which is no valid branch length, so the expected
    // value is cut off at zero. With a tie in likelihood, parsimony lengths would show up here as
    // a mismatch.
    for (std::int32_t j = 0; j < 10; ++j) {
        EXPECT_EQ(a.InitTree->GetBLen(j), std::max(0.0, ols.GetBLen(j))) << j;
    }
}

TEST(MLTreeAnalyzer, AssignCopiesDeeplyAndKeepsTheModelsClass) {
    const auto seqs = RandomAlignment(6, 150, "ACGT", 17, 0.8);
    auto gtr = std::make_unique<TGTRModel>(false, 4, 0.0L);
    gtr->SetParamsFromSeqs(seqs);
    TMLTreeAnalyzer source(seqs, std::make_unique<TTreeData>(RandomTree(6, 17)), std::move(gtr),
                           SettingsOf(2, [&](TMLAnalyzerSettings& s) {
                               s.BLenFilter = 2.0L;
                               s.NoOfRates = 4;
                           }));
    source.SeqNames = {"a", "b", "c", "d", "e", "f"};
    for (int k = 0; k < 3; ++k) {
        TModelInfo info;
        info.ModelName = "M" + std::to_string(k);
        info.LnL = -100.0 - k;
        source.ModelList.Add(info);
    }
    // The source is fitted before the copy, so there is a tree and a likelihood to carry over.
    ASSERT_TRUE(source.Optimize());
    // The target starts with another model class, no tree and other settings. The equalities below
    // can then hold only if Assign brought the values across.
    TMLTreeAnalyzer copy(seqs, nullptr, Hky(seqs), SettingsOf(2));
    copy.Assign(source);
    // typeid on a reference to a polymorphic base gives the class of the object itself, so a copy
    // cut down to the base class would be noticed.
    const TGammaRateVariationModel& copied = *copy.Model;
    EXPECT_EQ(typeid(copied), typeid(TGTRModel));
    EXPECT_NE(copy.Model.get(), source.Model.get());
    EXPECT_EQ(copy.MLTree->Model, copy.Model.get()); // the tree reads the copy's own model
    EXPECT_EQ(copy.GetLogLikelihood(), source.GetLogLikelihood());
    EXPECT_EQ(copy.SeqNames, source.SeqNames);
    EXPECT_EQ(copy.Settings().NoOfRates, 4);
    EXPECT_EQ(copy.Settings().BLenFilter, 2.0L);
    ASSERT_EQ(copy.ModelList.Count(), 3);
    for (std::int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(copy.ModelList.GetModelInfo(k).ModelName,
                  source.ModelList.GetModelInfo(k).ModelName);
        // Equal names at different addresses: the copy owns its list entries and does not share
        // the source's.
        EXPECT_NE(&copy.ModelList.GetModelInfo(k), &source.ModelList.GetModelInfo(k));
    }
    // The copy lives on when the source changes.
    source.Model->Gamma = 3.0L;
    // The source's model is changed and its tree destroyed before the copy computes again. The
    // transition matrices are rebuilt first so that the likelihood comes from the copy's own model
    // and not from stored matrices. A small tolerance allows for rounding against the stored
    // value.
    source.MLTree.reset();
    copy.MLTree->UpdateProbMatrices();
    EXPECT_NEAR(static_cast<double>(copy.MLTree->ComputeLogLikelihood()),
                static_cast<double>(copy.GetLogLikelihood()), 1e-6);
}

TEST(MLTreeAnalyzer, TooFewSequencesOrAnUnalignedListAreRefused) {
    const std::vector<std::string> two = {"ACGT", "ACGA"};
    EXPECT_THROW(TMLTreeAnalyzer(two, nullptr, Hky(two), SettingsOf(2)), Exception);
    const std::vector<std::string> three = {"ACGT", "ACGA", "ACG"};
    // The model is made outside the check and gets no parameters from the unequal sequences, so an
    // exception from that step cannot pass for the analyzer's refusal. Three sequences are enough
    // in number; the third is one letter short.
    auto m = std::make_unique<THKYModel>(false, 1, 0.0L);
    EXPECT_THROW(TMLTreeAnalyzer(three, nullptr, std::move(m), SettingsOf(2)), Exception);
}

// Data whose every site is a gap or missing in every sequence would fit with
// log likelihood 0 on any tree: they are refused with what is wrong, and a
// single letter that tells something (an ambiguity code too) is enough.
struct TNoDataCase {
    // Also used as the GoogleTest case name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* Name;
    bool Protein;
    std::vector<std::string> Seqs;
    bool Refused;
};

void PrintTo(const TNoDataCase& c, std::ostream* os) {
    *os << c.Name;
}

class AnalyzerData : public ::testing::TestWithParam<TNoDataCase> {};

TEST_P(AnalyzerData, WithoutASiteHoldingDataAreRefused) {
    const TNoDataCase& c = GetParam();
    std::unique_ptr<TGammaRateVariationModel> model;
    if (c.Protein)
        model = std::make_unique<TWAGModel>(false, false, 1, 0.0L);
    else
        model = std::make_unique<THKYModel>(false, 1, 0.0L);
    if (!c.Refused) {
        EXPECT_NO_THROW(TMLTreeAnalyzer(c.Seqs, nullptr, std::move(model), SettingsOf(2)));
        return;
    }
    // Caught by hand because the wording is checked too, and it differs between nucleotides and
    // amino acids. ADD_FAILURE reports the case in which nothing is thrown.
    try {
        TMLTreeAnalyzer a(c.Seqs, nullptr, std::move(model), SettingsOf(2));
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), std::string("No site of the data holds ") +
                                   (c.Protein ? "an amino acid" : "a nucleotide") +
                                   ": every site is a gap or missing data in every sequence.");
    }
}

// Gaps, question marks and N in either case count as no data, and so do X and B in proteins. The
// nucleotide code r still narrows the base to A or G, so that one letter makes the data
// acceptable, as do a single u or w in lower case.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzerData,
    ::testing::Values(TNoDataCase{"gaps", false, {"----", "----", "----"}, true},
                      TNoDataCase{"gaps_and_missing", false, {"-N?-", "nn--", "??.N"}, true},
                      TNoDataCase{"one_ambiguity_code", false, {"-N?-", "nn-r", "??.N"}, false},
                      TNoDataCase{"one_base", false, {"----", "--u-", "----"}, false},
                      TNoDataCase{"protein_x_and_gaps", true, {"X-X", "--x", "?-B"}, true},
                      TNoDataCase{"protein_one_residue", true, {"X-X", "--w", "?--"}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The list grows as B, then B D, then A B D, then A B C D. The second call has an index equal to
// the count and so appends. With four entries 4 would still be valid, so 5 is the first index
// refused, and a refused call leaves the count alone.
TEST(ModelList, InsertPutsAnEntryBeforeAnyIndexUpToTheEndAndRefusesBeyond) {
    auto info = [](const char* name) {
        TModelInfo m;
        m.ModelName = name;
        return m;
    };
    TModelList list;
    list.Insert(0, info("B"));
    list.Insert(1, info("D"));
    list.Insert(0, info("A"));
    list.Insert(2, info("C"));
    ASSERT_EQ(list.Count(), 4);
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetModelInfo(i).ModelName, std::string(1, static_cast<char>('A' + i)));
    EXPECT_THROW(list.Insert(-1, info("X")), Exception);
    EXPECT_THROW(list.Insert(5, info("X")), Exception);
    EXPECT_EQ(list.Count(), 4);
}

} // namespace
} // namespace zelk::test
