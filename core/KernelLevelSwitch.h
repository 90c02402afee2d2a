// The process-wide instruction-set level setting of one family of kernels
// (the distance estimators', the neighbour joining's). A family numbers its
// levels in an enum of its own from 0, the plain forms, upward, and keeps one
// TKernelLevelSwitch: the level set stays until it is set again, the level in
// use is the one set capped at the highest the build and processor run, and
// until a level is set it is the highest.
//
// Include it from a file built with the baseline flags (a family's plain
// level file), never from one built with wider instructions: the linker keeps
// one copy of a template's code for every caller.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace zelk {

template <typename TLevel, std::size_t N> class TKernelLevelSwitch {
public:
    // highest: the highest level this build and processor run (cheap to ask
    // again); names: the name of each level, the first also that of a level
    // outside them.
    constexpr TKernelLevelSwitch(TLevel (*highest)(), std::array<const char*, N> names)
        : FHighest(highest), FNames(names) {}

    // The level in use: the one set, capped at the highest.
    TLevel Current() const {
        const int set = FSet.load(std::memory_order_relaxed);
        const TLevel max = FHighest();
        return set < 0 || set > static_cast<int>(max) ? max : static_cast<TLevel>(set);
    }
    // Sets the level (capped when used); returns the one set before, the
    // highest while none was set.
    TLevel Set(TLevel level) {
        const int before = FSet.exchange(static_cast<int>(level));
        return before < 0 ? FHighest() : static_cast<TLevel>(before);
    }
    // level, capped at the highest.
    TLevel Capped(TLevel level) const {
        const TLevel max = FHighest();
        return static_cast<int>(level) > static_cast<int>(max) ? max : level;
    }
    const char* Name(TLevel level) const {
        const auto k = static_cast<std::size_t>(level);
        return k < N ? FNames[k] : FNames[0];
    }

private:
    TLevel (*FHighest)();
    std::array<const char*, N> FNames;
    std::atomic<int> FSet{-1}; // -1: none set
};

} // namespace zelk
