// The fixture of the launchers' computing-path tests: a fresh private folder
// (the caption templates), the main-window state (nucleotide data), a
// recording UI, the scripted options dialog (complete deletion), the
// progress windows, the result windows and tree viewers that keep what they
// get, and the request; and the fixture of the tests on hand-made runs (an
// analysis and its reporter, linked by the test). WaitForThreads waits until
// every worker has gone.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launch/AnalysisLaunchers.h"
#include "options/MAnalysisInfo.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/KeptResultWindows.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/RecordingProgressWindow.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/RecordingViewers.h"
#include "tests/support/ScriptedPrefDlg.h"

namespace zelk {

inline void WaitForThreads() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (RunningThreadCount.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(RunningThreadCount.load(), 0);
}

class LaunchRunTest : public PrivateFolderTest {
protected:
    void SetUp() override {
        PrivateFolderTest::SetUp();
        State.Kind = snNucleotide;
        Dialog.CompleteDeletion = true;
    }

    TTestMainWindowState State;
    TRecordingUI UI;
    TScriptedPrefDlg Dialog;
    TRecordingProgressWindows Windows;
    TKeptResultWindows Results;
    TKeptViewers Viewers;
    TProcessPack Request;
    std::unique_ptr<TActiveTaxa> Active;

    // Runs the distance launcher through the options step answering OK with
    // these rows; the model of the one matrix window it leaves (null when
    // none), with no message shown and no progress window left.
    TD_DisplayMatrix* RunDistanceLauncher(TDistTreeDlgOption option,
                                          const std::vector<std::string>& rows, bool coding) {
        Results.Matrices.clear();
        Dialog.Results = {mrOK};
        Dialog.Dist.SetupFromSettings(option, rows, coding);
        ProcessDistanceCommand(option, Request, false);
        EXPECT_EQ(Windows.Live, 0);
        EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
        return Results.OnlyModel();
    }

    // Makes the data set the active nucleotide data (the one before goes).
    void MakeActive(const TExampleData& data) {
        Active.reset();
        Active = std::make_unique<TActiveTaxa>(data.Taxa);
        Active->AddSites(data.Rows, std::string(data.Rows[0].size(), '_'), true);
    }
};

class HandMadeRunTest : public ::testing::Test {
protected:
    TRecordingUI UI;
    TRecordingProgressWindows Windows;
    TKeptViewers Viewers;
    std::unique_ptr<TAnalysisInfo> Analysis = std::make_unique<TAnalysisInfo>();
    std::unique_ptr<TRuntimeProgress> Progress = std::make_unique<TRuntimeProgress>();
};

} // namespace zelk
