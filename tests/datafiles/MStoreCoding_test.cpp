/*
 * Exercises the two steps that settle whether stored sequence data are protein-coding: the yes/no
 * question, which sets the flag on the domain, and the choice of a genetic code, which starts from
 * that flag. Each test begins with a fresh nine-site domain, sets the flag by hand or by a
 * scripted answer, and then looks at the returned choice, the domains and the number of dialogs
 * opened.
 */
#include <gtest/gtest.h>

#include "core/CodeTables.h"
#include "core/MDomainInfo.h"
#include "datafiles/MStoreActiveData.h"
#include "tests/datafiles/OpenDataFixture.h"

namespace zelk {

namespace {

class StoreCodingTest : public OpenDataTest {
protected:
    void SetUp() override {
        OpenDataTest::SetUp();
        BuildSingleDomain(9, Marks, Domains);
    }
    // Looks the domain up at each call, so it stays right after a test rebuilds the tables.
    TDomainInfo& Data() const { return *Domains->Items(0); }
    std::unique_ptr<TAllSiteDomainMark> Marks;
    std::unique_ptr<TAllDomainInfo> Domains;
};

TEST_F(StoreCodingTest, OneDataDomainCoversEverySite) {
    ASSERT_EQ(Domains->Count(), 1);
    EXPECT_EQ(Data().Name, "Data");
    EXPECT_EQ(Data().FromSite, 0);
    // Site bounds count from 0 and include both ends, so nine sites run from 0 to 8.
    EXPECT_EQ(Data().ToSite, 8);
    EXPECT_FALSE(Data().IsCoding);
    for (std::int32_t site = 0; site < 9; ++site)
        EXPECT_EQ(Marks->Items(site), &Data());
}

TEST_F(StoreCodingTest, OnlyYesMakesTheDataCoding) {
    const struct {
        TModalResult Answer;
        bool Coding;
    } cases[] = {{mrYes, true}, {mrNo, false}, {mrCancel, false}};
    for (const auto& c : cases) {
        // Rebuilding both tables keeps the flag set by the mrYes case from leaking into the mrNo
        // and mrCancel cases.
        BuildSingleDomain(9, Marks, Domains);
        UI.Answers = {c.Answer};
        AskCodingQuestion(*Marks);
        EXPECT_EQ(Data().IsCoding, c.Coding) << c.Answer;
        EXPECT_EQ(Marks->HasCodingDomain(), c.Coding);
        if (c.Coding) {
            EXPECT_EQ(Data().CodonStart, 0);
        }
    }
    EXPECT_EQ(UI.Dialogs.back().Text, "Protein-coding nucleotide sequence data?");
}

TEST_F(StoreCodingTest, NonCodingDataNeedNoGeneticCode) {
    for (const bool isNuc : {true, false}) {
        Data().IsCoding = !isNuc; // protein data with a coding flag stay non-coding too
        const TGeneticCodeChoice choice = ChooseGeneticCode(isNuc, *Marks, *Domains, "", true);
        EXPECT_FALSE(choice.IsCoding);
        EXPECT_TRUE(choice.CodeTable.empty());
    }
    EXPECT_EQ(Windows.GeneticCodeDialogs, 0);
}

TEST_F(StoreCodingTest, AHeaderTableNameIsTakenWithoutTheDialog) {
    Data().IsCoding = true;
    const TGeneticCodeChoice choice =
        ChooseGeneticCode(true, *Marks, *Domains, "vertebrate mitochondrial", true);
    EXPECT_TRUE(choice.IsCoding);
    // The lower-case name from the header still finds its table, and the choice carries the
    // table's own spelling.
    EXPECT_EQ(choice.CodeTableName, "Vertebrate Mitochondrial");
    EXPECT_EQ(choice.CodeTable, GetCodeTable(1));
    EXPECT_EQ(Windows.GeneticCodeDialogs, 0);
}

TEST_F(StoreCodingTest, AnUnknownHeaderTableNameIsToldThenAsked) {
    Data().IsCoding = true;
    Windows.GeneticCodeAnswer = mrOK;
    Windows.GeneticCodeIndex = 2;
    const TGeneticCodeChoice choice = ChooseGeneticCode(true, *Marks, *Domains, "Martian", true);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_TRUE(UI.Dialogs[0].Plain);
    EXPECT_EQ(UI.Dialogs[0].Text, "Code Table : Martian was not found.");
    EXPECT_EQ(Windows.GeneticCodeDialogs, 1);
    EXPECT_TRUE(choice.IsCoding);
    EXPECT_EQ(choice.CodeTableName, GetCodeTableName(2));
}

TEST_F(StoreCodingTest, ACancelledDialogLeavesNoCodingDomain) {
    Data().IsCoding = true;
    auto second = std::make_unique<TDomainInfo>();
    second->IsCoding = true;
    // This domain is in the list but no site is marked with it, so it loses its flag only if the
    // cancel path goes through the whole domain list.
    Domains->Add(std::move(second));
    const TGeneticCodeChoice choice = ChooseGeneticCode(true, *Marks, *Domains, "", true);
    EXPECT_EQ(Windows.GeneticCodeDialogs, 1);
    EXPECT_FALSE(choice.IsCoding);
    EXPECT_FALSE(Data().IsCoding);
    EXPECT_FALSE(Domains->Items(1)->IsCoding);
    EXPECT_EQ(Data().CodonStart, -1);
    EXPECT_TRUE(choice.CodeTable.empty());
}

TEST_F(StoreCodingTest, ACancelledDialogKeepsDeclaredCodingData) {
    Data().IsCoding = true;
    // The last argument decides what a cancel means: with true the data become non-coding, with
    // false they stay coding and take a default table.
    const TGeneticCodeChoice choice = ChooseGeneticCode(true, *Marks, *Domains, "", false);
    EXPECT_TRUE(choice.IsCoding);
    EXPECT_EQ(choice.CodeTableName, "Standard"); // the dialog's first table
}

} // namespace

} // namespace zelk
