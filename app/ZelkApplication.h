// Start-up of the program: the application object, the installed ports and
// the main window.
#pragma once

#include <QApplication>
#include <exception>
#include <memory>

#include "core/ZelkUtils_NV.h"

namespace zelk {

class IAnalysisLaunchers;
class TAnalysisPrefDlg;
class TZelkForm;

// The application object: no exception leaves an event handler; one that
// reaches notify() is shown with ShowErrorMessage and the event loop goes on.
class TZelkApplication : public QApplication {
public:
    TZelkApplication(int& argc, char** argv);
    ~TZelkApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs a slot's work inside the exception boundary: an exception is shown
// with ShowErrorMessage and the event loop goes on.
template <class Work> void RunGuarded(Work&& work) {
    try {
        work();
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    } catch (...) {
        ShowErrorMessage(Exception(DescribeException(std::current_exception()).Message));
    }
}

// Every port the program installs, in one place (the table of ports in
// docs/ARCHITECTURE.md): construction installs them, destruction frees the
// windows of the active data and restores what was installed before. Made
// after the application object and gone before it. Without the run's main
// window, preferences dialog and launchers (the test executables, whose tests
// install their own) those three ports are left as they are.
class TInstalledPorts {
public:
    TInstalledPorts();
    TInstalledPorts(TZelkForm& form, TAnalysisPrefDlg& prefDlg, IAnalysisLaunchers& launchers);
    ~TInstalledPorts();
    TInstalledPorts(const TInstalledPorts&) = delete;
    TInstalledPorts& operator=(const TInstalledPorts&) = delete;

private:
    struct TInstallations;
    std::unique_ptr<TInstallations> FInstallations;
};

// Registers the built-in files: the start-up step of the main window's module.
void RegisterBuiltInFiles();

// Runs the program: creates the windows and enters the event loop. Where no
// window can be shown (no display set, and no plugin asked for that needs
// none) it says so on standard error and returns 1.
int ZelkMain(int argc, char** argv);

} // namespace zelk
