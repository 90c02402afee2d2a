// An owning list of trees over one taxon set, with what the trees lack: the
// taxon names, internal-node labels, species names, information lines, the
// names of the per-tree scores and statistics, the statistics' scale and
// whether the trees are rooted. Also reads and writes Newick text and the
// binary tree-session block.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/ZelkConsts.h"
#include "trees/LargePageAllocator.h"
#include "trees/MTreeData.h"

namespace zelk {

class ICalibrationTime;
class ICalibrationList;
class IZelkUI;
class TBinaryReader;

struct TOutgroupNameValuePair {
    std::string TaxonName;
    bool IsOutgroup = false;
};
using TOutgroupNameValuePairArray = std::vector<TOutgroupNameValuePair>;

// Why and where the last Newick read failed.
struct TNewickError {
    std::string Reason;
    std::int32_t TreeIndex = -1; // the tree being read, -1 before the trees
    std::int64_t Offset = -1;    // byte offset in that tree's text, -1 when none
    std::string Message() const;
};

class TTreeList {
public:
    TTreeList() = default;
    ~TTreeList() = default;
    TTreeList(const TTreeList&) = delete;
    TTreeList& operator=(const TTreeList&) = delete;
    TTreeList(TTreeList&&) = default;
    TTreeList& operator=(TTreeList&&) = default;

    std::string TranslationError;
    std::vector<std::string> Information;
    std::string FreqName;
    std::string ValueName;
    std::string Value2Name;
    std::string StatsName;
    double MaxStats = -1.0;
    std::vector<std::string> OTUNames;
    std::vector<std::string> InternalLabels;
    bool isRooted = false;
    // A distance matrix that travels with the trees to the tree viewer (empty
    // when none). The list holds it only: Clear and Assign leave it alone.
    std::vector<std::vector<double>> DistanceMatrix;

    void Clear();
    void Assign(const TTreeList& source);

    // ---- Trees ----
    std::int32_t NoOfTrees() const { return static_cast<std::int32_t>(FTrees.size()); }
    std::int32_t NoOfOTUs() const;
    bool isBLen() const;
    bool isSE() const;
    bool isStats() const;
    double TotalFrequency() const;

    TTreeData& Items(std::int32_t i) { return *FTrees.at(static_cast<std::size_t>(i)); }
    const TTreeData& Items(std::int32_t i) const { return *FTrees.at(static_cast<std::size_t>(i)); }
    // Replaces tree i, freeing the old one. A tree that does not match the
    // list (other N, isBLen or isSE, unless it replaces the only tree) is
    // refused and handed back; null when it was taken.
    std::unique_ptr<TTreeData> SetItems(std::int32_t i, std::unique_ptr<TTreeData> tree);
    // Appends the tree; a tree that does not match the list is refused and
    // handed back. Null when the list took it.
    std::unique_ptr<TTreeData> Add(std::unique_ptr<TTreeData> tree);
    std::unique_ptr<TTreeData> Insert(std::int32_t i, std::unique_ptr<TTreeData> tree);
    // Takes tree i out; null when i is out of range.
    std::unique_ptr<TTreeData> RemoveTree(std::int32_t i);
    void Delete(std::int32_t i);
    void DeleteAll();
    void SetisBLen(bool b);
    void SetisSE(bool b);
    void SetisStats(bool b);
    // Scales every Freq to the total x; nothing for an empty list or a total
    // of 0.
    void SetTotalFrequency(double x);

    // ---- Names and labels ----
    std::string GetOTUName(std::int32_t k) const;
    void SetOTUName(std::int32_t k, const std::string& s);
    std::int32_t IndexOfOTUName(const std::string& s) const;
    std::vector<std::string> GetOTUNameList() const;
    std::string GetInternalNodeLabel(std::int32_t i) const;
    void SetInternalNodeLabel(std::int32_t i, const std::string& s);
    bool HasInternalLabels() const { return !InternalLabels.empty(); }
    std::int32_t IndexOfInternalLabel(const std::string& s) const;
    bool ApplyTranslations(const std::vector<std::string>& lines);
    bool HasMissingOTUNames(const std::vector<std::string>& names) const;
    void SetInformation(const std::vector<std::string>& lines) { Information = lines; }

    // ---- Species names ----
    std::string GetSpeciesName(std::int32_t k) const;
    void SetSpeciesNameByIndex(std::int32_t k, const std::string& s);
    // Raises when the taxon is unknown.
    void SetSpeciesName(const std::string& species, const std::string& otuName);
    std::string GetSpeciesNameOfOTU(const std::string& otuName) const;
    void SetSpeciesNames(const std::vector<std::string>& lines);
    bool HasSpeciesNames() const { return FSpeciesNames && !FSpeciesNames->empty(); }
    std::vector<std::string> GetSpeciesNamePairs() const;
    const std::optional<std::vector<std::string>>& SpeciesNames() const { return FSpeciesNames; }

