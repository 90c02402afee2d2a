/*
 * Feeds a small fake reader to the distance store and checks the data set, explorer, views and
 * notice that come out of it. The store works through global pointers, so a success must leave
 * them set and a failure must leave them null. The second test breaks the source partway to check
 * that cleanup.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "datafiles/MStoreActiveData.h"
#include "tests/datafiles/OpenDataFixture.h"

namespace zelk {

namespace {

// A reader hand-over of n taxa whose distance (i, j) is i + j / 10; it can be
// told to fail at one pair.
struct TFakeDistSource {
    std::int32_t N = 3;
    // No row has the index -1, so the default source does not fail.
    std::int32_t FailAtRow = -1;
    std::int32_t NoOfOtus() const { return N; }
    std::string OtuName(std::int32_t i) const { return "T" + std::to_string(i); }
    std::string OtuGroup(std::int32_t i) const { return i == 1 ? "G" : ""; }
    // The formula is symmetric and tells pairs apart: (2, 1) and (1, 2) both give 2 + 1 / 10 =
    // 2.1.
    double GetDistance(std::int32_t i, std::int32_t j) const {
        if (i == FailAtRow)
            throw std::runtime_error("broken pair");
        return i == j ? 0.0 : std::max(i, j) + std::min(i, j) / 10.0;
    }
    std::string FileName() const { return "d.zlk"; }
    std::string Title() const { return "title"; }
    std::string Description() const { return "description"; }
};

class StoreDistDataTest : public OpenDataTest {
protected:
    // The stored data set lives in globals that outlast a test, so it is closed before the base
    // fixture is torn down.
    void TearDown() override {
        ActiveData().CloseDistData();
        OpenDataTest::TearDown();
    }
    TRuntimeProgress Progress;
};

TEST_F(StoreDistDataTest, BuildsTheDataSetWithAFullRowPerTaxon) {
    const TFakeDistSource source;
    ASSERT_TRUE(StoreDistDataFrom(source, Progress));
    ASSERT_NE(D_InputDistData, nullptr);
    EXPECT_NE(VS_DistDataExplorer, nullptr);
    EXPECT_NE(V_DistDataExplorer, nullptr);
    EXPECT_NE(TaxaGpsDlg, nullptr);
    const TAllOtuInfo& otus = *D_InputDistData->OtuInfos();
    ASSERT_EQ(otus.NoOfOtus(), 3);
    EXPECT_EQ(otus.Otu(1)->Name, "T1");
    EXPECT_EQ(otus.Otu(1)->GpName, "G");
    EXPECT_EQ(otus.Otu(2)->Id, 2);
    EXPECT_TRUE(otus.Otu(2)->IsUsed);
    // Data is untyped; here it points to one double per taxon, indexed by the other taxon.
    const auto* row = static_cast<const double*>(otus.Otu(2)->Data);
    EXPECT_DOUBLE_EQ(row[0], 2.0);
    EXPECT_DOUBLE_EQ(row[1], 2.1);
    EXPECT_DOUBLE_EQ(row[2], 0.0); // its own distance
    EXPECT_DOUBLE_EQ(D_InputDistData->GetDistance(2, 1), 2.1);
    EXPECT_EQ(VS_DistDataExplorer->NoOfTaxa, 3);
    EXPECT_EQ(D_InputDistData->UsedOtuList().Count(), 3);
    EXPECT_EQ(State.Told, std::vector<std::string>{"d.zlk|title|description|snDistance"});
}

TEST_F(StoreDistDataTest, AFailureIsShownAndLeavesNothingBehind) {
    TFakeDistSource source;
    source.FailAtRow = 2;
    EXPECT_FALSE(StoreDistDataFrom(source, Progress));
    EXPECT_EQ(D_InputDistData, nullptr);
    EXPECT_EQ(VS_DistDataExplorer, nullptr);
    EXPECT_EQ(V_DistDataExplorer, nullptr);
    EXPECT_EQ(TaxaGpsDlg, nullptr);
    EXPECT_EQ(Shown(), std::vector<std::string>{"broken pair"});
    // The notice is still given once after a failure, with the data type but with empty file name,
    // title and description.
    EXPECT_EQ(State.Told, std::vector<std::string>{"|||snDistance"});
}

} // namespace

} // namespace zelk
