#include "IDistDataDisplay.h"

namespace {
IDistDataDisplay* installedDisplay = nullptr;
} // namespace

IDistDataDisplay* DistDataDisplay() {
    return installedDisplay;
}

void InstallDistDataDisplay(IDistDataDisplay* ADisplay) {
    installedDisplay = ADisplay;
}
