/*
 * Decides whether a set of divergence-time calibrations can be used on the analysis tree. The list
 * side hands copies of its calibrations and the first tree to the validator, fills per-node
 * minimum and maximum arrays, runs one check and merges the validator's flags into its own when
 * that check fails. The basic check reads only the calibrations, while the two tree checks read
 * only the linked nodes and the arrays, so a tree and filled arrays must be in place before them.
 * The min/max check rewrites the arrays, which makes the order of checks matter.
 */
#include "divtime/MTimeTreeValidation.h"

#include <cmath>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "divtime/PropagateTimeBounds.h"
#include "trees/InternalPostOrder.h"
#include "trees/MTreeData.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

constexpr const char* NoCalibrations = "No calibrations provided";
constexpr const char* NeedMinAndMax =
    "When calibrations are used, at least one minimum time and one maximum time are required";
constexpr const char* OutgroupCalibration =
    "At least one calibration refers to a node in the outgroup cluster and this is not allowed";
constexpr const char* MaxBelowMin = "Calibration(s) are invalid. At least one max time calibration "
                                    "is less than the min time calibration of a descendent node";
constexpr const char* Disregarded = "The following divergence time constraints were disregarded "
                                    "because they refer to nodes in the outgroup cluster:";
constexpr const char* AllInvalid =
    "Aborting analysis because all constraints are invalid. Try running the analysis without "
    "using divergence time constraints";

// Without blanks and line breaks at either end.
std::string TrimmedMessage(const std::string& s) {
    return Trim(s);
}

} // namespace

TCalibrationsValidator::TCalibrationsValidator()
    : Clock([] { return std::chrono::steady_clock::now(); }) {}

TCalibrationsValidator::~TCalibrationsValidator() = default;

void TCalibrationsValidator::SetNoOfOTUs(std::int32_t n) {
    if (n == NoOfOTUs)
        return;
    NoOfOTUs = n;
    // A rooted binary tree with n taxa has n - 1 internal nodes: 4 taxa give 7 nodes, ids 0 to 3
    // for the taxa and 4 to 6 for the internal ones.
    NoOfNodes = 2 * n - 1;
    NoOfInternalNodes = NoOfNodes - n;
}

void TCalibrationsValidator::SetData(const TTreeData& tree, TArrayOfCalibrationTime calibrations) {
    // Built in a local first, so a tree that raises here leaves the previous adapter, nodes and
    // calibrations as they were.
    auto adapter = std::make_unique<TSimpleTreeDataAdapter>();
    adapter->SetTreeData(tree, true);
    SetNoOfOTUs(tree.NoOfOTUs());
    FAdapter = std::move(adapter);
    // Replacing the adapter ends the life of the nodes the old one owned, so the pointers must be
    // fetched again at once, and the root looked up again from them.
    FAdapter->GetNodes(Nodes);
    Calibrations = std::move(calibrations);
    Root = nullptr;
    for (TSimpleTreeNode* node : Nodes)
        if (node->Ancestor == nullptr)
            Root = node;
}

// Reports at once, outside the throttle, with the last percentage reached.
void TCalibrationsValidator::ShowStatus(const std::string& status) {
    FStatus = status;
    if (Progress)
        Progress(FPercent, FStatus);
}

void TCalibrationsValidator::UpdateProgress(std::int32_t position) {
    const auto now = Clock();
    const auto elapsed = std::chrono::duration<double, std::milli>(now - LastUpdateTime).count();
    // Rounded to whole milliseconds: 499.6 counts as 500 and reports, 499.4 does not.
    if (std::llround(elapsed) < 500)
        return;
    LastUpdateTime = now;
    // A single taxon gives no internal nodes, which would make the division below divide by zero.
    if (!Progress || NoOfInternalNodes <= 0)
        return;
    FPercent = static_cast<std::int32_t>(
        std::lround(static_cast<double>(position) / NoOfInternalNodes * 100.0));
    Progress(FPercent, FStatus);
}

void TCalibrationsValidator::CoverAllNodes() {
    // Existing entries keep their values and new ones mean "no time". The clamp matters because a
    // negative count would become a huge unsigned size.
    MinTimes.resize(Sz(std::max(NoOfNodes, 0)), 0.0L);
    MaxTimes.resize(Sz(std::max(NoOfNodes, 0)), 0.0L);
}

