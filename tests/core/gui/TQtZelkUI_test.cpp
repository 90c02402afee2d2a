#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "core/gui/TQtZelkUI.h"

namespace zelk {

namespace {

TEST(QtFileFilterTest, PairsBecomeQtFilters) {
    const struct {
        std::string In;
        const char* Out;
    } cases[] = {
        {"ZELK Analysis Options (.zao) | *.zao", "ZELK Analysis Options (.zao) (*.zao)"},
        {"Text|*.txt|All files|*", "Text (*.txt);;All files (*)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(c.In).toStdString(), c.Out) << c.In;
}

} // namespace

} // namespace zelk
