// Analyzer settings of a test: the processor count given, then what change
// sets; the other settings keep their defaults.
#pragma once

#include <cstdint>
#include <functional>

#include "likelihood/MLAnalyzerSettings.h"

namespace zelk {

inline TMLAnalyzerSettings
SettingsOf(std::int32_t processors, const std::function<void(TMLAnalyzerSettings&)>& change = {}) {
    TMLAnalyzerSettings settings;
    settings.ProcessorCount = processors;
    if (change)
        change(settings);
    return settings;
}

} // namespace zelk
