// Files written by two independent tools (tools/datafiles/make_oracle_files.py)
// read back to the names and sequences the tools were given.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/MFastaFile.h"
#include "datafiles/NexusFile.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

// Gives the path of a file in the oracle folder: the tools' output, and the .tsv tables of what
// they were given.
std::string Oracle(const std::string& name) {
    return std::string(ZELK_TEST_DATA_DIR) + "/oracle/" + name;
}

struct TAlignment {
    std::vector<std::string> Names, Sequences;
};

// The alignment the tools were given, names as the reader cleans them and
// sequences in capitals (the tools may change the letter case).
TAlignment Given(const std::string& set) {
    // Each line of the table must be a name, a tab and a sequence, split at the first tab: "x",
    // tab, "acgt" gives the name x and the sequence ACGT.
    TAlignment a;
    std::istringstream in(ReadFile(Oracle(set + ".tsv")));
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        std::string name = line.substr(0, tab);
        NormalizeName(name);
        a.Names.push_back(name);
        a.Sequences.push_back(UpperCase(line.substr(tab + 1)));
    }
    return a;
}

// Takes its argument by value, so the caller's alignment stays as it was. Both readers' results
// pass through here to match the capitals of Given().
TAlignment Capitals(TAlignment a) {
    for (auto& s : a.Sequences)
        s = UpperCase(s);
    return a;
}

// Reads with the default symbols apart from the data type. A file that cannot be read throws,
// which fails the test that called this.
TAlignment ReadFasta(const std::string& file, TSnTokenCode type) {
    std::istringstream in(ReadFile(Oracle(file)));
    TFastaSymbols symbols;
    symbols.DataType = type;
    std::int32_t line = 0;
    TFastaAlignment read = ReadFastaAlignment(in, symbols, line);
    TAlignment a{read.Names, {}};
    // Rows are fetched through Sequence(i) and copied into strings, so they stay valid after the
    // reader's alignment is gone.
    for (std::size_t i = 0; i < read.Sequences.size(); ++i)
        a.Sequences.emplace_back(read.Sequence(i));
    return Capitals(a);
}

// The file takes ownership of the stream. A failed parse is recorded with its message but the file
// is still returned, so callers check the block count before using a block.
std::unique_ptr<TNexusFile> ParseNexus(const std::string& text) {
    auto file = std::make_unique<TNexusFile>();
    file->SetStream(std::make_unique<std::istringstream>(text));
    EXPECT_TRUE(file->Parse()) << file->ErrorMessage();
    return file;
}

TAlignment CharactersOf(const TNexusFile& file) {
    TAlignment a;
    if (file.CharactersBlockCount() == 0)
        return a;
    const TCharactersBlock& b = file.CharactersBlock(0);
    // The loop copies each label because NormalizeName changes it in place. Labels come as the
    // file wrote them, so they need the same cleaning as the names in Given().
    for (std::string name : b.Labels()) {
        NormalizeName(name);
        a.Names.push_back(name);
    }
    a.Sequences = b.Sequences();
    return Capitals(a);
}

// Names and sequences must agree in order as well as in content.
bool operator==(const TAlignment& a, const TAlignment& b) {
    return a.Names == b.Names && a.Sequences == b.Sequences;
}

TEST(OracleFilesTest, FastaFilesOfBothToolsReadBack) {
    for (const char* tool : {"biopython", "ape"}) {
        EXPECT_TRUE(ReadFasta(std::string(tool) + "_nuc.fas", snNucleotide) == Given("nuc"))
            << tool;
        EXPECT_TRUE(ReadFasta(std::string(tool) + "_prot.fas", snProtein) == Given("prot")) << tool;
    }
}

// ape writes its matrix in a DATA block (sequential and interleaved),
// Biopython its keywords in lower case: both read back.
TEST(OracleFilesTest, NexusFilesOfBothToolsReadBack) {
    for (const std::string file :
         {"ape_nuc.nex", "ape_nuc_interleaved.nex", "ape_prot.nex", "ape_prot_interleaved.nex",
          "biopython_nuc.nex", "biopython_prot.nex"}) {
        // The block below is a reference into this file, so parsed has to live to the end of the
        // loop body.
        const auto parsed = ParseNexus(ReadFile(Oracle(file)));
        ASSERT_EQ(parsed->CharactersBlockCount(), 1) << file;
        const TCharactersBlock& block = parsed->CharactersBlock(0);
        // The file name decides both the expected data type and the table to compare with:
        // "ape_nuc.nex" means nucleotides and nuc.tsv, "ape_prot.nex" proteins and prot.tsv.
        const bool nuc = file.find("nuc") != std::string::npos;
        EXPECT_EQ(block.DataType(), nuc ? snNucleotide : snProtein) << file;
        // The count that the tool declared must equal the number of taxa found; in an interleaved
        // matrix, a label taken as new in a later block would break this.
        EXPECT_EQ(block.DeclaredNTax(), block.NTax()) << file;
        EXPECT_TRUE(CharactersOf(*parsed) == Given(nuc ? "nuc" : "prot")) << file;
    }
}

} // namespace

} // namespace zelk
