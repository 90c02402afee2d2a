// The developer extras of the tree export and the distance matrix that
// travels with a tree list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "trees/MTreeList.h"

namespace zelk {
namespace {

// Binary mode keeps line ends as written, so the comparisons are byte for byte. A file that cannot
// be opened reads as empty text, not as an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TreeExport : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelk-export-XXXXXX").string();
        // mkdtemp fills in the X's in place, so pattern holds the folder's real name only after
        // this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
        // The branch sums are 1 + 2 + 0.5 + 3 = 6.5, 1000 + 2.25 + 0.5 + 3 = 1005.75 and 1 + 1 + 1
        // + 1 = 4; the companion's lines are checked against them.
        ASSERT_TRUE(List.ImportFromNewick("((a:1,b:2):0.5,c:3);((a:1000,c:2.25):0.5,b:3);"
                                          "((b:1,c:1):1,a:1);"));
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    std::filesystem::path Folder;
    TTreeList List;
};

TEST_F(TreeExport, WithoutExtrasWritesEveryTreeAndNoCompanion) {
    const auto path = Folder / "trees.nwk";
    // The limit of 2 has no effect without the extras: all three trees are written.
    ASSERT_TRUE(List.ExportTreesToFile(path.string(), false, false, 0, 2));
    EXPECT_EQ(ReadFile(path), "((a,b),c);\n((a,c),b);\n((b,c),a);\n");
    EXPECT_FALSE(std::filesystem::exists(Folder / "trees.txt"));
}

TEST_F(TreeExport, ExtrasLimitTheTreesAndListTheirLengths) {
    const auto path = Folder / "trees.nwk";
    ASSERT_TRUE(List.ExportTreesToFile(path.string(), false, false, 0, 2, true));
    EXPECT_EQ(ReadFile(path), "((a,b),c);\n((a,c),b);\n");
    EXPECT_EQ(ReadFile(Folder / "trees.txt"), "6.500000000000\n1,005.750000000000\n");
    // No ".nwk" in the name: ".txt" is appended; every ".nwk" is replaced.
    ASSERT_TRUE(List.ExportTreesToFile((Folder / "out").string(), false, false, 0, 0, true));
    // A limit of 0 sets no bound, so the third length is listed too.
    EXPECT_EQ(ReadFile(Folder / "out.txt"), "6.500000000000\n1,005.750000000000\n4.000000000000\n");
    std::filesystem::create_directory(Folder / "a.nwk.d");
    // Replacement stops at the file name: the ".nwk" inside the folder's name must stay.
    ASSERT_TRUE(
        List.ExportTreesToFile((Folder / "a.nwk.d" / "b.nwk").string(), false, false, 0, 1, true));
    EXPECT_TRUE(std::filesystem::exists(Folder / "a.nwk.d" / "b.txt"));
    EXPECT_FALSE(std::filesystem::exists(Folder / "a.txt.d"));
    // The result is True with the extras even when a tree has no text.
    List.Items(1).SetNode(1, 3, 3);
    EXPECT_TRUE(List.ExportTreesToFile(path.string(), false, false, 0, 0, true));
    // The second tree now names record 3 twice in one pair. Writing ends there, so the intact
    // third tree is absent as well.
    EXPECT_EQ(ReadFile(path), "((a,b),c);\n");
    EXPECT_FALSE(List.ExportTreesToFile(path.string(), false, false, 0, 0, false));
    // The folder "none" does not exist, and the extras do not turn that failure into True.
    EXPECT_FALSE(
        List.ExportTreesToFile((Folder / "none" / "x.nwk").string(), false, false, 0, 0, true));
}

TEST(TreeListDistanceMatrix, StaysWithTheListThroughClearAndIsNotCopied) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick("((a,b),c);"));
    EXPECT_TRUE(list.DistanceMatrix.empty());
    list.DistanceMatrix = {{0, 0.5}, {0.5, 0}};
    TTreeList copy;
    copy.Assign(list);
    EXPECT_TRUE(copy.DistanceMatrix.empty());
    list.Clear();
    // A list reused after Clear still holds the old matrix until a new one is assigned.
    EXPECT_EQ(list.DistanceMatrix.size(), 2u);
    TTreeList moved = std::move(list);
    EXPECT_EQ(moved.DistanceMatrix[0][1], 0.5);
}

} // namespace
} // namespace zelk
