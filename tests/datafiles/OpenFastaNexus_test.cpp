// Opening a user's FASTA and NEXUS files through OpenDataFile: the active data
// equal those of the same alignment in the text format, and a failed read
// leaves nothing behind.
#include <gtest/gtest.h>

#include "core/MD_InputSeqData.h"
#include "core/MDomainInfo.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/MOpenDataFile.h"
#include "datafiles/NexusFile.h"
#include "tests/datafiles/OpenDataFixture.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

// What the active sequence data hold, for comparison.
struct TActiveSnapshot {
    // The counts and symbols start at zero and the flags at false, so a field that Snapshot() does
    // not fill compares equal on both sides and tests nothing.
    std::int32_t NoOfTaxa = 0, NoOfSites = 0;
    bool IsNuc = false, IsAmino = false, IsCoding = false;
    char GapSym = 0, MissSym = 0, IdenSym = 0;
    std::vector<std::string> Names, Sequences;
    std::vector<std::string> Domains;
    // The defaulted comparison covers each field, so a field added here joins the test without
    // further code. The vectors compare in order: the same taxa or domains in another order are a
    // difference.
    bool operator==(const TActiveSnapshot&) const = default;
};

// Copies the active data into plain values, so the result outlives CloseAll(). D_InputSeqData must
// not be null here; the tests assert that before they call it.
TActiveSnapshot Snapshot() {
    TActiveSnapshot s;
    const TD_InputSeqData& d = *D_InputSeqData;
    s.NoOfTaxa = d.NoOfTaxa;
    s.NoOfSites = d.NoOfSites;
    s.IsNuc = d.IsNuc;
    s.IsAmino = d.IsAmino;
    s.IsCoding = d.IsCoding;
    s.GapSym = d.GapSym;
    s.MissSym = d.MissSym;
    s.IdenSym = d.IdenSym;
    for (std::int32_t i = 0; i < d.NoOfTaxa; ++i) {
        s.Names.push_back(d.OtuInfos->Otu(i)->Name);
        // Data is read as text up to its first zero byte, so each stored sequence has to end in
        // one.
        s.Sequences.push_back(static_cast<const char*>(d.OtuInfos->Otu(i)->Data));
    }
    for (std::int32_t i = 0; i < d.AllDomainInfo->Count(); ++i) {
        const TDomainInfo& dom = *d.AllDomainInfo->Items(i);
        // One string holds all that is compared of a domain: a coding domain g over sites 1 to 12
        // becomes "g:1-12 coding", a noncoding one "g:1-12".
        s.Domains.push_back(dom.Name + ":" + std::to_string(dom.FromSite) + "-" +
                            std::to_string(dom.ToSite) + (dom.IsCoding ? " coding" : ""));
    }
    return s;
}

// Each test opens a file through OpenDataFile and then looks at the global active data, the
// scripted dialogs and the recorded window state. The active data are shared by the whole process,
// so a test has to start and end with none open.
class OpenFastaNexusTest : public OpenDataTest {
protected:
    void TearDown() override {
        // Closes the data while the scripted UI, window factory and state are still installed,
        // since the fixture's members live until after TearDown. Data left open would be seen by
        // the next test.
        ActiveData().CloseAll();
        OpenDataTest::TearDown();
    }
    static std::string Fixture(const std::string& name) {
        return std::string(ZELK_TEST_DATA_DIR) + "/opening/" + name;
    }
    // Opens the text-format copy of the alignment and gives the snapshot that the other formats
    // have to match. It then closes the data and clears the recorded dialogs and messages, so the
    // test sees only what its own file causes. A fatal assertion cannot stand in a function that
    // returns a value, hence EXPECT_TRUE.
    TActiveSnapshot TextFormatData() {
        EXPECT_TRUE(OpenDataFile(Fixture("nuc.zlk"), false, true));
        const TActiveSnapshot s = Snapshot();
        ActiveData().CloseAll();
        UI.Dialogs.clear();
        State.Told.clear();
        return s;
    }
    // Holds only if the test set the data file name to "old.zlk" before opening: that name is the
    // mark that a failed open left the stored state alone.
    void ExpectNothingLoaded() const {
        EXPECT_EQ(D_InputSeqData, nullptr);
        EXPECT_EQ(VS_SeqDataExplorer, nullptr);
        EXPECT_EQ(V_SeqDataExplorer, nullptr);
        EXPECT_EQ(TaxaGpsDlg, nullptr);
        EXPECT_EQ(GeneDomainDlg, nullptr);
        EXPECT_EQ(State.DataFileName(), "old.zlk");
    }
};

