/*
 * Tests the list that owns a set of trees together with the names, labels and species that belong
 * to them. The first tree fixes the taxon count and the branch-length flag, and later trees must
 * match. Ownership passes by unique_ptr in both directions. The second half links calibrations to
 * nodes, by taxon pair, by node label or by tip name, and pins the error texts for names that
 * can't be found.
 */
#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "divtime/MCalibrationData.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// The pairs stay all zero, so this is no real topology. It serves tests that look only at the
// taxon count, flags and frequency.
std::unique_ptr<TTreeData> Tree(int n, bool blen = false, double freq = 1.0) {
    auto t = std::make_unique<TTreeData>(n, blen, false, true);
    t->SetFreq(freq);
    return t;
}

TEST(TreeList, AnEmptyList) {
    TTreeList list;
    list.OTUNames = {"a", "b"};
    EXPECT_EQ(list.NoOfTrees(), 0);
    // The taxon count comes from the trees, not from the names. Without a tree it is 0, and a name
    // lookup fails even though the name is present.
    EXPECT_EQ(list.NoOfOTUs(), 0);
    EXPECT_FALSE(list.isBLen() || list.isSE() || list.isStats());
    EXPECT_EQ(list.TotalFrequency(), 0.0);
    EXPECT_EQ(list.IndexOfOTUName("a"), -1);
}

// A null result means that the list took the tree over; otherwise the caller gets its tree back
// and still owns it. The first tree sets the pattern of four taxa without lengths, so a different
// count or a tree with lengths is refused.
TEST(TreeList, ARefusedTreeIsHandedBack) {
    TTreeList list;
    EXPECT_EQ(list.Add(Tree(4)), nullptr);
    auto other = list.Add(Tree(5));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->NoOfOTUs(), 5);
    EXPECT_NE(list.Add(Tree(4, true)), nullptr);
    EXPECT_NE(list.Insert(0, Tree(3)), nullptr);
    EXPECT_EQ(list.Insert(0, Tree(4)), nullptr);
    EXPECT_EQ(list.NoOfTrees(), 2);
    // Writing an item frees the old tree; a mismatch is handed back.
    EXPECT_EQ(list.SetItems(1, Tree(4, false, 7.0)), nullptr);
    EXPECT_EQ(list.Items(1).Freq(), 7.0);
    EXPECT_NE(list.SetItems(1, Tree(6)), nullptr);
    // Removal hands ownership to the caller, and an index past the end gives null.
    auto removed = list.RemoveTree(0);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(list.RemoveTree(5), nullptr);
    EXPECT_EQ(list.NoOfTrees(), 1);
}

TEST(TreeList, FlagsAndFrequencies) {
    TTreeList list;
    list.Add(Tree(4));
    list.Add(Tree(4));
    list.SetisStats(true);
    // MaxStats follows the flag: 0 when statistics are switched on, -1 when they are switched off.
    EXPECT_EQ(list.MaxStats, 0.0);
    EXPECT_TRUE(list.isStats());
    list.SetisStats(false);
    EXPECT_EQ(list.MaxStats, -1.0);
    list.SetTotalFrequency(1.0);
    // Two trees of frequency 1 are scaled to a total of 1, which gives 0.5 each.
    EXPECT_EQ(list.Items(0).Freq(), 0.5);
    list.SetisBLen(true);
    EXPECT_TRUE(list.Items(1).isBLen());
    // A total of 0 is left alone.
    list.Items(0).SetFreq(0);
    list.Items(1).SetFreq(0);
    list.SetTotalFrequency(3.0);
    EXPECT_EQ(list.Items(0).Freq(), 0.0);
}

TEST(TreeList, NamesLabelsAndSpecies) {
    TTreeList list;
    // Writing past the end grows the name list and leaves the gap blank. Reading past the end
    // gives an empty string and does not grow it.
    list.SetOTUName(5, "f");
    EXPECT_EQ(list.OTUNames.size(), 6u);
    EXPECT_EQ(list.GetOTUName(0), "");
    EXPECT_EQ(list.GetOTUName(9), "");
    list.OTUNames = {"Homo", "Pan", "Gorilla"};
    list.Add(Tree(3));
    EXPECT_EQ(list.IndexOfOTUName("pan"), 1);
    list.SetInternalNodeLabel(1, "Top");
    EXPECT_EQ(list.IndexOfInternalLabel("TOP"), 1);
    // There must be at least as many translations as taxa, so one entry for three taxa fails and
    // leaves a message in TranslationError.
    EXPECT_FALSE(list.ApplyTranslations({"Homo=H"}));
    EXPECT_EQ(list.TranslationError, "Found 3 OTUs in tree but there are 1 translations provided");
    // Keys are compared without regard to case and values are trimmed. The count is met with three
    // entries even though x matches no taxon, and Gorilla, which has no entry, keeps its name.
    EXPECT_TRUE(list.ApplyTranslations({"homo= H sapiens ", "Pan=P", "x=y"}));
    EXPECT_EQ(list.OTUNames, (std::vector<std::string>{"H sapiens", "P", "Gorilla"}));
    list.SetSpeciesName("Great ape", "Gorilla");
    EXPECT_EQ(list.GetSpeciesNameOfOTU("gorilla"), "Great ape");
    EXPECT_THROW(list.SetSpeciesName("x", "Nobody"), Exception);

    TTreeList copy;
    copy.SetSpeciesNames({"other"});
    // Species set earlier in the target are replaced, and the trees are duplicated so that each
    // list owns its own.
    copy.Assign(list);
    EXPECT_EQ(copy.SpeciesNames(), list.SpeciesNames());
    EXPECT_EQ(copy.NoOfTrees(), 1);
    EXPECT_NE(&copy.Items(0), &list.Items(0));
}

