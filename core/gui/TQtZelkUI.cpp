#include "core/gui/TQtZelkUI.h"
#include "core/ZelkUI.h"
#include "core/ZelkVerConsts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace zelk {

namespace {

QMessageBox::Icon IconOf(TMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QString DefaultCaption(TMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirmation";
    case mtCustom:
        break;
    }
    return QApplication::applicationName();
}

// Dialog buttons in the order they are offered, with their modal results.
const std::vector<std::pair<TMsgDlgButtons, std::pair<QMessageBox::StandardButton, TModalResult>>>&
ButtonTable() {
    static const std::vector<
        std::pair<TMsgDlgButtons, std::pair<QMessageBox::StandardButton, TModalResult>>>
        table = {
            {mbYes, {QMessageBox::Yes, mrYes}},
            {mbNo, {QMessageBox::No, mrNo}},
            {mbOK, {QMessageBox::Ok, mrOK}},
            {mbCancel, {QMessageBox::Cancel, mrCancel}},
            {mbAbort, {QMessageBox::Abort, mrAbort}},
            {mbRetry, {QMessageBox::Retry, mrRetry}},
            {mbIgnore, {QMessageBox::Ignore, mrIgnore}},
            {mbAll, {QMessageBox::YesAll, mrAll}},
            {mbNoToAll, {QMessageBox::NoToAll, mrNoToAll}},
            {mbYesToAll, {QMessageBox::YesToAll, mrYesToAll}},
            {mbHelp, {QMessageBox::Help, mrNone}},
            {mbClose, {QMessageBox::Close, mrClose}},
        };
    return table;
}

// The window a dialog belongs to: the modal dialog that is open, else the
// active window. Without a window manager no window is active, and a box
// without a parent could open behind the modal dialog that asked.
QWidget* DialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

TModalResult RunBox(QMessageBox& box, TMsgDlgButtons buttons, TMsgDlgButtons defaultButton = 0) {
    QMessageBox::StandardButtons standard;
    for (const auto& [bit, pair] : ButtonTable())
        if (buttons & bit)
            standard |= pair.first;
    if (standard == QMessageBox::NoButton)
        standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    for (const auto& [bit, pair] : ButtonTable())
        if ((defaultButton & buttons & bit) != 0) {
            box.setDefaultButton(pair.first);
            break;
        }
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const auto& [bit, pair] : ButtonTable())
        if (pair.first == clicked)
            return pair.second;
    return CautiousAnswer(buttons); // closed with Escape or the window button
}

} // namespace

TModalResult TQtZelkUI::MessageDlg(const std::string& caption, const std::string& text,
                                   TMsgDlgType kind, TMsgDlgButtons buttons, int,
                                   TMsgDlgButtons defaultButton) {
    TModalResult result = mrNone;
    FGuiThread.RunOnGuiThread([&] {
        QMessageBox box(IconOf(kind),
                        caption.empty() ? DefaultCaption(kind) : QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::NoButton, DialogParent());
        result = RunBox(box, buttons, defaultButton);
    });
    return result;
}

TModalResult TQtZelkUI::MessageDlgWithCheckBox(const std::string& text, const std::string& caption,
                                               const std::string& checkBoxCaption, bool& checked,
                                               TMsgDlgType kind, TMsgDlgButtons buttons, int) {
    TModalResult result = mrNone;
    FGuiThread.RunOnGuiThread([&] {
        QMessageBox box(IconOf(kind),
                        caption.empty() ? DefaultCaption(kind) : QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::NoButton, DialogParent());
        // The check box sits under the message, left-aligned with its text.
        auto* check = new QCheckBox(QString::fromStdString(checkBoxCaption), &box);
        check->setChecked(checked);
        box.setCheckBox(check);
        result = RunBox(box, buttons);
        checked = check->isChecked();
    });
    return result;
}

void TQtZelkUI::ShowMessage(const std::string& text) {
    FGuiThread.RunOnGuiThread([&] {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                        QString::fromStdString(text), QMessageBox::Ok, DialogParent());
        box.exec();
    });
}

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i].trimmed() + " (" + parts[i + 1].trimmed() + ")";
    if (parts.size() % 2 == 1 && !parts.back().trimmed().isEmpty())
        filters << parts.back().trimmed();
    return filters.join(";;");
}