TEST_F(OpenFastaNexusTest, FastaFillsTheActiveDataAsTheTextFormatDoes) {
    const TActiveSnapshot expected = TextFormatData();
    const std::string path = Fixture("nuc.fas");
    Windows.DataTypeAnswer = mrOK;
    Windows.AnsweredType = snNucleotide;
    // The script holds a single answer because a nucleotide FASTA file leads to one question,
    // checked by its text below.
    UI.Answers = {mrNo}; // not protein-coding
    ASSERT_TRUE(OpenDataFile(path, false, true));
    ASSERT_NE(D_InputSeqData, nullptr);
    // The gap, missing and identical symbols are compared too. FASTA has no place to declare them,
    // so they come from the answers of the data-type dialog.
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(D_InputSeqData->DataFileName, path);
    EXPECT_EQ(Windows.DataTypeQuestions, 1);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Protein-coding nucleotide sequence data?");
    EXPECT_EQ(State.DataFileName(), path);
    // The whole list is compared, so the state must be told exactly once. A FASTA file has no
    // description, which leaves the third part empty.
    EXPECT_EQ(State.Told, std::vector<std::string>{path + "|fasta file||snNucleotide"});
    EXPECT_NE(V_SeqDataExplorer, nullptr);
    ASSERT_NE(VS_SeqDataExplorer, nullptr);
    EXPECT_EQ(VS_SeqDataExplorer->NoOfTaxa, 4);
}

TEST_F(OpenFastaNexusTest, NexusFillsTheActiveDataAsTheTextFormatDoes) {
    const TActiveSnapshot expected = TextFormatData();
    const std::string path = Fixture("nuc.nex");
    // The last argument is false here and true in the FASTA test; with false the explorer's data
    // are made but not its window, as the end of this test checks.
    ASSERT_TRUE(OpenDataFile(path, false, false));
    ASSERT_NE(D_InputSeqData, nullptr);
    EXPECT_EQ(Snapshot(), expected);
    // The file declares its data type itself, so neither the data-type nor the coding question may
    // appear.
    EXPECT_EQ(Windows.DataTypeQuestions, 0);
    EXPECT_TRUE(UI.Dialogs.empty());
    EXPECT_EQ(State.DataFileName(), path);
    EXPECT_EQ(State.Told,
              std::vector<std::string>{path + "|NEXUS file|Four_small_sequences|snNucleotide"});
    // The data set keeps the file it was built from; no windows without views.
    ASSERT_NE(D_InputSeqData->NexusFile(), nullptr);
    EXPECT_EQ(D_InputSeqData->NexusFile()->CharactersBlockCount(), 1);
    EXPECT_EQ(V_SeqDataExplorer, nullptr);
    EXPECT_NE(VS_SeqDataExplorer, nullptr);
}

// Keywords in lower case and the matrix in a DATA block, as other tools write
// them: the same active data; the taxon names keep their case.
TEST_F(OpenFastaNexusTest, NexusInLowerCaseWithADataBlockOpensTheSame) {
    const TActiveSnapshot expected = TextFormatData();
    std::string text = ReadFile(Fixture("nuc.nex"));
    for (const std::string word :
         {"#NEXUS", "BEGIN CHARACTERS", "TITLE", "DIMENSIONS", "NTAX", "NCHAR", "FORMAT",
          "DATATYPE=DNA", "MISSING", "GAP", "MATCHCHAR", "INTERLEAVE", "MATRIX", "END"}) {
        // Only the first occurrence of each keyword is replaced. The assertion makes a changed
        // fixture fail here instead of leaving a keyword in capitals untested.
        const auto at = text.find(word);
        ASSERT_NE(at, std::string::npos) << word;
        text.replace(at, word.size(), word == "BEGIN CHARACTERS" ? "begin data" : LowerCase(word));
    }
    const std::string path = File("lower.nex", text);
    ASSERT_TRUE(OpenDataFile(path, false, false)) << text;
    ASSERT_NE(D_InputSeqData, nullptr);
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(State.Told,
              std::vector<std::string>{path + "|NEXUS file|Four_small_sequences|snNucleotide"});
}

