#include "divtime/MCalibrationReader.h"

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "divtime/MCalibrationData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

enum TKey { kTaxonA, kTaxonB, kMinTime, kTime, kMaxTime, kMRCA, kNodeName, kCalName, kTaxon };

constexpr std::string_view KeyNames[] = {"TaxonA", "TaxonB",   "minTime",         "time", "maxTime",
                                         "MRCA",   "NodeName", "CalibrationName", "Taxon"};

int KeyOf(std::string_view key) {
    for (int k = 0; k < static_cast<int>(std::size(KeyNames)); ++k)
        if (SameText(key, KeyNames[k]))
            return k;
    return -1;
}

[[noreturn]] void Fail(const std::string& message) {
    throw Exception(message);
}

// The value as a finite number; NaN when it is not one as a whole.
double NumberOf(const std::string& value) {
    const double v = StrToFloatWithDefault(value, std::numeric_limits<double>::quiet_NaN());
    return std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

std::string Normalized(std::string s) {
    NormalizeNameAlt(s);
    return s;
}

// The first control character of a command line (a byte below a blank, or
// DEL) that is not a tab between its values, or -1 when it has none.
int ControlCharacterOf(std::string_view line) {
    bool quoted = false;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'')
            quoted = !quoted; // a doubled quote switches twice
        else if ((byte < 0x20 || byte == 0x7F) && (quoted || c != '\t'))
            return byte;
    }
    return -1;
}

// Where a message says the fault is: the words before the line number and
// the number, or nothing for line 0 (a command read on its own, whose line
// means nothing to the user).
std::string OnLine(std::int32_t lineNo, const char* words = "  Error on line# ") {
    return lineNo > 0 ? words + std::to_string(lineNo) : "";
}

// One command line: the calibration it describes. Line 0 is a line read on
// its own: the messages then name no line.
class TLineParser {
public:
    TLineParser(std::int32_t lineNo) : FLine(lineNo) {}

    std::unique_ptr<TCalibrationTime> Parse(std::string_view text);

private:
    void Take(int key, const std::string& value);
    double Time(const std::string& value, const char* empty, const char* format,
                const char* notPositive);

    std::int32_t FLine;
    std::unique_ptr<TCalibrationTime> FCal;
    // The minimum and maximum read so far on this line; -1 = none.
    double FLineMin = -1, FLineMax = -1;
};

double TLineParser::Time(const std::string& value, const char* empty, const char* format,
                         const char* notPositive) {
    if (value.empty())
        Fail(empty);
    const double t = NumberOf(value);
    if (std::isnan(t))
        Fail(std::string(format) + OnLine(FLine, "   Error on line#"));
    if (t <= 0)
        Fail(notPositive);
    return t;
}

void TLineParser::Take(int key, const std::string& value) {
    TCalibrationTime& c = *FCal;
    switch (key) {
    // The names are compared as the tree will know them, normalised: two
    // spellings of one taxon are the same name, and a name that normalises
    // to nothing is none.
    case kTaxonA: {
        if (!c.TaxonA().empty())
            Fail("Duplicate TaxonA specified.");
        const std::string name = Normalized(value);
        if (SameText(name, c.TaxonB()))
            Fail("TaxonA refers to the same name as Taxon B.");
        if (name.empty())
            Fail("No name specified for TaxonA");
        c.SetTaxonA(name);
        break;
    }
    case kTaxonB: {
        if (!c.TaxonB().empty())
            Fail("Duplicate TaxonB specified.");
        const std::string name = Normalized(value);
        if (SameText(c.TaxonA(), name))
            Fail("TaxonB refers to the same name as Taxon A.");
        if (name.empty())
            Fail("No name specified for TaxonB");
        c.SetTaxonB(name);
        break;
    }
    case kMinTime: {
        if (c.MinTime != -1)
            Fail("Duplicate minTime specified.");
        const double t = Time(value, "No time specified for the mintime entry.",
                              "Minimum time was not a valid number format.",
                              "Minimum time is required to be a number larger than 0.");
        if (FLineMax > 0 && FLineMax < t)
            Fail("Minimum time is larger than maximum time.");
        c.MinTime = FLineMin = t;
        break;
    }
    case kTime: {
        if (c.MinTime != -1)
            Fail("Duplicate time specified.");
        const double t = Time(value, "No value specified for the time entry.",
                              "The time value was not a valid number format.",
                              "The time value is required to be a number larger than 0.");
        c.MinTime = c.MaxTime = FLineMin = t;
        break;
    }
    case kMaxTime: {
        if (c.MaxTime != -1)
            Fail("Duplicate maxTime specified.");
        const double t = Time(value, "No time specified for the maxTime entry.",
                              "Maximum time was not a valid number format.",
                              "Maximum time is required to be a number larger than 0.");
        if (FLineMin > t)
            Fail("Minimum time is larger than maximum time.");
        c.MaxTime = FLineMax = t;
        break;
    }
    case kMRCA: {
        const std::string name = c.GetMRCAName();
        if (!name.empty() && name != "-")
            Fail("Duplicate MRCA name specified.");
        c.MRCAName = value;
        break;
    }
    case kNodeName:
        if (!c.NodeName().empty())
            Fail("Duplicate NodeName specified.");
        c.SetNodeName(value);
        break;
    case kCalName:
        c.CalibrationName = value;
        break;
    case kTaxon:
        if (!c.NodeName().empty())
            Fail("Duplicate Taxon specified.");
        if (value.empty())
            Fail("No name specified for Taxon");
        c.SetNodeName(value);
        c.SamplingTime = true;
        break;
    default:
        break;
    }
}

