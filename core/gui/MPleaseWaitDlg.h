// The busy indicator's window: a plain form without controls.
#pragma once

#include <QDialog>

#include "core/MPleaseWait.h"

namespace zelk {

// The factory that gives every new busy indicator this window (the program's
// start-up installs it in PleaseWaitDlgFactoryPort).
const TPleaseWaitDlgFactory& QtPleaseWaitDlgFactory();

class TPleaseWaitDlg final : public QDialog, public IPleaseWaitDlg {
    Q_OBJECT
public:
    TPleaseWaitDlg();

    void SetCaption(const std::string& text) override;
    void SetAction(const std::string&) override {}
    void SetPercentDone(std::int32_t) override {}
    bool StopRequested() const override { return false; }
    void Show() override;
    void Hide() override { hide(); }
    bool IsVisible() const override { return isVisible(); }
};

} // namespace zelk
