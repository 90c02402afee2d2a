// The port between the analysis dispatch and the distance data window: its
// group-mean display. The window layer implements it; tests install a
// recorder.
#pragma once

#include "core/MDistTypes.h"
#include "core/TPort.h"

namespace zelk {

class IDistDataDisplay {
public:
    virtual ~IDistDataDisplay() = default;

    // Shows the within-, between- or net between-group means of the active
    // distance data (AKind is gdWithinGroupMean, gdBetweenGroupMean or
    // gdNetGroupMean).
    virtual void ShowGroupMeans(TDistType AKind) = 0;
};

// The port, and its installed display. While none is installed showing the
// means raises "The distance data display is not installed".
TPort<IDistDataDisplay>& DistDataDisplayPort();
IDistDataDisplay& DistDataDisplay();

} // namespace zelk
