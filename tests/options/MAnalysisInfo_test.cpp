#include "options/MAnalysisInfo.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/MDataWindows.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "options/MPreferences.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/ScriptedPrefDlg.h"
#include "tests/support/UsageStatisticsHome.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

namespace fs = std::filesystem;

const std::string DataDir = std::string(ZELK_TEST_DATA_DIR) + "/launch/";

// The bits of an option set (option n is bit n).
std::uint32_t Bits(std::initializer_list<dsoDataSubsetOption> options) {
    return TDataSubsetOptions(options).Bits;
}

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class AnalysisInfoTest : public ::testing::Test {
protected:
    TTestMainWindowState State;
    TRecordingUI UI;
    TScriptedPrefDlg Dialog;
    TProcessPack Request;
    TAnalysisInfo Info;

    void SetUp() override {
        State.Kind = snNucleotide;
        Info.MyProcessPack = &Request;
    }
};

// ---- The options step with the prototyper switch on ---------------------------

struct TShowCase {
    std::vector<int> Results;
    int ExpectedShows;
};

class PrototyperOptionsStep : public AnalysisInfoTest,
                              public ::testing::WithParamInterface<TShowCase> {};

TEST_P(PrototyperOptionsStep, DeclinesWhateverTheDialogAnswersAndKeepsThePacksNull) {
    Dialog.Results.assign(GetParam().Results.begin(), GetParam().Results.end());
    EXPECT_FALSE(Info.ApplyAnalysisOptions(dtdoNJTree, true));
    EXPECT_EQ(Dialog.ShowCount(), GetParam().ExpectedShows);
    EXPECT_EQ(Info.MyDistPack, nullptr);
    EXPECT_EQ(Info.MyTreePack, nullptr);
    EXPECT_EQ(Info.MySubsetOpt.Bits, 0u);
}

INSTANTIATE_TEST_SUITE_P(Results, PrototyperOptionsStep,
                         ::testing::Values(TShowCase{{mrOK}, 1}, // OK after a declined overwrite
                                           TShowCase{{mrCancel}, 1}, // Cancel, or a saved file
                                           TShowCase{{mrRetry, mrRetry, mrOK}, 3},
                                           TShowCase{{mrRetry, mrCancel}, 2}));

TEST_F(AnalysisInfoTest, TheBuildSwitchIsOnInThisEdition) {
    static_assert(IsPrototyper);
    Dialog.Results = {mrOK};
    EXPECT_FALSE(Info.ApplyAnalysisOptions(dtdoMLTree));
    EXPECT_EQ(Info.MyTreePack, nullptr);
}

TEST_F(AnalysisInfoTest, TheDialogHoldsTheRequestOnlyWhileItIsShown) {
    Dialog.OnShow = [&] {
        EXPECT_EQ(Dialog.Request, &Request);
        EXPECT_EQ(Dialog.Option, dtdoMETree);
    };
    Info.ApplyAnalysisOptions(dtdoMETree, true);
    EXPECT_EQ(Dialog.Request, nullptr);
    EXPECT_EQ(Dialog.Calls.back(), "SetProcessPack(null)");
}

TEST_F(AnalysisInfoTest, AnErrorInTheDialogStillDetachesTheRequest) {
    Dialog.OnShow = [] { throw Exception("boom"); };
    EXPECT_THROW(Info.ApplyAnalysisOptions(dtdoNJTree, true), Exception);
    EXPECT_EQ(Dialog.Request, nullptr);
}

struct TKindCase {
    TSnTokenCode Kind;
    bool Coding;
    std::vector<std::string> Calls; // the data-kind calls, in order
};

