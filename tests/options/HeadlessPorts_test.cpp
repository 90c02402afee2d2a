// The ports of the option model with nothing installed: a request ends in an
// error naming what is missing, and filling the absent dialog is harmless.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "core/ZelkUtils_NV.h"
#include "options/IAnalysisLaunchers.h"
#include "options/IAnalysisPrefDlg.h"
#include "options/IDistDataDisplay.h"
#include "options/MAnalysisInfo.h"
#include "options/MProcessPack.h"
#include "tests/support/LaunchFixtures.h"

namespace zelk {

namespace {

struct TMissingCase {
    const char* Name;
    std::function<void(TProcessPack&)> Call;
    const char* Message;
};

void PrintTo(const TMissingCase& c, std::ostream* os) {
    *os << c.Name;
}

const char* const NoLaunchers = "The analysis launchers are not installed";
const char* const NoDialog = "The analysis preferences dialog is not available.";

class MissingPort : public ::testing::TestWithParam<TMissingCase> {};

TEST_P(MissingPort, RaisesAnErrorNamingWhatIsMissing) {
    ASSERT_FALSE(AnalysisLaunchersPort().IsInstalled());
    ASSERT_FALSE(AnalysisPrefDlgPort().IsInstalled());
    ASSERT_FALSE(DistDataDisplayPort().IsInstalled());
    TProcessPack request;
    try {
        GetParam().Call(request);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Uninstalled, MissingPort,
    ::testing::Values(
        TMissingCase{
            "SeqTreeLauncher",
            [](TProcessPack& r) { AnalysisLaunchers().ProcessSeqTreeCommand(dtdoNJTree, r); },
            NoLaunchers},
        TMissingCase{"CodonSelectionLauncher",
                     [](TProcessPack& r) {
                         AnalysisLaunchers().ProcessCodonSelectionCommand(dtdoSelectionZTest, "Z",
                                                                          r);
                     },
                     NoLaunchers},
        TMissingCase{"QuorixLauncher",
                     [](TProcessPack& r) { AnalysisLaunchers().ProcessQuorixCommand(r); },
                     NoLaunchers},
        TMissingCase{"GroupMeans",
                     [](TProcessPack&) { DistDataDisplay().ShowGroupMeans(gdWithinGroupMean); },
                     "The distance data display is not installed"},
        TMissingCase{"ShowingTheDialog", [](TProcessPack&) { AnalysisPrefDlg().ShowModal(); },
                     NoDialog},
        TMissingCase{"ReadingAChoice",
                     [](TProcessPack&) { (void)AnalysisPrefDlg().BootstrapReplicates(); },
                     NoDialog},
        TMissingCase{"TheOptionsStep",
                     [](TProcessPack& r) {
                         const TTestMainWindowState state;
                         TAnalysisInfo info;
                         info.MyProcessPack = &r;
                         info.ApplyAnalysisOptions(dtdoNJTree, true);
                     },
                     NoDialog}),
    [](const ::testing::TestParamInfo<TMissingCase>& info) { return info.param.Name; });

TEST(MissingPrefDlg, FillingItIsHarmless) {
    IAnalysisPrefDlg& dialog = AnalysisPrefDlg();
    TProcessPack request;
    EXPECT_NO_THROW({
        dialog.SetAnalysisOption(dtdoNJTree);
        dialog.SetProcessPack(&request);
        dialog.SetHasLabels(true);
        dialog.AddLabel('a');
        dialog.SetProcessPack(nullptr);
    });
    EXPECT_FALSE(dialog.HasLabels());
}

} // namespace

} // namespace zelk