// ((a,b),(c,d)) with labels.
TTreeList FourTaxa() {
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewick("((a,b)'ab',(c,d)'cd');"));
    return list;
}

std::unique_ptr<TCalibrationTime> NodeCalibration(const std::string& a, const std::string& b) {
    auto c = std::make_unique<TCalibrationTime>();
    c->SetTaxonA(a);
    c->SetTaxonB(b);
    return c;
}

TEST(TreeList, CalibrationsResolveByTaxaLabelsAndSamplingTimes) {
    TTreeList list = FourTaxa();
    TCalibrations calibrations;
    calibrations.Add(NodeCalibration("c", "d"));
    auto byLabel = std::make_unique<TCalibrationTime>();
    byLabel->SetNodeName("AB");
    calibrations.Add(std::move(byLabel));
    auto tip = std::make_unique<TCalibrationTime>();
    tip->SamplingTime = true;
    tip->SetNodeName("B");
    calibrations.Add(std::move(tip));
    list.ResolveCalibrations(calibrations);
    // For a node calibration, NodeID is a pair index; for a sampling time it is the taxon index,
    // so tip B gives 1. Resolving by taxa also renames the node, which is why label cd becomes
    // c-d.
    EXPECT_EQ(calibrations.GetItem(0).NodeID(), 1);
    EXPECT_EQ(list.GetInternalNodeLabel(1), "c-d");
    EXPECT_EQ(calibrations.GetItem(1).NodeID(), 0);
    EXPECT_EQ(calibrations.GetItem(2).NodeID(), 1);
    EXPECT_EQ(list.FindMRCAByNames("a", "c"), 2);
    EXPECT_EQ(list.FindMRCAByNames("a", "zz"), -1);

    TTreeData& tree = list.Items(0);
    TCalibrations unresolved;
    // At tree level the taxa are looked up by index, not by name, so both indexes must be set
    // before the call.
    unresolved.Add(NodeCalibration("a", "b"));
    unresolved.GetItem(0).SetTaxonAIndex(0);
    unresolved.GetItem(0).SetTaxonBIndex(1);
    EXPECT_TRUE(tree.ResolveCalibrationNodes(unresolved));
    EXPECT_EQ(unresolved.GetItem(0).NodeID(), 0);
}

TEST(TreeList, CalibrationErrorsAreVerbatim) {
    TTreeList list = FourTaxa();
    struct TCase {
        // A factory is stored instead of the calibration because a unique_ptr can't be copied out
        // of the initializer list, and Add takes ownership.
        std::function<std::unique_ptr<TCalibrationTime>()> Make;
        std::string Message;
    };
    const std::vector<TCase> cases{
        {[] {
             auto c = std::make_unique<TCalibrationTime>();
             c->SetNodeName("nowhere");
             return c;
         },
         "Error parsing calibration #0: Invalid node label 'nowhere' provided for calibration, "
         "not found in tree file"},
        {[] { return NodeCalibration("a", "zz"); },
         "Error parsing calibration #0: Invalid taxon name 'zz"},
        {[] {
             auto c = std::make_unique<TCalibrationTime>();
             c->SamplingTime = true;
             c->SetNodeName("q");
             return c;
         },
         "Error parsing calibration #0: Invalid taxon name 'q' provided for sampling time, not "
         "found in tree file"},
    };
    for (const TCase& c : cases) {
        TCalibrations calibrations;
        calibrations.Add(c.Make());
        try {
            list.ResolveCalibrations(calibrations);
            ADD_FAILURE() << c.Message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    TTreeList empty;
    TCalibrations one;
    one.Add(NodeCalibration("a", "b"));
    // Without a tree there is nothing to resolve against, so both calls raise, unlike an unknown
    // name in FindMRCAByNames, which returns -1.
    EXPECT_THROW(empty.ResolveCalibrations(one), Exception);
    EXPECT_THROW(empty.FindMRCAByNames("a", "b"), Exception);
}

TEST(CalibrationTime, DerivedNamesAndNodeNumbers) {
    TCalibrationTime c;
    c.SetTaxonA("a");
    c.SetTaxonB("b");
    EXPECT_EQ(c.GetMRCAName(), "a-b");
    EXPECT_EQ(c.GetNodeName(), "a-b");
    c.SetTaxonA(std::string(60, 'x'));
    c.SetTaxonB(std::string(50, 'y'));
    // Each long name is cut to 40 characters: the first 18, three dots and the last 19.
    EXPECT_EQ(c.GetMRCAName(), std::string(18, 'x') + "..." + std::string(19, 'x') + "-" +
                                   std::string(18, 'y') + "..." + std::string(19, 'y'));
    // Five taxa have pairs 0 to 3. NodeID 0 is tree node 5, and GetNodeIndex counts one higher,
    // giving 6. NodeID 4 lies past the last pair and gives 0, while an unset NodeID makes
    // GetNodeIndex return -1.
    c.NoOfOTUs = 5;
    EXPECT_EQ(c.GetNodeIndex(), -1);
    c.SetNodeID(0);
    EXPECT_EQ(c.ComputeTreeNodeID(), 5);
    EXPECT_EQ(c.GetNodeIndex(), 6);
    c.SetNodeID(4);
    EXPECT_EQ(c.ComputeTreeNodeID(), 0);
}

} // namespace
} // namespace zelk
