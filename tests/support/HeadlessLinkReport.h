// What a link made without an analysis reported: the headless report of the
// analysis of its own.
#pragma once

#include "links/AppLinker.h"

namespace zelk {

inline THeadlessLinkReport& HeadlessReport(const TAppLink& link) {
    return dynamic_cast<THeadlessLinkReport&>(link.AnalysisInfo->Report());
}

} // namespace zelk
