// The root of the substitution models: the per-site statistics of an alignment
// (constant sites, coverage, observation counts), the rate categories, the
// equilibrium frequencies and the invariant-site share, and the interface that
// the gamma-rate class and the concrete nucleotide and protein models fill in.
//
// States: nucleotides A = 0, T or U = 1, C = 2, G = 3; amino acids in the order
// "ARNDCQEGHILKMFPSTWYV". Letters are upper-cased first. Sites are numbered
// from 1; per-site arrays have an unused element 0.
//
// A model belongs to one thread at a time; workers use their own copies.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "likelihood/MLExtMatrix.h"

namespace zelk {

class TMLTreeServices;

enum class TSeqDataType : std::uint8_t { DNA = 0, Protein = 1 };

// Aligned sequences, one per item.
using TSeqStrings = std::span<const std::string>;
// Progress report: percentage and status text.
using TModelProgress = std::function<void(std::int32_t percent, const std::string& status)>;

inline constexpr const char* NucStateOrder = "ATCG";
inline constexpr const char* AminoStateOrder = "ARNDCQEGHILKMFPSTWYV";

// The state code of an upper-cased or lower-case letter (0..3 or 0..19), or -1
// when the letter is no state of the data type.
std::int32_t NucStateCode(char letter);
std::int32_t AminoStateCode(char letter);

class TSubstitutionModel {
public:
    // noOfRates below 1 becomes 1; every rate starts at 1.
    TSubstitutionModel(bool useInvar, std::int32_t noOfRates);
    virtual ~TSubstitutionModel() = default;
    TSubstitutionModel(const TSubstitutionModel&) = delete;
    TSubstitutionModel& operator=(const TSubstitutionModel&) = delete;

    long double Precision = 1e-6L; // convergence threshold on the log likelihood
    std::int32_t MaxIter = 20;     // largest number of optimisation rounds
    std::vector<std::int32_t>
        ConstSiteState;                     // per site: state, -1 variable, -2 no residue but a gap
    std::vector<std::int32_t> SiteCoverage; // per site: sequences with a determinate residue
    std::vector<std::int32_t> CategoryIndex; // sized with Rate
    std::int32_t NoOfRates = 1;
    std::int32_t NoOfStates = 0; // 4 or 20, set by the concrete model
    std::vector<long double> Rate;
    std::vector<long double> Freq; // sized and filled by the concrete model
    TSeqDataType DataType = TSeqDataType::DNA;
    bool UseInvar = false;
    long double Invar = 0.0L;
    std::int32_t NoOfConstSites = 0; // weighted
    std::int32_t MinCoverage = 0;
    std::int32_t NoOfGapSites = 0; // unweighted
    // Per-site weights indexed 1..NoOfSites (element 0 unused), not owned and
    // shared by copies; empty means weight 1 everywhere; 0 leaves a site out.
    std::span<const std::int32_t> SiteWeight;
    std::int32_t NoOfSites = 0;
    std::int32_t NoOfObservations = 0;  // weighted valid residues
    std::int32_t NoOfCompleteSites = 0; // weighted
    TModelProgress OnProgress;

    // Site statistics of the alignment. Raises an Exception naming the
    // sequence for an empty list, an empty first sequence, sequences of
    // different lengths or a weight array that does not cover the sites;
    // nothing is changed then.
    virtual void SetParamsFromSeqs(TSeqStrings seqs);
    virtual void OptimizeParameters(TMLTreeServices& tree) = 0;
    // P(t) of one branch of length t (expected substitutions per site).
    virtual void ComputeProbMatrix(TExtendedMatrix& p, long double t) = 0;

    long double GetFreq(std::int32_t i) const { return Freq[static_cast<std::size_t>(i)]; }
    // Rate[i], or 0 outside 0..NoOfRates-1.
    long double GetRate(std::int32_t i) const;
    // The weight of site s (1-based): 1 without weights.
    std::int32_t Weight(std::int32_t s) const {
        return SiteWeight.empty() ? 1 : SiteWeight[static_cast<std::size_t>(s)];
    }

    // One matrix per rate category i: P(t x Rate[i] / (1 - Invar)).
    void ComputeProbMatrices(std::span<TExtendedMatrix> prob, long double t);
    // One Newton step on Invar against the tree, never lowering its log
    // likelihood; Invar stays within [0, NoOfConstSites / sites].
    void OptimizeInvar(TMLTreeServices& tree);

    // Coverage statistics (A, C, G, T, U or the 20 amino-acid letters count).
    void SetSiteCoverage(TSeqStrings seqs);
    std::int32_t CountCoveredSites(TSeqStrings seqs);
    std::int32_t FindCoverageThreshold(TSeqStrings seqs);
    // Mean coverage over the sites reaching MinCoverage, divided by the number
    // of sequences; 0 when no site reaches it.
    long double AverageCoverage(TSeqStrings seqs);
    // Proportions of differing sites for every pair into d (n x n, symmetric,
    // -1 for a pair without comparable sites); true when every pair had at
    // least 10 comparable sites.
    bool ComputePDistMatrix(TSeqStrings seqs, TSquareMatrix& d);

protected:
    void Report(std::int32_t percent, const std::string& status) const {
        if (OnProgress)
            OnProgress(percent, status);
    }
    // The state code of a letter for this model's data type, or -1.
    std::int32_t StateCode(char letter) const {
        return DataType == TSeqDataType::DNA ? NucStateCode(letter) : AminoStateCode(letter);
    }
    // Raises the Exception of SetParamsFromSeqs for bad input.
    void CheckSeqs(TSeqStrings seqs) const;
};

} // namespace zelk
