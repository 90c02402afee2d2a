#include "core/TPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/MD_InputSeqData.h"
#include "core/MPleaseWait.h"
#include "core/MainWindowState.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

class IGreeting {
public:
    virtual ~IGreeting() = default;
    virtual int Id() const = 0;
};

class TGreeting final : public IGreeting {
public:
    explicit TGreeting(int id) : FId(id) {}
    int Id() const override { return FId; }

private:
    int FId;
};

IGreeting& HeadlessGreeting() {
    static TGreeting headless(0);
    return headless;
}

TEST(Port, AnswersTheHeadlessImplementationUntilOneIsInstalled) {
    TPort<IGreeting> port(&HeadlessGreeting);
    EXPECT_FALSE(port.IsInstalled());
    EXPECT_EQ(&port.Get(), &HeadlessGreeting());
    TGreeting one(1);
    EXPECT_EQ(port.Install(&one), nullptr);
    EXPECT_TRUE(port.IsInstalled());
    EXPECT_EQ(port.Get().Id(), 1);
    EXPECT_EQ(port.Install(nullptr), &one);
    EXPECT_EQ(&port.Get(), &HeadlessGreeting());
}

TEST(Port, ScopedInstallationsNestAndRestoreWhatWasInstalledBefore) {
    TPort<IGreeting> port(&HeadlessGreeting);
    TGreeting one(1), two(2), three(3);
    port.Install(&one);
    {
        const auto second = port.Scoped(two);
        EXPECT_EQ(port.Get().Id(), 2);
        {
            const TPort<IGreeting>::TScoped third(port, three);
            EXPECT_EQ(port.Get().Id(), 3);
        }
        EXPECT_EQ(port.Get().Id(), 2);
    }
    EXPECT_EQ(port.Get().Id(), 1); // not the headless one: the start-up's stays
    port.Install(nullptr);
}

// A worker reads the port while the GUI thread installs and restores: every
// read answers one of the two implementations, never a torn or null one.
TEST(Port, AWorkerReadsAWholeImplementationWhileAnotherIsInstalled) {
    TPort<IGreeting> port(&HeadlessGreeting);
    TGreeting one(1);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const int id = port.Get().Id();
            if (id != 0 && id != 1)
                wrong.fetch_add(1);
        }
    });
    for (int i = 0; i < 10000; ++i) {
        const auto installed = port.Scoped(one);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(port.IsInstalled());
}

// ---- What the core ports do with nothing installed ---------------------------------

TEST(HeadlessPorts, TheCorePortsHaveAHarmlessAnswer) {
    // Calls run directly on the calling thread.
    ASSERT_FALSE(SyncDispatcherPort().IsInstalled());
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    SynchronizeCall([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
    // The stored state stands in for the main window.
    EXPECT_NE(dynamic_cast<TStoredMainWindowState*>(&MainWindowState()), nullptr);
    // Every taxon is shown.
    EXPECT_FALSE(SeqDataExplorerTaxaView().ShowsSelectedTaxaOnly());
    // A busy indicator has no window.
    EXPECT_FALSE(PleaseWaitDlgFactory());
    const TPleaseWait wait;
    EXPECT_EQ(wait.Dlg(), nullptr);
}

} // namespace

} // namespace zelk