// Runs damaged or unsuitable files one after the other; none may leave active data, since the next
// case starts from what this one left. The data-type question is answered OK throughout, so the
// FASTA cases get as far as reading.
TEST_F(OpenFastaNexusTest, FailedReadsLeaveNothingAndShowWhy) {
    State.SetDataFileName("old.zlk");
    Windows.DataTypeAnswer = mrOK;
    const struct {
        const char* Name;
        const char* Text;
        std::string Shown;
        std::int32_t EditorLine, EditorColumn; // -1: the editor is not opened
    } cases[] = {
        {"short.fas", ">a\r\nACGT\r\n>b\r\nACG\r\n",
         "Fasta parse error.  The last sequence, b, has 3 sites, "
         "but the first has 4.  Sequences are different lengths. On line: 5",
         4, 0},
        {"twice.fasta", ">a\rAC\r>A\rAC\r",
         "Fasta parse error.  The name 'A' is given to more than "
         "one sequence; every sequence needs its own name. On line: 4",
         3, 0},
        {"taxa.nex", "#NEXUS\nBEGIN TAXA;\nDIMENSIONS NTAX=1;\nTAXLABELS x;\nEND;\n",
         "No CHARACTERS block was found in the NEXUS file", 0, 0},
        {"long.nex",
         "#NEXUS\nBEGIN CHARACTERS; DIMENSIONS NCHAR=2; FORMAT DATATYPE=DNA;\nMATRIX\n"
         "x AC\ny ACG\n;\nEND;\n",
         "error when parsing the MATRIX command: the sequence of taxon y has 3 characters, but "
         "NCHAR is 2 (row: 5, column: 1)",
         5, 1},
        {"junk.nex", "#NEXUS\njunk BEGIN CHARACTERS; END;\n",
         "Oh no! An error occurred while parsing the NEXUS file: Error parsing Nexus file. "
         "Expected BEGIN command but got 'junk' at line 2 column 1",
         -1, 0},
        {"standard.nex",
         "#NEXUS\nBEGIN CHARACTERS; DIMENSIONS NCHAR=2;\nMATRIX\nx 01\ny 10\n;\nEND;\n",
         "ZELK cannot hold this data as sequence data: the data "
         "type must be nucleotide or protein.",
         -1, 0},
    };
    for (const auto& c : cases) {
        // Both lists grow over the whole test, so they are emptied for each case to let the counts
        // below be exactly one or none.
        UI.Dialogs.clear();
        Windows.EditorCalls.clear();
        const std::string path = File(c.Name, c.Text);
        EXPECT_FALSE(OpenDataFile(path, false, true)) << c.Name;
        ExpectNothingLoaded();
        ASSERT_EQ(Shown().size(), 1u) << c.Name;
        EXPECT_EQ(Shown()[0], c.Shown) << c.Name;
        if (c.EditorLine < 0) {
            EXPECT_TRUE(Windows.EditorCalls.empty()) << c.Name;
        } else {
            ASSERT_EQ(Windows.EditorCalls.size(), 1u) << c.Name;
            EXPECT_EQ(Windows.EditorCalls[0].FileName, path);
            EXPECT_EQ(Windows.EditorCalls[0].Line, c.EditorLine) << c.Name;
            EXPECT_EQ(Windows.EditorCalls[0].Column, c.EditorColumn) << c.Name;
        }
    }
}

TEST_F(OpenFastaNexusTest, AFailedReadKeepsTheDataThatWereActive) {
    ASSERT_TRUE(OpenDataFile(Fixture("nuc.nex"), false, true));
    const std::string before = State.DataFileName();
    Windows.DataTypeAnswer = mrOK;
    // Sequence b has 1 site and a has 2, so the read fails after the data type was accepted.
    EXPECT_FALSE(OpenDataFile(File("bad.fas", ">a\nAC\n>b\nA\n"), false, true));
    ASSERT_NE(D_InputSeqData, nullptr);
    // The 12 sites are those of nuc.nex; the failed file would have given 2. The old data may
    // therefore be replaced only once a read has succeeded.
    EXPECT_EQ(D_InputSeqData->NoOfSites, 12);
    EXPECT_EQ(State.DataFileName(), before);
}

TEST_F(OpenFastaNexusTest, DecliningTheDataTypeQuestionReadsNothing) {
    State.SetDataFileName("old.zlk");
    Windows.DataTypeAnswer = mrCancel;
    // The file itself is valid, so the refusal can only come from the cancelled question.
    // Cancelling is no error and shows no dialog.
    EXPECT_FALSE(OpenDataFile(File("a.fas", ">a\nAC\n"), false, true));
    EXPECT_EQ(Windows.DataTypeQuestions, 1);
    EXPECT_TRUE(UI.Dialogs.empty());
    ExpectNothingLoaded();
}

TEST_F(OpenFastaNexusTest, ProteinFastaAndCodingAnswer) {
    Windows.DataTypeAnswer = mrOK;
    Windows.AnsweredType = snProtein;
    ASSERT_TRUE(OpenDataFile(File("p.faa", ">a\nMKV\n>b\nM.L\n"), false, true));
    EXPECT_TRUE(D_InputSeqData->IsAmino);
    EXPECT_TRUE(UI.Dialogs.empty()); // no coding question for proteins
    // Closes the protein data so that the checks after the second open can only see the coding
    // file.
    ActiveData().CloseAll();

    Windows.AnsweredType = snNucleotide;
    // Yes to the coding question leads on to the genetic-code dialog, answered OK with the default
    // index 0. The count of 1 also shows that the protein file did not ask for a code.
    UI.Answers = {mrYes};
    Windows.GeneticCodeAnswer = mrOK;
    ASSERT_TRUE(OpenDataFile(File("c.fas", ">a\nATGAAA\n>b\nATGAAG\n"), false, true));
    EXPECT_TRUE(D_InputSeqData->IsCoding);
    EXPECT_EQ(Windows.GeneticCodeDialogs, 1);
}

} // namespace

} // namespace zelk
