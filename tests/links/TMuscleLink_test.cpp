// The MUSCLE, MAFFT and HyPhy links: arguments, progress lines, log checks,
// and runs of the installed programs on committed fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/MD_Sequences.h"
#include "links/THyPhyLink.h"
#include "links/TMafftLink.h"
#include "links/TMuscleLink.h"
#include "links/TUnzipLink.h"
#include "tests/support/HeadlessLinkReport.h"
#include "tests/support/LinkPrograms.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

// File names are appended to Links without a separator, so the folder it holds has to end in one.
// ZELK_RESOURCES_DIR gets its slash here instead.
const std::string Links = testing::LinkProgramsFolder();
const std::string DnaTable = std::string(ZELK_RESOURCES_DIR) + "/Private/MUSCLE/Muscle_dna.txt";

// The file is opened in binary so that the bytes come back unchanged. A file that cannot be opened
// gives an empty string, not an error, so a comparison with expected text is what fails then.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keyed by name, two alignments compare equal even when their sequences stand in a different
// order. A name that occurs twice keeps the data read last.
std::map<std::string, std::string> ByName(const std::string& fasta) {
    std::map<std::string, std::string> m;
    for (auto& [name, data] : ReadFastaPairs(fasta))
        m[name] = data;
    return m;
}

// A link ready to run on a copy of the 20-sequence fixture.
void Prepare(TMuscleLink& link) {
    // The fixture is copied into the link's own folder, and the output and log go there too.
    // copy_file throws when the target already exists, so Prepare can be called once for a link.
    link.InFile = link.TempDir + "in20.fa";
    std::filesystem::copy_file(Links + "in20.fa", link.InFile);
    link.OutFile = link.TempDir + "out.fa";
    link.LogFile = link.TempDir + "log.txt";
    link.CommandLine = "muscle";
    link.XMLFile = DnaTable;
    // The log check runs from the completion callback, so Execute is all a test has to call before
    // it looks at ErrorCode. The cast holds because the handler is put only on a TMuscleLink.
    link.OnFinished = [](TAppLink& l) { static_cast<TMuscleLink&>(l).CheckMuscleLog(); };
}

TEST(MuscleLink, Version38ArgumentsFromTheTableAndTheFiles) {
    TRecordingUI ui;
    TMuscleLink link(ui, Links + "fake_muscle3");
    ASSERT_TRUE(link.Program);
    EXPECT_FALSE(link.IsVersion5());
    EXPECT_EQ(link.LinkName, "TMuscleLink");
    EXPECT_EQ(link.App_HC, 2027);
    Prepare(link);
    link.IsProtein = true;
    link.AddOption("Max Iterations=8");
    link.ExtraArgs = {"-maxmb", "1000"};
    const std::string argsFile = link.TempDir + "args.txt";
    // The child process inherits this variable, which tells it where to write the arguments it was
    // given. It has to be set before Execute and is unset right after, so that later runs in this
    // process do not see it.
    setenv("FAKE_ARGS_FILE", argsFile.c_str(), 1);
    link.Execute();
    unsetenv("FAKE_ARGS_FILE");
    // One argument stands on each line, and the order is part of the check: the table's options
    // first, then the input, output and log files, the sequence type, ExtraArgs, and -verbose at
    // the end. "Max Iterations=8" has become "-maxiters" and "8" through the table in XMLFile.
    EXPECT_EQ(Read(argsFile), "-maxiters\n8\n-in\n" + link.InFile + "\n-out\n" + link.OutFile +
                                  "\n-log\n" + link.LogFile +
                                  "\n-seqtype\nprotein\n-maxmb\n1000\n-verbose\n");
    EXPECT_EQ(link.ErrorCode, noError);
    EXPECT_TRUE(ui.Dialogs.empty());
    // Its verbose line went to the progress rows.
    const THeadlessLinkReport& p = HeadlessReport(link);
    EXPECT_TRUE(p.HasStdOutLine("00:00:01    11 MB(85%)  Iter   1  100.00%  K-mer dist pass 1"));
}

// A path given explicitly that does not exist leaves the link without a program. Construction
// neither throws nor falls back to an installed MUSCLE.
TEST(MuscleLink, NoMuscleNoProgram) {
    TRecordingUI ui;
    TMuscleLink link(ui, "/nonexistent/muscle");
    EXPECT_TRUE(link.ExecutablePath.empty());
    EXPECT_FALSE(link.Program);
}

