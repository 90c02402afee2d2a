// Usage statistics: counts, in a local text file of the global private
// folder, the analysis options and events a user runs, only while the user
// agrees to the collection of usage data. Nothing is ever sent: the
// reporters' work is empty in this edition.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelk {

// The key counted for one settings line ("name = value" or "a -- b -- c"
// parts joined by ";;", white space as "_"); none when the line holds neither
// "=" nor "--".
std::optional<std::string> UsageKeyOfLine(const std::string& line);
// Whether a key is never counted (its start, ignoring case, is one of the
// excluded prefixes).
bool IsExcludedUsageKey(const std::string& key);
// The counters file's name (without its folder).
std::string UsageStatisticsFileName();

class TUsageStatistics {
public:
    // Recording as the usage-data agreement says.
    TUsageStatistics();
    explicit TUsageStatistics(bool recordingAllowed);

    // Counts the keys of the lines; False when recording is not allowed.
    bool RecordAnalysis(const std::vector<std::string>& lines);
    // Counts the key name;;value.
    void RecordEvent(const std::string& name, const std::string& value);
    // The file's lines, each followed by "||"; empty without a file.
    std::string StatisticsText() const;

    const std::string& VersionLine() const { return FVersionLine; }
    const std::string& BuildLine() const { return FBuildLine; }
    const std::string& FileName() const { return FFileName; }
    const std::vector<std::string>& Lines() const { return FLines; }
    bool RecordingAllowed() const { return FRecordingAllowed; }
    const std::string& InstallationId() const { return FInstallationId; }

private:
    void Count(const std::vector<std::string>& keys);
    void Load();
    void Save() const;

    std::string FVersionLine;
    std::string FBuildLine;
    std::string FFileName;
    std::vector<std::string> FLines;
    bool FRecordingAllowed = false;
    std::string FInstallationId;
};

// The reporters: they would hand the counts on; their work is empty, so
// nothing is sent and the counters file stays.
class TStatisticsReporter {
public:
    explicit TStatisticsReporter(const TUsageStatistics& statistics);
    void Execute();
    bool RecordingAllowed() const { return FRecordingAllowed; }

private:
    // Sends the report; empty in this edition, so it never succeeds.
    bool SendReport() { return false; }
    const TUsageStatistics& FStatistics;
    bool FRecordingAllowed = false;
};

class TOptedInOrOutReporter {
public:
    void Execute() {}
};

} // namespace zelk
