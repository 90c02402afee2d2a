/*
 * Turns analysis settings and events into text keys and counts how often each occurs, in a file of
 * "key=count" lines. Each count reads the file into FLines, raises or adds entries, sorts them and
 * writes the file back, so FLines mirrors the file as of the last count. The permission is read at
 * construction and stays fixed for that object; without it the file name remains empty and the
 * recording calls do nothing. File errors while recording are swallowed.
 */
#include "options/MUsageStatistics.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "options/MPreferences.h"

namespace zelk {

namespace {

// Entries must be lower case, since the key is lowered before the comparison. They match as
// prefixes, so "genetic_code_table;;x" is excluded too.
constexpr const char* excludedPrefixes[] = {
    "data_subset_to_use",    "genetic_code",   "rates_and_patterns",     "substitution_model",
    "system_resource_usage", "phylogeny_test", "tree_inference_options", "initial_tree_file",
    "user_tree_file",        "tree_to_use"};

// Each white-space character becomes its own underscore; runs are not merged. The cast is needed
// because isspace is undefined for negative char values.
std::string WhiteSpaceAsUnderscore(std::string s) {
    for (char& c : s)
        if (std::isspace(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

// Without "=" find gives npos, and the whole line is the name.
std::string NameOf(const std::string& line) {
    return line.substr(0, line.find('='));
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return LowerCase(a) < LowerCase(b);
}

} // namespace

// Cuts the line at each separator and joins the trimmed parts: "Gamma Dist = 5" gives
// "Gamma_Dist;;5", and "a -- b -- c" gives "a;;b;;c".
std::optional<std::string> UsageKeyOfLine(const std::string& line) {
    std::string s = Trim(line);
    // "=" wins when both separators occur: "a--b = c" is split only at "=" and gives "a--b;;c".
    const bool hasEquals = s.find('=') != std::string::npos;
    const std::string separator = hasEquals ? "=" : "--";
    if (!hasEquals && s.find("--") == std::string::npos)
        return std::nullopt;
    std::string key;
    for (std::size_t at = s.find(separator); at != std::string::npos; at = s.find(separator)) {
        const std::string part = Trim(s.substr(0, at));
        if (!part.empty())
            key += part + ";;";
        s.erase(0, at + separator.size());
        // Swallows the rest of a longer dash run, so "a ---- b" is cut once and gives "a;;b".
        if (!hasEquals)
            s.erase(0, s.find_first_not_of('-') == std::string::npos ? s.size()
                                                                     : s.find_first_not_of('-'));
    }
    const std::string rest = Trim(s);
    if (!rest.empty())
        key += rest;
    return WhiteSpaceAsUnderscore(key);
}

bool IsExcludedUsageKey(const std::string& key) {
    const std::string lower = LowerCase(key);
    return std::any_of(std::begin(excludedPrefixes), std::end(excludedPrefixes),
                       [&lower](const char* p) { return lower.starts_with(p); });
}

// The build is part of the name, so another build counts in a file of its own.
std::string UsageStatisticsFileName() {
    return WhiteSpaceAsUnderscore(ZelkMajorVersionText() + ZelkMinorReleaseText() + "_" +
                                  ZelkBuildText()) +
           "_UsageStatistics.txt";
}

TUsageStatistics::TUsageStatistics() : TUsageStatistics(IsUsageDataAllowed()) {}

// The version and build lines are filled even when recording is not allowed; the id, the lines and
// the file name are not.
TUsageStatistics::TUsageStatistics(bool recordingAllowed)
    : FVersionLine(
          WhiteSpaceAsUnderscore("__version=" + ZelkMajorVersionText() + ZelkMinorReleaseText())),
      FBuildLine("__build=" + ZelkBuildText()), FRecordingAllowed(recordingAllowed) {
    if (!FRecordingAllowed)
        return;
    FInstallationId = GetInstallationGuid();
    // Already in the order of the later sort, where "_" comes before the lower-case letters.
    FLines = {FBuildLine, "__id=" + FInstallationId, FVersionLine};
    FFileName = GetGlobalPrivateFile(UsageStatisticsFileName(), false);
    std::error_code ec;
    // Writes the three starting lines only when there is no file yet; otherwise existing counts
    // would be lost.
    if (!FFileName.empty() && !std::filesystem::exists(FFileName, ec)) {
        try {
            Save();
        } catch (...) {
        }
    }
}

void TUsageStatistics::Load() {
    FLines.clear();
    const std::string text = ReadFileAsString(FFileName);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // With a "\r" left at its end, a count such as "5\r" would fail the number test in Count
        // and start over.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        FLines.push_back(line);
        start = end + 1;
    }
}

void TUsageStatistics::Save() const {
    std::string text;
    for (const std::string& line : FLines)
        text += line + "\n";
    WriteFileReplacing(FFileName, text);
}

// Loads first, so counts that another object wrote meanwhile are kept. A key listed twice is
// counted twice: the first adds "=1", the second makes it 2.
void TUsageStatistics::Count(const std::vector<std::string>& keys) {
    Load();
    for (const std::string& key : keys) {
        auto entry = std::find_if(FLines.begin(), FLines.end(), [&key](const std::string& line) {
            return SameText(NameOf(line), key);
        });
        if (entry == FLines.end()) {
            // Keys from UsageKeyOfLine hold no "=", so NameOf finds the same key again at the next
            // count.
            FLines.push_back(key + "=1");
            continue;
        }
        const std::string name = NameOf(*entry);
        // The size test covers a line without "=", where substr from name.size() + 1 would throw.
        const std::string count = entry->size() > name.size() ? entry->substr(name.size() + 1) : "";
        long long old = 0;
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), old);
        // The whole text must be a number from 0 up: "41" becomes 42, while "", "12x", "-3" or an
        // overflowing number restart at 1.
        if (error != std::errc() || end != count.data() + count.size() || old < 0)
            old = 0;
        *entry = name + "=" + std::to_string(old + 1);
    }
    std::stable_sort(FLines.begin(), FLines.end(), LessIgnoringCase);
    Save();
}

// True means that recording is enabled, not that the file was written, since errors in Count are
// swallowed.
bool TUsageStatistics::RecordAnalysis(const std::vector<std::string>& lines) {
    if (!FRecordingAllowed || FFileName.empty())
        return false;
    std::vector<std::string> keys;
    for (const std::string& line : lines)
        if (const auto key = UsageKeyOfLine(line); key && !IsExcludedUsageKey(*key))
            keys.push_back(*key);
    try {
        Count(keys);
    } catch (...) {
        // Recording failures are not reported.
    }
    return true;
}

// "Tree Export" with "PNG" counts the key "Tree_Export;;PNG". The excluded prefixes are not
// applied to events.
void TUsageStatistics::RecordEvent(const std::string& name, const std::string& value) {
    if (!FRecordingAllowed || FFileName.empty())
        return;
    try {
        Count({WhiteSpaceAsUnderscore(Trim(name) + ";;" + Trim(value))});
    } catch (...) {
    }
}

// Reads the file rather than FLines, so it also shows counts from other objects: "a=1" and "b=2"
// on two lines give "a=1||b=2||".
std::string TUsageStatistics::StatisticsText() const {
    std::error_code ec;
    if (FFileName.empty() || !std::filesystem::exists(FFileName, ec))
        return {};
    std::string result;
    const std::string text = ReadFileAsString(FFileName);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        result += text.substr(start, end - start) + "||";
        start = end + 1;
    }
    return result;
}

// Keeps a reference, so the statistics object must outlive the reporter. The permission is asked
// for anew, not taken from that object.
TStatisticsReporter::TStatisticsReporter(const TUsageStatistics& statistics)
    : FStatistics(statistics), FRecordingAllowed(IsUsageDataAllowed()) {}

void TStatisticsReporter::Execute() {
    if (!FRecordingAllowed)
        return;
    // The file is removed only after a successful send, so unsent counts are kept. The error_code
    // form of remove reports a failure without throwing.
    if (SendReport() && !FStatistics.FileName().empty()) {
        std::error_code ec;
        std::filesystem::remove(FStatistics.FileName(), ec);
    }
}

} // namespace zelk
