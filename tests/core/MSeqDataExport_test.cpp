/*
 * Turns small alignments into export text and compares it with literal lines or with committed
 * files. A test fills a TFixture, MakeFixtureData makes the data object from it, and Export or
 * Refusal runs that object with options built by Format. Export hands back the lines of a
 * successful run, while Refusal hands back the message of a failed one. The parameterized suites
 * run one such check over several formats, labels or clashing names. The explorer global is set
 * before the test body runs, and the active data is closed after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MSeqDataExport.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "tests/core/SeqDataFixture.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

const std::string DataDir = std::string(ZELK_TEST_DATA_DIR) + "/seqexport/";

// The fixture the committed exports were made from (tools/seqexport reads
// them with independent tools).
TFixture ReadBackFixture() {
    TFixture f;
    // The 26 sites do not divide by the ten per line that Format uses by default, so wrapped
    // output ends in a short line of six. The rows also hold gaps, a "?" and an N, and two names
    // are longer than PHYLIP's ten characters. A change here needs new committed exports and a new
    // read_back.txt, because both are compared with this data.
    f.Taxa = {{"Homo_sapiens", "ACGTACGTAC-GTACGTTTGACCAGN"},
              {"Pan", "ACGTACGTAA-GTACGTTTGACCAGT"},
              {"Gorilla", "ACGAACGTAC-GTACCTTTG?CCAGT"},
              {"Hylobates", "TCGTACGTACAGTACGTTTGACCAGT"},
              {"Pongo_abelii", "ACGTACGGACAGTACGTATGACCTGT"}};
    return f;
}

struct TGoldenCase {
    const char* File;
    TSeqExportOptions Options;
};

// The pointer to member picks which format flag to set, so one helper serves all the formats. It
// starts from default options on each call, so a test that assigns its result to an existing
// variable also drops settings made before, such as IsCoding. The fixed title shows up in expected
// headers.
TSeqExportOptions Format(bool TSeqExportOptions::*format, bool interleaved, int perLine = 10) {
    TSeqExportOptions o;
    o.*format = true;
    o.Interleaved = interleaved;
    o.SitesPerLine = perLine;
    o.Title = "Read-back fixture";
    return o;
}

// Puts a line feed after the last line too, which is the form the exported files have; an empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

class SeqExportTest : public ::testing::Test {
protected:
    void SetUp() override { VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>(); }
    void TearDown() override { ActiveData().CloseSeqData(); }
    std::vector<std::string> Export(TD_InputSeqData& data, const TSeqExportOptions& o,
                                    const TSeqExportView& v = {}) {
        std::vector<std::string> out;
        // The empty path asks for the text as lines in out instead of in a file.
        EXPECT_TRUE(data.ExportSequences("", out, o, v));
        return out;
    }
    std::string Refusal(TD_InputSeqData& data, const TSeqExportOptions& o) {
        // The old line is there to show that a refused export empties the caller's list instead of
        // leaving stale text in it. If nothing is thrown, the returned "no error" makes the
        // caller's comparison of messages fail in a readable way.
        std::vector<std::string> out = {"old"};
        try {
            data.ExportSequences("", out, o, {});
        } catch (const Exception& e) {
            EXPECT_TRUE(out.empty());
            return e.Message();
        }
        return "no error";
    }
};

} // namespace

// The committed exports, which the generator under tools/seqexport reads
// with Biopython and ape, are what the exporter writes today.
TEST_F(SeqExportTest, ExportsOfTheReadBackFixtureMatchTheCommittedFiles) {
    auto data = MakeFixtureData(ReadBackFixture());
    const std::vector<TGoldenCase> cases = {
        {"fixture.fas", Format(&TSeqExportOptions::FormatFasta, false)},
        {"fixture_data.nex", Format(&TSeqExportOptions::FormatNexusData, true)},
        {"fixture_blocks.nex", Format(&TSeqExportOptions::FormatNexusBlocks, false)},
        {"fixture_blocks_interleaved.nex", Format(&TSeqExportOptions::FormatNexusBlocks, true)},
        {"fixture_interleaved.phy", Format(&TSeqExportOptions::FormatPhylip, true)},
        {"fixture_sequential.phy", Format(&TSeqExportOptions::FormatPhylip, false)},
        {"fixture.zlk", Format(&TSeqExportOptions::FormatZelk, false)},
    };
    // When set, this variable names a directory that receives the fresh exports. The comparison
    // still reads DataDir, after the write, so a run that updates DataDir itself compares the new
    // text with itself.
    const char* update = std::getenv("ZELK_UPDATE_SEQEXPORT");
    for (const TGoldenCase& c : cases) {
        const std::string text = Joined(Export(*data, c.Options));
        if (update)
            WriteFile(std::filesystem::path(update) / c.File, text);
        EXPECT_EQ(text, ReadFile(DataDir + c.File)) << c.File;
    }
}

// The names and sequences that Biopython and ape read from the committed
// exports (written by tools/seqexport/generate.py) are the fixture's.
TEST_F(SeqExportTest, IndependentReadersReadTheFixtureBack) {
    const TFixture f = ReadBackFixture();
    // Builds the block that a reader should report: one line per taxon with the name, a blank and
    // the upper-case row. PHYLIP files hold only ten characters of a name, so "Homo_sapiens" is
    // expected back as "Homo_sapie" from them.
    const auto expected = [&](bool phylip) {
        std::string text;
        for (const TFixtureTaxon& t : f.Taxa) {
            std::string row = t.Row;
            std::transform(row.begin(), row.end(), row.begin(), ::toupper);
            text += (phylip ? t.Name.substr(0, 10) : t.Name) + " " + row + "\n";
        }
        return text;
    };
    const std::string read = ReadFile(DataDir + "read_back.txt");
    std::size_t readers = 0;
    // The file is a run of sections, each a "== reader" line followed by that reader's rows. For
    // "== ab" at position 0 the line feed is at 5, so the name is the two characters from position
    // 3. A block reaches to the next marker, or to the end of the file for the last one, so even a
    // blank line between sections would count as a difference.
    for (std::size_t at = read.find("== "); at != std::string::npos; ++readers) {
        const auto nameEnd = read.find('\n', at);
        const auto next = read.find("== ", nameEnd);
        const std::string reader = read.substr(at + 3, nameEnd - at - 3);
        const std::string block = read.substr(
            nameEnd + 1, (next == std::string::npos ? read.size() : next) - nameEnd - 1);
        EXPECT_EQ(block, expected(reader.find("phylip") != std::string::npos)) << reader;
        at = next;
    }
    // Without this count, a file that lost a section, or held none, would pass because the loop
    // had less to compare.
    EXPECT_EQ(readers, 11u);
}

TEST_F(SeqExportTest, BadSettingsAreRefusedBeforeAnythingIsWritten) {
    TFixture f;
    // The names differ only in their eleventh character, so they stay distinct in FASTA but become
    // the same name in PHYLIP's ten characters.
    f.Taxa = {{"abcdefghij1", "ACGTAC"}, {"abcdefghij2", "ACGTAA"}};
    auto data = MakeFixtureData(f);
    TSeqExportOptions o = Format(&TSeqExportOptions::FormatFasta, false, 0);
    EXPECT_EQ(Refusal(*data, o), "At least 1 site per line is needed; 0 was given.");
    o.IsCoding = true;
    // Two sites would satisfy the plain minimum of one; it is the coding flag that raises the
    // minimum to a whole codon.
    o.SitesPerLine = 2;
    EXPECT_EQ(Refusal(*data, o),
              "Coding data need at least 3 sites per line (one codon); 2 was given.");
    o = Format(&TSeqExportOptions::FormatPhylip, false);
    EXPECT_EQ(Refusal(*data, o), "The taxa \"abcdefghij1\" and \"abcdefghij2\" would both be "
                                 "written as \"abcdefghij\" in this format; rename one of them "
                                 "before exporting.");
    o = Format(&TSeqExportOptions::FormatZelk, false);
    // In the text format a semicolon ends the title statement, as in "!Title Read-back fixture;",
    // so a title holding one could not be read back whole.
    o.Title = "two; parts";
    EXPECT_NE(Refusal(*data, o).find("cannot be exported"), std::string::npos);
    // The text reader needs a letter or digit to read a name at all.
    TFixture marks;
    marks.Taxa = {{"a", "ACGT"}, {"???", "ACGA"}};
    EXPECT_EQ(Refusal(*MakeFixtureData(marks), Format(&TSeqExportOptions::FormatZelk, false)),
              "The taxon \"???\" cannot be written in the text data format: its name holds no "
              "letter or digit.");
    o = Format(&TSeqExportOptions::FormatFasta, false);
    o.SkipGapSites = true;
    TFixture gaps;
    // The first site has a gap in b and the second a gap in a, so leaving out gap sites leaves no
    // site to write.
    gaps.Taxa = {{"a", "A-"}, {"b", "-C"}};
    auto gapped = MakeFixtureData(gaps);
    EXPECT_EQ(Refusal(*gapped, o),
              "Error: There are 0 selected sites in the currently chosen data subset.\r\nIf there "
              "is data then check your export settings for excluding gaps and ambiguous data.  "
              "This may cause there to be no valid sites.");
}

TEST_F(SeqExportTest, TextFormatMarksCodingDomainsAndSpacesCodons) {
    TFixture f;
    f.Taxa = {{"one", "ATGAAACCCGGGTTTAAAGGG"}, {"two", "ATGAAACCCGGGTTTAAAGGA"}};
    // The domain bounds count from 0 and include both ends: g1 is ATGAAA (0 to 5) and g2 the last
    // twelve sites (9 to 20). Sites 6 to 8, CCC, belong to no domain.
    f.Domains = {{"g1", "", true, 0, 5}, {"g2", "geneB", true, 9, 20}};
    auto data = MakeFixtureData(f);
    TSeqExportOptions o = Format(&TSeqExportOptions::FormatZelk, false, 6);
    o.IsCoding = true;
    const std::vector<std::string> out = Export(*data, o);
    // Six sites per line make two codons, with a blank after each codon. The CCC between the
    // domains is not coding, so it is written without codon spacing, and it comes after a
    // domainend line because no new domain begins there. The twelve sites of g2 fill two blocks.
    const std::vector<std::string> expected = {
        "#ZELK", "!Title Read-back fixture;", "!Format",
        "   DataType=Nucleotide CodeTable=Standard", "   NSeqs=2 NSites=21",
        "   Identical=. Missing=? Indel=-;", "",
        // Two domains: interleaved, one line per taxon per block.
        "", "!Domain=g1 property=Coding CodonStart=1;", "#one ATG AAA ", "#two ATG AAA ",
        "!domain=g1 property=domainend;", "", "#one CCC", "#two CCC", "",
        "!Domain=g2 Gene=geneB property=Coding CodonStart=1;", "#one GGG TTT ", "#two GGG TTT ", "",
        "#one AAA GGG ", "#two AAA GGA "};
    EXPECT_EQ(out, expected);
}

TEST_F(SeqExportTest, InterleavedBlocksCarrySiteNumbersAndLabels) {
    TFixture f;
    f.Taxa = {{"ab", "ACGTACGTACGT"}, {"c", "ACGTACGTACGA"}};
    // One label character per site, twelve in all. A blank label is written as "_", so the first
    // block shows "++" with eight underscores and the second shows two.
    f.Labels = "++          ";
    auto data = MakeFixtureData(f);
    TSeqExportOptions o = Format(&TSeqExportOptions::FormatZelk, true, 10);
    o.SiteNumberHeader = true;
    o.SiteNumbersAtLineEnd = true;
    const std::vector<std::string> out = Export(*data, o);
    // Skips the seven header lines, from "#ZELK" to the blank line after the format statement,
    // which the test of coding domains spells out.
    const std::vector<std::string> blocks(out.begin() + 7, out.end());
    // Site numbers are read downwards, one digit to a row: sites 11 and 12 give the tens row "11"
    // above the ones row "12". The opening bracket stands over the "#" of the names, which keeps
    // the digits above their sites. Ten sites form a group that is followed by a blank, hence the
    // two blanks before [10] but one before [12].
    const std::vector<std::string> expected = {
        "",
        "[            1 ]", // tens digits, aligned with the sites below
        "[   1234567890 ]",
        "#ab ACGTACGTAC  [10]",
        "#c  ACGTACGTAC  [10]",
        "!Label++________ ;",
        "",
        "[   11]",
        "[   12]",
        "#ab GT [12]",
        "#c  GA [12]",
        "!Label__;"};
    EXPECT_EQ(blocks, expected);
}

// Names are padded or cut to the ten-character field, and a blank always
// follows it: a name of exactly ten characters does not run into its sites.
TEST_F(SeqExportTest, PhylipFitsNamesToTenFollowedByABlankAndNamesOnlyTheFirstBlock) {
    TFixture f;
    f.Taxa = {{"short", "ACGTACGTACGTACGTACGTAC"},
              {"a_very_long_name", "ACGTACGTACGTACGTACGTAA"},
              {"sp. nov. 3", "CTTAGCTTAGCTTAGCTTAGCT"}};
    auto data = MakeFixtureData(f);
    const std::vector<std::string> out =
        Export(*data, Format(&TSeqExportOptions::FormatPhylip, true, 12));
    // With 12 of the 22 sites per line, the first block holds a group of ten and two more sites,
    // and the second holds the other ten. Grouping starts anew on each line, so the second block
    // is one full group with its blank. Later blocks have eleven blanks where the name field and
    // its separator stood.
    const std::vector<std::string> expected = {
        "3 22", "short      ACGTACGTAC GT", "a_very_lon ACGTACGTAC GT", "sp._nov._3 CTTAGCTTAG CT",
        "",     "           ACGTACGTAC ",   "           ACGTACGTAA ",   "           TAGCTTAGCT "};
    EXPECT_EQ(out, expected);
    const std::vector<std::string> sequential =
        Export(*data, Format(&TSeqExportOptions::FormatPhylip, false, 30));
    // Thirty sites per line hold a whole sequence, so after the "3 22" line each taxon takes two
    // lines, name then sites, and the third name is at index 5.
    EXPECT_EQ(sequential[5], "sp._nov._3 ");
}

TEST_F(SeqExportTest, IdenticalSymbolFollowsTheFirstTaxonExceptAtItsGapsAndNeverInFasta) {
    TFixture f;
    f.Taxa = {{"ref", "AC-?G"}, {"b", "AC-?T"}, {"c", "AT-?G"}};
    auto data = MakeFixtureData(f);
    // The identical symbol is a setting of the view, not of the export options, so the same view
    // can be passed to both formats below and only NEXUS follows it.
    TSeqExportView v;
    v.ShowIdenticalSymbol = true;
    const std::vector<std::string> text =
        Export(*data, Format(&TSeqExportOptions::FormatNexusData, false), v);
    // The first row is written in full as the reference. Row b matches it at sites 1 and 2, which
    // become dots, while its gap and "?" stay as they are although the reference has the same
    // there. Row c differs at site 2 only, which gives ".T-?.".
    const std::vector<std::string> expected = {"AC-?G", "..-?T", ".T-?."};
    for (const std::string& line : expected)
        EXPECT_NE(std::find(text.begin(), text.end(), line), text.end()) << line;
    const std::vector<std::string> fasta =
        Export(*data, Format(&TSeqExportOptions::FormatFasta, false), v);
    EXPECT_EQ(fasta, (std::vector<std::string>{">ref", "AC-?G", ">b", "AC-?T", ">c", "AT-?G"}));
}

TEST_F(SeqExportTest, NexusBlocksCleanNamesAndCapTheirWidth) {
    TFixture f;
    f.Taxa = {{"a(b)", "ACGT"}, {std::string(40, 'x'), "ACGA"}};
    auto data = MakeFixtureData(f);
    const std::vector<std::string> out =
        Export(*data, Format(&TSeqExportOptions::FormatNexusBlocks, false));
    // The brackets turn into underscores and the four characters are filled out with 28 blanks to
    // 32, the width to which the name of forty characters below is cut.
    EXPECT_NE(std::find(out.begin(), out.end(), "      a_b_" + std::string(28, ' ')), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "      " + std::string(32, 'x') + " "), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "   format missing=? gap=- matchchar=. "
                        "datatype=nucleotide;"),
              out.end());
    EXPECT_EQ(out.back(), "end;");
}

TEST_F(SeqExportTest, TablesGoToRowsOrToTheFileAsCommaSeparatedText) {
    TFixture f;
    // Taxon b is given no group, so its group cell holds a single blank, and the row reads "b,
    // ,A,C,T,".
    f.Taxa = {{"a", "ACG", true, "grp"}, {"b", "ACT"}};
    auto data = MakeFixtureData(f);
    TSeqExportView v;
    v.ShowGroupColumn = true;
    const std::vector<std::string> rows =
        Export(*data, Format(&TSeqExportOptions::FormatCsv, true), v);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "a,grp,A,C,G,"), rows.end())
        << ::testing::PrintToString(rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "b, ,A,C,T,"), rows.end());

    const auto path = std::filesystem::path(::testing::TempDir()) / "zelk_export_table.csv";
    // With a path the text goes to the file, and the old line shows that the caller's list comes
    // back empty instead of holding stale or duplicate text. The workbook format, too, writes
    // comma-separated rows here.
    std::vector<std::string> out = {"old"};
    EXPECT_TRUE(data->ExportSequences(path.string(), out,
                                      Format(&TSeqExportOptions::FormatWorkbook, true), v));
    EXPECT_TRUE(out.empty());
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), "Title,Read-back fixture,");
    EXPECT_NE(bytes.find("a,grp,A,C,G,\n"), std::string::npos);
    std::filesystem::remove(path);
}

// Sites of several domains: the formats that are not interleaved write each
// taxon once, holding all its sites in order (NEXUS marks the domains inside
// each record); the lines still break where a domain begins.
struct TRecordCase {
    const char* Name;
    bool TSeqExportOptions::*Format;
    std::vector<std::string> Body; // the lines after the header
};

// GoogleTest finds this overload through the namespace of the argument and uses it to describe the
// parameter in its output, where it would otherwise dump the bytes of the struct.
void PrintTo(const TRecordCase& c, std::ostream* os) {
    *os << c.Name;
}

class SeqExportRecordsTest : public SeqExportTest,
                             public ::testing::WithParamInterface<TRecordCase> {};

TEST_P(SeqExportRecordsTest, EachTaxonIsOneRecordOverAllDomains) {
    TFixture f;
    f.Taxa = {{"a", "AAAACCCCGGGGTT"}, {"b", "AAATCCCAGGGCTA"}};
    // The domains cover sites 0 to 11 of 14, so the last two belong to none. At ten sites per
    // line, the breaks after every four sites can only come from the domain bounds.
    f.Domains = {{"d1", "", false, 0, 3}, {"d2", "g", false, 4, 7}, {"d3", "", false, 8, 11}};
    auto data = MakeFixtureData(f);
    const std::vector<std::string> out = Export(*data, Format(GetParam().Format, false, 10));
    const auto& body = GetParam().Body;
    // Must stop the test here: with fewer lines than the body holds, the iterator computed below
    // would lie before the beginning of out.
    ASSERT_GE(out.size(), body.size());
    EXPECT_EQ(
        std::vector<std::string>(out.end() - static_cast<std::ptrdiff_t>(body.size()), out.end()),
        body);
}

// In NEXUS the start of d2 or d3 also closes the domain before it, so a domainend mark appears
// only after d3, where sites without a domain follow. Both taxa repeat the whole set of marks. The
// PHYLIP name lines are eleven characters long: the field of ten and its blank.
INSTANTIATE_TEST_SUITE_P(Formats, SeqExportRecordsTest,
                         ::testing::Values(TRecordCase{"Fasta",
                                                       &TSeqExportOptions::FormatFasta,
                                                       {">a", "AAAA", "CCCC", "GGGG", "TT", ">b",
                                                        "AAAT", "CCCA", "GGGC", "TA"}},
                                           TRecordCase{"Phylip",
                                                       &TSeqExportOptions::FormatPhylip,
                                                       {"2 14", "a          ", "AAAA", "CCCC",
                                                        "GGGG", "TT", "b          ", "AAAT", "CCCA",
                                                        "GGGC", "TA"}},
                                           TRecordCase{"NexusData",
                                                       &TSeqExportOptions::FormatNexusData,
                                                       {"   matrix",
                                                        "",
                                                        "a",
                                                        "[!Domain=d1;]",
                                                        "AAAA",
                                                        "[!Domain=d2 Gene=g;]",
                                                        "CCCC",
                                                        "[!Domain=d3;]",
                                                        "GGGG",
                                                        "[!domain=d3 property=domainend;]",
                                                        "TT",
                                                        "b",
                                                        "[!Domain=d1;]",
                                                        "AAAT",
                                                        "[!Domain=d2 Gene=g;]",
                                                        "CCCA",
                                                        "[!Domain=d3;]",
                                                        "GGGC",
                                                        "[!domain=d3 property=domainend;]",
                                                        "TA",
                                                        ";",
                                                        "end;"}}));

// A NEXUS label holding punctuation is quoted (its quotes doubled) in both
// variants; the TAXA/CHARACTERS variant first replaces its own list.
struct TNexusLabelCase {
    const char* Name;
    std::string Taxon;
    // The two expected labels include their quotes. They differ only where the TAXA/CHARACTERS
    // variant replaces a character before the need for quotes is decided.
    std::string DataLabel;
    std::string BlocksLabel;
};

void PrintTo(const TNexusLabelCase& c, std::ostream* os) {
    *os << c.Name;
}

class SeqExportNexusLabelTest : public SeqExportTest,
                                public ::testing::WithParamInterface<TNexusLabelCase> {};

TEST_P(SeqExportNexusLabelTest, LabelsWithPunctuationAreQuotedAndLineUp) {
    const TNexusLabelCase& c = GetParam();
    TFixture f;
    f.Taxa = {{c.Taxon, "ACGTACGTACGT"}, {"x", "ACGTACGTACGA"}};
    auto data = MakeFixtureData(f);
    for (const bool blocks : {false, true}) {
        const std::string& label = blocks ? c.BlocksLabel : c.DataLabel;
        TSeqExportOptions o = Format(blocks ? &TSeqExportOptions::FormatNexusBlocks
                                            : &TSeqExportOptions::FormatNexusData,
                                     true, 6);
        o.SiteNumberHeader = true;
        const std::vector<std::string> out = Export(*data, o);
        // The label is longer than the other taxon's name "x", so it sets the column width and has
        // just the one blank before its sites.
        const auto row = std::find(out.begin(), out.end(), label + " ACGTAC");
        // Stops the test if the row is not found, since the lines before and after it are read
        // through this iterator.
        ASSERT_NE(row, out.end()) << label << "\n" << Joined(out);
        // The next taxon's sites, and the site numbers above, begin in the same column.
        EXPECT_EQ(*(row + 1), "x" + std::string(label.size() - 1, ' ') + " ACGTAC");
        // The bracket takes one column and the blanks take as many as the label, so the digits
        // begin where the sites do. For 'E.coli_K-12', 13 characters with its quotes, both begin
        // after 14 columns.
        EXPECT_EQ(*(row - 1), "[" + std::string(label.size(), ' ') + "123456]");
        if (blocks) {
            // This variant also lists the taxa ahead of the matrix, and the label there must be
            // spelled as in the matrix for the two to match.
            EXPECT_NE(std::find(out.begin(), out.end(), "      " + label), out.end());
        }
    }
}

// Hyphen and plus are not replaced in either variant, so both quote them. Brackets and the
// apostrophe become "_" in the blocks variant, which leaves nothing to quote: O'Brien is
// 'O''Brien' in one and O_Brien in the other. The plain name shows that an underscore alone needs
// no quotes.
INSTANTIATE_TEST_SUITE_P(
    Labels, SeqExportNexusLabelTest,
    ::testing::Values(TNexusLabelCase{"Hyphen", "E.coli K-12", "'E.coli_K-12'", "'E.coli_K-12'"},
                      TNexusLabelCase{"Plus", "Danio+rerio", "'Danio+rerio'", "'Danio+rerio'"},
                      TNexusLabelCase{"Brackets", "Mus_musculus_(lab)", "'Mus_musculus_(lab)'",
                                      "Mus_musculus__lab_"},
                      TNexusLabelCase{"Quote", "O'Brien", "'O''Brien'", "O_Brien"},
                      TNexusLabelCase{"Plain", "Homo_sapiens", "Homo_sapiens", "Homo_sapiens"}));

// Taxa whose names several formats write alike, in groups: blanks become
// "_" everywhere, PHYLIP keeps ten characters, the text format drops what its
// reader does not take, and NEXUS compares ASCII letters in either case (and
// no other byte).
const std::vector<std::string> NamesakeTaxa = {"Ébano",
                                               "Hylobates_lar",
                                               "Pan",
                                               "Pongo#1",
                                               "Homo sapiens",
                                               "Gorilla gorilla",
                                               "gorilla_gorilla",
                                               "Gorilla_gorilla",
                                               "Homo_sapiens",
                                               "PAN",
                                               " Homo sapiens",
                                               "Hylobates_moloch",
                                               "Pongo_1",
                                               "pan",
                                               "ébano"};

struct TNamesakeCase {
    const char* Name;
    bool TSeqExportOptions::*Format;
    std::size_t First; // the taxa the refusal names
    std::size_t Second;
    std::string Written;
};

void PrintTo(const TNamesakeCase& c, std::ostream* os) {
    *os << c.Name;
}

class SeqExportNamesakeTest : public SeqExportTest,
                              public ::testing::WithParamInterface<TNamesakeCase> {};

// Of all the taxa that share a written name with a later one, the refusal
// names the first, and the first of its namesakes after it.
TEST_P(SeqExportNamesakeTest, TheRefusalNamesTheFirstTaxonWithANamesakeAndItsFirstNamesake) {
    const TNamesakeCase& c = GetParam();
    TFixture f;
    // The rows are identical, so only the names can cause the refusal.
    for (const std::string& name : NamesakeTaxa)
        f.Taxa.emplace_back(name, "ACGTACGTAC");
    auto data = MakeFixtureData(f);
    EXPECT_EQ(Refusal(*data, Format(c.Format, false)),
              "The taxa \"" + NamesakeTaxa[c.First] + "\" and \"" + NamesakeTaxa[c.Second] +
                  "\" would both be written as \"" + c.Written +
                  "\" in this format; rename one of them before exporting.");
}

// FASTA keeps case and full length, so the first pair is "Homo sapiens" (4) and "Homo_sapiens"
// (8). PHYLIP's cut already joins the two Hylobates names at 1 and 11. NEXUS ignores ASCII case
// and joins "Pan" (2) with "PAN" (9), reporting the first one's spelling; "pan" at 13 is a later
// namesake and is not named. The text format drops the accented first letter, so entries 0 and 14
// both become "bano".
INSTANTIATE_TEST_SUITE_P(
    Formats, SeqExportNamesakeTest,
    ::testing::Values(
        TNamesakeCase{"Fasta", &TSeqExportOptions::FormatFasta, 4, 8, "Homo_sapiens"},
        TNamesakeCase{"Phylip", &TSeqExportOptions::FormatPhylip, 1, 11, "Hylobates_"},
        TNamesakeCase{"NexusData", &TSeqExportOptions::FormatNexusData, 2, 9, "Pan"},
        TNamesakeCase{"NexusBlocks", &TSeqExportOptions::FormatNexusBlocks, 2, 9, "Pan"},
        TNamesakeCase{"Text", &TSeqExportOptions::FormatZelk, 0, 14, "bano"}));

// A NEXUS title or description goes into a comment: one holding a bracket
// (or a line break) is refused, and the file form keeps the old file.
TEST_F(SeqExportTest, NexusRefusesATitleThatWouldEndItsComment) {
    TFixture f;
    f.Taxa = {{"a", "ACGT"}, {"b", "ACGA"}};
    auto data = MakeFixtureData(f);
    for (bool TSeqExportOptions::*format :
         {&TSeqExportOptions::FormatNexusData, &TSeqExportOptions::FormatNexusBlocks}) {
        TSeqExportOptions o = Format(format, false);
        o.Title = "strain [A] data";
        EXPECT_EQ(Refusal(*data, o), "The title \"strain [A] data\" cannot be exported to NEXUS: "
                                     "it may not contain \"[\", \"]\" or a line break.");
        // The title is made acceptable again so that the next refusal can only come from the
        // description.
        o.Title = "fine";
        o.Description = "ends]";
        EXPECT_EQ(Refusal(*data, o), "The description \"ends]\" cannot be exported to NEXUS: it "
                                     "may not contain \"[\", \"]\" or a line break.");
    }
    const auto path = std::filesystem::path(::testing::TempDir()) / "zelk_export_title.nex";
    // The old content has to survive the refusal, which shows that the title is checked before the
    // file is replaced.
    WriteFile(path, "old");
    TSeqExportOptions o = Format(&TSeqExportOptions::FormatNexusData, false);
    o.Title = "a]b";
    EXPECT_THROW(data->ExportSequencesToFile(path.string(), o, {}), Exception);
    EXPECT_EQ(ReadFile(path), "old");
    std::filesystem::remove(path);
}

// The file form writes what the line form gives, line by line, for every
// output; a refused export leaves the file as it was.
TEST_F(SeqExportTest, TheFileFormWritesTheLinesAndKeepsTheOldFileOnFailure) {
    TFixture f;
    f.Taxa = {{"alpha", "ATGAAACCCGGGTTTAAAGGG", true, "grp"}, {"beta", "ATGAAACCCGGGTTTAAAGGA"}};
    // Both domains hold nine sites, so at six per line each one breaks into a full line and a
    // short one, with sites 9 to 11 lying between them outside any domain.
    f.Domains = {{"g1", "", true, 0, 8}, {"g2", "", true, 12, 20}};
    auto data = MakeFixtureData(f);
    TSeqExportView v;
    v.ShowIdenticalSymbol = true;
    const auto path = std::filesystem::path(::testing::TempDir()) / "zelk_export_file.txt";
    // Six formats in two layouts write to the same path in turn, so every round but the first also
    // replaces the text of an earlier export.
    for (bool TSeqExportOptions::*format :
         {&TSeqExportOptions::FormatFasta, &TSeqExportOptions::FormatPhylip,
          &TSeqExportOptions::FormatNexusData, &TSeqExportOptions::FormatNexusBlocks,
          &TSeqExportOptions::FormatZelk, &TSeqExportOptions::FormatCsv})
        for (const bool interleaved : {false, true}) {
            TSeqExportOptions o = Format(format, interleaved, 6);
            o.IsCoding = true;
            ASSERT_TRUE(data->ExportSequencesToFile(path.string(), o, v));
            EXPECT_EQ(ReadFile(path), Joined(Export(*data, o, v)));
        }
    // Holds the text of the last round, the interleaved CSV export, which the refused PHYLIP
    // export below must leave in place.
    const std::string before = ReadFile(path);
    TFixture clash;
    clash.Taxa = {{"abcdefghij1", "ACGT"}, {"abcdefghij2", "ACGA"}};
    auto clashing = MakeFixtureData(clash);
    EXPECT_THROW(clashing->ExportSequencesToFile(
                     path.string(), Format(&TSeqExportOptions::FormatPhylip, false), {}),
                 Exception);
    EXPECT_EQ(ReadFile(path), before);
    // An empty path selects the line form in ExportSequences, but this method has no list to fill,
    // so it raises instead.
    EXPECT_THROW(
        data->ExportSequencesToFile("", Format(&TSeqExportOptions::FormatFasta, false), {}),
        Exception);
    std::filesystem::remove(path);
}

TEST_F(SeqExportTest, TheMinimalNexusFileNamesTaxaByNumber) {
    TFixture f;
    f.Taxa = {{"a", "ACGT"}};
    auto data = MakeFixtureData(f);
    std::vector<std::string> lines = {"before"};
    // The rows come from the argument, not from the fixture, whose taxon "a" does not appear in
    // the output. They are numbered from 0 and cut to the given four sites, so ACGTTT is written
    // as ACGT. The lines are appended, which is why "before" stays at the top.
    data->ExportNexus(lines, {"ACGTTT", "ACGAAA"}, 4);
    const std::vector<std::string> expected = {"before",
                                               "#NEXUS",
                                               "",
                                               "BEGIN TAXA;",
                                               "        DIMENSIONS NTAX=2;",
                                               "        TAXLABELS",
                                               "                'TX0' 'TX1' ",
                                               ";",
                                               "END;",
                                               "",
                                               "BEGIN CHARACTERS;",
                                               "        DIMENSIONS NCHAR=4;",
                                               "        FORMAT",
                                               "                DATATYPE=DNA",
                                               "                GAP=-",
                                               "                MISSING=?",
                                               "        ;",
                                               "",
                                               "MATRIX",
                                               "      'TX0' ACGT",
                                               "      'TX1' ACGA",
                                               "        ;",
                                               "END;"};
    EXPECT_EQ(lines, expected);
    // A row of two sites cannot supply the four asked for, and that is an error, not a reason to
    // pad it.
    EXPECT_THROW(data->ExportNexus(lines, {"AC"}, 4), Exception);
}

} // namespace zelk
