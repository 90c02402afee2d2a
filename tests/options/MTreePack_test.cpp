/*
 * Drives TTreePack, an ordered list of tree codes with a cursor and a set of scalar parameters,
 * through its public calls. Packs are filled by hand with AddTreeType or from dialog rows with
 * SetupFromSettings, then judged by their codes, their texts and their stream block. Held turns
 * the slots into a vector, so a test compares both the codes and their order. Tests that need a
 * bootstrap seed put a FixedSeeds in scope before the setup call, because the seed is taken during
 * setup.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"

namespace zelk {

namespace {

using Rows = std::vector<std::string>;

// Walks the slots by index and stops at the first ttNone, so it works on a const pack and leaves
// the cursor alone. The bound is tested before the slot is read, because a full pack has no ttNone
// to stop at.
std::vector<TTreeType> Held(const TTreePack& p) {
    std::vector<TTreeType> held;
    for (std::int32_t i = 0; i < TTreePack::MaxTreeTypes && p.TreeType(i) != ttNone; ++i)
        held.push_back(p.TreeType(i));
    return held;
}

// Makes each seed request answer the same number while the object lives. With FixedSeeds(77), a
// pack set up with a bootstrap test reports RandSeed 77.
class FixedSeeds {
public:
    explicit FixedSeeds(std::int32_t AValue) : FSource([AValue](std::int32_t) { return AValue; }) {}

private:
    // Has to stay above FInstalled. Members are built in the order of declaration and destroyed in
    // reverse, so the source exists before it is installed and outlives the installation.
    const TRandomSeedSource FSource;
    TPort<const TRandomSeedSource>::TScoped FInstalled{RandomSeedSourcePort(), FSource};
};

TEST(TTreePack, FreshPackDefaults) {
    const TTreePack p;
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.NameAcronym(), "None");
    EXPECT_EQ(p.TreeMethodName(), "None");
    EXPECT_EQ(p.TreeMethodCitation(), "None");
    // Unlike the other numbers, which start at -1, the number of trees starts at 1.
    EXPECT_EQ(p.MaxTrees(), 1);
    EXPECT_EQ(p.BootReps(), -1);
    EXPECT_EQ(p.RandSeed(), -1);
    EXPECT_EQ(p.SearchFactor(), -1.0);
    EXPECT_EQ(p.TestType(), ttNone);
    // With no test in the pack the name part is empty, which leaves the leading space and the
    // unset count of -1 in the text.
    EXPECT_EQ(p.TestAttributes(), " (-1 replications)");
}

TEST(TTreePack, AddTreeTypeReadModeAndCapacity) {
    TTreePack p;
    EXPECT_TRUE(p.AddTreeType(ttMP));
    EXPECT_TRUE(p.AddTreeType(ttMP)); // stored twice
    EXPECT_EQ(p.Cursor(), 2);
    // Replacing changes each slot that holds the old code, not just the first.
    p.ReplaceTreeType(ttMP, ttML);
    EXPECT_EQ(Held(p), (std::vector<TTreeType>{ttML, ttML}));

    // Entering read mode does not rewind: the cursor still stands at 2 afterwards, behind the two
    // stored codes.
    p.BeginReading();
    EXPECT_FALSE(p.AddTreeType(ttNJ));
    p.ResetCursor(); // ignored in read mode
    EXPECT_EQ(p.Cursor(), 2);
    p.EndReading();
    // The rewind works only outside read mode, so reading from the start takes EndReading,
    // ResetCursor and BeginReading, in that order.
    p.ResetCursor();
    EXPECT_EQ(p.NextTreeType(), ttNone); // reading only in read mode
    p.BeginReading();
    EXPECT_EQ(p.NextTreeType(), ttML);
    EXPECT_EQ(p.NextTreeType(), ttML);
    // Behind the last stored code the answer is ttNone and the cursor stays at 2. That matters
    // after EndReading, because the next AddTreeType then appends at slot 2 and overwrites
    // nothing.
    EXPECT_EQ(p.NextTreeType(), ttNone);
    EXPECT_EQ(p.Cursor(), 2);
    p.EndReading();

    // Two codes are stored already, so filling starts at 2 and brings the pack to its eleven
    // slots.
    for (int i = 2; i < TTreePack::MaxTreeTypes; ++i)
        EXPECT_TRUE(p.AddTreeType(ttClock));
    EXPECT_FALSE(p.AddTreeType(ttGamma)); // a twelfth is refused
    EXPECT_FALSE(p.HasTreeType(ttGamma));
}

// The setter takes 0, 1, 3 and 4. The range has a hole at 2, so a plain check of lower and upper
// bound would not do.
TEST(TTreePack, MLInitialTreesMethodAcceptsOnlyKnownValues) {
    TTreePack p;
    for (const int v : {0, 1, 3, 4}) {
        p.SetMLInitialTreesMethod(v);
        EXPECT_EQ(p.MLInitialTreesMethod(), v);
    }
    for (const int v : {-1, 2, 5}) {
        try {
            p.SetMLInitialTreesMethod(v);
            // Reached only when the setter returns without raising, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << v;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid value given for TTreePack.FMLInitialTreesMethod.");
        }
    }
    // The refused values changed nothing: 4 is the last value that the first loop stored.
    EXPECT_EQ(p.MLInitialTreesMethod(), 4);
}

TEST(TTreePack, SearchAndMethodTexts) {
    TTreePack mp;
    for (const TTreeType t : {ttMP, ttMPMinMini, ttRandomAddition})
        mp.AddTreeType(t);
    // The third code here is a way to make initial trees, so it does not replace the search name.
    // It shows up in MPInitialTreesMethod instead.
    EXPECT_EQ(mp.SearchName(), "Min-Mini");
    EXPECT_EQ(mp.FullName(), "Maximum Parsimony (Min-Mini)");
    EXPECT_EQ(mp.MPInitialTreesMethod(), "Random Addition");
    EXPECT_EQ(mp.MPSearchName(), "Min-Mini");

    TTreePack me;
    for (const TTreeType t : {ttME, ttDtSearch, ttLeadingTaxon})
        me.AddTreeType(t);
    EXPECT_EQ(me.SearchName(), "Leading Taxon algorithm"); // third entry overrides
    // The same pack answers differently here: this text follows ttDtSearch and is not overridden
    // by the leading taxon code.
    EXPECT_EQ(me.MPSearchName(), "CNI");

    TTreePack nj;
    for (const TTreeType t : {ttNJ, ttBranchBound})
        nj.AddTreeType(t);
    EXPECT_EQ(nj.SearchName(), ""); // only for ME and MP
    // An empty search name also drops the parentheses that the parsimony pack shows in its full
    // name.
    EXPECT_EQ(nj.FullName(), "Neighbor-Joining");
    EXPECT_EQ(nj.NameAcronym(), "NJ");
}

// One dialog option with its "name=value" rows, and the complete state the pack should have
// afterwards. Fields that a case does not touch are listed with their defaults (-1, or 1 for
// MaxTrees), so a row that leaks into the wrong field fails the case.
struct TreeSetupCase {
    const char* Label;
    TDistTreeDlgOption Option;
    Rows Settings;
    // Compared as a vector, so the order in which setup adds the codes counts too.
    std::vector<TTreeType> Expected;
    std::int32_t BootReps;
    std::int32_t RandSeed;
    std::int32_t MaxTrees;
    double SearchFactor;
    std::int32_t SearchLevel;
    std::int32_t RandomAddReps;
    std::string TreeFile;
};

class TTreePackSetup : public ::testing::TestWithParam<TreeSetupCase> {};

TEST_P(TTreePackSetup, BuildsThePackFromRows) {
    const TreeSetupCase& c = GetParam();
    // Installed for all cases, yet those without a bootstrap test expect a seed of -1. This shows
    // that setup stores a seed only when the rows ask for a bootstrap.
    FixedSeeds seeds(77);
    TTreePack p;
    p.SetupFromSettings(c.Option, c.Settings);
    EXPECT_EQ(Held(p), c.Expected) << c.Label;
    EXPECT_EQ(p.BootReps(), c.BootReps) << c.Label;
    EXPECT_EQ(p.RandSeed(), c.RandSeed) << c.Label;
    EXPECT_EQ(p.MaxTrees(), c.MaxTrees) << c.Label;
    EXPECT_EQ(p.SearchFactor(), c.SearchFactor) << c.Label;
    EXPECT_EQ(p.SearchLevel(), c.SearchLevel) << c.Label;
    EXPECT_EQ(p.RandomAddReps(), c.RandomAddReps) << c.Label;
    EXPECT_EQ(p.TreeFile(), c.TreeFile) << c.Label;
}

// The parsimony cases show where the search level goes: with TBR, level 3 lands in SearchLevel,
// while with Min-Mini, level 2 becomes a SearchFactor of 2.0 and SearchLevel stays -1. The count
// "ten" is no number and leaves RandomAddReps at -1. Of the two file rows, the later one wins,
// giving /data/b.nwk. The distance option ignores its rows altogether, so even the 500
// replications are not stored.
INSTANTIATE_TEST_SUITE_P(
    Rows, TTreePackSetup,
    ::testing::Values(
        TreeSetupCase{"NJ with bootstrap",
                      dtdoNJTree,
                      {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=500"},
                      {ttNJ, ttInferTree, ttBootstrap},
                      500,
                      77,
                      1,
                      -1.0,
                      -1,
                      -1,
                      ""},
        TreeSetupCase{"ML with NNI",
                      dtdoMLTree,
                      {"ML Heuristic Method=Nearest-Neighbor-Interchange (NNI)",
                       "Initial Tree for ML=Make initial tree automatically (BioNJ)"},
                      {ttML, ttInferTree, ttUseInitialTree, ttBioNJ, ttNNI, ttDtSearch},
                      -1,
                      -1,
                      1,
                      -1.0,
                      -1,
                      -1,
                      ""},
        TreeSetupCase{"MP with TBR on nucleotides, bad count",
                      dtdoMPTree,
                      {"MP Search Method=Tree-Bisection-Reconnection (TBR)", "MP Search level=3",
                       "No. of Initial Trees (random addition)=ten",
                       "Max No. of Trees to Retain=100", "Substitutions Type=Nucleotide"},
                      {ttMP, ttInferTree, ttTBR, ttDtSearch, ttNucParsim},
                      -1,
                      -1,
                      100,
                      -1.0,
                      3,
                      -1,
                      ""},
        TreeSetupCase{"MP Min-Mini search factor",
                      dtdoMPTree,
                      {"MP Search Method=Min-Mini Heuristic", "MP Search level=2",
                       "Max No. of Trees to Retain=50", "Substitutions Type=Amino acid"},
                      {ttMP, ttInferTree, ttMPMinMini, ttAminoParsim},
                      -1,
                      -1,
                      50,
                      2.0,
                      -1,
                      -1,
                      ""},
        TreeSetupCase{"ancestral states on a user tree, later file row wins",
                      dtdoMLPredictLivingSeq,
                      {"Tree to Use=Use tree from file", "User Tree File=/data/a.nwk",
                       "Initial Tree File=/data/b.nwk", "Keep user tree branch lengths=Yes",
                       "Assume Molecular Clock=Yes",
                       "Double Optimize Branch Lengths=Yes (More accurate)"},
                      {ttML, ttAncState, ttPredictLivingSeq, ttUseInitialTree, ttKeepUserTreeBLens,
                       ttUserTree, ttClock, ttOptimizePreBLens},
                      -1,
                      -1,
                      1,
                      -1.0,
                      -1,
                      -1,
                      "/data/b.nwk"},
        TreeSetupCase{"MyVox codes add the user tree",
                      dtdoMPInferAncSeqMyVox,
                      {},
                      {ttMP, ttAncState, ttUserTree},
                      -1,
                      -1,
                      1,
                      -1.0,
                      -1,
                      -1,
                      ""},
        TreeSetupCase{"a distance option leaves the pack empty",
                      dtdoCompositionDistance,
                      {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=500"},
                      {},
                      -1,
                      -1,
                      1,
                      -1.0,
                      -1,
                      -1,
                      ""}));

TEST(TTreePack, SetupResultsInTextsAndTests) {
    TTreePack p;
    p.SetupFromSettings(dtdoMLTree, Rows{"ML Heuristic Method=Nearest-Neighbor-Interchange (NNI)"});
    EXPECT_EQ(p.HeuristicMethod(), "Nearest-Neighbor-Interchange (NNI)");
    EXPECT_TRUE(p.IsInfered());
    // Needed only from here on, since the likelihood setup above has no bootstrap test to seed.
    FixedSeeds seeds(5);
    p.SetupFromSettings(dtdoNJTree, Rows{"Test of Phylogeny=Bootstrap method",
                                         "No. of Bootstrap Replications=500"});
    // The name of the test now stands before the count, where a fresh pack shows nothing.
    EXPECT_EQ(p.TestAttributes(), "Felsenstein's Bootstrap (500 replications)");
    EXPECT_EQ(p.TestType(), ttBootstrap);
}

// The texts are compared whole, including the trailing blank that the text for method 4 ends with.
// In these cases the argument goes with the distance wording: true with the JTT model, false with
// MCL.
TEST(TTreePack, MLInitialTreeCaption) {
    TTreePack p;
    p.SetMLInitialTreesMethod(1);
    EXPECT_EQ(p.MLInitialTreeCaption(true),
              "Initial tree(s) for the heuristic search were obtained by applying the BioNJ method "
              "to a matrix of pairwise distances estimated using a JTT model.");
    p.SetMLInitialTreesMethod(4);
    EXPECT_EQ(p.MLInitialTreeCaption(false),
              "Initial tree(s) for the heuristic search were obtained automatically by applying "
              "Neighbor-Join and BioNJ algorithms to a matrix of pairwise distances estimated "
              "using the Maximum Composite Likelihood (MCL) approach, and then selecting the "
              "topology with superior log likelihood value. ");
    // The method is still 4, but a user tree in the pack takes precedence over it in the caption.
    p.AddTreeType(ttUserTree);
    EXPECT_EQ(p.MLInitialTreeCaption(false),
              "A user-specified tree was used as an initial tree in the heuristic search.");
}

TEST(TTreePack, StreamBlockRoundTripsAndRefusesDamage) {
    TTreePack src;
    src.SetupFromSettings(dtdoMPTree, Rows{"MP Search Method=Tree-Bisection-Reconnection (TBR)",
                                           "MP Search level=3", "Max No. of Trees to Retain=9"});
    src.SetMLInitialTreesMethod(3);
    src.SetSearchFactor(0.25);
    std::stringstream s;
    src.WriteToStream(s);
    const std::string bytes = s.str();
    // The block is 56 bytes long. The edits below rely on two places in it: the version in the
    // first byte and the initial-tree method in the last four.
    ASSERT_EQ(bytes.size(), 4u + 11u + 12u + 1u + 4u + 8u + 16u);

    TTreePack dst;
    std::istringstream in(bytes);
    ASSERT_TRUE(dst.ReadFromStream(in));
    EXPECT_EQ(dst.GetDebugStrings("t"), src.GetDebugStrings("t"));
    EXPECT_EQ(dst.Cursor(), src.Cursor());

    // A version-1 block has no initial-tree method: the pack keeps its own.
    std::string v1 = bytes.substr(0, bytes.size() - 4);
    // Dropping the last four bytes leaves 52, and the version byte must say 1 to match, or the
    // block would count as cut short.
    v1[0] = 1;
    TTreePack old;
    std::istringstream in1(v1);
    ASSERT_TRUE(old.ReadFromStream(in1));
    EXPECT_EQ(old.MLInitialTreesMethod(), 0);
    EXPECT_EQ(old.MaxTrees(), 9);

    // Nothing at all, a cut near the start, and a block one byte short (55 of 56). Each read has
    // to fail and leave the code already in the pack as it was.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{10}, bytes.size() - 1}) {
        TTreePack t;
        t.AddTreeType(ttUPGMA);
        std::istringstream cut(bytes.substr(0, keep));
        EXPECT_FALSE(t.ReadFromStream(cut)) << keep;
        EXPECT_EQ(Held(t), std::vector<TTreeType>{ttUPGMA}) << keep;
    }
    std::string badMethod = bytes;
    // Changes the stored method from 3 to 2, the value in the hole of the accepted range, so the
    // reader has to check the value as well as the length.
    badMethod[bytes.size() - 4] = 2;
    TTreePack t;
    std::istringstream bad(badMethod);
    EXPECT_FALSE(t.ReadFromStream(bad));
}

TEST(TTreePack, AssignCopiesEveryField) {
    TTreePack src;
    src.SetupFromSettings(dtdoMETree, Rows{"ME Search Level=2", "User Tree File=t.nwk"});
    // Set by hand because the rows above do not cover these fields; left at their defaults, they
    // would match even if Assign skipped them.
    src.SetTvWeight(3);
    src.SetMLInitialTreesMethod(1);
    TTreePack dst;
    dst.Assign(src);
    EXPECT_EQ(dst.GetDebugStrings("a"), src.GetDebugStrings("a"));
    // The level from the minimum evolution row ends up as the search factor, as it does for
    // Min-Mini.
    EXPECT_EQ(dst.SearchFactor(), 2.0);
}

} // namespace

} // namespace zelk
