// The converter of other alignment formats: its pairs checked against
// Biopython's readers on the files of tools/datafiles/make_convert_fixtures.py,
// format detection and the cases it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "core/ZelkUtils_NV.h"
#include "datafiles/MFormatConvertToZelk.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

std::string Fixture(const std::string& name) {
    return std::string(ZELK_TEST_DATA_DIR) + "/convert/" + name;
}

// A file that cannot be opened gives an empty list, which then fails the comparison with any pairs
// found. getline drops only '\n', so a '\r' would stay in its line.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(FormatConvertToZelk, PairsMatchBiopythonOnTheFilesItWrote) {
    for (const char* name : {"clustal.aln", "strict.phy", "relaxed.phylip", "sequential.phy",
                             "data.nex", "seqs.fas", "seqs.pir", "pileup.msf", "seqs.ig"}) {
        // ui is not handed to the converter, yet it supplies the answers and collects the dialogs,
        // so it must exist before the conversion and outlive the checks.
        TRecordingUI ui;
        ui.Answers = {mrYes, mrYes, mrYes}; // "Is this file interleaved?" and the warning
        TFormatConvertToZelk c(Fixture(name));
        c.LoadInput();
        const std::vector<std::string>* out = c.Convert();
        // ASSERT leaves the whole test, since out is dereferenced below; the names after a failing
        // one are then not tried.
        ASSERT_NE(out, nullptr) << name;
        EXPECT_EQ(c.Pairs(), Lines(Fixture(std::string(name) + ".expected"))) << name;
        EXPECT_EQ((*out)[0], "#Zelk");
        EXPECT_EQ((*out)[1], std::string("!Title ") + name + ";");
        for (const TRecordedDialog& d : ui.Dialogs)
            EXPECT_TRUE(d.Text == "Is this file interleaved?" ||
                        d.Text == "Please check your results carefully")
                << name << ": " << d.Text;
    }
}

TEST(FormatConvertToZelk, TheFormatComesFromTheExtension) {
    const struct {
        const char* Name;
        TImportFormatType Format;
    } cases[] = {
        {"a.FAS", gm_FASTA}, {"a.fa", gm_FASTA},  {"dir.x/a.phy", gm_PHYLIP},
        {"a.ms", gm_MSF},    {"a.nex", gm_NEXUS}, {"a.aln", gm_ALN},
        {"a.NBRF", gm_NBRF}, {"a.txt", gm_NONE},  {"noext", gm_NONE},
        {"a.g", gm_GCG},     {"a.ig", gm_IG},     {"a.xml", gm_XML},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormatConvertToZelk::DetectFormat(c.Name), c.Format) << c.Name;
}

struct TConverted {
    bool Ok = false;
    std::vector<std::string> Output, Pairs, Shown;
};

// Converts lines held in memory with the format given outright, so no file has to exist; the file
// name still matters for the title line.
TConverted Convert(const std::vector<std::string>& lines, TImportFormatType format,
                   std::deque<TModalResult> answers = {}, const std::string& file = "in.x") {
    TRecordingUI ui;
    ui.Answers = std::move(answers);
    TFormatConvertToZelk c(file);
    TConverted r;
    const auto* out = c.ConvertLines(lines, format);
    r.Ok = out != nullptr;
    // The lines are copied because c ends with this function and a stored pointer could outlive
    // what it points to.
    if (out)
        r.Output = *out;
    r.Pairs = c.Pairs();
    for (const auto& d : ui.Dialogs)
        r.Shown.push_back(d.Text);
    return r;
}

// '=' parts name and sequence in a pair and '#' opens a name in the output, so neither may stay
// inside a name. Blank, tab and '=' become '_', '#' becomes '*': "a b=c#d" gives a_b_c*d.
TEST(FormatConvertToZelk, NamesAreCleanedInEveryFormat) {
    const TConverted f = Convert({">a b=c#d", "ACGT", ">e\tf", "AC", "GT"}, gm_FASTA);
    ASSERT_TRUE(f.Ok);
    EXPECT_EQ(f.Pairs, (std::vector<std::string>{"a_b_c*d=ACGT", "e_f=ACGT"}));
    EXPECT_EQ(f.Output[3], "#a_b_c*d");
    const TConverted n =
        Convert({"#NEXUS", "begin data;", "matrix", "x=y ACGT", "z#1 AC-T", ";", "end;"}, gm_NEXUS);
    ASSERT_TRUE(n.Ok);
    EXPECT_EQ(n.Pairs, (std::vector<std::string>{"x_y=ACGT", "z*1=AC-T"}));
}

