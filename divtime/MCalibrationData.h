// Divergence-time calibrations: one calibration (a node's minimum and/or
// maximum age, or a tip's sampling time) and the owning list of one run's
// calibrations, with its per-node time arrays, its binary block and its
// checks against the analysis tree.
//
// Node numberings (N taxa): tree numbering (taxa 0..N-1, internal node of
// pair i is N+i); internal-first numbering of a divergence-time calibration's
// NodeID (internal node i is i, taxon j is N-1+j); display numbering (tree
// numbering + 1).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "trees/ICalibrations.h"

namespace zelk {

class TBinaryReader;
class TCalibrationReader;
class TCalibrationsValidator;
class TTreeData;
class TTreeList;

// Extended times, one per node (2N-1 entries, tree numbering) or per taxon.
using TDivTimesArray = std::vector<long double>;

// Each string of the binary form holds at most this many bytes.
inline constexpr std::int32_t MaxCalibrationString = 4095;

class TCalibrationTime : public ICalibrationTime {
public:
    TCalibrationTime() = default;
    ~TCalibrationTime() override = default;
    TCalibrationTime(const TCalibrationTime&) = delete;
    TCalibrationTime& operator=(const TCalibrationTime&) = delete;

    std::string MRCAName;
    std::string CalibrationName;
    // Tree numbering, set by the RelTime analyzer.
    std::int32_t TreeNodeID = 0;
    // 1-based position among the calibrations read from one file.
    std::int32_t CalibrationIndex = -1;
    // Positive when set; -1 = not set. A fixed time sets both.
    double MinTime = -1;
    double MaxTime = -1;
    // The reader's number of taxa.
    std::int32_t NoOfOTUs = 0;
    // Display numbering of an explicitly given node; -1 = none.
    std::int32_t StoredNodeIndex = -1;
    bool SamplingTime = false;
    // Cleared (with IsSelected) when a check disregards the calibration;
    // usable only while both are set.
    bool IsValid = true;
    bool IsSelected = true;

    // Copies every stored field; the names become the source's derived
    // names, so a copy never has empty ones. TreeNodeID is not copied.
    virtual void Assign(const TCalibrationTime& source);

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
    bool IsUsable() const { return IsValid && IsSelected; }

    // MRCAName, else TaxonA-TaxonB (both cut to 40 characters when the
    // whole exceeds 90); never empty.
    std::string GetMRCAName() const override;
    // CalibrationName, else TaxonA-TaxonB-split with the same rule.
    std::string GetCalibrationName() const;
    std::string GetNodeName() const override;
    void SetCalibrationName(const std::string& name) { CalibrationName = name; }

    // Internal-first numbering to tree numbering; a sampling time's taxon
    // index unchanged.
    std::int32_t ComputeTreeNodeID() const;
    // Display numbering; -1 while unresolved.
    std::int32_t GetNodeIndex() const override;
    // Display numbering to internal-first numbering.
    void SetNodeIndex(std::int32_t index);
    void SetTaxonANode(std::int32_t index);
    void SetTaxonBNode(std::int32_t index);
    std::int32_t MaxNameLength() const;
    bool IsNodeLabelOnly() const;

    // " TaxonA='a' TaxonB='b'" + the times + the name part.
    std::string GetParamsText() const;
    // The calibration as a command line of the calibration file, in the
    // command of its kind (Taxon for a sampling time, NodeName for a node
    // label, else MRCA) with every name it carries, so the reader reads the
    // same calibration back. Times are written in a form that reads back to
    // the same number; two within 1e-8 (relative below 1) are one fixed time.
    std::string GetCommandText() const;

    // The binary form. The writer writes nothing and fails when a string
    // exceeds MaxCalibrationString bytes; the reader changes nothing unless
    // the whole form was read and holds values the command-file reader can
    // give (times -1 or above 0 with the minimum not above the maximum,
    // indexes from -1 up, flags 0 or 1, names without a NUL byte). Neither
    // raises.
    bool WriteToFile(std::ostream& out) const;
    bool ReadFromFile(TBinaryReader& in);

private:
    std::int32_t FNodeID = -1;
    std::int32_t FTaxonAIndex = -1;
    std::int32_t FTaxonBIndex = -1;
    std::string FNodeName, FTaxonA, FTaxonB;
    bool FExtraFlag = false;
};

using TArrayOfCalibrationTime = std::vector<std::unique_ptr<TCalibrationTime>>;

// The flags the checks gather.
enum TCalibrationCheckFlag : std::uint8_t {
    cfInvalidCalibration,
    cfOutgroupCalibration,
    cfBasicCheckPassed
};

class TCalibrationCheckFlags {
public:
    void Include(TCalibrationCheckFlag flag) { FBits |= Bit(flag); }
    void Include(const TCalibrationCheckFlags& other) { FBits |= other.FBits; }
    bool Contains(TCalibrationCheckFlag flag) const { return (FBits & Bit(flag)) != 0; }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TCalibrationCheckFlags&) const = default;

private:
    static std::uint8_t Bit(TCalibrationCheckFlag flag) {
        return static_cast<std::uint8_t>(1u << flag);
    }
    std::uint8_t FBits = 0;
};

class TCalibrations : public ICalibrationList {
public:
    TCalibrations();
    ~TCalibrations() override;
    TCalibrations(const TCalibrations&) = delete;
    TCalibrations& operator=(const TCalibrations&) = delete;

