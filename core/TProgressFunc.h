#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zelk {

// How every engine reports progress and learns of Stop: a percentage and a
// status text go out; true comes back when the user asked the running
// computation to stop. An empty function reports nothing and never stops.
using TProgressFunc = std::function<bool(std::int32_t percent, const std::string& status)>;

} // namespace zelk
