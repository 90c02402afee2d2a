// The component: cleaning and restoring residues, gaps, settings, progress
// and one thread per run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "alignment/MClustalW.h"

namespace zelk {
namespace {

// The live worker threads drop to none within a few seconds.
bool WaitUntilNoThreadRuns() {
    // A steady clock keeps the deadline unaffected by changes to the system time. The count is
    // read once more after the loop, so a thread that ends just at the deadline still passes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RunningThreadCount.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return RunningThreadCount.load() == 0;
}

// Align returns while the worker is still busy, so results may be read only after WaitForRun.
void RunAndWait(TCustomClustalW& c) {
    c.Align();
    c.WaitForRun();
}

TEST(ClustalWComponent, DefaultsAndShowProgress) {
    TClustalW c;
    EXPECT_EQ(c.Settings.DNAMatrix, TDNAMatrix::iub);
    EXPECT_EQ(c.Settings.ProteinMatrix, TProteinMatrix::gonnet);
    EXPECT_DOUBLE_EQ(c.Settings.ProteinPWGapExtendPenalty, 0.1);
    EXPECT_TRUE(c.Settings.ResetGaps);
    EXPECT_TRUE(c.ShowProgress());
    // The pointer is kept to show that setting the same value does not build a new dialog.
    // Switching progress off leaves a null pointer.
    IClustalWProgressDlg* dialog = c.ProgressDlg();
    c.SetShowProgress(true); // the same value changes nothing
    EXPECT_EQ(c.ProgressDlg(), dialog);
    c.SetShowProgress(false);
    EXPECT_FALSE(c.ShowProgress());
    EXPECT_EQ(c.ProgressDlg(), nullptr);
}

// The input mixes case, holds one gap and has N at position 5 and n at position 10. Each must
// return in its own case at its own residue, so the record has to be used up in the order it was
// filled.
TEST(ClustalWComponent, DnaNAndnAreRecordedReplacedAndRestoredInOrder) {
    TClustalW c;
    c.Settings.IsDNA = true;
    c.SetSequences({"ACGTNacgtn-ACGTACGT", "ACGTACGTACGTACGT", "ACGTACGTTACGTACG"});
    RunAndWait(c);
    ASSERT_TRUE(c.Succeeded());
    const std::string& line = c.SeqList()[0];
    std::string residues;
    // The aligner may place gaps anywhere, so only the residues are compared.
    for (const char ch : line)
        if (ch != '-')
            residues.push_back(ch);
    EXPECT_EQ(residues, "ACGTNACGTnACGTACGT"); // upper case except the two restored
    EXPECT_TRUE(c.ReplacedResidues().empty());
}

TEST(ClustalWComponent, ProteinStarIsAlignedAsXAndRestored) {
    TClustalW c;
    c.SetSequences({"MKVLA*GIVGLLW", "MKVLAAGIVGLLW", "MKVLSGIVGLLW"});
    c.Align();
    // The run's end gives the star back and uses up its record; the record
    // is read only once the run is over, as the worker writes it.
    c.WaitForRun();
    ASSERT_TRUE(c.Succeeded());
    EXPECT_EQ(c.SeqList()[0], "MKVLA*GIVGLLW");
    EXPECT_TRUE(c.ReplacedResidues().empty());
}

TEST(ClustalWComponent, ResetGapsOffKeepsInputGapsAsGaps) {
    TClustalW c;
    c.Settings.ResetGaps = false;
    c.SetSequences({"MKV--LAAGIVGLLW", "MKVLAAGIVGLLW", "MKVLSAGIVGLLW"});
    c.Align();
    EXPECT_EQ(c.SeqList()[0], "MKV--LAAGIVGLLW"); // not removed before the run
    c.WaitForRun();
    ASSERT_TRUE(c.Succeeded());
    // The run may add gaps of its own, so the test asks only that a double gap survives, not where
    // it stands.
    EXPECT_NE(c.SeqList()[0].find("--"), std::string::npos);
}

// Names run parallel to Lines and may be empty, in which case messages fall back on sequence
// numbers.
struct TRefusalCase {
    std::vector<std::string> Lines, Names;
    std::string Message;
};
void PrintTo(const TRefusalCase& c, std::ostream* os) {
    *os << c.Message;
}
class ClustalWRefusal : public ::testing::TestWithParam<TRefusalCase> {};

// clustalw's refusals: a message, no run, no completion call.
TEST_P(ClustalWRefusal, StartsNoRunAndSaysWhy) {
    std::vector<std::string> shown;
    TAlnUserSeam seam;
    seam.ShowMessage = [&](const std::string& text) { shown.push_back(text); };
    TClustalW c(seam);
    int calls = 0;
    c.OnTerminate = [&](TZELKThread&) { ++calls; };
    c.SetSequences(GetParam().Lines);
    c.SetNames(GetParam().Names);
    c.Align();
    EXPECT_EQ(c.Thread(), nullptr);
    EXPECT_FALSE(c.Succeeded());
    // ErrorText holds the bare message, while the text shown to the user carries a prefix.
    EXPECT_EQ(c.ErrorText(), GetParam().Message);
    EXPECT_EQ(shown, std::vector<std::string>{"Oh no! An error occurred: " + GetParam().Message});
    EXPECT_EQ(calls, 0);
}

// A line of gaps alone, "--", counts as empty once its gaps are removed, hence "b d". Without
// names the position is given, counted from 1. The last case has two lines, so it passes the check
// for a single sequence and fails on the empty one.
INSTANTIATE_TEST_SUITE_P(
    Input, ClustalWRefusal,
    ::testing::Values(
        TRefusalCase{{}, {}, "No sequences in file"},
        TRefusalCase{{"MKVLAAG"}, {"a"}, "Only 1 sequence, cannot do multiple alignment"},
        TRefusalCase{
            {"MKVLAAG", "", "MKVLSAG", "--"}, {"a", "b", "c", "d"}, "Empty sequences found: b d"},
        TRefusalCase{{"MKVLAAG", ""}, {}, "Empty sequences found: sequence 2"}));

TEST(ClustalWComponent, CanceledRunKeepsCleanedInputAndRecord) {
    TClustalW c;
    std::mt19937 rng(1);
    std::vector<std::string> lines;
    for (int k = 0; k < 30; ++k) {
        // Each line starts with a B, the only letter here that cleaning replaces, so 30 lines
        // leave exactly 30 records.
        std::string s = "B";
        for (int i = 0; i < 300; ++i)
            s.push_back("ACDEFGHIKLMNPQRSTVWY"[rng() % 20]);
        lines.push_back(s);
    }
    c.SetSequences(lines);
    c.Align();
    c.Thread()->Terminate(); // 30 x 300 residues: the run lasts seconds
    c.WaitForRun();
    EXPECT_FALSE(c.Succeeded());
    // Restoring belongs to a successful run. After a cancel the X stays in the line and the record
    // stays filled, so the two still match.
    EXPECT_EQ(c.SeqList()[0][0], 'X');
    EXPECT_EQ(c.ReplacedResidues(), std::string(30, 'B'));
}

TEST(ClustalWComponent, SettingsReachTheThread) {
    TClustalW c;
    c.Settings.ProteinMatrix = TProteinMatrix::identity;
    c.Settings.DNAMatrix = TDNAMatrix::clustalw;
    c.Settings.HydrophilicPenalty = false;
    c.Settings.ResidueSpecificPenalty = false;
    c.Settings.GapSeparationDistance = 7;
    c.Settings.DivergentCutoff = 55;
    c.SetSequences({"MKVLAAGIVGLLW", "MKVLSAGIVGLLW"});
    c.SetNames({"a", "b"});
    TAlnSettings t;
    std::vector<std::string> names;
    // The thread frees itself after this handler, so the settings and names are copied out here
    // instead of keeping a reference to it. The cast to a reference throws if the ended thread is
    // of another type.
    c.OnTerminate = [&](TZELKThread& ended) {
        const auto& run = dynamic_cast<const TClustalWThread&>(ended);
        t = run.Settings();
        names = run.NamesList;
    };
    RunAndWait(c);
    EXPECT_EQ(t.ProteinMatrix, TProteinMatrix::identity);
    EXPECT_EQ(t.DNAMatrix, TDNAMatrix::clustalw);
    EXPECT_FALSE(t.HydrophilicPenalty);
    EXPECT_FALSE(t.ResidueSpecificPenalty);
    EXPECT_EQ(t.GapSeparationDistance, 7);
    EXPECT_EQ(t.DivergentCutoff, 55);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(ClustalWComponent, ProgressDialogGetsBothBarsAndIsHiddenAtTheEnd) {
    TClustalW c;
    c.SetSequences({"MKVLAAGIVGLLW", "MKVLSAGIVGLLW", "MKVAGIVGLLW", "MKVLAAGIVGW"});
    RunAndWait(c);
    const auto* dlg = dynamic_cast<THeadlessClustalWProgressDlg*>(c.ProgressDlg());
    ASSERT_NE(dlg, nullptr);
    // Without this check, a dialog that never got a report would pass the next line with 0 equal
    // to 0.
    EXPECT_GT(dlg->PairwiseMax, 0);
    EXPECT_EQ(dlg->PairwisePosition, dlg->PairwiseMax);
    EXPECT_GT(dlg->MultiplePosition, 0);
    EXPECT_LE(dlg->MultiplePosition, dlg->MultipleMax);
    EXPECT_FALSE(dlg->Visible);
}

TEST(ClustalWComponent, ANewAlignStopsTheRunningOne) {
    TClustalW c;
    std::mt19937 rng(2);
    std::vector<std::string> lines;
    for (int k = 0; k < 30; ++k) {
        std::string s;
        for (int i = 0; i < 300; ++i)
            s.push_back("ACDEFGHIKLMNPQRSTVWY"[rng() % 20]);
        lines.push_back(s);
    }
    // Counts completion calls across both runs. The second run is canceled too, but it is not
    // replaced, so it still reports its end.
    int calls = 0;
    c.OnTerminate = [&](TZELKThread&) { ++calls; };
    c.SetSequences(lines);
    c.Align();
    c.Align(); // stops and joins the first thread before touching the lines
    c.Thread()->Terminate();
    c.WaitForRun();
    EXPECT_EQ(calls, 1); // the replaced run reports nothing
    // The letters are plain residues without gaps, so cleaning changes nothing and a canceled run
    // must hand back the exact input.
    EXPECT_EQ(c.SeqList(), lines);
}

// A run that ends frees itself once its completion handler has run, so no
// finished run stays counted as a running thread; the next run is a new one.
TEST(ClustalWComponent, AFinishedRunIsReleasedAndTheNextRunStillWorks) {
    TClustalW c;
    int calls = 0;
    c.OnTerminate = [&](TZELKThread&) { ++calls; };
    // The second input has more and longer sequences than the first, so anything left over from
    // the earlier run would show up in the size or residue checks.
    const std::vector<std::vector<std::string>> inputs{
        {"MKVLAAGIVGLLW", "MKVLSAGIVGLLW", "MKVAGIVGLLW"},
        {"MKVLAAGIVGLLWAAKR", "MKVLAGIVGLLWAAKR", "MKVLAAGIVGLWAKR", "MKVAAGIVGLLWAAKR"}};
    for (const std::vector<std::string>& input : inputs) {
        c.SetSequences(input);
        RunAndWait(c);
        EXPECT_TRUE(c.Succeeded());
        EXPECT_FALSE(c.Running());
        EXPECT_EQ(c.Thread(), nullptr);
        ASSERT_EQ(c.SeqList().size(), input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            std::string residues = c.SeqList()[i];
            residues.erase(std::remove(residues.begin(), residues.end(), '-'), residues.end());
            EXPECT_EQ(residues, input[i]);
            // Aligned lines all have the same length, whatever the lengths of their inputs.
            EXPECT_EQ(c.SeqList()[i].size(), c.SeqList()[0].size());
        }
        // The worker may still be winding down after WaitForRun returns, so the count is polled
        // instead of read once.
        EXPECT_TRUE(WaitUntilNoThreadRuns());
    }
    // One completion call for each of the two runs.
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace zelk
