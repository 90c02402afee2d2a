/*
 * Runs the sequence and distance explorer view states without a real window. The fixture puts a
 * recording explorer into the global V_SeqDataExplorer; calls made on a view state then come back
 * as strings that are compared in order. The remaining tests read the view state directly, and the
 * last one also fills the global data set to check site marks.
 */
#include <gtest/gtest.h>

#include "core/MDataWindows.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "tests/core/SeqDataFixture.h"

namespace zelk {

namespace {

// An explorer that records what the view state forwards to it.
class TRecordingExplorer final : public ISeqDataExplorer {
public:
    // One text per forwarded call, arguments included, so a single comparison checks order and
    // values.
    std::vector<std::string> Calls;
    void RefreshColumns() override { Calls.push_back("RefreshColumns"); }
    void SetTopRow(std::int32_t row) override {
        Calls.push_back("SetTopRow " + std::to_string(row));
    }
    void SetPosition(std::int32_t a, std::int32_t b) override {
        Calls.push_back("SetPosition " + std::to_string(a) + " " + std::to_string(b));
    }
    // Leaves no trace in Calls, as does TakeNewData, so a test cannot notice either call.
    void ApplyViewState() override {}
    void TakeNewData() override {}
    void ViewLinesChanged() override { Calls.push_back("ViewLinesChanged"); }
    void SetEnabled(bool enabled) override { Calls.push_back(enabled ? "Enabled" : "Disabled"); }
};

class ExplorerViewStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto explorer = std::make_unique<TRecordingExplorer>();
        // Taken before the move, which empties the local pointer; the global owns the explorer
        // from then on.
        Explorer = explorer.get();
        V_SeqDataExplorer = std::move(explorer);
    }
    void TearDown() override { V_SeqDataExplorer.reset(); }
    TRecordingExplorer* Explorer = nullptr;
};

TEST_F(ExplorerViewStateTest, ForwardsToTheExplorerWindow) {
    TVS_SeqDataExplorer vs;
    vs.EnableExplorer();
    vs.SetTopRow(7);
    vs.SetPosition(2, 3);
    EXPECT_EQ(Explorer->Calls,
              (std::vector<std::string>{"Enabled", "SetTopRow 7", "SetPosition 2 3"}));
    // Destroys the recorder, so Explorer dangles from here and Calls had to be compared first.
    V_SeqDataExplorer.reset();
    vs.SetTopRow(1); // no window: nothing happens
}

TEST_F(ExplorerViewStateTest, ViewLineChangesAreAnnouncedOnceBound) {
    TVS_SeqDataExplorer vs;
    vs.AddViewLine("");
    EXPECT_TRUE(Explorer->Calls.empty());
    // Binding and the change after it give one announcement together.
    vs.BindViewLines(true);
    vs.SetViewLine(0, "x");
    EXPECT_EQ(vs.ViewLines(), std::vector<std::string>{"x"});
    EXPECT_EQ(Explorer->Calls, std::vector<std::string>{"ViewLinesChanged"});
}

TEST(ExplorerViewStates, FlagsAreKeptWhileASavedViewIsApplied) {
    TVS_SeqDataExplorer vs;
    vs.SetViewFlag(2, true);
    // While this is set, SetViewFlag changes nothing in either direction: flag 2 stays on and flag
    // 3 stays off.
    vs.Applying = true;
    vs.SetViewFlag(2, false);
    vs.SetViewFlag(3, true);
    EXPECT_TRUE(vs.ViewFlags[2]);
    EXPECT_FALSE(vs.ViewFlags[3]);
}

TEST(ExplorerViewStates, DisplayTaxonFollowsTheTaxonOrder) {
    TVS_DistDataExplorer vs;
    EXPECT_EQ(vs.DisplayTaxon(5), 5);
    // Writing index 3 into an empty order grows it to four entries, filled with 0. Index 4 is
    // still past the end, so DisplayTaxon gives it back unchanged.
    vs.SetDisplayTaxon(3, 7);
    EXPECT_EQ(vs.TaxonOrder.Values(), (std::vector<std::int32_t>{0, 0, 0, 7}));
    EXPECT_EQ(vs.DisplayTaxon(3), 7);
    EXPECT_EQ(vs.DisplayTaxon(4), 4);
}

// A site is marked when the active data gives it the special attribute:
// four taxa over a constant site, a parsimony-informative one and two
// singletons.
TEST(ExplorerViewStates, SitesWithTheSpecialAttributeAreMarked) {
    VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>();
    TVS_SeqDataExplorer& vs = *VS_SeqDataExplorer;
    vs.SpecialAttr = zlkParsimInfo;
    EXPECT_FALSE(vs.GetSiteMark(1)); // no active data
    TFixture f;
    // Read by column: site 0 is AAAA, site 1 AGGA, site 2 AACA and site 3 AAAT.
    f.Taxa = {{"a", "AAAA"}, {"b", "AGAA"}, {"c", "AGCA"}, {"d", "AAAT"}};
    D_InputSeqData = MakeFixtureData(f);
    const auto marked = [&vs](TSiteAttrType attr) {
        vs.SpecialAttr = attr;
        std::vector<bool> out;
        for (std::int32_t site = 0; site < 4; ++site)
            out.push_back(vs.GetSiteMark(site));
        return out;
    };
    EXPECT_EQ(marked(zlkParsimInfo), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(marked(zlkSingleton), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(marked(zlkConst), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(marked(zlkVar), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(marked(zlkNone), (std::vector<bool>{false, false, false, false}));
    // The data set sits in a global and would outlive this test.
    ActiveData().CloseSeqData();
}

} // namespace

} // namespace zelk
