#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "core/MPleaseWait.h"
#include "core/ZelkUtils_NV.h"
#include "tests/support/RecordingUI.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

TEST(NewickReader, ThreeTaxaUnrootedAndRooted) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick("(a,b,c);"));
    ASSERT_EQ(list.NoOfTrees(), 1);
    const TTreeData& t = list.Items(0);
    EXPECT_EQ(t.NoOfOTUs(), 3);
    EXPECT_EQ(t.GetNode(0), (TNodePair{0, 1}));
    EXPECT_EQ(t.GetNode(1), (TNodePair{3, 2}));
    EXPECT_EQ(t.GetStats(3), -1.0);
    EXPECT_FALSE(list.isRooted);
    EXPECT_EQ(list.OTUNames, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(t.Freq(), 1.0);
    EXPECT_TRUE(t.isStats());
    EXPECT_EQ(list.MaxStats, -1.0);

    ASSERT_TRUE(list.ImportFromNewick("((a,b),c);"));
    EXPECT_EQ(list.Items(0).GetNode(1), (TNodePair{3, 2}));
    EXPECT_EQ(list.Items(0).GetStats(3), 0.0);
    EXPECT_TRUE(list.isRooted);
}

// One row per dialect or mended case: the text, then what must hold.
struct TReadCase {
    const char* Text;
    bool BLen;
    double MaxStats;
    const char* StatsName;
    std::vector<double> BLens; // by node, when BLen
    std::vector<double> Stats; // by node (all 2N-2)
};

class NewickDialect : public ::testing::TestWithParam<TReadCase> {};

TEST_P(NewickDialect, Reads) {
    const TReadCase& c = GetParam();
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(c.Text)) << list.NewickError().Message();
    const TTreeData& t = list.Items(0);
    EXPECT_EQ(list.isBLen(), c.BLen);
    EXPECT_DOUBLE_EQ(list.MaxStats, c.MaxStats);
    EXPECT_EQ(list.StatsName, c.StatsName);
    if (c.BLen) {
        EXPECT_EQ(t.BLens(), c.BLens);
    }
    EXPECT_EQ(t.StatsArray(), c.Stats);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewickDialect,
    ::testing::Values(
        // digits after ')': supports and lengths.
        TReadCase{"((a:1,b:2)95:0.5,c:3);", true, 0, "Unknown", {1, 2, 3, 0.5}, {0, 0, 0, 95}},
        // colons only after ')': the numbers are supports.
        TReadCase{"((a,b):95,c);", false, 0, "Unknown", {}, {0, 0, 0, 95}},
        // a decimal support below 1 gives the scale 1, above 1 the next power of ten.
        TReadCase{"((a,b)0.95,c);", false, 1, "Unknown", {}, {0, 0, 0, 0.95}},
        TReadCase{"((a,b)95.5,c);", false, 100, "Unknown", {}, {0, 0, 0, 95.5}},
        // brackets after ')'.
        TReadCase{"((a:1,b:2)[80]:0.5,c:3);", true, 0, "Unknown", {1, 2, 3, 0.5}, {0, 0, 0, 80}},
        // comments elsewhere are dropped.
        TReadCase{"(a[x],b);", false, -1, "", {}, {0, 0}},
        // two taxa with lengths keep them (no internal branch).
        TReadCase{"(a:1,b:2);", true, -1, "", {1, 2}, {0, 0}},
        // lengths without supports keep zero-length internal branches.
        TReadCase{"((a:1,b:2):0,c:3);", true, -1, "", {1, 2, 3, 0}, {0, 0, 0, 0}},
        // supports written twice, as support and as length.
        TReadCase{"((a:1,b:2)0.7:0.7,c:3);", false, 1, "Unknown", {}, {0, 0, 0, 0.7}},
        // equal terminal lengths of 1: the lengths are supports on the scale 1.
        TReadCase{"((a:1,b:1):0.8,c:1);", false, 1, "", {}, {1, 1, 1, 0.8}},
        // equal terminal lengths of another value stay lengths.
        TReadCase{"((a:0.3,b:0.3):0.8,c:0.3);", true, -1, "", {0.3, 0.3, 0.3, 0.8}, {0, 0, 0, 0}},
        // all lengths 0: dropped.
        TReadCase{"((a:0,b:0):0,c:0);", false, -1, "", {}, {0, 0, 0, 0}},
        // blanks and line ends go, numbers in scientific notation.
        TReadCase{
            "((a : 1e-3 ,\r\n b:2E1) , c:3 );", true, -1, "", {0.001, 20, 3, 0}, {0, 0, 0, 0}},
        // line ends without blanks.
        TReadCase{"((a:1,\rb:2):0.5,\r\nc:3);\n", true, -1, "", {1, 2, 3, 0.5}, {0, 0, 0, 0}},
        // a redundant group, then one beside a quoted name holding parentheses.
        TReadCase{"(((a:1),b:2):0.5,c:3);", true, -1, "", {1, 2, 3, 0.5}, {0, 0, 0, 0}},
        TReadCase{"(((a:1),'b(x)':2):0.5,c:3);", true, -1, "", {1, 2, 3, 0.5}, {0, 0, 0, 0}},
        // a colon after a taxon: the colons are lengths, also the one after ')'.
        TReadCase{"((a,b):95,c:2);", true, -1, "", {0, 0, 2, 95}, {0, 0, 0, 0}}));

