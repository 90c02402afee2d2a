// The alignment drivers: MUSCLE runs of the current list, their completion,
// the memory re-run and the query drivers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "alignment/MD_Align.h"
#include "core/MD_Sequences.h"
#include "tests/alignment/SequenceLists.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/LinkPrograms.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

const std::string Links = testing::LinkProgramsFolder();

using test::ListOf;
using test::Ungapped;

class Drivers : public PrivateFolderTest {
protected:
    TRecordingUI UI;
    TD_Align Driver{UI};
};

TEST_F(Drivers, NoMuscleNoRunAndNoFiles) {
    // TMPDIR points at a fresh, empty folder for this run, so a work file left there would show in
    // the is_empty check below.
    const std::string temp = Root + "tmp";
    std::filesystem::create_directories(temp);
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because the pointer from getenv may no longer hold the old text once
    // setenv changes the variable. The pointer itself is still tested later, to tell an unset
    // variable from an empty one.
    const std::string savedTmp = saved ? saved : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    TSequenceList list = ListOf({{"a", "ACGT"}, {"b", "ACGA"}});
    Driver.SeqList = &list;
    Driver.MusclePath = "/nonexistent/muscle";
    Driver.RunMuscle(nullptr, false, true, "");
    if (saved)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "ZELK installation appears to be corrupted, as critical MUSCLE "
                                  "files are missing.  Please reinstall ZELK.");
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    EXPECT_TRUE(Driver.LastAligned().empty());
}

TEST_F(Drivers, TheReRunCommandLineGetsTheNewLimit) {
    const std::string old =
        "\"muscle\"  -in \"a.fas\" -out \"b.fas\" -maxmb 524288000 -log x -verbose";
    const std::string again = TD_Align::RetryCommandLine(old, "1000");
    // The last 12 characters are the space, the 6 of "-maxmb", a space and the 4 of "1000", so the
    // new limit has to stand at the very end. The old option goes from the middle, and the options
    // after it stay as they were.
    EXPECT_EQ(again.substr(again.size() - 12), " -maxmb 1000");
    EXPECT_EQ(again.find("524288000"), std::string::npos);
    EXPECT_NE(again.find("-log x -verbose"), std::string::npos);
    // Here the old limit is the last thing on the line, with no space or option after it to mark
    // where the number ends.
    EXPECT_EQ(TD_Align::RetryCommandLine("\"m\" -maxmb 524288000", "64").find("524288000"),
              std::string::npos);
}

// MUSCLE 3.8 (a stand-in) says the memory given was not enough: asked, the
// user gives 1000 MB and MUSCLE runs again with that limit.
TEST_F(Drivers, TheMemoryReRunChangesTheLimit) {
    TSequenceList list = ListOf({{"a", "ACGTACGT"}, {"b", "ACGAACGT"}});
    Driver.SeqList = &list;
    Driver.MusclePath = Links + "fake_muscle3";
    std::vector<std::string> asked;
    // Stands in for the input box: it keeps each caption and prompt for the checks below and
    // always answers 1000. One entry in asked therefore means one question.
    Driver.AskValue = [&](const std::string& caption, const std::string& prompt) {
        asked.push_back(caption + "|" + prompt);
        return std::optional<std::string>("1000");
    };
    const std::string argsFile = Root + "args.txt";
    ::setenv("FAKE_ARGS_FILE", argsFile.c_str(), 1);
    ::setenv("FAKE_LOG_TAIL", "*** Max MEMORY SPECIFIED EXCEEDED***", 1);
    // The fake log tail stays set for the re-run too, so the same failure is reported twice. Yes
    // to the first dialog leads to the question for a value and the second run; No to the second
    // dialog ends the loop, which gives two dialogs but one question.
    UI.Answers = {mrYes, mrNo};
    Driver.RunMuscle(nullptr, false, true, "-diags");
    ::unsetenv("FAKE_ARGS_FILE");
    ::unsetenv("FAKE_LOG_TAIL");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Re-run Analysis Settings|How many MegaBytes of memory should MUSCLE be "
                        "allowed to use?");
    ASSERT_EQ(UI.Dialogs.size(), 2u);
    EXPECT_EQ(UI.Dialogs[0].Caption, "Retry Analysis?");
    const std::string args = PrivateFolderTest::ReadAll(argsFile); // the re-run's
    // The file holds one argument per line. The new limit comes before the caller's own "-diags",
    // and the match fails if the number and the next option run together.
    EXPECT_NE(args.find("-maxmb\n1000\n-diags\n"), std::string::npos) << args;
    EXPECT_EQ(args.find("524288000"), std::string::npos);
    EXPECT_TRUE(Driver.LastAligned().empty());
}

// One ending of the MUSCLE log and what the driver must tell the user about it.
struct TDoneCase {
    const char* Name;
    const char* LogTail;
    const char* Message; // null: none
};

// GoogleTest finds this overload through the namespace of TDoneCase and prints the name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const TDoneCase& c, std::ostream* os) {
    *os << c.Name;
}

