/*
 * Keeps a list of trees over the same taxa together with the names, labels and species names they
 * share, matched by index. The first tree sets the pattern: later ones are taken only if their
 * number of taxa and their length and standard error flags agree with it, and a refused tree is
 * handed back to the caller. Calibrations are resolved by turning names into indexes and asking
 * the first tree for common ancestors, so a tree and its names must be loaded before that.
 * Resolving can also write internal node labels into the list.
 */
#include "trees/MTreeList.h"

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "trees/ICalibrations.h"

namespace zelk {

namespace {

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

// An index outside the list reads as an empty string, so name lists may be shorter than the number
// of taxa.
std::string Entry(const std::vector<std::string>& list, std::int32_t k) {
    return k >= 0 && Sz(k) < list.size() ? list[Sz(k)] : std::string();
}

// Grows the list as needed, with empty strings in the gap: writing index 4 in a list of 2 makes it
// 5 long, with entries 2 and 3 empty. A negative index is ignored, which callers use when a node
// was not found.
void SetEntry(std::vector<std::string>& list, std::int32_t k, const std::string& s) {
    if (k < 0)
        return;
    if (list.size() <= Sz(k))
        list.resize(Sz(k) + 1);
    list[Sz(k)] = s;
}

std::string Normalized(std::string s) {
    NormalizeName(s);
    return s;
}

} // namespace

// The trim comes last, so blanks that the first step leaves at the ends go as well.
void NormalizeNameAlt(std::string& name) {
    NormalizeName(name);
    name = Trim(name);
}

// Both positions count from 0 and are shown from 1: TreeIndex 0 with Offset 11 appends " (tree 1,
// character 12)". An offset without a tree index is not shown.
std::string TNewickError::Message() const {
    std::string text = Reason;
    if (TreeIndex >= 0)
        text += " (tree " + std::to_string(TreeIndex + 1);
    if (TreeIndex >= 0 && Offset >= 0)
        text += ", character " + std::to_string(Offset + 1);
    if (TreeIndex >= 0)
        text += ")";
    return text;
}

void TTreeList::Clear() {
    DeleteAll();
    Information.clear();
    OTUNames.clear();
    InternalLabels.clear();
    ValueName.clear();
    Value2Name.clear();
    FreqName.clear();
    StatsName.clear();
    MaxStats = -1.0;
    isRooted = false;
}

void TTreeList::Assign(const TTreeList& source) {
    // Clear() below would otherwise empty the source before it is copied.
    if (&source == this)
        return;
    Clear();
    Information = source.Information;
    OTUNames = source.OTUNames;
    FSpeciesNames = source.FSpeciesNames;
    InternalLabels = source.InternalLabels;
    ValueName = source.ValueName;
    Value2Name = source.Value2Name;
    FreqName = source.FreqName;
    StatsName = source.StatsName;
    isRooted = source.isRooted;
    MaxStats = source.MaxStats;
    // Each tree is copied into a new object, so later changes to one list do not show in the
    // other.
    for (const auto& tree : source.FTrees)
        FTrees.push_back(CopyTreeData(*tree));
}

std::int32_t TTreeList::NoOfOTUs() const {
    return FTrees.empty() ? 0 : FTrees.front()->NoOfOTUs();
}

bool TTreeList::isBLen() const {
    return !FTrees.empty() && FTrees.front()->isBLen();
}

bool TTreeList::isSE() const {
    return !FTrees.empty() && FTrees.front()->isSE();
}

// Rests on MaxStats and not on the trees' own flags: -1 stands for no statistics, while 0 already
// counts as having them. The small margin lets a value a rounding error below zero pass.
bool TTreeList::isStats() const {
    return !FTrees.empty() && MaxStats > -1e-9;
}

double TTreeList::TotalFrequency() const {
    double sum = 0.0;
    for (const auto& tree : FTrees)
        sum += tree->Freq();
    return sum;
}

// An empty list accepts a tree of any size and flags, which then becomes the pattern for the rest.
// The statistics flag is not compared.
bool TTreeList::Matches(const TTreeData& tree) const {
    return FTrees.empty() ||
           (tree.NoOfOTUs() == NoOfOTUs() && tree.isBLen() == isBLen() && tree.isSE() == isSE());
}

// Null means the list took the tree; otherwise the caller gets its tree back and the list is
// unchanged. Passing null also returns null, though nothing is replaced.
std::unique_ptr<TTreeData> TTreeList::SetItems(std::int32_t i, std::unique_ptr<TTreeData> tree) {
    if (!tree || i < 0 || i >= NoOfTrees())
        return tree;
    const TTreeData& first = *FTrees.front();
    // A lone tree may be replaced by one of another size or with other flags, since no other tree
    // has to agree with it.
    const bool fits =
        FTrees.size() == 1 || (tree->NoOfOTUs() == first.NoOfOTUs() &&
                               tree->isBLen() == first.isBLen() && tree->isSE() == first.isSE());
    if (!fits)
        return tree;
    FTrees[Sz(i)] = std::move(tree);
    return nullptr;
}

std::unique_ptr<TTreeData> TTreeList::Add(std::unique_ptr<TTreeData> tree) {
    if (!tree || !Matches(*tree))
        return tree;
    FTrees.push_back(std::move(tree));
    return nullptr;
}

// On an empty list the index is not looked at. Otherwise i may equal the number of trees, which
// appends.
std::unique_ptr<TTreeData> TTreeList::Insert(std::int32_t i, std::unique_ptr<TTreeData> tree) {
    if (FTrees.empty())
        return Add(std::move(tree));
    if (!tree || !Matches(*tree) || i < 0 || i > NoOfTrees())
        return tree;
    FTrees.insert(FTrees.begin() + i, std::move(tree));
    return nullptr;
}

std::unique_ptr<TTreeData> TTreeList::RemoveTree(std::int32_t i) {
    if (i < 0 || i >= NoOfTrees())
        return nullptr;
    // Ownership is moved out first, so the erase only closes the gap and the caller receives the
    // tree alive.
    std::unique_ptr<TTreeData> tree = std::move(FTrees[Sz(i)]);
    FTrees.erase(FTrees.begin() + i);
    return tree;
}

void TTreeList::Delete(std::int32_t i) {
    // The returned pointer is dropped at once, which destroys the tree.
    RemoveTree(i);
}

void TTreeList::DeleteAll() {
    while (!FTrees.empty())
        FTrees.pop_back();
}

// The first tree answers for the whole list, so the early return depends on the trees agreeing in
// this flag, as Add and Insert require.
void TTreeList::SetisBLen(bool b) {
    if (isBLen() == b)
        return;
    for (auto& tree : FTrees)
        tree->SetisBLen(b);
}

void TTreeList::SetisSE(bool b) {
    if (isSE() == b)
        return;
    for (auto& tree : FTrees)
        tree->SetisSE(b);
}

void TTreeList::SetisStats(bool b) {
    // Only the list's marker changes; the trees keep their own statistics. A list already in the
    // wanted state keeps its MaxStats.
    if (isStats() != b)
        MaxStats = b ? 0.0 : -1.0;
}

// Scales the frequencies so that they add up to x and keep their proportions: 1 and 3 with x = 1
// become 0.25 and 0.75. A total of zero is left alone, as there is nothing to scale and the
// division would fail. The total is taken once, before the loop starts to change it.
void TTreeList::SetTotalFrequency(double x) {
    const double total = TotalFrequency();
    if (FTrees.empty() || x == total || total == 0.0)
        return;
    for (auto& tree : FTrees)
        tree->SetFreq(tree->Freq() * x / total);
}

// ---- Names and labels -------------------------------------------------------------

std::string TTreeList::GetOTUName(std::int32_t k) const {
    return Entry(OTUNames, k);
}

void TTreeList::SetOTUName(std::int32_t k, const std::string& s) {
    SetEntry(OTUNames, k, s);
}

// The first match wins. The search is limited to the taxa of the trees, so extra names are not
// found, and a list without trees gives -1 whatever names it holds.
std::int32_t TTreeList::IndexOfOTUName(const std::string& s) const {
    const std::int32_t n =
        std::min<std::int32_t>(NoOfOTUs(), static_cast<std::int32_t>(OTUNames.size()));
    for (std::int32_t k = 0; k < n; ++k)
        if (SameText(OTUNames[Sz(k)], s))
            return k;
    return -1;
}

// Returns normalized copies; the stored names stay as they are.
std::vector<std::string> TTreeList::GetOTUNameList() const {
    std::vector<std::string> names;
    names.reserve(OTUNames.size());
    for (const std::string& name : OTUNames)
        names.push_back(Normalized(name));
    return names;
}

std::string TTreeList::GetInternalNodeLabel(std::int32_t i) const {
    return Entry(InternalLabels, i);
}

void TTreeList::SetInternalNodeLabel(std::int32_t i, const std::string& s) {
    SetEntry(InternalLabels, i, s);
}

// There are N-1 internal nodes, so labels beyond that are not searched. Without trees the limit is
// -1 and the loop does not run.
std::int32_t TTreeList::IndexOfInternalLabel(const std::string& s) const {
    const std::int32_t n =
        std::min<std::int32_t>(NoOfOTUs() - 1, static_cast<std::int32_t>(InternalLabels.size()));
    for (std::int32_t i = 0; i < n; ++i)
        if (SameText(InternalLabels[Sz(i)], s))
            return i;
    return -1;
}

// Replaces names by lines of the form key=value. The counts must agree; if not, the names stay
// untouched and TranslationError says why.
bool TTreeList::ApplyTranslations(const std::vector<std::string>& lines) {
    if (OTUNames.size() != lines.size()) {
        TranslationError = "Found " + std::to_string(OTUNames.size()) +
                           " OTUs in tree but there are " + std::to_string(lines.size()) +
                           " translations provided";
        return false;
    }
    TranslationError.clear();
    for (const std::string& line : lines) {
        // The split is at the first '=', so "7=a=b" translates the name 7 to "a=b" before
        // normalizing.
        const std::size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        for (std::string& name : OTUNames)
            if (SameText(name, key)) {
                NormalizeNameAlt(value);
                name = value;
                // One line renames one taxon at most, the first whose name matches. A key that
                // matches nothing is passed over without an error.
                break;
            }
    }
    return true;
}

// True when at least one taxon of the list is absent from the given names. The comparison is
// exact, unlike the SameText lookups, and surplus names do not matter.
bool TTreeList::HasMissingOTUNames(const std::vector<std::string>& names) const {
    for (const std::string& name : OTUNames) {
        bool found = false;
        for (const std::string& s : names)
            if (s == name) {
                found = true;
                break;
            }
        if (!found)
            return true;
    }
    return false;
}

// ---- Species names ------------------------------------------------------------------

std::string TTreeList::GetSpeciesName(std::int32_t k) const {
    return FSpeciesNames ? Entry(*FSpeciesNames, k) : std::string();
}

// The species list comes into being with the first write; until then GetSpeciesName gives an empty
// string for every index.
void TTreeList::SetSpeciesNameByIndex(std::int32_t k, const std::string& s) {
    if (!FSpeciesNames)
        FSpeciesNames.emplace();
    SetEntry(*FSpeciesNames, k, Normalized(s));
}

void TTreeList::SetSpeciesName(const std::string& species, const std::string& otuName) {
    std::int32_t k = -1;
    const std::string normalized = Normalized(otuName);
    // The normalized spelling is tried over the whole list before the spelling as given. The test
    // on k ends the first search at a hit and then keeps the second from running.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(OTUNames.size()) && k < 0; ++i)
        if (SameText(OTUNames[Sz(i)], normalized))
            k = i;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(OTUNames.size()) && k < 0; ++i)
        if (SameText(OTUNames[Sz(i)], otuName))
            k = i;
    if (k < 0)
        throw Exception("No taxon named '" + otuName + "' in the tree list.");
    SetSpeciesNameByIndex(k, species);
}

