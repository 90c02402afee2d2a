// Discrete-gamma rate variation among sites (NoOfRates equal-probability
// categories) on top of the invariant-site share, and the model-independent
// machinery built on a concrete model's transition matrices: the optimisation
// of the gamma shape and the invariant share against a likelihood tree, a
// starting shape estimated from the sequences, pair log likelihoods, the ML
// distance of a pair and a pairwise ML distance matrix on worker threads, the
// copy of the shared state, the description of the fitted model, and the
// binary model block.
//
// Model block (little-endian, extended = 10 bytes): int32 version 1,
// Precision, int32 MaxIter, byte DataType, int32 NoOfRates, the rates, int32
// NoOfStates, the frequencies, byte UseInvar, Invar, byte FixedGamma, Gamma,
// int32 NoOfConstSites, NoOfObservations, NoOfCompleteSites. The concrete
// models append their own fields.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/MModelInfo.h"
#include "likelihood/MLSubstitutionModel.h"

namespace zelk {

class TGammaRateVariationModel : public TSubstitutionModel {
public:
    // A shape above 1e-12 is fixed (not optimised or estimated) and the
    // rates follow it at once; otherwise they stay 1 until UpdateRates runs.
    TGammaRateVariationModel(bool useInvar, std::int32_t noOfRates, long double gamma);
    // As above with a thread count for ComputeDistMatrix, lowered to the
    // processor count.
    TGammaRateVariationModel(bool useInvar, std::int32_t noOfRates, std::int32_t noOfThreads,
                             long double gamma);

    std::int32_t NoOfThreads = 1;
    bool FixedGamma = false;
    long double InitialGamma = 0.0L;
    long double Gamma = 0.0L;

    // Rounds of OptimizeGamma and OptimizeInvar until the log likelihood
    // changes by less than Precision or MaxIter rounds were made.
    void OptimizeParameters(TMLTreeServices& tree) override;
    // Log likelihood of pair counts f (NoOfStates square) at distance d.
    virtual long double PairLogLikelihood(const TExtendedMatrix& f, bool useGamma, long double d);
    // P(t) averaged over the continuous gamma distribution of shape Gamma.
    virtual void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) = 0;
    // The transition matrix a pair at distance d is scored with: P(t) at
    // t = d / (1 - Invar), gamma-averaged when useGamma and Gamma > 0.001.
    TExtendedMatrix PairProbMatrix(bool useGamma, long double d);
    // The shared state and the site statistics (not frequencies, states or
    // data type).
    virtual void Assign(const TGammaRateVariationModel& source);
    // Clears info and fills the shared fields and the name suffixes; nothing
    // for a null info.
    virtual void GetInfo(TModelInfo* info) const;
    // The ML distance of pair counts f by Newton's method; 0 for fewer than 10
    // sites or identical sequences.
    virtual long double ComputePairDistance(const TExtendedMatrix& f, bool useGamma);
    // ML distances of every pair into d (n x n, symmetric; -1 for a pair with
    // fewer than 10 comparable sites) on NoOfThreads threads, each with its
    // own model copy; true when every pair had enough sites.
    virtual bool ComputeDistMatrix(TSeqStrings seqs, TSquareMatrix& d, bool useGamma);
    // The model block; false for a truncated or damaged block or one of
    // another data type or state count (this block's fields then stay as they
    // were; nothing is allocated beyond the bytes left).
    virtual bool ReadFromFile(std::istream& stream);
    virtual void WriteToFile(std::ostream& stream) const;

    // Rate := the category rates of shape Gamma.
    void UpdateRates();
    // Gamma := value and the rates follow (nothing with one rate category); a
    // value outside [0.05, 200] releases a fixed shape. A value that is not a
    // positive number raises an Exception, nothing changed.
    void SetGamma(long double value);
    // Gamma := the shape whose category rates fit the current ones best,
    // within [0.05, 200]; the rates follow.
    void SetGammaFromRates();
    // One Newton step on the shape, within [0.05, 200], never lowering the
    // tree's log likelihood. Nothing for one rate or a fixed shape.
    void OptimizeGamma(TMLTreeServices& tree);
    // The starting shape: InitialGamma when known, else estimated; a fixed
    // shape is kept.
    void InitGammaFromSeqs(TSeqStrings seqs);
    // A greedy chain of the sequences, each followed by its nearest remaining
    // neighbour.
    void MakeNeighbourOrder(TSeqStrings seqs, std::vector<std::int32_t>& order) const;
    // Method-of-moments shape from per-site changes along the chain; sets
    // MinCoverage, Gamma, InitialGamma and the rates.
    void EstimateInitialGamma(TSeqStrings seqs, const std::vector<std::int32_t>& order);
    // The distances of pairs first..last (numbered row by row through the
    // lower triangle); false when a pair had fewer than 10 sites.
    bool ComputePairRange(TSeqStrings seqs, TSquareMatrix& d, bool useGamma, std::int64_t first,
                          std::int64_t last);
    // Weighted pair counts of sequences i and j into f over the covered sites;
    // true when they total at least 10.
    bool CountPairFreq(TSeqStrings seqs, std::int32_t i, std::int32_t j, TExtendedMatrix& f) const;
};

} // namespace zelk
