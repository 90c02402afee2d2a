// A port: how a lower layer reaches an implementation that an upper layer
// provides. The lower layer declares the interface and one TPort of it; the
// program's start-up installs the real implementation, tests install scripted
// ones. Get() answers the installed implementation, or the port's headless one
// while none is installed, so a caller never meets a null. A port with no
// sensible headless behaviour has a headless implementation that raises an
// Exception naming what is missing.
//
// The installed pointer is atomic: a worker thread may read a port while the
// GUI thread installs another implementation. The installer keeps ownership
// and keeps the implementation alive while it is installed.
#pragma once

#include <atomic>
#include <type_traits>

namespace zelk {

template <class I> class TPort {
public:
    using THeadless = I& (*)();

    // headless answers the implementation used while none is installed.
    explicit constexpr TPort(THeadless headless) noexcept : FHeadless(headless) {}
    TPort(const TPort&) = delete;
    TPort& operator=(const TPort&) = delete;

    I& Get() const {
        I* installed = FInstalled.load(std::memory_order_acquire);
        return installed != nullptr ? *installed : FHeadless();
    }
    bool IsInstalled() const noexcept {
        return FInstalled.load(std::memory_order_acquire) != nullptr;
    }

    // Installs an implementation (nullptr restores the headless one) and
    // answers the one installed before.
    I* Install(I* implementation) noexcept {
        return FInstalled.exchange(implementation, std::memory_order_acq_rel);
    }

    // Installs an implementation for its own lifetime and then restores the
    // one installed before it, so scoped installations nest.
    class TScoped {
    public:
        TScoped(TPort& port, std::type_identity_t<I>& implementation) noexcept
            : FPort(port), FPrevious(port.Install(&implementation)) {}
        ~TScoped() { FPort.Install(FPrevious); }
        TScoped(const TScoped&) = delete;
        TScoped& operator=(const TScoped&) = delete;

    private:
        TPort& FPort;
        I* FPrevious;
    };

    // A scoped installation: `const auto installed = ZelkUIPort().Scoped(ui);`
    [[nodiscard]] TScoped Scoped(std::type_identity_t<I>& implementation) noexcept {
        return TScoped(*this, implementation);
    }

private:
    std::atomic<I*> FInstalled{nullptr};
    THeadless FHeadless;
};

} // namespace zelk
