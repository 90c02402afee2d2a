#include <gtest/gtest.h>

#include <QTimer>

#include "ZelkApplication.h"
#include "ZelkForm.h"

namespace {

TEST(ZelkForm, StartsShowsItsWindowAndCloses) {
    EXPECT_EQ(TZelkApplication::applicationName(), "zelk-proto");
    TZelkForm form;
    form.show();
    EXPECT_TRUE(form.isVisible());
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { TZelkApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(TZelkApplication::exec(), 0);
    EXPECT_FALSE(form.isVisible());
}

} // namespace