// The name is what follows the ';' in the first line. The second line is skipped as description,
// and the closing '*' is an end mark, so MKVL and AW* join to MKVLAW.
TEST(FormatConvertToZelk, PirHeaderNameIsWholeAndItsDescriptionIsNoSequence) {
    const TConverted r =
        Convert({">P1;my_protein", "a description line with words", "MKVL", "AW*"}, gm_PIR);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Pairs, std::vector<std::string>{"my_protein=MKVLAW"});
}

// Blocks are joined by name: ACGT-A and GG make ACGT-AGG for seq1. The count after the residues
// (the 6) is dropped, and the consensus line, which begins with blanks, must not be read as a name
// with residues.
TEST(FormatConvertToZelk, TheClustalConsensusLineIsNoTaxon) {
    const TConverted r = Convert({"CLUSTAL W (1.83) multiple sequence alignment", "",
                                  "seq1      ACGT-A 6", "seq2      ACCT-A 6", "          ** * *",
                                  "", "seq1      GG", "seq2      GC", "          * "},
                                 gm_ALN);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Pairs, (std::vector<std::string>{"seq1=ACGT-AGG", "seq2=ACCT-AGC"}));
}

// "Alpha" and five blanks fill ten columns, and the rest of the line holds all five declared
// sites. Nothing is left to ask, hence no dialog, not even the one about interleaving.
TEST(FormatConvertToZelk, PhylipOfTenCharacterNamesConvertsWithoutAQuestion) {
    const TConverted r = Convert({"2 5", "Alpha     ACGTA", "Beta      AC-TA"}, gm_PHYLIP);
    ASSERT_TRUE(r.Ok);
    EXPECT_TRUE(r.Shown.empty());
    EXPECT_EQ(r.Pairs, (std::vector<std::string>{"Alpha=ACGTA", "Beta=AC-TA"}));
}

// Each case must give no output, no pairs and an explanation. The PHYLIP cases have a prefix of
// their own, the other formats share the general one.
TEST(FormatConvertToZelk, RefusedInputShowsWhyAndGivesNothing) {
    const std::string phylip = "There was a problem converting your file to the ZELK format.\n\r"
                               "Error: ";
    const std::string failed = "Oh no! conversion failed: ";
    const struct {
        const char* Case;
        std::vector<std::string> Lines;
        TImportFormatType Format;
        std::string Message;
    } cases[] = {
        {"phylip no taxa", {"0 5"}, gm_PHYLIP, phylip + "The file declares 0 sequences"},
        {"phylip no sites", {"2 0", "a", "b"}, gm_PHYLIP, phylip + "The file declares 2"},
        {"phylip more than it holds",
         {"88888888 5", "a ACGTA"},
         gm_PHYLIP,
         phylip + "The file declares 88888888 sequences of 5 sites, more than it holds."},
        {"phylip no number",
         {"x 5"},
         gm_PHYLIP,
         phylip + "Expected number of sequences, no number found."},
        {"phylip extra", {"2 5 7"}, gm_PHYLIP, phylip + "The first line should ONLY contain"},
        {"phylip last short",
         {"2 5", "Alpha     ACGTA", "Beta      AC-"},
         gm_PHYLIP,
         phylip + "A sequence with an incorrect number of sites"},
        {"phylip repeated",
         {"2 5", "Alpha     ACGTA", "Alpha     AC-TA"},
         gm_PHYLIP,
         phylip + "The name \"Alpha\" is given to two sequences."},
        {"fasta repeated",
         {">a", "AC", ">a", "GT"},
         gm_FASTA,
         failed + "The name \"a\" is given to two sequences."},
        {"msf repeated",
         {" Name: a Len: 2", " Name: a Len: 2", "//", "a AC"},
         gm_MSF,
         failed + "The name \"a\" is given to two sequences."},
        {"nexus repeated",
         {"matrix a AC a GT;"},
         gm_NEXUS,
         failed + "The name \"a\" is given to two sequences."},
        {"unknown",
         {"x"},
         gm_NONE,
         failed + "Unknown data file format. Please use one of the prespecified filename "
                  "extensions so that ZELK can infer the file format."},
    };
    for (const auto& c : cases) {
        const TConverted r = Convert(c.Lines, c.Format, {mrNo});
        EXPECT_FALSE(r.Ok) << c.Case;
        EXPECT_TRUE(r.Pairs.empty()) << c.Case;
        ASSERT_FALSE(r.Shown.empty()) << c.Case;
        // rfind from position 0 matches only at the start, so messages may be cut short above. The
        // last dialog is taken because a question may come before it.
        EXPECT_EQ(r.Shown.back().rfind(c.Message, 0), 0u) << c.Case << ": " << r.Shown.back();
    }
}

