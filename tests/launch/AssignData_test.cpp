// Values from the objects the result code hands to a caption: each class by
// its own name, its properties in their text forms, and conditions on them
// compared as integers, numbers or enumeration positions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/MD_InputDistData.h"
#include "options/MAnalysisInfo.h"
#include "results/MDisplayMatrix.h"
#include "results/MLegendGenerator.h"
#include "results/ResultWindows.h"
#include "tests/results/LegendFixture.h"

namespace zelk {

namespace {

// Make is a function and not an object because the cases are built before the tests start and are
// copied by the test library, which a unique_ptr would not allow. Body leaves out the disclaimer,
// which the test appends.
struct TObjectCase {
    std::string Name;
    std::function<std::unique_ptr<IPropertyReader>()> Make;
    std::string Template;
    std::string Body;
};

// GoogleTest finds this by the namespace of its argument; without it a failing case would be
// printed as raw bytes.
void PrintTo(const TObjectCase& c, std::ostream* out) {
    *out << c.Name;
}

std::unique_ptr<IPropertyReader> DistPack() {
    auto pack = std::make_unique<TDistPack>();
    for (const TDistType t : {gdOneNuc, gdPairwise, gdKimura2para, gdGamma, gdBootstrapVar})
        pack->AddType(t);
    pack->SetGammaParameter(0.75);
    pack->SetBootReps(500);
    return pack;
}

// The search factor is not set here, so the -1 in the expected text also fixes its default.
std::unique_ptr<IPropertyReader> TreePack() {
    auto pack = std::make_unique<TTreePack>();
    pack->AddTreeType(ttNJ);
    pack->AddTreeType(ttBootstrap);
    pack->SetBootReps(100);
    return pack;
}

// Members and properties differ in name: MyUsrOperation is read as InitialUsrOperation, and
// MolClockTest as MolecularClockTest.
std::unique_ptr<IPropertyReader> Analysis() {
    auto info = std::make_unique<TAnalysisInfo>();
    info->MyNoOfSeqs = 12;
    info->MyNoOfSites = 345;
    info->MyUsrOperation = dtdoMLClockTest;
    info->MolClockTest = "0.0042";
    info->ClockLevel = clTwoStdErr;
    return info;
}

std::unique_ptr<IPropertyReader> QuorixAnalysis() {
    auto info = std::make_unique<TQuorixAnalysisInfo>();
    info->QuorixTargetName = "query";
    info->MyNoOfSeqs = 7;
    return info;
}

// One MissingDistance among the values is enough for HasInvalidData to be True.
std::unique_ptr<IPropertyReader> Matrix() {
    auto model = std::make_unique<TD_DisplayMatrix>();
    model->Values = {0.1, MissingDistance};
    return model;
}

// The class made here has another name than the one the template uses, TDisplayMatrixDlg.
std::unique_ptr<IPropertyReader> Window() {
    auto window = std::make_unique<TStoredDisplayMatrixDlg>();
    window->SetCaption("Z7: Pairwise Distances (nuc.zlk)");
    return window;
}

// Each condition that holds adds its letter to the end of the line. In the tree pack case 100 > 99
// holds for integers but would fail for texts, as "1" sorts before "9". A condition on a class
// that was not assigned is false, so "other" does not appear, and a plain tag of such a class
// leaves nothing, as in "[]".
const TObjectCase ObjectCases[] = {
    {"DistancePack", DistPack,
     "{TDistPack.Acronym}|{TDistPack.BootReps}|{TDistPack.GammaParameter}|"
     "{TDistPack.ComputeGammaParameter}|{TDistPack.DistModel}|{TDistPack.VarType}|"
     "{if TDistPack.GammaParameter < 1.5}f{endif}{if TDistPack.BootReps > 499}i{endif}"
     "{if TDistPack.DistModel > gdJukesCantor}e{endif}{if TDistPack.DistModel < "
     "gdJukesCantor}x{endif}"
     "{if TTreePack.BootReps > 1}other{endif}\n",
     "d|500|0.75|True|gdKimura2para|gdBootstrapVar|fie\n"},
    {"TreePack", TreePack,
     "{TTreePack.NameAcronym}|{TTreePack.BootReps}|{TTreePack.TestType}|{TTreePack.SearchFactor}|"
     "{if TTreePack.BootReps > 99}i{endif}{if TTreePack.TestType < ttCPTest}e{endif}"
     "{if TTreePack.SearchFactor < 0}f{endif}\n",
     "NJ|100|ttBootstrap|-1|ief\n"},
    {"AnalysisInformation", Analysis,
     "{TAnalysisInfo.NoOfSeqs}|{TAnalysisInfo.InitialUsrOperation}|{TAnalysisInfo.ClockLevel}|"
     "{TAnalysisInfo.MolecularClockTest}|{if TAnalysisInfo.MolecularClockTest < 0.05}f{endif}"
     "{if TAnalysisInfo.ClockLevel > clOneStdErr}e{endif}{if TAnalysisInfo.NoOfSites > "
     "344}i{endif}\n",
     "12|dtdoMLClockTest|clTwoStdErr|0.0042|fei\n"},
    {"QuorixAnalysisByItsOwnName", QuorixAnalysis,
     "{TQuorixAnalysisInfo.QuorixTargetName}|{TQuorixAnalysisInfo.NoOfSeqs}|"
     "[{TAnalysisInfo.NoOfSeqs}]\n",
     "query|7|[]\n"},
    {"DisplayMatrixModel", Matrix,
     "{TD_DisplayMatrix.HasInvalidData}|{TD_DisplayMatrix.isDataLowerLeft}\n", "True|True\n"},
    {"DisplayMatrixWindow", Window, "{TDisplayMatrixDlg.Caption}\n",
     "Z7: Pairwise Distances (nuc.zlk)\n"},
};

// The parameter is added in a class of its own because LegendTest is also used without one, by the
// TEST_F below.
class AssignDataOf : public LegendTest, public ::testing::WithParamInterface<TObjectCase> {};

TEST_P(AssignDataOf, GivesItsPropertiesUnderItsClassName) {
    const TObjectCase& c = GetParam();
    UsePlainFiles();
    WriteTemplate("object.htm", c.Template);
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("object.htm"));
    const std::unique_ptr<IPropertyReader> object = c.Make();
    generator.AssignData(*object);
    EXPECT_EQ(generator.GenerateLegend(), c.Body + "[disclaimer]\n");
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

// The case names become parts of test names and so must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Classes, AssignDataOf, ::testing::ValuesIn(ObjectCases),
                         [](const auto& info) { return info.param.Name; });

// The property that needs the packs reports one dialog and leaves its tag empty, while the other
// tag of the same object is still filled with 3.
TEST_F(LegendTest, AnAnalysisWithoutPacksFailsItsAminoAcidTestAndSaysSo) {
    UsePlainFiles();
    WriteTemplate("t.htm", "{TAnalysisInfo.NoOfSeqs}{TAnalysisInfo.isAminoAcid}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    TAnalysisInfo info;
    info.MyNoOfSeqs = 3;
    generator.AssignData(info);
    // This has to stop the test on failure, since the next line reads the first dialog.
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "AnalysisInfo is missing packs");
    EXPECT_EQ(generator.GenerateLegend(), "3\n[disclaimer]\n");
}

} // namespace

} // namespace zelk