class DataKindCalls : public AnalysisInfoTest, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(DataKindCalls, TellTheDialogTheKindOfData) {
    State.Kind = GetParam().Kind;
    State.Coding = GetParam().Coding;
    Info.ApplyAnalysisOptions(dtdoNJTree, true);
    std::vector<std::string> expected = {"SetAnalysisOption", "SetProcessPack"};
    expected.insert(expected.end(), GetParam().Calls.begin(), GetParam().Calls.end());
    expected.insert(expected.end(), {"ShowModal", "SetProcessPack(null)"});
    EXPECT_EQ(Dialog.Calls, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DataKindCalls,
    ::testing::Values(TKindCase{snDistance, false, {"SetIsDistance(1)"}},
                      TKindCase{snNucleotide,
                                false,
                                {"SetIsNucleotide(1)", "SetIsCoding(0)", "SetIsAmino(0)",
                                 "SetHasGroups(0)", "SetHasLabels(0)", "SetIsDistance(0)"}},
                      TKindCase{snNucleotide,
                                true,
                                {"SetIsNucleotide(1)", "SetIsCoding(1)", "SetIsAmino(0)",
                                 "SetHasGroups(0)", "SetHasLabels(0)", "SetIsDistance(0)"}},
                      TKindCase{snProtein,
                                false,
                                {"SetIsNucleotide(0)", "SetIsCoding(0)", "SetIsAmino(1)",
                                 "SetHasGroups(0)", "SetHasLabels(0)", "SetIsDistance(0)"}}));

TEST_F(AnalysisInfoTest, SiteLabelsOfTheDataFillTheDialogsLabelList) {
    TActiveTaxa taxa({{"a"}, {"b"}});
    taxa.AddSites({"ACGTAC", "ACGTAA"}, "a_b+a_", true);
    Info.ApplyAnalysisOptions(dtdoNJTree, true);
    EXPECT_TRUE(Contains(Dialog.Calls, "SetHasLabels(1)"));
    EXPECT_EQ(Dialog.LabelList, "ab+");
}

TEST_F(AnalysisInfoTest, GroupsAreOfferedOnlyToTheSelectionTests) {
    State.Coding = true;
    Info.MyNoOfGps = 2;
    Info.ApplyAnalysisOptions(dtdoSelectionZTest, true);
    EXPECT_TRUE(Contains(Dialog.Calls, "SetHasGroups(1)"));
    Dialog.Calls.clear();
    Info.ApplyAnalysisOptions(dtdoPairwiseDist, true);
    EXPECT_TRUE(Contains(Dialog.Calls, "SetHasGroups(0)"));
}

TEST_F(AnalysisInfoTest, TheRelativeRateTestOffersTheTaxaToChooseFrom) {
    Info.MyOtuNames = {"A", "B", "C"};
    Info.ApplyAnalysisOptions(dtdoTajimaClockTest, true);
    EXPECT_TRUE(Contains(Dialog.Calls, "SetTaxaNames"));
    EXPECT_EQ(Dialog.TaxaNames, Info.MyOtuNames);
}

TEST_F(AnalysisInfoTest, CodonTestsOnNonCodingDataAreRefusedBeforeAnyDialog) {
    for (const TDistTreeDlgOption option : {dtdoSelectionZTest, dtdoSelectionExactTest}) {
        for (const TSnTokenCode kind : {snNucleotide, snProtein, snDistance}) {
            State.Kind = kind;
            try {
                Info.ApplyAnalysisOptions(option, true);
                ADD_FAILURE() << "no refusal";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Codon-based tests Of selection require coding sequences.");
                EXPECT_EQ(e.HelpContext(), 4505);
            }
        }
    }
    EXPECT_TRUE(Dialog.Calls.empty());
    EXPECT_TRUE(UI.Dialogs.empty()); // raised silently: the launcher shows it
    State.Kind = snNucleotide;
    State.Coding = true;
    EXPECT_FALSE(Info.ApplyAnalysisOptions(dtdoSelectionZTest, true));
    EXPECT_EQ(Dialog.ShowCount(), 1);
}

// ---- The options step with the switch off -------------------------------------

class ChosenOptions : public AnalysisInfoTest {
protected:
    TActiveTaxa Taxa{{{"A", "", false}, {"B", "", false}, {"C", "", false}, {"D", "", true}}};
    void SetUp() override {
        AnalysisInfoTest::SetUp();
        Dialog.Results = {mrOK};
    }
};

TEST_F(ChosenOptions, NeighbourJoiningOnNonCodingNucleotidesUsesAllNucleotideSites) {
    Dialog.CompleteDeletion = true;
    Dialog.Dist.AddType(gdOneNuc);
    Dialog.Summary = {"Gaps-Complete deletion"};
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    EXPECT_EQ(Info.MySubsetOpt.Bits,
              Bits({dsoCompleteDeletion, dsoDistMap, dsoUseNuc, dsoUseNonCod}));
    ASSERT_NE(Info.MyDistPack, nullptr);
    EXPECT_TRUE(Info.MyDistPack->HasDistType(gdPairwise));
    EXPECT_NE(Info.MyTreePack, nullptr);
    EXPECT_TRUE(Contains(Dialog.Calls, "SetNoOfTaxa(4)"));
    EXPECT_EQ(Info.AnalysisSummary->AnalysisOptions(),
              std::vector<std::string>{"Gaps=Complete deletion"});
}

TEST_F(ChosenOptions, TheInteriorBranchTestComputesTheDistanceOfEveryPair) {
    Dialog.CompleteDeletion = true;
    Dialog.Dist.AddType(gdOneNuc);
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoOLSInteriorBranchTest, false));
    ASSERT_NE(Info.MyDistPack, nullptr);
    EXPECT_TRUE(Info.MyDistPack->HasDistType(gdPairwise));
}

