// Scores one given tree on aligned data by Fitch parsimony, site by site: the
// tree length, and the consistency, retention and rescaled consistency indices
// over all sites and over the parsimony-informative sites.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class TTreeData;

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

private:
    void LoadSite(std::int32_t s);
    std::int32_t FitchLength();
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
    bool FIsConstantSite = false;
    bool FIsValidSite = false;
};

} // namespace zelk
