// What the tree record and the tree list read and write of divergence-time
// calibrations. The calibration records and their owning list live with the
// divergence-time analyses, which implement these interfaces.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

class ICalibrationTime {
public:
    virtual ~ICalibrationTime() = default;

    // Internal-node index 0..N-2 (or a taxon index for a sampling time); -1
    // while unresolved.
    virtual std::int32_t NodeID() const = 0;
    virtual void SetNodeID(std::int32_t id) = 0;
    virtual std::int32_t TaxonAIndex() const = 0;
    virtual void SetTaxonAIndex(std::int32_t index) = 0;
    virtual std::int32_t TaxonBIndex() const = 0;
    virtual void SetTaxonBIndex(std::int32_t index) = 0;
    virtual const std::string& TaxonA() const = 0;
    virtual void SetTaxonA(const std::string& name) = 0;
    virtual const std::string& TaxonB() const = 0;
    virtual void SetTaxonB(const std::string& name) = 0;
    // The taxon name of a sampling time, or the node label of a node
    // calibration; empty when none was given.
    virtual const std::string& NodeName() const = 0;
    virtual void SetNodeName(const std::string& name) = 0;
    virtual bool IsSamplingTime() const = 0;
    // Cleared when the node is resolved by the most recent common ancestor.
    virtual bool ExtraFlag() const = 0;
    virtual void SetExtraFlag(bool value) = 0;

    // The MRCA name, or TaxonA + "-" + TaxonB when none was given.
    virtual std::string GetMRCAName() const = 0;
    // NodeName when set, else GetMRCAName.
    virtual std::string GetNodeName() const = 0;
    // The node in display numbering; -1 while unresolved.
    virtual std::int32_t GetNodeIndex() const = 0;
};

class ICalibrationList {
public:
    virtual ~ICalibrationList() = default;
    virtual std::int32_t Count() const = 0;
    virtual ICalibrationTime& Calibration(std::int32_t i) = 0;
};

} // namespace zelk