// A ';' would end the title statement early. The folder is cut off and each of ';', '!' and '#'
// becomes '_', so /tmp/x;y!z#.fas gives x_y_z_.fas; in a taxon name '#' becomes '*' instead.
TEST(FormatConvertToZelk, TheTitleCannotBreakTheTextFormat) {
    const TConverted r = Convert({">a", "AC"}, gm_FASTA, {}, "/tmp/x;y!z#.fas");
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Output[1], "!Title x_y_z_.fas;");
}

// Both '.' and '~' are replaced one for one, so each sequence keeps its declared length of 6.
TEST(FormatConvertToZelk, MsfGapsBecomeTheGapSymbol) {
    const TConverted r =
        Convert({"x", " Name: s1 Len: 6", " Name: s2 Len: 6", "//", "", "s1  AC..GT", "s2  A~CCGT"},
                gm_MSF);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Pairs, (std::vector<std::string>{"s1=AC--GT", "s2=A-CCGT"}));
}

TEST(FormatConvertToZelk, XmlTakesItsTags) {
    const TConverted x =
        Convert({"<seq>", "<name>s 1</name>", "<seq-data>ACGT</seq-data>", "</seq>"}, gm_XML);
    ASSERT_TRUE(x.Ok);
    EXPECT_EQ(x.Pairs, std::vector<std::string>{"s_1=ACGT"});
}

// GCG files give their sequences (names, residues without position numbers,
// "." and "~" gaps as "-"), as text data lines and as pairs.
TEST(FormatConvertToZelk, GcgFilesGiveTheirSequences) {
    // The name comes from the line with "Check:", not from the free text above it. The residues
    // must add up to the declared length: 20 in the line numbered 1 and 4 in the line numbered 21,
    // gaps included, make 24.
    const TConverted one = Convert({"!!NA_SEQUENCE 1.0", "Human alpha globin, a fragment",
                                    " HBA1  Length: 24  Type: N  Check: 4753  ..", "",
                                    "       1  ACGTACGTAC GTAC..GTAC", "      21  ~~GT", ""},
                                   gm_GCG);
    ASSERT_TRUE(one.Ok) << (one.Shown.empty() ? "" : one.Shown[0]);
    EXPECT_EQ(one.Pairs, std::vector<std::string>{"HBA1=ACGTACGTACGTAC--GTAC--GT"});
    EXPECT_EQ(std::vector<std::string>(one.Output.begin() + 3, one.Output.end()),
              (std::vector<std::string>{"#HBA1", "ACGTACGTACGTAC--GTAC--GT", ""}));
    // A header without a name of its own takes the line before it; several
    // sequences follow each other.
    const TConverted two = Convert({"seq one", "  Length: 6  Check: 12  ..", "1 MKV*LA", "seq_two",
                                    "  Length: 6  Check: 13  ..", "", "1 MK-ILA"},
                                   gm_GCG);
    ASSERT_TRUE(two.Ok) << (two.Shown.empty() ? "" : two.Shown[0]);
    // '*' and '-' stay and count as residues, or neither sequence would reach Length: 6. The line
    // "seq_two" directly follows the residues of the first sequence and must become a name, not be
    // appended to them.
    EXPECT_EQ(two.Pairs, (std::vector<std::string>{"seq_one=MKV*LA", "seq_two=MK-ILA"}));
}

