// The light-weight busy indicator of long work on the GUI thread: a caption,
// an action text and a percentage over a small window of its own. With the
// prototyper switch on the window is never shown; showing and hiding still let
// pending GUI messages run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/TPort.h"

namespace zelk {

// The indicator's window (TPleaseWaitDlg in the Qt layer).
class IPleaseWaitDlg {
public:
    virtual ~IPleaseWaitDlg() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetAction(const std::string& text) = 0;
    virtual void SetPercentDone(std::int32_t value) = 0;
    virtual bool StopRequested() const = 0;
    // Visible and in front.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
};

// Creates the window of a new indicator; an empty factory means no window.
using TPleaseWaitDlgFactory = std::function<std::unique_ptr<IPleaseWaitDlg>()>;
// The port, and its installed factory (an empty one when none is installed).
TPort<const TPleaseWaitDlgFactory>& PleaseWaitDlgFactoryPort();
const TPleaseWaitDlgFactory& PleaseWaitDlgFactory();

class TPleaseWait {
public:
    TPleaseWait();
    ~TPleaseWait();
    TPleaseWait(const TPleaseWait&) = delete;
    TPleaseWait& operator=(const TPleaseWait&) = delete;

    void SetCaption(const std::string& text);
    void SetAction(const std::string& text);
    // Stored as given, no range check.
    void SetPercentDone(std::int32_t value);
    std::int32_t PercentDone() const { return FPercentDone; }
    const std::string& Action() const { return FAction; }
    const std::string& Caption() const { return FCaption; }

    // Shows the window (never with the prototyper switch on), then lets
    // pending messages run.
    void Show();
    // Hides the window, then lets pending messages run.
    void Hide();
    // Whether the user asked to stop (the window offers no way to: False).
    bool StopRequested() const;
    IPleaseWaitDlg* Dlg() const { return FDlg.get(); }

private:
    std::int32_t FPercentDone = 0;
    std::string FAction;
    std::string FCaption;
    std::unique_ptr<IPleaseWaitDlg> FDlg;
};

} // namespace zelk
