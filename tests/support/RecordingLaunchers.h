// Analysis launchers for tests: each call is recorded (launcher name, option
// code, method text and what the request held) and installed while alive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "options/IAnalysisLaunchers.h"
#include "options/MProcessPack.h"

namespace zelk {

// Every launcher override passes its own name, its arguments and the request to Record, which
// turns them into a TLauncherCall and appends it to Calls. No analysis is started and the request
// is only read, so a test can drive a command and then inspect Calls for the launcher reached and
// the request it was given. Text and process types are copied, so later changes to the request do
// not alter an entry.
struct TLauncherCall {
    std::string Launcher;
    std::optional<TDistTreeDlgOption> Option; // none for the request-only launchers
    std::string Method;                       // the codon selection launcher's method text
    std::string CommonName;
    std::vector<TProcessType> ProcessTypes;
    // Borrowed from the request, not owned: compare it freely, but dereference it only while the
    // wizard is alive.
    const TCalibrationWizard* CalibrationWizard = nullptr;
};

// Installed in AnalysisLaunchersPort for its own lifetime.
class TRecordingLaunchers final : public IAnalysisLaunchers {
public:
    TRecordingLaunchers() = default;
    // FInstalled is bound to this object's address, so a copy could not share the registration.
    TRecordingLaunchers(const TRecordingLaunchers&) = delete;
    TRecordingLaunchers& operator=(const TRecordingLaunchers&) = delete;

    // In call order; entries accumulate until the test clears them.
    std::vector<TLauncherCall> Calls;
    // When set, every launcher raises it after recording the call.
    std::optional<std::string> RaiseMessage;

    void ProcessSeqTreeCommand(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessSeqTreeCommand", o, r);
    }
    void ProcessDistTreeCommand(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessDistTreeCommand", o, r);
    }
    void ProcessParsimTreeCommand(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessParsimTreeCommand", o, r);
    }
    void ProcessMLTreeCommand(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessMLTreeCommand", o, r);
    }
    void ProcessMLRelTimeCommand(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessMLRelTimeCommand", o, r);
    }
    void ProcessRelTimeBLensCommand(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessRelTimeBLensCommand", o, r);
    }
    void ProcessDistanceCommand(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessDistanceCommand", o, r);
    }
    void ProcessDisparityIndexCommand(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessDisparityIndexCommand", o, r);
    }
    void ProcessMCLCommands(TDistTreeDlgOption o, TProcessPack& r) override {
        Record("ProcessMCLCommands", o, r);
    }
    // Passes nullopt because there is no option to record, which keeps the entry distinct from one
    // holding a real option code.
    void ProcessTajimaNeutralityTestCommand(TProcessPack& r) override {
        Record("ProcessTajimaNeutralityTestCommand", std::nullopt, r);
    }
    void ProcessTajimaClockTestCommand(TProcessPack& r) override {
        Record("ProcessTajimaClockTestCommand", std::nullopt, r);
    }
    void ProcessQuorixCommand(TProcessPack& r) override {
        Record("ProcessQuorixCommand", std::nullopt, r);
    }
    void ProcessCodonSelectionCommand(TDistTreeDlgOption o, const std::string& method,
                                      TProcessPack& r) override {
        Record("ProcessCodonSelectionCommand", o, r, method);
    }

private:
    void Record(const char* name, std::optional<TDistTreeDlgOption> option, TProcessPack& r,
                const std::string& method = {}) {
        // Aggregate initialisation goes by position, so these values must follow the field order
        // of TLauncherCall. The empty braces are ProcessTypes, filled by the loop below.
        TLauncherCall call{name, option, method, r.CommonName, {}, r.CalibrationWizard};
        for (std::int32_t i = 0; i < r.NumProcessTypes(); ++i)
            call.ProcessTypes.push_back(r.ProcessTypes[static_cast<std::size_t>(i)]);
        // Stored before the throw, so a test of a failing launcher still finds the call.
        Calls.push_back(std::move(call));
        if (RaiseMessage)
            throw Exception(*RaiseMessage);
    }

    // Declared last so that Calls and RaiseMessage exist before the port can reach this object,
    // and the port is released before they are destroyed.
    TPort<IAnalysisLaunchers>::TScoped FInstalled{AnalysisLaunchersPort(), *this};
};

} // namespace zelk