    // ---- Outgroup ----
    void SetOutgroupFlags(const std::vector<bool>& flags);
    void GetOutgroupNameValuePairs(TOutgroupNameValuePairArray& pairs,
                                   std::int32_t treeIndex) const;

    // ---- Calibrations (all raise "The tree list holds no tree ..." on an
    // empty list) ----
    void ResolveCalibrationByName(ICalibrationTime& calibration);
    void ResolveCalibrations(ICalibrationList& calibrations);
    std::int32_t FindMRCAByNames(const std::string& nameA, const std::string& nameB) const;
    bool ResolveCalibration(ICalibrationTime& calibration);
    void SetCalibrationLabels(ICalibrationList& calibrations);

    // ---- Newick reading ----
    // Reads every tree of the text into the list (emptied first); True when
    // at least one tree was read and nothing failed. On failure the list is
    // empty and NewickError() tells why and where. A last tree without its
    // ";" asks through ui whether to go on (unattended, with no ui, the
    // answer is No); any other text after the last tree that is not blank or
    // a comment fails. Quoted text is a name whatever it holds (";", "[",
    // ...). Raises on an empty text. With names, the trees must name exactly
    // these taxa. The file form opens the file as every data file is opened
    // (core/TInputFile).
    bool ImportFromNewick(const std::string& text, const std::vector<std::string>* names = nullptr,
                          IZelkUI* ui = nullptr);
    bool ImportFromNewickFile(const std::string& fileName,
                              const std::vector<std::string>* names = nullptr,
                              IZelkUI* ui = nullptr);
    const TNewickError& NewickError() const { return FNewickError; }
    // Statistics above -1e-13 replaced by the branch lengths, which go.
    void ConvertBLenToStats();

    // ---- Newick writing ----
    // "" on any error, also for a tree whose pairs have no root.
    std::string OutputNewickTree(std::int32_t treeIndex, bool withBLen, bool withStats,
                                 double cutoff) const;
    std::string OutputPlainNewickTree(std::int32_t treeIndex, bool withBLen, bool withStats,
                                      double cutoff) const;
    bool WriteNewickTreeToText(std::ostream& out, std::int32_t treeIndex, bool withBLen,
                               bool withStats, double cutoff) const;
    // Written through a temporary file renamed over the target.
    bool ExportTreeToFile(const std::string& fileName, std::int32_t treeIndex, bool withBLen,
                          bool withStats, double cutoff) const;
    // With the developer extras (a build switch, off in this edition, that
    // tests pass): at most maxTrees trees when 0 < maxTrees < NoOfTrees, a
    // companion file (".nwk" replaced by ".txt", or ".txt" appended) with
    // each written tree's sum of branch lengths, and the result True.
    bool ExportTreesToFile(const std::string& fileName, bool withBLen, bool withStats,
                           double cutoff, std::int32_t maxTrees,
                           bool extras = IsDeveloperBuild) const;
    std::vector<std::string> StateToStringList() const;

    // ---- Session block ----
    // Raises when a string exceeds MaxSessionString bytes or OTUNames does
    // not hold N names.
    void WriteToFile(std::ostream& out) const;
    // Reads a whole block into a new list and replaces this one only when it
    // was read whole; raises EDamagedStream (this list unchanged) otherwise.
    void ReadFromFile(std::istream& in, std::int32_t version);
    void ReadFromFile(TBinaryReader& in, std::int32_t version);
    // The species-name block; errors are shown through ui (none shown
    // without one) and answer false.
    bool WriteSpeciesNames(std::ostream& out, IZelkUI* ui = nullptr) const;
    bool ReadSpeciesNames(std::istream& in, IZelkUI* ui = nullptr);

    static constexpr std::int32_t MaxSessionString = 8191;

private:
    bool Matches(const TTreeData& tree) const;
    bool ImportNewick(TLargePageString text, const std::vector<std::string>* names, IZelkUI* ui);
    std::string NewickText(std::int32_t treeIndex, bool withBLen, bool withStats, double cutoff,
                           bool withLabels) const;
    void RequireTree(const char* what) const;

    std::vector<std::unique_ptr<TTreeData>> FTrees;
    std::optional<std::vector<std::string>> FSpeciesNames;
    TNewickError FNewickError;
};

// NormalizeName followed by one more trim.
void NormalizeNameAlt(std::string& name);

} // namespace zelk
