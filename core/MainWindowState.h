// The main window's state that lower layers read and change. The program's
// start-up installs the main window; until then (and in tests that install
// none) a plain stored state stands in.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/KeywordConsts.h"
#include "core/TPort.h"

namespace zelk {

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

    // Kind of the active data: snNoToken (none), snNucleotide, snProtein,
    // snDistance or snTree.
    virtual TSnTokenCode DataType() const = 0;
    virtual void SetDataType(TSnTokenCode value) = 0;
    // True when the active nucleotide data is protein-coding.
    virtual bool CodingFlag() const = 0;
    virtual void SetCodingFlag(bool value) = 0;
    virtual std::string DataFileName() const = 0;
    // The readers call it once a file has been read.
    virtual void SetDataFileName(const std::string& name) = 0;
    virtual std::string DataTitle() const = 0;
    virtual std::string DataDescription() const = 0;
    // Told what was loaded, or (empty texts) that the data was closed.
    virtual void UpdateActiveDataInfo(const std::string& fileName, const std::string& title,
                                      const std::string& description, TSnTokenCode kind) = 0;

    // Data tests. The main window answers them from the active data sets;
    // the stored stand-in answers from its data type and coding flag.
    virtual bool HasActiveData() const { return DataType() != snNoToken; }
    virtual bool HasSequenceData() const = 0;
    virtual bool HasDistanceData() const = 0;
    virtual bool IsNucleotideData() const = 0;
    virtual bool IsAminoAcidData() const = 0;
    virtual bool IsCodingData() const = 0;
};

// The data kind as a file-name word: "distances", "protein", "coding" or
// "nucleotide" by the data tests in that order; otherwise name is unchanged.
void DataKindName(const IMainWindowState& state, std::string& name);

// The port, and its installed state (a TStoredMainWindowState when none is).
TPort<IMainWindowState>& MainWindowStatePort();
IMainWindowState& MainWindowState();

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

    TSnTokenCode DataType() const override { return FDataType; }
    void SetDataType(TSnTokenCode value) override { FDataType = value; }
    bool CodingFlag() const override { return FCodingFlag; }
    void SetCodingFlag(bool value) override { FCodingFlag = value; }
    std::string DataFileName() const override { return FDataFileName; }
    void SetDataFileName(const std::string& name) override { FDataFileName = name; }
    std::string DataTitle() const override { return {}; }
    std::string DataDescription() const override { return {}; }
    void UpdateActiveDataInfo(const std::string&, const std::string&, const std::string&,
                              TSnTokenCode) override {}

    bool HasSequenceData() const override {
        return FDataType == snNucleotide || FDataType == snProtein;
    }
    bool HasDistanceData() const override { return FDataType == snDistance; }
    bool IsNucleotideData() const override { return FDataType == snNucleotide; }
    bool IsAminoAcidData() const override { return FDataType == snProtein; }
    bool IsCodingData() const override { return IsNucleotideData() && FCodingFlag; }

private:
    std::string FCodeTableName;
    std::string FDataFileName;
    TSnTokenCode FDataType = snNoToken;
    bool FCodingFlag = false;
    bool FMultithreadedMLIsRunning = false;
    std::int32_t FNumSingleThreadedMLAnalyses = 0;
};

// Releases one likelihood run on the main window: clears
// MultithreadedMLIsRunning when it is set, otherwise lowers
// NumSingleThreadedMLAnalyses by one.
void ReleaseMLRunCounters(IMainWindowState& state);
// Counts one likelihood run of that many threads: below 2 raises
// NumSingleThreadedMLAnalyses by one, else sets MultithreadedMLIsRunning.
void CountMLRunCounters(IMainWindowState& state, std::int32_t noOfThreads);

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

} // namespace zelk
