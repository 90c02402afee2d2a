// The two richest nucleotide models: the general time-reversible model (six
// exchangeabilities, P(t) from the eigen-decomposition of its 4 x 4 rate
// matrix, recomputed only when rates or frequencies change) and the
// Tamura-Nei model (two transition kappas, P(t) in closed form).
#pragma once

#include <array>
#include <cstdint>

#include "likelihood/MLHKYModels.h"

namespace zelk {

class TTN93Model : public TNucFreqModel {
public:
    TTN93Model(bool useInvar, std::int32_t noOfRates, long double gamma);

    long double Kappa1 = 1.0L; // purine transitions relative to transversions
    long double Kappa2 = 1.0L; // pyrimidine transitions

    void SetParamsFromSeqs(TSeqStrings seqs) override;
    void OptimizeParameters(TMLTreeServices& tree) override;
    void ComputeProbMatrix(TExtendedMatrix& p, long double t) override;
    void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) override;
    long double PairLogLikelihood(const TExtendedMatrix& f, bool useGamma, long double d) override;
    void Assign(const TGammaRateVariationModel& source) override;
    void GetInfo(TModelInfo* info) const override;
    bool ReadFromFile(std::istream& stream) override;
    void WriteToFile(std::ostream& stream) const override;

    // Sets the frequencies (A, T, C, G) and the kappas.
    void SetFreqs(long double fA, long double fT, long double fC, long double fG);
    void SetKappas(long double k1, long double k2);
};

class TGTRModel : public TGammaRateVariationModel {
public:
    TGTRModel(bool useInvar, std::int32_t noOfRates, long double gamma);

    long double FreqA = 0.25L, FreqT = 0.25L, FreqC = 0.25L, FreqG = 0.25L;
    long double TotalRate = 0.75L; // total rate of the unscaled rate matrix
    // Exchangeabilities, indices 1..6: AG, TC, AT, AC, TG, CG.
    long double RateAG = 1.0L, RateTC = 1.0L, RateAT = 1.0L, RateAC = 1.0L, RateTG = 1.0L,
                RateCG = 1.0L;
    std::int32_t RefRateIndex = 1; // the exchangeability held at 1
    std::array<long double, 4> EigenValues{};
    std::array<long double, 4> SqrtFreq{};
    std::array<long double, 4> InvSqrtFreq{};
    TExtendedMatrix EigenVectors{4};    // U (columns)
    TExtendedMatrix InvEigenVectors{4}; // U inverse
    TExtendedMatrix SymRateMatrix{4};   // D^(1/2) Q D^(-1/2)
    TExtendedMatrix RateMatrix{4};      // Q; destroyed by the general eigen path
    bool AllFreqPositive = false;

    void SetParamsFromSeqs(TSeqStrings seqs) override;
    void OptimizeParameters(TMLTreeServices& tree) override;
    void ComputeProbMatrix(TExtendedMatrix& p, long double t) override;
    void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) override;
    void Assign(const TGammaRateVariationModel& source) override;
    void GetInfo(TModelInfo* info) const override;
    bool ReadFromFile(std::istream& stream) override;
    void WriteToFile(std::ostream& stream) const override;

    // Eigenvalues and eigenvectors from RateMatrix: the symmetric form when
    // every frequency is positive, else the general solver. Raises an
    // Exception when the decomposition does not converge or the eigenvectors
    // are singular.
    void SetupEigen();
    // RateMatrix and TotalRate from the given exchangeabilities (not stored)
    // and the current frequencies, then SetupEigen.
    void SetupRateMatrix(long double rAG, long double rTC, long double rAT, long double rAC,
                         long double rTG, long double rCG);
    // Every non-root node's matrices of the tree from the current model.
    void UpdateNodeMatrices(TMLTreeServices& tree);
    // Sets the frequencies (A, T, C, G), or the six exchangeabilities
    // (divided by the largest, whose index becomes RefRateIndex), and
    // recomputes the rate matrix and its decomposition.
    void SetFreqs(long double fA, long double fT, long double fC, long double fG);
    void SetRates(long double rAG, long double rTC, long double rAT, long double rAC,
                  long double rTG, long double rCG);

private:
    std::array<long double, 6> Rates() const {
        return {RateAG, RateTC, RateAT, RateAC, RateTG, RateCG};
    }
    void SetRatesFrom(const std::array<long double, 6>& r);
    // Divides by the first largest rate and makes its index RefRateIndex.
    void NormaliseRates(std::array<long double, 6>& r);
    // The square-root vectors and AllFreqPositive from the frequencies.
    void SetupSqrtFreqs();
    void SetBaseFreqs(const TBaseFreqs& f);
    // Q[i][j] = r(i, j) f(j) off the diagonal, and TotalRate.
    void FillRateMatrix(TExtendedMatrix& q, const std::array<long double, 6>& r);
    template <typename TExp> void EigenProbMatrix(TExtendedMatrix& p, TExp&& expOf, bool clamp);
};

} // namespace zelk