    // When True the checks place calibrations by TreeNodeID.
    bool UseTreeNodeIDs = false;
    TCalibrationCheckFlags CheckFlags;

    virtual TCalibrationTime& GetItem(std::int32_t i);
    const TCalibrationTime& GetItem(std::int32_t i) const;
    std::int32_t Count() const override { return static_cast<std::int32_t>(FList.size()); }
    ICalibrationTime& Calibration(std::int32_t i) override { return GetItem(i); }
    // The list owns the calibration.
    void Add(std::unique_ptr<TCalibrationTime> calibration);
    void Insert(std::int32_t i, std::unique_ptr<TCalibrationTime> calibration);
    // An index outside the list is ignored.
    void Delete(std::int32_t i);
    void Clear();
    void RemoveInvalid();

    // The analysis's number of taxa and, when it has one, a copy of its tree
    // list (the first tree is the one the checks use).
    void SetInfo(std::int32_t noOfTaxa, const TTreeList* treeList);
    std::int32_t NoOfTaxa() const { return FNoOfTaxa; }
    std::int32_t NoOfNodes() const { return 2 * FNoOfTaxa - 1; }
    const TTreeList* GetTreeList() const { return FTreeList.get(); }

    // Appends copies of the source's calibrations; copies its switch and
    // its tree list.
    virtual void Assign(const TCalibrations& source);
    // New copies of the usable calibrations, in list order.
    TArrayOfCalibrationTime GetUsableCopies() const;

    // Per-node minimum and maximum times (2N-1 entries, 0 = none) of the
    // usable calibrations; unresolved ones and positions outside the arrays
    // are skipped.
    void PrepareDivTimeArrays(TDivTimesArray& minTimes, TDivTimesArray& maxTimes,
                              std::int32_t noOfTaxa, bool useTreeNodeIDs) const;
    // One entry per name: the sampling time of that taxon (case ignored),
    // else 0.
    void GetSamplingTimes(TDivTimesArray& times, const std::vector<std::string>& names) const;
    void HasCalibrationKinds(bool& hasDivTimes, bool& hasSamplingTimes) const;
    // No effect (the arrays stay as they are).
    void PrepareMinTimes(TDivTimesArray& times) const;
    void PrepareMaxTimes(TDivTimesArray& times) const;

    // The calibrations' binary forms in list order, without a count. Writes
    // nothing and fails when any of them cannot be written whole.
    bool WriteToFile(std::ostream& out) const;
    // Reads count calibrations and appends them only when all were read.
    bool ReadFromFile(TBinaryReader& in, std::int32_t count);

    std::vector<std::string> GetCommands() const;
    std::vector<std::string> GetSelectedCommands() const;
    // The command texts, one per line, written beside the file and renamed
    // over it, so the old file stays whole unless the new one is; false on
    // any failure, with the reason in message ("Unable to write file ...").
    // A calibration whose line would not read back as it (a control
    // character in a name, a name the reader would trim) is refused before
    // anything is written, the message naming it.
    bool SaveToFile(const std::string& fileName) const;
    bool SaveToFile(const std::string& fileName, std::string& message) const;
    // Appends the calibrations of a command file; false when the file does
    // not exist. The reader's errors are raised, the list then unchanged.
    bool LoadFromFile(const std::string& fileName);
    std::vector<std::string> GetNodeLabels() const;
    std::vector<std::int32_t> GetTaxaNodeIndexes() const;

    // ---- The checks against the first tree of the tree list ----
    bool Validate(std::string& message);
    bool ValidateTreeChecks(std::string& message);
    bool CheckBasic(std::string& message);
    bool CheckMinMax(std::string& message);
    bool CheckOutgroup(std::string& message);
    std::int32_t CountValid() const;
    void ReportOutgroupConstraints(const std::vector<std::int32_t>& invalidIndexes,
                                   std::string& message);
    TCalibrationsValidator& Validator() { return *FValidator; }

protected:
    std::vector<std::unique_ptr<TCalibrationTime>>& Items() { return FList; }

private:
    // The tree the checks use, or null (the message then says why).
    const TTreeData* CheckTree(std::string& message);
    void GatherFlags(bool passed);

    std::unique_ptr<TCalibrationReader> FReader;
    std::unique_ptr<TCalibrationsValidator> FValidator;
    std::vector<std::unique_ptr<TCalibrationTime>> FList;
    std::int32_t FNoOfTaxa = 0;
    std::unique_ptr<TTreeList> FTreeList;
};

// A calibration of the constraint comparison, with its two axis flags.
class TCaltesterCalibrationTime : public TCalibrationTime {
public:
    bool UseOnXAxis = false;
    bool UseOnYAxis = false;

    void SetUseOnXAxis(bool value) { UseOnXAxis = value; }
    void SetUseOnYAxis(bool value) { UseOnYAxis = value; }
    void AssignTester(const TCaltesterCalibrationTime& source);
};

class TCalTesterCalibrations : public TCalibrations {
public:
    // Null when item i is not a tester calibration.
    virtual TCaltesterCalibrationTime* GetTesterItem(std::int32_t i);
    void AssignAsTester(const TCalibrations& source);
    // Replaces every item by a tester calibration assigned from it.
    void ConvertToTesterItems();
};

} // namespace zelk
