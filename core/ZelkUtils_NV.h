// The system's convention for analysis errors, and the base of every worker
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>

#include "core/IZelkUI.h"
#include "core/TPort.h"
#include "core/TRunOutcome.h"

namespace zelk {

// The one exception class of analysis errors: a message and a help context
// (0 = none). Catchers tell failures apart by HelpContext and by whether the
// message is empty (an empty message is a quiet end, e.g. a user stop).
class Exception : public std::exception {
public:
    explicit Exception(std::string message, std::int32_t helpContext = 0)
        : FMessage(std::move(message)), FHelpContext(helpContext) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    std::int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(std::int32_t helpContext) { FHelpContext = helpContext; }

private:
    std::string FMessage;
    std::int32_t FHelpContext;
};

// Help-context codes used across the system.
inline constexpr std::int32_t HC_Wrong_Type_Of_Data_s_For_Analysis = 4505;
inline constexpr std::int32_t HC_Jukes_Cantor_Distance_Incalculable = 4508;
inline constexpr std::int32_t HC_Kimura_Distance_Incalculable = 4509;
inline constexpr std::int32_t HC_Missing_Or_Invalid_Distances = 4510;
inline constexpr std::int32_t HC_No_Common_Sites = 4511;
inline constexpr std::int32_t HC_Groups_Not_Defined = 4512;
inline constexpr std::int32_t HC_Not_Enough_Taxa = 4513;
inline constexpr std::int32_t HC_Option_Not_Available = 4514;
inline constexpr std::int32_t HC_Proportion_Above_100 = 4515;
inline constexpr std::int32_t HC_Tajima_Nei_Distance_Incalculable = 4517;
inline constexpr std::int32_t HC_Tamura_Distance_Incalculable = 4518;
inline constexpr std::int32_t HC_Tamura_Nei_Distance_Incalculable = 4519;
inline constexpr std::int32_t HC_LogDet_Distance_Incalculable = 4520;
inline constexpr std::int32_t HC_Unexpected_Error = 4523;
inline constexpr std::int32_t HC_User_Stopped_Computation = 4524;
inline constexpr std::int32_t HC_Parser_Error = 4525;

// Raises the analysis error: 4524 is a quiet user stop (empty message, no help
// context); 4523 and negative codes raise without a help context; with silent
// off the message is shown here first and the exception carries an empty one.
[[noreturn]] void RaiseErrorMessage(std::int32_t code, const std::string& message,
                                    bool silent = true);
// A warning dialog with OK, then an exception with an empty message.
[[noreturn]] void RaiseAndShowError(const std::string& message);

// A warning dialog; OK alone for help context 0, OK and Help otherwise.
void ShowHelpMessageBox(const std::string& message, std::int32_t helpContext);
// Shows an exception's message as an error (nothing for an empty message).
void ShowErrorMessage(const Exception& e);
// The error report of a failed worker thread.
void ShowErrorReport(const std::string& exceptionClassName, const std::string& exceptionMessage);
// The text of that report (shown by ShowErrorReport).
std::string ErrorReportText(const std::string& exceptionClassName,
                            const std::string& exceptionMessage);
inline constexpr const char* ErrorReportTitle = "Oh no! ZELK encountered an error!";

// A modal message dialog with a check box under the message.
TModalResult MessageDlgWithCheckBox(const std::string& message, const std::string& caption,
                                    const std::string& checkBoxCaption, bool& checked,
                                    TMsgDlgType kind, TMsgDlgButtons buttons,
                                    std::int32_t helpContext);

// ---- Synchronising with the GUI thread -----------------------------------------

// Runs calls on the GUI thread and waits for them. The program's start-up
// installs a Qt dispatcher; without one the call runs directly on the calling
// thread.
class ISyncDispatcher {
public:
    virtual ~ISyncDispatcher() = default;
    virtual void RunOnGuiThread(const std::function<void()>& call) = 0;
    // Waits until done() holds. On the GUI thread the Qt dispatcher runs the
    // calls that other threads send meanwhile (and the window's own events),
    // so a worker that reports through RunOnGuiThread can go on; this one
    // polls, right where those calls run directly on the calling thread.
    virtual void WaitUntil(const std::function<bool()>& done);
};
TPort<ISyncDispatcher>& SyncDispatcherPort();
ISyncDispatcher& SyncDispatcher();
// Runs a call through the installed dispatcher.
void SynchronizeCall(const std::function<void()>& call);

// ---- Worker threads --------------------------------------------------------------

// Live worker threads (informational; nothing decides on it). A thread
// leaves the count only once it is wholly gone: a self-freeing one after its
// object has been freed, an owned one after it has been joined.
extern std::atomic<std::int32_t> RunningThreadCount;

inline constexpr std::size_t ZelkThreadStackSize = 4194304; // 4 MiB

// Base of every worker thread: a POSIX thread with a 4 MiB stack that runs
// Execute, its work, once. A thread created suspended waits until Start.
// The run method is the base's own: it records how the work ended in the
// thread's one outcome (completed, stopped, failed, failure already shown,
// with the exception), then calls the termination handler, which reads it.
//
// Lifetime: the owner deletes the object, which terminates and joins a thread
// that still runs. With FreeOnTerminate set, the object deletes itself on its
// own thread after Execute and the termination handler have run; the owner then
// must release it (e.g. unique_ptr::release) before starting it.
class TZELKThread {
public:
    explicit TZELKThread(bool createSuspended);
    virtual ~TZELKThread();
    TZELKThread(const TZELKThread&) = delete;
    TZELKThread& operator=(const TZELKThread&) = delete;

