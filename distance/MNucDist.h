// The nucleotide distance estimator: for one pair of sequences the table of
// site-pattern counts and every model's distance, its transition and
// transversion parts and their delta-method variances; for the whole matrix
// the Maximum Composite Likelihood estimate under the Tamura-Nei model
// (ComputeAllDistances).
//
// State codes: A 0, T 1, C 2, G 3, gap or missing 4; a code above 4 fails the
// pair. The pair counts come from bit planes (one bit per site and base) built
// once per pass, so a pair costs a few population counts per 64 sites (per
// 256 or 512 with the vector kernels); a pair of sequences without gaps
// counts only the sites that differ.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "distance/MSeqDistBase.h"
#include "distance/kernels/DistanceKernels.h"

namespace zelk {

inline constexpr std::int32_t NucA = 0, NucT = 1, NucC = 2, NucG = 3, NucGap = 4;

// The bit planes of a set of sequences over the scanned sites, with the site
// weights as binary digit planes. A base plane holds Words words, a whole
// number of the kernels' groups (the sites past the last one clear), and
// starts on a 64-byte line.
struct TNucPlanes {
    std::int32_t NoOfSeqs = 0;
    std::int32_t Words = 0;
    std::vector<std::uint64_t> Bits;                // [seq][base][word], from Start
    std::size_t Start = 0;                          // the first word of the first plane
    std::vector<std::vector<std::uint64_t>> Weight; // digit k of each site's weight; empty: 1 each
    std::vector<std::uint8_t> Bad;                  // a code above 4 in the scanned sites
    std::vector<std::uint8_t> Gapless;              // a base (code below 4) at every scanned site
    std::int64_t SiteTotal = 0;                     // the scanned sites' weights summed
    std::vector<std::array<std::int64_t, 4>> BaseCount; // unweighted base counts
    // The counting kernels, of the level in use when the planes were built.
    const distkernels::TKernels* Kernels = nullptr;

    void Build(const std::vector<std::string>& seqs, std::int32_t n, std::int32_t sites,
               const std::vector<std::int32_t>& weights);
    const std::uint64_t* Plane(std::int32_t seq, std::int32_t base) const {
        return Bits.data() + Start +
               (static_cast<std::size_t>(seq) * 4 + static_cast<std::size_t>(base)) *
                   static_cast<std::size_t>(Words);
    }
};

// The counts of one pair: the 4 x 4 base table (when asked for) and the class
// summary that the simpler models need.
struct TNucPairTable {
    std::array<std::array<double, 4>, 4> N{};
    bool Full = false;
    double Identical = 0.0;
    double P1 = 0.0; // A<->G
    double P2 = 0.0; // T<->C
    double Q = 0.0;  // transversions
    double L() const { return Identical + P1 + P2 + Q; }
    double Differences() const { return P1 + P2 + Q; }
};

// Counts pair (x, y): with full, the whole table (and the summary from it).
void CountNucPair(const TNucPlanes& planes, std::int32_t x, std::int32_t y, bool full,
                  TNucPairTable& table);

// The advice that follows a "no common sites" message.
std::string NoCommonSitesAdvice();

class TNucDist : public TSeqDistBase {
public:
    TNucDist();

    void ComputeDistance(std::int32_t i, std::int32_t j) override;
    void ComputeAllDistances(TSquareMatrix& matrix, bool isFinal) override;

    // The sites scanned: FNoOfFreqSites with site weights, else FNoOfSites
    // (the extra-site counts are kept but add no site: the sequences hold no
    // more to scan).
    std::int32_t GetNoOfScanSites() const;
    void SetExtraSiteCount(std::int32_t base, std::int32_t count);
    // The pooled frequency of base b (a state code below 4) over both
    // sequences of the last counted table of L sites; 0 for any other code.
    double BaseFreq(std::int32_t b, double L) const;
    // 'A' 0, 'C' 1, 'G' 2, 'T' or 'U' 3 (either case); -1 otherwise.
    static std::int32_t NucleotideIndex(char letter);
    void IncProgressBy10();

    std::array<std::int32_t, 4> FExtraSiteCount{};
    std::array<std::array<double, 5>, 5> FPairCount{}; // the last counted table (bases only)
    std::array<std::int64_t, 4> FBaseCount{};
    std::int32_t FErrCode = 0;
    std::string FErrMsg;

protected:
    bool PairsRunConcurrently() const override;
    void PreparePairPass() override;
    TPairOutcome EstimatePair(std::int32_t i, std::int32_t j) const override;
    void EndPairPass() override { FPlanesReady = false; }

private:
    bool UsesComposition() const;
    bool NeedsFullTable() const;
    // The estimate of pair (i, j) from its table; raises the pair's error.
    void Evaluate(std::int32_t i, std::int32_t j, const TNucPairTable& t, double& d,
                  double& v) const;
    void BuildPlanes();
    // The whole-matrix estimate over the pairs' proportions (one variant of
    // four by FIsHetero and FIsGamma).
    void EstimateMCL(TSquareMatrix& matrix, const std::vector<double>& p1,
                     const std::vector<double>& p2, const std::vector<double>& q,
                     const std::vector<std::array<double, 4>>& comp);

    TNucPlanes FPlanes;
    bool FPlanesReady = false;
};

} // namespace zelk
