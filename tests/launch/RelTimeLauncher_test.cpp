// The RelTime launcher on the branch lengths of a user tree and its
// starters: bad input ends with its text and leaves no thread or window, a
// good tree runs to its display, calibrations with warnings run after the
// box and with errors stop, and the completion object refuses operations it
// does not finish.
#include "launch/ProcessRelTimeCmds.h"

#include <fstream>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "app/options/MProcessPack.h"
#include "core/ZelkUtils_Math.h"
#include "divtime/MRelTime.h"
#include "launch/AnalysisLaunchers.h"
#include "tests/support/ActiveDistData.h"
#include "tests/support/LaunchRunFixture.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// Six taxa, the last two the outgroup, with lengths.
const char* GoodTree = "((((a:0.1,b:0.1):0.2,c:0.3):0.1,d:0.4):0.3,(e:0.2,f:0.2):0.5);";
const char* Groups = "a=in\nb=in\nc=in\nd=in\ne=outgroup\nf=outgroup\n";
const std::string Missing = "(no such file)";

class RelTimeLauncherTest : public LaunchRunTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Root + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs the launcher on the tree, group and calibration texts (an empty
    // text: no such file given).
    void Run(const std::string& tree, const std::string& groups, const std::string& calibrations) {
        Request.TreeFileName = Write("user.nwk", tree);
        Request.GroupsFile =
            groups.empty() ? Root + "missing_groups.txt" : Write("groups.txt", groups);
        if (calibrations == Missing)
            Request.CalibrationFile = Root + "missing_cal.txt";
        else if (!calibrations.empty())
            Request.CalibrationFile = Write("cal.txt", calibrations);
        ProcessRelTimeBLensCommand(dtdoRelTimeBLens, Request);
        WaitForThreads();
    }
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        for (const auto& d : UI.Dialogs)
            texts.push_back(d.Text);
        return texts;
    }
};

struct TBadInputCase {
    const char* Name;
    const char* Tree;
    const char* Groups;
    const char* Calibrations;
    std::string Message; // the whole text, or its start when Prefix
    bool Prefix = false;
};

void PrintTo(const TBadInputCase& c, std::ostream* out) {
    *out << c.Name;
}

class RelTimeBadInput : public RelTimeLauncherTest,
                        public ::testing::WithParamInterface<TBadInputCase> {};

