/*
 * Checks the switch that picks a processing level from a setting and the highest level available.
 * A fake highest level, which the tests change while the switch is alive, stands for the
 * processor, so they can tell the stored setting from the level in use. Set answers the level that
 * was in use before the call.
 */
#include "core/KernelLevelSwitch.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace zelk {
namespace {

enum class TFakeLevel { Plain = 0, Wide = 1, Widest = 2 };

// The switch gets a function, not a value, so a change here shows at its next query.
TFakeLevel FakeHighest = TFakeLevel::Wide;

TFakeLevel Highest() {
    return FakeHighest;
}

class KernelLevelSwitch : public ::testing::Test {
protected:
    // This variable outlives each test, so it is put back before the next one.
    void SetUp() override { FakeHighest = TFakeLevel::Wide; }
    TKernelLevelSwitch<TFakeLevel, 3> Levels{Highest, std::array{"plain", "wide", "widest"}};
};

TEST_F(KernelLevelSwitch, UsesTheHighestUntilALevelIsSet) {
    EXPECT_EQ(Levels.Current(), TFakeLevel::Wide);
    FakeHighest = TFakeLevel::Widest;
    EXPECT_EQ(Levels.Current(), TFakeLevel::Widest);
    // The first setting answers the highest as the one before.
    EXPECT_EQ(Levels.Set(TFakeLevel::Plain), TFakeLevel::Widest);
    EXPECT_EQ(Levels.Current(), TFakeLevel::Plain);
}

TEST_F(KernelLevelSwitch, KeepsTheLevelSetAndCapsItWhenUsed) {
    // Widest is stored, but with Wide as the highest the level in use is min(2, 1) = 1.
    EXPECT_EQ(Levels.Set(TFakeLevel::Widest), TFakeLevel::Wide);
    EXPECT_EQ(Levels.Current(), TFakeLevel::Wide);
    // The setting is kept, not the capped level: a wider processor uses it.
    FakeHighest = TFakeLevel::Widest;
    EXPECT_EQ(Levels.Current(), TFakeLevel::Widest);
    // The answer is the level in use before the call, now Widest because the cap has been lifted.
    EXPECT_EQ(Levels.Set(TFakeLevel::Plain), TFakeLevel::Widest);
    EXPECT_EQ(Levels.Set(TFakeLevel::Wide), TFakeLevel::Plain);
    EXPECT_EQ(Levels.Current(), TFakeLevel::Wide);
}

TEST_F(KernelLevelSwitch, CapsAnyLevelAtTheHighest) {
    EXPECT_EQ(Levels.Capped(TFakeLevel::Plain), TFakeLevel::Plain);
    EXPECT_EQ(Levels.Capped(TFakeLevel::Wide), TFakeLevel::Wide);
    EXPECT_EQ(Levels.Capped(TFakeLevel::Widest), TFakeLevel::Wide);
    FakeHighest = TFakeLevel::Plain;
    EXPECT_EQ(Levels.Capped(TFakeLevel::Widest), TFakeLevel::Plain);
}

TEST_F(KernelLevelSwitch, NamesEachLevelAndALevelOutsideThemAsTheFirst) {
    EXPECT_EQ(std::string(Levels.Name(TFakeLevel::Plain)), "plain");
    EXPECT_EQ(std::string(Levels.Name(TFakeLevel::Wide)), "wide");
    EXPECT_EQ(std::string(Levels.Name(TFakeLevel::Widest)), "widest");
    // 3 is one past the last name and -1 lies before the first; both fall back to index 0.
    EXPECT_EQ(std::string(Levels.Name(static_cast<TFakeLevel>(3))), "plain");
    EXPECT_EQ(std::string(Levels.Name(static_cast<TFakeLevel>(-1))), "plain");
}

} // namespace
} // namespace zelk
