// The nucleotide models with one transition/transversion parameter: HKY (free
// base frequencies and kappa) and its specialisations T92 (equal A/T and equal
// G/C frequencies), K2 (equal frequencies) and JC (equal frequencies, kappa
// 1). All share HKY's closed-form transition probabilities, its optimiser and
// its file block; the specialisations estimate kappa with the data's own
// frequencies, then fix theirs. Also the closed form and the data counts that
// the TN93 and GTR models share.
//
// Base frequencies are the weighted counts of A, C, G and T/U divided by their
// total (ambiguity codes count in no base), so they always sum to 1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "likelihood/MLGammaModel.h"

namespace zelk {

// Nucleotide states.
inline constexpr std::int32_t NucA = 0;
inline constexpr std::int32_t NucT = 1;
inline constexpr std::int32_t NucC = 2;
inline constexpr std::int32_t NucG = 3;

// Base frequencies in the order A, T, C, G.
using TBaseFreqs = std::array<long double, 4>;

// The Tamura-Nei transition matrix at branch length t (expected substitutions
// per site) with kappas k1 (A-G) and k2 (T-C); gamma > 0 gives the
// gamma-averaged form. HKY is k1 = k2.
void ComputeTN93Matrix(TExtendedMatrix& p, long double t, const TBaseFreqs& f, long double k1,
                       long double k2, long double gamma);

// The weighted base frequencies of the sequences (0.25 each when no base is
// counted).
TBaseFreqs CountBaseFreqs(const TSubstitutionModel& model, TSeqStrings seqs);
// For each chain position i, the 4 x 4 weighted counts of sites where the
// sequence at i and the next one (the first after the last) both hold a base.
std::vector<TExtendedMatrix> CountChainPairs(const TSubstitutionModel& model, TSeqStrings seqs,
                                             const std::vector<std::int32_t>& order);
// The starting kappa sums of one pair (pair counts n, frequencies f): false
// when a logarithm's argument would not be positive. a1 (purines) and a2
// (pyrimidines) as for TN93, b the transversion term.
bool StartingKappaTerms(const TExtendedMatrix& n, const TBaseFreqs& f, long double& a1,
                        long double& a2, long double& b);

// What HKY (with its specialisations) and TN93 share: four states, the base
// frequencies with their purine (R) and pyrimidine (Y) sums, kept equal to
// the model's Freq vector, and the node matrices of the Tamura-Nei closed form.
class TNucFreqModel : public TGammaRateVariationModel {
public:
    TNucFreqModel(bool useInvar, std::int32_t noOfRates, long double gamma);

    long double FreqA = 0.25L, FreqT = 0.25L, FreqC = 0.25L, FreqG = 0.25L;
    long double FreqR = 0.5L;
    long double FreqY = 0.5L;

    // Every rate category's matrix of one node at branch length t with kappas
    // k1 (A-G) and k2 (T-C) (identity for a rate below 1e-12); the model's
    // own kappas are not changed.
    void UpdateNodeMatrices(std::span<TExtendedMatrix> prob, long double t, long double k1,
                            long double k2) const;

protected:
    TBaseFreqs Freqs() const { return {FreqA, FreqT, FreqC, FreqG}; }
    // The four frequencies, their sums and Freq.
    void SetBaseFreqs(const TBaseFreqs& f);
    // Another model's frequencies and sums as they stand.
    void AssignBaseFreqs(const TNucFreqModel& source);
};

class THKYModel : public TNucFreqModel {
public:
    THKYModel(bool useInvar, std::int32_t noOfRates, long double gamma);

    long double Kappa = 1.0L;

    void SetParamsFromSeqs(TSeqStrings seqs) override;
    void OptimizeParameters(TMLTreeServices& tree) override;
    void ComputeProbMatrix(TExtendedMatrix& p, long double t) override;
    void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) override;
    long double PairLogLikelihood(const TExtendedMatrix& f, bool useGamma, long double d) override;
    void Assign(const TGammaRateVariationModel& source) override;
    void GetInfo(TModelInfo* info) const override;
    bool ReadFromFile(std::istream& stream) override;
    void WriteToFile(std::ostream& stream) const override;
    // Base frequencies from the data.
    virtual void SetFreqsFromSeqs(TSeqStrings seqs);

    // Sets the frequencies (A, T, C, G) and kappa.
    void SetFreqs(long double fA, long double fT, long double fC, long double fG) {
        SetBaseFreqs({fA, fT, fC, fG});
    }
    void SetKappa(long double k) { Kappa = k; }

    // Every rate category's matrix of one node at branch length t with kappa
    // k (identity for a rate below 1e-12); Kappa is not changed.
    using TNucFreqModel::UpdateNodeMatrices;
    void UpdateNodeMatrices(std::span<TExtendedMatrix> prob, long double t, long double k) const {
        UpdateNodeMatrices(prob, t, k, k);
    }

protected:
    // Fills info as HKY does, with the given names in front of the suffixes.
    void FillInfo(TModelInfo* info, const char* name, const char* fullName,
                  std::int32_t params) const;
};

class TT3Model : public THKYModel {
public:
    using THKYModel::THKYModel;
    void SetParamsFromSeqs(TSeqStrings seqs) override;
    void GetInfo(TModelInfo* info) const override;
};

class TK2Model : public THKYModel {
public:
    using THKYModel::THKYModel;
    void SetParamsFromSeqs(TSeqStrings seqs) override;
    void GetInfo(TModelInfo* info) const override;
};

class TJCModel : public THKYModel {
public:
    using THKYModel::THKYModel;
    void SetParamsFromSeqs(TSeqStrings seqs) override;
    void OptimizeParameters(TMLTreeServices& tree) override;
    long double PairLogLikelihood(const TExtendedMatrix& f, bool useGamma, long double d) override;
    void GetInfo(TModelInfo* info) const override;
};

} // namespace zelk
