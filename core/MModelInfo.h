// The result record of one fitted substitution model, which the likelihood
// engine fills, and its text forms: the aligned description, the key=value
// lines of model selection, and two small savers of the description.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

class TModelInfo {
public:
    std::string ModelName; // short name with suffixes, such as "HKY+G+I"
    std::string FullName;  // long name with suffixes
    std::string DataType;  // "DNA" or "Protein"
    std::int32_t NoOfParams = 0;
    std::int32_t SampleSize = 0;
    double LnL = 0.0;
    double AICc = 0.0;
    double BIC = 0.0;
    double Gamma = 0.0; // 0 when not used
    double Invar = 0.0; // 0 when not used
    double TsTvRatio = 0.0;
    std::int32_t NoOfRates = 0;
    std::array<double, 20> Rate{};
    std::array<double, 20> Freq{};
    // Row = from state, column = to state; nucleotides in the order A, T, C, G.
    std::array<std::array<double, 20>, 20> Matrix{};

    void Assign(const TModelInfo& source) { *this = source; }
    // Label and value lines: each label padded to 40 characters, "= ", the
    // value. A NaN log likelihood, AICc, BIC or (DNA) Ts/Tv raises "A
    // calculated value is NAN (Not a Number)"; Invar and Gamma that are not
    // above 0 read "n/a".
    std::vector<std::string> ToStringList() const;
};

// Appends the model's 20 key=value lines: Model, Num of params, AICc, BIC,
// LnL, Invar, Gamma, R and the twelve rates r(XY) of the first four rows and
// columns of the rate matrix (X outer, both over A, T, C, G). Numbers are in
// the shortest general form.
void WriteModelInfoLines(const TModelInfo& model, std::vector<std::string>& lines);

// The description with "NumTreesExplored=" and the count as its first line,
// written to the file (through a new file renamed into place).
void SaveModelInfoWithTreeCount(const TModelInfo& model, const std::string& fileName,
                                std::int32_t treeCount);
// The description with "[ modelInfo ]" as its first line, written the same way.
void SaveModelInfoFile(const TModelInfo& model, const std::string& fileName);

} // namespace zelk