// The files found after a run and the verdict they must lead to. A null Log and an empty one
// differ: null leaves the file out, "" creates it with nothing in it. Output says whether an
// alignment file exists.
struct TLogCase {
    const char* Name;
    const char* Log; // null: no log file
    bool Output;
    AppError Expected;
};

// googletest finds this overload by argument-dependent lookup and prints the case by its name
// instead of dumping the struct's bytes.
void PrintTo(const TLogCase& c, std::ostream* os) {
    *os << c.Name;
}

class MuscleLog : public ::testing::TestWithParam<TLogCase> {};

// No program is run: the test puts the files in place itself and calls CheckMuscleLog directly, so
// each verdict rests only on the log text and on whether the output exists.
TEST_P(MuscleLog, Verdict) {
    const TLogCase& c = GetParam();
    TRecordingUI ui;
    TMuscleLink link(ui, Links + "fake_muscle3");
    link.OutFile = link.TempDir + "out.fa";
    link.LogFile = link.TempDir + "log.txt";
    // In the NoLog case no file will ever turn up, so the wait allowed for the log is set to 100
    // ms before the check.
    link.LogWait = std::chrono::milliseconds(100);
    if (c.Output)
        std::ofstream(link.OutFile) << ">a\nAC\n";
    // The null test is needed because a null char pointer must not be streamed. The temporary
    // stream closes at the end of its statement, so the text is on disk before CheckMuscleLog
    // reads it.
    if (c.Log)
        std::ofstream(link.LogFile) << c.Log;
    link.CheckMuscleLog();
    EXPECT_EQ(link.ErrorCode, c.Expected);
}

