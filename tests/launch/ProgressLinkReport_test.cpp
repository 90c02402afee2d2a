// A program link's report on the run's progress reporter: the program's lines,
// rows and gauge and the preparation's window reach the reporter, and its Stop
// button ends the program.
#include "launch/ProgressLinkReport.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/MRuntimeProgressDlg.h"
#include "links/TMuscleLink.h"
#include "tests/support/FakeLink.h"
#include "tests/support/LinkPrograms.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

// An analysis whose link reports on the reporter given.
class TReporterAnalysis final : public ILinkAnalysis {
public:
    TReporterAnalysis(TRuntimeProgress& progress, bool processPack)
        : FReport(progress), FProcessPack(processPack) {}
    ILinkReport& Report() override { return FReport; }
    bool HasProcessPack() const override { return FProcessPack; }
    bool IsQuorix() const override { return false; }
    bool KeepsReporter() const override { return false; }

private:
    TProgressLinkReport FReport;
    bool FProcessPack;
};

TLinkSetup OnReporter(IZelkUI& ui, TRuntimeProgress& progress, bool processPack = false) {
    TLinkSetup setup(ui);
    setup.Analysis = std::make_unique<TReporterAnalysis>(progress, processPack);
    return setup;
}

std::string Row(const TRuntimeProgress& progress, const std::string& name) {
    for (const auto& [n, value] : progress.StatusRows())
        if (n == name)
            return value;
    return "(none)";
}

TEST(ProgressLinkReport, TheProgramsLinesRowsAndGaugeReachTheReporter) {
    TRecordingUI ui;
    TRuntimeProgress progress;
    TMuscleLink link(OnReporter(ui, progress), testing::LinkProgramsFolder() + "fake_muscle3");
    EXPECT_TRUE(progress.UseStatusUpdateTimer());
    std::string line = "00:00:01    11 MB(85%)";
    line += std::string(28 - line.size(), ' ') + "   1" + " 100.00%" + "  " + "K-mer dist pass 1";
    link.HandleOutput(line);
    link.HandleOutput(line); // a line already shown is not shown again
    EXPECT_EQ(progress.StdOutLines(), std::vector<std::string>{line});
    EXPECT_EQ(Row(progress, "Iteration:"), "1");
    EXPECT_EQ(Row(progress, "Status"), "K-mer dist pass 1");
    EXPECT_EQ(Row(progress, "Memory Used (MB)"), "11");
    EXPECT_EQ(Row(progress, "Warning"), "Memory low, only 15% left");
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_TRUE(ui.Dialogs.empty());
}

// A run of an analysis with a process pack shows the window while it
// prepares the data.
TEST(ProgressLinkReport, ThePreparationShowsTheWindow) {
    TRecordingUI ui;
    TRuntimeProgress progress;
    TFakeLink link(OnReporter(ui, progress, true), {"exit", "0"});
    link.CommandLine.clear();
    link.Execute();
    EXPECT_TRUE(progress.IsVisible());
    EXPECT_EQ(Row(progress, "Status"), "Preparing data...");
    EXPECT_EQ(link.Completions, 1);
    EXPECT_TRUE(ui.Dialogs.empty());
}

TEST(ProgressLinkReport, TheStopButtonEndsTheProgram) {
    TRecordingUI ui;
    TRuntimeProgress progress;
    TFakeLink link(OnReporter(ui, progress), {"politehang"});
    link.OnLine = [&](const std::string&) { progress.SetStopBtnDown(true); };
    const auto start = std::chrono::steady_clock::now();
    link.Execute();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(link.Cancelled);
    EXPECT_EQ(link.Completions, 0);
    EXPECT_TRUE(ui.Dialogs.empty());
}

} // namespace
} // namespace zelk
