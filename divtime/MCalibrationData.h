// Divergence-time calibrations: one calibration (a node's or a tip's time
// constraint) and the owning list of one run's calibrations. So far they
// carry what the tree list reads and writes when it places calibrations on
// a tree; the times, the file format and the checks join them with the
// divergence-time analyses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "trees/ICalibrations.h"

namespace zelk {

class TCalibrationTime : public ICalibrationTime {
public:
    std::int32_t NoOfOTUs = 0;
    std::int32_t StoredNodeIndex = -1;
    std::string MRCAName;
    bool SamplingTime = false;

    std::int32_t NodeID() const override { return FNodeID; }
    void SetNodeID(std::int32_t id) override { FNodeID = id; }
    std::int32_t TaxonAIndex() const override { return FTaxonAIndex; }
    void SetTaxonAIndex(std::int32_t index) override { FTaxonAIndex = index; }
    std::int32_t TaxonBIndex() const override { return FTaxonBIndex; }
    void SetTaxonBIndex(std::int32_t index) override { FTaxonBIndex = index; }
    const std::string& TaxonA() const override { return FTaxonA; }
    void SetTaxonA(const std::string& name) override { FTaxonA = name; }
    const std::string& TaxonB() const override { return FTaxonB; }
    void SetTaxonB(const std::string& name) override { FTaxonB = name; }
    const std::string& NodeName() const override { return FNodeName; }
    void SetNodeName(const std::string& name) override { FNodeName = name; }
    bool IsSamplingTime() const override { return SamplingTime; }
    bool ExtraFlag() const override { return FExtraFlag; }
    void SetExtraFlag(bool value) override { FExtraFlag = value; }

    std::string GetMRCAName() const override;
    std::string GetNodeName() const override;
    // Internal-first numbering (NodeID) to tree numbering; a sampling time's
    // taxon index unchanged.
    std::int32_t ComputeTreeNodeID() const;
    std::int32_t GetNodeIndex() const override;

private:
    std::int32_t FNodeID = -1;
    std::int32_t FTaxonAIndex = -1;
    std::int32_t FTaxonBIndex = -1;
    std::string FTaxonA, FTaxonB, FNodeName;
    bool FExtraFlag = false;
};

class TCalibrations : public ICalibrationList {
public:
    std::int32_t Count() const override { return static_cast<std::int32_t>(FList.size()); }
    TCalibrationTime& GetItem(std::int32_t i) { return *FList.at(static_cast<std::size_t>(i)); }
    ICalibrationTime& Calibration(std::int32_t i) override { return GetItem(i); }
    // The list owns the calibration.
    void Add(std::unique_ptr<TCalibrationTime> calibration) {
        FList.push_back(std::move(calibration));
    }

private:
    std::vector<std::unique_ptr<TCalibrationTime>> FList;
};

} // namespace zelk
