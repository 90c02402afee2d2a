// The query launcher from the request through a scripted options dialog
// answering OK, the target's alignments, the distances and the placement
// thread to the tree viewer: the placements of a left-out taxon of the
// simulated set against R's least squares on every edge, the aligner the
// request names, and the refusals and stops with nothing left behind.
#include <algorithm>
#include <fstream>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alignment/MD_Align.h"
#include "core/MD_Sequences.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MNucDist.h"
#include "launch/ProcessQuorixCmds.h"
#include "launch/SeqDistSetup.h"
#include "links/AppLinker.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"
#include "tests/support/LaunchRunFixture.h"
#include "tests/support/SilentProgressWindow.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

const std::vector<std::string> K2PRows = {"Substitutions Type=Nucleotide",
                                          "Model/Method=Kimura 2-parameter model"};

// oracle_query.txt: the left-out taxon, the user tree of the others and the
// placements' total lengths in increasing order.
struct TQueryReference {
    std::string Target;
    std::string Tree;
    std::vector<double> Lengths;
};

TQueryReference ReadQueryReference(const std::string& file) {
    TQueryReference ref;
    std::ifstream in(LaunchDataPath(file));
    for (std::string tag; in >> tag;) {
        if (tag == "target")
            in >> ref.Target;
        else if (tag == "tree")
            in >> ref.Tree;
        else if (tag == "length")
            ref.Lengths.push_back(0.0), in >> ref.Lengths.back();
        else
            in.ignore(1 << 20, '\n');
    }
    return ref;
}

class QueryLauncherTest : public LaunchRunTest {
protected:
    void SetUp() override {
        LaunchRunTest::SetUp();
        CurrentAlign() = std::make_unique<TD_Align>(UI);
        CurrentAlign()->ClustalW.SetShowProgress(false);
    }
    void TearDown() override {
        CurrentAlign().reset();
        LaunchRunTest::TearDown();
    }

    // The references active, the target in the data file, the user tree in
    // a file of the test's folder.
    void Prepare(TExampleData data, const std::string& target, const std::string& targetSeq,
                 const std::string& tree) {
        MakeActive(data);
        State.FileName = Root + "target.fas";
        WriteAll(State.FileName, ">" + target + "\n" + targetSeq + "\n");
        TreeFile = Root + "user.nwk";
        WriteAll(TreeFile, tree + "\n");
    }

    // Runs the launcher to the end of its thread; the analysis the viewer
    // got (null when none). Nothing may be left running or open.
    TQuorixAnalysisInfo* Run(std::initializer_list<TProcessType> aligners) {
        Request.AddProcessType(ppQuorix);
        for (const TProcessType t : aligners)
            Request.AddProcessType(t);
        Dialog.Results = {mrOK};
        Dialog.Dist.SetupFromSettings(dtdoQuorix, K2PRows, false);
        Dialog.Tree.SetupFromSettings(
            dtdoQuorix, {"Tree to Use=Use tree from file", "User Tree File=" + TreeFile});
        ProcessQuorixCommand(Request, false);
        // The driver stays: its finished aligner runs must not stay counted.
        WaitForThreads();
        EXPECT_EQ(Windows.Live, 0);
        if (Viewers.Viewers.empty())
            return nullptr;
        EXPECT_EQ(Viewers.Viewers.size(), 1u);
        return dynamic_cast<TQuorixAnalysisInfo*>(Viewers.Viewers.back()->AnalysisInfo());
    }

    std::string LastDialog() const { return UI.Dialogs.empty() ? "" : UI.Dialogs.back().Text; }

    std::string TreeFile;
};

