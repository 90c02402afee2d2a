/*
 * Collects the facts of one analysis run and renders them as plain text, with the helpers at the
 * top keeping the key columns aligned. The Add methods and CompleteSummary fill the object's
 * fields and optional lists. BuildSummary then reads that state without changing it and returns a
 * list of items, which SummaryText joins. WriteToFile stamps the end time first, then writes
 * either that text or only the numbered messages. A list that was never filled leaves no trace in
 * the output.
 */
#include "options/MAnalysisSummary.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "options/MAnalysisInfo.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// The program's descriptive name and literature citation in the header.
constexpr const char* DescriptiveName = "Sequence Evolution Workbench";
constexpr const char* CitationLine1 =
    "The ZELK developers. ZELK: a workbench for the evolutionary analysis of";
constexpr const char* CitationLine2 = "molecular sequences, version 7.";

// Shared by KeyLine, AddPadded and the two time rows, so their "=" signs line up; a row padded to
// another width would break the column.
constexpr std::int32_t KeyWidth = 40;

std::string AsteriskLine() {
    return "; " + std::string(76, '*');
}

std::string KeyLine(const std::string& key, const std::string& value) {
    return Concat({"\t", PadStrToWidth(key, KeyWidth), "= ", value});
}

// Gives local time, not UTC. localtime_r fills the caller's struct instead of a shared static one,
// and the 19 characters of this format plus the terminator fit the buffer.
std::string TimeText(TAnalysisSummary::TTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string WidthInt(std::int32_t value) {
    return IntToStrWidth(value, 8);
}

// Creates the list on the first add. The stored line has no leading tab because BuildSummary puts
// one before each line, which gives the same layout as KeyLine.
void AddPadded(std::optional<TAnalysisSummary::TLines>& list, const std::string& name,
               const std::string& value) {
    if (!list)
        list.emplace();
    list->push_back(PadStrToWidth(name, KeyWidth) + "= " + value);
}

} // namespace

// "Model - Poisson" is stored as "Model=Poisson", while "Sites - third-only" has a second hyphen
// and adds nothing.
void TAnalysisSummary::AddOptionPair(const std::string& text) {
    const std::size_t cut = text.find('-');
    if (cut == std::string::npos || text.find('-', cut + 1) != std::string::npos)
        return;
    FAnalysisOptions.push_back(Trim(text.substr(0, cut)) + "=" + Trim(text.substr(cut + 1)));
}

void TAnalysisSummary::AddParsimonyInfo(const std::string& name, const std::string& value) {
    AddPadded(FParsimonyInfo, name, value);
}

void TAnalysisSummary::AddCalculatedValue(const std::string& name, const std::string& value) {
    AddPadded(FCalculatedValues, name, value);
}

void TAnalysisSummary::AddCaptionStrings(const TLines& lines) {
    // The four-line note goes in only while the list is unset, so later calls append their lines
    // under the same caption.
    if (!FCaptionStrings)
        FCaptionStrings = TLines{"; Note: The caption below pertains to the results generated for "
                                 "this analysis.",
                                 ";", "; Caption:", ";"};
    for (const std::string& line : lines)
        FCaptionStrings->push_back("; " + line);
}

void TAnalysisSummary::AddMessage(const std::string& text) {
    if (!FMessages)
        FMessages.emplace();
    // Compares the exact text and keeps the order of first arrival, which WriteToFile uses for its
    // numbering.
    if (std::find(FMessages->begin(), FMessages->end(), text) == FMessages->end())
        FMessages->push_back(text);
}

void TAnalysisSummary::CompleteSummary(const TAnalysisInfo& info) {
    FEndTime = std::chrono::system_clock::now();
    // A taxa count of 1 or more set earlier is kept, whereas the site count is always overwritten.
    if (FNumTaxa < 1)
        FNumTaxa = info.NoOfSeqs();
    FNumSites = info.NoOfSites();
    const TTreeList* trees = info.MyOriTreeList.get();
    // Without a first tree that has branch lengths, the sum keeps its earlier value; the initial
    // -1 makes BuildSummary leave out the row.
    if (trees != nullptr && trees->NoOfTrees() > 0 && trees->Items(0).isBLen())
        SumOfBranchLengths = trees->Items(0).SBL();
}

std::string TAnalysisSummary::DataTypeName(TSnTokenCode type) {
    switch (type) {
    case snNucleotide:
        return "nucleotide (non-coding)";
    case snCoding:
        return "nucleotide (coding)";
    case snProtein:
        return "amino acid";
    case snDistance:
        return "distance matrix";
    case snTree:
        return "Newick tree";
    default:
        return "unknown";
    }
}

TAnalysisSummary::TLines TAnalysisSummary::HeaderLines() const {
    const std::string version = ZelkMajorVersionText();
    return {";   " + version + " (" + DescriptiveName + ")", ";",
            ";   Suggested Citation for " + version + ":", ";   " + std::string(CitationLine1),
            ";   " + std::string(CitationLine2)};
}

