/*
 * Fills and reads the model behind a matrix window: name lists with range checks, a scan of the
 * values for missing ones, and two properties that captions can ask for by name. A small link
 * object sets the model's analysis pointer and clears it again when it is destroyed.
 */
#include "results/MDisplayMatrix.h"

#include <algorithm>

#include "core/MD_InputDistData.h"

namespace zelk {

namespace {

bool IsMissing(double value) {
    return value <= MissingDistance;
}

bool HasMissingCell(const std::vector<std::vector<double>>& matrix) {
    // Row i is read up to column i - 1, so the diagonal is not tested: row 2 gives cells 0 and 1.
    // The size check lets a row be shorter than that.
    for (std::size_t i = 0; i < matrix.size(); ++i)
        for (std::size_t j = 0; j < i && j < matrix[i].size(); ++j)
            if (IsMissing(matrix[i][j]))
                return true;
    return false;
}

// A negative or too large index gives an empty string, the same as a name not yet set.
std::string NameAt(const std::vector<std::string>& names, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < names.size() ? names[static_cast<std::size_t>(i)]
                                                                : std::string();
}

void SetNameAt(std::vector<std::string>& names, std::int32_t i, const std::string& name) {
    if (i >= 0 && static_cast<std::size_t>(i) < names.size())
        names[static_cast<std::size_t>(i)] = name;
}

} // namespace

TD_DisplayMatrix::TD_DisplayMatrix() : CaptionGenerator(std::make_unique<TLegendGenerator>()) {}

TD_DisplayMatrix::~TD_DisplayMatrix() = default;

// Empty arrays count as valid, so a model without values answers false.
bool TD_DisplayMatrix::HasInvalidData() const {
    return std::any_of(Values.begin(), Values.end(), IsMissing) ||
           std::any_of(SecondValues.begin(), SecondValues.end(), IsMissing) ||
           HasMissingCell(ValueMatrix) || HasMissingCell(SecondMatrix);
}

// Drops the names set before, so the number has to be set before the names. A negative number
// gives an empty list.
void TD_DisplayMatrix::SetNoOfTaxa(std::int32_t n) {
    FTaxonNames.assign(static_cast<std::size_t>(std::max(n, 0)), std::string());
}

void TD_DisplayMatrix::SetTaxonName(std::int32_t i, const std::string& name) {
    SetNameAt(FTaxonNames, i, name);
}

std::string TD_DisplayMatrix::TaxonName(std::int32_t i) const {
    return NameAt(FTaxonNames, i);
}

// As with the taxa, setting the number clears the names.
void TD_DisplayMatrix::SetNoOfGroups(std::int32_t n) {
    FGroupNames.assign(static_cast<std::size_t>(std::max(n, 0)), std::string());
}

void TD_DisplayMatrix::SetGroupName(std::int32_t i, const std::string& name) {
    SetNameAt(FGroupNames, i, name);
}

std::string TD_DisplayMatrix::GroupName(std::int32_t i) const {
    return NameAt(FGroupNames, i);
}

// Names must match exactly, including case; another name gives no value.
std::optional<TPropertyValue> TD_DisplayMatrix::ReadProperty(std::string_view name) const {
    if (name == "isDataLowerLeft")
        return TPropertyValue::FromBoolean(isDataLowerLeft());
    if (name == "HasInvalidData")
        return TPropertyValue::FromBoolean(HasInvalidData());
    return std::nullopt;
}

TDisplayMatrixAnalysisLink::TDisplayMatrixAnalysisLink(TD_DisplayMatrix& model,
                                                       TAnalysisInfo& analysis)
    : FModel(model) {
    FModel.AnalysisInfo = &analysis;
}

TDisplayMatrixAnalysisLink::~TDisplayMatrixAnalysisLink() {
    // Clears the pointer whatever it holds by then, so the model must still exist when the link
    // goes.
    FModel.AnalysisInfo = nullptr;
}

} // namespace zelk
