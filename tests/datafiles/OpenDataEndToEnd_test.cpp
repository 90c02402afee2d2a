// Opening the small data files of tests/data/opening through the real readers
// into the active data.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "datafiles/MOpenDataFile.h"
#include "tests/datafiles/OpenDataFixture.h"

namespace zelk {

namespace {

class OpenDataEndToEndTest : public OpenDataTest {
protected:
    void TearDown() override {
        ActiveData().CloseAll();
        OpenDataTest::TearDown();
    }
    static std::string Fixture(const std::string& name) {
        return std::string(ZELK_TEST_DATA_DIR) + "/opening/" + name;
    }
    static std::string Sequence(std::int32_t taxon) {
        return static_cast<const char*>(D_InputSeqData->OtuInfos->Otu(taxon)->Data);
    }
    // Nothing of a data set is left, and the data file name is the old one.
    void ExpectNothingLoaded() const {
        EXPECT_EQ(D_InputSeqData, nullptr);
        EXPECT_EQ(VS_SeqDataExplorer, nullptr);
        EXPECT_EQ(V_SeqDataExplorer, nullptr);
        EXPECT_EQ(D_InputDistData, nullptr);
        EXPECT_EQ(VS_DistDataExplorer, nullptr);
        EXPECT_EQ(V_DistDataExplorer, nullptr);
        EXPECT_EQ(TaxaGpsDlg, nullptr);
        EXPECT_EQ(GeneDomainDlg, nullptr);
        EXPECT_EQ(State.DataFileName(), "old.zlk");
    }
};

TEST_F(OpenDataEndToEndTest, NucleotideFileBecomesTheActiveSequenceData) {
    const std::string path = Fixture("nuc.zlk");
    ASSERT_TRUE(OpenDataFile(path, false, true));
    ASSERT_NE(D_InputSeqData, nullptr);
    const TD_InputSeqData& data = *D_InputSeqData;
    EXPECT_EQ(data.DataFileName, path);
    EXPECT_EQ(data.NoOfTaxa, 4);
    EXPECT_EQ(data.NoOfSites, 12);
    EXPECT_TRUE(data.IsNuc);
    EXPECT_FALSE(data.IsAmino);
    EXPECT_FALSE(data.IsCoding);
    EXPECT_EQ(data.OtuInfos->Otu(1)->Name, "Beta two");
    EXPECT_EQ(data.OtuInfos->Otu(1)->GpName, "Hominids");
    EXPECT_EQ(data.OtuInfos->Otu(3)->Id, 3);
    EXPECT_EQ(Sequence(0), "ATGGCTAAAGGA");
    EXPECT_EQ(Sequence(1), "ATGACTAAGGGA"); // identical symbols resolved
    EXPECT_EQ(Sequence(3), "ATG?CTAAAGGC");
    EXPECT_EQ(data.AllDomainInfo->Count(), 1);
    EXPECT_FALSE(data.DomainMarks->IsDirty);
    ASSERT_NE(VS_SeqDataExplorer, nullptr);
    EXPECT_EQ(VS_SeqDataExplorer->NoOfTaxa, 4);
    EXPECT_EQ(VS_SeqDataExplorer->ViewLines().size(), 11u);
    EXPECT_NE(V_SeqDataExplorer, nullptr);
    EXPECT_NE(TaxaGpsDlg, nullptr);
    EXPECT_NE(GeneDomainDlg, nullptr);
    EXPECT_EQ(State.DataFileName(), path);
    EXPECT_EQ(State.Told,
              std::vector<std::string>{path + "|Four small sequences|Written for the opening "
                                              "tests|snNucleotide"});
    EXPECT_TRUE(UI.Dialogs.empty());
    EXPECT_EQ(Windows.DataTypeQuestions, 0);
}

TEST_F(OpenDataEndToEndTest, WithoutViewsOnlyTheDataAndItsViewStateAreMade) {
    ASSERT_TRUE(OpenDataFile(Fixture("prot.zlk"), false, false));
    ASSERT_NE(D_InputSeqData, nullptr);
    EXPECT_TRUE(D_InputSeqData->IsAmino);
    EXPECT_FALSE(D_InputSeqData->IsNuc);
    EXPECT_EQ(D_InputSeqData->NoOfSites, 8);
    EXPECT_NE(VS_SeqDataExplorer, nullptr);
    EXPECT_EQ(V_SeqDataExplorer, nullptr);
    EXPECT_EQ(TaxaGpsDlg, nullptr);
    EXPECT_EQ(GeneDomainDlg, nullptr);
}

TEST_F(OpenDataEndToEndTest, DistanceFileBecomesTheActiveDistanceData) {
    const std::string path = Fixture("dist.zlk");
    ASSERT_TRUE(OpenDataFile(path, false, true));
    ASSERT_NE(D_InputDistData, nullptr);
    EXPECT_EQ(D_InputSeqData, nullptr);
    const TD_InputDistdata& data = *D_InputDistData;
    ASSERT_EQ(data.NoOfOtus(), 4);
    EXPECT_EQ(data.OtuInfos()->Otu(2)->GpName, "GroupOne");
    EXPECT_DOUBLE_EQ(data.GetDistance(1, 0), 0.10);
    EXPECT_DOUBLE_EQ(data.GetDistance(3, 2), 0.60);
    EXPECT_TRUE(IsMissingDistance(data.GetDistance(3, 1)));
    EXPECT_NE(VS_DistDataExplorer, nullptr);
    EXPECT_EQ(VS_DistDataExplorer->NoOfTaxa, 4);
    EXPECT_NE(V_DistDataExplorer, nullptr);
    EXPECT_EQ(State.DataFileName(), path);
    EXPECT_EQ(State.Told, std::vector<std::string>{path + "|Four taxa distances||snDistance"});
}

TEST_F(OpenDataEndToEndTest, CodingFileTakesTheHeaderCodeTable) {
    ASSERT_TRUE(OpenDataFile(Fixture("coding.zlk"), false, true));
    ASSERT_NE(D_InputSeqData, nullptr);
    EXPECT_TRUE(D_InputSeqData->IsCoding);
    EXPECT_EQ(D_InputSeqData->CodeTableName, "Standard");
    EXPECT_EQ(D_InputSeqData->GetCodeTable().size(), 64u);
    EXPECT_EQ(Windows.GeneticCodeDialogs, 0);
}

TEST_F(OpenDataEndToEndTest, AParseErrorNamesItsLineOpensTheEditorAndLoadsNothing) {
    State.SetDataFileName("old.zlk");
    const struct {
        const char* File;
        const char* Needle;
        std::int32_t Line; // 0-based, as handed to the editor
    } cases[] = {
        {"broken_seq.zlk", "(in line 5)", 4},
        {"short_dist.zlk", "End of file seen prematurely", 8},
    };
    for (const auto& c : cases) {
        UI.Dialogs.clear();
        Windows.EditorCalls.clear();
        const std::string path = Fixture(c.File);
        EXPECT_FALSE(OpenDataFile(path, false, true)) << c.File;
        ASSERT_EQ(UI.Dialogs.size(), 1u) << c.File;
        EXPECT_NE(UI.Dialogs[0].Text.find(c.Needle), std::string::npos) << UI.Dialogs[0].Text;
        ASSERT_EQ(Windows.EditorCalls.size(), 1u);
        EXPECT_EQ(Windows.EditorCalls[0].FileName, path);
        EXPECT_EQ(Windows.EditorCalls[0].Line, c.Line) << c.File;
        ExpectNothingLoaded();
    }
}

TEST_F(OpenDataEndToEndTest, AStoreThatCannotHoldTheDataFailsTheRead) {
    State.SetDataFileName("old.zlk");
    // No data type: only the three symbols can be read, and no store holds it.
    const std::string path = File("untyped.zlk", "#ZELK\n!Title t;\n#a --??\n#b ?-?-\n#c ----\n");
    EXPECT_FALSE(ReadTextSeqDataFile(path, false, snNoToken, snNoToken, '?', '.', '-', true));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("cannot hold this data"), std::string::npos)
        << UI.Dialogs[0].Text;
    ExpectNothingLoaded();
}

TEST_F(OpenDataEndToEndTest, UndeclaredNucleotideDataAskTheCodingQuestion) {
    const std::string path =
        File("plain.zlk", "#ZELK\n!Title t;\n#a ATGAAA\n#b ATGAAG\n#c ATGCAA\n");
    Windows.DataTypeAnswer = mrOK;
    Windows.AnsweredType = snNucleotide;
    for (const TModalResult answer : {mrNo, mrCancel}) {
        UI.Answers = {answer};
        ASSERT_TRUE(OpenDataFile(path, false, true))
            << (UI.Dialogs.empty() ? std::string() : UI.Dialogs.back().Text);
        EXPECT_EQ(UI.Dialogs.back().Text, "Protein-coding nucleotide sequence data?");
        EXPECT_FALSE(D_InputSeqData->IsCoding);
        EXPECT_FALSE(D_InputSeqData->AllDomainInfo->Items(0)->IsCoding);
        EXPECT_EQ(Windows.GeneticCodeDialogs, 0);
        D_InputSeqData.reset();
    }
    // Yes, then the genetic-code dialog; cancelling it leaves the data non-coding.
    UI.Answers = {mrYes};
    ASSERT_TRUE(OpenDataFile(path, false, true));
    EXPECT_EQ(Windows.GeneticCodeDialogs, 1);
    EXPECT_FALSE(D_InputSeqData->IsCoding);
    EXPECT_FALSE(D_InputSeqData->DomainMarks->HasCodingDomain());
    D_InputSeqData.reset();
    // Yes and a chosen code: coding data with that code.
    UI.Answers = {mrYes};
    Windows.GeneticCodeAnswer = mrOK;
    Windows.GeneticCodeIndex = 1;
    ASSERT_TRUE(OpenDataFile(path, false, true));
    EXPECT_TRUE(D_InputSeqData->IsCoding);
    EXPECT_EQ(D_InputSeqData->CodeTableName, "Vertebrate Mitochondrial");
}

// The progress of a read and of its store lets pending events run. A user
// event that closes the data, or opens another file, at either stage leaves
// the running read building its own data set: it ends with that data
// installed, the nested open refused, and nothing written into freed memory.
TEST_F(OpenDataEndToEndTest, ClosingOrOpeningFromTheProgressEventsIsSafe) {
    std::string text = "#ZELK\n!Title Many;\n!Format DataType=DNA;\n";
    const int taxa = 40;
    for (int i = 0; i < taxa; ++i)
        text += "#t" + std::to_string(i) + " " + std::string(200, "ACGT"[i % 4]) + "\n";
    const std::string outer = File("outer.zlk", text);
    const std::string other = Fixture("nuc.zlk");
    int events = 0;
    bool nested = false; // the nested read's own events
    UI.OnProcessMessages = [&] {
        if (nested)
            return;
        nested = true;
        ++events;
        ActiveData().CloseAll();
        EXPECT_FALSE(OpenDataFile(other, false, true));
        // A store started directly, past the open's guard, replaces the data
        // the running store would otherwise have been filling.
        if (events % 2 == 0) {
            EXPECT_TRUE(
                ReadTextSeqDataFile(other, false, snNoToken, snNoToken, '?', '.', '-', true));
        }
        nested = false;
    };
    UI.Answers.assign(200, mrNo); // the coding questions of the nested reads
    ASSERT_TRUE(OpenDataFile(outer, false, true));
    UI.OnProcessMessages = nullptr;
    EXPECT_GT(events, taxa); // the reader's events and one per stored taxon
    ASSERT_NE(D_InputSeqData, nullptr);
    EXPECT_EQ(D_InputSeqData->DataFileName, outer);
    EXPECT_EQ(D_InputSeqData->NoOfTaxa, taxa);
    EXPECT_EQ(Sequence(taxa - 1), std::string(200, 'T'));
    EXPECT_NE(V_SeqDataExplorer, nullptr);
    EXPECT_EQ(State.DataFileName(), outer);
    int refused = 0;
    for (const auto& d : UI.Dialogs)
        refused += d.Text == OpenWhileOpeningMessage;
    EXPECT_EQ(refused, events);
}

// A damaged keyword list in the private folder is the program's business:
// written anew from the built-in copy, or reported as the program's fault.
TEST_F(OpenDataEndToEndTest, ADamagedKeywordListIsRestoredNotBlamedOnTheFile) {
    const std::string list = VersionedFolder() + KeywordListFileName;
    const std::string builtIn(*FindBuiltInFile("MKeywords", "INI"));
    for (const std::string& damaged :
         {std::string(), std::string("datatype=,DNA,\n"), std::string("\x01\x02 garbage")}) {
        std::filesystem::create_directories(std::filesystem::path(list).parent_path());
        WriteAll(list, damaged);
        UI.Dialogs.clear();
        EXPECT_TRUE(OpenDataFile(Fixture("nuc.zlk"), false, true));
        EXPECT_TRUE(UI.Dialogs.empty());
        EXPECT_EQ(ReadAll(list), builtIn);
    }
    // A pipe, a folder's worth of nothing or UTF-16 text in its place is
    // replaced too, without holding the reader up.
    for (const auto& make :
         std::vector<std::function<void()>>{[&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); },
                                            [&] {
                                                WriteAll(list, std::string("\xFF\xFE"
                                                                           "d\0a\0",
                                                                           6));
                                            }}) {
        std::filesystem::remove(list);
        make();
        UI.Dialogs.clear();
        EXPECT_TRUE(OpenDataFile(Fixture("nuc.zlk"), false, true));
        EXPECT_TRUE(UI.Dialogs.empty());
        EXPECT_EQ(ReadAll(list), builtIn);
    }
    // An edited list that keeps every keyword is left as it is.
    WriteAll(list, builtIn + "extra=int\r\n");
    EXPECT_TRUE(OpenDataFile(Fixture("nuc.zlk"), false, true));
    EXPECT_EQ(ReadAll(list), builtIn + "extra=int\r\n");
    // One that cannot be written anew (a folder in its place).
    ActiveData().CloseAll();
    std::filesystem::remove(list);
    std::filesystem::create_directory(list);
    UI.Dialogs.clear();
    Windows.DataTypeAnswer = mrOK;
    EXPECT_FALSE(OpenDataFile(Fixture("nuc.zlk"), false, true));
    ASSERT_FALSE(UI.Dialogs.empty());
    EXPECT_EQ(UI.Dialogs.back().Text,
              "ZELK's keyword list " + list +
                  " is damaged and could not be restored from the program's built-in copy. This "
                  "is a fault of the program's installation, not of the data file.");
    EXPECT_TRUE(Windows.EditorCalls.empty());
    EXPECT_EQ(D_InputSeqData, nullptr);
}

} // namespace

} // namespace zelk
