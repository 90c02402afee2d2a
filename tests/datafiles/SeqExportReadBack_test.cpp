// Sequence exports read back through the real readers: the text data format,
// and every export of three realistic data sets in our own readers and in
// what Biopython and ape read from the committed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/MSeqDataExport.h"
#include "core/MSeqDataStats.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MFormatConvertToZelk.h"
#include "datafiles/MOpenDataFile.h"
#include "tests/core/SeqDataFixture.h"
#include "tests/datafiles/OpenDataFixture.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

class SeqExportReadBackTest : public OpenDataTest {
protected:
    void TearDown() override {
        ActiveData().CloseAll();
        OpenDataTest::TearDown();
    }
    static std::string Row(std::int32_t taxon) {
        const TOtuInfo* otu = D_InputSeqData->OtuInfos->Otu(taxon);
        return std::string(static_cast<const char*>(otu->Data),
                           static_cast<std::size_t>(D_InputSeqData->NoOfSites));
    }
    std::vector<std::pair<std::string, std::string>> Taxa() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (std::int32_t i = 0; i < D_InputSeqData->OtuInfos->NoOfOtus(); ++i)
            out.emplace_back(D_InputSeqData->OtuInfos->Otu(i)->Name, Row(i));
        return out;
    }
};

} // namespace

TEST_F(SeqExportReadBackTest, TheCommittedTextExportReadsBackToTheFixture) {
    ASSERT_TRUE(
        OpenDataFile(std::string(ZELK_TEST_DATA_DIR) + "/seqexport/fixture.zlk", false, true));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Homo sapiens", "ACGTACGTAC-GTACGTTTGACCAGN"}, // "_" reads as a blank
        {"Pan", "ACGTACGTAA-GTACGTTTGACCAGT"},
        {"Gorilla", "ACGAACGTAC-GTACCTTTG?CCAGT"},
        {"Hylobates", "TCGTACGTACAGTACGTTTGACCAGT"},
        {"Pongo abelii", "ACGTACGGACAGTACGTATGACCTGT"}};
    EXPECT_EQ(Taxa(), expected);
}

// A coding file with groups and two genes is exported, written through the
// exporter's file writer and opened again: the same taxa, groups, sequences
// and genes come back, also with the identical symbol shown.
TEST_F(SeqExportReadBackTest, ACodingExportWithGroupsAndGenesRoundTrips) {
    const auto dir = std::filesystem::path(::testing::TempDir());
    const auto source = dir / "zelk_export_source.zlk";
    WriteFile(source, "#ZELK\n!Title Round trip;\n!Format DataType=DNA NSeqs=3 NSites=21 "
                      "CodeTable=Standard;\n"
                      "!Domain=G1 Property=Coding CodonStart=1;\n"
                      "#Alpha_{Apes}  ATGGCTAAA\n#Beta_{Apes}   ATGGCAAAA\n#Gamma  ATGGCGAAG\n"
                      "!Domain=Gap Property=DomainEnd;\n"
                      "#Alpha  ACG\n#Beta ACG\n#Gamma ACT\n"
                      "!Domain=G2 Property=Coding CodonStart=1;\n"
                      "#Alpha  TTTAAAGGG\n#Beta   TTTAAAGGA\n#Gamma  TTTCAAGGG\n"
                      "!Domain=End Property=DomainEnd;\n");
    ASSERT_TRUE(OpenDataFile(source.string(), false, true));
    const auto before = Taxa();
    const std::string alphaGroup = D_InputSeqData->OtuInfos->Otu(0)->GpName;
    ASSERT_EQ(alphaGroup, "Apes");

    for (const bool identical : {false, true}) {
        TSeqExportOptions o;
        o.FormatZelk = true;
        o.IsCoding = true;
        o.SitesPerLine = 6;
        o.Title = "Round trip";
        TSeqExportView v;
        v.ShowIdenticalSymbol = identical;
        std::vector<std::string> lines;
        ASSERT_TRUE(D_InputSeqData->ExportSequences("", lines, o, v));
        const auto exported = dir / "zelk_export_back.zlk";
        SaveLinesToFile(exported.string(), lines);
        ActiveData().CloseAll();
        ASSERT_TRUE(OpenDataFile(exported.string(), false, true)) << ReadFile(exported);
        EXPECT_EQ(Taxa(), before);
        EXPECT_EQ(D_InputSeqData->OtuInfos->Otu(0)->GpName, "Apes");
        EXPECT_EQ(D_InputSeqData->OtuInfos->Otu(2)->GpName, "");
        ASSERT_NE(D_InputSeqData->AllDomainInfo, nullptr);
        EXPECT_EQ(D_InputSeqData->AllDomainInfo->Count(), 2);
        EXPECT_TRUE(D_InputSeqData->IsCoding);
        std::filesystem::remove(exported);
    }
    std::filesystem::remove(source);
}

