#include "app/ZelkApplication.h"

#include <clocale>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "alignment/gui/MAlnProgress.h"
#include "app/MAnalysisPrefDlg.h"
#include "app/MPlaceholderWindows.h"
#include "app/MResultWindows.h"
#include "app/MUpdates.h"
#include "app/ZelkForm.h"
#include "core/MDataWindows.h"
#include "core/MPleaseWait.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "core/gui/MPleaseWaitDlg.h"
#include "core/gui/TQtZelkUI.h"
#include "core/gui/TRuntimeProgressDlg.h"
#include "launch/AnalysisLaunchers.h"
#include "options/IAnalysisLaunchers.h"
#include "options/IAnalysisPrefDlg.h"

namespace zelk {

TZelkApplication::TZelkApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt adopts the user's locale for C's number formatting; files and user
    // texts are locale-free, so numbers go back to the C locale.
    std::setlocale(LC_NUMERIC, "C");
    setApplicationName("zelk-proto");
}

TZelkApplication::~TZelkApplication() = default;

bool TZelkApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    } catch (...) {
        const TExceptionInfo info = DescribeException(std::current_exception());
        ShowErrorMessage(Exception(info.Message));
    }
    return false;
}

// The ports left headless: the sequence explorer's taxa view (the placeholder
// explorer has no selection, so every taxon is shown), the distance data
// display (no window shows group means in this edition) and the random-seed
// source (the system's generator is the program's). The reader callbacks are
// no port: each read is handed its own.
struct TInstalledPorts::TInstallations {
    TQtZelkUI UI;
    TQtSyncDispatcher Dispatcher;
    TQtDataWindowFactory DataWindows;
    TPort<IZelkUI>::TScoped UIInstalled{ZelkUIPort(), UI};
    TPort<ISyncDispatcher>::TScoped DispatcherInstalled{SyncDispatcherPort(), Dispatcher};
    TPort<IDataWindowFactory>::TScoped DataWindowsInstalled{DataWindowFactoryPort(), DataWindows};
    // The result windows, with the run's one output dialog made here.
    TQtResultWindowFactory ResultWindows;
    TPort<IResultWindowFactory>::TScoped ResultWindowsInstalled{ResultWindowFactoryPort(),
                                                                ResultWindows};
    TPort<const TRuntimeProgressWindowFactory>::TScoped ProgressWindowsInstalled{
        RuntimeProgressWindowFactoryPort(), QtRuntimeProgressDlgFactory()};
    TPort<const TPleaseWaitDlgFactory>::TScoped PleaseWaitWindowsInstalled{
        PleaseWaitDlgFactoryPort(), QtPleaseWaitDlgFactory()};
    TPort<const TClustalWProgressDlgFactory>::TScoped AlignerProgressInstalled{
        ClustalWProgressDlgFactoryPort(), QtClustalWProgressDlgFactory()};
    std::optional<TPort<IMainWindowState>::TScoped> FormInstalled;
    std::optional<TPort<IAnalysisPrefDlg>::TScoped> PrefDlgInstalled;
    std::optional<TPort<IAnalysisLaunchers>::TScoped> LaunchersInstalled;

    // The windows of the active data go while the factory is still installed.
    ~TInstallations() { DataWindows.ReleaseWindows(); }
};

TInstalledPorts::TInstalledPorts() : FInstallations(std::make_unique<TInstallations>()) {}

TInstalledPorts::TInstalledPorts(TZelkForm& form, TAnalysisPrefDlg& prefDlg,
                                 IAnalysisLaunchers& launchers)
    : TInstalledPorts() {
    FInstallations->FormInstalled.emplace(MainWindowStatePort(), form);
    FInstallations->PrefDlgInstalled.emplace(AnalysisPrefDlgPort(), prefDlg);
    FInstallations->LaunchersInstalled.emplace(AnalysisLaunchersPort(), launchers);
}

TInstalledPorts::~TInstalledPorts() = default;

void RegisterBuiltInFiles() {
    RegisterBuiltInResources();
}

namespace {

std::string_view EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platform plugins Qt is asked for: the -platform argument, else
// QT_QPA_PLATFORM (a list separated by ';', each name with optional ':'
// options). Empty for Qt's default.
std::string_view RequestedPlatforms(std::span<char* const> args) {
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        const std::string_view arg(args[i]);
        if (arg == "-platform" || arg == "--platform")
            return args[i + 1];
    }
    return EnvironmentText("QT_QPA_PLATFORM");
}

// Whether Qt can show a window: a display is set (X11 or Wayland), or a
// plugin is asked for that needs none (offscreen, as the tests run).
// Without, QApplication aborts with its own advice to reinstall Qt.
bool CanShowWindows(std::span<char* const> args) {
    if (!EnvironmentText("DISPLAY").empty() || !EnvironmentText("WAYLAND_DISPLAY").empty())
        return true;
    std::string_view platforms = RequestedPlatforms(args);
    while (!platforms.empty()) {
        const std::size_t end = platforms.find(';');
        const std::string_view entry = platforms.substr(0, end);
        const std::string_view name = entry.substr(0, entry.find(':'));
        if (!name.empty() && name != "xcb" && !name.starts_with("wayland"))
            return true;
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
    }
    return false;
}

} // namespace

int ZelkMain(int argc, char** argv) {
    if (!CanShowWindows(std::span<char* const>(argv, static_cast<std::size_t>(argc)))) {
        std::cerr << "zelk-proto is a desktop program for an X11 session, and no display is set "
                     "(DISPLAY is empty).\n"
                     "Start it from an X11 session.\n";
        return 1;
    }
    // The modules' start-up steps: the tables of the engines fill themselves
    // on first use; the built-in files are registered here.
    RegisterBuiltInFiles();
    TZelkApplication app(argc, argv);
    TZelkForm form;
    // One analysis-preferences dialog for the whole run, and the update notice.
    const auto analysisPrefDlg = std::make_unique<TAnalysisPrefDlg>(&form);
    const auto updatesDlg = std::make_unique<TUpdatesDlg>(&form);
    // The launchers the analysis dispatch calls.
    TAnalysisLaunchers launchers;
    const TInstalledPorts ports(form, *analysisPrefDlg, launchers);
    // The main window loads the first example data set as it is set up.
    form.FormCreate();
    form.show();
    return TZelkApplication::exec();
}

} // namespace zelk
