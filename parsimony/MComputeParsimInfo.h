// Scores one given tree on aligned data by Fitch parsimony, site by site: the
// tree length, and the consistency, retention and rescaled consistency indices
// over all sites, over the parsimony-informative sites and per site; the
// site lengths, their histogram and a gamma shape from them; the Fitch sets
// of every node and the ancestral sequences they spell. It also enumerates a
// site's most parsimonious reconstructions of the ancestral states and, over
// them, averages the changes per branch and tabulates changes between states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "parsimony/ParsimPathsSeams.h"

namespace zelk {

class TTreeData;

// The status of the average branch lengths, and their messages.
inline constexpr const char* AvgBLenStatus = "Computing average branch lengths";
inline constexpr const char* CancelAvgBLenQuestion =
    "Do you want to cancel calculation of average branch lengths?";
// "Only estimates from the first <sites> sites will be used"
std::string OnlyFirstSitesMessage(std::int32_t sites);

// The most parsimonious reconstructions of one site.
struct TSitePaths {
    bool Completed = false;      // false: abandoned on the user's request
    std::int64_t Explored = 0;   // combinations tried
    std::int64_t Found = 0;      // reconstructions of the fewest changes
    std::int32_t MinChanges = 0; // their number of changes
    // Per node below the root: the changes on its branch summed over the
    // reconstructions found (the root's two branches are one edge, counted
    // on the first child's).
    std::vector<std::int64_t> BranchChanges;
};

// Every most parsimonious reconstruction of one site, each as the state
// numbers (0 .. states - 1) of the nodes below the root, -1 for a node
// without a state; in the order the enumeration met them.
struct TSiteReconstructions {
    bool Completed = false; // false: abandoned on the user's request
    std::vector<std::vector<std::int32_t>> States;
};

struct TParsimIndices {
    double CI = 0, RI = 0, RC = 0;    // all sites
    double iCI = 0, iRI = 0, iRC = 0; // parsimony-informative sites
};

// One site's share of the tree indices. L is the Fitch length with
// ambiguity codes taken as missing data (0 at a constant site or one of gaps
// and missing data only); when L > 0, M is the fewest changes any tree needs
// and G the most a star tree needs, over the taxa of one state. CI = M / L
// (0 when L is 0), RI = (G - L) / (G - M) (0 unless G > M), RC = CI x RI.
struct TSiteIndices {
    std::int32_t L = 0, M = 0, G = 0;
    bool Informative = false; // two or more states each held by two or more taxa
    double CI = 0, RI = 0, RC = 0;
};

// The moment estimate of the gamma shape from the site lengths: -1 each
// while there is no site to estimate from.
struct TGammaShapeEstimate {
    double Mean = -1, Variance = -1, Shape = -1;
};

// Changes between states over the most parsimonious reconstructions.
struct TStateChangeTable {
    bool Completed = false; // false: abandoned on the user's request
    // States x states; entry (i, j) is the mean number of branches, per
    // reconstruction, whose ends hold i and j (i = j: no change), summed
    // over the sites and made symmetric.
    TSquareMatrix Changes;
    // The states of the taxa with a single candidate state, summing to 1.
    std::vector<double> Freqs;
};

// The average branch lengths: per node below the root, the changes on its
// branch averaged over each site's most parsimonious reconstructions and
// summed over the sites (the root's two branches are one edge, on the first
// child's).
struct TAvgBranchLengths {
    bool Completed = false; // false: stopped; Lengths hold the first SitesDone sites
    std::int32_t SitesDone = 0;
    std::vector<double> Lengths;
};

class TComputeParsimInfo {
public:
    std::int32_t CurrentSite = -1;
    // Sites to score; set directly by the caller.
    std::int32_t NoOfSites = -1;

    bool IsNuc() const { return FIsNuc; }
    // Nucleotides: 4 states, codes A 1, T 2, C 4, G 8, unions for
    // ambiguities, 0xFF for gaps; amino acids: 20 states, one bit each,
    // 0x0FFFFFFF for gaps.
    void SetIsNuc(bool isNuc);
    std::int32_t NoOfStates() const { return FNoOfStates; }
    // One code buffer per taxon, each with at least NoOfSites codes.
    void SetSeqs(std::vector<std::vector<std::uint32_t>> seqs) { FSeqs = std::move(seqs); }
    // The tree's topology (and branch lengths when it has them); raises when
    // its pairs do not form one binary tree rooted at node 2N-2.
    void SetTreeData(const TTreeData& tree);

    // Raises when the data do not fit the tree (taxa or sites).
    TParsimIndices ComputeTreeIndices();
    // The Fitch length over the sites (64-bit: billions of sites pass 2^31).
    std::int64_t ComputeTreeLength();

    // The Fitch length of site s (-1 for a site of gaps and missing data only,
    // 0 for a constant site).
    std::int32_t SiteLength(std::int32_t s);

    // Limit on the combinations a site tries before AskLimit is asked.
    std::int32_t MaxPathsPerSite = 50000000;
    // Every most parsimonious reconstruction of site s: each node below the
    // root takes a state of its Fitch final set (a set equal to the gap code
    // has none), every combination is tried (the last node fastest), and a
    // branch whose two ends hold different states is a change (blocks that
    // cannot be kept are counted without being visited; see
    // MComputeParsimInfoPaths.cpp). Raises for a number of states other than
    // 4 or 20.
    TSitePaths EnumerateSitePaths(std::int32_t s, const TPathsSeams& seams = {});
    // The Fitch final sets of the last site loaded and passed down and up.
    const std::vector<std::uint32_t>& FinalSets() const { return FFinalSets; }

