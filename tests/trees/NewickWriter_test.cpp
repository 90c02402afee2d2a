/*
 * Pins down the text that TTreeList makes from its trees: Newick strings, exported files and the
 * line dump. Most tests read a short Newick string, change a flag, label, length or MaxStats on
 * the list, and compare the output character by character, so a change in decimals, quoting or
 * child order shows up here. The arguments of OutputNewickTree are the tree's index, whether to
 * write lengths, whether to write supports, and the support cutoff. isRooted and MaxStats are not
 * arguments but state of the list, so they have to be set before the call and stay in force for
 * later ones.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/FileBytes.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// A parse error is only recorded, because gtest's ASSERT macros cannot be used in a function that
// returns a value; the caller still gets the list.
TTreeList Read(const std::string& text) {
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewick(text)) << list.NewickError().Message();
    return list;
}

TEST(NewickWriter, RootedAndUnrooted) {
    TTreeList rooted;
    rooted.ImportFromNewick("((a,b),c);");
    EXPECT_TRUE(rooted.isRooted);
    EXPECT_EQ(rooted.OutputNewickTree(0, false, false, 0), "((a,b),c);");

    TTreeList star;
    star.ImportFromNewick("(a,b,c,d);");
    EXPECT_EQ(star.OutputNewickTree(0, false, false, 0), "(a,b,c,d);");

    // The root's two branches are written as one edge.
    TTreeList lengths;
    lengths.ImportFromNewick("((a:1,b:2):0.5,(c:3,d:4):0.25);");
    // Unrooted output opens the clade (a,b) into the root and puts 0.5 + 0.25 = 0.75 on (c,d). The
    // flag changes only the writing: the stored lengths come back unmerged once it is true again.
    lengths.isRooted = false;
    EXPECT_EQ(lengths.OutputNewickTree(0, true, false, 0),
              "(a:1.00000000,b:2.00000000,(c:3.00000000,d:4.00000000):0.75000000);");
    lengths.isRooted = true;
    EXPECT_EQ(lengths.OutputNewickTree(0, true, false, 0),
              "((a:1.00000000,b:2.00000000):0.50000000,(c:3.00000000,d:4.00000000):0.25000000);");
}

TEST(NewickWriter, NamesAreQuotedWhenTheyHoldNewickCharacters) {
    TTreeList list = Read("(('it''s','x,y'),('a b',c,'d_e'));");
    // The reader drops brackets even inside quotes; the writer still quotes
    // a name that holds them.
    list.SetOTUName(3, "[c]");
    // A blank is written as an underscore without quotes, so a name with a real underscore, d_e,
    // needs quotes to stay distinct from it.
    EXPECT_EQ(list.OutputNewickTree(0, false, false, 0), "(('it''s','x,y'),(a_b,'[c]','d_e'));");
    // Quotes in internal labels are doubled, so the text reads back.
    list.SetInternalNodeLabel(0, "o'k");
    const std::string text = list.OutputNewickTree(0, false, false, 0);
    EXPECT_EQ(text, "(('it''s','x,y')'o''k',(a_b,'[c]','d_e'));");
    TTreeList back = Read(text);
    EXPECT_EQ(back.GetInternalNodeLabel(0), "o'k");
    EXPECT_EQ(back.GetOTUName(1), "x,y");
    EXPECT_EQ(list.OutputPlainNewickTree(0, false, false, 0),
              "(('it''s','x,y'),(a_b,'[c]','d_e'));");
}

TEST(NewickWriter, StatisticsScaleAndCutoff) {
    TTreeList list = Read("(((a:1,b:1)95:1,c:2)40:1,d:3);");
    list.isRooted = true;
    EXPECT_EQ(list.MaxStats, 0.0);
    EXPECT_EQ(list.OutputNewickTree(0, false, true, 0), "(((a,b)95,c)40,d);");
    // A MaxStats above zero divides the supports: 95 / 100 is written as 0.9500, with four
    // decimals. At 0 they are written as read.
    list.MaxStats = 100;
    EXPECT_EQ(list.OutputNewickTree(0, false, true, 0), "(((a,b)0.9500,c)0.4000,d);");
    list.MaxStats = 0;
    // Cutoff 50 dissolves the clade of 40 and drops the taxa's lengths.
    EXPECT_EQ(list.OutputNewickTree(0, true, true, 50), "((a,b)95:1.00000000,c,d);");
}

TEST(NewickWriter, SupportsBeyondTheIntegersAreWrittenWhole) {
    TTreeList list = Read("(((a,b)1e20,c)3e19,d);");
    list.isRooted = true;
    EXPECT_EQ(list.MaxStats, 0.0);
    // Both supports exceed the range of a 64-bit integer, and the cutoff lies far below them so
    // that no clade is dissolved.
    EXPECT_EQ(list.OutputNewickTree(0, false, true, -1e30),
              "(((a,b)100000000000000000000,c)30000000000000000000,d);");
}

TEST(NewickWriter, ZeroLengthsAreNotWrittenAndABrokenTreeGivesNothing) {
    TTreeList list = Read("((a:1,b:2):0.5,c:3);");
    for (int j = 0; j < 4; ++j)
        list.Items(0).SetBLen(j, 0.0);
    EXPECT_EQ(list.OutputNewickTree(0, true, false, 0), "((a,b),c);");
    // Node 4 now names node 3 twice and taxon 2 has no parent; the writer answers with an empty
    // string, as it does for an index outside the list.
    list.Items(0).SetNode(1, 3, 3); // no root any more
    EXPECT_EQ(list.OutputNewickTree(0, true, false, 0), "");
    EXPECT_EQ(list.OutputNewickTree(7, true, false, 0), "");
}

TEST(NewickWriter, ExportGoesThroughATemporaryFile) {
    const auto path = std::filesystem::temp_directory_path() / "zelk_writer_test.nwk";
    TTreeList list = Read("((a,b),c);((a,c),b);");
    ASSERT_TRUE(list.ExportTreesToFile(path.string(), false, false, 0, 0));
    EXPECT_EQ(ReadFile(path), "((a,b),c);\n((a,c),b);\n");
    // The export replaces the file's contents and does not append to them.
    ASSERT_TRUE(list.ExportTreeToFile(path.string(), 1, false, false, 0));
    EXPECT_EQ(ReadFile(path), "((a,c),b);\n");
    // A failed export leaves the old file.
    EXPECT_FALSE(list.ExportTreeToFile(path.string(), 5, false, false, 0));
    EXPECT_EQ(ReadFile(path), "((a,c),b);\n");
    EXPECT_FALSE(list.ExportTreeToFile("/nonexistent-folder/x.nwk", 0, false, false, 0));
    std::filesystem::remove(path);
}

TEST(NewickWriter, ListDump) {
    TTreeList list = Read("((a,b),c);");
    list.Information = {"made by hand"};
    const auto lines = list.StateToStringList();
    EXPECT_EQ(lines.front(), "\tInfo");
    EXPECT_EQ(lines[1], "[isRooted]=True");
    // No support was read here, which leaves MaxStats at -1; the trees with whole-number supports
    // above have 0.
    EXPECT_EQ(lines[11], "[MaxStats]=-1.00000");
    EXPECT_EQ(lines[14], "\tTrees");
    EXPECT_EQ(lines[15], "[TreeData:[=0]");
    EXPECT_EQ(lines.back(), "[Information_0]=made by hand");
}

} // namespace
} // namespace zelk
