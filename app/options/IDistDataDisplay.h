// The port between the analysis dispatch and the active distance data: the
// group-mean display of the distance data window and the mean distance of the
// active distance data set. The application installs its implementation once
// the window and the data set exist; tests install a recorder.
#pragma once

#include "MDistTypes.h"

class IDistDataDisplay {
public:
    virtual ~IDistDataDisplay() = default;

    // Shows the within-, between- or net between-group means (AKind is
    // gdWithinGroupMean, gdBetweenGroupMean or gdNetGroupMean).
    virtual void ShowGroupMeans(TDistType AKind) = 0;
    // The mean distance of the active distance data set.
    virtual double GetMeanDistance() const = 0;
};

// The installed implementation; null while none is installed.
IDistDataDisplay* DistDataDisplay();
// Installs an implementation (nullptr removes it). The caller keeps ownership.
void InstallDistDataDisplay(IDistDataDisplay* ADisplay);
