// The alignment driver's input files: the current list read from a text
// data, FASTA or other program's file, the failures that change nothing,
// and the list written as text data and FASTA.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "alignment/MD_Align.h"
#include "core/MD_InputSeqData.h"
#include "core/MD_Sequences.h"
#include "datafiles/MStoreActiveData.h"
#include "tests/alignment/SequenceLists.h"
#include "tests/datafiles/OpenDataFixture.h"

namespace zelk {
namespace {

using test::ListOf;

// Adds a driver to the open data fixture, whose recorded windows and dialogs stand in for the
// user. The tests set the answers in Windows, call a loader, and then look at the driver's list
// and at what UI has recorded.
class DriverInput : public OpenDataTest {
protected:
    // The program's driver is global and was made with this fixture's UI, so it has to go before
    // the fixture does. A leftover would also break the tests that begin by expecting none.
    void TearDown() override {
        CurrentAlign().reset();
        OpenDataTest::TearDown();
    }

    // The list the driver has before a read that must change nothing.
    void GiveAList() {
        // The driver keeps the address of this member, not a copy, which is what lets
        // ExpectListUnchanged compare pointers. It may be called in the middle of a test to
        // replace a list loaded earlier.
        Before = ListOf({{"x", "ACGT"}});
        Driver.SetSequenceList(&Before);
    }
    // Comparing the address as well as the content catches a read that swapped in another list
    // with the same bases. The assertions return from this helper alone, and the calling test goes
    // on after them.
    void ExpectListUnchanged() const {
        ASSERT_EQ(Driver.SeqList, &Before);
        ASSERT_EQ(Before.Count(), 1);
        EXPECT_EQ(Before.Items(0).NucSeq, "ACGT");
    }
    // The active data are never touched by the driver's reads.
    void ExpectNoActiveData() const {
        // Three signs of a data set being opened: the global input data, the recorded file name
        // and the notices told to the program. A list that belongs to the driver must leave all
        // three empty.
        EXPECT_EQ(D_InputSeqData, nullptr);
        EXPECT_EQ(State.DataFileName(), "");
        EXPECT_TRUE(State.Told.empty());
    }
    static std::vector<std::string> Names(const TSequenceList& list) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            names.push_back(list.Items(i).SeqName);
        return names;
    }
    static std::vector<std::string> Residues(const TSequenceList& list) {
        std::vector<std::string> data;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            data.push_back(list.Items(i).NucSeq);
        return data;
    }
    // Binary mode keeps line ends as they were written, so the writers' output is compared byte by
    // byte. A file that is not there reads as an empty text.
    static std::string ReadBack(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TD_Align Driver{UI};
    TSequenceList Before;
};

// ---- Text data files ------------------------------------------------------------

TEST_F(DriverInput, ATextDataFileBecomesTheDriversList) {
    const std::string file =
        File("a.zlk", "#ZELK\n!Title Two genes;\n!Format DataType=DNA Identical=.;\n"
                      "!Domain=Data Property=Coding;\n"
                      "#Homo_sapiens{Primates} ACGTAC\n#Pan ..G.T.\n"
                      "#Homo_sapiens GGA\n#Pan ..T\n");
    // The driver starts with another list, so that the address check after the read proves it was
    // replaced.
    GiveAList();
    ASSERT_TRUE(Driver.LoadZelkFile(file));
    ASSERT_NE(Driver.SeqList, nullptr);
    ASSERT_NE(Driver.SeqList, &Before);
    const TSequenceList& list = *Driver.SeqList;
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Homo sapiens", "Pan"}));
    // The blocks are joined by name, and a dot repeats the base of the first sequence. For Pan,
    // "..G.T." over ACGTAC gives ACGTTC and "..T" over GGA gives GGT, together ACGTTCGGT.
    EXPECT_EQ(Residues(list), (std::vector<std::string>{"ACGTACGGA", "ACGTTCGGT"}));
    // The group is written in braces after the first mention of the name and must not become part
    // of it.
    EXPECT_EQ(list.Items(0).GpName, "Primates");
    EXPECT_EQ(list.Title, "Two genes");
    EXPECT_TRUE(list.IsNuc);
    EXPECT_TRUE(list.IsCoding);
    EXPECT_TRUE(UI.Dialogs.empty());
    // The format line names the data type, so the user is not asked.
    EXPECT_EQ(Windows.DataTypeQuestions, 0);
    ExpectNoActiveData();
}

TEST_F(DriverInput, AFileWithoutADataTypeIsAskedAbout) {
    const std::string file = File("p.zlk", "#ZELK\n!Title t;\n#a MKV\n#b MRV\n");
    // The recorded window returns these values when the loader asks: first the button pressed,
    // then the type chosen.
    Windows.DataTypeAnswer = mrOK;
    Windows.AnsweredType = snProtein;
    ASSERT_TRUE(Driver.LoadZelkFile(file));
    EXPECT_EQ(Windows.DataTypeQuestions, 1);
    EXPECT_FALSE(Driver.SeqList->IsNuc);
    EXPECT_FALSE(Driver.SeqList->IsCoding);
    EXPECT_EQ(Residues(*Driver.SeqList), (std::vector<std::string>{"MKV", "MRV"}));
    // Coding nucleotides, as the question may answer.
    const std::string dna = File("n.zlk", "#ZELK\n!Title t;\n#a ATGAAA\n#b ATGAAG\n");
    // The button is still mrOK from above. One answer sets two flags here, as coding data are
    // nucleotides too.
    Windows.AnsweredType = snCoding;
    ASSERT_TRUE(Driver.LoadZelkFile(dna));
    EXPECT_TRUE(Driver.SeqList->IsNuc);
    EXPECT_TRUE(Driver.SeqList->IsCoding);
    // Declined: false, nothing shown, nothing changed.
    Windows.DataTypeAnswer = mrCancel;
    // The driver still holds the list loaded just before, so it is given the known one again for
    // the unchanged check.
    GiveAList();
    EXPECT_FALSE(Driver.LoadZelkFile(file));
    // Declining is a choice and not an error, so it stays silent, unlike the bad files below that
    // show two dialogs.
    EXPECT_TRUE(UI.Dialogs.empty());
    ExpectListUnchanged();
}

struct TBadFile {
    const char* What;
    // The name alone decides which reader rule is met, so a good text under a wrong extension is a
    // case as well.
    std::string Name, Text; // no text: the file is not there
    std::string Reason;
};

void PrintTo(const TBadFile& c, std::ostream* os) {
    *os << c.What;
}

// The fixture already derives from the GoogleTest base class, so the parameter comes in through
// the interface class. TestWithParam would bring in that base a second time.
class BadTextDataFiles : public DriverInput, public ::testing::WithParamInterface<TBadFile> {};

// The reader's reason, then the driver's message; the list stays.
TEST_P(BadTextDataFiles, ShowWhyAndChangeNothing) {
    const TBadFile& c = GetParam();
    // File writes the text and gives its path. For an empty text the path is put together by hand
    // and nothing is created.
    const std::string path = c.Text.empty() ? Data + c.Name : File(c.Name, c.Text);
    GiveAList();
    EXPECT_FALSE(Driver.LoadZelkFile(path));
    ExpectListUnchanged();
    ASSERT_EQ(UI.Dialogs.size(), 2u);
    // A search that may match only at position 0 is a test for a prefix. It leaves room for what
    // follows the reason, such as the path of the missing file.
    EXPECT_EQ(UI.Dialogs[0].Text.rfind(c.Reason, 0), 0u) << UI.Dialogs[0].Text;
    EXPECT_EQ(UI.Dialogs[1].Text, "Failed to parse input ZELK file");
    ExpectNoActiveData();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTextDataFiles,
    ::testing::Values(TBadFile{"missing file", "gone.zlk", "", "The data file "},
                      TBadFile{"bad base", "b.zlk",
                               "#ZELK\n!Title t;\n!Format DataType=DNA;\n#a AC1T\n",
                               "Invalid base found: 1 (in line 4)"},
                      TBadFile{"distances", "d.zlk",
                               "#ZELK\n!Title t;\n!Format DataType=Distance;\n#a #b #c\n1\n2 3\n",
                               NotSequenceDataMessage},
                      TBadFile{"not a text data file name", "t.txt",
                               "#ZELK\n!Title t;\n!Format DataType=DNA;\n#a ACGT\n",
                               "Invalid data file format specified"}));

// ---- FASTA files ---------------------------------------------------------------------

TEST_F(DriverInput, AFastaFileBecomesTheDriversList) {
    // An underscore in a name becomes a space, lines of one sequence are joined, and a gap in the
    // file stays in the data.
    const std::string file = File("s.fas", ">seq_1\nACGT\nAC\n>seq2\nAC-TAC\n");
    Windows.DataTypeAnswer = mrOK;
    Windows.AnsweredType = snNucleotide;
    ASSERT_TRUE(Driver.LoadFastaFile(file));
    // A FASTA file does not say what its letters are, so the question is asked even for plain
    // bases.
    EXPECT_EQ(Windows.DataTypeQuestions, 1);
    EXPECT_EQ(Names(*Driver.SeqList), (std::vector<std::string>{"seq 1", "seq2"}));
    EXPECT_EQ(Residues(*Driver.SeqList), (std::vector<std::string>{"ACGTAC", "AC-TAC"}));
    EXPECT_TRUE(Driver.SeqList->IsNuc);
    // The plain nucleotide answer must not switch coding on, in contrast to the answer snCoding.
    EXPECT_FALSE(Driver.SeqList->IsCoding);
    EXPECT_TRUE(UI.Dialogs.empty());
    ExpectNoActiveData();
}

TEST_F(DriverInput, ABadFastaFileShowsWhyAndChangesNothing) {
    Windows.DataTypeAnswer = mrOK;
    Windows.AnsweredType = snNucleotide;
    GiveAList();
    EXPECT_FALSE(Driver.LoadFastaFile(File("b.fas", ">a\nACGT\n>b\nAC1T\n")));
    ASSERT_EQ(UI.Dialogs.size(), 2u);
    // The reader counts lines of the file from 1, headers included: the 1 in AC1T is in the
    // fourth.
    EXPECT_NE(UI.Dialogs[0].Text.find("On line: 4"), std::string::npos) << UI.Dialogs[0].Text;
    EXPECT_EQ(UI.Dialogs[1].Text, "Failed to parse input Fasta file");
    EXPECT_FALSE(Driver.LoadFastaFile(Data + "gone.fas"));
    // The dialogs add up over the test, so the missing file brings the count from 2 to 4: again a
    // reason and then the driver's message.
    ASSERT_EQ(UI.Dialogs.size(), 4u);
    EXPECT_EQ(UI.Dialogs[3].Text, "Failed to parse input Fasta file");
    ExpectListUnchanged();
    ExpectNoActiveData();
}

// ---- Other programs' files ---------------------------------------------------------

struct THintCase {
    // A hint given to LoadForeignFile and the two flags expected of the list, with snNoToken
    // leaving the decision to the letters.
    const char* What;
    std::string Residues;
    std::int32_t Hint;
    bool Nucleotide, Coding;
};

void PrintTo(const THintCase& c, std::ostream* os) {
    *os << c.What;
}

class ForeignHints : public DriverInput, public ::testing::WithParamInterface<THintCase> {};

TEST_P(ForeignHints, DecideTheKindOfData) {
    const THintCase& c = GetParam();
    // The same residues are used for both sequences, so the share of nucleotide letters in the
    // file is that of the single text. The asterisk ends a sequence in this format and must not
    // reach the data.
    const std::string file = File("f.pir", ">P1;one\ndescription\n" + c.Residues +
                                               "*\n>P1;two\ndescription\n" + c.Residues + "*\n");
    ASSERT_TRUE(Driver.LoadForeignFile(file, c.Hint));
    EXPECT_EQ(Names(*Driver.SeqList), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Driver.SeqList->Items(0).NucSeq, c.Residues);
    EXPECT_EQ(Driver.SeqList->IsNuc, c.Nucleotide);
    EXPECT_EQ(Driver.SeqList->IsCoding, c.Coding);
    ExpectNoActiveData();
}

// 18 nucleotide letters and 2 others is nine to one: not more than nine.
const std::string NineToOne = "ACGTACGTACGTACGTAC"
                              "EF";
// 19 nucleotide letters and 2 others: 19 is more than nine times 2, which is 18, so one letter
// more than in the text above tips the decision.
const std::string MoreThanNine = "ACGTACGTACGTACGTACG"
                                 "EF";

// Without a hint, data judged to be nucleotides are marked coding as well. A hint overrules the
// letters both ways: MKVLLEEFPQ is taken as nucleotides and ACGTAC as protein when the caller says
// so.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignHints,
    ::testing::Values(THintCase{"no hint, nucleotides", MoreThanNine, snNoToken, true, true},
                      THintCase{"no hint, nine to one", NineToOne, snNoToken, false, false},
                      THintCase{"no hint, amino acids", "MKVLLEEFPQ", snNoToken, false, false},
                      THintCase{"nucleotide hint", "MKVLLEEFPQ", snNucleotide, true, false},
                      THintCase{"coding hint", "ACGTAC", snCoding, true, true},
                      THintCase{"protein hint", "ACGTAC", snProtein, false, false}));

TEST_F(DriverInput, AClustalFileIsConverted) {
    // Two blocks are joined by name: ACGT-A and CC give ACGT-ACC. The line of asterisks marks
    // matching columns and must not be read as a sequence or added to one.
    const std::string file = File("c.aln", "CLUSTAL W (1.83) multiple sequence alignment\n\n"
                                           "alpha      ACGT-A\nbeta       ACGTTA\n"
                                           "           **** *\n\n"
                                           "alpha      CC\nbeta       CG\n");
    ASSERT_TRUE(Driver.LoadForeignFile(file, snNoToken));
    EXPECT_EQ(Names(*Driver.SeqList), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(Residues(*Driver.SeqList), (std::vector<std::string>{"ACGT-ACC", "ACGTTACG"}));
    EXPECT_TRUE(Driver.SeqList->IsNuc);
}

TEST_F(DriverInput, AForeignFileThatGivesNoSequenceChangesNothing) {
    // One known list serves all three failures, so the check at the end covers them together.
    GiveAList();
    // Not there: the reason is shown here.
    EXPECT_FALSE(Driver.LoadForeignFile(Data + "gone.aln", snNoToken));
    // One dialog, not two: on this road there is no closing message from the driver after the
    // reason.
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("gone.aln"), std::string::npos) << UI.Dialogs[0].Text;
    // A format the converter does not know: the converter says so.
    EXPECT_FALSE(Driver.LoadForeignFile(File("x.qqq", ">a\nACGT\n"), snNoToken));
    ASSERT_EQ(UI.Dialogs.size(), 2u);
    // Tested as a prefix because more text may follow the reason.
    EXPECT_EQ(UI.Dialogs[1].Text.rfind("Oh no! conversion failed: Unknown data file format", 0), 0u)
        << UI.Dialogs[1].Text;
    // A file with no sequence in it: false, nothing to say.
    EXPECT_FALSE(Driver.LoadForeignFile(File("e.pir", "no sequences here\n"), snNoToken));
    // Still the two dialogs from before, so the return value alone tells the caller that nothing
    // was read.
    EXPECT_EQ(UI.Dialogs.size(), 2u);
    ExpectListUnchanged();
}

// ---- Writers ----------------------------------------------------------------------

TEST_F(DriverInput, TheTextWriterWritesTheFormatTheReaderReads) {
    // The lengths 62, 60 and 4 cover a sequence that needs a second line, one that ends exactly at
    // a full line and one that is short. The longest, 62, sets the width of the others.
    TSequenceList list = ListOf({{"Homo sapiens", std::string(60, 'A') + "NC"},
                                 {"Pan", std::string(60, 'C')},
                                 {"Gorilla", "ACGN"}});
    list.Title = "Apes";
    list.IsNuc = true;
    list.IsCoding = false;
    // Written in double quotes after the name. The other two have no such text and get no empty
    // quotes.
    list.Items(1).SeqInfo = "chimp";
    const std::string path = Data + "w.zlk";
    TD_Align::WriteZelkTextFile(list, path);
    // Residues go out in lines of 60, and the padding follows on a line of its own, which is blank
    // when none is needed. Pan fills its line exactly, so a blank line comes before its 2 gaps.
    // Gorilla has 4 bases and gets 58 gaps. N is written as a question mark.
    EXPECT_EQ(ReadBack(path), "#zelk\n!Title Apes;\n!Format DataType=DNA indel=-;\n\n"
                              "#Homo_sapiens\n" +
                                  std::string(60, 'A') + "\n?C\n\n" + "#Pan \"chimp\"\n" +
                                  std::string(60, 'C') + "\n\n--\n" + "#Gorilla\nACG?\n" +
                                  std::string(58, '-') + "\n");
    ASSERT_TRUE(Driver.LoadZelkFile(path));
    EXPECT_EQ(Names(*Driver.SeqList), (std::vector<std::string>{"Homo sapiens", "Pan", "Gorilla"}));
    // The round trip keeps the padding and the question mark: 4 + 58 is the full width of 62, so
    // the list comes back aligned.
    EXPECT_EQ(Driver.SeqList->Items(2).NucSeq, "ACG?" + std::string(58, '-'));
    EXPECT_EQ(Driver.SeqList->Title, "Apes");
    EXPECT_FALSE(Driver.SeqList->IsCoding);
}

TEST_F(DriverInput, TheTextWriterNamesProteinAndCodingData) {
    TSequenceList protein = ListOf({{"a", "MKXV"}, {"b", "MNXX"}});
    protein.IsNuc = false;
    const std::string p = Data + "p.zlk";
    TD_Align::WriteZelkTextFile(protein, p);
    EXPECT_EQ(ReadBack(p), "#zelk\n!Title ;\n!Format DataType=Protein indel=-;\n\n"
                           "#a\nMK?V\n\n#b\nMN??\n\n");
    TSequenceList coding = ListOf({{"a", "ATGAAA"}, {"b", "ATGAAG"}});
    coding.IsNuc = true;
    coding.IsCoding = true;
    const std::string c = Data + "c.zlk";
    TD_Align::WriteZelkTextFile(coding, c);
    // Coding data get a domain line between the format and the first sequence. This is what lets
    // the reader set IsCoding again without asking.
    EXPECT_EQ(ReadBack(c), "#zelk\n!Title ;\n!Format DataType=DNA indel=-;\n\n"
                           "!Domain=Data property=Coding CodonStart=1;\n"
                           "#a\nATGAAA\n\n#b\nATGAAG\n\n");
    // Writes over the file from before. The optional name of the code table is added to the format
    // line with its space turned into an underscore, so that it stays one word.
    TD_Align::WriteZelkTextFile(coding, c, "Vertebrate Mitochondrial");
    const std::string withTable = "#zelk\n!Title ;\n!Format DataType=DNA indel=- "
                                  "CodeTable=Vertebrate_Mitochondrial;\n\n";
    // Only the head is compared, since the lines after it were checked in full above.
    EXPECT_EQ(ReadBack(c).rfind(withTable, 0), 0u) << ReadBack(c);
    ASSERT_TRUE(Driver.LoadZelkFile(c));
    EXPECT_TRUE(Driver.SeqList->IsCoding);
}

TEST_F(DriverInput, TheFastaWriterWritesSixtyColumnsAndPads) {
    // The lengths 61, 3 and 120 are padded to 120. The last one fills two lines exactly and needs
    // no padding, which is why its text ends in two blank lines.
    const TSequenceList list =
        ListOf({{"one two", std::string(61, 'A')}, {"b", "ACN"}, {"c", std::string(120, 'G')}});
    const std::string path = Data + "w.fas";
    TD_Align::WriteFastaFile(list, path);
    // Unlike the residues, the padding is not broken at 60: b gets 117 gaps in one line. N stays N
    // here, where the text writer would put a question mark, and the space in the name is kept.
    EXPECT_EQ(ReadBack(path), ">one two\n" + std::string(60, 'A') + "\nA\n" + std::string(59, '-') +
                                  "\n>b\nACN\n" + std::string(117, '-') + "\n>c\n" +
                                  std::string(60, 'G') + "\n" + std::string(60, 'G') + "\n\n\n");
    Windows.DataTypeAnswer = mrOK;
    ASSERT_TRUE(Driver.LoadFastaFile(path));
    // The reader joins the residues and the line of gaps again: 3 + 117 = 120.
    EXPECT_EQ(Residues(*Driver.SeqList)[1], "ACN" + std::string(117, '-'));
}

TEST_F(DriverInput, AWriterThatCannotWriteRaises) {
    const TSequenceList list = ListOf({{"a", "ACGT"}});
    // The folders on the way are not created. The writers throw for the caller to handle, where
    // the loaders show dialogs and return false.
    EXPECT_THROW(TD_Align::WriteFastaFile(list, Data + "no/such/folder/w.fas"), Exception);
    EXPECT_THROW(TD_Align::WriteZelkTextFile(list, Data + "no/such/folder/w.zlk"), Exception);
}

// ---- The program's driver --------------------------------------------------------------

TEST_F(DriverInput, GetCurrentAlignMakesTheDriverOnce) {
    TSequenceList first = ListOf({{"a", "ACGT"}});
    TSequenceList second = ListOf({{"b", "ACGT"}});
    // Holds because TearDown clears the global driver after each test of this fixture.
    ASSERT_EQ(CurrentAlign(), nullptr);
    // The reference is to the object that CurrentAlign owns, so it is good until that pointer is
    // reset.
    TD_Align& made = GetCurrentAlign(UI, &first);
    EXPECT_EQ(CurrentAlign().get(), &made);
    EXPECT_EQ(made.SeqList, &first);
    TD_Align& again = GetCurrentAlign(UI, &second);
    EXPECT_EQ(&again, &made);
    // The list is used when the driver is made and ignored afterwards. A caller who wants another
    // list in an existing driver has to set it there.
    EXPECT_EQ(again.SeqList, &first);
}

TEST_F(DriverInput, OpenAlignmentInputRoutesByExtension) {
    EXPECT_THROW(
        try { OpenAlignmentInput(UI, Data + "s.ZAS", snNoToken); } catch (const Exception& e) {
            // The inner handler checks the text and throws the error on, because EXPECT_THROW sees
            // the type but not the message. The file was not created, so the refusal comes from
            // the extension alone, in capitals here.
            EXPECT_EQ(e.Message(), "PROGRAMING ERROR: This function should not be used to re-load "
                                   "an Alignment Session file");
            throw;
        },
        Exception);
    EXPECT_EQ(CurrentAlign(), nullptr);
    // A file that cannot be read leaves no driver behind.
    EXPECT_FALSE(OpenAlignmentInput(UI, Data + "gone.ZLK", snNoToken));
    // A driver left over from a failed read would block the next call, as one that exists makes
    // OpenAlignmentInput return false.
    EXPECT_EQ(CurrentAlign(), nullptr);
    // Two dialogs and the ZELK message show that the capital extension was sent to the text data
    // reader.
    ASSERT_EQ(UI.Dialogs.size(), 2u);
    EXPECT_EQ(UI.Dialogs[1].Text, "Failed to parse input ZELK file");
    // The text road.
    ASSERT_TRUE(OpenAlignmentInput(
        UI, File("a.ZLK", "#ZELK\n!Title t;\n!Format DataType=DNA;\n#a ACGT\n#b ACGA\n"),
        snNoToken));
    ASSERT_NE(CurrentAlign(), nullptr);
    EXPECT_EQ(Names(*CurrentAlign()->SeqList), (std::vector<std::string>{"a", "b"}));
    // A driver exists: nothing is opened.
    TSequenceList* kept = CurrentAlign()->SeqList;
    // The file is written although it is not opened here. It is used again below, where the same
    // path is read once the driver is gone.
    EXPECT_FALSE(OpenAlignmentInput(UI, File("b.pir", ">P1;x\nd\nACGT*\n"), snNoToken));
    EXPECT_EQ(CurrentAlign()->SeqList, kept);
    // Any other file takes the converter's road, with the hint.
    CurrentAlign().reset();
    // The residues ACGT would pass for nucleotides by their letters, so the false IsNuc below
    // shows that the hint was handed on.
    ASSERT_TRUE(OpenAlignmentInput(UI, Data + "b.pir", snProtein));
    EXPECT_EQ(Names(*CurrentAlign()->SeqList), (std::vector<std::string>{"x"}));
    EXPECT_FALSE(CurrentAlign()->SeqList->IsNuc);
    ExpectNoActiveData();
}

} // namespace
} // namespace zelk
