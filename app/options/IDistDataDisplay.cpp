/*
 * Keeps the installed display as a plain pointer without owning it; passing null removes it.
 */
#include "app/options/IDistDataDisplay.h"

namespace zelk {

namespace {
IDistDataDisplay* installedDisplay = nullptr;
} // namespace

IDistDataDisplay* DistDataDisplay() {
    return installedDisplay;
}

void InstallDistDataDisplay(IDistDataDisplay* ADisplay) {
    installedDisplay = ADisplay;
}

} // namespace zelk
