// The empirical amino-acid models: a built-in 20 x 20 table of
// exchangeabilities with the model's own equilibrium frequencies, or the
// frequencies observed in the data ("+F"). P(t) comes from the
// eigen-decomposition of the normalised rate matrix, made once per change of
// frequencies. The gamma shape and invariant share are the only free
// parameters.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "likelihood/MLGammaModel.h"
#include "likelihood/MLProteinTables.h"

namespace zelk {

class TProteinMatrixModel : public TGammaRateVariationModel {
public:
    TProteinMatrixModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);

    std::array<long double, 20> EigenValues{};
    std::array<long double, 20> ExpEigen{};
    TExtendedMatrix EigenVectors{20};    // U (columns)
    TExtendedMatrix InvEigenVectors{20}; // U inverse
    bool UseFreq = false;
    TAminoFreqs StoredFreq{}; // the model's built-in frequencies

    // Site statistics, then (+F) the data's frequencies, then SetupEigen.
    void SetParamsFromSeqs(TSeqStrings seqs) override;
    void ComputeProbMatrix(TExtendedMatrix& p, long double t) override;
    void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) override;
    void Assign(const TGammaRateVariationModel& source) override;
    void GetInfo(TModelInfo* info) const override;
    bool ReadFromFile(std::istream& stream) override;
    void WriteToFile(std::ostream& stream) const override;

    // The rate matrix from LoadMatrix, decomposed. Raises an Exception when
    // the decomposition does not converge or the eigenvectors are singular.
    void SetupEigen();
    // Freq := f (20 values), then SetupEigen.
    void SetFrequencies(std::span<const long double> f);
    // Every non-root node's matrices of the tree from the current model.
    void UpdateNodeMatrices(TMLTreeServices& tree);
    // q := the rate matrix under Freq, with a mean rate of 1 (diagonal
    // included).
    virtual void LoadMatrix(TExtendedMatrix& q) const = 0;
    // The short and full names put in front of the suffixes.
    virtual const char* ShortName() const = 0;
    virtual const char* LongName() const = 0;

private:
    template <typename TExp> void EigenProbMatrix(TExtendedMatrix& p, TExp&& expOf);
};

// The general time-reversible amino-acid model: 190 exchangeabilities, fitted
// on the tree, starting from WAG's scaled so that the largest is 1, with the
// data's frequencies (it always takes +F).
class TProteinGTRModel : public TProteinMatrixModel {
public:
    TProteinGTRModel(bool useInvar, std::int32_t noOfRates, long double gamma);

    // Entries [i][j] with i > j are the exchangeabilities; while the model is
    // fitted, [j][i] holds the finite-difference step of the pair.
    TExtendedMatrix Exchangeability{20};
    // A pair left out of the fit; (0, 0) leaves none out.
    std::int32_t RefPairRow = 0;
    std::int32_t RefPairCol = 0;

    // Newton steps on every exchangeability in turn, then the gamma shape and
    // the invariant share.
    void OptimizeParameters(TMLTreeServices& tree) override;
    // The matrix-model state and the exchangeabilities.
    void Assign(const TGammaRateVariationModel& source) override;
    void LoadMatrix(TExtendedMatrix& q) const override;
    const char* ShortName() const override { return ""; }
    const char* LongName() const override { return ""; }
};

// A model of one built-in table and its frequencies and names.
class TTableProteinModel : public TProteinMatrixModel {
public:
    TTableProteinModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma,
                       const TAminoTable& table, const TAminoFreqs& freqs, const char* shortName,
                       const char* longName);
    void LoadMatrix(TExtendedMatrix& q) const override;
    const char* ShortName() const override { return FShortName; }
    const char* LongName() const override { return FLongName; }

private:
    const TAminoTable& FTable;
    const char* FShortName;
    const char* FLongName;
};

// The eight empirical models.
class TDayhoffModel : public TTableProteinModel {
public:
    TDayhoffModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);
};

class TJTTModel : public TTableProteinModel {
public:
    TJTTModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);
};

class TmtREV24Model : public TTableProteinModel {
public:
    TmtREV24Model(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);
};

class TcpREVModel : public TTableProteinModel {
public:
    TcpREVModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);
};

class TrtREVModel : public TTableProteinModel {
public:
    TrtREVModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);
};

class TWAGModel : public TTableProteinModel {
public:
    TWAGModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);
};

class TLGModel : public TTableProteinModel {
public:
    TLGModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);
};

class TPoissonModel : public TTableProteinModel {
public:
    TPoissonModel(bool useInvar, bool useFreq, std::int32_t noOfRates, long double gamma);
};

} // namespace zelk