std::string TTreeList::GetSpeciesNameOfOTU(const std::string& otuName) const {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(OTUNames.size()); ++i)
        if (SameText(OTUNames[Sz(i)], otuName))
            return GetSpeciesName(i);
    return {};
}

void TTreeList::SetSpeciesNames(const std::vector<std::string>& lines) {
    // The lines are stored as given, line k for taxon k, without the normalizing that
    // SetSpeciesNameByIndex applies.
    FSpeciesNames = lines;
}

std::vector<std::string> TTreeList::GetSpeciesNamePairs() const {
    std::vector<std::string> pairs;
    // Pairs are made only when both lists are equally long. With 5 taxa and a species set for
    // index 2 alone, the species list has 3 entries and the result is empty.
    if (!FSpeciesNames || FSpeciesNames->empty() || FSpeciesNames->size() != OTUNames.size())
        return pairs;
    for (std::size_t k = 0; k < OTUNames.size(); ++k)
        pairs.push_back(OTUNames[k] + "=" + (*FSpeciesNames)[k]);
    return pairs;
}

// ---- Outgroup -----------------------------------------------------------------------

void TTreeList::SetOutgroupFlags(const std::vector<bool>& flags) {
    // Taxa beyond the end of the flags keep the setting they had, and surplus flags are ignored.
    const std::int32_t n =
        std::min<std::int32_t>(NoOfOTUs(), static_cast<std::int32_t>(flags.size()));
    for (auto& tree : FTrees)
        for (std::int32_t k = 0; k < n; ++k)
            tree->SetIsOutgroup(k, flags[Sz(k)]);
}

