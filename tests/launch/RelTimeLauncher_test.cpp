// The RelTime launcher on the branch lengths of a user tree and its
// starters: bad input ends with its text and leaves no thread or window, a
// good tree runs to its display, calibrations with warnings run after the
// box and with errors stop, and the completion object refuses operations it
// does not finish.
#include "launch/ProcessRelTimeCmds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/ZelkUtils_Math.h"
#include "divtime/MRelTime.h"
#include "launch/AnalysisLaunchers.h"
#include "options/MProcessPack.h"
#include "tests/support/ActiveDistData.h"
#include "tests/support/LaunchRunFixture.h"
#include "tests/support/StoppingDispatcher.h"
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
    void Run(const std::string& tree, const std::string& groups, const std::string& calibrations,
             std::unique_ptr<TAnalysisInfo> analysis = nullptr) {
        Request.TreeFileName = Write("user.nwk", tree);
        Request.GroupsFile =
            groups.empty() ? Root + "missing_groups.txt" : Write("groups.txt", groups);
        if (calibrations == Missing)
            Request.CalibrationFile = Root + "missing_cal.txt";
        else if (!calibrations.empty())
            Request.CalibrationFile = Write("cal.txt", calibrations);
        ProcessRelTimeBLensCommand(dtdoRelTimeBLens, Request, std::move(analysis));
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
                      "Failed to load calibration file \"/", true},
        TBadInputCase{"InvalidCalibrations", GoodTree, Groups,
                      // an ancestor younger than its descendant
                      "!MRCA='ab' TaxonA='a' TaxonB='b' MinTime=5 MaxTime=6;\n"
                      "!MRCA='ac' TaxonA='a' TaxonB='c' MinTime=1 MaxTime=3;\n",
                      "Validation of time constraints failed: ", true}),
    [](const auto& info) { return std::string(info.param.Name); });

// The calibration file that cannot be read is named in the message: a
// missing one, a folder, a pipe.
TEST_F(RelTimeLauncherTest, AnUnreadableCalibrationFileIsNamed) {
    Run(GoodTree, Groups, Missing);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Failed to load calibration file \"" + Root +
                                      "missing_cal.txt\": the file does not exist.");

    const std::string folder = Root + "calibrations";
    std::filesystem::create_directory(folder);
    const std::string pipe = Root + "pipe.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& [file, message] :
         {std::pair{folder, "\"" + folder + "\" is a folder, not a calibration file."},
          {pipe, "\"" + pipe +
                     "\" is not a regular file (it is a pipe, socket or device) and cannot be "
                     "opened as a calibration file."}}) {
        UI.Dialogs.clear();
        Request.CalibrationFile = file;
        Run(GoodTree, Groups, "");
        ASSERT_EQ(UI.Dialogs.size(), 1u) << file;
        EXPECT_EQ(UI.Dialogs[0].Text, message);
        EXPECT_EQ(Windows.Live, 0);
        EXPECT_EQ(RunningThreadCount.load(), 0);
    }
}

TEST_F(RelTimeLauncherTest, AGoodTreeRunsToItsDisplay) {
    Run(GoodTree, Groups, "");
    EXPECT_TRUE(UI.Dialogs.empty()) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(Windows.Shown, 1);
    EXPECT_EQ(Windows.Live, 0); // the display freed the reporter
}