std::unique_ptr<TCalibrationTime> TLineParser::Parse(std::string_view text) {
    if (text.front() != '!')
        Fail("Calibration commands must start with '!'");
    text.remove_prefix(1);
    if (!text.empty() && text.back() == ';')
        text.remove_suffix(1);
    // A quote inside a quoted name is written doubled.
    const std::vector<std::string> tokens = SplitToNewList(text, true);
    if (tokens.empty())
        Fail("The calibration command is empty." + OnLine(FLine));
    const std::string& first = tokens.front();
    const std::size_t eq = first.find('=');
    const int command = eq == std::string::npos ? -1 : KeyOf(first.substr(0, eq));
    if (command != kMRCA && command != kNodeName && command != kTaxon)
        Fail("Invalid command, expecting MRCA or NodeName.");

    FCal = std::make_unique<TCalibrationTime>();
    for (std::size_t p = 0; p < tokens.size(); ++p) {
        const std::string& token = tokens[p];
        const std::size_t at = token.find('=');
        const std::string key = at == std::string::npos ? "" : Trim(token.substr(0, at));
        const std::string where = (FLine > 0 ? OnLine(FLine) + "." : std::string()) +
                                  " Parameter #" + std::to_string(p + 1);
        if (key.empty())
            Fail("Invalid calibration entry." + where);
        const int k = KeyOf(key);
        if (k < 0)
            Fail("Invalid calibration key." + where);
        Take(k, Trim(token.substr(at + 1)));
    }
    TCalibrationTime& c = *FCal;
    if (!c.IsSamplingTime()) {
        if (c.NodeName().empty() && c.TaxonA().empty())
            Fail("No name for TaxonA was specified");
        if (c.NodeName().empty() && c.TaxonB().empty())
            Fail("No name for TaxonB was specified");
    }
    return std::move(FCal);
}

} // namespace

bool TCalibrationReader::ReadFile(const std::string& fileName, TCalibrations& list) {
    FileName = fileName;
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
        return false;
    auto read = ParseFile();
    for (auto& c : read)
        list.Add(std::move(c));
    return true;
}

std::vector<std::unique_ptr<TCalibrationTime>> TCalibrationReader::ParseFile() const {
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::exists(FileName, ec))
        return {};
    return ParseText(ReadCheckedTextFile(FileName, MaxCalibrationFileBytes, "calibration file"));
}

std::vector<std::unique_ptr<TCalibrationTime>>
TCalibrationReader::ParseText(std::string_view text) const {
    return Parse(text, true);
}

std::vector<std::unique_ptr<TCalibrationTime>>
TCalibrationReader::ParseCommand(std::string_view text) const {
    return Parse(text, false);
}

std::vector<std::unique_ptr<TCalibrationTime>> TCalibrationReader::Parse(std::string_view text,
                                                                         bool numberLines) const {
    std::vector<std::unique_ptr<TCalibrationTime>> read;
    std::int32_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at LF, CR or CR LF.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        const std::string_view line = TrimmedView(raw);
        lineNo += numberLines ? 1 : 0;
        pos = end;
        if (pos < text.size())
            pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
        // A NUL byte would end the name wherever it is handed on as C text;
        // no other control character belongs in a name either (those at the
        // ends of the line are blanks to the reader, as they always were).
        if (raw.find('\0') != std::string_view::npos)
            Fail("The calibration command holds a NUL byte (character 0)." + OnLine(lineNo));
        if (const int control = ControlCharacterOf(line); control >= 0)
            Fail("The calibration command holds a control character (character " +
                 std::to_string(control) + ")." + OnLine(lineNo));
        if (line.empty())
            continue;
        auto c = TLineParser(lineNo).Parse(line);
        c->CalibrationIndex = static_cast<std::int32_t>(read.size()) + 1;
        c->NoOfOTUs = NoOfOTUs;
        read.push_back(std::move(c));
    }
    return read;
}

} // namespace zelk
