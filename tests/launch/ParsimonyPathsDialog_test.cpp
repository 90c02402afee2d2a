/*
 * Checks how the enumeration of a site's most parsimonious paths, and the average branch lengths
 * built on it, deal with the path limit and the Stop button. Scripted dialogs and recording
 * windows stand in for the user interface and are created before the code under test, which
 * reaches them through installed ports rather than arguments. TEvoPathsSeams turns a progress
 * reporter into the callbacks that EnumerateSitePaths calls. The tests then compare the exact
 * number of paths or sites covered with the answers given.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/MDataWindows.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "launch/ParsimonyPathsDialog.h"
#include "parsimony/MComputeParsimInfo.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/RandomTree.h"
#include "tests/support/RecordingProgressWindow.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

// The paths dialogs the factory made: each answers from the queue with the
// limit and keep-checking choice of its answer, and records the limits it
// was given.
struct TPathsAnswer {
    TModalResult Result;
    std::int32_t MaxPaths;
    bool KeepChecking;
};

// Every dialog keeps a reference to this factory and lowers Alive in its destructor, so the
// factory must outlive the dialogs. The tests get this by declaring it before the seams.
class TScriptedPaths final : public THeadlessDataWindowFactory {
public:
    std::deque<TPathsAnswer> Answers;
    std::vector<std::int32_t> Given;
    int Made = 0, Alive = 0;

    std::unique_ptr<IEvoPathsDlg> CreateEvoPathsDlg() override {
        return std::make_unique<TDialog>(*this);
    }

private:
    class TDialog final : public IEvoPathsDlg {
    public:
        explicit TDialog(TScriptedPaths& owner) : FOwner(owner) {
            ++FOwner.Made;
            ++FOwner.Alive;
        }
        ~TDialog() override { --FOwner.Alive; }
        void SetMaxPaths(std::int32_t value) override {
            FOwner.Given.push_back(value);
            FMaxPaths = value;
        }
        TModalResult ShowModal() override {
            // With no answer left the dialog cancels and keeps the limit it was given, so an
            // unexpected question shows up in Given instead of reading an empty queue.
            if (FOwner.Answers.empty())
                return mrCancel;
            const TPathsAnswer a = FOwner.Answers.front();
            FOwner.Answers.pop_front();
            FMaxPaths = a.MaxPaths;
            FKeep = a.KeepChecking;
            return a.Result;
        }
        std::int32_t MaxPaths() const override { return FMaxPaths; }
        bool KeepChecking() const override { return FKeep; }

    private:
        TScriptedPaths& FOwner;
        std::int32_t FMaxPaths = 0;
        bool FKeep = true;
    };
    // Declared last, so the queue and counters already exist when the factory is installed.
    TPort<IDataWindowFactory>::TScoped FInstalled{DataWindowFactoryPort(), *this};
};

// One site of six taxa, each A, C or G (V): every node below the root may
// take any of the three states, 3^10 = 59049 combinations.
TComputeParsimInfo AmbiguousSite() {
    // The fixed seed gives the same tree on every run. The path count does not hang on its shape:
    // a rooted binary tree of 6 taxa has 11 nodes, 10 of them below the root.
    std::mt19937 rng(3);
    const TTreeData tree = testing::RandomTree(6, rng);
    TComputeParsimInfo p;
    p.SetIsNuc(true);
    p.NoOfSites = 1;
    p.SetSeqs(std::vector<std::vector<std::uint32_t>>(6, {NucLetterToBits('V')}));
    p.SetTreeData(tree);
    return p;
}

// Gives the first row of that name; "(none)" tells a row that was never set from one with an empty
// value.
std::string RowValue(const TRuntimeProgress& progress, const std::string& name) {
    for (const auto& [rowName, value] : progress.StatusRows())
        if (rowName == name)
            return value;
    return "(none)";
}

TEST(EvoPathsSeams, TheDialogIsMadeOnFirstNeedAnsweredAndFreedWhenTheEnumerationEnds) {
    TScriptedPaths dialogs;
    TRecordingProgressWindows windows;
    TRuntimeProgress progress;
    TComputeParsimInfo p = AmbiguousSite();
    p.MaxPathsPerSite = 100;
    // OK with a limit of 250 that still applies, then Abort with 400.
    dialogs.Answers = {{mrOK, 250, true}, {mrAbort, 400, true}};
    TSitePaths ended;
    {
        // The inner block ends the life of the seams, which own the dialog, so that its release
        // can be checked afterwards.
        TEvoPathsSeams seams(&progress);
        EXPECT_EQ(seams.Dialog(), nullptr);
        ended = p.EnumerateSitePaths(0, seams.Seams());
        EXPECT_EQ(dialogs.Made, 1);
        // One dialog served both questions and is still held after the enumeration has returned.
        EXPECT_EQ(dialogs.Alive, 1);
    }
    EXPECT_EQ(dialogs.Alive, 0);
    EXPECT_EQ(dialogs.Given, (std::vector<std::int32_t>{100, 250}));
    EXPECT_TRUE(ended.Completed);
    // The count towards the limit starts again after each question: 100 paths, then 250 more under
    // the new limit, make 350. Abort ends the site there but still reports it as completed and
    // keeps the 400.
    EXPECT_EQ(ended.Explored, 350);
    EXPECT_EQ(p.MaxPathsPerSite, 400);
    EXPECT_EQ(RowValue(progress, MaxPathsRow), "4.000e+02");

    // Any other answer goes on with the same limit and shows no new limit.
    TRuntimeProgress quiet;
    dialogs.Given.clear();
    // The 7 must be ignored. After the question at 50000 only 9049 paths remain, fewer than the
    // limit, so a single question is expected.
    dialogs.Answers = {{mrCancel, 7, false}};
    p.MaxPathsPerSite = 50000;
    TEvoPathsSeams seams(&quiet);
    const TSitePaths through = p.EnumerateSitePaths(0, seams.Seams());
    EXPECT_TRUE(through.Completed);
    EXPECT_EQ(through.Explored, 59049);
    EXPECT_EQ(dialogs.Given, (std::vector<std::int32_t>{50000}));
    EXPECT_EQ(p.MaxPathsPerSite, 50000);
    EXPECT_EQ(RowValue(quiet, MaxPathsRow), "(none)");
}

TEST(EvoPathsSeams, StopAsksNoReleasesTheButtonAndYesAbandonsTheSite) {
    TScriptedPaths dialogs;
    TRecordingProgressWindows windows;
    TRecordingUI ui;
    TRuntimeProgress progress;
    progress.Show();
    TComputeParsimInfo p = AmbiguousSite();
    TEvoPathsSeams seams(&progress);

    bool hiddenWhileAsked = false;
    // Runs while the question is open, the only moment at which the hidden window can be observed.
    ui.OnDialog = [&] { hiddenWhileAsked = !progress.IsVisible(); };
    progress.SetStopBtnDown(true);
    ui.Answers = {mrNo};
    const TSitePaths goneOn = p.EnumerateSitePaths(0, seams.Seams());
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, AbortPathsQuestion);
    EXPECT_EQ(ui.Dialogs[0].Kind, mtConfirmation);
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbYesNo);
    EXPECT_TRUE(hiddenWhileAsked);
    // Were the button still down, a later poll would ask again and there would be more than one
    // dialog.
    EXPECT_FALSE(progress.IsStopBtnDown());
    EXPECT_TRUE(progress.IsVisible());
    EXPECT_TRUE(goneOn.Completed);
    EXPECT_EQ(goneOn.Explored, 59049);

    progress.SetStopBtnDown(true);
    ui.Answers = {mrYes};
    const TSitePaths abandoned = p.EnumerateSitePaths(0, seams.Seams());
    EXPECT_EQ(ui.Dialogs.size(), 2u);
    EXPECT_FALSE(abandoned.Completed);
    // The button was down from the start, yet 1000 paths were explored: that is where the poll
    // noticed it. Unlike Abort at the limit, Yes leaves the site not completed.
    EXPECT_EQ(abandoned.Explored, 1000);
    EXPECT_FALSE(progress.IsVisible());
    EXPECT_EQ(dialogs.Made, 0); // the limit was never reached
}

TEST(EvoPathsSeams, WithoutAReporterNothingPollsTheStopButton) {
    TScriptedPaths dialogs;
    TRecordingUI ui;
    TComputeParsimInfo p = AmbiguousSite();
    p.MaxPathsPerSite = 1000;
    // With KeepChecking false the limit is asked about once, at 1000. Otherwise the remaining
    // 58049 paths would reach it 58 more times.
    dialogs.Answers = {{mrOK, 1000, false}};
    TEvoPathsSeams seams;
    // Without a reporter the Poll callback is left empty, so it tests as false.
    EXPECT_FALSE(seams.Seams().Poll);
    const TSitePaths all = p.EnumerateSitePaths(0, seams.Seams());
    EXPECT_TRUE(all.Completed);
    EXPECT_EQ(all.Explored, 59049);
    EXPECT_EQ(dialogs.Given, (std::vector<std::int32_t>{1000}));
    EXPECT_TRUE(ui.Dialogs.empty());
}

// Twelve sites of four taxa.
TComputeParsimInfo TwelveSites() {
    // Each string is one site with a letter per taxon, while SetSeqs takes a row per taxon, so the
    // loop below transposes them: "AACC" adds A to rows 0 and 1 and C to rows 2 and 3.
    const std::vector<std::string> sites = {"AACC", "ACAC", "AAAC", "CCAA", "ACGT", "AACC",
                                            "ACCA", "AAAA", "GGTT", "AACC", "ACAC", "TTAA"};
    std::vector<std::vector<std::uint32_t>> rows(4);
    for (const std::string& site : sites)
        for (std::size_t t = 0; t < 4; ++t)
            rows[t].push_back(NucLetterToBits(site[t]));
    TTreeData tree(4, false, false, false);
    // Indices 0 to 3 are the taxa and internal nodes follow from 4: node 4 joins 0 and 1, node 5
    // joins 2 and 3, and the root joins 4 and 5.
    tree.SetNode(0, 0, 1);
    tree.SetNode(1, 2, 3);
    tree.SetNode(2, 4, 5);
    TComputeParsimInfo p;
    p.SetIsNuc(true);
    p.NoOfSites = 12;
    p.SetSeqs(rows);
    p.SetTreeData(tree);
    return p;
}

TEST(AvgMPBranchLengths, RunUnderTheirOwnProgressWindowWhoseStopAsks) {
    TTestMainWindowState main;
    main.FileName = "/data/primates.zlk";
    main.Title = "Primate mitochondria";
    TRecordingProgressWindows windows;
    TRecordingUI ui;
    TComputeParsimInfo p = TwelveSites();
    // Before the eighth site: what the window shows, then a click on Stop.
    bool clicked = false;
    // Copied out during the run, because the window is already freed when the expectations are
    // checked.
    std::string caption, fileName, title;
    int percent = -1;
    bool visible = false;
    ui.OnProcessMessages = [&] {
        // The flag lets Stop be clicked once per run; without it, each later call that still finds
        // "7" in the row would click again.
        if (clicked || windows.LastShown(CurrentSiteRow) != "7")
            return;
        clicked = true;
        caption = windows.Last->WindowCaption();
        fileName = windows.Last->DataFileName();
        title = windows.Last->DataTitle();
        percent = windows.Last->Percent();
        visible = windows.Last->IsVisible();
        windows.Last->StopBitBtnClick();
    };
    ui.Answers = {mrYes};
    const TAvgBranchLengths avg = ComputeAvgMPBranchLengths(p);
    EXPECT_FALSE(avg.Completed);
    EXPECT_EQ(avg.SitesDone, 7);
    EXPECT_EQ(caption, "Maximum Parsimony Analysis");
    EXPECT_EQ(fileName, "/data/primates.zlk");
    EXPECT_EQ(title, "Primate mitochondria");
    // 41.67 rounds to 42; the gauge stands behind the site row, which already reads 7.
    EXPECT_EQ(percent, 42); // round(100 x 5 / 12)
    EXPECT_TRUE(visible);
    EXPECT_EQ(windows.LastShown("Status"), "Computing average branch lengths");
    EXPECT_EQ(windows.LastShown(CurrentSiteRow), "7");
    EXPECT_EQ(windows.LastShown(MaxPathsRow), "5.000e+07");
    ASSERT_EQ(ui.Dialogs.size(), 2u);
    EXPECT_EQ(ui.Dialogs[0].Text, "Do you want to cancel calculation of average branch lengths?");
    EXPECT_EQ(ui.Dialogs[1].Text, "Only estimates from the first 7 sites will be used");
    EXPECT_EQ(windows.Created, 1);
    EXPECT_EQ(windows.Live, 0); // freed at the end

    // No: the window is shown again and every site counts.
    clicked = false;
    ui.Dialogs.clear();
    ui.Answers = {mrNo};
    // Shown keeps counting across runs, so only the difference belongs to the second one.
    const int shownBefore = windows.Shown;
    const TAvgBranchLengths all = ComputeAvgMPBranchLengths(p);
    EXPECT_TRUE(all.Completed);
    EXPECT_EQ(all.SitesDone, 12);
    EXPECT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(windows.Shown - shownBefore, 2); // at the start, and after No
    EXPECT_EQ(windows.Live, 0);
}

} // namespace
} // namespace zelk