// Stop pressed while the run works reaches its thread: the question is
// asked, and the run ends freed, with nothing else shown.
TEST_F(RelTimeLauncherTest, StopDuringTheRunReachesItsThread) {
    for (const char* calibrations :
         {"", "!MRCA='ab' TaxonA='a' TaxonB='b' MinTime=2 MaxTime=4;\n"}) {
        SCOPED_TRACE(calibrations);
        UI.Dialogs.clear();
        TStoppingDispatcher dispatcher(Windows, UI);
        Run(GoodTree, Groups, calibrations);
        EXPECT_TRUE(dispatcher.Pressed);
        ASSERT_EQ(UI.Dialogs.size(), 1u) << ::testing::PrintToString(DialogTexts());
        EXPECT_EQ(UI.Dialogs[0].Text, StopQuestion);
        EXPECT_EQ(Windows.Live, 0);
        EXPECT_EQ(RunningThreadCount.load(), 0);
    }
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

// The seeded coalescent tree of oracle_reltime_coal20.txt: its Newick text,
// its outgroup and ape's age of each node (the MRCA of two taxa).
struct TCoalescentReference {
    struct TAge {
        std::string A, B;
        double Age = 0;
    };
    std::string Newick;
    std::vector<std::string> Outgroup;
    std::vector<TAge> Ages;
};

TCoalescentReference ReadCoalescentReference() {
    TCoalescentReference ref;
    std::ifstream in(LaunchDataPath("oracle_reltime_coal20.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "newick")
            fields >> ref.Newick;
        else if (tag == "outgroup")
            for (std::string name; fields >> name;)
                ref.Outgroup.push_back(name);
        else if (tag == "age") {
            TCoalescentReference::TAge age;
            fields >> age.A >> age.B >> age.Age;
            ref.Ages.push_back(age);
        }
    }
    return ref;
}

// The tree list the run left in its analysis when the display freed it.
class TTreeKeepingAnalysis final : public TAnalysisInfo {
public:
    explicit TTreeKeepingAnalysis(std::unique_ptr<TTreeList>& kept) : FKept(kept) {}
    ~TTreeKeepingAnalysis() override { FKept = MyOriTreeList.release(); }

private:
    std::unique_ptr<TTreeList>& FKept;
};

// Each node's height above its taxa along the tree's lengths; the tree must
// be ultrametric (every path down from a node the same length).
std::vector<long double> NodeHeights(const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    std::vector<long double> height(static_cast<std::size_t>(2 * n - 1), 0);
    std::vector<bool> done(height.size(), false);
    for (std::int32_t k = 0; k < n; ++k)
        done[static_cast<std::size_t>(k)] = true;
    for (bool changed = true; changed;) {
        changed = false;
        for (std::int32_t i = 0; i < n - 1; ++i) {
            const auto node = static_cast<std::size_t>(n + i);
            const TNodePair p = tree.GetNode(i);
            const auto d1 = static_cast<std::size_t>(p.des1);
            const auto d2 = static_cast<std::size_t>(p.des2);
            if (done[node] || !done[d1] || !done[d2])
                continue;
            height[node] = height[d1] + tree.GetBLen(p.des1);
            const long double other = height[d2] + tree.GetBLen(p.des2);
            EXPECT_LE(std::fabs(static_cast<double>(other - height[node])),
                      1e-12 * static_cast<double>(height[node]))
                << "node " << node << " is not ultrametric";
            done[node] = true;
            changed = true;
        }
    }
    return height;
}

TEST_F(RelTimeLauncherTest, HeightsOfAClockLikeTreeAreItsNodeAges) {
    // A clock-like tree, given unrooted, keeps its ages: rooted on the
    // outgroup of the group file, the timetree the launcher leaves has each
    // node, the outgroup's too, at ape's age of it.
    const TCoalescentReference ref = ReadCoalescentReference();
    ASSERT_EQ(ref.Ages.size(), 19u);
    ASSERT_FALSE(ref.Outgroup.empty());
    TTreeList input;
    ASSERT_TRUE(input.ImportFromNewick(ref.Newick));
    const std::vector<std::string> names = input.GetOTUNameList();
    std::string groups;
    for (const std::string& name : names)
        groups += name + (std::count(ref.Outgroup.begin(), ref.Outgroup.end(), name) ? "=outgroup\n"
                                                                                     : "=in\n");
    std::unique_ptr<TTreeList> timetrees;
    Run(ref.Newick, groups, "", std::make_unique<TTreeKeepingAnalysis>(timetrees));
    EXPECT_TRUE(UI.Dialogs.empty()) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(Windows.Live, 0);
    ASSERT_NE(timetrees, nullptr);
    ASSERT_EQ(timetrees->NoOfTrees(), 1);
    const TTreeData& timetree = timetrees->Items(0);
    const std::vector<long double> heights = NodeHeights(timetree);
    for (const auto& age : ref.Ages) {
        const auto node = static_cast<std::size_t>(timetrees->NoOfOTUs() +
                                                   timetrees->FindMRCAByNames(age.A, age.B));
        EXPECT_LE(std::fabs(static_cast<double>(heights[node]) - age.Age), 1e-9 * age.Age)
            << age.A << " " << age.B;
    }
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