    // ---- Per site ----
    // The Fitch final set of every node (taxa, then internal nodes, the root
    // last) at site s: taxon 0's code at every node of a constant site, 0 at
    // every node of a site of gaps and missing data only.
    std::vector<std::uint32_t> NodeStateSets(std::int32_t s);
    // Per site: L, M, G and the indices they give.
    TSiteIndices SiteIndices(std::int32_t s);
    std::vector<TSiteIndices> ComputeSiteIndices();
    // One line per site: its number (from 1), "=" and its length.
    std::vector<std::string> SiteLengthList();
    // The number of sites of each length 0 .. 2N - 1, the number of nodes
    // (sites of gaps and missing data only are left out).
    std::vector<std::int32_t> SiteLengthCounts();
    // One line per length that occurs: the length, "=" and its number of sites.
    std::vector<std::string> SiteLengthHistogram();
    // From the counts of the site lengths, with mean m and variance v (the
    // second central moment): m^2 / (v - m), or 1000 when v - m <= 0.001.
    TGammaShapeEstimate EstimateGammaShape();
    // Every most parsimonious reconstruction of site s; raises "Site does not
    // have a valid configuration" for a site of gaps and missing data only.
    TSiteReconstructions SiteReconstructions(std::int32_t s, const TPathsSeams& seams = {});
    // One text per node (taxa, then internal nodes, the root last): at each
    // site the letter of the node's final set.
    std::vector<std::string> AncestralSequences();

    // ---- Over the reconstructions of every site ----
    // Over the valid sites: a constant site adds 2N - 3 to its state's
    // diagonal entry and N to its frequency; another site adds each branch's
    // pair of end states averaged over its reconstructions, and the state of
    // each taxon with a single candidate. Raises "No valid sites in the data"
    // when no site counts a taxon's state.
    TStateChangeTable ComputeStateChangeTable(const TPathsSeams& seams = {});
    // Resets MaxPathsPerSite to 50 000 000 and, site by site, adds each
    // branch's changes averaged over the site's reconstructions. Before each
    // site the run's Progress is called with the gauge (round(100 x site /
    // NoOfSites) every fifth site, the site counted from 1) and
    // AvgBLenStatus; a stop asks CancelAvgBLenQuestion, and Yes shows
    // OnlyFirstSitesMessage and stops (without a UI the run stops and shows
    // nothing). A site whose enumeration was abandoned hides the window,
    // shows the same message and stops.
    TAvgBranchLengths ComputeAvgBranchLengths(const TPathsRunSeams& run = {});

private:
    // What an enumeration keeps beyond its counts (each may be null): per
    // pair of end states (parent's state x states + child's), the branches
    // summed over the reconstructions kept; and the reconstructions.
    struct TPathsSink {
        std::vector<std::int64_t>* PairCounts = nullptr;
        std::vector<std::vector<std::int32_t>>* Reconstructions = nullptr;
    };

    void LoadSite(std::int32_t s);
    std::int32_t FitchLength();
    void FinalPass();
    // The final sets of every node at site s into FFinalSets (the rules of
    // NodeStateSets).
    void LoadNodeStateSets(std::int32_t s);
    TSiteIndices LoadedSiteIndices();
    // The enumeration of the loaded site, after its Fitch passes.
    TSitePaths EnumerateLoaded(const TPathsSeams& seams, const TPathsSink& sink);
    void CheckData() const;
    void CheckPathStates() const;
    std::uint32_t GapCode() const { return FIsNuc ? 0xFFu : 0x0FFFFFFFu; }

    bool FIsNuc = true;
    std::int32_t FNoOfStates = 4;
    std::int32_t FN = 0;
    std::vector<std::vector<std::uint32_t>> FSeqs;
    std::vector<std::int32_t> FDes1, FDes2;
    std::vector<std::int32_t> FPostOrder; // internal nodes, children first
    std::vector<double> FBLens;
    std::vector<std::uint32_t> FSiteCodes;
    std::vector<std::uint32_t> FDownSets;
    std::vector<std::uint32_t> FUpSets;
    std::vector<std::uint32_t> FFinalSets;
    bool FIsConstantSite = false;
    bool FIsValidSite = false;

    // The enumeration's edges: each node below the root but the root's
    // second child has the branch to FUp (the root's first child hangs on
    // the second); FBelow[FBelowStart[x] ..] are the nodes whose FUp is x.
    // FParent is each node's parent in the tree as given (-1 at the root).
    std::vector<std::int32_t> FUp, FBelowStart, FBelow, FParent;
    // The enumeration of one site (MComputeParsimInfoPaths.cpp) and the
    // arrays it reuses from site to site.
    class TPathsWalk;
    struct TPathsWork {
        std::vector<std::int32_t> CandStart, Free, Digit, Choice, Best, MaxDigit, Inside, First,
            Stack;
        std::vector<std::uint32_t> Cands, State;
        std::vector<std::uint8_t> Changed;
        std::vector<std::int64_t> Mark, Block;
    };
    TPathsWork FWork;
};

} // namespace zelk
