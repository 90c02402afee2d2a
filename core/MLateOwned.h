// Ownership of an object whose class a lower or later layer completes: the
// deleter is taken where the object is handed over (where its class is
// complete), so the owner needs only a declaration of the class.
#pragma once

#include <memory>

namespace zelk {

template <class T> class TLateOwned {
public:
    TLateOwned() = default;
    explicit TLateOwned(std::unique_ptr<T> object) : FObject(object.release(), &Free) {}
    TLateOwned& operator=(std::unique_ptr<T> object) {
        FObject = Holder(object.release(), &Free);
        return *this;
    }

    T* get() const { return FObject.get(); }
    T* operator->() const { return FObject.get(); }
    T& operator*() const { return *FObject; }
    explicit operator bool() const { return FObject != nullptr; }
    void reset() { FObject.reset(); }
    // Hands the object on; this owner forgets it.
    std::unique_ptr<T> release() { return std::unique_ptr<T>(FObject.release()); }

private:
    using Holder = std::unique_ptr<T, void (*)(T*)>;
    static void Free(T* object) { std::default_delete<T>{}(object); }
    Holder FObject{nullptr, nullptr};
};

} // namespace zelk