TEST_F(ChosenOptions, CodingDataTakeTheChosenCodonPositions) {
    State.Coding = true;
    Dialog.PartialDeletion = true;
    Dialog.Cutoff = 95;
    Dialog.CodonPositions = 1 | 2 | 8;
    Dialog.Dist.AddType(gdOneNuc);
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoPairwiseDist, false));
    EXPECT_EQ(Info.MySubsetOpt.Bits, Bits({dsoPartialDeletion, dsoDistMap, dsoUseNuc, dsoUse1stPos,
                                           dsoUse2ndPos, dsoUseNonCod}));
    EXPECT_EQ(Info.SiteCoverage(), 95);
    EXPECT_FALSE(Info.MyDistPack->HasDistType(gdPairwise));
}

TEST_F(ChosenOptions, TheSubsetOptionsKeepTheBitOfEachOrdinal) {
    Dialog.CompleteDeletion = true;
    Dialog.Dist.AddType(gdOneNuc);
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    // dsoUseNuc 0x1, dsoCompleteDeletion 0x8, dsoUseNonCod 0x100, dsoDistMap 0x4000
    EXPECT_EQ(Info.MySubsetOpt.Bits, 0x4109u);
    EXPECT_TRUE(Info.HasSubsetOption(dsoDistMap));
    EXPECT_FALSE(Info.HasSubsetOption(dsoUseAmino));
}

TEST_F(ChosenOptions, TheGlobalClockTestHasNoBootstrap) {
    Info.MyBootReps = 100;
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoMLClockTest, false));
    EXPECT_EQ(Info.ClockType, ctGlobal);
    EXPECT_EQ(Info.MyBootReps, 0);
}

TEST_F(ChosenOptions, TheLocalClockTakesLevelMergeAndReplicatesFromTheDialog) {
    Dialog.Stringency = 2;
    Dialog.Merge = true;
    Dialog.BootReps = 50;
    Dialog.Threads = 3;
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoMLClockTestLocal, false));
    EXPECT_EQ(Info.ClockType, ctLocal);
    EXPECT_EQ(Info.ClockLevel, clTwoStdErr);
    EXPECT_TRUE(Info.MergeRates);
    EXPECT_EQ(Info.MyBootReps, 50);
    EXPECT_EQ(Info.MyNumThreadsToUse, 3);
    EXPECT_EQ(Info.MySubsetOpt.Bits, Bits({dsoNoMap, dsoUseAmino}));
}

TEST_F(ChosenOptions, ParsimonyOnCodingDataWithoutNucleotideParsimonyUsesTranslatedCodons) {
    State.Coding = true;
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoMPTree, false));
    EXPECT_EQ(Info.MySubsetOpt.Bits, Bits({dsoParsimMap, dsoUseCodon, dsoUseAmino}));
}

TEST_F(ChosenOptions, TransversionParsimonyOnNucleotides) {
    Dialog.Tree.AddTreeType(ttTvParsim);
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoMPTree, false));
    EXPECT_EQ(Info.MySubsetOpt.Bits, Bits({dsoParsimMap, dsoUseNuc, dsoNucToTvParsim}));
}

TEST_F(ChosenOptions, ADistanceMatrixGetsNoSubsetOptionsAndNoDistancePack) {
    State.Kind = snDistance;
    Dialog.CompleteDeletion = true;
    Dialog.Tree.AddTreeType(ttUserTree);
    Dialog.Tree.SetTreeFile("/trees/user.nwk");
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    EXPECT_TRUE(Contains(Dialog.Calls, "SetIsDistance(1)"));
    EXPECT_EQ(Info.MySubsetOpt.Bits, 0u);
    EXPECT_EQ(Info.MyDistPack, nullptr);
    EXPECT_EQ(Info.UserTreeFile(), "/trees/user.nwk");
}

