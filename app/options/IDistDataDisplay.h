// The port between the analysis dispatch and the distance data window: its
// group-mean display. The application installs the window's implementation;
// tests install a recorder.
#pragma once

#include "core/MDistTypes.h"

namespace zelk {

class IDistDataDisplay {
public:
    virtual ~IDistDataDisplay() = default;

    // Shows the within-, between- or net between-group means of the active
    // distance data (AKind is gdWithinGroupMean, gdBetweenGroupMean or
    // gdNetGroupMean).
    virtual void ShowGroupMeans(TDistType AKind) = 0;
};

// The installed implementation; null while none is installed.
IDistDataDisplay* DistDataDisplay();
// Installs an implementation (nullptr removes it). The caller keeps ownership.
void InstallDistDataDisplay(IDistDataDisplay* ADisplay);

} // namespace zelk
