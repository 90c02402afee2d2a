// The data coverage of a tree's internal nodes: the share of the alignment's
// sites at which both subtrees below a node have data, that is, at least one
// taxon on each side has a known state. The divergence-time analyses compute
// it before they report times.
//
// Each node gets a bit set of the sites where some taxon below it has data
// (the OR of its children's), so a node's coverage is the population count of
// its two children's sets ANDed, divided by the number of sites: O(N S / 64)
// for the whole tree. The pair rule (a site counts when some pair of taxa
// across the node both have data) gives the same numbers and is kept as the
// plain form beside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/TProgressFunc.h"
#include "trees/MSimpleTreeNode.h"
#include "trees/MTreeDataAdapter.h"

namespace zelk {

class TTreeData;
class TTreeList;

// What the site codes of the taxa are.
enum TCoverageDataKind { cdkNucleotide, cdkAminoAcid, cdkCodon };

// Where the site codes of the taxa come from: the first source given, in this
// order, is read, row k for taxon k.
//   SeqStrings  the sequences as text; "-" and "?" are no data.
//   SeqList     the data subset, one byte a site: state codes, no data is 4
//               (nucleotides), 20 (amino acids) or 64 and above (codons).
//   SiteBuffers the parsimony state sets: nucleotides one byte a site, no
//               data 255; amino acids and codons four bytes a site (little
//               endian), no data 0x0FFFFFFF (amino acids) or 64 and above.
struct TCoverageSites {
    const std::vector<std::string>* SeqStrings = nullptr;
    const TD_InputSeqData::TSeqBuffers* SeqList = nullptr;
    const TD_InputSeqData::TSeqBuffers* SiteBuffers = nullptr;
    std::int32_t NoOfSeqs = 0;
    std::int32_t NoOfSites = 0;
    TCoverageDataKind Kind = cdkNucleotide;
};

// How a node's coverage is counted (both give the same numbers).
enum TCoverageRule { crSiteBitSets, crTaxonPairs };

inline constexpr const char* CoverageStatusText = "Computing Data Coverage";

class TSiteCoverageComputer {
public:
    using TClock = std::chrono::steady_clock;

    TSiteCoverageComputer() = default;
    TSiteCoverageComputer(const TSiteCoverageComputer&) = delete;
    TSiteCoverageComputer& operator=(const TSiteCoverageComputer&) = delete;

    // Stores every internal node's coverage in the tree, which the nodes are
    // then written back to (negative branch lengths come back as 0). Raises,
    // leaving the tree unchanged, when no site source is given, the sources
    // do not fit the tree, or the progress function asks to stop.
    void ComputeCoverage(const TCoverageSites& sites, TTreeData& tree,
                         TCoverageRule rule = crSiteBitSets);
    // The same for tree i of the list.
    void ComputeCoverageOfTree(const TCoverageSites& sites, TTreeList& trees, std::int32_t i,
                               TCoverageRule rule = crSiteBitSets);

    // Progress: (1, status) at the start, the share of internal nodes done
    // at most every 500 ms, and (100, status) at the end. Empty: none.
    TProgressFunc Progress;
    // The clock of the progress throttle.
    std::function<TClock::time_point()> Now = [] { return TClock::now(); };

    std::int32_t NoOfTaxa() const { return FNoOfTaxa; }
    void SetNoOfTaxa(std::int32_t n);
    std::int32_t NoOfNodes() const { return FNoOfNodes; }
    std::int32_t NoOfInternalNodes() const { return FNoOfInternalNodes; }
    std::int32_t NoOfSites() const { return FNoOfSites; }
    // The count of the node in hand (the last node after a computation).
    std::int32_t CoveredSites() const { return FCoveredSites; }
    bool UsesSeqList() const { return FUsesSeqList; }
    bool UsesSiteBuffers() const { return FUsesSiteBuffers; }
    bool IsDone() const { return FIsDone; }
    const TSimpleTreeNodeArray& Nodes() const { return FNodes; }

private:
    using TWord = std::uint64_t;

    void LoadHasData(const TCoverageSites& sites);
    void CountBySiteBitSets();
    void CountByTaxonPairs();
    void Report(std::int32_t percent);
    void ReportNode(std::int32_t done);

    TClock::time_point FLastProgressTime;
    TSimpleTreeNodeArray FNodes;
    TTreeData* FTree = nullptr;
    TSimpleTreeDataAdapter FAdapter;
    std::int32_t FNoOfTaxa = 0;
    std::int32_t FNoOfNodes = 0;
    std::int32_t FNoOfSites = 0;
    std::int32_t FCoveredSites = 0;
    std::vector<TSimpleTreeNode*> FLeftTaxa, FRightTaxa;
    std::int32_t FNoOfInternalNodes = 0;
    bool FUsesSeqList = false;
    bool FUsesSiteBuffers = false;
    bool FIsDone = false;
    // Per node, the sites where some taxon below it has data.
    std::size_t FWords = 0;
    std::vector<TWord> FHasData;
};

} // namespace zelk