TEST_F(ChosenOptions, CancelTakesNothing) {
    Dialog.Results = {mrCancel};
    EXPECT_FALSE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    EXPECT_EQ(Info.MyTreePack, nullptr);
}

// The chosen options with a configuration folder of their own, where the
// usage statistics keep their counts.
class UsageOfChosenOptions : public ChosenOptions {
protected:
    void SetUp() override {
        ChosenOptions::SetUp();
        Dialog.CompleteDeletion = true;
        Dialog.Dist.AddType(gdOneNuc);
        Dialog.Summary = {"  Gaps/Missing Data Treatment     = Complete deletion",
                          "  Genetic Code Table               = Standard"};
    }
    void AllowUsageData(bool allowed) { Home.AllowUsageData(allowed); }
    std::string CountersFile() const { return Home.CountersFile(); }

    TUsageStatisticsHome Home;
};

TEST_F(UsageOfChosenOptions, AreCountedWhenTheUserAgreed) {
    AllowUsageData(true);
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    const std::string counts = ReadFile(CountersFile());
    EXPECT_NE(counts.find("\nGaps/Missing_Data_Treatment;;Complete_deletion=1\n"),
              std::string::npos)
        << counts;
    // The genetic code is one of the keys never counted.
    EXPECT_EQ(counts.find("Genetic"), std::string::npos) << counts;
    // A second analysis counts again.
    Dialog.Results = {mrOK};
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    EXPECT_NE(ReadFile(CountersFile()).find("Complete_deletion=2\n"), std::string::npos);
}

TEST_F(UsageOfChosenOptions, AreNotCountedWithoutTheUsersAgreement) {
    AllowUsageData(false);
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    EXPECT_FALSE(fs::exists(CountersFile()));
    SetPreferencesMenu(nullptr); // no agreement given at all
    Dialog.Results = {mrOK};
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    EXPECT_FALSE(fs::exists(CountersFile()));
}

TEST_F(UsageOfChosenOptions, AFailureToCountDoesNotStopTheAnalysis) {
    AllowUsageData(true);
    // The counters file cannot be read or written: a folder holds its name.
    fs::create_directories(CountersFile());
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoNJTree, false));
    EXPECT_TRUE(fs::is_directory(CountersFile()));
    EXPECT_EQ(Info.MySubsetOpt.Bits,
              Bits({dsoCompleteDeletion, dsoDistMap, dsoUseNuc, dsoUseNonCod}));
    EXPECT_NE(Info.MyDistPack, nullptr);
}

struct TLabelCase {
    bool Selected, Unlabelled;
    std::uint32_t LabelBits;
    std::optional<std::vector<std::string>> Used;
    std::string Caption;
    std::int32_t SubsetSites; // of the subset built from the chosen options
};

class LabelChoice : public ChosenOptions, public ::testing::WithParamInterface<TLabelCase> {};

TEST_P(LabelChoice, ReadsTheSitesToUse) {
    Taxa.AddSites({"MKVLAW", "MKVLAY", "MRVIAW", "MKVLGW"}, "_ab_ca", false);
    Dialog.SelectedLabels = GetParam().Selected;
    Dialog.UnlabelledSites = GetParam().Unlabelled;
    Dialog.CheckedLabels = "ca";
    Dialog.Dist.AddType(gdAmino);
    State.Kind = snProtein;
    ASSERT_TRUE(Info.ApplyAnalysisOptions(dtdoPairwiseDist, false));
    EXPECT_EQ(Info.MySubsetOpt.Bits, GetParam().LabelBits | Bits({dsoDistMap, dsoUseAmino}));
    EXPECT_EQ(Info.SiteLabelsCaption, GetParam().Caption);
    if (GetParam().Used) {
        ASSERT_NE(Info.MyLabelsUsed, nullptr);
        EXPECT_EQ(*Info.MyLabelsUsed, *GetParam().Used);
    } else {
        EXPECT_EQ(Info.MyLabelsUsed, nullptr);
    }

    // The chosen options build the subset as they stand.
    D_InputSeqData->PrepareDataSubset(Info.MySubsetOpt, Info.MySeqs, Info.MyIncludedOtus,
                                      Info.MyNoOfSeqs, Info.MyNoOfSites, Info.MyLabelsUsed.get(),
                                      Info.RecodeScheme(), Info.SiteCoverage());
    EXPECT_EQ(Info.MyNoOfSeqs, 4);
    EXPECT_EQ(Info.MySeqs.size(), 4u);
    EXPECT_EQ(Info.MyNoOfSites, GetParam().SubsetSites);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LabelChoice,
    ::testing::Values(TLabelCase{false, false, 0, std::nullopt, "", 6},
                      TLabelCase{false, true, Bits({dsoUseOnlyUnlabelledSites}), std::nullopt,
                                 "Unlabelled sites", 2},
                      // in the data's order, not the order they were ticked
                      TLabelCase{true, false, Bits({dsoUseOnlyLabelledSites}),
                                 std::vector<std::string>{"a", "c"}, "ac", 3}));