// A GCG file that gives no sequence is refused with a message, never an
// empty success.
TEST(FormatConvertToZelk, GcgFilesWithoutSequencesAreRefused) {
    // The third case declares 5 residues and holds 4, so a given length is verified. The fourth
    // has no Length and still gets as far as the repeated name, so a header may omit it.
    const struct {
        std::vector<std::string> Lines;
        std::string Message;
    } cases[] = {
        {{"just some text", "ACGT"},
         "The file holds no GCG sequence: no header line with \"Check:\" was found."},
        {{"s  Length: 4  Check: 1  ..", "", "no residues here"},
         "The GCG sequence s holds no residues."},
        {{"s  Length: 5  Check: 1  ..", "1 ACGT"},
         "The GCG sequence s has 4 residues, but its header says Length: 5."},
        {{"a  Check: 1  ..", "1 AC", "a  Check: 2  ..", "1 GT"},
         "The name \"a\" is given to two sequences."},
    };
    for (const auto& c : cases) {
        const TConverted g = Convert(c.Lines, gm_GCG);
        EXPECT_FALSE(g.Ok) << c.Message;
        EXPECT_TRUE(g.Pairs.empty());
        EXPECT_EQ(g.Shown, std::vector<std::string>{"Oh no! conversion failed: " + c.Message});
    }
}

TEST(FormatConvertToZelk, AMissingFileFailsToLoad) {
    TFormatConvertToZelk c(Fixture("no-such.fas"));
    EXPECT_THROW(c.LoadInput(), Exception);
}

TEST(FormatConvertToZelk, LinesGivenWithTheirFormatAreConverted) {
    TRecordingUI ui;
    TFormatConvertToZelk c =
        TFormatConvertToZelk::CreateForLines({">a", "ACGT", ">b", "AC", "GA"}, gm_FASTA);
    EXPECT_EQ(c.Format(), gm_FASTA);
    EXPECT_EQ(c.InputLines(), (std::vector<std::string>{">a", "ACGT", ">b", "AC", "GA"}));
    ASSERT_NE(c.Convert(), nullptr);
    EXPECT_EQ(c.Pairs(), (std::vector<std::string>{"a=ACGT", "b=ACGA"}));
    EXPECT_TRUE(ui.Dialogs.empty());
}

// SetInputFileName over a converter that holds other lines in another format.
const std::string XmlText = "<seq>\n<name>s1</name>\n<seq-data>ACGT</seq-data>\n</seq>\n";
const std::vector<std::string> XmlLines = {"<seq>", "<name>s1</name>", "<seq-data>ACGT</seq-data>",
                                           "</seq>"};
// One line ends in "\r\n", the others in '\n'; FastaLines holds no '\r', so it has to be removed.
const std::string FastaText = ">a\nACGT\r\n>b\nACGA\n";
const std::vector<std::string> FastaLines = {">a", "ACGT", ">b", "ACGA"};

enum class TPlanted { Text, Nothing, Folder, Fifo };