TAnalysisSummary::TLines TAnalysisSummary::BuildSummary() const {
    TLines items = HeaderLines();
    // Decided once, so the notice at the top and the message block it points to at the bottom
    // appear together or not at all.
    const bool hasMessages = FMessages && !FMessages->empty();
    if (hasMessages) {
        items.push_back("\n");
        items.push_back(AsteriskLine());
        items.push_back(";        Please see the important message(s) at the bottom of this file ");
        items.push_back(AsteriskLine());
    }
    // The breaks inside the item add to the one SummaryText appends, leaving a blank line above
    // and below the heading.
    items.push_back("\n[General Info]\n");
    items.push_back(KeyLine("Data Type", DataTypeName(FDataType)));
    items.push_back(KeyLine("No. of Taxa", WidthInt(FNumTaxa)));
    if (FNumSites > 0)
        items.push_back(KeyLine("No. of Sites", WidthInt(FNumSites)));
    items.push_back(KeyLine("Data File", DataFileName));
    if (!FAnalysisOptions.empty()) {
        items.push_back("\n[Analysis Settings]\n");
        for (const std::string& option : FAnalysisOptions) {
            // Splits at the first "=", so any further "=" stays in the value.
            const std::size_t equals = option.find('=');
            items.push_back(KeyLine(option.substr(0, equals), equals == std::string::npos
                                                                  ? std::string()
                                                                  : option.substr(equals + 1)));
        }
    }
    items.push_back("\n[Analysis Statistics]\n");
    // With no end time yet, the start time stands in: the execution time comes out as 0 while the
    // End Time row stays blank.
    const TTime end = FEndTime.value_or(FStartTime);
    items.push_back(
        Concat({"\t", PadStrToWidth("Start Time", KeyWidth), "=", TimeText(FStartTime)}));
    items.push_back(Concat({"\t", PadStrToWidth("End Time", KeyWidth), "=",
                            FEndTime ? TimeText(*FEndTime) : std::string()}));
    const double seconds = std::chrono::duration<double>(end - FStartTime).count();
    items.push_back(KeyLine("Execution Time", CheckNotNaN(seconds, 3, 8) + " (seconds)"));
    items.push_back(KeyLine("Peak Memory Used(Working Set)", "Not available"));
    // NaN > 0 is false, so the separate isnan test is what lets a NaN sum reach CheckNotNaN and
    // raise instead of silently dropping the row.
    if (SumOfBranchLengths > 0 || std::isnan(SumOfBranchLengths))
        items.push_back(KeyLine("Sum of branch lengths", CheckNotNaN(SumOfBranchLengths, 3, 8)));
    const auto addTabbed = [&items](const std::optional<TLines>& lines) {
        if (lines)
            for (const std::string& line : *lines)
                items.push_back("\t" + line);
    };
    // The "Without Clock" heading introduces the ModelInfoList lines added next; when there is no
    // clock list, those lines appear without a heading.
    if (ModelInfoListWithClock) {
        items.push_back("Model Information (*** With Clock ***)");
        addTabbed(ModelInfoListWithClock);
        items.push_back("Model Information (*** Without Clock ***)");
    }
    addTabbed(ModelInfoList);
    addTabbed(FParsimonyInfo);
    addTabbed(FCalculatedValues);
    if (FCaptionStrings) {
        items.push_back("\n");
        items.insert(items.end(), FCaptionStrings->begin(), FCaptionStrings->end());
    }
    if (hasMessages) {
        items.push_back("\n");
        items.push_back(AsteriskLine());
        items.push_back(";                 Please note the following important messages:");
        items.push_back(AsteriskLine());
        for (const std::string& message : *FMessages)
            items.push_back(";\t" + message);
    }
    return items;
}

std::string TAnalysisSummary::SummaryText() const {
    std::string text;
    for (const std::string& item : BuildSummary()) {
        text += item;
        text += '\n';
    }
    return text;
}

void TAnalysisSummary::WriteToFile(const std::string& fileName, bool full) {
    // Set before the text is built so that the summary reports it; this replaces an end time from
    // CompleteSummary, and happens even when no file is written.
    FEndTime = std::chrono::system_clock::now();
    if (full) {
        // The text is complete before the write starts, so an exception from BuildSummary leaves
        // an existing file untouched.
        WriteFileReplacing(fileName, SummaryText());
        return;
    }
    // Returns before any file access, so a run without messages neither creates nor replaces the
    // file.
    if (!FMessages || FMessages->empty())
        return;
    std::string text = "ZELK-CC produced the following important messages\n";
    for (std::size_t i = 0; i < FMessages->size(); ++i)
        text += std::to_string(i + 1) + ". " + (*FMessages)[i] + "\n";
    WriteFileReplacing(fileName, text);
}

} // namespace zelk