// ---- Taxa and groups ------------------------------------------------------------

struct TTaxaCase {
    TDistTreeDlgOption Option;
    std::vector<TTaxonSpec> Taxa;
    std::string Message; // empty: passes
};

class TaxaAndGroups : public AnalysisInfoTest, public ::testing::WithParamInterface<TTaxaCase> {};

TEST_P(TaxaAndGroups, ChecksGroupsAndTaxonCounts) {
    TActiveTaxa taxa(GetParam().Taxa);
    if (GetParam().Message.empty()) {
        EXPECT_NO_THROW(Info.PrepareTaxaAndGroups(GetParam().Option));
        EXPECT_TRUE(UI.Dialogs.empty());
        return;
    }
    try {
        Info.PrepareTaxaAndGroups(GetParam().Option);
        ADD_FAILURE() << "no refusal";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), ""); // shown first, then a quiet end
    }
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, GetParam().Message);
}

// "g1" and "G1" are one group.
const std::vector<TTaxonSpec> OneGroup = {{"a", "g1"}, {"b", "G1"}, {"c", "g1"}};
const std::vector<TTaxonSpec> TwoGroups = {{"a", "g1"}, {"b", "g2"}, {"c", "g1"}};
const std::vector<TTaxonSpec> NoGroups = {{"a"}, {"b"}, {"c"}};

INSTANTIATE_TEST_SUITE_P(
    Checks, TaxaAndGroups,
    ::testing::Values(
        TTaxaCase{dtdoBetweenGroupMean, OneGroup, "At least two groups must be defined."},
        TTaxaCase{dtdoBetweenGroupMean, TwoGroups, ""},
        TTaxaCase{dtdoNetGroupMean, OneGroup, "At least two groups must be defined."},
        TTaxaCase{dtdoWithinGroupMean, NoGroups, "At least one group must be defined."},
        TTaxaCase{dtdoSelectionZGpTest, NoGroups, "At least one group must be defined."},
        TTaxaCase{dtdoInterPopDiversity, OneGroup,
                  "At least two groups (subpopulations) must be defined."},
        TTaxaCase{dtdoAvgDiversityForEntirePop, NoGroups,
                  "At least one group must be defined to use this option.  If you wish to "
                  "calculate mean distance, please use the \"Overall mean...\" option in the "
                  "Distances menu."},
        TTaxaCase{dtdoMPTree, NoGroups, "At least 4 taxa are required"},
        TTaxaCase{dtdoNJTree, {{"a"}, {"b"}}, "At least 3 taxa are required"},
        TTaxaCase{dtdoRelTimeLS, {{"a"}, {"b"}}, ""},
        TTaxaCase{dtdoPairwiseDist, {{"a"}}, "At least 2 taxa are required"}));

TEST_F(AnalysisInfoTest, TaxaNamesGroupsAndOutgroupOfTheAnalysis) {
    TActiveTaxa taxa({{"Human", "apes"}, {"Mouse", ""}, {"Chimp", "Apes"}, {"Fish", "out", true}});
    TRuntimeProgress progress;
    Info.SetProgress(&progress);
    Info.PrepareTaxaAndGroups(dtdoPairwiseDist);
    EXPECT_EQ(Info.MyOtuNames, (std::vector<std::string>{"Human", "Mouse", "Chimp", "Fish"}));
    EXPECT_EQ(Info.MyGpNames, (std::vector<std::string>{"Human=apes", "Chimp=Apes", "Fish=out"}));
    EXPECT_EQ(Info.OutgroupMembers, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(Info.NoOfSeqs(), 4);
    EXPECT_TRUE(Info.MyGpIds.empty()); // not a group option
    EXPECT_TRUE(Info.OutgroupDefined());
    EXPECT_TRUE(Info.IngroupDefined());
    EXPECT_EQ(Info.NoOfTaxa(), 4);
    const auto& rows = progress.StatusRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), TRuntimeProgress::TRow{"No. of Taxa", "4"}),
              rows.end());
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [](const auto& r) { return r.first == "No. of Groups"; }),
              rows.end());
}

