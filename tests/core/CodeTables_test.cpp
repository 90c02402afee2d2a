#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/CodeTables.h"
#include "tests/core/PrivateFolderFixture.h"

namespace zelk {

namespace {

// The standard code and, per NCBI table, the codons where it differs, typed
// from the published tables independently of the program's file.
const std::string Standard = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

int CodonIndex(const std::string& codon) {
    auto base = [](char c) { return c == 'T' ? 0 : c == 'C' ? 1 : c == 'A' ? 2 : 3; };
    return base(codon[0]) * 16 + base(codon[1]) * 4 + base(codon[2]);
}

std::string Apply(const std::vector<std::pair<std::string, char>>& changes) {
    std::string table = Standard;
    for (const auto& [codon, letter] : changes)
        table[static_cast<std::size_t>(CodonIndex(codon))] = letter;
    return table;
}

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
    ASSERT_EQ(GetCodeTableCount(), 24);
    for (int i = 0; i < 24; ++i) {
        const auto& [name, ncbi] = FileCodes[static_cast<std::size_t>(i)];
        EXPECT_EQ(GetCodeTableName(i), name);
        EXPECT_EQ(GetCodeTable(i), Apply(NcbiDifferences.at(ncbi))) << name;
    }
    EXPECT_EQ(GetCodeTable(3).substr(16, 4), "TTTT");
    EXPECT_EQ(StandardCodeTable(), Standard);

    const std::string text = ReadAll(VersionedFolder() + CodeTablesFileName);
    EXPECT_EQ(text.substr(0, 75), "Standard=" + Standard + "\r\n");
}

TEST_F(CodeTables, AnEmptyFileGivesTheFallbackCodes) {
    WriteAll(GetPrivateFile(CodeTablesFileName, true), "");
    EXPECT_EQ(GetCodeTableCount(), 4);
    const char* names[] = {"Standard", "Vertebrate_Mitochondrial", "Yeast_Mitochondrial",
                           "Invertebrate_Mitochondrial"};
    const int ncbi[] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetCodeTableName(i), names[i]);
        EXPECT_EQ(GetCodeTable(i), Apply(NcbiDifferences.at(ncbi[i])));
    }
    EXPECT_EQ(GetCodeTableName(4), "");
    EXPECT_EQ(GetCodeTable(4), "");
}

TEST_F(CodeTables, UnreadableFileGivesTheFallbackCodes) {
    BlockConfigFolder();
    SetExecutableDirOverride(Root + "blocked/file/exe");
    EXPECT_EQ(GetCodeTableCount(), 4);
    EXPECT_EQ(GetCodeTableName(3), "Invertebrate_Mitochondrial");
}

TEST_F(CodeTables, AnAppendedLineBecomesTheNextCodeAndIndexesBeyondFallBack) {
    const std::string path = GetPrivateFile(CodeTablesFileName, true);
    const std::string mine(64, 'X');
    WriteAll(path, ReadAll(path) + "My Code=" + mine + "\r\n");
    EXPECT_EQ(GetCodeTableCount(), 25);
    EXPECT_EQ(GetCodeTableName(24), "My Code");
    EXPECT_EQ(GetCodeTable(24), mine);
    EXPECT_EQ(GetCodeTableName(25), "");
    EXPECT_EQ(GetCodeTable(-1), "");

    WriteAll(path, "Only=" + Standard + "\r\n");
    EXPECT_EQ(GetCodeTableName(2), "Yeast_Mitochondrial");
}

} // namespace

} // namespace zelk
