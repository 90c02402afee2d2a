// Sequence exports in the text data format read back through the real readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/MSeqDataExport.h"
#include "core/MSeqDataStats.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "datafiles/MOpenDataFile.h"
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

} // namespace zelk