TEST_F(AnalysisInfoTest, AGroupOptionTakesOnlyTaxaWithGroupsAndNumbersTheGroups) {
    TActiveTaxa taxa({{"a", "x"}, {"b", ""}, {"c", "y"}, {"d", "X"}});
    Info.PrepareTaxaAndGroups(dtdoBetweenGroupMean);
    EXPECT_EQ(Info.MyOtuNames, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(Info.MyGpIds, (std::vector<std::int32_t>{0, 1, 0}));
}

TEST_F(AnalysisInfoTest, WithoutTaxaNeitherOutgroupNorIngroupIsDefined) {
    EXPECT_FALSE(Info.OutgroupDefined());
    EXPECT_FALSE(Info.IngroupDefined());
    EXPECT_EQ(Info.NoOfTaxa(), 0);
}

TEST_F(AnalysisInfoTest, WithoutTaxaOfItsOwnTheAnalysisCountsTheTaxaOfItsTreeList) {
    Info.MyOriTreeList = std::make_unique<TTreeList>();
    EXPECT_EQ(Info.NoOfTaxa(), 0); // a tree list without trees
    ASSERT_EQ(Info.MyOriTreeList->Add(std::make_unique<TTreeData>(5, false, false, false)),
              nullptr);
    EXPECT_EQ(Info.NoOfTaxa(), 5);
    // Taxa of its own come first.
    TActiveTaxa taxa({{"a"}, {"b"}, {"c"}});
    Info.PrepareTaxaAndGroups(dtdoNJTree);
    EXPECT_EQ(Info.NoOfTaxa(), 3);
}

TEST_F(AnalysisInfoTest, TheSelectedTestTaxaComeInTheDialogsOrder) {
    TActiveTaxa taxa({{"a"}, {"b"}, {"c"}, {"d"}});
    Info.PrepareTaxaAndGroups(dtdoTajimaClockTest);
    Dialog.TestTaxa = {2, 0, 3};
    std::vector<TOtuInfo*> chosen;
    Info.GetSelectedTestTaxa(chosen);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0]->Name, "c");
    EXPECT_EQ(chosen[1]->Name, "a");
    EXPECT_EQ(chosen[2]->Name, "d");
}

// ---- Groups file ---------------------------------------------------------------------

class GroupsFile : public AnalysisInfoTest {
protected:
    fs::path Folder = fs::temp_directory_path() / ("zelk_groups_" + std::to_string(::getpid()));
    void SetUp() override {
        AnalysisInfoTest::SetUp();
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Write(const std::string& text) {
        const fs::path file = Folder / "groups.txt";
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
};

TEST_F(GroupsFile, MarksTheOutgroupIgnoringCase) {
    EXPECT_TRUE(Info.LoadGroupsFile(DataDir + "groups_outgroup.txt", {"human", "Chimp", "Mouse"}));
    EXPECT_EQ(Info.OutgroupMembers, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Info.MyGpNames.size(), 3u);
}

TEST_F(GroupsFile, NoNamedTaxonFoundAnswersFalse) {
    EXPECT_FALSE(Info.LoadGroupsFile(DataDir + "groups_outgroup.txt", {"Mouse", "Rat"}));
    EXPECT_EQ(Info.OutgroupMembers, (std::vector<bool>{false, false}));
}

TEST_F(GroupsFile, AMissingFileIsNamedWithoutThePrefix) {
    const std::string name = (Folder / "none.txt").string();
    try {
        Info.LoadGroupsFile(name, {"a"});
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The specified groups file does not exist (" + name + ")");
    }
}

TEST_F(GroupsFile, BadContentsAreReportedWithThePrefix) {
    const std::string prefix = "An error occurred when loading the groups information: ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "no group information found"},
        {"a=x\n=outgroup\n", "Invalid group information - =outgroup"},
        {"a=x\nb= \n", "Invalid group information - b= "},
        {"a\n", "Invalid group information - a"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Info.LoadGroupsFile(Write(text), {"a"});
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), prefix + message);
        }
    }
}