namespace {

const std::string SetsDir = std::string(ZELK_TEST_DATA_DIR) + "/seqexport/";

struct TExportVariant {
    const char* Suffix;
    bool TSeqExportOptions::*Format;
    bool Interleaved;
};

const TExportVariant Variants[] = {
    {".fas", &TSeqExportOptions::FormatFasta, false},
    {"_data.nex", &TSeqExportOptions::FormatNexusData, false},
    {"_data_interleaved.nex", &TSeqExportOptions::FormatNexusData, true},
    {"_blocks.nex", &TSeqExportOptions::FormatNexusBlocks, false},
    {"_blocks_interleaved.nex", &TSeqExportOptions::FormatNexusBlocks, true},
    {"_interleaved.phy", &TSeqExportOptions::FormatPhylip, true},
    {"_sequential.phy", &TSeqExportOptions::FormatPhylip, false},
    {".zlk", &TSeqExportOptions::FormatZelk, false},
};

struct TSetCase {
    std::string Set; // nuc, coding or protein
    TExportVariant Variant;
    std::string File() const { return Set + Variant.Suffix; }
    bool Is(bool TSeqExportOptions::*format) const { return Variant.Format == format; }
};

void PrintTo(const TSetCase& c, std::ostream* os) {
    *os << c.File();
}

std::vector<TSetCase> SetCases() {
    std::vector<TSetCase> cases;
    for (const char* set : {"nuc", "coding", "protein"})
        for (const TExportVariant& v : Variants)
            cases.push_back({set, v});
    return cases;
}

// A taxon's label as the format writes it (the padding aside).
std::string WrittenName(const std::string& name, const TSetCase& c) {
    std::string s = Trim(name);
    std::replace(s.begin(), s.end(), ' ', '_');
    if (c.Is(&TSeqExportOptions::FormatNexusBlocks))
        for (char& ch : s)
            if (std::string_view("(){}[]/\\,;:=*\"'`<>^").find(ch) != std::string_view::npos)
                ch = '_';
    if (c.Is(&TSeqExportOptions::FormatNexusBlocks) || c.Is(&TSeqExportOptions::FormatNexusData))
        s = s.substr(0, 32);
    if (c.Is(&TSeqExportOptions::FormatPhylip))
        s = s.substr(0, 10);
    return s;
}

// What make_sets.py writes for a read: the taxa and the CRC-32 of the lines
// "<name> <upper-cased sequence>".
std::string Digest(const std::vector<std::pair<std::string, std::string>>& taxa) {
    std::string text;
    for (const auto& [name, row] : taxa)
        text += name + " " + UpperCase(row) + "\n";
    std::uint32_t crc = 0xFFFFFFFFu;
    UpdateCrc32(text.data(), static_cast<std::uint32_t>(text.size()), crc);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", ~crc);
    return "ok " + std::to_string(taxa.size()) + " " + hex;
}

// "reader | file" -> result, from the committed read-back file.
std::map<std::string, std::string> IndependentReads() {
    std::map<std::string, std::string> out;
    std::ifstream in(SetsDir + "read_back_sets.txt");
    for (std::string key, result; std::getline(in, key) && std::getline(in, result);)
        out[key] = result;
    return out;
}

// What an independent reader does differently from the file, and why; every
// read that no rule names must give the exported taxa exactly.
enum TReaderQuirk {
    rqFails,       // cannot read the layout at all
    rqDropsQuotes, // a name's quotes are deleted
    rqAsxAsA,      // B (Asx) is read as A
};

struct TReaderRule {
    const char* Reader;
    const char* FileSuffix;
    TReaderQuirk Quirk;
    const char* Why;
};

const TReaderRule ReaderRules[] = {
    {"ape read.nexus.data", "_data.nex", rqFails, "wants each name with its whole row on one line"},
    {"ape read.nexus.data", "_blocks.nex", rqFails,
     "wants each name with its whole row on one line"},
    {"ape read.nexus.data", "_data_interleaved.nex", rqDropsQuotes,
     "deletes every quote of a quoted label instead of undoubling"},
    {"ape read.FASTA AA", ".fas", rqAsxAsA, "ape's protein code has no B"},
    {"phangorn read.aa interleaved", ".phy", rqFails,
     "takes the quote in a name (O'Brien's) for a string quote"},
    {"phangorn read.aa sequential", ".phy", rqFails,
     "wants the first residues on the line of the name"},
};

const TReaderRule* RuleFor(const std::string& reader, const std::string& file) {
    for (const TReaderRule& r : ReaderRules) {
        const std::string_view suffix = r.FileSuffix;
        if (reader == r.Reader && file.size() >= suffix.size() &&
            std::string_view(file).substr(file.size() - suffix.size()) == suffix)
            return &r;
    }
    return nullptr;
}

class ExportSetsTest : public SeqExportReadBackTest,
                       public ::testing::WithParamInterface<TSetCase> {
protected:
    // Opens the export as the program does; PHYLIP through the importer,
    // whose text data file is then opened.
    bool OpenExport(const TSetCase& c, const std::string& path, bool nuc) {
        Windows.DataTypeAnswer = mrOK;
        Windows.AnsweredType = nuc ? snNucleotide : snProtein;
        if (!c.Is(&TSeqExportOptions::FormatPhylip))
            return OpenDataFile(path, false, true);
        // The importer warns once about names it takes up to the first blank
        // and asks whether the rows are interleaved.
        UI.Answers = {mrOK, c.Variant.Interleaved ? mrYes : mrNo};
        if (!c.Variant.Interleaved)
            UI.Answers = {mrNo};
        TFormatConvertToZelk importer(path);
        importer.LoadInput();
        const std::vector<std::string>* lines = importer.Convert();
        if (!lines)
            return false;
        std::string text;
        for (const std::string& line : *lines)
            text += line + "\n";
        return OpenDataFile(File(c.Set + "_imported.zlk", text), false, true);
    }
};

} // namespace

