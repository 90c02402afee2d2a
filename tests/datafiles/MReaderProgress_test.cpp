/*
 * Checks that the callbacks handed to a reader turn its advances, captions, stop queries and
 * questions into changes of one shared progress object and into recorded dialogs.
 */
#include <gtest/gtest.h>

#include "core/MRuntimeProgressDlg.h"
#include "datafiles/MReaderProgress.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

TEST(ProgressReaderCallbacks, DriveTheProgressReporterAndTheUI) {
    TRecordingUI ui;
    TRuntimeProgress progress;
    TProgressReaderCallbacks callbacks(progress);
    callbacks.ProgressStart();
    callbacks.ProgressAdvance(30);
    // Advances add up, so callers pass increments: 30 and then 25 leave the gauge at 55.
    callbacks.ProgressAdvance(25);
    EXPECT_EQ(progress.GetPercentGauge()->Position(), 55);
    callbacks.SetStatusCaption("Reading sequences");
    ASSERT_FALSE(progress.StatusRows().empty());
    EXPECT_EQ(progress.StatusRows().back(),
              (TRuntimeProgress::TRow{"Current", "Reading sequences"}));
    EXPECT_FALSE(callbacks.StopRequested());
    progress.SetStopBtnDown(true);
    EXPECT_TRUE(callbacks.StopRequested());
    // The answer must be queued before the question is asked.
    ui.Answers = {mrYes};
    EXPECT_EQ(callbacks.AskQuestion("Proceed?", mbYesNo, mrNo), mrYes);
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "Proceed?");
    EXPECT_EQ(ui.Dialogs[0].Kind, mtConfirmation);
}

} // namespace

} // namespace zelk