// ---- User trees --------------------------------------------------------------------

class TScriptedTreeInput final : public ITreeInputForm {
public:
    struct TScript {
        bool Matches = true;
        TModalResult Result = mrCancel;
        int Shows = 0;
        std::vector<std::string> Names;
        std::string Opened;
    };
    explicit TScriptedTreeInput(TScript& script) : FScript(script) {}
    void SetOtuNames(const std::vector<std::string>& names) override { FScript.Names = names; }
    bool OpenTreeFile(const std::string& fileName) override {
        FScript.Opened = fileName;
        return FScript.Matches;
    }
    TModalResult ShowModal() override {
        ++FScript.Shows;
        return FScript.Result;
    }
    void GetTreeResult(std::string& tree, std::string& treeFileName) override {
        tree = "(A,(B,C));";
        treeFileName = FScript.Opened.empty() ? "chosen.nwk" : FScript.Opened;
    }

private:
    TScript& FScript;
};

// The data windows of a test: a scripted tree-input form, headless otherwise.
class TScriptedTreeWindows final : public THeadlessDataWindowFactory {
public:
    explicit TScriptedTreeWindows(TScriptedTreeInput::TScript& script) : FScript(script) {}
    std::unique_ptr<ITreeInputForm> CreateTreeInputForm() override {
        return std::make_unique<TScriptedTreeInput>(FScript);
    }

private:
    TScriptedTreeInput::TScript& FScript;
};

class UserTree : public AnalysisInfoTest {
protected:
    TScriptedTreeInput::TScript Script;
    TScriptedTreeWindows Windows{Script};
    std::optional<TPort<IDataWindowFactory>::TScoped> WindowsInstalled{
        std::in_place, DataWindowFactoryPort(), Windows};
    TActiveTaxa Taxa{{{"Human"}, {"Chimp"}, {"Gorilla"}}};
    void SetUp() override {
        AnalysisInfoTest::SetUp();
        Info.PrepareTaxaAndGroups(dtdoNJTree);
    }
};

TEST_F(UserTree, AMatchingFileIsAcceptedWithoutShowingTheWindow) {
    std::vector<std::string> names = {"old"};
    Info.MyTreePack = std::make_unique<TTreePack>();
    EXPECT_TRUE(Info.ChooseUserTree(dtdoNJTree, DataDir + "apes.nwk", nullptr, &names, ttNJ, true));
    EXPECT_EQ(Script.Shows, 0);
    EXPECT_EQ(names, Info.MyOtuNames);
    EXPECT_EQ(Script.Names, Info.MyOtuNames);
    EXPECT_EQ(Info.UserTreeFile(), DataDir + "apes.nwk");
    EXPECT_EQ(Info.MyTreePack->TreeFile(), DataDir + "apes.nwk");
    EXPECT_EQ(Info.MyUserNewickTree, "(A,(B,C));");
}

TEST_F(UserTree, OtherwiseTheUserChoosesInTheWindow) {
    Script.Matches = false;
    Script.Result = mrOK;
    EXPECT_TRUE(
        Info.ChooseUserTree(dtdoNJTree, DataDir + "apes.nwk", nullptr, nullptr, ttNJ, false));
    EXPECT_EQ(Script.Shows, 1);
    Script = {};
    Script.Result = mrCancel;
    EXPECT_FALSE(
        Info.ChooseUserTree(dtdoNJTree, DataDir + "missing.nwk", nullptr, nullptr, ttNJ, false));
    EXPECT_EQ(Script.Shows, 1);
    EXPECT_TRUE(Script.Opened.empty()); // a missing file is not loaded
}

TEST_F(UserTree, WithTheHeadlessTreeWindowNoTreeIsChosen) {
    WindowsInstalled.reset();
    Info.MyTreePack = std::make_unique<TTreePack>();
    EXPECT_FALSE(
        Info.ChooseUserTree(dtdoNJTree, DataDir + "apes.nwk", nullptr, nullptr, ttNJ, true));
    EXPECT_TRUE(UI.Dialogs.empty());
    EXPECT_EQ(Script.Shows, 0);
    EXPECT_EQ(Info.UserTreeFile(), "");
    EXPECT_EQ(Info.MyTreePack->TreeFile(), "");
    EXPECT_EQ(Info.MyUserNewickTree, "");
}