// Several rows fix which finding wins. "Finished" is not enough without an output file (NoOutput),
// nor after a fatal error (Fatal), and an output file is not enough without "Finished"
// (NotFinished, EmptyLog). MemoryWinsOverFatal holds both messages and must report the memory.
INSTANTIATE_TEST_SUITE_P(
    Table, MuscleLog,
    ::testing::Values(TLogCase{"Finished", "MUSCLE v3.8\nFinished 12:00\n", true, noError},
                      TLogCase{"NoOutput", "MUSCLE v3.8\nFinished\n", false, noOutput},
                      TLogCase{"NotFinished", "MUSCLE v3.8\nIter 2\n", true, notFinished},
                      TLogCase{"EmptyLog", "", true, notFinished},
                      TLogCase{"NotSaved", "x\nAlignment not completed\n", true, notAbleToSave},
                      TLogCase{"Fatal", "Fatal error, bad input\nFinished\n", true, FatalException},
                      TLogCase{"MemoryWinsOverFatal",
                               "*** OUT OF MEMORY ***\nFatal error\nFinished\n", true,
                               notEnoughMemory},
                      TLogCase{"MemorySpecified",
                               "*** Max MEMORY SPECIFIED EXCEEDED***\nFinished\n", true,
                               notEnoughMemorySpecified},
                      TLogCase{"NoLog", nullptr, true, noLogFile}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MuscleLink, ProgressLinesOfBothVersions) {
    TRecordingUI ui;
    TMuscleLink link(ui, Links + "fake_muscle3");
    THeadlessLinkReport& p = HeadlessReport(link);
    // Returns the value of the first row with that name, or "(none)". It captures p by reference
    // and so sees later updates. Because the first match counts, reading "403" further down also
    // shows that the memory row was replaced and not followed by a second one.
    auto row = [&](const std::string& name) {
        for (const auto& [n, value] : p.Rows)
            if (n == name)
                return value;
        return std::string("(none)");
    };
    // Builds a line in fixed columns. This first part has 22 characters, so 6 blanks bring it to
    // 28, where the iteration number starts in a field 4 wide, followed by the percentage and the
    // text.
    std::string line = "00:00:01    11 MB(85%)";
    line += std::string(28 - line.size(), ' ') + "   1" + " 100.00%" + "  " + "K-mer dist pass 1";
    link.HandleOutput(line);
    EXPECT_EQ(row("Iteration:"), "1");
    EXPECT_EQ(row("Status"), "K-mer dist pass 1");
    EXPECT_EQ(row("Memory Used (MB)"), "11");
    // The warning gives what is left, not what is used: 100 - 85 = 15.
    EXPECT_EQ(row("Warning"), "Memory low, only 15% left");
    EXPECT_EQ(p.Percent, 100);
    // At 80% in use there must be no warning, while 85% gave one. A second link is needed because
    // the first already has a Warning row.
    TMuscleLink calm(ui, Links + "fake_muscle3");
    calm.HandleOutput("00:00:01    11 MB(80%)  Iter   1   50.00%  Refining");
    for (const auto& r : HeadlessReport(calm).Rows)
        EXPECT_NE(r.first, "Warning");
    // MUSCLE 5's lines.
    link.HandleOutput("00:00 403Mb  16.7% Calc posteriors");
    EXPECT_EQ(row("Memory Used (MB)"), "403");
    EXPECT_EQ(row("Status"), "Calc posteriors");
    EXPECT_EQ(p.Percent, 17);
}

TEST(MuscleLink, PreparationAsksAndChecksStopCodons) {
    TRecordingUI ui;
    // An editor that records what it is asked to do. One instance serves the three links below, so
    // its fields carry over from one link to the next.
    class TEditor : public THeadlessAlignEditor {
    public:
        bool Translated = false, Confirm = false;
        std::string Exported;
        // The assignment is also the return value: the call is recorded and reported as
        // successful.
        bool TranslateToProtein() override { return Translated = true; }
        bool ConfirmGoOnAfterStopCodons() override { return Confirm; }
        std::string ExportSelectedData(const std::string& f) override { return Exported = f; }
        void GetSequences(TSequenceList& list) override {
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = "a";
            // The '*' inside the sequence is the stop codon. Every link that reads this list meets
            // it, so Confirm alone decides whether the preparation goes on.
            seq->NucSeq = "MK*VL";
            list.Add(std::move(seq));
        }
    } editor;
    const auto withEditor = [&] {
        TLinkSetup setup(ui);
        setup.Editor = &editor;
        return setup;
    };
    TMuscleLink link(withEditor(), Links + "fake_muscle3");
    // cDNA: asked about gaps; No keeps them; translated; a stop codon found
    // and the editor declines: cancelled before anything runs.
    link.IscDNA = true;
    ui.Answers = {mrNo};
    link.PrepareInput();
    // at() throws if no question was asked, so a missing dialog fails the test instead of reading
    // past the end.
    EXPECT_EQ(ui.Dialogs.at(0).Text, "Would you like to remove gaps before alignment?");
    EXPECT_EQ(ui.Dialogs.at(0).Caption, "Remove Gaps");
    EXPECT_TRUE(editor.Translated);
    EXPECT_TRUE(link.Cancelled);
    // Nothing was exported, which shows that the cancellation came before the export step.
    EXPECT_TRUE(editor.Exported.empty());
    // Yes, and the editor cannot remove the gaps.
    TMuscleLink gaps(withEditor(), Links + "fake_muscle3");
    gaps.IscDNA = true;
    ui.Answers = {mrYes};
    EXPECT_THROW(gaps.PrepareInput(), Exception);
    // Protein data that may go on: exported into the run's folder.
    editor.Confirm = true;
    TMuscleLink protein(withEditor(), Links + "fake_muscle3");
    protein.IsProtein = true;
    protein.PrepareInput();
    EXPECT_FALSE(protein.Cancelled);
    // The editor writes no file. It returns the name it was given, and that returned name is what
    // becomes InFile.
    EXPECT_EQ(editor.Exported, protein.TempDir + "SelectedDataFromZELK.txt");
    EXPECT_EQ(protein.LogFile, protein.TempDir + "MuscleRunLog.txt");
    EXPECT_EQ(protein.InFile, editor.Exported);
}

// The installed MUSCLE 5 on the 20-sequence fixture gives, by name, what
// "muscle -align in20.fa -output muscle_out.fa" gave.
TEST(MuscleLink, Muscle5AlignsTheFixtureAsMuscleDoes) {
    TRecordingUI ui;
    TMuscleLink link(ui);
    // Built without a path, the link looks for an installed program. Where there is none the test
    // is skipped, not failed.
    if (!link.Program)
        GTEST_SKIP() << "MUSCLE is not installed (scripts/install-deps installs it)";
    // The expected alignment and the message about -maxiters hold for version 5 only, so another
    // version ends the test here.
    ASSERT_TRUE(link.IsVersion5()) << link.Program->Version;
    Prepare(link);
    link.AddOption("Max Iterations=8");
    link.AddOption("Gap Open=-1");
    link.Execute();
    EXPECT_TRUE(ui.Dialogs.empty());
    EXPECT_EQ(link.ErrorCode, noError);
    EXPECT_EQ(ByName(link.OutFile), ByName(Links + "muscle_out.fa"));
    // The option MUSCLE 5 lacks is named; an unchanged default is not.
    const THeadlessLinkReport& p = HeadlessReport(link);
    bool named = false;
    for (const std::string& line : p.Lines) {
        // named stays true once a line has matched, so the message may be anywhere in the report.
        // The check for "Gap Open" applies to each line.
        named =
            named || line.find("-maxiters: Max Iterations = 8 was not used") != std::string::npos;
        EXPECT_EQ(line.find("Gap Open"), std::string::npos);
    }
    EXPECT_TRUE(named);
}

TEST(MafftLink, AutoAlignsTheFixtureAsMafftDoes) {
    TRecordingUI ui;
    TMafftLink link(ui);
    if (!link.Program)
        GTEST_SKIP() << "MAFFT is not installed (scripts/install-deps installs it)";
    EXPECT_EQ(link.Program->Major, 7);
    link.InFile = link.TempDir + "in20.fa";
    std::filesystem::copy_file(Links + "in20.fa", link.InFile);
    link.OutFile = link.TempDir + "mafft.fa";
    link.CommandLine = "mafft";
    link.ExtraArgs = {"--auto"};
    link.Execute();
    EXPECT_TRUE(ui.Dialogs.empty());
    // No OnFinished handler is set on this link, so the output check is called by hand after
    // Execute.
    link.CheckMafftOutput();
    EXPECT_EQ(link.ErrorCode, noError);
    EXPECT_EQ(ByName(link.OutFile), ByName(Links + "mafft_out.fa"));
    // An option MAFFT does not know.
    TMafftLink wrong(ui);
    // This input lies in the first link's folder, and that link is still in scope here. Only the
    // output goes into the new link's own folder.
    wrong.InFile = link.InFile;
    wrong.OutFile = wrong.TempDir + "none.fa";
    wrong.CommandLine = "mafft";
    wrong.ExtraArgs = {"--no-such-option"};
    wrong.Execute();
    wrong.CheckMafftOutput();
    EXPECT_EQ(wrong.ErrorCode, UnknownOption);
}

TEST(HyPhyLink, StatusLogLAndProgressLines) {
    TRecordingUI ui;
    THyPhyLink link(ui);
    if (link.ExecutablePath.empty())
        GTEST_SKIP() << "HyPhy is not installed (scripts/install-deps installs it)";
    EXPECT_TRUE(link.NoOptionsForm);
    EXPECT_FALSE(link.OptionsForm);
    link.Command = Links + "status.bf";
    link.CommandLine = "hyphy";
    int done = 0;
    // Counts completions, so that a handler called twice would fail as well as one not called.
    link.OnFinished = [&](TAppLink&) { ++done; };
    link.Execute();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(ui.Dialogs.empty());
    const THeadlessLinkReport& p = HeadlessReport(link);
    const auto& out = p.Lines;
    // The whole list is compared, so a line too many or a changed order fails too.
    EXPECT_EQ(out, (std::vector<std::string>{"Status:  Reading the data", "LogL:  -1234.5",
                                             "Progress:  42.5%", "Status:  Done"}));
    EXPECT_EQ(p.Percent, 42); // 42.5: halves to even
}

// HandleOutput is fed directly, so no program is needed. An escape character alone, a status
// without text and a progress value that is not a number must each add no line to the report.
TEST(HyPhyLink, AnEscapeAloneIsNothing) {
    TRecordingUI ui;
    THyPhyLink link(ui, "/nonexistent/hyphy");
    link.HandleOutput("\x1b");
    link.HandleOutput("STATUS:");
    link.HandleOutput("Progress: many%");
    EXPECT_TRUE(HeadlessReport(link).Lines.empty());
}

// ".." counts only as a whole part of the path: "a..b/c" passes, while "a/../../x" goes down one
// level and up two and is refused. Backslashes are covered as well: "a\..\x" is refused even
// though, read as a path, it would end inside the folder. An empty name is refused.
TEST(UnzipLink, EntriesMustStayInTheFolder) {
    EXPECT_TRUE(StaysInside("a/b.txt"));
    EXPECT_TRUE(StaysInside("a..b/c"));
    EXPECT_FALSE(StaysInside("../x"));
    EXPECT_FALSE(StaysInside("a/../../x"));
    EXPECT_FALSE(StaysInside("/etc/passwd"));
    EXPECT_FALSE(StaysInside("a\\..\\x"));
    EXPECT_FALSE(StaysInside(""));
}

} // namespace
} // namespace zelk