// Each export of each set is the committed file (which Biopython and ape read
// in tools/seqexport/make_sets.py), opens again in the program with the same
// taxa, rows and genes, and reads in the independent readers to the exported
// names and rows, except where a reader cannot read that layout at all.
TEST_P(ExportSetsTest, ExportsReadBackInEveryReader) {
    const TSetCase& c = GetParam();
    const TFixture source = ReadExportSetFile(SetsDir + c.Set + ".src");
    ASSERT_EQ(source.Taxa.size(), 40u);
    const bool coding = !source.Domains.empty();
    {
        auto data = MakeFixtureData(source);
        TSeqExportOptions o;
        o.*c.Variant.Format = true;
        o.Interleaved = c.Variant.Interleaved;
        o.SitesPerLine = 40;
        o.IsNucData = source.Nuc;
        o.IsCoding = coding;
        o.Title = "Export read-back " + c.Set;
        ASSERT_TRUE(data->ExportSequencesToFile(Data + c.File(), o, {}));
    }
    const std::string exported = ReadFile(Data + c.File());
    if (const char* update = std::getenv("ZELK_UPDATE_SEQEXPORT"))
        WriteFile(std::filesystem::path(update) / c.File(), exported);
    EXPECT_EQ(exported, ReadFile(SetsDir + c.File())) << c.File();

    // Our own readers.
    ASSERT_TRUE(OpenExport(c, Data + c.File(), source.Nuc)) << ::testing::PrintToString(Shown());
    ASSERT_EQ(D_InputSeqData->OtuInfos->NoOfOtus(), 40);
    for (std::int32_t i = 0; i < 40; ++i) {
        const TFixtureTaxon& t = source.Taxa[static_cast<std::size_t>(i)];
        std::string name = c.Is(&TSeqExportOptions::FormatZelk)
                               ? WrittenName(t.Name, {c.Set, Variants[0]})
                               : WrittenName(t.Name, c);
        NormalizeName(name);
        const TOtuInfo* otu = D_InputSeqData->OtuInfos->Otu(i);
        EXPECT_EQ(otu->Name, name) << i;
        EXPECT_EQ(Row(i), t.Row) << otu->Name;
        if (c.Is(&TSeqExportOptions::FormatZelk)) {
            std::string group = t.Group;
            NormalizeName(group);
            // The reader spells the outgroup's group its own way.
            EXPECT_TRUE(SameText(otu->GpName, group)) << otu->Name << ": " << otu->GpName;
        }
    }
    if (c.Is(&TSeqExportOptions::FormatZelk) && coding) {
        ASSERT_NE(D_InputSeqData->AllDomainInfo, nullptr);
        ASSERT_EQ(D_InputSeqData->AllDomainInfo->Count(),
                  static_cast<std::int32_t>(source.Domains.size()));
        for (std::size_t k = 0; k < source.Domains.size(); ++k) {
            const TDomainInfo& d =
                *D_InputSeqData->AllDomainInfo->Items(static_cast<std::int32_t>(k));
            EXPECT_EQ(d.FromSite, source.Domains[k].From) << d.Name;
            EXPECT_EQ(d.ToSite, source.Domains[k].To) << d.Name;
            EXPECT_EQ(d.IsCoding, source.Domains[k].Coding) << d.Name;
        }
    }

    // The independent readers, as read from the committed file.
    if (c.Is(&TSeqExportOptions::FormatZelk))
        return;
    const auto expected = [&](const TReaderRule* rule) {
        std::vector<std::pair<std::string, std::string>> taxa;
        for (const TFixtureTaxon& t : source.Taxa) {
            std::string name = WrittenName(t.Name, c), row = t.Row;
            if (rule && rule->Quirk == rqDropsQuotes)
                name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
            if (rule && rule->Quirk == rqAsxAsA)
                std::replace(row.begin(), row.end(), 'B', 'A');
            taxa.emplace_back(name, row);
        }
        return Digest(taxa);
    };
    std::size_t readers = 0;
    for (const auto& [key, result] : IndependentReads()) {
        const auto bar = key.find(" | ");
        if (key.substr(bar + 3) != c.File())
            continue;
        ++readers;
        const std::string reader = key.substr(0, bar);
        const TReaderRule* rule = RuleFor(reader, c.File());
        if (rule && rule->Quirk == rqFails)
            EXPECT_EQ(result.substr(0, 5), "fail ") << reader << " " << rule->Why;
        else
            EXPECT_EQ(result, expected(rule)) << reader << (rule ? rule->Why : "");
    }
    EXPECT_GE(readers, 2u) << "no independent read of " << c.File();
}

INSTANTIATE_TEST_SUITE_P(Sets, ExportSetsTest, ::testing::ValuesIn(SetCases()),
                         [](const ::testing::TestParamInfo<TSetCase>& info) {
                             std::string name = info.param.File();
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace zelk
