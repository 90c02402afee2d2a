/*
 * Asks the update service over HTTP for the current version and offers a download in a dialog. The
 * check makes no thread of its own: Start sends the request, the reply's signals collect the body,
 * ReplyFinished parses it and Finish queues the completion on the event loop. FRunning gates that
 * completion, and Cancel clears it so that nothing is reported. The dialog is independent of the
 * check and knows only the address handed to it.
 */
#include "app/MUpdates.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

// ---- The check ----------------------------------------------------------------------

TUpdateThread::TUpdateThread(QObject* parent)
    : QObject(parent), FServiceBase(ZelkUpdateServiceUrl()), FWebSiteBase(ZelkWebSiteUrl()) {}

// Cancelling first detaches the reply, so its signals cannot reach an object that is being
// destroyed.
TUpdateThread::~TUpdateThread() {
    Cancel();
}

// FStarted is never reset, so one object makes one check; a later call returns at once, even after
// a cancel. Another check needs a new object.
void TUpdateThread::Start() {
    if (FStarted)
        return;
    FStarted = true;
    FRunning = true;
    // Ignore settings that cannot be read count as "not ignored", and the check goes on.
    try {
        FIgnoreFile = GetPrivateFile(IgnoreUpdatesFileName, true);
        IgnoreUpdate = IgnoreAllUpdates(FIgnoreFile);
    } catch (...) {
        IgnoreUpdate = false;
    }
    // Ignored updates still pass through Finish, so the caller gets its completion, with
    // CheckSucceeded left false and no request sent.
    if (IgnoreUpdate) {
        Finish();
        return;
    }
    InstallationGuid = GuidWithoutBraces(GetInstallationGuid());
    RequestUrl = BuildCheckUrl(FServiceBase, InstallationGuid);
    // Strict parsing refuses a malformed address instead of repairing it. The scheme test matters
    // because QNetworkAccessManager also accepts others, such as file.
    const QUrl url(QString::fromStdString(RequestUrl), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) {
        Finish();
        return;
    }
    FNetwork = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Never to a less safe address than the one asked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    FReply = FNetwork->get(request);
    // The limit is tested before appending, so FBody never grows past it: with a limit of 100
    // bytes and 90 held, a chunk of 20 is dropped. FTooLarge is set before abort(), because
    // abort() emits finished at once and ReplyFinished reads the flag. FReply is null after that,
    // hence the immediate return.
    connect(FReply, &QNetworkReply::readyRead, this, [this] {
        const QByteArray chunk = FReply->readAll();
        if (static_cast<std::int64_t>(FBody.size()) + chunk.size() > MaxUpdateReplyBytes) {
            FTooLarge = true;
            FReply->abort();
            return;
        }
        FBody.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    });
    connect(FReply, &QNetworkReply::finished, this, [this] { ReplyFinished(); });
    // The timer runs from the start of the request and is not restarted by arriving data, so a
    // reply that trickles in is cut off too.
    FDeadline = new QTimer(this);
    FDeadline->setSingleShot(true);
    connect(FDeadline, &QTimer::timeout, this, [this] {
        if (FReply)
            FReply->abort(); // finished follows, as a failure
    });
    FDeadline->start(FTimeoutMs);
}

// Clearing FReply first makes a second entry return early, so Finish is called once per reply.
void TUpdateThread::ReplyFinished() {
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    if (FDeadline)
        FDeadline->stop();
    if (reply == nullptr)
        return;
    const bool ok = reply->error() == QNetworkReply::NoError && !FTooLarge;
    if (ok) {
        // Picks up bytes that no readyRead delivered, under the same limit.
        const QByteArray rest = reply->readAll();
        if (static_cast<std::int64_t>(FBody.size()) + rest.size() > MaxUpdateReplyBytes)
            FTooLarge = true;
        else
            FBody.append(rest.constData(), static_cast<std::size_t>(rest.size()));
    }
    // Deletion is deferred because this runs inside a signal of the reply itself.
    reply->deleteLater();
    // FTooLarge is tested again because the last read may have set it after ok was computed. An
    // empty or blank body leaves CheckSucceeded false.
    if (ok && !FTooLarge && !TrimmedView(FBody).empty()) {
        JsonReply = FBody;
        try {
            CheckSucceeded = ParseUpdateReply(JsonReply, Reply);
        } catch (...) {
            CheckSucceeded = false;
        }
        // From here IgnoreUpdate tells whether the offered build is on the ignore list; before, it
        // stood for ignoring all updates.
        if (CheckSucceeded)
            IgnoreUpdate = IsBuildIgnored(FIgnoreFile, Reply.CurrentBuildCode);
    }
    Finish();
}

void TUpdateThread::Finish() {
    // The completion runs from the event loop, after the network objects
    // have settled; a cancel before then drops it.
    QTimer::singleShot(0, this, [this] {
        if (!FRunning)
            return;
        // Cleared before the handler runs, so Running() is already false inside it.
        FRunning = false;
        if (OnTerminate)
            OnTerminate(*this);
    });
}