void TTreeList::GetOutgroupNameValuePairs(TOutgroupNameValuePairArray& pairs,
                                          std::int32_t treeIndex) const {
    // The names are shared by the list while the flags come from the chosen tree. With no trees
    // the result is empty and treeIndex is not used.
    pairs.assign(Sz(NoOfOTUs()), {});
    for (std::int32_t k = 0; k < NoOfOTUs(); ++k) {
        pairs[Sz(k)].TaxonName = Normalized(GetOTUName(k));
        pairs[Sz(k)].IsOutgroup = Items(treeIndex).IsOutgroup(k);
    }
}

// ---- Calibrations -------------------------------------------------------------------

void TTreeList::RequireTree(const char* what) const {
    if (FTrees.empty())
        throw Exception(std::string("The tree list holds no tree to ") + what + ".");
}

// Finds the node a calibration means in one of three ways: a sampling time by its taxon name, then
// a node label if there is one, else the common ancestor of two taxa. NodeID is therefore a taxon
// index for sampling times and an internal node index otherwise. It is set before the check, so a
// failed lookup by name leaves it negative when the exception is raised.
void TTreeList::ResolveCalibrationByName(ICalibrationTime& c) {
    RequireTree("resolve calibrations on");
    if (c.IsSamplingTime()) {
        const std::string name = c.NodeName();
        c.SetNodeID(IndexOfOTUName(name));
        if (c.NodeID() < 0)
            throw Exception("Invalid taxon name '" + name + "'" +
                            " provided for sampling time, not found in tree file");
        // The lookup used the name as given; only after it succeeds is the normalized form stored.
        std::string normalized = name;
        NormalizeNameAlt(normalized);
        c.SetNodeName(normalized);
        return;
    }
    if (!c.NodeName().empty()) {
        c.SetNodeID(IndexOfInternalLabel(c.NodeName()));
        if (c.NodeID() == -1)
            throw Exception("Invalid node label '" + c.NodeName() +
                            "' provided for calibration, not found in tree file");
        // The match need not be letter for letter, so the label takes over the calibration's
        // spelling.
        SetInternalNodeLabel(c.NodeID(), c.NodeName());
        return;
    }
    std::string a = c.TaxonA(), b = c.TaxonB();
    NormalizeNameAlt(a);
    NormalizeNameAlt(b);
    c.SetTaxonA(a);
    c.SetTaxonB(b);
    // An empty name leaves the index as it was, so a calibration that already carries taxon
    // indexes passes the checks below without names.
    if (!a.empty())
        c.SetTaxonAIndex(IndexOfOTUName(a));
    if (!b.empty())
        c.SetTaxonBIndex(IndexOfOTUName(b));
    if (c.TaxonAIndex() == -1)
        throw Exception("Invalid taxon name '" + a);
    if (c.TaxonBIndex() == -1)
        throw Exception("Invalid taxon name '" + b);
    // MRCA returns the internal node index without the offset N, the same index the labels use, so
    // it can be passed on to SetInternalNodeLabel directly.
    c.SetNodeID(FTrees.front()->MRCA(c.TaxonAIndex(), c.TaxonBIndex()));
    const std::string mrca = c.GetMRCAName();
    if (!Trim(mrca).empty())
        SetInternalNodeLabel(c.NodeID(), mrca);
}

