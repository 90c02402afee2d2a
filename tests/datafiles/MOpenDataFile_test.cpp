/*
 * Checks how a data file is opened, from its name to the reader that gets it, and what the user
 * sees when that fails. The first tests hand OpenDataFile a table of recording readers, and later
 * ones leave the table out and write real files with File. Between the two stand the header scan,
 * which looks for a declared data type, and GetDataFileInfo, which asks the user when there is
 * none. The outcome is read from the fixture's shared state: dialogs in UI, questions and editor
 * calls in Windows, and the current file name in State.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/MD_InputSeqData.h"
#include "core/TActiveData.h"
#include "datafiles/MOpenDataFile.h"
#include "datafiles/MTokenizer.h"
#include "tests/datafiles/OpenDataFixture.h"

namespace zelk {

namespace {

// Readers that record which one was called and answer as told.
struct TFakeReaders {
    std::vector<std::string> Calls;
    bool Answer = true;
    bool LastWithViews = false;

    // The readers keep a pointer to this object, so it must outlive the table. Answer is looked up
    // when a reader runs, not when the table is made. The name is captured by value because the
    // outer lambda's parameter is gone by then; it points to a string literal, which stays.
    TDataFileReaders Table() {
        auto one = [this](const char* name) {
            return [this, name](const std::string&) {
                Calls.push_back(name);
                return Answer;
            };
        };
        auto two = [this](const char* name) {
            return [this, name](const std::string&, bool withViews) {
                Calls.push_back(name);
                LastWithViews = withViews;
                return Answer;
            };
        };
        // The order is that of the members of TDataFileReaders: three readers that take the path
        // alone, then three that also take withViews. Swapping two entries of the same kind would
        // still compile and would make the routing test compare wrong names.
        return {one("datasession"), one("treesession"), one("alignsession"),
                two("fasta"),       two("nexus"),       two("text")};
    }
};

using OpenDataFileTest = OpenDataTest;

// None of these files is written, so the choice rests on the name alone. Extensions are not all
// matched in the same way: "fa" and "nexorg" still reach their readers, while "zdsxx" is not taken
// for "zdsx" and goes to the text reader, as does a name with no extension or an empty one.
TEST_F(OpenDataFileTest, RoutesByExtensionIgnoringCase) {
    const struct {
        const char* Name;
        const char* Reader;
    } cases[] = {
        {"a.zdsx", "datasession"},
        {"a.ZDSX", "datasession"},
        {"a.zts", "treesession"},
        {"a.Zts", "treesession"},
        {"a.zas", "alignsession"},
        {"a.ZAS", "alignsession"},
        {"a.fas", "fasta"},
        {"a.FAS", "fasta"},
        {"a.fasta", "fasta"},
        {"a.faa", "fasta"},
        {"a.fa", "fasta"}, // a leading part of a listed one
        {"a.nex", "nexus"},
        {"a.NEX", "nexus"},
        {"a.nexus", "nexus"},
        {"a.nexorg", "nexus"},
        {"a.zlk", "text"},
        {"a.meg", "text"},
        {"a", "text"},
        {"dir.fas/a", "text"}, // a dot in a folder is no extension
        {"a.", "text"},
        {"a.zdsxx", "text"},
    };
    for (const auto& c : cases) {
        // A new recorder for each name keeps Calls at one entry, which also shows that no second
        // reader is tried.
        TFakeReaders fake;
        EXPECT_TRUE(OpenDataFile(c.Name, false, true, fake.Table())) << c.Name;
        ASSERT_EQ(fake.Calls.size(), 1u) << c.Name;
        EXPECT_EQ(fake.Calls[0], c.Reader) << c.Name;
    }
}

TEST_F(OpenDataFileTest, PassesWithViewsToTheReadersThatTakeIt) {
    // LastWithViews starts as false, so the run with true is the one that proves the flag is
    // handed on.
    for (const bool withViews : {false, true}) {
        TFakeReaders fake;
        OpenDataFile("a.zlk", true, withViews, fake.Table());
        EXPECT_EQ(fake.LastWithViews, withViews);
    }
}

TEST_F(OpenDataFileTest, DataFileNameChangesOnlyWhenTheFileWasOpened) {
    State.SetDataFileName("old.zlk");
    const std::string cwd = std::filesystem::current_path().string();
    TFakeReaders fake;
    // A reader that answers false must leave the old name in place. The same recorder then answers
    // true, and the full path becomes the new name.
    fake.Answer = false;
    EXPECT_FALSE(OpenDataFile(Data + "new.zlk", false, true, fake.Table()));
    EXPECT_EQ(State.DataFileName(), "old.zlk");
    fake.Answer = true;
    EXPECT_TRUE(OpenDataFile(Data + "new.zlk", false, true, fake.Table()));
    EXPECT_EQ(State.DataFileName(), Data + "new.zlk");
    if constexpr (IsPrototyper) {
        EXPECT_EQ(std::filesystem::current_path().string(), cwd);
    }
}

// No table is passed here, so the call goes to the program's own readers. Dialogs is cleared for
// each case because Shown is compared with exactly one message.
TEST_F(OpenDataFileTest, ReadersNotBuiltYetFailWithAShownMessage) {
    State.SetDataFileName("old.zlk");
    const struct {
        const char* Name;
        const char* Message;
    } cases[] = {
        {"t.zts", "Opening tree session files is not available yet."},
    };
    for (const auto& c : cases) {
        UI.Dialogs.clear();
        EXPECT_FALSE(OpenDataFile(File(c.Name, "x"), false, true)) << c.Name;
        EXPECT_EQ(Shown(), std::vector<std::string>{c.Message}) << c.Name;
    }
    EXPECT_EQ(State.DataFileName(), "old.zlk");
}

// ---- The header pre-scan ----------------------------------------------------------

struct TScan {
    std::string DataType, Identical, Missing, Gap;
    bool Found = false;
};

// The strings are empty on entry, so a "nil", "." or "?" found in the result was put there by
// ScanTextDataHeader.
TScan Scan(const std::string& path) {
    TScan s;
    ScanTextDataHeader(path, s.DataType, s.Identical, s.Missing, s.Gap, s.Found);
    return s;
}

// Without a declaration the results are "nil", ".", "?" and "-". Found needs both a data type and
// the closing ";". "DataType=DNA" without the semicolon still hands back "DNA" but leaves Found
// false, and a closed block with just NSeqs and NSites does so too. Callers have to look at Found,
// not at whether DataType is filled.
TEST_F(OpenDataFileTest, ScanReadsTheFormatBlock) {
    const struct {
        const char* Text;
        const char* DataType;
        const char* Identical;
        const char* Missing;
        const char* Gap;
        bool Found;
    } cases[] = {
        {"#ZELK\n!Format DataType=DNA indel=- Missing=N Identical=.;\n", "DNA", ".", "N", "-",
         true},
        // spread over lines, CR LF line ends
        {"#ZELK\r\n!Title t;\r\n!FORMAT\r\n  datatype=Protein\r\n  indel=~ ;\r\n", "Protein", ".",
         "?", "~", true},
        // trailing blanks after the ";" still end the block
        {"#ZELK\n!Format DataType=distance;   \n!Format DataType=DNA;\n", "distance", ".", "?", "-",
         true},
        // identical and matchchar: the last one read wins
        {"#ZELK\n!Format matchchar=* Identical=: DataType=RNA;\n", "RNA", ":", "?", "-", true},
        {"#ZELK\n!Format Identical=: matchchar=*  DataType=RNA;\n", "RNA", "*", "?", "-", true},
        // the header ends at the first Format statement
        {"#ZELK\n!Format DataType=DNA;\n!Format DataType=Protein;\n", "DNA", ".", "?", "-", true},
        // only the Format lines count, wherever they stand and whatever else
        // in the header is wrong
        {"#ZELK Title x;\n!Format DataType=DNA;\n", "DNA", ".", "?", "-", true},
        {"#ZELK\n!Title t;\n#a ACGT\n!Format DataType=DNA;\n", "DNA", ".", "?", "-", true},
        // quotes hold a value together; an empty symbol keeps the default
        {"#ZELK\n!Format DataType='my type';\n", "my type", ".", "?", "-", true},
        {"#ZELK\n!Format Missing= indel= DataType=DNA;\n", "DNA", ".", "?", "-", true},
        // a block not closed by ";" declares nothing
        {"#ZELK\n!Format DataType=DNA\n", "DNA", ".", "?", "-", false},
        // no data type at all
        {"#ZELK\n!Format NSeqs=3 NSites=4;\n", "nil", ".", "?", "-", false},
        // CR-only line ends and a byte-order mark
        {"\xEF\xBB\xBF#ZELK\r!Title t;\r!Format\rDataType=DNA\rMissing=N;\r", "DNA", ".", "N", "-",
         true},
    };
    for (const auto& c : cases) {
        const TScan s = Scan(File("h.zlk", c.Text));
        EXPECT_EQ(s.DataType, c.DataType) << c.Text;
        EXPECT_EQ(s.Identical, c.Identical) << c.Text;
        EXPECT_EQ(s.Missing, c.Missing) << c.Text;
        EXPECT_EQ(s.Gap, c.Gap) << c.Text;
        EXPECT_EQ(s.Found, c.Found) << c.Text;
    }
}

TEST_F(OpenDataFileTest, ScanOfAMissingFileGivesTheDefaults) {
    const TScan s = Scan(Data + "absent.zlk");
    EXPECT_EQ(s.DataType, "nil");
    EXPECT_FALSE(s.Found);
}

// Only a bounded prefix is read: a Format statement beyond it, or after a
// line longer than the reader's limit, is not seen.
TEST_F(OpenDataFileTest, ScanReadsOnlyABoundedPrefix) {
    // The filler is broken into lines of about 80 characters, so that its total length, and not a
    // line that is too long, hides the Format statement. The case with one long line is tested
    // separately below.
    std::string description(HeaderScanLimit, ' ');
    for (std::size_t i = 80; i < description.size(); i += 80)
        description[i] = '\n';
    const TScan beyond =
        Scan(File("far.zlk", "#ZELK\n!Description " + description + ";\n!Format DataType=DNA;\n"));
    EXPECT_FALSE(beyond.Found);
    const TScan longLine =
        Scan(File("long.zlk", "#ZELK\n!Title " + std::string(TTokenizer::BufferSize, 'x') +
                                  ";\n!Format DataType=DNA;\n"));
    EXPECT_FALSE(longLine.Found);
    // The same kind of filler, cut to 1000 characters, must let the statement be found. This shows
    // that the Description itself does not stop the scan.
    const TScan near = Scan(File("near.zlk", "#ZELK\n!Description " + description.substr(0, 1000) +
                                                 ";\n!Format DataType=DNA;\n"));
    EXPECT_TRUE(near.Found);
}

// What is not a regular file is refused before any question, by a message
// that says what it is.
TEST_F(OpenDataFileTest, OnlyRegularFilesAreOpened) {
    namespace fs = std::filesystem;
    // Opening a pipe to read normally waits until something opens it to write, so a check made
    // after opening would hang the test. The link to /dev/zero covers the other trap, a source
    // that never ends, and shows that the check looks at what a link leads to.
    const std::string fifo = Data + "fifo.zlk";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(Data + "folder.zlk");
    fs::create_symlink(Data + "gone.zlk", Data + "dangling.zlk");
    fs::create_symlink("/dev/zero", Data + "zero.zlk");
    const struct {
        std::string Path;
        std::string Message;
    } cases[] = {
        {Data + "absent.zlk", "The data file \"" + Data + "absent.zlk\" does not exist."},
        {Data + "dangling.zlk",
         "The data file \"" + Data + "dangling.zlk\" is a link to a file that does not exist."},
        {Data + "folder.zlk", "\"" + Data + "folder.zlk\" is a folder, not a data file."},
        {fifo, "\"" + fifo +
                   "\" is not a regular file (it is a pipe, socket or device) and cannot be "
                   "opened as a data file."},
        {Data + "zero.zlk", "\"" + Data +
                                "zero.zlk\" is not a regular file (it is a pipe, socket or "
                                "device) and cannot be opened as a data file."},
    };
    // A question, if one came up, would be answered with OK and not end the call quietly. The
    // count of 0 after the loop thus shows that the refusal comes first.
    Windows.DataTypeAnswer = mrOK;
    for (const auto& c : cases) {
        UI.Dialogs.clear();
        EXPECT_FALSE(OpenDataFile(c.Path, false, true)) << c.Path;
        EXPECT_EQ(Shown(), std::vector<std::string>{c.Message}) << c.Path;
        EXPECT_FALSE(Scan(c.Path).Found) << c.Path;
    }
    EXPECT_EQ(Windows.DataTypeQuestions, 0);
    // The reader refuses them too, before opening.
    TTokenizer t;
    EXPECT_THROW(t.OpenFile(fifo), Exception);
}

// ---- The data-type decision -------------------------------------------------------

TEST_F(OpenDataFileTest, DeclaredDataTypeNeedsNoQuestion) {
    // The missing symbol is returned as written, in upper case, and the two symbols the block does
    // not name get their defaults.
    const auto info = GetDataFileInfo(File("d.zlk", "#ZELK\n!Format DataType=DNA Missing=N;\n"));
    EXPECT_EQ(info->DataType(), snNucleotide);
    EXPECT_EQ(info->MissingSymbol(), 'N');
    EXPECT_EQ(info->IdenticalSymbol(), '.');
    EXPECT_EQ(info->GapSymbol(), '-');
    EXPECT_FALSE(info->AnsweredByUser());
    EXPECT_EQ(Windows.DataTypeQuestions, 0);
}

// The block is properly closed but names no data type, which is enough to bring up the question.
// AnsweredByUser lets later code tell this type from a declared one.
TEST_F(OpenDataFileTest, UndeclaredDataTypeIsAsked) {
    Windows.DataTypeAnswer = mrOK;
    Windows.AnsweredType = snProtein;
    const auto info = GetDataFileInfo(File("d.zlk", "#ZELK\n!Format NSeqs=2;\n"));
    EXPECT_EQ(Windows.DataTypeQuestions, 1);
    EXPECT_EQ(info->DataType(), snProtein);
    EXPECT_TRUE(info->AnsweredByUser());
}

// No answer is set, and the fixture's initial one counts as declining. GetDataFileInfo reports
// that with EAbort, which ReadZelkTextDataFile turns into a plain false without a dialog, since
// the user already knows that they declined.
TEST_F(OpenDataFileTest, DeclinedQuestionAbortsQuietly) {
    const std::string path = File("d.zlk", "#ZELK\n");
    try {
        GetDataFileInfo(path);
        FAIL();
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "User aborted processing of input data");
    }
    EXPECT_FALSE(ReadZelkTextDataFile(path, true));
    EXPECT_TRUE(UI.Dialogs.empty());
}

// Both files reach the text reader, the first because a name without an extension goes there. Each
// must fail with one dialog and leave the earlier file name as it was.
TEST_F(OpenDataFileTest, TextRoadErrorsAreShownAndFail) {
    State.SetDataFileName("old.zlk");
    const struct {
        const char* Name;
        const char* Text;
        const char* Message;
    } cases[] = {
        {"noext", "#ZELK\n", "Invalid data file format specified"},
        {"g.zlk", "#ZELK\n!Format DataType=GenotypeFreq;\n",
         "ZELK failed to parse the input data file because it did not determine the data type "
         "correctly"},
    };
    for (const auto& c : cases) {
        UI.Dialogs.clear();
        EXPECT_FALSE(OpenDataFile(File(c.Name, c.Text), false, true)) << c.Name;
        EXPECT_EQ(Shown(), std::vector<std::string>{c.Message}) << c.Name;
    }
    EXPECT_EQ(State.DataFileName(), "old.zlk");
}

// Here the type comes from the user's answer and not from the header, and the message differs from
// the one for a declared GenotypeFreq in the test above.
TEST_F(OpenDataFileTest, KindsNotActivatedAreRefusedByTheirOwnMessage) {
    Windows.DataTypeAnswer = mrOK;
    Windows.AnsweredType = snGenotypeFreq;
    EXPECT_FALSE(ReadZelkTextDataFile(File("g.zlk", "#ZELK\n"), true));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Selected option is not yet activated.");
}

// The readers of kinds not read yet change nothing: no data, no file name.
TEST_F(OpenDataFileTest, PlaceholderReadersSayTheyAreNotThere) {
    const std::string file = File("g.zlk", "#ZELK\n!Title t;\n");
    EXPECT_FALSE(ReadGenotypeFreqDataFile(file));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Not yet implemented");
    EXPECT_TRUE(UI.Dialogs[0].Plain);
    // The two functions have the same signature, so their addresses can share one loop. Unlike the
    // genotype reader, which shows a dialog and returns false, they throw and leave the showing to
    // the caller. That is why the dialog count is still 1 afterwards.
    for (auto* reader : {&ReadAlleleFreqDataFile, &ReadMicrosatDataFile}) {
        try {
            reader(file);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Selected option is not yet activated.");
            EXPECT_EQ(e.HelpContext(), HC_Option_Not_Available);
        }
    }
    // Raised silently: nothing more was shown.
    EXPECT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(D_InputSeqData, nullptr);
    EXPECT_EQ(State.DataFileName(), "");
}

TEST_F(OpenDataFileTest, TreeSessionWindowComesFromTheFactory) {
    EXPECT_NE(OpenTreeSessionFile("t.zts"), nullptr);
}

} // namespace

} // namespace zelk

namespace zelk {

namespace {

// ---- A declared data type is never asked for -----------------------------------

struct THeaderFault {
    const char* What;
    std::string Text;
    std::string Message; // the reader's, with its line
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside
// THeaderFault. Failed cases are then listed by their short description instead of by the bytes of
// the struct.
void PrintTo(const THeaderFault& c, std::ostream* os) {
    *os << c.What;
}

class DeclaredHeaderFaults : public OpenDataTest,
                             public ::testing::WithParamInterface<THeaderFault> {};

// A file whose Format block declares its data type is not asked about it,
// whatever else in its header is wrong: the reader's message is shown once,
// with the editor at the line the message names.
TEST_P(DeclaredHeaderFaults, ShowTheReadersMessageWithoutAQuestion) {
    const THeaderFault& c = GetParam();
    // If a question were asked by mistake it would be accepted, and the count below would show it.
    Windows.DataTypeAnswer = mrOK;
    EXPECT_FALSE(OpenDataFile(File("fault.zlk", c.Text), false, true));
    EXPECT_EQ(Windows.DataTypeQuestions, 0);
    EXPECT_EQ(Shown(), std::vector<std::string>{c.Message});
    const std::size_t at = c.Message.rfind("(in line ");
    ASSERT_NE(at, std::string::npos);
    const int line = std::stoi(c.Message.substr(at + 9));
    ASSERT_EQ(Windows.EditorCalls.size(), 1u);
    EXPECT_EQ(Windows.EditorCalls[0].Line + 1, line);
    EXPECT_EQ(D_InputSeqData, nullptr);
}

const std::string Reserved =
    "Do not use # or ! in the Description because they are reserved characters. (in line 2)";

// Each text holds a complete Format block with DataType=DNA, which is what keeps the question
// away. A new case needs that too, and its message must end with the line, since the test reads
// the number from there.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredHeaderFaults,
    ::testing::Values(
        THeaderFault{"a missing # before the first name",
                     "#ZELK\n!Title t;\n!Format DataType=DNA;\na ACGT\n#b ACGT\n",
                     "Unexpected symbol : a (in line 4)"},
        THeaderFault{"a missing # before ZELK", "ZELK\n!Title t;\n!Format DataType=DNA;\n#a ACGT\n",
                     "Symbol Expected (in line 1)"},
        THeaderFault{"a # in the title", "#ZELK\n!Title a#b;\n!Format DataType=DNA;\n#a ACGT\n",
                     Reserved},
        THeaderFault{"a ! in the title", "#ZELK\n!Title a!b;\n!Format DataType=DNA;\n#a ACGT\n",
                     Reserved},
        THeaderFault{"an unknown Format option",
                     "#ZELK\n!Title t;\n!Format DataType=DNA Colour=Red;\n#a ACGT\n",
                     "Colour is not a valid variable.  (in line 3)"},
        THeaderFault{"a bad option value",
                     "#ZELK\n!Title t;\n!Format DataType=DNA NSeqs=many;\n#a ACGT\n",
                     "Symbol Expected (in line 3)"},
        THeaderFault{"a comment before an option name",
                     "#ZELK\n!Title t;\n!Format DataType=DNA [note] Missing=?;\n#a ACGT\n",
                     "Symbol Expected (in line 3)"}));

// Only a file that declares no data type is asked.
TEST_F(OpenDataFileTest, AFileWithoutADataTypeIsStillAsked) {
    // Cancelling makes the call return false without a dialog, so the question count is what shows
    // that the user was asked, and asked just once.
    Windows.DataTypeAnswer = mrCancel;
    EXPECT_FALSE(OpenDataFile(File("plain.zlk", "#ZELK\n!Title t;\n!Format NSeqs=1;\n#a ACGT\n"),
                              false, true));
    EXPECT_EQ(Windows.DataTypeQuestions, 1);
    EXPECT_TRUE(Shown().empty());
}

} // namespace

} // namespace zelk