bool TCalibrationsValidator::CheckBasic(std::string& message) {
    message.clear();
    if (Calibrations.empty()) {
        message = NoCalibrations;
        Flags.Include(cfInvalidCalibration);
        return false;
    }
    bool hasMin = false, hasMax = false;
    for (std::size_t i = 0; i < Calibrations.size(); ++i) {
        TCalibrationTime& c = *Calibrations[i];
        // A time counts as given only above 0. The two bounds may come from different
        // calibrations: one with only a minimum of 5, then one with only a maximum of 10, pass.
        hasMin = hasMin || c.MinTime > 0;
        hasMax = hasMax || c.MaxTime > 0;
        if (!(hasMin && hasMax))
            continue;
        if (c.MinTime > 0 && c.MaxTime > 0 && c.MinTime > c.MaxTime) {
            message = "Invalid calibration: " + c.GetParamsText();
            Flags.Include(cfInvalidCalibration);
            c.IsValid = c.IsSelected = false;
            InvalidIndexes.push_back(static_cast<std::int32_t>(i));
            return false;
        }
        Flags.Include(cfBasicCheckPassed);
        return true;
    }
    message = NeedMinAndMax;
    Flags.Include(cfInvalidCalibration);
    return false;
}

// Needs the times as calibrated, before any propagation; otherwise an ancestor that merely took
// over a minimum would look calibrated itself.
bool TCalibrationsValidator::CheckOutgroup(std::string& message) {
    ShowStatus("Validating outgroup constraint");
    LastUpdateTime = Clock();
    message.clear();
    bool result = true;
    try {
        if (Root == nullptr)
            throw Exception("no tree is set");
        CoverAllNodes();
        // Whether each node's cluster holds an outgroup taxon, children first.
        std::vector<char> holds(Nodes.size(), 0);
        // Taxa hold ids 0 to NoOfOTUs - 1, so the position is also the node id.
        for (std::int32_t k = 0; k < NoOfOTUs; ++k)
            holds[Sz(k)] = Nodes[Sz(k)]->IsOutgroupMember ? 1 : 0;
        // Descendants come before their ancestors, so both entries read here are final. With O as
        // outgroup in ((A,B),(C,O)), the node over C and O and the root are marked, the node over
        // A and B is not.
        for (const TSimpleTreeNode* v : InternalPostOrder(Root))
            holds[Sz(v->NodeId)] = holds[Sz(v->Des1->NodeId)] || holds[Sz(v->Des2->NodeId)];
        for (std::int32_t i = NoOfOTUs; i <= 2 * NoOfOTUs - 2; ++i) {
            const TSimpleTreeNode& node = *Nodes.at(Sz(i));
            // The root is exempt, since its cluster takes in any outgroup taxon there is. The loop
            // goes on after a hit so that every offending node id is gathered.
            if (holds[Sz(i)] && (MinTimes[Sz(i)] > 0 || MaxTimes[Sz(i)] > 0) &&
                node.Ancestor != nullptr) {
                result = false;
                InvalidIndexes.push_back(i);
                Flags.Include(cfOutgroupCalibration);
                message = OutgroupCalibration;
            }
            UpdateProgress(i - NoOfOTUs);
        }
    } catch (const std::exception& e) {
        message =
            std::string("An exception was encountered when validating constraints: ") + e.what();
        return false;
    }
    return result;
}

bool TCalibrationsValidator::CheckMinMax(std::string& message) {
    ShowStatus("Validating min/max times");
    message.clear();
    if (Root == nullptr) {
        message = NoCheckTreeMessage;
        Flags.Include(cfInvalidCalibration);
        return false;
    }
    CoverAllNodes();
    std::int32_t visited = 0;
    // Works in place: maxima fall towards the tips and minima rise towards the root. The visits
    // are counted because the callback gets a node id, not a progress position.
    PropagateTimeBounds(
        Root, MinTimes, MaxTimes, [](const TSimpleTreeNode* v) { return v->NodeId; },
        [&](std::int32_t) { UpdateProgress(++visited); });
    // An ancestor with maximum 10 above a node with minimum 12 now has minimum 12 itself, and 10 <
    // 12 fails. Equal bounds pass, and a node without a maximum cannot fail.
    if (FirstContradiction(MinTimes, MaxTimes, NoOfOTUs) >= 0) {
        message = MaxBelowMin;
        Flags.Include(cfInvalidCalibration);
        return false;
    }
    return true;
}

bool TCalibrationsValidator::ValidateAll(std::string& message) {
    // Stops at the first failure and keeps its message. The outgroup check must precede the
    // min/max check, which alters the arrays. The caller fills those beforehand; nothing here
    // derives them from the calibrations.
    return CheckBasic(message) && CheckOutgroup(message) && CheckMinMax(message);
}

bool TCalibrationsValidator::SetCalibrationsAndCheck(TArrayOfCalibrationTime calibrations,
                                                     std::string& message) {
    // The linked tree and the time arrays stay as they were; only the basic check sees the new
    // calibrations.
    Calibrations = std::move(calibrations);
    return CheckBasic(message);
}

