// Start-up of the program: the application object, the installed seams and
// the main window.
#pragma once

#include <QApplication>
#include <exception>

#include "core/ZelkUtils_NV.h"

namespace zelk {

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

// Registers the built-in files: the start-up step of the main window's module.
void RegisterBuiltInFiles();

// Runs the program: creates the windows and enters the event loop.
int ZelkMain(int argc, char** argv);

} // namespace zelk
