// The species helpers of TAnalysisInfo.
#include <algorithm>

#include "core/MOtuInfo.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "options/MAnalysisInfo.h"
#include "trees/MTreeList.h"

namespace zelk {

// The test for an empty list is needed because all_of is true for an empty range, and an analysis
// without taxa would then count as fully named. A name made up of blanks counts as missing.
bool TAnalysisInfo::AllTaxaHaveSpeciesNames() const {
    return !MyIncludedOtus.empty() &&
           std::all_of(MyIncludedOtus.begin(), MyIncludedOtus.end(),
                       [](const TOtuInfo* otu) { return !Trim(otu->SpName).empty(); });
}

bool TAnalysisInfo::AnyTaxonHasSpeciesName() const {
    return std::any_of(MyIncludedOtus.begin(), MyIncludedOtus.end(),
                       [](const TOtuInfo* otu) { return !Trim(otu->SpName).empty(); });
}

// The result runs parallel to MyIncludedOtus: empty names are kept and nothing is trimmed, so
// index i belongs to taxon i.
std::vector<std::string> TAnalysisInfo::SpeciesNames() const {
    std::vector<std::string> names;
    names.reserve(MyIncludedOtus.size());
    for (const TOtuInfo* otu : MyIncludedOtus)
        names.push_back(otu->SpName);
    return names;
}

// SameText decides what counts as a repeat, and the spelling met first is the one kept. Trimming
// serves only to leave out blank names; the stored text is unchanged.
std::vector<std::string> TAnalysisInfo::DistinctSpeciesNames() const {
    std::vector<std::string> names;
    for (const TOtuInfo* otu : MyIncludedOtus)
        if (!Trim(otu->SpName).empty() &&
            std::none_of(names.begin(), names.end(),
                         [otu](const std::string& n) { return SameText(n, otu->SpName); }))
            names.push_back(otu->SpName);
    // Comparing in lower case puts "apis" before "Bos", which a plain comparison would reverse.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return LowerCase(a) < LowerCase(b);
    });
    return names;
}

// Taxa are matched to the tree list by name, and empty species names are passed on too.
void TAnalysisInfo::CopySpeciesNamesToTreeList() {
    if (!MyOriTreeList)
        throw Exception("There is no tree list to give the species names to.");
    for (const TOtuInfo* otu : MyIncludedOtus)
        MyOriTreeList->SetSpeciesName(otu->SpName, otu->Name);
}

// Works on the active data's taxa, not on those of an analysis. Taxa without a group are left out,
// and without active data the result is empty.
std::vector<std::string> TAnalysisInfo::ActiveGroupNameLines() {
    std::vector<std::string> lines;
    const TAllOtuInfo* all = GetActiveOtuInfo();
    if (all == nullptr)
        return lines;
    for (std::int32_t i = 0; i < all->NoOfOtus(); ++i)
        if (const TOtuInfo* otu = all->Otu(i); otu != nullptr && !otu->GpName.empty())
            lines.push_back(otu->Name + "=" + otu->GpName);
    return lines;
}

std::vector<std::string> TAnalysisInfo::TaxaSequences() const {
    if (!ActiveData().HasSequenceData())
        throw Exception("The active data has no sequences.");
    // A taxon without data gives an empty string, so the positions still match MyIncludedOtus.
    std::vector<std::string> sequences;
    sequences.reserve(MyIncludedOtus.size());
    // Sequence data is a zero-terminated block of characters per taxon.
    for (const TOtuInfo* otu : MyIncludedOtus)
        sequences.emplace_back(otu->Data != nullptr ? static_cast<const char*>(otu->Data) : "");
    return sequences;
}

} // namespace zelk