std::int32_t TCalibrationsValidator::CountOutgroupNodes() const {
    std::int32_t n = 0;
    for (const TSimpleTreeNode* node : Nodes)
        if (node->IsOutgroupMember)
            ++n;
    return n;
}

// ---- The list's checks ------------------------------------------------------------

const TTreeData* TCalibrations::CheckTree(std::string& message) {
    // Only the first tree of the list is used for checking.
    if (FTreeList && FTreeList->NoOfTrees() > 0)
        return &FTreeList->Items(0);
    message = NoCheckTreeMessage;
    CheckFlags.Include(cfInvalidCalibration);
    return nullptr;
}

// The validator's flags accumulate, so a failing check also brings over those set by earlier
// checks, cfBasicCheckPassed included.
void TCalibrations::GatherFlags(bool passed) {
    if (!passed)
        CheckFlags.Include(FValidator->Flags);
}

bool TCalibrations::CheckBasic(std::string& message) {
    // The basic check reads only the calibrations.
    if (FTreeList && FTreeList->NoOfTrees() > 0)
        FValidator->SetData(FTreeList->Items(0), GetUsableCopies());
    else
        FValidator->Calibrations = GetUsableCopies();
    const bool passed = FValidator->CheckBasic(message);
    FValidator->Calibrations.clear();
    GatherFlags(passed);
    return passed;
}

bool TCalibrations::CheckMinMax(std::string& message) {
    const TTreeData* tree = CheckTree(message);
    if (tree == nullptr)
        return false;
    FValidator->SetData(*tree, GetUsableCopies());
    PrepareDivTimeArrays(FValidator->MinTimes, FValidator->MaxTimes, NoOfTaxa(), UseTreeNodeIDs);
    const bool passed = FValidator->CheckMinMax(message);
    FValidator->Calibrations.clear();
    GatherFlags(passed);
    return passed;
}

bool TCalibrations::CheckOutgroup(std::string& message) {
    const TTreeData* tree = CheckTree(message);
    if (tree == nullptr)
        return false;
    // Prepared afresh because CheckMinMax may have left propagated times in the arrays. SetData
    // does not touch them, so it can follow.
    PrepareDivTimeArrays(FValidator->MinTimes, FValidator->MaxTimes, NoOfTaxa(), UseTreeNodeIDs);
    FValidator->SetData(*tree, GetUsableCopies());
    const bool passed = FValidator->CheckOutgroup(message);
    FValidator->Calibrations.clear();
    if (!passed) {
        ReportOutgroupConstraints(FValidator->InvalidIndexes, message);
        // Offending entries have just been switched off; the analysis is called off only when no
        // valid one remains.
        if (CountValid() <= 0) {
            CheckFlags.Include(cfInvalidCalibration);
            message += "\n";
            message += AllInvalid;
        }
    }
    GatherFlags(passed);
    return passed;
}

void TCalibrations::ReportOutgroupConstraints(const std::vector<std::int32_t>& invalidIndexes,
                                              std::string& message) {
    // Replaces the validator's general message with a list of the entries concerned.
    message = std::string(Disregarded) + "\n";
    if (!invalidIndexes.empty() && !FList.empty())
        for (const std::int32_t id : invalidIndexes)
            for (const auto& c : FList) {
                // Must follow the same UseTreeNodeIDs choice that placed the times in the arrays,
                // or the ids would not match.
                const std::int32_t at = UseTreeNodeIDs ? c->TreeNodeID : c->ComputeTreeNodeID();
                if (at != id)
                    continue;
                // Marks the list's own entry, whereas the validator worked on copies.
                c->IsValid = c->IsSelected = false;
                message += c->GetParamsText() + "\n";
                break;
            }
    message = TrimmedMessage(message);
}

bool TCalibrations::Validate(std::string& message) {
    bool result = true;
    message.clear();
    // Each check clears its text first, so results are joined here. All three run even after a
    // failure, to report every problem in one go.
    std::string text;
    if (!CheckBasic(text)) {
        message = text + "\n";
        result = false;
    }
    if (!CheckMinMax(text)) {
        message += text + "\n";
        result = false;
    }
    // Last, because it switches off entries that the checks above should still see.
    if (!CheckOutgroup(text)) {
        message += text;
        result = false;
    }
    message = TrimmedMessage(message);
    return result;
}

// For callers that need no basic check; the order of the two tree checks is kept for the same
// reason as in Validate.
bool TCalibrations::ValidateTreeChecks(std::string& message) {
    bool result = true;
    message.clear();
    std::string text;
    if (!CheckMinMax(text)) {
        message = text + "\n";
        result = false;
    }
    if (!CheckOutgroup(text)) {
        message += text;
        result = false;
    }
    message = TrimmedMessage(message);
    return result;
}

} // namespace zelk