struct TInputNameCase {
    const char* Name;
    TPlanted Planted;
    TImportFormatType Format; // afterwards
    bool Loaded;              // the file's lines replace the earlier ones
};
void PrintTo(const TInputNameCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormatConvertInputName : public ::testing::TestWithParam<TInputNameCase> {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so it needs a writable string.
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "zelk-convert-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    std::string Plant(const std::string& name, const std::string& bytes) const {
        const std::string path = (Dir / name).string();
        // Binary mode keeps "\r\n" and UTF-16 bytes as given. The stream is a temporary that
        // closes with this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path Dir;
};

// The format comes from the table of descriptions, whose entries begin with
// their extension; a file that is not there (or no file) changes nothing, an
// unknown format is taken without the file's lines.
TEST_P(FormatConvertInputName, TakesTheFormatAndForAKnownOneTheLines) {
    const TInputNameCase& c = GetParam();
    const std::string path = (Dir / c.Name).string();
    switch (c.Planted) {
    case TPlanted::Text:
        // The text is FASTA even under seqs.phy or seqs.aln: the lines are taken over without
        // regard to whether they fit the format.
        Plant(c.Name, FastaText);
        break;
    case TPlanted::Nothing:
        break;
    case TPlanted::Folder:
        ASSERT_TRUE(MakeHostileFile(path, THostileFile::Folder));
        break;
    case TPlanted::Fifo:
        // Opening a FIFO for reading normally blocks until a writer comes, so a converter that
        // opened it would hang here.
        ASSERT_TRUE(MakeHostileFile(path, THostileFile::Fifo));
        break;
    }
    // Starting from XML keeps the outcomes apart: gm_XML means nothing was taken, gm_NONE with the
    // XML lines that only the format was.
    TFormatConvertToZelk conv = TFormatConvertToZelk::CreateForLines(XmlLines, gm_XML);
    conv.SetInputFileName(path);
    EXPECT_EQ(conv.Format(), c.Format);
    EXPECT_EQ(conv.InputLines(), c.Loaded ? FastaLines : XmlLines);
}

// By extension alone the last three rows would give gm_FASTA; gm_XML shows that the kind of file
// counts before anything is changed.
INSTANTIATE_TEST_SUITE_P(
    Names, FormatConvertInputName,
    ::testing::Values(TInputNameCase{"seqs.fasta", TPlanted::Text, gm_FASTA, true},
                      TInputNameCase{"seqs.FAS", TPlanted::Text, gm_FASTA, true},
                      TInputNameCase{"seqs.phy", TPlanted::Text, gm_PHYLIP, true},
                      TInputNameCase{"seqs.aln", TPlanted::Text, gm_ALN, true},
                      TInputNameCase{"seqs.nb", TPlanted::Text, gm_NBRF, true},
                      TInputNameCase{"seqs.ms", TPlanted::Text, gm_MSF, true},
                      TInputNameCase{"notes.txt", TPlanted::Text, gm_NONE, false},
                      TInputNameCase{"noextension", TPlanted::Text, gm_NONE, false},
                      TInputNameCase{"missing.fas", TPlanted::Nothing, gm_XML, false},
                      TInputNameCase{"folder.fas", TPlanted::Folder, gm_XML, false},
                      TInputNameCase{"pipe.fas", TPlanted::Fifo, gm_XML, false}));

// TEST_F uses the fixture for its folder only; this test has no parameter, so GetParam must not be
// called.
TEST_F(FormatConvertInputName, AFileTakenByNameIsConvertedUnderThatName) {
    TRecordingUI ui;
    TFormatConvertToZelk conv;
    conv.SetInputFileName(Plant("given.fas", FastaText));
    const std::vector<std::string>* out = conv.Convert();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ((*out)[1], "!Title given.fas;");
    EXPECT_EQ(conv.Pairs(), (std::vector<std::string>{"a=ACGT", "b=ACGA"}));
}

// A file of a known format that cannot be read as text leaves the converter
// as it was: its earlier lines, format and name.
TEST_F(FormatConvertInputName, AFileThatCannotBeReadLeavesTheEarlierInput) {
    TRecordingUI ui;
    TFormatConvertToZelk conv(Plant("earlier.xml", XmlText));
    conv.LoadInput();
    // wide.fas exists and has a known extension, so the failure comes from its UTF-16 bytes. The
    // checks below hold only if the text is read before lines, format or name are replaced.
    EXPECT_THROW(conv.SetInputFileName(Plant("wide.fas", AsUtf16(FastaText))), Exception);
    EXPECT_EQ(conv.Format(), gm_XML);
    EXPECT_EQ(conv.InputLines(), XmlLines);
    const std::vector<std::string>* out = conv.Convert();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ((*out)[1], "!Title earlier.xml;");
    EXPECT_EQ(conv.Pairs(), std::vector<std::string>{"s1=ACGT"});
}

} // namespace

} // namespace zelk
