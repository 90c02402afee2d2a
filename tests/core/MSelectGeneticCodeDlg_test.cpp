/*
 * Drives the genetic code dialog without a display, changing its selection by index or by name and
 * reading back the name, table and check marks that follow from it. The modal run goes through a
 * replaceable window factory, so a test can act as the user by changing the dialog inside the
 * factory's callback.
 */
#include <gtest/gtest.h>

#include "core/CodeTables.h"
#include "core/MDataWindows.h"
#include "core/MSelectGeneticCodeDlg.h"
#include "core/ZelkUtils_NV.h"
#include "tests/core/PrivateFolderFixture.h"

namespace zelk {

namespace {

using SelectGeneticCodeDlgTest = PrivateFolderTest;

TEST_F(SelectGeneticCodeDlgTest, StartsWithTheFileTablesAndTheFirstSelected) {
    const TSelectGeneticCodeDlg dlg;
    ASSERT_EQ(dlg.Count(), GetCodeTableCount());
    EXPECT_EQ(dlg.CodeSelection(), 0);
    EXPECT_EQ(dlg.CodeTableName(), "Standard");
    EXPECT_EQ(dlg.CodeTable(), StandardCodeTable());
    EXPECT_EQ(dlg.BaseOrder(), "UCAG");
    EXPECT_NE(dlg.Caption().find(": Select Genetic Code"), std::string::npos);
}

TEST_F(SelectGeneticCodeDlgTest, NamesMatchWithBlanksAsUnderscoresAndAnyCase) {
    for (const char* name :
         {"vertebrate mitochondrial", " Vertebrate_Mitochondrial ", "VERTEBRATE MITOCHONDRIAL"}) {
        TSelectGeneticCodeDlg dlg;
        dlg.SetCodeTableName(name);
        EXPECT_EQ(dlg.CodeTableName(), "Vertebrate Mitochondrial") << name;
        EXPECT_EQ(dlg.CodeTable(), GetCodeTable(1));
        EXPECT_TRUE(dlg.Checked(1));
        EXPECT_FALSE(dlg.Checked(0));
    }
}

TEST_F(SelectGeneticCodeDlgTest, UnknownNameRaisesAndKeepsTheSelection) {
    TSelectGeneticCodeDlg dlg;
    // Moves off entry 0 first. Otherwise a failed lookup that reset the selection to its initial
    // value would look like one that kept it.
    dlg.SetCodeTableName("Yeast Mitochondrial");
    const std::int32_t before = dlg.CodeSelection();
    try {
        dlg.SetCodeTableName("Martian");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Code Table : Martian was not found.");
    }
    EXPECT_EQ(dlg.CodeSelection(), before);
}

TEST_F(SelectGeneticCodeDlgTest, ShowModalGoesThroughTheInstalledFactory) {
    class TPicker final : public THeadlessDataWindowFactory {
    public:
        TModalResult ShowSelectGeneticCodeDlg(TSelectGeneticCodeDlg& dlg) override {
            dlg.SetCodeSelection(2);
            return mrOK;
        }
    } picker;
    TSelectGeneticCodeDlg dlg;
    EXPECT_EQ(dlg.ShowModal(), mrCancel); // headless
    {
        // The result is held in a named variable so that the installation lasts through the
        // ShowModal call below; picker is declared earlier and so outlives it.
        const auto installed = DataWindowFactoryPort().Scoped(picker);
        EXPECT_EQ(dlg.ShowModal(), mrOK);
    }
    EXPECT_EQ(dlg.CodeTableName(), GetCodeTableName(2));
}

} // namespace

} // namespace zelk
