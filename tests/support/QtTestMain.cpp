// main() of the test executables that need a QApplication: the application
// object and the ports the program's start-up installs live on main's stack
// for the whole run, on the offscreen platform unless a platform is set. The
// main window, the preferences dialog and the launchers are each test's own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/ZelkApplication.h"

using namespace zelk;

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    TZelkApplication app(argc, argv);
    const TInstalledPorts ports;
    return RUN_ALL_TESTS();
}
