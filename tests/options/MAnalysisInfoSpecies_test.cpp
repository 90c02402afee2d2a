#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MOtuInfo.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "options/MAnalysisInfo.h"
#include "tests/support/LaunchFixtures.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Four active taxa with species labels (one without), and an analysis that
// has taken them.
class AnalysisSpeciesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* species[] = {"Homo sapiens", "pan troglodytes", "", "Homo Sapiens"};
        for (std::int32_t i = 0; i < 4; ++i)
            D_InputSeqData->OtuInfos->Otu(i)->SpName = species[i];
        D_InputSeqData->OtuInfos->GetUsedOtus(Info.MyIncludedOtus, false);
    }

    TActiveTaxa Taxa{{{"Human", "Africa", false},
                      {"Chimp", "", false},
                      {"Gorilla", "Africa", true},
                      {"Human2", "Asia", false}}};
    TAnalysisInfo Info;
};

TEST_F(AnalysisSpeciesTest, SpeciesNamesInTaxonOrderAndEachOnceSorted) {
    EXPECT_FALSE(Info.AllTaxaHaveSpeciesNames());
    EXPECT_TRUE(Info.AnyTaxonHasSpeciesName());
    EXPECT_EQ(Info.SpeciesNames(),
              (std::vector<std::string>{"Homo sapiens", "pan troglodytes", "", "Homo Sapiens"}));
    EXPECT_EQ(Info.DistinctSpeciesNames(),
              (std::vector<std::string>{"Homo sapiens", "pan troglodytes"}));

    D_InputSeqData->OtuInfos->Otu(2)->SpName = "Gorilla gorilla";
    EXPECT_TRUE(Info.AllTaxaHaveSpeciesNames());
    for (TOtuInfo* otu : Info.MyIncludedOtus)
        otu->SpName = std::string(" "); // a literal assigned: a false -Wrestrict in g++ 12
    EXPECT_FALSE(Info.AnyTaxonHasSpeciesName());
    EXPECT_TRUE(Info.DistinctSpeciesNames().empty());

    TAnalysisInfo none;
    EXPECT_FALSE(none.AllTaxaHaveSpeciesNames());
    EXPECT_FALSE(none.AnyTaxonHasSpeciesName());
}

TEST_F(AnalysisSpeciesTest, TheTreeListTakesEachTaxonsSpecies) {
    EXPECT_THROW(Info.CopySpeciesNamesToTreeList(), Exception);
    auto list = std::make_unique<TTreeList>();
    list->OTUNames = {"Gorilla", "Human", "Chimp", "Human2"};
    Info.MyOriTreeList = std::move(list);
    Info.CopySpeciesNamesToTreeList();
    EXPECT_EQ(Info.MyOriTreeList->GetSpeciesNameOfOTU("Human"), "Homo sapiens");
    EXPECT_EQ(Info.MyOriTreeList->GetSpeciesNameOfOTU("Chimp"), "pan troglodytes");
    EXPECT_EQ(Info.MyOriTreeList->GetSpeciesNameOfOTU("Gorilla"), "");

    // A taxon the tree list does not know is an error, not a silent skip.
    Info.MyOriTreeList->OTUNames = {"Gorilla", "Human", "Chimp"};
    EXPECT_THROW(Info.CopySpeciesNamesToTreeList(), Exception);
}

TEST_F(AnalysisSpeciesTest, GroupLinesAndSequencesOfTheActiveData) {
    EXPECT_EQ(TAnalysisInfo::ActiveGroupNameLines(),
              (std::vector<std::string>{"Human=Africa", "Gorilla=Africa", "Human2=Asia"}));
    Taxa.AddSites({"ACGT", "ACGA", "AC-T", "TCGT"}, "____", true);
    EXPECT_EQ(Info.TaxaSequences(), (std::vector<std::string>{"ACGT", "ACGA", "AC-T", "TCGT"}));
}

TEST(AnalysisSpeciesWithoutDataTest, NoSequencesWithoutSequenceData) {
    TAnalysisInfo info;
    EXPECT_THROW(info.TaxaSequences(), Exception);
    EXPECT_TRUE(TAnalysisInfo::ActiveGroupNameLines().empty());
}

} // namespace

} // namespace zelk
