/*
 * Checks how EvoPathsAnswer turns a dialog's modal result into a path limit, a keep-checking
 * choice and an end-of-site flag, and how the headless dialogs behave. The table suite pairs each
 * modal result with a stub dialog whose values differ from the current ones passed beside it, so
 * an expected field shows which source it came from.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/MDataWindows.h"

namespace zelk {

namespace {

// OK takes 250 and false from here, while cancel leaves the caller's 100 and true in place.
class TAnsweredPaths final : public IEvoPathsDlg {
public:
    void SetMaxPaths(std::int32_t) override {}
    TModalResult ShowModal() override { return mrOK; }
    std::int32_t MaxPaths() const override { return 250; }
    bool KeepChecking() const override { return false; }
};

struct TPathsCase {
    std::string Name;
    TModalResult Result;
    TEvoPathsAnswer Expected;
};

void PrintTo(const TPathsCase& c, std::ostream* out) {
    *out << c.Name;
}

// Abort mixes both sources: the limit 250 is the dialog's, but KeepChecking stays at the caller's
// true, and EndSite is set only in this row.
const TPathsCase PathsCases[] = {
    {"OkTakesTheLimitAndTheChoice", mrOK, {250, false, false}},
    {"AbortTakesTheLimitAndEndsTheSite", mrAbort, {250, true, true}},
    {"CancelGoesOnAsBefore", mrCancel, {100, true, false}},
    {"AnyOtherAnswerGoesOnAsBefore", mrRetry, {100, true, false}},
};

class EvoPathsAnswers : public ::testing::TestWithParam<TPathsCase> {};

TEST_P(EvoPathsAnswers, FollowTheModalResult) {
    const TPathsCase& c = GetParam();
    const TEvoPathsAnswer answer = EvoPathsAnswer(c.Result, TAnsweredPaths(), 100, true);
    EXPECT_EQ(answer.MaxPaths, c.Expected.MaxPaths);
    EXPECT_EQ(answer.KeepChecking, c.Expected.KeepChecking);
    EXPECT_EQ(answer.EndSite, c.Expected.EndSite);
}

INSTANTIATE_TEST_SUITE_P(Table, EvoPathsAnswers, ::testing::ValuesIn(PathsCases),
                         [](const auto& info) { return info.param.Name; });

TEST(EvoPathsHeadless, TheDialogAnswersCancelAndKeepsItsLimit) {
    auto dialog = THeadlessDataWindowFactory().CreateEvoPathsDlg();
    dialog->SetMaxPaths(42);
    const TModalResult result = dialog->ShowModal();
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(EvoPathsAnswer(result, *dialog, 42, true).MaxPaths, 42);
}

TEST(CalibrationDialogMode, IsStoredOnlyWhenItDiffers) {
    auto dialog = THeadlessDataWindowFactory().CreateCalibrationDlg();
    EXPECT_EQ(dialog->Mode(), cdmBefore);
    dialog->SetMode(cdmAfter);
    EXPECT_EQ(dialog->Mode(), cdmAfter);
}

} // namespace

} // namespace zelk