void TTreeList::ResolveCalibrations(ICalibrationList& calibrations) {
    RequireTree("resolve calibrations on");
    for (std::int32_t i = 0; i < calibrations.Count(); ++i) {
        try {
            ResolveCalibrationByName(calibrations.Calibration(i));
        } catch (const Exception& e) {
            // The number counts from 0, so the first calibration is reported as #0. Those before
            // the failing one stay resolved.
            throw Exception("Error parsing calibration #" + std::to_string(i) + ": " + e.Message());
        }
    }
}

// An unknown name gives -1, while a list without trees raises.
std::int32_t TTreeList::FindMRCAByNames(const std::string& nameA, const std::string& nameB) const {
    RequireTree("find a common ancestor in");
    const std::int32_t a = IndexOfOTUName(nameA), b = IndexOfOTUName(nameB);
    if (a < 0 || b < 0)
        return -1;
    return FTrees.front()->MRCA(a, b);
}

// The two branches fail differently: without a node index, names that cannot be found give false,
// while the other branch raises through ResolveCalibrationByName.
bool TTreeList::ResolveCalibration(ICalibrationTime& c) {
    RequireTree("resolve calibrations on");
    if (c.GetNodeIndex() < 0) {
        c.SetNodeID(FindMRCAByNames(c.TaxonA(), c.TaxonB()));
        if (c.NodeID() < 0)
            return false;
        c.SetExtraFlag(false);
    } else {
        ResolveCalibrationByName(c);
    }
    return true;
}

void TTreeList::SetCalibrationLabels(ICalibrationList& calibrations) {
    RequireTree("label calibrations on");
    for (std::int32_t i = 0; i < calibrations.Count(); ++i) {
        const ICalibrationTime& c = calibrations.Calibration(i);
        // A sampling time's NodeID is a taxon index; used here it would label the internal node
        // that happens to have the same number.
        if (c.IsSamplingTime())
            continue;
        const std::string name = c.GetNodeName();
        // Needs the calibrations resolved beforehand; a negative NodeID is ignored by SetEntry.
        if (!Trim(name).empty())
            SetInternalNodeLabel(c.NodeID(), name);
    }
}

} // namespace zelk
