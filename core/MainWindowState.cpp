/*
 * Gives lower layers one access point to the main window's state through a port, with a stored
 * state as its fallback. Likelihood runs are counted at the start and released once through
 * TCountedMLRun.
 */
#include "core/MainWindowState.h"

namespace zelk {

namespace {
IMainWindowState& StoredState() {
    // Built on first call and kept until the program ends, so references to it stay valid.
    static TStoredMainWindowState state;
    return state;
}
} // namespace

TPort<IMainWindowState>& MainWindowStatePort() {
    static TPort<IMainWindowState> port(&StoredState);
    return port;
}

IMainWindowState& MainWindowState() {
    return MainWindowStatePort().Get();
}

void ReleaseMLRunCounters(IMainWindowState& state) {
    if (state.MultithreadedMLIsRunning())
        state.SetMultithreadedMLIsRunning(false);
    else
        state.SetNumSingleThreadedMLAnalyses(state.NumSingleThreadedMLAnalyses() - 1);
}

void CountMLRunCounters(IMainWindowState& state, std::int32_t noOfThreads) {
    if (noOfThreads < 2)
        state.SetNumSingleThreadedMLAnalyses(state.NumSingleThreadedMLAnalyses() + 1);
    else
        state.SetMultithreadedMLIsRunning(true);
}

bool TCountedMLRun::ReleaseMLRun() {
    // The atomic exchange returns the earlier value, so when two releases compete just one sees
    // false and reaches the counters.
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
