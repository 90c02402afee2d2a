// Scores one given tree on aligned data by Fitch parsimony, site by site: the
// tree length, and the consistency, retention and rescaled consistency indices
// over all sites and over the parsimony-informative sites; and enumerates a
// site's most parsimonious reconstructions of the ancestral states.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zelk {

class TTreeData;

// What the enumeration of a site's reconstructions does once it has tried
// its limit of combinations: the limit from now on, whether it still applies
// to this enumeration, and whether to end the site with what was found.
struct TPathsLimitAnswer {
    std::int32_t MaxPaths = 0;
    bool KeepChecking = true;
    bool EndSite = false;
};

// The seams of the enumeration (each may be empty).
struct TPathsSeams {
    // Asked with the limit and whether it applies when a site has tried that
    // many combinations; without it the enumeration goes on as it was.
    std::function<TPathsLimitAnswer(std::int32_t maxPaths, bool keepChecking)> AskLimit;
    // Every 1000 combinations, with the combinations tried and the
    // reconstructions found so far at the site: true when the user asked
    // to stop.
    std::function<bool(std::int64_t explored, std::int64_t found)> Poll;
    // After a stop request: true abandons the enumeration ("Do you want to
    // abort calculation of average branch lengths?"), false goes on.
    std::function<bool()> ConfirmAbort;
};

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

struct TParsimIndices {
    double CI = 0, RI = 0, RC = 0;    // all sites
    double iCI = 0, iRI = 0, iRC = 0; // parsimony-informative sites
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
    std::int32_t ComputeTreeLength();

    // The Fitch length of site s (-1 for a site of gaps and missing data only,
    // 0 for a constant site).
    std::int32_t SiteLength(std::int32_t s);

    // Limit on the combinations a site tries before AskLimit is asked.
    std::int32_t MaxPathsPerSite = 50000000;
    // Every most parsimonious reconstruction of site s: each node below the
    // root takes a state of its Fitch final set (a set equal to the gap code
    // has none), every combination is tried (the last node fastest), and a
    // branch whose two ends hold different states is a change. Raises for a
    // number of states other than 4 or 20.
    TSitePaths EnumerateSitePaths(std::int32_t s, const TPathsSeams& seams = {});
    // The Fitch final sets of the last site loaded and passed down and up.
    const std::vector<std::uint32_t>& FinalSets() const { return FFinalSets; }

private:
    void LoadSite(std::int32_t s);
    std::int32_t FitchLength();
    void FinalPass();
    void CheckData() const;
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
};

} // namespace zelk
