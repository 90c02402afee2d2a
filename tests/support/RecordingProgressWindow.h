// A progress window for tests: installed as the window factory, keeps
// the reporter of the window it made last, counts the live windows and keeps
// the last value each status row showed, so a test can see when a reporter
// was created, what it said last and that it was freed.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "tests/support/SilentProgressWindow.h"

namespace zelk {

class TRecordingProgressWindows {
public:
    TRecordingProgressWindows() = default;
    TRecordingProgressWindows(const TRecordingProgressWindows&) = delete;
    TRecordingProgressWindows& operator=(const TRecordingProgressWindows&) = delete;

    TRuntimeProgress* Last = nullptr; // valid only while Live > 0
    int Created = 0;
    int Live = 0;
    int Shown = 0;

    // The last value the row showed in any window ("" when none did).
    std::string LastShown(const std::string& row) const {
        std::lock_guard<std::mutex> lock(FRowsLock);
        const auto it = FRows.find(row);
        return it == FRows.end() ? std::string() : it->second;
    }

private:
    class TWindow final : public TSilentProgressWindow {
    public:
        explicit TWindow(TRecordingProgressWindows& owner) : FOwner(owner) { ++FOwner.Live; }
        ~TWindow() override { --FOwner.Live; }
        void SetGridRow(int, const std::string& name, const std::string& value) override {
            std::lock_guard<std::mutex> lock(FOwner.FRowsLock);
            FOwner.FRows[name] = value;
        }
        void Show() override {
            FVisible = true;
            ++FOwner.Shown;
        }
        void Hide() override { FVisible = false; }
        bool IsVisible() const override { return FVisible; }

    private:
        TRecordingProgressWindows& FOwner;
        bool FVisible = false;
    };

    mutable std::mutex FRowsLock;
    std::map<std::string, std::string> FRows;
    const TRuntimeProgressWindowFactory FFactory = [this](TRuntimeProgress& reporter) {
        Last = &reporter;
        ++Created;
        return std::make_unique<TWindow>(*this);
    };
    TPort<const TRuntimeProgressWindowFactory>::TScoped FInstalled{
        RuntimeProgressWindowFactoryPort(), FFactory};
};

} // namespace zelk
