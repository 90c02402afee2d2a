// The main window's state that lower layers read and change. The application
// installs the main window's implementation at start-up; until then (and in
// tests) a plain stored state stands in. Further data-state members (data
// type, coding flag, data title, code-table name) join this interface as the
// data layers need them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class IMainWindowState {
public:
    virtual ~IMainWindowState() = default;

    // Likelihood-run bookkeeping: raised by the likelihood starters, released
    // by the runs' completion and by the progress window's Stop.
    virtual bool MultithreadedMLIsRunning() const = 0;
    virtual void SetMultithreadedMLIsRunning(bool value) = 0;
    virtual std::int32_t NumSingleThreadedMLAnalyses() const = 0;
    virtual void SetNumSingleThreadedMLAnalyses(std::int32_t value) = 0;
    // The name of the genetic-code table chosen for the data.
    virtual std::string CodeTableName() const = 0;
};

// The installed state (the stored stand-in when none is installed).
IMainWindowState& MainWindowState();
// Installs an implementation; nullptr restores the stand-in. The caller keeps
// ownership and keeps it alive while installed.
void InstallMainWindowState(IMainWindowState* state);

// Plain stored state with the main window's start values.
class TStoredMainWindowState final : public IMainWindowState {
public:
    bool MultithreadedMLIsRunning() const override { return FMultithreadedMLIsRunning; }
    void SetMultithreadedMLIsRunning(bool value) override { FMultithreadedMLIsRunning = value; }
    std::int32_t NumSingleThreadedMLAnalyses() const override {
        return FNumSingleThreadedMLAnalyses;
    }
    void SetNumSingleThreadedMLAnalyses(std::int32_t value) override {
        FNumSingleThreadedMLAnalyses = value;
    }
    std::string CodeTableName() const override { return FCodeTableName; }
    void SetCodeTableName(const std::string& value) { FCodeTableName = value; }

private:
    std::string FCodeTableName;
    bool FMultithreadedMLIsRunning = false;
    std::int32_t FNumSingleThreadedMLAnalyses = 0;
};

// Releases one likelihood run on the main window: clears
// MultithreadedMLIsRunning when it is set, otherwise lowers
// NumSingleThreadedMLAnalyses by one.
void ReleaseMLRunCounters(IMainWindowState& state);

// Mixed into the likelihood worker threads, whose run is counted on the main
// window. The progress window's Stop and the run's completion both release the
// run; only the first release changes the counters.
class TCountedMLRun {
public:
    virtual ~TCountedMLRun() = default;
    // Releases the run once (GUI thread); answers whether this call did it.
    bool ReleaseMLRun();
    bool MLRunReleased() const { return FReleased.load(); }

private:
    std::atomic<bool> FReleased{false};
};