TEST(NewickReader, QuotedNamesAndLabels) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick("(('it''s':1,'x y[z]':2)'clade A':0.5,c:3)'top';"));
    EXPECT_EQ(list.OTUNames, (std::vector<std::string>{"it's", "x y[z]", "c"}));
    EXPECT_EQ(list.GetInternalNodeLabel(0), "clade A");
    EXPECT_EQ(list.GetInternalNodeLabel(1), "top");
    EXPECT_EQ(list.Items(0).GetBLen(3), 0.5);
    // Unquoted internal labels are dropped.
    ASSERT_TRUE(list.ImportFromNewick("((a,b)x,c);"));
    EXPECT_FALSE(list.HasInternalLabels());
}

TEST(NewickReader, SeveralTreesShareTheNamesOfTheFirst) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick("tree1 = ((a,b),(c,d));\n((c,a),(d,b));\n"));
    ASSERT_EQ(list.NoOfTrees(), 2);
    EXPECT_EQ(list.Items(1).GetNode(0), (TNodePair{2, 0}));
    EXPECT_EQ(list.Items(1).GetNode(1), (TNodePair{3, 1}));
}

TEST(NewickReader, AGivenNameListNumbersTheTaxa) {
    const std::vector<std::string> names{"c", "b", "a"};
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick("((a,b),c);", &names));
    EXPECT_EQ(list.OTUNames, names);
    EXPECT_EQ(list.Items(0).GetNode(0), (TNodePair{2, 1}));
    const std::vector<std::string> more{"a", "b", "c", "d"};
    EXPECT_FALSE(list.ImportFromNewick("((a,b),c);", &more));
    EXPECT_NE(list.NewickError().Reason.find("4 names"), std::string::npos);
}

// Texts that must fail, each with a word of its reason.
struct TBadCase {
    const char* Text;
    const char* Reason;
};

class NewickMalformed : public ::testing::TestWithParam<TBadCase> {};

TEST_P(NewickMalformed, FailsWithAReason) {
    TTreeList list;
    list.SetOTUName(0, "kept?");
    EXPECT_FALSE(list.ImportFromNewick(GetParam().Text));
    EXPECT_EQ(list.NoOfTrees(), 0);
    EXPECT_TRUE(list.OTUNames.empty());
    EXPECT_NE(list.NewickError().Message().find(GetParam().Reason), std::string::npos)
        << list.NewickError().Message();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewickMalformed,
    ::testing::Values(TBadCase{"(a[x,b);", "'('"}, TBadCase{"((a,b)[x],c);", "not a number"},
                      TBadCase{"((a,b),c);((a,d),c);", "not in the first tree"},
                      TBadCase{"((a,b),a);", "named twice"}, TBadCase{"((a,b),c);(a,b);", "2 taxa"},
                      TBadCase{"((a,b),c);((a,b),(c,a));", "named twice"},
                      TBadCase{"((a,b,c);", "differ"}, TBadCase{"(a,b));", "'('"},
                      TBadCase{"((a),b);x;", "no '('"}, TBadCase{"(a:1x,b);", "not a number"},
                      TBadCase{"(a:nan,b);", "not a number"}, TBadCase{"(a,b]);", "']'"},
                      TBadCase{"(a,b'c);", "differ"}, TBadCase{"(a,'b'x'y');", "quoted label"},
                      TBadCase{"(a);", "two taxa"}));

TEST(NewickReader, AMissingSemicolonAsksAndUnattendedDeclines) {
    TRecordingUI ui;
    TTreeList list;
    EXPECT_FALSE(list.ImportFromNewick("((a,b),c)", nullptr, &ui));
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Caption, "Semicolon Missing");
    EXPECT_EQ(ui.Dialogs[0].Text,
              "While reading in your newick tree file we noticed it did not terminate with a "
              "semicolon as the newick standard requires.\r\nThis could indicate a corrupted "
              "file, would you like to continue?");
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbYesNo);
    ui.Answers.push_back(mrYes);
    EXPECT_TRUE(list.ImportFromNewick("((a,b),c)", nullptr, &ui));
    EXPECT_EQ(list.NoOfOTUs(), 3);
}

TEST(NewickReader, AnEmptyTextRaises) {
    TTreeList list;
    try {
        list.ImportFromNewick("");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The newick tree file you specified was empty.  Please check that "
                               "your tree file is valid.");
    }
}

