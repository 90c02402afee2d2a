#include "core/MainWindowState.h"

namespace zelk {

namespace {
TStoredMainWindowState storedState;
std::atomic<IMainWindowState*> installedState{nullptr};
} // namespace

IMainWindowState& MainWindowState() {
    IMainWindowState* state = installedState.load();
    return state != nullptr ? *state : storedState;
}

void InstallMainWindowState(IMainWindowState* state) {
    installedState.store(state);
}

void ReleaseMLRunCounters(IMainWindowState& state) {
    if (state.MultithreadedMLIsRunning())
        state.SetMultithreadedMLIsRunning(false);
    else
        state.SetNumSingleThreadedMLAnalyses(state.NumSingleThreadedMLAnalyses() - 1);
}

bool TCountedMLRun::ReleaseMLRun() {
    if (FReleased.exchange(true))
        return false;
    ReleaseMLRunCounters(MainWindowState());
    return true;
}

void DataKindName(const IMainWindowState& state, std::string& name) {
    if (state.HasDistanceData())
        name = "distances";
    else if (state.IsAminoAcidData())
        name = "protein";
    else if (state.IsCodingData())
        name = "coding";
    else if (state.IsNucleotideData())
        name = "nucleotide";
}

} // namespace zelk