// The simulated set without the reference's left-out taxon, and that taxon.
TExampleData WithoutTaxon(const std::string& name, std::string& sequence) {
    TExampleData data = ReadExampleFasta("sim60", false);
    for (std::size_t i = 0; i < data.Taxa.size(); ++i)
        if (data.Taxa[i].Name == name) {
            sequence = data.Rows[i];
            data.Taxa.erase(data.Taxa.begin() + static_cast<std::ptrdiff_t>(i));
            data.Rows.erase(data.Rows.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    return data;
}

struct TAlignerCase {
    const char* Name;
    std::vector<TProcessType> Aligners;
    bool NeedsMuscle;
    const char* Reference; // R's placements on that program's pairs
};

void PrintTo(const TAlignerCase& c, std::ostream* os) {
    *os << c.Name;
}

class QueryPlacement : public QueryLauncherTest,
                       public ::testing::WithParamInterface<TAlignerCase> {};

// Every edge of the others' tree is tried: the placements' total lengths, in
// order, are R's least squares on each edge; the target is the last taxon
// of the names and of the one-row-larger matrices.
TEST_P(QueryPlacement, LengthsOfEveryPlacementAreRsLeastSquares) {
    const TAlignerCase& c = GetParam();
    if (c.NeedsMuscle && !FindAndProbe("muscle", "", {"-version"}))
        GTEST_SKIP() << "MUSCLE is not installed (scripts/install-deps installs it)";
    const TQueryReference ref = ReadQueryReference(c.Reference);
    ASSERT_EQ(ref.Lengths.size(), 115u);
    std::string targetSeq;
    const TExampleData data = WithoutTaxon(ref.Target, targetSeq);
    ASSERT_EQ(data.Rows.size(), 59u);
    Prepare(data, ref.Target, targetSeq, ref.Tree);
    Request.AddProcessType(ppAnalyzeUserTree);
    TQuorixAnalysisInfo* info = nullptr;
    if (c.Aligners.size() == 1)
        info = Run({c.Aligners[0]});
    else
        info = Run({c.Aligners[0], c.Aligners[1]});
    ASSERT_NE(info, nullptr) << LastDialog();
    EXPECT_TRUE(UI.Dialogs.empty()) << LastDialog();

    ASSERT_NE(info->PairWiseAlignments, nullptr);
    ASSERT_EQ(info->PairWiseAlignments->Count(), 2 * 59);
    for (std::int32_t i = 0; i < 59; ++i) {
        EXPECT_EQ(info->PairWiseAlignments->Items(2 * i).SeqName, ref.Target);
        EXPECT_EQ(info->PairWiseAlignments->Items(2 * i).NucSeq.size(),
                  info->PairWiseAlignments->Items(2 * i + 1).NucSeq.size());
    }

    ASSERT_EQ(info->MyOtuNames.size(), 60u);
    EXPECT_EQ(info->MyOtuNames.back(), ref.Target);
    EXPECT_EQ(info->TargetDistances.size(), 59u);
    ASSERT_TRUE(info->MyOriTreeList);
    const TTreeList& trees = *info->MyOriTreeList;
    ASSERT_EQ(trees.NoOfTrees(), static_cast<std::int32_t>(ref.Lengths.size()));
    EXPECT_EQ(trees.Items(0).NoOfOTUs(), 60);
    for (std::int32_t i = 0; i < trees.NoOfTrees(); ++i)
        EXPECT_NEAR(trees.Items(i).Value(), ref.Lengths[static_cast<std::size_t>(i)], 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Aligners, QueryPlacement,
    ::testing::Values(TAlignerCase{"ClustalW", {ppClustalW}, false, "oracle_query_clustalw.txt"},
                      TAlignerCase{"MusclePairwise", {ppMuscle}, true, "oracle_query_muscle.txt"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Four references with a gap in every column: complete deletion keeps none.
TExampleData GappedReferences() {
    TExampleData data;
    data.Taxa = {TTaxonSpec("r1"), TTaxonSpec("r2"), TTaxonSpec("r3"), TTaxonSpec("r4")};
    data.Rows = {"A-GTACGTAC", "AC-TACGTAC", "ACG-ACGTAC", "-CGT------"};
    return data;
}

TExampleData SmallReferences() {
    TExampleData data;
    data.Taxa = {TTaxonSpec("r1"), TTaxonSpec("r2"), TTaxonSpec("r3"), TTaxonSpec("r4")};
    data.Rows = {"ACGTACGTACGGATCCATGC", "ACGTACGAACGGATCCATGG", "ACGAACGTACCGATGCATGC",
                 "TCGTACGTACGAAGCCATCC"};
    return data;
}

struct TRefusalCase {
    const char* Name;
    TExampleData (*Data)();
    std::vector<TProcessType> Aligners;
    const char* TargetFileText; // empty: a good target
    const char* Text;
    bool NamesTheDataFile = false; // the text ends with the data file's name
};

void PrintTo(const TRefusalCase& c, std::ostream* os) {
    *os << c.Name;
}

class QueryRefusals : public QueryLauncherTest,
                      public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(QueryRefusals, ShowTheirTextAndLeaveNothing) {
    const TRefusalCase& c = GetParam();
    Prepare(c.Data(), "query", "ACGTACGTACGGATCCATGA", "((r1,r2),(r3,r4));");
    if (*c.TargetFileText != '\0')
        WriteAll(State.FileName, c.TargetFileText);
    TQuorixAnalysisInfo* info = nullptr;
    if (c.Aligners.empty())
        info = Run({});
    else
        info = Run({c.Aligners[0]});
    EXPECT_EQ(info, nullptr);
    ASSERT_FALSE(UI.Dialogs.empty());
    EXPECT_EQ(UI.Dialogs.back().Text, c.Text + (c.NamesTheDataFile ? State.FileName : ""));
    EXPECT_EQ(RunningThreadCount.load(), 0);
    EXPECT_EQ(Windows.Live, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryRefusals,
    ::testing::Values(
        TRefusalCase{"NoAligner",
                     SmallReferences,
                     {},
                     "",
                     "Quorix analysis is not yet supported for the visual version of ZELK."},
        TRefusalCase{"NoCommonSites",
                     GappedReferences,
                     {ppClustalW},
                     "",
                     "No common sites found for computing distances.  This is NOT an error with "
                     "ZELK, please click the help button for an explanation the problem."},
        TRefusalCase{"NoTargetSequence",
                     SmallReferences,
                     {ppClustalW},
                     ">query\n",
                     "No target sequence was found in ",
                     true}),
    [](const auto& info) { return std::string(info.param.Name); });

// With both aligners named, MUSCLE aligns: a missing MUSCLE is reported and
// the query goes no further.
TEST_F(QueryLauncherTest, MuscleWinsOverClustalW) {
    Prepare(SmallReferences(), "query", "ACGTACGTACGGATCCATGA", "((r1,r2),(r3,r4));");
    CurrentAlign()->MusclePath = "/nonexistent/muscle";
    EXPECT_EQ(Run({ppClustalW, ppMuscle}), nullptr);
    ASSERT_FALSE(UI.Dialogs.empty());
    EXPECT_EQ(UI.Dialogs.front().Text, "ZELK installation appears to be corrupted, as critical "
                                       "MUSCLE files are missing.  Please reinstall ZELK.");
    EXPECT_EQ(RunningThreadCount.load(), 0);
    EXPECT_EQ(Windows.Live, 0);
}

// A progress window whose Stop is pressed when it is shown (just before the
// distances among the references).
class TStopOnShowWindows {
public:
    int Live = 0;

private:
    class TWindow final : public TSilentProgressWindow {
    public:
        TWindow(TStopOnShowWindows& owner, TRuntimeProgress& reporter)
            : FOwner(owner), FReporter(reporter) {
            ++FOwner.Live;
        }
        ~TWindow() override { --FOwner.Live; }
        void Show() override { FReporter.SetStopBtnDown(true); }

    private:
        TStopOnShowWindows& FOwner;
        TRuntimeProgress& FReporter;
    };

    const TRuntimeProgressWindowFactory FFactory = [this](TRuntimeProgress& reporter) {
        return std::make_unique<TWindow>(*this, reporter);
    };
    TPort<const TRuntimeProgressWindowFactory>::TScoped FInstalled{
        RuntimeProgressWindowFactoryPort(), FFactory};
};

TEST_F(QueryLauncherTest, AStopDuringTheReferenceDistancesEndsQuietly) {
    Prepare(SmallReferences(), "query", "ACGTACGTACGGATCCATGA", "((r1,r2),(r3,r4));");
    TStopOnShowWindows windows;
    EXPECT_EQ(Run({ppClustalW}), nullptr);
    EXPECT_TRUE(UI.Dialogs.empty()) << LastDialog();
    EXPECT_EQ(windows.Live, 0);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

// A K2P estimator whose pair pass raises what it is given.
class TRaisingNucDist final : public TNucDist {
public:
    explicit TRaisingNucDist(std::function<void()> raise) : FRaise(std::move(raise)) {}

protected:
    void PreparePairPass() override { FRaise(); }

private:
    std::function<void()> FRaise;
};

struct TDistanceFailureCase {
    const char* Name;
    void (*Raise)();
    bool Quiet;            // ends with TQueryStopped
    const char* BoxText;   // the box shown (empty: none)
    const char* ErrorText; // the exception passed on (Quiet false)
    bool StopPressed = false;
};

void PrintTo(const TDistanceFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class QueryReferenceDistances : public ::testing::TestWithParam<TDistanceFailureCase> {};

TEST_P(QueryReferenceDistances, FailuresEndAsTheLauncherTellsThem) {
    const TDistanceFailureCase& c = GetParam();
    TRecordingUI ui;
    TDistPack pack;
    pack.AddType(gdOneNuc);
    pack.AddType(gdKimura2para);
    pack.AddType(gdPairwise);
    const std::vector<std::string> seqs = {std::string("\0\1\2\3", 4), std::string("\0\1\2\2", 4)};
    TRaisingNucDist estimator(c.Raise);
    estimator.SetDistPack(DistPackValues(pack));
    estimator.FSequences = &seqs;
    estimator.FNoOfSeqs = 2;
    estimator.FNoOfSites = 4;
    estimator.FStopOnError = true;
    TSquareMatrix d = NewPointerMatrix(2, true);
    estimator.FD = &d;
    TRuntimeProgress progress;
    progress.SetStopBtnDown(c.StopPressed);
    estimator.SetProgress(CallerProgressFunc(progress));
    if (c.Quiet) {
        EXPECT_THROW(ComputeQueryReferenceDistances(estimator, pack, progress), TQueryStopped);
    } else {
        try {
            ComputeQueryReferenceDistances(estimator, pack, progress);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.ErrorText);
        }
    }
    if (*c.BoxText == '\0') {
        EXPECT_TRUE(ui.Dialogs.empty()) << ui.Dialogs[0].Text;
    } else {
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, c.BoxText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryReferenceDistances,
    ::testing::Values(
        TDistanceFailureCase{"OutOfMemory", [] { throw std::bad_alloc(); }, true,
                             DistanceOutOfMemoryMessage, ""},
        TDistanceFailureCase{"UserStop",
                             [] { throw Exception("the pair reached when Stop was pressed"); },
                             true, "", "", true},
        TDistanceFailureCase{
            "OtherFailure", [] { throw Exception("the pair cannot be estimated"); }, false, "",
            "Quorix analysis is not yet supported in the visual version of ZELK."}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zelk
