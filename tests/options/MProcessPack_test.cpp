/*
 * Checks TProcessPack, a request made of an ordered list of TProcessType values, "Name=Value"
 * settings and a few plain fields. The main part is a table that pairs requests with kinds of
 * active data: PerformAnalysis must reach one launcher with the right option code, raise a given
 * message or do nothing. The main-window state, the launchers, the dialogs and the distance
 * display are replaced by recording objects that have to be alive while the request runs. The
 * other tests cover the option code alone, the life of the progress reporter around the options
 * dialog, the readings of the settings, the key-value export, copying and the checksum helpers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/MainWindowState.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "options/IDistDataDisplay.h"
#include "options/MAnalysisInfo.h"
#include "options/MProcessPack.h"
#include "tests/support/ActiveDistData.h"
#include "tests/support/RecordingLaunchers.h"
#include "tests/support/RecordingProgressWindow.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/ScriptedPrefDlg.h"

namespace zelk {

namespace {

// The order matters: RowName uses the numeric value as an index into its own list of names.
enum class Data { None, Nucleotide, Coding, Protein, Distance };

// Installs a stored main-window state holding one kind of active data.
class ActiveData {
public:
    // The state is already installed when this body runs, and the switch then fills it in. Coding
    // data is nucleotide data with the coding flag set, not a data type of its own, and None
    // leaves the state as it was constructed.
    explicit ActiveData(Data AKind) {
        switch (AKind) {
        case Data::None:
            break;
        case Data::Nucleotide:
            FState.SetDataType(snNucleotide);
            break;
        case Data::Coding:
            FState.SetDataType(snNucleotide);
            FState.SetCodingFlag(true);
            break;
        case Data::Protein:
            FState.SetDataType(snProtein);
            break;
        case Data::Distance:
            FState.SetDataType(snDistance);
            break;
        }
    }
    TStoredMainWindowState& State() { return FState; }

private:
    // Has to stay above FInstalled, which refers to it: the port is released first on destruction,
    // and the state goes after it.
    TStoredMainWindowState FState;
    TPort<IMainWindowState>::TScoped FInstalled{MainWindowStatePort(), FState};
};

// Puts itself in the display port for its whole lifetime and keeps the kinds in the order they
// were asked for. Shown stands before the port member so that the list exists before the first
// call can arrive and is still there until the port is released.
class RecordingDistDisplay final : public IDistDataDisplay {
public:
    void ShowGroupMeans(TDistType AKind) override { Shown.push_back(AKind); }
    std::vector<TDistType> Shown;

private:
    TPort<IDistDataDisplay>::TScoped FInstalled{DistDataDisplayPort(), *this};
};

// Passes ppNone on like any other type, which lets a test build a request with a gap in it. More
// than 21 types would raise from AddProcessType.
TProcessPack RequestOf(std::initializer_list<TProcessType> ATypes) {
    TProcessPack p;
    for (const TProcessType t : ATypes)
        p.AddProcessType(t);
    return p;
}

// Turns the outcome of a call into text, so one comparison covers both a message and its absence.
// Other exception types are not caught and fail the test by themselves.
std::string ErrorOf(const std::function<void()>& ACall) {
    try {
        ACall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

// Ends with a space because the name of the offending process type is appended to it.
const char* const Statistical = "Unable to determine what Statistical Method to use to perform a ";
const char* const Unknown = "Unable to recognize type of Analysis.  Please check that your "
                            "Analysis Preferences has not been corrupted";
std::string Needs(const std::string& AKind) {
    return "ZELK needs " + AKind + " data to perform this analysis";
}

TEST(TProcessPack, NewRequestIsEmpty) {
    const TProcessPack p;
    EXPECT_EQ(p.NumEntries, 0);
    EXPECT_EQ(p.NumProcessTypes(), 0);
    // ContainsProcessType looks at all slots and the unused ones hold ppNone, while
    // ContainsProcessTypeInEntries stops at NumEntries. On an empty request the two therefore
    // disagree about ppNone.
    EXPECT_TRUE(p.ContainsProcessType(ppNone));
    EXPECT_FALSE(p.ContainsProcessTypeInEntries(ppNone));
    EXPECT_TRUE(p.Settings.empty());
    EXPECT_EQ(p.ProcessImageIndex, -1);
    EXPECT_EQ(p.ProcessParentImageIndex, -1);
    EXPECT_FALSE(p.ContainsCodingNuc);
    EXPECT_EQ(p.CalibrationWizard, nullptr);
}

TEST(TProcessPack, HoldsTypesInOrderWithTheirTokens) {
    const TProcessPack p = RequestOf({ppInfer, ppNJ});
    EXPECT_EQ(p.NumProcessTypes(), 2);
    EXPECT_EQ(p.ProcessTypes[0], ppInfer);
    EXPECT_EQ(p.ProcessTypes[1], ppNJ);
    EXPECT_FALSE(p.ContainsProcessType(ppML));
    EXPECT_FALSE(p.IsRelTimeBLens());
    EXPECT_TRUE(p.ContainsProcessTypeInEntries(ppNJ));
    std::string token;
    ProcessTypeToken(p.ProcessTypes[0], token);
    EXPECT_EQ(token, "infer");
    ProcessTypeToken(p.ProcessTypes[1], token);
    EXPECT_EQ(token, "NJ");
    ProcessTypeToken(ppMyVoxAncestInfer, token);
    EXPECT_EQ(token, "ancestral_seqs");
    // A caller that reuses its string keeps the former token here, so it has to clear the string
    // first if it must know that a type has none.
    ProcessTypeToken(ppCalTest, token); // no token: unchanged
    EXPECT_EQ(token, "ancestral_seqs");
}

TEST(TProcessPack, TwentySecondTypeIsRefusedAndNothingChanges) {
    TProcessPack p;
    // The same type is stored 21 times, so unlike TDistPack a request keeps duplicates.
    for (int i = 0; i < TProcessPack::MaxProcessTypes; ++i)
        p.AddProcessType(ppInfer);
    EXPECT_EQ(p.NumProcessTypes(), 21);
    // With every slot in use there is no ppNone left to find.
    EXPECT_FALSE(p.ContainsProcessType(ppNone));
    // The refusal comes before any change: the count is still 21 afterwards and ppML is nowhere in
    // the slots.
    EXPECT_THROW(p.AddProcessType(ppML), Exception);
    EXPECT_EQ(p.NumEntries, 21);
    EXPECT_FALSE(p.ContainsProcessType(ppML));
}

TEST(TProcessPack, FirstNoneEndsTheList) {
    // NumEntries counts the slots that were filled, 3 with the gap, while NumProcessTypes stops at
    // the first ppNone and gives 1. ContainsProcessType still finds ppNJ behind the gap, and the
    // debug lines list all three. The Quorix requests further down depend on such a gap, so the
    // two counts cannot stand in for each other.
    const TProcessPack p = RequestOf({ppInfer, ppNone, ppNJ});
    EXPECT_EQ(p.NumEntries, 3);
    EXPECT_EQ(p.NumProcessTypes(), 1);
    EXPECT_TRUE(p.ContainsProcessType(ppNJ));
    EXPECT_EQ(p.GetDebugStrings("MyName", "note"),
              (std::vector<std::string>{"TProcessPack=MyName", "Comment=note",
                                        "ProcessType[0]=ppInfer", "ProcessType[1]=ppNone",
                                        "ProcessType[2]=ppNJ", "ProcessImageIndex=-1",
                                        "ProcessParentImageIndex=-1", "CommonName="}));
}

TEST(TProcessPack, DataTestsFollowTheActiveData) {
    struct Row {
        Data Kind;
        bool Seq, Dist, Nuc, Coding, Amino;
        const char* KindName;
    };
    // Coding data passes the nucleotide test and the amino acid test as well, so code that must
    // tell it from plain nucleotides has to ask IsCodingData. Without active data every test is
    // false and the kind name is empty.
    const Row rows[] = {
        {Data::None, false, false, false, false, false, ""},
        {Data::Nucleotide, true, false, true, false, false, "nucleotide"},
        {Data::Coding, true, false, true, true, true, "coding"},
        {Data::Protein, true, false, false, false, true, "protein"},
        {Data::Distance, false, true, false, false, false, "distances"},
    };
    for (const Row& r : rows) {
        // Built anew in each pass, so the state of one row is uninstalled before the next one is
        // put in.
        const ActiveData data(r.Kind);
        SCOPED_TRACE(r.KindName);
        EXPECT_EQ(TProcessPack::HasSequenceData(), r.Seq);
        EXPECT_EQ(TProcessPack::HasDistanceData(), r.Dist);
        EXPECT_EQ(TProcessPack::IsNucleotideData(), r.Nuc);
        EXPECT_EQ(TProcessPack::IsCodingData(), r.Coding);
        EXPECT_EQ(TProcessPack::IsAminoAcidData(), r.Amino);
        EXPECT_EQ(TProcessPack::DataKindName(), r.KindName);
    }
}

TEST(TProcessPack, DefaultResultFileNameJoinsTokensAndDataKind) {
    {
        // Kept in its own block so that the nucleotide state is gone before the coding one is
        // installed.
        const ActiveData data(Data::Nucleotide);
        // An empty request gets the fixed name, without the data kind. The next line shows the
        // usual form: the tokens "infer" and "NJ" and the kind "nucleotide", joined by
        // underscores.
        EXPECT_EQ(TProcessPack().DefaultResultFileName(), "ZELK_result");
        EXPECT_EQ(RequestOf({ppInfer, ppNJ}).DefaultResultFileName(), "infer_NJ_nucleotide");
    }
    const ActiveData data(Data::Coding);
    EXPECT_EQ(RequestOf({ppAncSeq, ppML, ppPredictLivingSeq}).DefaultResultFileName(),
              "ancestral_seqs_ML_predict_living_seqs_coding");
    // Installed over the coding state, which is still alive, and takes effect because it came
    // last. The two are released in reverse order at the end of the test.
    const ActiveData dist(Data::Distance);
    EXPECT_EQ(RequestOf({ppDistEst, ppOverallMean}).DefaultResultFileName(),
              "distance_estimation_overall_mean_distances");
}

// ---- Dispatch -------------------------------------------------------------------------

struct DispatchRow {
    // Position matters: the first type names the analysis, and the following ones give the method,
    // the scope or a variant of it.
    std::vector<TProcessType> Types;
    Data Kind;
    const char* Launcher; // nullptr: no launcher call
    // Empty when no launcher is reached, and also for launchers that are handed no option code,
    // such as the Tajima tests.
    std::optional<TDistTreeDlgOption> Option;
    // An empty text together with a null launcher describes a request that ends quietly, with no
    // call and no message.
    std::string Error; // empty: no exception
};

class DispatchTable : public testing::TestWithParam<DispatchRow> {};

TEST_P(DispatchTable, ReachesTheLauncherOrRaises) {
    const DispatchRow& row = GetParam();
    // The state and the recording objects are made afresh for every row, so no call can leak from
    // one row into the next.
    const ActiveData data(row.Kind);
    TRecordingLaunchers launchers;
    RecordingDistDisplay display;
    TRecordingUI ui;
    TProcessPack p;
    for (const TProcessType t : row.Types)
        p.AddProcessType(t);
    // Set only to see that the launcher receives the caption of the request unchanged.
    p.CommonName = "caption";
    const std::string error = ErrorOf([&p] { p.PerformAnalysis(); });
    EXPECT_EQ(error, row.Error.empty() ? "(no exception)" : row.Error);
    if (row.Launcher == nullptr) {
        EXPECT_TRUE(launchers.Calls.empty());
    } else {
        // Must be the fatal form, because the next lines read element 0 and would go out of bounds
        // if nothing had been launched.
        ASSERT_EQ(launchers.Calls.size(), 1u);
        EXPECT_EQ(launchers.Calls[0].Launcher, row.Launcher);
        EXPECT_EQ(launchers.Calls[0].Option, row.Option);
        EXPECT_EQ(launchers.Calls[0].CommonName, "caption");
    }
    // Holds for all rows of the table, the failing ones too: errors leave as exceptions and not as
    // dialogs. The distance-matrix requests that do show something have tests of their own.
    EXPECT_TRUE(display.Shown.empty());
    EXPECT_TRUE(ui.Dialogs.empty());
}

constexpr const char* SeqTree = "ProcessSeqTreeCommand";
constexpr const char* DistTree = "ProcessDistTreeCommand";
constexpr const char* Parsim = "ProcessParsimTreeCommand";
constexpr const char* MLTree = "ProcessMLTreeCommand";
constexpr const char* Distance = "ProcessDistanceCommand";
constexpr const char* Disparity = "ProcessDisparityIndexCommand";
constexpr const char* MCL = "ProcessMCLCommands";

// The reaction to unsuitable data differs between requests, and callers see the difference.
// ppInfer with ppNJ takes sequences, falls back on distances and does nothing without data,
// whereas ppInfer with ppML is launched even then. Most other analyses raise a message that names
// the data they need. An unfit second type is named at the end of the message, and ppInfer alone
// reports ppNone, the content of the unused slot. Types that cannot start an analysis, such as
// ppNJ in first place, give the general text in Unknown.
const DispatchRow DispatchRows[] = {
    // Distance-method trees: sequence data, else distances, else nothing.
    {{ppInfer, ppNJ}, Data::Nucleotide, SeqTree, dtdoNJTree, ""},
    {{ppInfer, ppNJ}, Data::Distance, DistTree, dtdoNJTree, ""},
    {{ppInfer, ppNJ}, Data::None, nullptr, std::nullopt, ""},
    {{ppInfer, ppME}, Data::Protein, SeqTree, dtdoMETree, ""},
    {{ppInfer, ppME}, Data::Distance, DistTree, dtdoMETree, ""},
    {{ppInfer, ppUPGMA}, Data::Coding, SeqTree, dtdoUPGMATree, ""},
    {{ppInfer, ppUPGMA}, Data::Distance, DistTree, dtdoUPGMATree, ""},
    {{ppInfer, ppUPGMA}, Data::None, nullptr, std::nullopt, ""},
    {{ppInfer, ppMP}, Data::Nucleotide, Parsim, dtdoMPTree, ""},
    {{ppInfer, ppMP}, Data::Distance, nullptr, std::nullopt, ""},
    {{ppInfer, ppML}, Data::Nucleotide, MLTree, dtdoMLTree, ""},
    {{ppInfer, ppML}, Data::None, MLTree, dtdoMLTree, ""},
    {{ppInfer, ppOverallMean},
     Data::Nucleotide,
     nullptr,
     std::nullopt,
     std::string(Statistical) + "ppOverallMean"},
    {{ppInfer}, Data::Nucleotide, nullptr, std::nullopt, std::string(Statistical) + "ppNone"},
    // Selection and neutrality.
    {{ppZtest}, Data::Coding, Distance, dtdoSelectionZTest, ""},
    {{ppZtest}, Data::Nucleotide, nullptr, std::nullopt, Needs("Coding")},
    {{ppFisherExact}, Data::Coding, Distance, dtdoSelectionExactTest, ""},
    {{ppFisherExact}, Data::Protein, nullptr, std::nullopt, Needs("Coding")},
    {{ppTajimaNeutrality}, Data::Protein, "ProcessTajimaNeutralityTestCommand", std::nullopt, ""},
    {{ppTajimaNeutrality}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppEstimateSelectionCodons},
     Data::Coding,
     "ProcessCodonSelectionCommand",
     dtdoMLCodonOmega,
     ""},
    {{ppEstimateSelectionCodons}, Data::Nucleotide, nullptr, std::nullopt, Needs("Coding")},
    {{ppTajimaRelativeRate}, Data::Nucleotide, "ProcessTajimaClockTestCommand", std::nullopt, ""},
    {{ppTajimaRelativeRate}, Data::None, nullptr, std::nullopt, Needs("Sequence")},
    // Clocks and divergence times.
    {{ppMLClock}, Data::Nucleotide, MLTree, dtdoMLClockTest, ""},
    {{ppMLClock}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppMLClockLocal}, Data::Protein, MLTree, dtdoMLClockTestLocal, ""},
    {{ppMLClockLocal}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppRelTimeML}, Data::Nucleotide, "ProcessMLRelTimeCommand", dtdoRelTimeML, ""},
    {{ppRelTimeML}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppRelTimeBLens}, Data::None, "ProcessRelTimeBLensCommand", dtdoRelTimeBLens, ""},
    {{ppRelTimeLS, ppLeastSquares}, Data::Nucleotide, SeqTree, dtdoRelTimeLS, ""},
    {{ppRelTimeLS, ppLeastSquares}, Data::Distance, DistTree, dtdoRelTimeLS, ""},
    {{ppRelTimeLS, ppLeastSquares}, Data::None, nullptr, std::nullopt, Needs("Sequence")},
    // Ancestral sequences.
    {{ppAncSeq, ppML, ppPredictLivingSeq}, Data::Nucleotide, MLTree, dtdoMLPredictLivingSeq, ""},
    {{ppAncSeq, ppML, ppMyVoxAncestInfer}, Data::Nucleotide, MLTree, dtdoMLInferAncSeqMyVox, ""},
    {{ppAncSeq, ppML}, Data::Protein, MLTree, dtdoMLInferAncSeq, ""},
    {{ppAncSeq, ppML}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppAncSeq, ppMP, ppPredictLivingSeq}, Data::Nucleotide, Parsim, dtdoMPPredictLivingSeq, ""},
    {{ppAncSeq, ppMP, ppMyVoxAncestInfer}, Data::Nucleotide, Parsim, dtdoMPInferAncSeqMyVox, ""},
    {{ppAncSeq, ppMP}, Data::Nucleotide, Parsim, dtdoMPInferAncSeq, ""},
    {{ppAncSeq, ppMP}, Data::None, nullptr, std::nullopt, Needs("Sequence")},
    {{ppAncSeq, ppNJ},
     Data::Nucleotide,
     nullptr,
     std::nullopt,
     "Unable to determine what Statistical Method to use to perform an ppNJ"},
    // Models and rates.
    {{ppModelSelML}, Data::Nucleotide, MLTree, dtdoMLModelTest, ""},
    {{ppModelSelML}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppSubPatternEstML}, Data::Protein, MLTree, dtdoMLComputePattern, ""},
    {{ppSubPatternEstML}, Data::None, nullptr, std::nullopt, Needs("Sequence")},
    {{ppTsTvML}, Data::Coding, MLTree, dtdoMLTsTvBias, ""},
    {{ppTsTvML}, Data::Protein, nullptr, std::nullopt, Needs("Nucleotide")},
    {{ppEstRateVarAmongSitesML}, Data::Nucleotide, MLTree, dtdoMLGammRates, ""},
    {{ppEstRateVarAmongSitesML}, Data::Protein, MLTree, dtdoMLGammRates, ""},
    {{ppEstRateVarAmongSitesML}, Data::Distance, nullptr, std::nullopt, ""},
    {{ppSubPatternEstMCL}, Data::Nucleotide, MCL, dtdoMCLComputePattern, ""},
    {{ppSubPatternEstMCL}, Data::Protein, nullptr, std::nullopt, Needs("Nucleotide")},
    {{ppTsTvMCL}, Data::Nucleotide, MCL, dtdoMCLTsTvBias, ""},
    {{ppTsTvMCL}, Data::Distance, nullptr, std::nullopt, Needs("Nucleotide")},
    {{ppEstRateBySite}, Data::Protein, MLTree, dtdoMLInferSiteBySiteRates, ""},
    {{ppEstRateBySite}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppDistTestPatternHomo}, Data::Nucleotide, Disparity, dtdoDisparityIndexTest, ""},
    {{ppDistTestPatternHomo}, Data::None, nullptr, std::nullopt, Needs("Sequence")},
    {{ppEstCompDist}, Data::Protein, Disparity, dtdoCompositionDistance, ""},
    {{ppEstCompDist}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppEstDispIndex}, Data::Nucleotide, Disparity, dtdoDisparityIndex, ""},
    {{ppEstDispIndex}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    // Distances and diversity (the distance-data roads are tested below).
    {{ppDistEst, ppPairTaxa}, Data::Nucleotide, Distance, dtdoPairwiseDist, ""},
    {{ppDistEst, ppPairTaxa}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppDistEst, ppWithinGpAvg}, Data::Nucleotide, Distance, dtdoWithinGroupMean, ""},
    {{ppDistEst, ppWithinGpAvg}, Data::None, nullptr, std::nullopt, ""},
    {{ppDistEst, ppBetweenGpAvg}, Data::Protein, Distance, dtdoBetweenGroupMean, ""},
    {{ppDistEst, ppNetBetweenGpAvg}, Data::Coding, Distance, dtdoNetGroupMean, ""},
    {{ppDistEst, ppOverallMean}, Data::Nucleotide, Distance, dtdoOverallMean, ""},
    {{ppDistEst, ppOverallMean}, Data::None, nullptr, std::nullopt, ""},
    {{ppDistEst, ppAvgInSubPops}, Data::Nucleotide, Distance, dtdoAvgDiversityWithinSubPops, ""},
    {{ppDistEst, ppAvgInSubPops}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppDistEst, ppAvgOverallPops}, Data::Nucleotide, Distance, dtdoAvgDiversityForEntirePop, ""},
    {{ppDistEst, ppAvgOverallPops}, Data::None, nullptr, std::nullopt, Needs("Sequence")},
    {{ppDistEst, ppInterPopDiversity}, Data::Protein, Distance, dtdoInterPopDiversity, ""},
    {{ppDistEst, ppInterPopDiversity}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppDistEst, ppPorportionInterDiversity},
     Data::Nucleotide,
     Distance,
     dtdoPropOfInterPopDiversity,
     ""},
    {{ppDistEst, ppPorportionInterDiversity}, Data::None, nullptr, std::nullopt, Needs("Sequence")},
    {{ppDistEst, ppNJ},
     Data::Nucleotide,
     nullptr,
     std::nullopt,
     "Unable to determine what Scope to use to perform a ppNJ"},
    // User trees.
    {{ppAnalyzeUserTree, ppMP}, Data::None, Parsim, dtdoMPComputeUserTreeBLens, ""},
    {{ppAnalyzeUserTree, ppML}, Data::Nucleotide, MLTree, dtdoMLComputeUserTreeBLens, ""},
    {{ppAnalyzeUserTree, ppML}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    {{ppAnalyzeUserTree, ppLeastSquares}, Data::Protein, SeqTree, dtdoOLSComputeUserTreeBLens, ""},
    {{ppAnalyzeUserTree, ppLeastSquares},
     Data::Distance,
     DistTree,
     dtdoOLSComputeUserTreeBLens,
     ""},
    {{ppAnalyzeUserTree, ppLeastSquares}, Data::None, nullptr, std::nullopt, ""},
    {{ppAnalyzeUserTree, ppNone, ppQuorix},
     Data::Nucleotide,
     "ProcessQuorixCommand",
     std::nullopt,
     ""},
    {{ppAnalyzeUserTree, ppNone, ppQuorix},
     Data::Distance,
     nullptr,
     std::nullopt,
     "Quorix analysis requires sequence data."},
    {{ppAnalyzeUserTree, ppNJ},
     Data::Nucleotide,
     nullptr,
     std::nullopt,
     "Unable to determine which Statistical Method to use to ppNJ"},
    {{ppOLSInteriorBranchTest}, Data::Nucleotide, SeqTree, dtdoOLSInteriorBranchTest, ""},
    {{ppOLSInteriorBranchTest}, Data::Distance, nullptr, std::nullopt, Needs("Sequence")},
    // Not dispatched here.
    {{}, Data::Nucleotide, nullptr, std::nullopt, Unknown},
    {{ppNJ}, Data::Nucleotide, nullptr, std::nullopt, Unknown},
    {{ppOverallMean}, Data::Nucleotide, nullptr, std::nullopt, Unknown},
    {{ppLeastSquares}, Data::Nucleotide, nullptr, std::nullopt, Unknown},
    {{ppAlign}, Data::Nucleotide, nullptr, std::nullopt, Unknown},
    {{ppMuscle}, Data::Nucleotide, nullptr, std::nullopt, Unknown},
    {{ppCalTest}, Data::Nucleotide, nullptr, std::nullopt, Unknown},
};
// Leads with the index because test names must be unique. The second row becomes
// "1_ppInfer_ppNJ_Distance".
std::string RowName(const testing::TestParamInfo<DispatchRow>& AInfo) {
    // Has to list the names in the order of the Data enumerators, since the value is cast to an
    // index without a check.
    static const char* const kinds[] = {"None", "Nucleotide", "Coding", "Protein", "Distance"};
    std::string name = std::to_string(AInfo.index);
    for (const TProcessType t : AInfo.param.Types)
        name.append("_").append(EnumToName(t));
    return name + "_" + kinds[static_cast<int>(AInfo.param.Kind)];
}
INSTANTIATE_TEST_SUITE_P(TProcessPack, DispatchTable, testing::ValuesIn(DispatchRows), RowName);

TEST(TProcessPackDispatch, GroupMeansOfADistanceMatrixGoToTheDataWindow) {
    const ActiveData data(Data::Distance);
    TRecordingLaunchers launchers;
    RecordingDistDisplay display;
    // Each scope is a request of its own, while the display lives on across the loop and gathers
    // the three kinds in the order they were sent.
    for (const TProcessType scope : {ppWithinGpAvg, ppBetweenGpAvg, ppNetBetweenGpAvg})
        RequestOf({ppDistEst, scope}).PerformAnalysis();
    EXPECT_TRUE(launchers.Calls.empty());
    EXPECT_EQ(display.Shown,
              (std::vector<TDistType>{gdWithinGroupMean, gdBetweenGroupMean, gdNetGroupMean}));
}

TEST(TProcessPackDispatch, OverallMeanOfADistanceMatrixIsShownWithTenDecimals) {
    struct Row {
        double Mean;
        const char* Text;
    };
    // The third mean shows that the value is rounded before the tenth decimal: 12345.678901234567
    // becomes 12345.678901235 and is then filled up with a zero, where a plain print with ten
    // decimals would end in 2346. A mean of zero is shown like any other value.
    const Row rows[] = {{0.125, "0.1250000000"},
                        {1.0 / 3.0, "0.3333333333"},
                        {12345.678901234567, "12345.6789012350"},
                        {0.0, "0.0000000000"}};
    for (const Row& r : rows) {
        const ActiveData data(Data::Distance);
        TRecordingLaunchers launchers;
        // Supplies the mean that the request asks for; it has to be alive when PerformAnalysis
        // runs.
        const TActiveDistData distances(r.Mean);
        TRecordingUI ui;
        RequestOf({ppDistEst, ppOverallMean}).PerformAnalysis();
        // The recorder is new in every pass, so exactly one dialog is expected and element 0
        // belongs to this row.
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, std::string("The overall average is ") + r.Text);
        EXPECT_EQ(ui.Dialogs[0].Kind, mtInformation);
        EXPECT_EQ(ui.Dialogs[0].Buttons, mbOK);
        EXPECT_TRUE(launchers.Calls.empty());
    }
}

TEST(TProcessPackDispatch, QuorixSetsTheRunFlagEvenWithoutSequenceData) {
    // Lives outside the loop, so the count at the end covers both passes.
    TRecordingLaunchers launchers;
    for (const Data kind : {Data::Distance, Data::Nucleotide}) {
        const ActiveData data(kind);
        // IsQuorixRun is a global. It is cleared before each pass so that the true seen below must
        // come from this request and not from the one before.
        IsQuorixRun = false;
        TProcessPack p = RequestOf({ppAnalyzeUserTree, ppNone, ppQuorix});
        // The result is dropped on purpose. With distance data the request raises its message,
        // which the dispatch table checks, but the flag must already be set by then.
        ErrorOf([&p] { p.PerformAnalysis(); });
        EXPECT_TRUE(IsQuorixRun);
    }
    // One call for two requests: the distance pass raised before it reached a launcher, and only
    // the nucleotide pass got through.
    EXPECT_EQ(launchers.Calls.size(), 1u);
    // Puts the global back so that the tests that run later start without it.
    IsQuorixRun = false;
}

TEST(TProcessPackDispatch, MissingPortsAreErrorsNotSilence) {
    const ActiveData data(Data::Nucleotide);
    // The request and the data fit together, but no launchers are installed in this test. The call
    // has to raise; the wording of the message is left open.
    TProcessPack p = RequestOf({ppInfer, ppNJ});
    EXPECT_NE(ErrorOf([&p] { p.PerformAnalysis(); }), "(no exception)");
}

// ---- Option code without dispatch ----------------------------------------------------

TEST(TProcessPack, OptionCodeWithoutDataTests) {
    struct Row {
        std::vector<TProcessType> Types;
        TDistTreeDlgOption Option;
    };
    // The code comes from the types alone, with no state installed, and it is not always the one
    // used in the dispatch. ppMyVoxAncestInfer gives the ordinary ancestral option here, while the
    // launcher receives the MyVox one. The Tajima tests have a code although their launchers get
    // none, and ppAlign has one although PerformAnalysis refuses it. With ppAnalyzeUserTree a
    // ppQuorix in third place wins over ppLeastSquares and ppMuscle.
    const Row rows[] = {
        {{ppInfer, ppNJ}, dtdoNJTree},
        {{ppInfer, ppMP}, dtdoMPTree},
        {{ppTajimaNeutrality}, dtdoTajimaNeutralityTest},
        {{ppTajimaRelativeRate}, dtdoTajimaClockTest},
        {{ppEstimateSelectionCodons}, dtdoMLCodonOmega},
        {{ppAncSeq, ppML, ppMyVoxAncestInfer}, dtdoMLInferAncSeq},
        {{ppAncSeq, ppMP, ppMyVoxAncestInfer}, dtdoMPInferAncSeq},
        {{ppAncSeq, ppMP, ppPredictLivingSeq}, dtdoMPPredictLivingSeq},
        {{ppAnalyzeUserTree, ppLeastSquares}, dtdoOLSComputeUserTreeBLens},
        {{ppAnalyzeUserTree, ppLeastSquares, ppQuorix}, dtdoQuorix},
        {{ppAnalyzeUserTree, ppMuscle}, dtdoOLSComputeUserTreeBLens},
        {{ppAnalyzeUserTree, ppMuscle, ppQuorix}, dtdoQuorix},
        {{ppAnalyzeUserTree, ppMP}, dtdoMPComputeUserTreeBLens},
        {{ppDistEst, ppBetweenGpAvg}, dtdoBetweenGroupMean},
        {{ppDistEst, ppOverallMean}, dtdoOverallMean},
        {{ppRelTimeLS, ppLeastSquares}, dtdoRelTimeLS},
        {{ppEstRateVarAmongSitesML}, dtdoMLGammRates},
        {{ppAlign}, dtdoAlign},
        {{ppMuscle}, dtdoAlign},
    };
    for (const Row& r : rows) {
        TProcessPack p;
        for (const TProcessType t : r.Types)
            p.AddProcessType(t);
        // Compares the names and not the values, so a failure prints readable option names.
        EXPECT_EQ(EnumToName(p.DistTreeDlgOption()), EnumToName(r.Option))
            << EnumToName(r.Types[0]);
    }
    EXPECT_EQ(ErrorOf([] {
                  // PerformAnalysis accepts this request, but the option code needs a statistical
                  // method in second place and finds the gap there.
                  RequestOf({ppAnalyzeUserTree, ppNone, ppQuorix}).DistTreeDlgOption();
              }),
              "Unable to determine which Statistical Method to use to ppNone");
    EXPECT_EQ(ErrorOf([] { RequestOf({ppClustalW}).DistTreeDlgOption(); }), Unknown);
}

TEST(TProcessPack, ShowOptionsDialogRunsTheOptionsStepWithAReporterOfItsOwn) {
    ActiveData data(Data::Nucleotide);
    TScriptedPrefDlg dialog;
    TRecordingProgressWindows windows;
    // Kept as a named object because its address is compared inside the callback.
    TProcessPack request = RequestOf({ppInfer, ppNJ});
    // The first showing is answered with a retry, which brings the dialog up again, and the second
    // with OK. This makes the two showings counted below.
    dialog.Results = {mrRetry, mrOK};
    int shown = 0;
    // Runs while the dialog is up, the only time at which the reporter and its analysis info can
    // be seen. A failed ASSERT leaves just this callback and not the test.
    dialog.OnShow = [&] {
        ++shown;
        ASSERT_EQ(windows.Live, 1);
        const TAnalysisInfo* info = windows.Last->AnalysisInfo();
        ASSERT_NE(info, nullptr);
        // The info points at the request of the caller itself, not at a copy, so the request must
        // outlive the dialog.
        EXPECT_EQ(info->MyProcessPack, &request);
        EXPECT_EQ(info->Progress(), windows.Last);
    };
    // The prototyper switch is on in this edition: the step declines.
    EXPECT_FALSE(request.ShowOptionsDialog());
    // Both answers were used up, so the false result does not come from a dialog that was never
    // shown or was cancelled.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(dialog.Option, dtdoNJTree);
    EXPECT_EQ(dialog.Request, nullptr); // detached again
    // One reporter serves both showings; the retry does not make a second one.
    EXPECT_EQ(windows.Created, 1);
    EXPECT_EQ(windows.Live, 0); // the reporter was freed
}

TEST(TProcessPack, ShowOptionsDialogFreesWhatItMadeOnAnError) {
    TRecordingProgressWindows windows;
    TScriptedPrefDlg dialog;
    // No option code: refused before anything is made.
    EXPECT_EQ(ErrorOf([] { RequestOf({ppClustalW}).ShowOptionsDialog(); }), Unknown);
    // The option code is worked out first, so an unsupported request fails before a progress
    // window exists and there is nothing to free.
    EXPECT_EQ(windows.Created, 0);
    // A codon test on non-coding data: refused by the options step.
    ActiveData data(Data::Nucleotide);
    EXPECT_EQ(ErrorOf([] { RequestOf({ppZtest}).ShowOptionsDialog(); }),
              "Codon-based tests Of selection require coding sequences.");
    // This error comes later, after the reporter was made. One window created and none alive shows
    // that it is released on the way out, and the dialog was never opened.
    EXPECT_EQ(windows.Created, 1);
    EXPECT_EQ(windows.Live, 0);
    EXPECT_EQ(dialog.ShowCount(), 0);
}

TEST(TProcessPack, NeedsUserTreeFileByOptionCodeOrSetting) {
    // Decided by the option code: these requests work on a given tree whatever their settings say.
    EXPECT_TRUE(RequestOf({ppAncSeq, ppML}).NeedsUserTreeFile());
    EXPECT_TRUE(RequestOf({ppMLClock}).NeedsUserTreeFile());
    EXPECT_TRUE(RequestOf({ppAnalyzeUserTree, ppLeastSquares}).NeedsUserTreeFile());
    // The third type changes the option code and with it the answer; the same request without
    // ppPredictLivingSeq needs the file.
    EXPECT_FALSE(RequestOf({ppAncSeq, ppML, ppPredictLivingSeq}).NeedsUserTreeFile());
    TProcessPack nj = RequestOf({ppInfer, ppNJ});
    EXPECT_FALSE(nj.NeedsUserTreeFile());
    // A request that needs no tree by its code starts to need one through a setting. Two setting
    // names are looked at, this one and "Tree to Use", with the same value text.
    nj.SetSetting("Initial Tree for ML", "Use tree from file");
    EXPECT_TRUE(nj.NeedsUserTreeFile());
    TProcessPack me = RequestOf({ppInfer, ppME});
    me.AddSetting("Tree to Use=Use tree from file");
    EXPECT_TRUE(me.NeedsUserTreeFile());
}

// ---- Settings --------------------------------------------------------------------------

TEST(TProcessPack, SettingsStoreOneValuePerName) {
    TProcessPack p;
    p.SetSetting("Gaps", "Complete");
    // Split at the first equals sign only, so the name is "Model" and the value keeps its own sign
    // as "Kimura=2".
    p.AddSetting("Model=Kimura=2");
    // Replaces the value in place: "Gaps" stays the first line and no second one is added.
    p.SetSetting("Gaps", "Pairwise");
    EXPECT_EQ(p.Settings, (std::vector<std::string>{"Gaps=Pairwise", "Model=Kimura=2"}));
    EXPECT_EQ(p.SettingValue("Model"), "Kimura=2");
    // An absent name reads as empty text, so the value alone cannot tell it from a setting stored
    // with an empty value.
    EXPECT_EQ(p.SettingValue("Absent"), "");
}

TEST(TProcessPack, ClockSettingsReadings) {
    struct Row {
        std::vector<std::string> Lines;
        TClockLevel Level;
        std::int32_t LevelNumber;
        TClockType Type;
        bool Merge;
    };
    // The readings do not follow from one another. "Clock Stringency Type" is accepted for the
    // level but not for merging, which is why the two standard error row expects no merge. A
    // global clock sets the level number to 0 while the level itself stays at three standard
    // errors. An empty "Clock Type" reads as local, but a missing or unknown one as unknown. An
    // unrecognised "Clock Stringency" still merges, while the "All clocks" text does not.
    const Row rows[] = {
        {{}, clUnknown, -1, ctUnknown, false},
        {{"Clock Stringency=All clocks (do not merge clock rates)"},
         clNoStdErr,
         0,
         ctUnknown,
         false},
        {{"Clock Stringency=Many clocks (merge clock rates on 1 StdError)"},
         clOneStdErr,
         1,
         ctUnknown,
         true},
        {{"Clock Stringency Type=Few clocks (merge clock rates on 2 StdErrors)"},
         clTwoStdErr,
         2,
         ctUnknown,
         false},
        {{"Clock Stringency=Fewer clocks (merge clock rates on 3 StdErrors)"},
         clThreeStdErr,
         3,
         ctUnknown,
         true},
        {{"Clock Type=Global clocks",
          "Clock Stringency=Fewer clocks (merge clock rates on 3 StdErrors)"},
         clThreeStdErr,
         0,
         ctGlobal,
         true},
        {{"Clock Type="}, clUnknown, -1, ctLocal, false},
        {{"Clock Type=Other", "Clock Stringency=Other"}, clUnknown, -1, ctUnknown, true},
    };
    for (const Row& r : rows) {
        TProcessPack p;
        for (const std::string& line : r.Lines)
            p.AddSetting(line);
        SCOPED_TRACE(r.Lines.empty() ? "(none)" : r.Lines[0]);
        EXPECT_EQ(p.ClockLevel(), r.Level);
        EXPECT_EQ(p.ClockLevelNumber(), r.LevelNumber);
        EXPECT_EQ(p.ClockType(), r.Type);
        EXPECT_EQ(p.MergeRates(), r.Merge);
    }
}

TEST(TProcessPack, BootstrapAndSwapFilterReadings) {
    TProcessPack p;
    // Before the setting exists the swap filter gives -1, but the replication count raises: it has
    // no default to fall back on.
    EXPECT_EQ(p.BranchSwapFilter(), -1.0L);
    EXPECT_THROW(p.NumBootstrapReps(), Exception);
    // A text that is not in the list gives -1 like an empty one, and case counts: "Weak" is 4.0
    // and "weak" is not found. "None" is a listed text with a large value of its own, not the -1.
    // The numbers are exact in binary, so they can be compared with equality.
    const std::pair<const char*, long double> filters[] = {
        {"None", 2147483647.0L}, {"Very Strong", 2.5L}, {"Strong", 3.0L}, {"Moderate", 3.5L},
        {"Weak", 4.0L},          {"Very Weak", 4.5L},   {"", -1.0L},      {"weak", -1.0L}};
    for (const auto& [text, value] : filters) {
        p.SetSetting("Branch Swap Filter", text);
        EXPECT_EQ(p.BranchSwapFilter(), value) << text;
    }
    p.SetSetting("No. of Bootstrap Replications", "Not Applicable");
    // "Not Applicable" is the one text that counts as zero replications. "5x" raises instead of
    // being read as 5.
    EXPECT_EQ(p.NumBootstrapReps(), 0);
    p.SetSetting("No. of Bootstrap Replications", "500");
    EXPECT_EQ(p.NumBootstrapReps(), 500);
    p.SetSetting("No. of Bootstrap Replications", "5x");
    EXPECT_THROW(p.NumBootstrapReps(), Exception);
    p.SetSetting("Calibrations File (optional)", "cal.txt");
    EXPECT_EQ(p.CalibrationFileSetting(), "cal.txt");
}

// ---- Writers, copy, CRC ----------------------------------------------------------------

TEST(TProcessPack, KeyValueLinesDescribeTheRequest) {
    const ActiveData data(Data::Coding);
    TProcessPack p = RequestOf({ppInfer, ppNJ});
    // Set by hand, because the containsCodingNuc line is written from this field of the request.
    p.ContainsCodingNuc = true;
    p.AddSetting("Gaps=Complete");
    // This setting and the next one must not appear in the output: the one named "Alignment Info"
    // once the blanks around it are taken off, the other because nothing is left of its name. Only
    // "Gaps=Complete" is expected under the analysis settings.
    p.AddSetting(" Alignment Info =x");
    p.AddSetting("  =y");
    // Coding data is written as snNucleotide, and the coding flag has its own line. The spelling
    // is mixed and pinned as it is: "True" for the flag but "true" behind each process type.
    const std::vector<std::string> expected{"[ ZELKinfo ]",
                                            "ver=0",
                                            "[ DataSettings ]",
                                            "datatype=snNucleotide",
                                            "containsCodingNuc=True",
                                            "missingBaseSymbol=?",
                                            "identicalBaseSymbol=.",
                                            "gapSymbol=-",
                                            "[ ProcessTypes ]",
                                            "ppInfer=true",
                                            "ppNJ=true",
                                            "[ AnalysisSettings ]",
                                            "Gaps=Complete"};
    EXPECT_EQ(p.KeyValueLines(), expected);

    const ActiveData protein(Data::Protein);
    const std::vector<std::string> lines = p.KeyValueLines();
    EXPECT_EQ(lines[3], "datatype=snProtein");
    // For protein data the containsCodingNuc line is left out even though the field is still set,
    // so the symbol lines move up by one.
    EXPECT_EQ(lines[4], "missingBaseSymbol=?");

    const std::string file = testing::TempDir() + "processpack_keyvalue.txt";
    ASSERT_TRUE(p.SaveKeyValueFile(file));
    // Opened as binary so that the line ends are seen as they were written: a single line feed on
    // every platform.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().substr(0, 25), "[ ZELKinfo ]\nver=0\n[ Data");
    std::remove(file.c_str());
    // Uses the name of the file just removed as if it were a folder, so the file cannot be
    // created. The failure comes back as false and not as an exception.
    EXPECT_FALSE(p.SaveKeyValueFile(file + "/not/a/folder/x.txt"));
}

TEST(TProcessPack, AssignCopiesAllButGroupsFileAndWizard) {
    TProcessPack source = RequestOf({ppRelTimeBLens, ppNJ});
    source.SetSetting("a", "1");
    source.CalibrationFile = "cal";
    source.GroupsFile = "groups";
    source.ProcessImageIndex = 3;
    source.ProcessParentImageIndex = 4;
    source.CommonName = "name";
    source.ContainsCodingNuc = true;
    source.MyVoxSelection = 7;
    // Serves only as a non-null value to show that the pointer is not copied. It does not point at
    // a wizard and must never be followed.
    source.CalibrationWizard = reinterpret_cast<TCalibrationWizard*>(&source);
    TProcessPack copy;
    copy.Assign(source);
    EXPECT_EQ(copy.NumEntries, 2);
    EXPECT_TRUE(copy.IsRelTimeBLens());
    EXPECT_EQ(copy.Settings, source.Settings);
    EXPECT_EQ(copy.CalibrationFile, "cal");
    // The groups file and the wizard keep the values of a new request; a caller that needs them in
    // the copy has to set them itself.
    EXPECT_EQ(copy.GroupsFile, "");
    EXPECT_EQ(copy.ProcessImageIndex, 3);
    EXPECT_EQ(copy.ProcessParentImageIndex, 4);
    EXPECT_EQ(copy.CommonName, "name");
    EXPECT_TRUE(copy.ContainsCodingNuc);
    EXPECT_EQ(copy.MyVoxSelection, 7);
    EXPECT_EQ(copy.CalibrationWizard, nullptr);
}

TEST(TProcessPack, DataTypeNames) {
    // Static and given the type directly, so no main-window state is needed. The words are the
    // same as those from DataKindName.
    EXPECT_EQ(TProcessPack::DataTypeName(dtNucleotide), "nucleotide");
    EXPECT_EQ(TProcessPack::DataTypeName(dtCodingNucleotide), "coding");
    EXPECT_EQ(TProcessPack::DataTypeName(dtProtein), "protein");
    EXPECT_EQ(TProcessPack::DataTypeName(dtDistance), "distances");
}

TEST(TProcessPack, Crc32AndHexText) {
    const std::string check = "123456789";
    // The digits 1 to 9 are the customary check input for CRC-32, and 0xCBF43926 is its well-known
    // result. It would change if the polynomial, the bit order or the final inversion did.
    EXPECT_EQ(Crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
              0xCBF43926u);
    // An empty span is valid input and gives 0, so no length check is needed before the call.
    EXPECT_EQ(Crc32({}), 0u);
    EXPECT_EQ(WordToHex(0xBEEF), "BEEF");
    // Short values are padded with zeros to four digits, and the letters are upper case.
    EXPECT_EQ(WordToHex(0x0A), "000A");
    EXPECT_EQ(LongWordToHex(0xCBF43926u), "CBF43926");
}

} // namespace

} // namespace zelk
