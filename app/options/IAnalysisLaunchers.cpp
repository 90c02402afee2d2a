#include "IAnalysisLaunchers.h"

namespace {
IAnalysisLaunchers* installedLaunchers = nullptr;
} // namespace

IAnalysisLaunchers* AnalysisLaunchers() {
    return installedLaunchers;
}

void InstallAnalysisLaunchers(IAnalysisLaunchers* launchers) {
    installedLaunchers = launchers;
}
