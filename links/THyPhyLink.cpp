/*
 * Turns lines of program output into report updates by searching each one for fixed markers. The
 * three marker checks run one after another, so one line can feed several of them. Results go to
 * the report of AnalysisInfo, and without an AnalysisInfo every line is dropped.
 */
#include "links/THyPhyLink.h"

#include <charconv>

#include "core/IZelkUI.h"
#include "core/RoundHalfEven.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

THyPhyLink::THyPhyLink(TLinkSetup setup, const std::string& configuredPath)
    : TAppLink(std::move(setup), /*noOptionsForm=*/true) {
    // A program that is not found leaves ExecutablePath empty; this code raises nothing for it.
    ExecutablePath = FindProgram("hyphy", configuredPath).value_or("");
    LinkName = "THyPhyLink";
    SetUseStatusUpdateTimer(false);
}

THyPhyLink::~THyPhyLink() {
    Values.clear();
}

namespace {

// The whole trimmed text has to parse: " -1234.5" passes, while "12abc" and blank text do not.
bool IsNumber(const std::string& text) {
    const std::string t = Trim(text);
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && ec == std::errc() && end == t.data() + t.size();
}

// The text after the marker, or nothing when the line has none.
bool After(const std::string& line, const std::string& marker, std::string& text) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos)
        return false;
    text = line.substr(at + marker.size());
    return true;
}

} // namespace

void THyPhyLink::HandleOutput(const std::string& line) {
    if (line == "\x1b" || !AnalysisInfo)
        return;
    ILinkReport& report = AnalysisInfo->Report();
    std::string t;
    if (After(line, "STATUS:", t) && !t.empty()) {
        report.UpdateRunStatusInfo("Status", t);
        report.AddStdOutLine("Status: " + t);
    }
    if (After(line, "LogL:", t) && IsNumber(t)) {
        report.UpdateRunStatusInfo("LogL", Trim(t));
        report.AddStdOutLine("LogL: " + t);
    }
    if (After(line, "Progress:", t) && !t.empty()) {
        // The test for empty text above matters, as pop_back on an empty string is undefined.
        // "Progress: 45%" leaves " 45" here, which sets position 45.
        t.pop_back(); // the percent sign
        if (IsNumber(t)) {
            double v = 0;
            const std::string n = Trim(t);
            std::from_chars(n.data(), n.data() + n.size(), v);
            report.SetPosition(RoundHalfEven(v));
            report.AddStdOutLine("Progress: " + t + "%");
        }
    }
}

} // namespace zelk
