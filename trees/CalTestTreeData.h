// A tree with one height per internal node, for the calibration test.
#pragma once

#include <vector>

#include "trees/MTreeData.h"

namespace zelk {

class TCaltestTreeData : public TTreeData {
public:
    TCaltestTreeData(std::int32_t n, bool withBLen, bool withSE, bool withStats);

    // Entry i (0..2N-1) holds the height of internal node N+i; raises for
    // other i.
    double GetNodeHeight(std::int32_t i) const;
    void SetNodeHeight(std::int32_t i, double x);
    std::int32_t NoOfNodeHeights() const { return static_cast<std::int32_t>(FNodeHeights.size()); }
    // The tree part only.
    bool AssignTree(const TTreeData& source) { return TTreeData::Assign(source); }
    // The tree part, then every height; False (nothing changed) for another N.
    bool Assign(const TCaltestTreeData& source);

private:
    std::vector<double> FNodeHeights;
};

} // namespace zelk
