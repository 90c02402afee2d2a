// The data behind the matrix window of distances, group means, diversities
// and the distance-based tests: the values and their second values (standard
// errors or statistics), their captions, the taxon and group names, and the
// caption generator that the launchers fill. The window owns the model once
// it is given it; the model owns the arrays handed to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MDistTypes.h"
#include "core/MPropertyReader.h"
#include "results/MLegendGenerator.h"

namespace zelk {

class TAnalysisInfo;

// The export formats of the matrix window.
enum TMatrixExportOptions { meZelk, meCsv, meExcel, meText };

// The display settings of a matrix window.
class TVS_DisplayMatrix {
public:
    bool ShowsSecondValue = true;
    std::int32_t Precision = 3;
};

class TD_DisplayMatrix : public IPropertyReader {
public:
    TD_DisplayMatrix();
    ~TD_DisplayMatrix() override;
    TD_DisplayMatrix(const TD_DisplayMatrix&) = delete;
    TD_DisplayMatrix& operator=(const TD_DisplayMatrix&) = delete;

    // Created with the model; the launchers load a template into it.
    std::unique_ptr<TLegendGenerator> CaptionGenerator;
    bool IsTestOrDifference = false;
    TDistType ComputationType = gdNone;
    std::string ValueCaption;
    std::vector<double> Values;
    // Lower-triangular (row i holds i + 1 values; cells [i][j], i > j, used).
    std::vector<std::vector<double>> ValueMatrix;
    std::string MethodName;
    bool ShowsStatistic = false;
    bool IsSelectionTest = false;
    bool NoSecondValue = false;
    std::vector<double> SecondValues;
    std::vector<std::vector<double>> SecondMatrix;
    std::string DataTitle;
    std::string SecondCaption;
    // The analysis that produced the values; not owned. The launcher that
    // frees the analysis clears it first (TDisplayMatrixAnalysisLink).
    TAnalysisInfo* AnalysisInfo = nullptr;

    bool isDataLowerLeft() const { return FIsDataLowerLeft; }
    // A value or second value at or below the missing-value marker.
    bool HasInvalidData() const;

    void SetViewState(TVS_DisplayMatrix* viewState) { FViewState = viewState; }
    TVS_DisplayMatrix* ViewState() const { return FViewState; }
    void SetAnalysisOptions(const std::vector<std::string>& lines) { FAnalysisOptions = lines; }
    const std::vector<std::string>& AnalysisOptions() const { return FAnalysisOptions; }
    void SetNoOfTaxa(std::int32_t n);
    std::int32_t NoOfTaxa() const { return static_cast<std::int32_t>(FTaxonNames.size()); }
    // Names outside the range set are ignored.
    void SetTaxonName(std::int32_t i, const std::string& name);
    std::string TaxonName(std::int32_t i) const;
    void SetNoOfGroups(std::int32_t n);
    std::int32_t NoOfGroups() const { return static_cast<std::int32_t>(FGroupNames.size()); }
    void SetGroupName(std::int32_t i, const std::string& name);
    std::string GroupName(std::int32_t i) const;
    // Called once the launcher has filled the model.
    void Prepare() { FPrepared = true; }
    bool IsPrepared() const { return FPrepared; }

    // The published properties, for captions.
    std::string PropertyClassName() const override { return "TD_DisplayMatrix"; }
    std::optional<TPropertyValue> ReadProperty(std::string_view name) const override;

private:
    bool FIsDataLowerLeft = true;
    bool FPrepared = false;
    TVS_DisplayMatrix* FViewState = nullptr;
    std::vector<std::string> FAnalysisOptions;
    std::vector<std::string> FTaxonNames;
    std::vector<std::string> FGroupNames;
};

// Links a model with its analysis while the launcher holds both: the model's
// AnalysisInfo is set for the link's life and cleared when it goes, which a
// launcher declares after its analysis so that the link goes first.
class TDisplayMatrixAnalysisLink {
public:
    TDisplayMatrixAnalysisLink(TD_DisplayMatrix& model, TAnalysisInfo& analysis);
    ~TDisplayMatrixAnalysisLink();
    TDisplayMatrixAnalysisLink(const TDisplayMatrixAnalysisLink&) = delete;
    TDisplayMatrixAnalysisLink& operator=(const TDisplayMatrixAnalysisLink&) = delete;

private:
    TD_DisplayMatrix& FModel;
};

} // namespace zelk
