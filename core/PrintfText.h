// printf-style formatting of numbers and texts into a string, for the texts
// whose layouts are given as printf patterns (result texts, formatted parse
// errors). The program keeps the C numeric locale, so the decimal separator
// is always a point.
#pragma once

#include <cstdio>
#include <string>

namespace zelk {

// Texts are passed as const char*.
template <typename... TArgs> std::string Printf(const char* pattern, TArgs... args) {
    const int size = std::snprintf(nullptr, 0, pattern, args...);
    if (size <= 0)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}

} // namespace zelk