TEST_P(RelTimeBadInput, EndsWithItsTextAndLeavesNothing) {
    const TBadInputCase& c = GetParam();
    Run(c.Tree, c.Groups, c.Calibrations);
    ASSERT_EQ(UI.Dialogs.size(), 1u) << ::testing::PrintToString(DialogTexts());
    if (c.Prefix)
        EXPECT_EQ(UI.Dialogs[0].Text.rfind(c.Message, 0), 0u) << UI.Dialogs[0].Text;
    else
        EXPECT_EQ(UI.Dialogs[0].Text, c.Message);
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RelTimeBadInput,
    ::testing::Values(
        TBadInputCase{"Unparsable", "((a,b),(c", Groups, "", RelTimeNewickImportMsg},
        TBadInputCase{"NoLengths", "(((a,b),c),(d,(e,f)));", Groups, "", RelTimeNoBLensMsg},
        TBadInputCase{"GroupsOfOtherTaxa", GoodTree, "x=in\ny=outgroup\n", "",
                      "Failed to load group information. Please check the format of the /", true},
        TBadInputCase{"NoOutgroup", GoodTree, "a=in\nb=in\nc=in\nd=in\ne=in\nf=in\n", "",
                      RelTimeNoOutgroupMsg},
        TBadInputCase{"UnreadableCalibrations", GoodTree, Groups, Missing.c_str(),
                      "Failed to load calibration file"},
        TBadInputCase{"InvalidCalibrations", GoodTree, Groups,
                      // an ancestor younger than its descendant
                      "!MRCA='ab' TaxonA='a' TaxonB='b' MinTime=5 MaxTime=6;\n"
                      "!MRCA='ac' TaxonA='a' TaxonB='c' MinTime=1 MaxTime=3;\n",
                      "Validation of time constraints failed: ", true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RelTimeLauncherTest, AGoodTreeRunsToItsDisplay) {
    Run(GoodTree, Groups, "");
    EXPECT_TRUE(UI.Dialogs.empty()) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(Windows.Shown, 1);
    EXPECT_EQ(Windows.Live, 0); // the display freed the reporter
}

TEST_F(RelTimeLauncherTest, CalibrationsWithOnlyWarningsRunAfterTheBox) {
    // A calibration inside the outgroup is disregarded with a warning; the
    // ingroup one stays.
    Run(GoodTree, Groups,
        "!MRCA='ab' TaxonA='a' TaxonB='b' MinTime=2 MaxTime=4;\n"
        "!MRCA='ef' TaxonA='e' TaxonB='f' MinTime=1 MaxTime=3;\n");
    ASSERT_EQ(UI.Dialogs.size(), 1u) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(UI.Dialogs[0].Text.rfind("TimeConstraints validation warning: ", 0), 0u)
        << UI.Dialogs[0].Text;
    EXPECT_EQ(Windows.Shown, 1);
    EXPECT_EQ(Windows.Live, 0);
}

TEST(RelTimeTerminator, RefusesAnOperationItDoesNotFinish) {
    for (TDistTreeDlgOption op : {dtdoNJTree, dtdoMLTree, dtdoQuorix}) {
        try {
            TRelTimeTerminator terminator(op);
            ADD_FAILURE() << "accepted " << op;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      "Developer Error: Invalid operation supplied to TRelTimeTerminator");
        }
    }
    for (TDistTreeDlgOption op : {dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCalTest})
        EXPECT_NO_THROW(TRelTimeTerminator{op});
}

// A least-squares RelTime run on a distance matrix: shown when it produced
// its timetree, freed without a word when the fitting found no tree.
TEST_F(RelTimeLauncherTest, ALeastSquaresRunIsShownOnlyWithItsTimetree) {
    for (bool withTree : {true, false}) {
        SCOPED_TRACE(withTree);
        UI.Dialogs.clear();
        auto analysis = std::make_unique<TAnalysisInfo>();
        auto progress = std::make_unique<TRuntimeProgress>();
        analysis->MyNoOfSeqs = 4;
        analysis->MyOtuNames = {"a", "b", "c", "d"};
        analysis->MyOriD = NewPointerMatrix(4, true);
        const double d[4][4] = {
            {0, 0.2, 0.5, 0.6}, {0.2, 0, 0.5, 0.6}, {0.5, 0.5, 0, 0.4}, {0.6, 0.6, 0.4, 0}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                analysis->MyOriD[i][j] = d[i][j];
        analysis->MyOriTreeList = std::make_unique<TTreeList>();
        if (withTree) {
            const std::vector<std::string> names = analysis->MyOtuNames;
            ASSERT_TRUE(analysis->MyOriTreeList->ImportFromNewick("((a,b),(c,d));", &names));
        }
        analysis->SetProgress(progress.get());
        progress->SetAnalysisInfo(analysis.get());
        LaunchRelTimeLSThread(std::move(analysis), std::move(progress), true);
        WaitForThreads();
        if (withTree)
            EXPECT_TRUE(UI.Dialogs.empty()) << ::testing::PrintToString(DialogTexts());
        else
            EXPECT_EQ(UI.Dialogs.size(), 1u); // the thread shows its own error
        EXPECT_EQ(Windows.Live, 0);
    }
}

// A balanced tree over the names, in their order.
std::string BalancedNewick(const std::vector<std::string>& names, std::size_t from,
                           std::size_t to) {
    if (to - from == 1)
        return names[from];
    const std::size_t middle = from + (to - from) / 2;
    return "(" + BalancedNewick(names, from, middle) + "," + BalancedNewick(names, middle, to) +
           ")";
}

TEST_F(RelTimeLauncherTest, ALeastSquaresRunOnTheExampleDistancesEndsInItsDisplay) {
    // The 70 example taxa's distances (those of dist.zlk, whose names read
    // "_" as a blank) and a user tree of them: the distance launcher's
    // least-squares RelTime fits the lengths, makes the timetree and shows it.
    State.Kind = snDistance;
    const std::string matrix = LaunchDataPath("examples/dist.phy");
    const TActiveDistData data = TActiveDistData::FromPhylip(matrix, true);
    std::vector<std::string> names;
    std::ifstream in(matrix);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        names.push_back(line.substr(0, line.find(' ')));
    ASSERT_EQ(names.size(), 70u);
    const std::string file = Write("user.nwk", BalancedNewick(names, 0, names.size()) + ";\n");
    Dialog.Results = {mrOK};
    Dialog.Tree.SetupFromSettings(
        dtdoRelTimeLS,
        std::vector<std::string>{"Tree to Use=Use tree from file", "User Tree File=" + file});
    ProcessDistTreeCommand(dtdoRelTimeLS, Request, false);
    WaitForThreads();
    EXPECT_TRUE(UI.Dialogs.empty()) << ::testing::PrintToString(DialogTexts());
    // The thread's last step, after its timetree took the fitted tree's place.
    EXPECT_EQ(Windows.LastShown("Status"), PreparingResultsStatus);
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

} // namespace
} // namespace zelk
