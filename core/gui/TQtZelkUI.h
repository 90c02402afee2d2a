// Qt implementations of the core's UI seam and GUI-thread dispatcher.
#pragma once

#include <optional>

#include "core/TBrowserCommand.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"

class QString;
class QWidget;

namespace zelk {

// A filter of the form "Caption|*.a|Caption2|*.b" in Qt's form,
// "Caption (*.a);;Caption2 (*.b)"; each part is trimmed.
QString QtFileFilter(const std::string& filter);

// Runs a call on the GUI thread (directly when already there) and waits.
class TQtSyncDispatcher final : public ISyncDispatcher {
public:
    void RunOnGuiThread(const std::function<void()>& call) override;
    // On the GUI thread: handles events (the calls sent by other threads
    // among them) until done() holds, looking again after each event and at
    // least every 10 ms. Elsewhere: polls.
    void WaitUntil(const std::function<bool()>& done) override;
};

// Message dialogs as QMessageBox, parented to the active window. Every
// dialog opens on the GUI thread: a call from another thread goes through the
// dispatcher and waits there until the user has answered.
class TQtZelkUI final : public IZelkUI {
public:
    TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType kind,
                            TMsgDlgButtons buttons, int helpContext,
                            TMsgDlgButtons defaultButton = 0) override;
    TModalResult MessageDlgWithCheckBox(const std::string& text, const std::string& caption,
                                        const std::string& checkBoxCaption, bool& checked,
                                        TMsgDlgType kind, TMsgDlgButtons buttons,
                                        int helpContext) override;
    void ShowMessage(const std::string& text) override;
    void ProcessMessages() override;
    // A QFileDialog that leaves the overwrite question to the caller.
    bool SaveFileDialog(const std::string& initialDir, const std::string& filter,
                        std::string& fileName) override;
    bool OpenFileDialog(const std::string& initialDir, const std::string& filter,
                        std::string& fileName) override;
    // Starts the browser that FindDefaultBrowser finds, on the GUI thread,
    // and watches it for a while: an early failure runs failedLater.
    bool OpenUrl(const std::string& url, std::function<void()> failedLater = {}) override;
    // The environment the browser is looked for in; the process's own while
    // none is set (tests set one).
    void SetBrowserEnvironment(std::optional<TBrowserEnvironment> environment) {
        FBrowserEnvironment = std::move(environment);
    }

private:
    TQtSyncDispatcher FGuiThread;
    std::optional<TBrowserEnvironment> FBrowserEnvironment;
};

} // namespace zelk
