/*
 * Gives each analysis a progress object of its own when made.
 */
#include "links/LinkSetup.h"

#include "core/MRuntimeProgressDlg.h"

namespace zelk {

TLinkAnalysis::TLinkAnalysis() : FProgress(std::make_unique<TRuntimeProgress>()) {}
TLinkAnalysis::~TLinkAnalysis() = default;

} // namespace zelk