namespace {

// Icons and type texts for the file dialog's list taken from what the file
// system tells of an entry (folder or file) and from its name alone. Qt's own
// provider asks the MIME database per file, which reads a file whose name does
// not tell its type: a file whose reading blocks (/proc/kmsg) would then stop
// the program for good. The program's own kinds of file, which the system's
// list of types does not know, are named as the program names them.
class TNameOnlyFileIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir())
            return QFileIconProvider::icon(info); // a folder's type needs no reading
        const QMimeType mime = FMimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        QIcon themed = QIcon::fromTheme(mime.iconName());
        if (themed.isNull())
            themed = QIcon::fromTheme(mime.genericIconName());
        return themed.isNull() ? icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override {
        if (!info.isFile())
            return QFileIconProvider::type(info); // reads only for a plain file
        if (const std::string own = OwnFileKindName(info.fileName().toStdString()); !own.empty())
            return QString::fromStdString(own);
        const QMimeType mime = FMimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase FMimes;
};

// Runs a file dialog started at initialDir (when not empty) with the proposed
// name selected, and returns the chosen file (empty when cancelled). The
// folder and the name are split as Qt's static dialogs split them; the dialog
// is made in the folder alone and the name selected only once the list takes
// its icons from TNameOnlyFileIconProvider, since selecting an existing file
// already asks for its icon.
QString RunFileDialog(QFileDialog::AcceptMode acceptMode, const std::string& initialDir,
                      const std::string& filter, const std::string& fileName) {
    const QString proposed = QString::fromStdString(fileName);
    const QString start =
        initialDir.empty() ? proposed : QDir(QString::fromStdString(initialDir)).filePath(proposed);
    QString folder;
    QString selection;
    if (!start.isEmpty()) {
        const QFileInfo info(QDir::current(), start);
        if (info.isDir())
            folder = QDir::cleanPath(info.absoluteFilePath());
        else if (QFileInfo(info.absolutePath()).isDir())
            folder = info.absolutePath();
        if (!QFileInfo(start).isDir())
            selection = QFileInfo(start).fileName();
    }
    TNameOnlyFileIconProvider icons;
    QFileDialog dialog(DialogParent(), QString(), folder, QtFileFilter(filter));
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(acceptMode);
    if (acceptMode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOptions(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (!selection.isEmpty())
        dialog.selectFile(selection);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.isEmpty())
        return {};
    return chosen.front().isLocalFile() ? chosen.front().toLocalFile() : chosen.front().toString();
}

} // namespace

bool TQtZelkUI::SaveFileDialog(const std::string& initialDir, const std::string& filter,
                               std::string& fileName) {
    QString chosen;
    FGuiThread.RunOnGuiThread(
        [&] { chosen = RunFileDialog(QFileDialog::AcceptSave, initialDir, filter, fileName); });
    if (chosen.isEmpty())
        return false;
    fileName = chosen.toStdString();
    return true;
}

bool TQtZelkUI::OpenFileDialog(const std::string& initialDir, const std::string& filter,
                               std::string& fileName) {
    QString chosen;
    FGuiThread.RunOnGuiThread(
        [&] { chosen = RunFileDialog(QFileDialog::AcceptOpen, initialDir, filter, fileName); });
    if (chosen.isEmpty())
        return false;
    fileName = chosen.toStdString();
    return true;
}

void TQtZelkUI::ProcessMessages() {
    QApplication::processEvents();
}

void TQtSyncDispatcher::RunOnGuiThread(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    // Run on the GUI thread, carry any exception back to the caller.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&call, &failure] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TQtSyncDispatcher::WaitUntil(const std::function<bool()>& done) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        ISyncDispatcher::WaitUntil(done);
        return;
    }
    // The timer wakes the wait when done() changes without an event.
    QTimer wake;
    wake.start(10);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

namespace {

// Polls a started browser: an end with a failure within the first seconds
// runs the failure call; later the child is only reaped.
void WatchBrowser(pid_t child, std::function<void()> failedLater) {
    using Clock = std::chrono::steady_clock;
    static constexpr auto reportWindow = std::chrono::seconds(15);
    auto* timer = new QTimer(QCoreApplication::instance());
    const Clock::time_point started = Clock::now();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, child, failedLater, started] {
        const TChildStatus status = PollChild(child);
        const bool early = Clock::now() - started < reportWindow;
        if (status == TChildStatus::Running) {
            if (!early)
                timer->setInterval(5000);
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (status == TChildStatus::Failed && early && failedLater) {
            try {
                failedLater();
            } catch (...) {
                // A report that failed has nobody left to tell.
            }
        }
    });
    timer->start(100);
}

} // namespace

bool TQtZelkUI::OpenUrl(const std::string& url, std::function<void()> failedLater) {
    bool started = false;
    FGuiThread.RunOnGuiThread([&] {
        const std::optional<TBrowserCommand> browser = FindDefaultBrowser(
            FBrowserEnvironment ? *FBrowserEnvironment : TBrowserEnvironment::FromProcess());
        if (!browser)
            return;
        const pid_t child = StartBrowser(*browser, url);
        if (child < 0)
            return;
        started = true;
        WatchBrowser(child, std::move(failedLater));
    });
    return started;
}

} // namespace zelk
