/*
 * Runs a real ClustalW alignment behind its Qt progress dialog and samples the dialog while the
 * run lasts, then checks that it was shown, advanced, hid itself and let go of the finished run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>

#include "alignment/gui/MAlnProgress.h"

namespace zelk {
namespace {

TEST(ClustalWProgressDlg, BothBarsAdvanceAndTheDialogHidesAtTheEnd) {
    // Must come before c.ProgressDlg() asks for a dialog, or the cast below would not find the Qt
    // one.
    const auto installed = ClustalWProgressDlgFactoryPort().Scoped(QtClustalWProgressDlgFactory());
    TClustalW c;
    auto* dlg = dynamic_cast<TClustalWProgressDlg*>(c.ProgressDlg());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("ClustalWProgressDlg"));
    std::vector<std::string> lines;
    // Twelve prefixes of one 36-letter protein, 24 to 35 letters long, which make 66 pairs for the
    // first bar to count.
    for (int k = 0; k < 12; ++k)
        lines.push_back(std::string("MKVLAAGIVGLLWQERTYPASDFHHKLMNPQRSTVW").substr(0, 24 + k));
    c.SetSequences(lines);
    int maxPairwise = 0, maxMultiple = 0;
    bool seenVisible = false;
    bool done = false;
    c.OnTerminate = [&](TZELKThread&) { done = true; };
    c.Align();
    QElapsedTimer timer;
    timer.start();
    // Events are handled in slices of up to 5 ms so that the dialog can be sampled between them.
    // The 20-second limit turns a run that never ends into a failed assertion instead of a hang.
    while (!done && timer.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        seenVisible = seenVisible || dlg->isVisible();
        maxPairwise = std::max(maxPairwise, dlg->PairwiseProgressBar()->value());
        maxMultiple = std::max(maxMultiple, dlg->MultipleProgressBar()->value());
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(c.Succeeded());
    EXPECT_TRUE(seenVisible);
    EXPECT_EQ(dlg->PairwiseProgressBar()->value(), dlg->PairwiseProgressBar()->maximum());
    EXPECT_GT(dlg->MultipleProgressBar()->value(), 0);
    EXPECT_GT(maxPairwise, 0);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->Thread(), nullptr); // the ended run has gone
    EXPECT_EQ(c.Thread(), nullptr);
}

} // namespace
} // namespace zelk
