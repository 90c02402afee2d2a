// The completion thread of a link: the completion runs on the link's GUI
// thread, a cancelled link tells its editor window instead, and an analysis
// that keeps its reporter outlives the link.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "links/TLinkDoneThread.h"
#include "tests/support/FakeLink.h"
#include "tests/support/QueuedDispatcher.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

// Runs the completion thread on links whose outcome is set by hand, so no program is started. The
// thread takes over the link, and its Execute and WaitFor must both be through before the results
// are read. A finished link reports through OnFinished and is freed; a cancelled one notifies the
// counting editor and stays. The table of cases also varies whether the analysis keeps its
// reporter and whether a GUI dispatcher is present.
class TCountingEditor : public THeadlessAlignEditor {
public:
    void LinkCancelled() override { ++Cancelled; }
    int Cancelled = 0;
};

// An analysis of its own report that says whether it keeps it.
class TKeepingAnalysis : public ILinkAnalysis {
public:
    explicit TKeepingAnalysis(bool keeps) : FKeeps(keeps) {}
    ILinkReport& Report() override { return FReport; }
    bool HasProcessPack() const override { return false; }
    bool IsQuorix() const override { return false; }
    bool KeepsReporter() const override { return FKeeps; }

private:
    // Owned by the analysis, so the report lives as long as the analysis does, even when the link
    // is already gone.
    THeadlessLinkReport FReport;
    bool FKeeps;
};

// The rows are filled by position: the first four fields set up the case, the last four are the
// expected results.
struct TDoneCase {
    const char* Name;
    bool Cancelled;
    bool KeepsReporter;
    bool WithGui;
    // What the completion thread did.
    int Completions;
    int EditorToldCancelled;
    bool LinkFreed;
    bool AnalysisKept;
};

void PrintTo(const TDoneCase& c, std::ostream* os) {
    *os << c.Name;
}

class LinkDone : public ::testing::TestWithParam<TDoneCase> {};

TEST_P(LinkDone, CompletesOnTheLinksGuiThread) {
    const TDoneCase& c = GetParam();
    TRecordingUI ui;
    TQueuedDispatcher gui;
    TCountingEditor editor;
    TLinkSetup setup(ui);
    setup.Dispatcher = c.WithGui ? &gui : nullptr;
    setup.Editor = &editor;
    setup.Analysis = std::make_unique<TKeepingAnalysis>(c.KeepsReporter);
    auto link = std::make_unique<TFakeLink>(std::move(setup), std::vector<std::string>{});
    // Stands for the outcome of a run, which does not take place here.
    link->Cancelled = c.Cancelled;
    int completions = 0;
    bool elsewhere = false;
    link->OnFinished = [&](TAppLink&) {
        ++completions;
        // Without a dispatcher there is no GUI thread to compare with, so the flag stays false.
        elsewhere = c.WithGui && !gui.OnGuiThread();
    };
    TLinkDoneThread done(std::move(link));
    done.Execute();
    // The counters are plain ints that another thread may write, so they are read after this wait.
    done.WaitFor();
    EXPECT_EQ(completions, c.Completions);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(editor.Cancelled, c.EditorToldCancelled);
    EXPECT_EQ(done.Link() == nullptr, c.LinkFreed);
    // A kept analysis is handed to the thread object, where it survives the link.
    EXPECT_EQ(done.KeptAnalysis != nullptr, c.AnalysisKept);
    if (c.WithGui) {
        EXPECT_GT(gui.CallsRun, 0);
    }
    EXPECT_TRUE(ui.Dialogs.empty());
}

// In the second row the link is freed but its analysis kept. In the cancelled row there are 0
// completions, the editor is told once and the link remains.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkDone,
    ::testing::Values(TDoneCase{"FinishedOnTheGuiThread", false, false, true, 1, 0, true, false},
                      TDoneCase{"FinishedKeepsItsReporter", false, true, true, 1, 0, true, true},
                      TDoneCase{"CancelledTellsTheEditor", true, false, true, 0, 1, false, false},
                      TDoneCase{"FinishedWithoutGuiThread", false, false, false, 1, 0, true,
                                false}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zelk