TEST_F(UserTree, LoadingAUserTreeFileChecksFileFormatAndTaxa) {
    const fs::path bad = fs::temp_directory_path() / "zelk_bad_tree.nwk";
    std::ofstream(bad) << "((A,B);";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {DataDir + "missing.nwk",
         "The Newick tree file could not be found. Please provide a valid Newick tree file."},
        {bad.string(), "The contents of the provided tree file do not conform to the Newick "
                       "Format standard. Please provide a valid Newick tree."},
    };
    for (const auto& [file, message] : cases) {
        UI.Dialogs.clear();
        EXPECT_FALSE(Info.LoadUserTreeFile(file, nullptr, Info.MyIncludedOtus));
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Text, message);
    }
    fs::remove(bad);

    UI.Dialogs.clear();
    Script.Matches = false;
    EXPECT_FALSE(Info.LoadUserTreeFile(DataDir + "apes.nwk", nullptr, Info.MyIncludedOtus));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "The taxa names in the provided Newick file do not match the expected taxa "
              "names. Please resolve the mismatches before executing this analysis.");

    Script.Matches = true;
    EXPECT_TRUE(Info.LoadUserTreeFile(DataDir + "apes.nwk", nullptr, Info.MyIncludedOtus));
    EXPECT_EQ(Info.UserTreeFile(), DataDir + "apes.nwk");
    EXPECT_EQ(Info.MyUserNewickTree, "(Human,(Chimp,Gorilla));\n");
}

// ---- Small parts -------------------------------------------------------------------

TEST(AnalysisSummary, KeepsOptionTextsOfExactlyTwoParts) {
    TAnalysisSummary summary;
    for (const char* text : {"Method-NJ", "No dash", "a-b-c", "Gaps-", "-"})
        summary.AddOptionPair(text);
    EXPECT_EQ(summary.AnalysisOptions(), (std::vector<std::string>{"Method=NJ", "Gaps=", "="}));
}

TEST(AnalysisInfo, GetAnalysisSettingReadsNameValueLines) {
    TAnalysisInfo info;
    info.AnalysisSettings = {"Model=JC", "Gaps=Pairwise=x"};
    EXPECT_EQ(info.GetAnalysisSetting("Gaps"), "Pairwise=x");
    EXPECT_EQ(info.GetAnalysisSetting("Missing"), "");
}

TEST(AnalysisInfo, StartsAsTheModelSays) {
    const TAnalysisInfo info;
    EXPECT_EQ(info.MyVoxSelection, 1);
    EXPECT_EQ(info.MyNumThreadsToUse, 1);
    EXPECT_EQ(info.ClockType, ctUnknown);
    EXPECT_EQ(info.ClockLevel, clUnknown);
    EXPECT_FALSE(info.OwnsOtuInfos);
    EXPECT_NE(info.AnalysisSummary, nullptr);
    EXPECT_EQ(info.Progress(), nullptr);
}

} // namespace

namespace {

TEST(AnalysisInfo, UpdateProgressShowsAtMostEvery300MsAndNeverStops) {
    TAnalysisInfo info;
    EXPECT_FALSE(info.UpdateProgress(10, "Computing")); // no reporter: nothing to show
    TRuntimeProgress progress;
    info.SetProgress(&progress);
    info.LastUpdateTime = std::chrono::steady_clock::now() - std::chrono::milliseconds(400);
    EXPECT_FALSE(info.UpdateProgress(50, "Computing"));
    EXPECT_FALSE(info.UpdateProgress(60, "Computing")); // too soon after the last one
    const auto& rows = progress.StatusRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), TRuntimeProgress::TRow{"Computing", "50"}),
              rows.end());
}

} // namespace

namespace {

struct TCounted {
    explicit TCounted(int& live) : Live(live) { ++Live; }
    ~TCounted() { --Live; }
    int& Live;
};

TEST(LateOwned, FreesWhatItHoldsAndHandsItOnWhenReleased) {
    int live = 0;
    {
        TLateOwned<TCounted> owner(std::make_unique<TCounted>(live));
        EXPECT_EQ(live, 1);
        owner = std::make_unique<TCounted>(live); // the first one goes
        EXPECT_EQ(live, 1);
        const std::unique_ptr<TCounted> taken = owner.release();
        EXPECT_FALSE(owner);
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0);
    TLateOwned<TCounted> empty;
    EXPECT_EQ(empty.get(), nullptr);
}

} // namespace

} // namespace zelk
