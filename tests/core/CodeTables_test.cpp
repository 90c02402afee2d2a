/*
 * Checks which genetic codes the program offers for a given state of the code-table file in the
 * private folder. A typical test plants a file, then queries count, names and tables by index; the
 * answers come from that file, from the built-in copy written in its place, or from four fixed
 * codes. Expected tables are computed here from the standard code and a list of differing codons.
 * A recording UI must exist before the first query of a test that counts warnings, since a fault
 * is told only once. CodeTableFault, which judges a single table's letters, is tested without any
 * file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/CodeTables.h"
#include "core/TInputFile.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// The standard code and, per NCBI table, the codons where it differs, typed
// from the published tables independently of the program's file.
const std::string Standard = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

// Gives a codon's place in the 64-letter table, reading the bases as digits to base 4 in the order
// T, C, A, G. ATG is 2*16 + 0*4 + 3 = 35, where Standard has 'M'. A character other than T, C or A
// counts as G, so the codons must be typed in upper case with T, not U.
int CodonIndex(const std::string& codon) {
    auto base = [](char c) { return c == 'T' ? 0 : c == 'C' ? 1 : c == 'A' ? 2 : 3; };
    return base(codon[0]) * 16 + base(codon[1]) * 4 + base(codon[2]);
}

// Starts from a copy of Standard and overwrites the listed codons, leaving the other letters
// alone. {"TGA", 'W'} changes index 0*16 + 3*4 + 2 = 14 from '*' to 'W'. An empty list gives
// Standard itself.
std::string Apply(const std::vector<std::pair<std::string, char>>& changes) {
    std::string table = Standard;
    for (const auto& [codon, letter] : changes)
        table[static_cast<std::size_t>(CodonIndex(codon))] = letter;
    return table;
}

// Keyed by NCBI table number. Tables 1 and 11 have no entries because their amino acids are the
// same; a number used in FileCodes must have a key here, as the lookup with at() throws otherwise.
const std::map<int, std::vector<std::pair<std::string, char>>> NcbiDifferences = {
    {1, {}},
    {2, {{"TGA", 'W'}, {"ATA", 'M'}, {"AGA", '*'}, {"AGG", '*'}}},
    {3, {{"TGA", 'W'}, {"CTT", 'T'}, {"CTC", 'T'}, {"CTA", 'T'}, {"CTG", 'T'}, {"ATA", 'M'}}},
    {4, {{"TGA", 'W'}}},
    {5, {{"TGA", 'W'}, {"ATA", 'M'}, {"AGA", 'S'}, {"AGG", 'S'}}},
    {6, {{"TAA", 'Q'}, {"TAG", 'Q'}}},
    {9, {{"TGA", 'W'}, {"AAA", 'N'}, {"AGA", 'S'}, {"AGG", 'S'}}},
    {10, {{"TGA", 'C'}}},
    {11, {}},
    {12, {{"CTG", 'S'}}},
    {13, {{"TGA", 'W'}, {"ATA", 'M'}, {"AGA", 'G'}, {"AGG", 'G'}}},
    {14, {{"TAA", 'Y'}, {"TGA", 'W'}, {"AAA", 'N'}, {"AGA", 'S'}, {"AGG", 'S'}}},
    {15, {{"TAG", 'Q'}}},
    {16, {{"TAG", 'L'}}},
    {21, {{"TGA", 'W'}, {"ATA", 'M'}, {"AAA", 'N'}, {"AGA", 'S'}, {"AGG", 'S'}}},
    {22, {{"TCA", '*'}, {"TAG", 'L'}}},
    {23, {{"TTA", '*'}}},
};

// The position in this list is the index expected from the queries, so the order matters. Several
// names may share one table: number 4 stands behind five of them.
const std::vector<std::pair<std::string, int>> FileCodes = {
    {"Standard", 1},
    {"Vertebrate Mitochondrial", 2},
    {"Invertebrate Mitochondrial", 5},
    {"Yeast Mitochondrial", 3},
    {"Mold Mitochondrial", 4},
    {"Protozoan Mitochondrial", 4},
    {"Coelenterate Mitochondrial", 4},
    {"Mycoplasma", 4},
    {"Spiroplasma", 4},
    {"Ciliate Nuclear", 6},
    {"Dasycladacean Nuclear", 6},
    {"Hexamita Nuclear", 6},
    {"Echinoderm Mitochondrial", 9},
    {"Euplotid Nuclear", 10},
    {"Bacterial Plastid", 11},
    {"Plant Plastid", 11},
    {"Alternative Yeast Nuclear", 12},
    {"Ascidian Mitochondrial", 13},
    {"Flatworm Mitochondrial", 14},
    {"Blepharisma Macronuclear", 15},
    {"Chlorophycean Mitochondrial", 16},
    {"Trematode Mitochondrial", 21},
    {"Scenedesmus obliquus Mitochondrial", 22},
    {"Thraustochytrium Mitochondrial", 23},
};

using CodeTables = PrivateFolderTest;

TEST_F(CodeTables, BuiltInFileHoldsThePublishedCodes) {
    // A wrong count ends the test here, before the loop indexes by it.
    ASSERT_EQ(GetCodeTableCount(), 24);
    for (int i = 0; i < 24; ++i) {
        const auto& [name, ncbi] = FileCodes[static_cast<std::size_t>(i)];
        EXPECT_EQ(GetCodeTableName(i), name);
        EXPECT_EQ(GetCodeTable(i), Apply(NcbiDifferences.at(ncbi))) << name;
    }
    // Checks the yeast code without going through Apply: the four codons beginning with CT fill
    // indexes 16 to 19, and all of them read as 'T' here instead of 'L'.
    EXPECT_EQ(GetCodeTable(3).substr(16, 4), "TTTT");
    EXPECT_EQ(StandardCodeTable(), Standard);

    const std::string text = ReadAll(VersionedFolder() + CodeTablesFileName);
    // The first line is 75 bytes: 9 for "Standard=", 64 letters and 2 for the line end.
    EXPECT_EQ(text.substr(0, 75), "Standard=" + Standard + "\r\n");
}

TEST_F(CodeTables, AnEmptyFileGivesTheFallbackCodes) {
    WriteAll(GetPrivateFile(CodeTablesFileName, true), "");
    EXPECT_EQ(GetCodeTableCount(), 4);
    // The fixed codes have underscores in their names where the file has blanks, and yeast comes
    // before invertebrate, the reverse of the file's order. Both differences let a test tell which
    // set answered.
    const char* names[] = {"Standard", "Vertebrate_Mitochondrial", "Yeast_Mitochondrial",
                           "Invertebrate_Mitochondrial"};
    const int ncbi[] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetCodeTableName(i), names[i]);
        EXPECT_EQ(GetCodeTable(i), Apply(NcbiDifferences.at(ncbi[i])));
    }
    // Four codes end at index 3, so index 4 yields empty texts, not an error.
    EXPECT_EQ(GetCodeTableName(4), "");
    EXPECT_EQ(GetCodeTable(4), "");
}

TEST_F(CodeTables, UnreadableFileGivesTheFallbackCodes) {
    BlockConfigFolder();
    SetExecutableDirOverride(Root + "blocked/file/exe");
    EXPECT_EQ(GetCodeTableCount(), 4);
    // Index 3 separates the two sets: the built-in file has "Yeast Mitochondrial" there.
    EXPECT_EQ(GetCodeTableName(3), "Invertebrate_Mitochondrial");
}

TEST_F(CodeTables, AnAppendedLineBecomesTheNextCodeAndIndexesBeyondFallBack) {
    const std::string path = GetPrivateFile(CodeTablesFileName, true);
    // 'X' counts as an amino-acid letter, so 64 of them make a valid table that resembles no real
    // code.
    const std::string mine(64, 'X');
    WriteAll(path, ReadAll(path) + "My Code=" + mine + "\r\n");
    EXPECT_EQ(GetCodeTableCount(), 25);
    EXPECT_EQ(GetCodeTableName(24), "My Code");
    EXPECT_EQ(GetCodeTable(24), mine);
    // Index 25 lies past both the file's codes and the four fixed ones, so nothing is left to
    // answer; a negative index is treated the same way.
    EXPECT_EQ(GetCodeTableName(25), "");
    EXPECT_EQ(GetCodeTable(-1), "");

    WriteAll(path, "Only=" + Standard + "\r\n");
    // The file now holds one code, yet index 2 still finds a name: an index past the file's end is
    // looked up among the four fixed codes.
    EXPECT_EQ(GetCodeTableName(2), "Yeast_Mitochondrial");
}

// ---- Files that are not a code table ----------------------------------------------------

// What a query finds: the file read as it stands, the file written anew from
// the built-in copy (and told once), or the four fixed codes (also told).
enum class TCodeTablesOutcome { SameCodes, Restored, FixedCodes };

// One case of the table below: Plant puts the file in place, given its path and the built-in bytes
// to derive it from. Reason is compared only when a message is expected, so SameCodes cases leave
// it empty.
struct THostileCodeTables {
    const char* Name;
    std::function<void(const std::string& path, const std::string& builtIn)> Plant;
    TCodeTablesOutcome Outcome;
    std::string Reason; // a part of the message, after the file's name
};

// Found by GoogleTest through the parameter's namespace; without it a failure would print the
// struct as raw bytes.
void PrintTo(const THostileCodeTables& c, std::ostream* os) {
    *os << c.Name;
}

// PrivateFolderTest already brings in the test base class, so only the parameter interface is
// added. UI is a member so that it records from before the file is planted until the test ends.
class HostileCodeTables : public PrivateFolderTest,
                          public ::testing::WithParamInterface<THostileCodeTables> {
protected:
    TRecordingUI UI;
};

TEST_P(HostileCodeTables, AreReadAsTheyStandOrToldOnceAndReplaced) {
    const THostileCodeTables& c = GetParam();
    const std::string path = GetPrivateFile(CodeTablesFileName, true);
    const std::string builtIn(*FindBuiltInFile("MCodetables", "INI"));
    // An ASSERT inside a planter leaves only the planter, not this test, which then goes on with
    // whatever stands at the path.
    c.Plant(path, builtIn);
    // Read back only when the file is a regular one expected to stay. Reading a pipe could wait
    // for a writer and the zero device never ends.
    const std::string planted = c.Outcome == TCodeTablesOutcome::SameCodes ? ReadAll(path) : "";
    // Queries in turn, as the selection window makes them: one message at most.
    for (int round = 0; round < 3; ++round) {
        if (c.Outcome == TCodeTablesOutcome::FixedCodes) {
            EXPECT_EQ(GetCodeTableCount(), 4);
            EXPECT_EQ(GetCodeTableName(3), "Invertebrate_Mitochondrial");
        } else {
            EXPECT_EQ(GetCodeTableCount(), 24);
            EXPECT_EQ(GetCodeTableName(0), "Standard");
            // In the fixed set this index would be "Invertebrate_Mitochondrial", so the check also
            // proves that the full file answered.
            EXPECT_EQ(GetCodeTableName(3), "Yeast Mitochondrial");
            EXPECT_EQ(GetCodeTable(0), Standard);
        }
    }
    if (c.Outcome == TCodeTablesOutcome::SameCodes) {
        EXPECT_TRUE(UI.Dialogs.empty());
        // Reading must not rewrite an accepted file: with a byte order mark in front, the mark has
        // to be there still.
        EXPECT_EQ(ReadAll(path), planted);
        return;
    }
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    const std::string& text = UI.Dialogs[0].Text;
    EXPECT_EQ(UI.Dialogs[0].Kind, mtWarning);
    // Reason is matched directly behind the closing quote of the path, so each one starts with its
    // own blank or colon.
    EXPECT_NE(text.find("\"" + path + "\"" + c.Reason), std::string::npos) << text;
    if (c.Outcome == TCodeTablesOutcome::Restored) {
        EXPECT_NE(text.find("ZELK has written the file anew from its built-in copy."),
                  std::string::npos)
            << text;
        EXPECT_EQ(ReadAll(path), builtIn);
    } else {
        EXPECT_NE(text.find("ZELK could not write the file anew from its built-in copy"),
                  std::string::npos)
            << text;
    }
}

const std::string NotRegular =
    " is not a regular file (it is a pipe, socket or device) and cannot be opened as a code-table "
    "file.";

void Plant(const std::string& path, const std::string& bytes) {
    PrivateFolderTest::WriteAll(path, bytes);
}

// The last argument names the cases after their Name field, which must therefore be unique and
// made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileCodeTables,
    ::
        testing::
            Values(THostileCodeTables{"Fifo",
                                      [](const std::string& p, const std::string&) {
                                          ASSERT_TRUE(MakeHostileFile(p, THostileFile::Fifo));
                                      },
                                      TCodeTablesOutcome::Restored, NotRegular},
                   THostileCodeTables{"DevZero",
                                      [](const std::string& p, const std::string&) {
                                          ASSERT_TRUE(MakeHostileFile(p, THostileFile::DevZero));
                                      },
                                      TCodeTablesOutcome::Restored, NotRegular},
                   THostileCodeTables{"Folder",
                                      [](const std::string& p, const std::string&) {
                                          ASSERT_TRUE(MakeHostileFile(p, THostileFile::Folder));
                                          // Gives the folder some content, so that a plain removal
                                          // of an empty folder could not clear the way for a new
                                          // file.
                                          PrivateFolderTest::WriteAll(p + "/x", "x");
                                      },
                                      TCodeTablesOutcome::FixedCodes,
                                      " is a folder, not a code-table file."},
                   THostileCodeTables{
                       "Bom",
                       [](const std::string& p, const std::string& b) { Plant(p, WithUtf8Bom(b)); },
                       TCodeTablesOutcome::SameCodes, ""},
                   THostileCodeTables{
                       "Utf16",
                       [](const std::string& p, const std::string& b) { Plant(p, AsUtf16(b)); },
                       TCodeTablesOutcome::Restored, std::string(": ") + Utf16TextMessage},
                   THostileCodeTables{
                       "CutShort",
                       [](const std::string& p, const std::string& b) {
                           Plant(p, b.substr(0, 120));
                       },
                       TCodeTablesOutcome::Restored,
                       " is damaged: line 2 (\"Vertebrate Mitochondrial\") is no code table: "
                       "it has 20 letters, not 64."},
                   THostileCodeTables{
                       "FlippedLetter",
                       [](const std::string& p, const std::string& b) {
                           // Offset 9 is the first letter after "Standard=". Turning 0x46 into
                           // 0x06 keeps the length at 64, so the letter itself is the fault
                           // reported.
                           Plant(p, WithByteFlipped(b, 9)); // 'F' of the Standard code
                       },
                       TCodeTablesOutcome::Restored,
                       " is damaged: line 1 (\"Standard\") is no code table: its letter 1 is "
                       "the byte 0x06, which is no amino-acid letter."},
                   THostileCodeTables{
                       "FlippedEquals",
                       [](const std::string& p, const std::string& b) {
                           Plant(p, WithByteFlipped(b, 8)); // "=" becomes "}"
                       },
                       TCodeTablesOutcome::Restored,
                       " is damaged: line 1 is no code (a name, \"=\" and 64 amino-acid "
                       "letters)."},
                   THostileCodeTables{
                       "LetterNoResidue",
                       [](const std::string& p, const std::string& b) {
                           Plant(p, b + "Mine=" + Standard.substr(0, 63) + "J\r\n");
                       },
                       TCodeTablesOutcome::Restored,
                       " is damaged: line 25 (\"Mine\") is no code table: its letter 64 is "
                       "'J', which is no amino-acid letter."},
                   THostileCodeTables{
                       "TableTooLong",
                       [](const std::string& p, const std::string& b) {
                           Plant(p, b + "Long=" + Standard + "F\r\n");
                       },
                       TCodeTablesOutcome::Restored,
                       " is damaged: line 25 (\"Long\") is no code table: it has 65 letters, "
                       "not 64."},
                   THostileCodeTables{
                       "BlankLineInside",
                       [](const std::string& p, const std::string& b) { Plant(p, "\r\n" + b); },
                       TCodeTablesOutcome::Restored, " is damaged: line 1 is no code"},
                   THostileCodeTables{"ControlInName",
                                      [](const std::string& p, const std::string& b) {
                                          // The length 8 is given because a plain literal would
                                          // end at the zero byte, dropping "Code=".
                                          Plant(p, b + std::string("My\0Code=", 8) + Standard +
                                                       "\r\n");
                                      },
                                      TCodeTablesOutcome::Restored,
                                      " is damaged: line 25 has a control character in its name."},
                   THostileCodeTables{"LargerThanTheBound",
                                      [](const std::string& p, const std::string& b) {
                                          Plant(p, b);
                                          // Grows the file to 65 MiB, just over the bound, without
                                          // writing the added bytes to disk. The start stays a
                                          // valid table, so size has to be what refuses it.
                                          ASSERT_EQ(::truncate(p.c_str(), (65 << 20)), 0); // sparse
                                      },
                                      TCodeTablesOutcome::Restored, " is larger than 64 MiB."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CodeTables, BlankLinesAtTheEndAreNoCodes) {
    const std::string path = GetPrivateFile(CodeTablesFileName, true);
    // Blank lines are accepted only after the last code; the BlankLineInside case has one before a
    // code and is damage. The bare "\n" also shows that lines need not end in "\r\n".
    WriteAll(path, "Only=" + Standard + "\n\n  \r\n");
    TRecordingUI ui;
    EXPECT_EQ(GetCodeTableCount(), 1);
    EXPECT_EQ(GetCodeTable(0), Standard);
    EXPECT_TRUE(ui.Dialogs.empty());
}

// The file is kept between queries and read again when it changed, also by
// an edit that keeps its size.
TEST_F(CodeTables, AnEditOfTheSameSizeIsReadAgain) {
    const std::string path = GetPrivateFile(CodeTablesFileName, true);
    std::string mine = "Mine=" + Standard + "\r\n";
    WriteAll(path, mine);
    // This query makes the program hold the first version, which the edit below has to displace.
    EXPECT_EQ(GetCodeTable(0), Standard);
    // "Mine=" is 5 characters long, so index 5 is the table's first letter, and the file's size
    // does not change.
    mine[5] = 'L';
    WriteAll(path, mine);
    // Both writes may fall within one tick of the file clock. Moving the time ahead by two seconds
    // makes sure that it differs, as the size cannot reveal the edit.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(2));
    EXPECT_EQ(GetCodeTable(0), "L" + Standard.substr(1));
}

// A damaged file replaced, then damaged again in the same way: the file is
// written anew each time, and the same message is not shown twice.
TEST_F(CodeTables, TheSameDamageIsToldOnce) {
    TRecordingUI ui;
    const std::string path = GetPrivateFile(CodeTablesFileName, true);
    // Dropping the first letter leaves 63, which is enough to make the line no code table.
    const std::string damaged = "Bad=" + Standard.substr(1) + "\r\n";
    WriteAll(path, damaged);
    EXPECT_EQ(GetCodeTableCount(), 24);
    WriteAll(path, damaged);
    // A count of 24 shows that the second damaged file was noticed and replaced too; with its
    // single line left in force the count could not be 24.
    EXPECT_EQ(GetCodeTableCount(), 24);
    EXPECT_EQ(ui.Dialogs.size(), 1u);
}

// A suite name of its own is needed, because GoogleTest does not allow TEST and TEST_F to share
// one.
TEST(CodeTableFault, NamesWhatKeepsATextFromBeingACode) {
    EXPECT_EQ(CodeTableFault(Standard), "");
    std::string lower = Standard;
    // Lower case is accepted as well; '*' has no lower case and stays as it is.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(CodeTableFault(lower), "");
    EXPECT_EQ(CodeTableFault(std::string(64, 'X')), "");
    EXPECT_EQ(CodeTableFault(""), "it has 0 letters, not 64");
    // The length is right here, so the check gets as far as the letters. Positions in the message
    // count from 1: index 63 is letter 64.
    EXPECT_EQ(CodeTableFault(Standard.substr(0, 63) + "-"),
              "its letter 64 is '-', which is no amino-acid letter");
}

} // namespace

} // namespace zelk