// The order matters: FRunning goes first so that a completion already queued does nothing, and the
// reply is disconnected before abort(), which would otherwise call ReplyFinished from here.
void TUpdateThread::Cancel() {
    FRunning = false;
    if (FDeadline)
        FDeadline->stop();
    if (QNetworkReply* reply = FReply) {
        FReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

// IgnoreUpdate is set whatever the outcome of saving; only the return value reports that. The file
// is looked up again when Start did not run or could not find it.
bool TUpdateThread::IgnoreThisBuild() {
    IgnoreUpdate = true;
    return IgnoreBuild(FIgnoreFile.empty() ? GetPrivateFile(IgnoreUpdatesFileName, true)
                                           : FIgnoreFile,
                       Reply.CurrentBuildCode);
}

std::string TUpdateThread::RegisterDownloadUrl() const {
    // The zelk:: prefix is needed: the member of the same name hides the free function.
    return zelk::RegisterDownloadUrl(FWebSiteBase, Reply.VersionId, InstallationGuid);
}

void TUpdateThread::RegisterDownload() {
    try {
        // The id is still empty when Start ended early because updates are ignored, or never ran.
        if (InstallationGuid.empty())
            InstallationGuid = GuidWithoutBraces(GetInstallationGuid());
        const QUrl url(QString::fromStdString(RegisterDownloadUrl()), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http"))
            return;
        if (FNetwork == nullptr)
            FNetwork = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        // Unlike FDeadline, this limit counts time without any transfer. The reply is not kept in
        // FReply, so Cancel does not stop it.
        request.setTransferTimeout(FTimeoutMs);
        QNetworkReply* reply = FNetwork->get(request);
        // The reply is not read; the object goes once the exchange ended.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    } catch (...) {
        // Errors are ignored.
    }
}

// ---- The notice ----------------------------------------------------------------------

TUpdatesDlg::TUpdatesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("UpdatesDlg");
    setWindowTitle("ZELK Update Wizard");
    auto* layout = new QVBoxLayout(this);
    // Without margins the header and button strips reach the window's edges. They are 39 and 40
    // pixels high, and the stretch of 1 gives the memo the rest: at most 137 of the initial 216.
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QWidget(this);
    top->setFixedHeight(39);
    auto* topLayout = new QVBoxLayout(top);
    HeaderLbl = new QLabel(top);
    HeaderLbl->setObjectName("HeaderLbl");
    HeaderLbl->setAlignment(Qt::AlignCenter);
    HeaderLbl->setWordWrap(true);
    QFont font = HeaderLbl->font();
    font.setBold(true);
    font.setPixelSize(16);
    HeaderLbl->setFont(font);
    HeaderLbl->setStyleSheet("color: navy;");
    topLayout->addWidget(HeaderLbl);
    layout->addWidget(top);

    MessagesMemo = new QPlainTextEdit(this);
    MessagesMemo->setObjectName("MessagesMemo");
    MessagesMemo->setReadOnly(true);
    MessagesMemo->setFrameShape(QFrame::NoFrame);
    MessagesMemo->setBackgroundRole(QPalette::Window);
    layout->addWidget(MessagesMemo, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(40);
    auto* bottomLayout = new QHBoxLayout(bottom);
    IgnoreUpdateCheckBox = new QCheckBox("Ignore this update", bottom);
    IgnoreUpdateCheckBox->setObjectName("IgnoreUpdateCheckBox");
    DownloadBtn = new QPushButton("Download", bottom);
    DownloadBtn->setObjectName("DownloadBtn");
    CancelBtn = new QPushButton("&Close", bottom);
    CancelBtn->setObjectName("CancelBtn");
    bottomLayout->addWidget(IgnoreUpdateCheckBox);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(DownloadBtn);
    bottomLayout->addWidget(CancelBtn);
    layout->addWidget(bottom);

    connect(DownloadBtn, &QPushButton::clicked, this, [this] { DownloadBtnClick(); });
    // ShowModal returns the code untranslated: mrCancel from this button, mrOK after Download and
    // QDialog::Rejected on Escape.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    resize(408, 216);
}

void TUpdatesDlg::SetUrl(const std::string& url) {
    if (url != FUrl)
        FUrl = url;
}

void TUpdatesDlg::DownloadBtnClick() {
    if (!FUrl.empty()) {
        const std::string failure =
            "Oh no! An error occurred when attempting to download the update: ";
        // Both texts are captured by value, so the callback stays valid even if it is called after
        // this method has returned.
        const std::string cannotOpen = "the address " + FUrl + " cannot be opened";
        try {
            // The address check comes first, and a refused address never reaches OpenUrl. Either
            // failure throws, so the catch below shows one message for both.
            if (!IsSafeDownloadUrl(FUrl) || !ZelkUI().OpenUrl(FUrl, [failure, cannotOpen] {
                    ZelkUI().ShowMessage(failure + cannotOpen);
                }))
                throw Exception(cannotOpen);
        } catch (...) {
            ZelkUI().ShowMessage(failure + DescribeException(std::current_exception()).Message);
        }
    }
    // Reached with an empty address and after a failed opening as well, so mrOK means that
    // Download was pressed, not that anything was opened.
    done(mrOK);
}

} // namespace zelk
