#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/NexusFile.h"

namespace zelk {

namespace {

struct TMatrixCase {
    const char* What;
    std::string Format; // the FORMAT command's options
    std::string SecondRow;
    std::string Message; // after "error when parsing the MATRIX command: "; empty: accepted
    std::int32_t Row = 7;
};

void PrintTo(const TMatrixCase& c, std::ostream* os) {
    *os << c.What;
}

// A two-taxon CHARACTERS block; the second taxon's row is on line 7.
std::string Matrix(const std::string& format, const std::string& secondRow) {
    return "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=4;\nFORMAT " + format +
           ";\nMATRIX\na ACGT\nb " + secondRow + "\n;\nEND;\n";
}

class NexusMatrixResidues : public ::testing::TestWithParam<TMatrixCase> {};

// A byte the data type does not allow is refused with the taxon, the site
// and the row of the taxon's label, as the FASTA reader refuses it.
TEST_P(NexusMatrixResidues, AreRefusedWithTaxonSiteAndRow) {
    const TMatrixCase& c = GetParam();
    TNexusFile file;
    file.SetFileName("mem.nex");
    file.SetStream(std::make_unique<std::istringstream>(Matrix(c.Format, c.SecondRow)));
    const bool ok = file.Parse();
    if (c.Message.empty()) {
        ASSERT_TRUE(ok) << file.ErrorMessage();
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(Trim(file.ErrorMessage()), "error when parsing the MATRIX command: " + c.Message);
    EXPECT_EQ(file.ErrorLine(), c.Row);
    EXPECT_EQ(file.ErrorColumn(), 1);
}

const std::string Dna = "DATATYPE=DNA MISSING=? GAP=-";
const std::string Protein = "DATATYPE=PROTEIN MISSING=? GAP=-";
const std::string BaseAt3 = "Invalid base found.  Expecting a nucleotide base, but found ";
const std::string AminoAt3 = "Invalid Amino found.  Expecting an amino acid, but found ";

INSTANTIATE_TEST_SUITE_P(
    Cases, NexusMatrixResidues,
    ::testing::Values(
        TMatrixCase{"digit", Dna, "AC5T", BaseAt3 + "'5' at site 3 of taxon b (row: 7, column: 1)"},
        TMatrixCase{"plus", Dna, "AC+T", BaseAt3 + "'+' at site 3 of taxon b (row: 7, column: 1)"},
        TMatrixCase{"letter that is no base", Dna, "ACLT",
                    BaseAt3 + "'L' at site 3 of taxon b (row: 7, column: 1)"},
        TMatrixCase{"control byte", Dna, "AC\x01T",
                    BaseAt3 + "the byte 0x01 at site 3 of taxon b (row: 7, column: 1)"},
        TMatrixCase{"byte above 127", Dna, "AC\xE9T",
                    BaseAt3 + "the byte 0xE9 at site 3 of taxon b (row: 7, column: 1)"},
        TMatrixCase{"stop in DNA", Dna, "AC*T",
                    BaseAt3 + "'*' at site 3 of taxon b (row: 7, column: 1)"},
        TMatrixCase{"protein J", Protein, "MKJL",
                    AminoAt3 + "'J' at site 3 of taxon b (row: 7, column: 1)"},
        TMatrixCase{"protein digit", Protein, "MK1L",
                    AminoAt3 + "'1' at site 3 of taxon b (row: 7, column: 1)"},
        TMatrixCase{"gap symbol that is a base", "DATATYPE=DNA GAP=A", "ACGT",
                    "the symbol 'A' of the FORMAT command is a residue of the data type or no "
                    "printable character (row: 6, column: 1)",
                    6},
        TMatrixCase{"gap and missing alike", "DATATYPE=DNA GAP=? MISSING=?", "ACGT",
                    "the GAP, MISSING and MATCHCHAR symbols must differ (row: 6, column: 1)", 6},
        // What the files of other programs hold reads as before.
        TMatrixCase{"IUPAC codes, lower case, gaps, missing, MATCHCHAR", Dna, "n-?.", ""},
        TMatrixCase{"RNA", "DATATYPE=RNA", "ACGU", ""},
        TMatrixCase{"N as the missing symbol", "DATATYPE=DNA MISSING=N", "ANNT", ""},
        TMatrixCase{"protein stop and unknown", Protein, "M*XZ", ""},
        TMatrixCase{"X as the protein missing symbol", "DATATYPE=PROTEIN MISSING=X", "XKXL", ""}));

// The MATCHCHAR symbol resolves against the first row before the residues
// are checked, so the first row's letters are what is checked.
TEST(NexusMatrixResidues, MatchSymbolsTakeTheFirstRowsResidue) {
    TNexusFile file;
    file.SetStream(std::make_unique<std::istringstream>(Matrix(Dna, "..G.")));
    ASSERT_TRUE(file.Parse()) << file.ErrorMessage();
    EXPECT_EQ(file.CharactersBlock(0).Sequences().at(1), "ACGT");
}

} // namespace

} // namespace zelk

namespace zelk {

namespace {

// A block that counts its taxa holds that many rows: a stray ";" that ends
// the matrix early never drops a taxon without a word.
TEST(NexusMatrixRows, MustBeAsManyAsNtaxSays) {
    const struct {
        std::string Matrix;
        std::string Message;
    } cases[] = {
        {"a ACGT\nb ACGA\n;\nc ACGG\n",
         "error when parsing the MATRIX command: the MATRIX holds 2 rows, but NTAX is 3 (row: 7, "
         "column: 1)"},
        {";\na ACGT\nb ACGA\nc ACGG\n",
         "error when parsing the MATRIX command: the MATRIX holds 0 rows, but NTAX is 3"},
    };
    for (const auto& c : cases) {
        TNexusFile file;
        file.SetStream(std::make_unique<std::istringstream>(
            "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=3 NCHAR=4;\nFORMAT DATATYPE=DNA;\nMATRIX\n" +
            c.Matrix + ";\nEND;\n"));
        EXPECT_FALSE(file.Parse());
        EXPECT_EQ(Trim(file.ErrorMessage()), c.Message);
    }
}

} // namespace

} // namespace zelk

namespace zelk {

namespace {

// Every kind of block the factory makes offers the block operation, which
// changes nothing; so does the factory's own operation.
TEST(NexusBlockFactory, EveryBlockOffersTheOperationThatChangesNothing) {
    for (int t = nbtTaxa; t <= nbtPrivate; ++t) {
        const auto type = static_cast<TNexusBlockType>(t);
        TNexusBlockFactory::Prepare(type);
        const std::unique_ptr<TNexusBlock> block = TNexusBlockFactory::CreateBlock(type);
        ASSERT_EQ(block->BlockType(), type);
        const std::vector<std::string> before = block->Dump();
        block->Process();
        EXPECT_EQ(block->Dump(), before) << block->BlockTypeName();
    }
}

// A block's token of a given text: the first of its tokens with that text,
// none for a text the block does not hold.
TEST(NexusBlockTokens, FindTokenGivesTheFirstTokenOfThatText) {
    TNexusFile file;
    file.SetFileName("mem.nex");
    file.SetStream(std::make_unique<std::istringstream>(
        "#NEXUS\nBEGIN TREES;\nTREE one = (a,b);\nTREE two = (b,a);\nEND;\n"));
    ASSERT_TRUE(file.Parse()) << file.ErrorMessage();
    ASSERT_EQ(file.BlockCount(), 1);
    const TNexusBlock& block = file.Block(0);
    const TNexusToken* tree = block.FindToken("TREE");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Text, "TREE");
    EXPECT_EQ(tree->Row, 3);
    EXPECT_EQ(tree->Column, 1);
    const TNexusToken* two = block.FindToken("two");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->Row, 4);
    EXPECT_EQ(two->Column, 6);
    EXPECT_EQ(block.FindToken("MATRIX"), nullptr);
    EXPECT_EQ(block.FindToken("three"), nullptr);
}

} // namespace

} // namespace zelk
