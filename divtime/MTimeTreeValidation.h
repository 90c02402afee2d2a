// Checks of divergence-time calibrations against the analysis tree: at
// least one minimum and one maximum time, no calibration inside the outgroup
// cluster, no maximum younger than a minimum further down the tree. The
// checks run on a light linked copy of the tree. The flags and the invalid
// entries gathered are only ever added to over the validator's life.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"
#include "divtime/MCalibrationData.h"
#include "trees/MSimpleTreeNode.h"

namespace zelk {

class TSimpleTreeDataAdapter;
class TTreeData;

// The time source of the progress throttle (tests give their own).
using TValidationClock = std::function<std::chrono::steady_clock::time_point()>;

class TCalibrationsValidator {
public:
    TCalibrationsValidator();
    ~TCalibrationsValidator();
    TCalibrationsValidator(const TCalibrationsValidator&) = delete;
    TCalibrationsValidator& operator=(const TCalibrationsValidator&) = delete;

    std::chrono::steady_clock::time_point LastUpdateTime{};
    std::int32_t NoOfNodes = 0;
    std::int32_t NoOfInternalNodes = 0;
    std::int32_t NoOfOTUs = 0;
    // The calibrations under test (copies owned here).
    TArrayOfCalibrationTime Calibrations;
    // Indexed by tree numbering; owned by the adapter.
    TSimpleTreeNodeArray Nodes;
    TSimpleTreeNode* Root = nullptr;
    TCalibrationCheckFlags Flags;
    // Per-node times (2N-1 entries, tree numbering, 0 = none).
    TDivTimesArray MinTimes, MaxTimes;
    // Node ids found in the outgroup cluster, and positions of calibrations
    // found invalid.
    std::vector<std::int32_t> InvalidIndexes;
    // Status and percentage; the list attaches none.
    TProgressFunc Progress;
    TValidationClock Clock;

    void SetNoOfOTUs(std::int32_t n);
    // Links the tree's nodes (both root branches kept) and takes the
    // calibrations. Raises for a tree whose pairs do not form one tree.
    void SetData(const TTreeData& tree, TArrayOfCalibrationTime calibrations);
    // At most every 500 ms: the percentage position / internal nodes.
    void UpdateProgress(std::int32_t position);

    bool CheckBasic(std::string& message);
    bool CheckOutgroup(std::string& message);
    bool CheckMinMax(std::string& message);
    bool ValidateAll(std::string& message);
    bool SetCalibrationsAndCheck(TArrayOfCalibrationTime calibrations, std::string& message);
    std::int32_t CountOutgroupNodes() const;

private:
    void ShowStatus(const std::string& status);
    // Both arrays hold an entry for every node (missing ones are 0).
    void CoverAllNodes();

    std::unique_ptr<TSimpleTreeDataAdapter> FAdapter;
    std::int32_t FPercent = 0;
    std::string FStatus;
};

inline constexpr const char* NoCheckTreeMessage =
    "The calibrations cannot be checked: the analysis has no tree to check them against.";

} // namespace zelk