TEST(NewickReader, NumbersIgnoreTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale";
    TTreeList list;
    const bool ok = list.ImportFromNewick("((a:1.5,b:2),c:3);");
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(list.Items(0).GetBLen(0), 1.5);
}

TEST(NewickReader, FromAFileJoiningItsLines) {
    const auto path = std::filesystem::temp_directory_path() / "zelk_newick_reader_test.nwk";
    {
        std::ofstream out(path);
        out << "((a:1,\nb:2):0.5,\r\nc:3);\n";
    }
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewickFile(path.string()));
    EXPECT_EQ(list.NoOfOTUs(), 3);
    std::filesystem::remove(path);
    EXPECT_FALSE(list.ImportFromNewickFile(path.string()));
}

TEST(NewickReader, ADeepCaterpillarDoesNotExhaustTheStack) {
    const int n = 50000;
    std::string text;
    for (int i = 0; i < n - 1; ++i)
        text += '(';
    text += "t0";
    for (int i = 1; i < n; ++i)
        text += ",t" + std::to_string(i) + ":1)";
    text += ';';
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(text)) << list.NewickError().Message();
    EXPECT_EQ(list.NoOfOTUs(), n);
    EXPECT_TRUE(list.Items(0).IsWellFormed());
    EXPECT_EQ(list.OutputNewickTree(0, false, false, 0).size() + 0, text.size() - 2 * (n - 1));
}

// The reader's busy indicator: its windows (made, alive) and the percentages
// they were sent; a window shows when the test says so.
struct TBusyWindows {
    bool Visible = false;
    int Made = 0, Alive = 0;
    std::vector<std::int32_t> Percents;
};

class TBusyWindow final : public IPleaseWaitDlg {
public:
    explicit TBusyWindow(TBusyWindows& log) : FLog(log) {
        ++FLog.Made;
        ++FLog.Alive;
    }
    ~TBusyWindow() override { --FLog.Alive; }
    void SetCaption(const std::string&) override {}
    void SetAction(const std::string&) override {}
    void SetPercentDone(std::int32_t value) override { FLog.Percents.push_back(value); }
    bool StopRequested() const override { return false; }
    void Show() override { ADD_FAILURE() << "the reader shows its indicator"; }
    void Hide() override {}
    bool IsVisible() const override { return FLog.Visible; }

private:
    TBusyWindows& FLog;
};

struct TBusyFixture {
    TBusyWindows Log;
    TPleaseWaitDlgFactory Factory = [this] { return std::make_unique<TBusyWindow>(Log); };
    TPort<const TPleaseWaitDlgFactory>::TScoped Installed{PleaseWaitDlgFactoryPort(), Factory};
};

// A caterpillar of n taxa: n - 1 groups.
std::string Caterpillar(int n) {
    std::string text(static_cast<std::size_t>(n - 1), '(');
    text += "t0";
    for (int i = 1; i < n; ++i)
        text += ",t" + std::to_string(i) + ")";
    return text + ";";
}

TEST(NewickReader, AShowingIndicatorGetsThePercentageOfClosedGroupsEachTimeItChanges) {
    TBusyFixture busy;
    busy.Log.Visible = true;
    TTreeList list;
    // 299 groups: every whole percentage from 1 to 100 once, in order.
    ASSERT_TRUE(list.ImportFromNewick(Caterpillar(300))) << list.NewickError().Message();
    std::vector<std::int32_t> each(100);
    std::iota(each.begin(), each.end(), 1);
    EXPECT_EQ(busy.Log.Percents, each);
    EXPECT_EQ(busy.Log.Made, 1);
    EXPECT_EQ(busy.Log.Alive, 0);
    // The groups of all the trees of the text count together.
    busy.Log.Percents.clear();
    ASSERT_TRUE(list.ImportFromNewick("((a,b),c);\n((a,c),b);"));
    EXPECT_EQ(busy.Log.Percents, (std::vector<std::int32_t>{25, 50, 75, 100}));
}

TEST(NewickReader, AnIndicatorThatIsNotShowingIsSentNothingAndIsFreedOnEveryPath) {
    TBusyFixture busy;
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(Caterpillar(300)));
    EXPECT_TRUE(busy.Log.Percents.empty());
    EXPECT_EQ(busy.Log.Made, 1);
    EXPECT_EQ(busy.Log.Alive, 0);
    // A text that fails in the parse, and one that fails its syntax check,
    // while the indicator shows.
    busy.Log.Visible = true;
    const std::vector<std::string> names = {"a", "b", "c"};
    EXPECT_FALSE(list.ImportFromNewick("((a,b),x);", &names));
    EXPECT_FALSE(list.ImportFromNewick("((a,b)),c);"));
    EXPECT_EQ(busy.Log.Made, 3);
    EXPECT_EQ(busy.Log.Alive, 0);
    EXPECT_EQ(list.NoOfTrees(), 0);
}

} // namespace
} // namespace zelk