    // Starts a thread that was created suspended or not yet started.
    void Start();
    // Starts the thread unless it was created suspended (the step that runs
    // after construction in the original thread class).
    void AfterConstruction();
    // Asks the thread to stop: sets the cooperative terminated flag.
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // Waits for Execute to end (not for a self-freeing thread).
    void WaitFor();
    bool Finished() const { return FFinished.load(); }
    // True once Start has opened the gate (Execute runs or has run).
    bool Started() const { return FStarted.load(); }
    // False when the underlying thread could not be created.
    bool Created() const { return FCreated; }

    bool FreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
    // Called on the GUI thread (through the dispatcher) when Execute has ended.
    void SetOnTerminate(std::function<void(TZELKThread&)> handler) {
        FOnTerminate = std::move(handler);
    }
    // Called on a self-freeing thread, last of all: after its object has been
    // freed and it has left RunningThreadCount. A waiter it wakes finds the
    // count settled.
    void SetOnFreed(std::function<void()> handler) { FOnFreed = std::move(handler); }
    // How the work ended; read once the thread has ended (in the termination
    // handler, or after WaitFor). A work step that raised ended the run as a
    // failure (already shown for a quiet end or when ShowFailure showed it);
    // otherwise it was stopped when Terminate was asked, else completed.
    const TRunOutcome& Outcome() const { return FOutcome; }

protected:
    // The work of the thread (worker thread).
    virtual void Execute() {}
    // Worker thread, when Execute raised error: a thread that shows its own
    // failures shows this one and answers True. By default nothing is shown.
    virtual bool ShowFailure(const std::exception_ptr& error);
    // Worker thread, once the outcome is recorded and before the termination
    // handler: lets go of what the run's owner may free in that handler.
    virtual void AfterRun() noexcept {}
    // Runs a call on the GUI thread and waits for it.
    void Synchronize(const std::function<void()>& call) { SynchronizeCall(call); }

private:
    static void* ThreadMain(void* self);
    void Run();

    pthread_t FHandle{};
    bool FCreateSuspended;
    bool FCreated = false;
    bool FJoined = false;
    bool FFreeOnTerminate = false;
    bool FAbandon = false; // set when destroyed before it ran
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FStarted{false};
    std::mutex FGateMutex;
    std::condition_variable FGate;
    bool FGateOpen = false;
    std::function<void(TZELKThread&)> FOnTerminate;
    std::function<void()> FOnFreed;
    TRunOutcome FOutcome;
};

} // namespace zelk
