// The run summary of one analysis: the facts that the plain-text summary of a
// run reports (data kind, taxa and sites, the chosen options, timings, model,
// parsimony and test statistics, the caption and warnings), and the summary
// text itself with its "[General Info]", "[Analysis Settings]" and "[Analysis
// Statistics]" sections. Every analysis-information object owns one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"

namespace zelk {

class TAnalysisInfo;

// Whether WriteToFile writes the whole summary (off in this edition: it
// writes only the important messages).
inline constexpr bool WriteFullAnalysisSummary = false;

class TAnalysisSummary {
public:
    using TTime = std::chrono::system_clock::time_point;
    using TLines = std::vector<std::string>;

    TAnalysisSummary() : FStartTime(std::chrono::system_clock::now()) {}

    TTime StartTime() const { return FStartTime; }
    void SetStartTime(TTime value) { FStartTime = value; }
    // Unset until the summary is completed or written.
    std::optional<TTime> EndTime() const { return FEndTime; }
    void SetEndTime(TTime value) { FEndTime = value; }
    std::int32_t NumTaxa() const { return FNumTaxa; }
    void SetNumTaxa(std::int32_t value) { FNumTaxa = value; }
    std::int32_t NumSites() const { return FNumSites; }
    void SetNumSites(std::int32_t value) { FNumSites = value; }
    std::string AnalysisName, DataFileName, SettingsFileName, CommandLineString;
    TSnTokenCode DataType() const { return FDataType; }
    void SetDataType(TSnTokenCode value) { FDataType = value; }
    double ExecutionTime = 0.0;
    // -1: no result tree.
    double SumOfBranchLengths = -1.0;
    double LikelihoodWithClock = 0.0;
    double LikelihoodWithOutClock = 0.0;

    // The owned lists; empty optionals until set or first added to.
    std::optional<TLines> ModelInfoList;
    std::optional<TLines> ModelInfoListWithClock;
    const std::optional<TLines>& ParsimonyInfo() const { return FParsimonyInfo; }
    const std::optional<TLines>& CalculatedValues() const { return FCalculatedValues; }
    const std::optional<TLines>& CaptionStrings() const { return FCaptionStrings; }
    const std::optional<TLines>& Messages() const { return FMessages; }

    // Records one chosen option: a text of exactly two parts when split at
    // "-" is kept as the trimmed first part, "=" and the trimmed second part;
    // any other text is ignored.
    void AddOptionPair(const std::string& text);
    // The recorded option lines ("name=value").
    const TLines& AnalysisOptions() const { return FAnalysisOptions; }
    // The name padded to 40 characters, "= " and the value.
    void AddParsimonyInfo(const std::string& name, const std::string& value);
    void AddCalculatedValue(const std::string& name, const std::string& value);
    // Each line after "; ", under a four-line note made on first use.
    void AddCaptionStrings(const TLines& lines);
    // Kept once.
    void AddMessage(const std::string& text);

    // The end time, the taxa and sites of the analysis, and the sum of
    // branch lengths of its first tree when that tree has lengths.
    void CompleteSummary(const TAnalysisInfo& info);

    // The summary text as a list of items (an item may hold line breaks).
    // Raises "A calculated value is NAN (Not a Number)" for a time or branch
    // length sum that is not a number.
    TLines BuildSummary() const;
    // The items joined, each followed by a line feed.
    std::string SummaryText() const;
    // The header lines: version, descriptive name and citation.
    TLines HeaderLines() const;
    static std::string DataTypeName(TSnTokenCode type);

    // Sets the end time and writes the summary (full) or only the important
    // messages (when there are any) to the file, through a new file renamed
    // into place.
    void WriteToFile(const std::string& fileName, bool full = WriteFullAnalysisSummary);

private:
    TTime FStartTime;
    std::optional<TTime> FEndTime;
    std::int32_t FNumTaxa = 0;
    std::int32_t FNumSites = 0;
    TSnTokenCode FDataType = snNoToken;
    TLines FAnalysisOptions;
    std::optional<TLines> FParsimonyInfo;
    std::optional<TLines> FCalculatedValues;
    std::optional<TLines> FCaptionStrings;
    std::optional<TLines> FMessages;
};

} // namespace zelk
