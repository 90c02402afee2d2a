/*
 * Keeps one plain pointer to the installed launchers, null at first; a later install replaces it
 * and nothing here deletes it.
 */
#include "app/options/IAnalysisLaunchers.h"

namespace zelk {

namespace {
IAnalysisLaunchers* installedLaunchers = nullptr;
} // namespace

IAnalysisLaunchers* AnalysisLaunchers() {
    return installedLaunchers;
}

void InstallAnalysisLaunchers(IAnalysisLaunchers* launchers) {
    installedLaunchers = launchers;
}

} // namespace zelk
