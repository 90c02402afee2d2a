// Start-up of the program: the application object, the installed seams and
// the main window.
#pragma once

#include <QApplication>
#include <memory>

class TZelkForm;

// The application object: no exception leaves an event handler; one that
// reaches notify() is shown with ShowErrorMessage and the event loop goes on.
class TZelkApplication : public QApplication {
public:
    TZelkApplication(int& argc, char** argv);
    ~TZelkApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs the program: creates the windows and enters the event loop.
int ZelkMain(int argc, char** argv);
