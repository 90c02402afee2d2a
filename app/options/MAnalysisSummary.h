// The run summary of one analysis: the facts that the plain-text summary of a
// run reports. Every analysis-information object owns one. This unit holds
// what the options step records (taxa count, data kind, start time and the
// chosen options); the summary text and the rest of the record come with the
// result output.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"

namespace zelk {

class TAnalysisSummary {
public:
    TAnalysisSummary() : FStartTime(std::chrono::system_clock::now()) {}

    std::int32_t NumTaxa() const { return FNumTaxa; }
    void SetNumTaxa(std::int32_t value) { FNumTaxa = value; }
    TSnTokenCode DataType() const { return FDataType; }
    void SetDataType(TSnTokenCode value) { FDataType = value; }
    std::chrono::system_clock::time_point StartTime() const { return FStartTime; }
    void SetStartTime(std::chrono::system_clock::time_point value) { FStartTime = value; }

    // Records one chosen option: a text of exactly two parts when split at
    // "-" is kept as the first part, "=" and the second part; any other text
    // is ignored.
    void AddOptionPair(const std::string& text);
    // The recorded option lines.
    const std::vector<std::string>& AnalysisOptions() const { return FAnalysisOptions; }

private:
    std::chrono::system_clock::time_point FStartTime;
    std::int32_t FNumTaxa = 0;
    TSnTokenCode FDataType = snNoToken;
    std::vector<std::string> FAnalysisOptions;
};

} // namespace zelk
