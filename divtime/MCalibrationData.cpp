#include "divtime/MCalibrationData.h"

namespace zelk {

namespace {

// A long taxon name shortened to 40 characters around "...".
std::string Truncated(const std::string& s) {
    if (s.size() <= 40)
        return s;
    return s.substr(0, 18) + "..." + s.substr(s.size() - 19);
}

} // namespace

std::string TCalibrationTime::GetMRCAName() const {
    if (!MRCAName.empty())
        return MRCAName;
    const std::string joined = FTaxonA + "-" + FTaxonB;
    if (joined.size() <= 90)
        return joined;
    return Truncated(FTaxonA) + "-" + Truncated(FTaxonB);
}

std::string TCalibrationTime::GetNodeName() const {
    return FNodeName.empty() ? GetMRCAName() : FNodeName;
}

std::int32_t TCalibrationTime::ComputeTreeNodeID() const {
    if (SamplingTime)
        return FNodeID;
    if (FNodeID < NoOfOTUs - 1)
        return NoOfOTUs + FNodeID;
    return FNodeID - NoOfOTUs + 1;
}

std::int32_t TCalibrationTime::GetNodeIndex() const {
    if (FNodeID == -1)
        return -1;
    if (StoredNodeIndex >= 0)
        return StoredNodeIndex;
    return ComputeTreeNodeID() + 1;
}

} // namespace zelk
