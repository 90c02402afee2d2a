#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zelk {

// How every engine reports progress and learns of Stop: a percentage and a
// status text go out; true comes back when the user asked the running
// computation to stop. An empty function reports nothing and never stops.
using TProgressFunc = std::function<bool(std::int32_t percent, const std::string& status)>;

// The percentage of a call that has nothing new to show: it only asks
// whether to stop (with an empty status).
inline constexpr std::int32_t NoNewPercent = -1;

// Whether a call is one that only asks for Stop (as StopAsked makes it):
// nothing to show.
inline bool IsStopQuestion(std::int32_t percent, const std::string& status) {
    return percent == NoNewPercent && status.empty();
}

// Whether the function asks the computation to stop, reporting nothing; false
// for an empty function.
inline bool StopAsked(const TProgressFunc& progress) {
    static const std::string none;
    return progress && progress(NoNewPercent, none);
}

} // namespace zelk