class MuscleDoneMessages : public PrivateFolderTest,
                           public ::testing::WithParamInterface<TDoneCase> {};

TEST_P(MuscleDoneMessages, ForEachVerdict) {
    TRecordingUI ui;
    TD_Align driver(ui);
    TSequenceList list = ListOf({{"a", "ACGT"}, {"b", "ACGA"}});
    driver.SeqList = &list;
    driver.MusclePath = Links + "fake_muscle3";
    ::setenv("FAKE_LOG_TAIL", GetParam().LogTail, 1);
    driver.RunMuscle(nullptr, false, true, "");
    ::unsetenv("FAKE_LOG_TAIL");
    // A null message is the good ending: no dialog, and the aligned rows equal the input, since
    // both have four letters and need no gaps. Any other case expects exactly one dialog and no
    // aligned rows left in the driver.
    if (GetParam().Message) {
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, GetParam().Message);
        EXPECT_TRUE(driver.LastAligned().empty());
    } else {
        EXPECT_TRUE(ui.Dialogs.empty());
        EXPECT_EQ(driver.LastAligned(), (std::vector<std::string>{"ACGT", "ACGA"}));
    }
}

// The Fatal and Memory logs also end in "Finished", so they check that an error in the log
// outweighs a proper ending. The doubled backslash puts a backslash and an n in the variable, not
// a line break. The last argument names each case; GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(
    Table, MuscleDoneMessages,
    ::testing::Values(
        TDoneCase{"Finished", "Finished", nullptr},
        TDoneCase{"NotFinished", "Iter 3",
                  "Error: MUSCLE Log file did not end properly, suggesting an unhandled "
                  "exception."},
        TDoneCase{"NotSaved", "Alignment not completed",
                  "Error: An error has occurred during the Alignment Process."},
        TDoneCase{"Fatal", "Fatal error\\nFinished",
                  "Error: MUSCLE has encountered a Fatal Exception."},
        TDoneCase{"Memory", "*** OUT OF MEMORY ***\\nFinished",
                  "Error: Computer reported lack of enough memory (RAM). Try freeing up memory "
                  "by closing other programs and starting over."}),
    [](const auto& info) { return std::string(info.param.Name); });

// The query drivers with the installed MUSCLE 5: the pairs come from
// MUSCLE's output, and the caller's list stays as it was.
TEST_F(Drivers, QueryPairsAreReadFromMuscle) {
    if (!FindAndProbe("muscle", "", {"-version"}))
        GTEST_SKIP() << "MUSCLE is not installed (scripts/install-deps installs it)";
    TSequenceList list = ListOf({{"one", "ACGTTGCAACGTAGGCTAGCTAGGATCC"},
                                 {"two", "ACGTTGCACGTAGGCTAGCTAGGGATCC"},
                                 {"query", "ACGTTGCAACGTAGCTAGCTAGGATCC"}});
    Driver.SeqList = &list;
    TLinkAnalysis analysis;
    const auto pairs = Driver.MusclePairwiseAlign(nullptr, false, true, "", &analysis, "q",
                                                  "ACGTTGCACGTAGCTAGCTAGGATCC");
    ASSERT_EQ(pairs->Count(), 6);
    // Each list entry gives two neighbours in the result, the query first: entry 2 is at indexes 4
    // and 5. Both rows of a pair have one gapped length, and taking the gaps out must give back
    // the input, so the aligner may add gaps but not change letters.
    for (std::int32_t i = 0; i < 3; ++i) {
        const TSequence& q = pairs->Items(2 * i);
        const TSequence& s = pairs->Items(2 * i + 1);
        EXPECT_EQ(q.SeqName, "q");
        EXPECT_EQ(s.SeqName, list.Items(i).SeqName);
        EXPECT_EQ(q.NucSeq.size(), s.NucSeq.size());
        EXPECT_EQ(Ungapped(q.NucSeq), "ACGTTGCACGTAGCTAGCTAGGATCC");
        EXPECT_EQ(Ungapped(s.NucSeq), list.Items(i).NucSeq);
    }
    // The query was passed as an argument and must not remain in the caller's list.
    EXPECT_EQ(list.Count(), 3);
    // No query is passed here: the list's own last entry, "query", takes that part.
    const auto profile = Driver.MuscleProfileAlign(nullptr, false, true, "", &analysis);
    ASSERT_EQ(profile->Count(), 6);
    EXPECT_EQ(profile->Items(0).SeqName, "query");
    EXPECT_EQ(Ungapped(profile->Items(1).NucSeq), list.Items(0).NucSeq);
    // Entries 0 and 3 belong to different pairs, so equal lengths show that the pairs share one
    // set of columns, unlike separate pairwise alignments.
    EXPECT_EQ(profile->Items(0).NucSeq.size(), profile->Items(3).NucSeq.size());
    // Three sequences still give six entries, but the one opening the third pair is expected
    // without data.
    EXPECT_TRUE(profile->Items(4).NucSeq.empty());
    EXPECT_TRUE(UI.Dialogs.empty());
}

} // namespace
} // namespace zelk
