// The update check and its notice. TUpdateThread makes the one check of a
// run: it reads the ignore settings, asks the update service (an HTTP GET on
// Qt Network, asynchronous, so the window never waits) and reads the reply;
// a deadline bounds a slow service. Its completion handler runs on the GUI
// thread once, unless the check was cancelled. TUpdatesDlg is the dialog that
// offers a new version or update.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

#include "options/MUpdateCheck.h"

class QCheckBox;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace zelk {

class TUpdateThread : public QObject {
    Q_OBJECT
public:
    explicit TUpdateThread(QObject* parent = nullptr);
    // A running check is aborted without its completion.
    ~TUpdateThread() override;

    // The service's base address and the deadline of the whole exchange.
    void SetServiceBase(std::string base) { FServiceBase = std::move(base); }
    void SetTimeoutMs(int ms) { FTimeoutMs = ms; }

    // Starts the check once; the completion handler runs later on the GUI
    // thread (also when updates are ignored or the request could not be
    // sent). Nothing here raises.
    void Start();
    // Aborts a running check; its completion handler does not run.
    void Cancel();
    bool Running() const { return FRunning; }

    // Runs once when the check has ended.
    std::function<void(TUpdateThread&)> OnTerminate;

    // Records the offered build in the ignore settings; False when that
    // fails (or no build code was offered).
    bool IgnoreThisBuild();
    std::string GetVersionString() const { return Reply.VersionString(); }
    std::int32_t GetVersionId() const { return Reply.VersionId; }
    // The maker's web site (ZelkWebSiteUrl() unless set; tests set one).
    void SetWebSiteBase(std::string base) { FWebSiteBase = std::move(base); }
    std::string RegisterDownloadUrl() const;
    // Tells the web site that the offered version is being downloaded: one
    // GET of RegisterDownloadUrl whose reply and errors are ignored (bounded
    // by the same deadline). Nothing calls it in this edition.
    void RegisterDownload();

    // The results.
    TUpdateReply Reply;
    std::string JsonReply;
    bool CheckSucceeded = false;
    bool IgnoreUpdate = false;
    std::string InstallationGuid;
    // The address that was asked (empty before the request).
    std::string RequestUrl;

private:
    void ReplyFinished();
    void Finish();
    void Abort();

    std::string FServiceBase;
    std::string FWebSiteBase;
    int FTimeoutMs = 10000;
    std::string FIgnoreFile;
    bool FStarted = false;
    bool FRunning = false;
    QNetworkAccessManager* FNetwork = nullptr;
    QPointer<QNetworkReply> FReply;
    QTimer* FDeadline = nullptr;
    std::string FBody;
    bool FTooLarge = false;
};

class TUpdatesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TUpdatesDlg(QWidget* parent = nullptr);

    // Sets the dialog's own download address when it differs (nothing sets
    // it in this edition).
    void SetUrl(const std::string& url);
    int ShowModal() { return exec(); }

    QLabel* HeaderLbl = nullptr;
    QPlainTextEdit* MessagesMemo = nullptr;
    QCheckBox* IgnoreUpdateCheckBox = nullptr;
    QPushButton* DownloadBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void DownloadBtnClick();
    std::string FUrl;
};

} // namespace zelk
