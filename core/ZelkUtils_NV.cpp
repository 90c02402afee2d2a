#include "core/ZelkUtils_NV.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/ZelkUI.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

std::atomic<std::int32_t> RunningThreadCount{0};

void RaiseErrorMessage(std::int32_t code, const std::string& message, bool silent) {
    if (code == HC_User_Stopped_Computation)
        throw Exception(std::string(), 0);
    if (code == HC_Unexpected_Error)
        code = -1;
    std::string text = message;
    if (!silent) {
        ShowHelpMessageBox(text, code);
        text.clear();
    }
    if (code < 0)
        throw Exception(text, 0);
    throw Exception(text, code);
}

void RaiseAndShowError(const std::string& message) {
    RaiseErrorMessage(0, message, false);
}

void ShowHelpMessageBox(const std::string& message, std::int32_t helpContext) {
    const TMsgDlgButtons buttons = helpContext == 0 ? mbOK : (mbOK | mbHelp);
    ZelkUI().MessageDlg(std::string(), message, mtWarning, buttons, helpContext);
}

void ShowErrorMessage(const Exception& e) {
    if (e.Message().empty())
        return;
    const TMsgDlgButtons buttons = e.HelpContext() > 0 ? (mbOK | mbHelp) : mbOK;
    ZelkUI().MessageDlg(std::string(), e.Message(), mtError, buttons,
                        e.HelpContext() > 0 ? e.HelpContext() : 0);
}

std::string ErrorReportText(const std::string& exceptionClassName,
                            const std::string& exceptionMessage) {
    if (exceptionClassName == "EOutOfMemory")
        return "The current analysis cannot be completed because Zelk is not able to \n"
               "allocate sufficient memory from the system. This is not an error but \n"
               "rather a limitation due the intensive memory requirements of the calculation \n"
               "requested and the data used.";
    return "An error has occured preventing the current action from being completed. \n"
           "Description: " +
           exceptionClassName + "\nMessage: " + exceptionMessage +
           "\nThe authors would greatly appreciate your help in resolving this error. \n"
           "To help, please submit a bug report at " +
           ZelkWebSiteUrl() + "/bugs";
}

void ShowErrorReport(const std::string& exceptionClassName, const std::string& exceptionMessage) {
    ZelkUI().MessageDlg(ErrorReportTitle, ErrorReportText(exceptionClassName, exceptionMessage),
                        mtCustom, mbOK, 0);
}

TModalResult MessageDlgWithCheckBox(const std::string& message, const std::string& caption,
                                    const std::string& checkBoxCaption, bool& checked,
                                    TMsgDlgType kind, TMsgDlgButtons buttons,
                                    std::int32_t helpContext) {
    return ZelkUI().MessageDlgWithCheckBox(message, caption, checkBoxCaption, checked, kind,
                                           buttons, helpContext);
}

// ---- Synchronising ---------------------------------------------------------------

namespace {
// Without a GUI thread to go to, the call runs on the calling thread.
class TDirectSyncDispatcher final : public ISyncDispatcher {
public:
    void RunOnGuiThread(const std::function<void()>& call) override { call(); }
};

ISyncDispatcher& HeadlessDispatcher() {
    static TDirectSyncDispatcher dispatcher;
    return dispatcher;
}
} // namespace

TPort<ISyncDispatcher>& SyncDispatcherPort() {
    static TPort<ISyncDispatcher> port(&HeadlessDispatcher);
    return port;
}

ISyncDispatcher& SyncDispatcher() {
    return SyncDispatcherPort().Get();
}

void ISyncDispatcher::WaitUntil(const std::function<bool()>& done) {
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SynchronizeCall(const std::function<void()>& call) {
    SyncDispatcher().RunOnGuiThread(call);
}

// ---- TZELKThread -------------------------------------------------------------------

TZELKThread::TZELKThread(bool createSuspended) : FCreateSuspended(createSuspended) {
    // The thread is created waiting at its gate, because Execute belongs to a
    // subclass that is not built yet; AfterConstruction or Start opens it.
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc == 0) {
        rc = pthread_attr_setstacksize(&attr, ZelkThreadStackSize);
        if (rc == 0)
            rc = pthread_create(&FHandle, &attr, &TZELKThread::ThreadMain, this);
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        // Reported, not raised; the count only counts threads that exist.
        ZelkUI().ShowMessage(std::string("Oh no! An error has occurred: ") +
                             "Unable to create thread: " + std::strerror(rc));
        FFinished.store(true);
        return;
    }
    FCreated = true;
    RunningThreadCount.fetch_add(1);
}

TZELKThread::~TZELKThread() {
    if (!FCreated)
        return;
    if (pthread_equal(FHandle, pthread_self())) {
        // A self-freeing thread destroys itself on its own thread; Run uncounts it.
        pthread_detach(FHandle);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(FGateMutex);
        if (!FGateOpen) {
            FAbandon = true; // never started: let it end without running Execute
            FGateOpen = true;
        }
    }
    FGate.notify_all();
    Terminate();
    if (!FJoined) {
        pthread_join(FHandle, nullptr);
        FJoined = true;
    }
    RunningThreadCount.fetch_sub(1);
}

void TZELKThread::Start() {
    if (!FCreated)
        return;
    {
        std::lock_guard<std::mutex> lock(FGateMutex);
        if (FGateOpen)
            return;
        FGateOpen = true;
        FStarted.store(true);
        // Under the lock: a self-freeing thread may end and destroy the gate
        // as soon as the lock is released.
        FGate.notify_all();
    }
}

void TZELKThread::AfterConstruction() {
    if (!FCreateSuspended)
        Start();
}

void TZELKThread::WaitFor() {
    if (!FCreated || FJoined || FFreeOnTerminate)
        return;
    if (pthread_equal(FHandle, pthread_self()))
        return;
    Start(); // a suspended thread would otherwise never end
    pthread_join(FHandle, nullptr);
    FJoined = true;
}

bool TZELKThread::ShowFailure(const std::exception_ptr&) {
    return false;
}

void* TZELKThread::ThreadMain(void* self) {
    static_cast<TZELKThread*>(self)->Run();
    return nullptr;
}

void TZELKThread::Run() {
    {
        std::unique_lock<std::mutex> lock(FGateMutex);
        FGate.wait(lock, [this] { return FGateOpen; });
        if (FAbandon)
            return;
    }
    FOutcome = RecordRun([this] { Execute(); }, [this] { return Terminated(); },
                         [this](const std::exception_ptr& error) { return ShowFailure(error); });
    AfterRun();
    if (FOnTerminate) {
        try {
            SynchronizeCall([this] { FOnTerminate(*this); });
        } catch (...) {
            // A failing termination handler must not take the process down, nor
            // end the run without a word: its failure gets the error report.
            const TExceptionInfo info = DescribeException(std::current_exception());
            try {
                SynchronizeCall([&info] { ShowErrorReport(info.ClassName, info.Message); });
            } catch (...) {
                // The GUI thread cannot be reached: nothing more can be shown.
            }
        }
    }
    FFinished.store(true);
    if (FFreeOnTerminate) {
        // The documented self-freeing mode of worker threads: the object goes,
        // then the count, then whoever waits for the thread to be gone.
        const std::function<void()> onFreed = std::move(FOnFreed);
        delete this;
        RunningThreadCount.fetch_sub(1);
        if (onFreed)
            onFreed();
    }
}

} // namespace zelk
