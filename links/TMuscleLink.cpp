/*
 * Carries an alignment run from the editor's data to a verdict on the finished log. PrepareInput
 * translates coding data when needed, exports the selection and sets InFile and LogFile, which the
 * argument builders and CheckMuscleLog rely on. The program's major version decides between two
 * argument forms and two ways to recognise a finished log. HandleOutput works from the shape of
 * each line instead, trying the newer progress format before the older columns.
 */
#include "links/TMuscleLink.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "core/IZelkUI.h"
#include "core/MD_Sequences.h"
#include "core/RoundHalfEven.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

// Text before the first ">" line is dropped, data lines are joined without blanks or tabs, and a
// name is the whole trimmed header, not its first word. Repeated names stay as separate pairs, and
// a header without data gives an empty text.
std::vector<std::pair<std::string, std::string>> ReadFastaPairs(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw Exception("Unable to read " + fileName + ".");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '>')
            pairs.emplace_back(Trim(line.substr(1)), std::string());
        else if (!pairs.empty())
            for (const char c : line)
                if (c != ' ' && c != '\t')
                    pairs.back().second += c;
    }
    return pairs;
}

std::string FastaText(const TSequenceList& list) {
    std::string text;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        text += ">" + list.Items(i).SeqName + "\n" + list.Items(i).SeqData() + "\n";
    return text;
}

TMuscleLink::TMuscleLink(TLinkSetup setup, const std::string& configuredPath)
    : TAppLink(std::move(setup)) {
    Program = FindAndProbe("muscle", configuredPath, {"-version"});
    if (Program)
        ExecutablePath = Program->Path;
    LinkName = "TMuscleLink";
    SetUseStatusUpdateTimer(true);
    App_HC = 2027;
}

TMuscleLink::TMuscleLink(TLinkSetup setup, TProgramInfo program) : TAppLink(std::move(setup)) {
    // The path is copied before the move on the next line, which may leave program.Path empty.
    ExecutablePath = program.Path;
    Program = std::move(program);
    LinkName = "TMuscleLink";
    SetUseStatusUpdateTimer(true);
    App_HC = 2027;
}

// The user is asked only when a stop codon is found, and a refusal is recorded in Cancelled, which
// PrepareInput tests before it exports.
void TMuscleLink::StopCodonCheck(IAlignEditor& editor) {
    TSequenceList list;
    editor.GetSequences(list);
    std::int32_t seq, site;
    if (FindStopCodon(list, seq, site) && !editor.ConfirmGoOnAfterStopCodons())
        Cancelled = true;
}

void TMuscleLink::PrepareInput() {
    IAlignEditor& editor = Editor();
    if (OptionsForm)
        OptionsForm->PrepareSettings();
    std::string seqType = IsDNA() && !IscDNA ? "DNA" : "Protein";
    if (IscDNA) {
        if (UI().MessageDlg("Remove Gaps", "Would you like to remove gaps before alignment?",
                            mtConfirmation, mbYesNo, 0) == mrYes &&
            !editor.RemoveAllGaps())
            throw Exception("Error, ZELK was not able to remove gaps prior to cDNA alignment.");
        seqType = "Protein";
        if (OptionsForm && !OptionsForm->GeneticCodeTableName().empty())
            editor.SetGeneticCodeTable(OptionsForm->GeneticCodeTableName());
        // Translation has to come after the gap removal and the choice of code table, and before
        // StopCodonCheck, which fetches the sequences from the editor again and so sees the
        // translated data.
        if (!editor.TranslateToProtein())
            throw Exception("Error, was not able to translate DNA to Protein.");
        StopCodonCheck(editor);
    } else if (IsProtein) {
        StopCodonCheck(editor);
    }
    if (Cancelled)
        return;
    ExportedFile = editor.ExportSelectedData(TempDir + std::string(SelectedDataFileName));
    if (InFile.empty())
        InFile = ExportedFile;
    // Set here because both argument forms name this file and CheckMuscleLog later waits for it.
    LogFile = TempDir + std::string(MuscleRunLogFileName);
    if (OptionsForm)
        OptionsForm->OptionText() += " -log " + LogFile + " -verbose -seqtype " + seqType;
}

// The file flags take InFile, OutFile and LogFile as they are at the call, so PrepareInput has to
// come first. When the base mapping fails, its false result is passed on and no file flag is
// added. Coding data is marked as protein because it was translated before the export.
bool TMuscleLink::BuildOptionFlags(const std::vector<std::string>& options,
                                   std::vector<std::string>& flags) {
    // No option chosen is every default: nothing to map, the file flags
    // still go.
    const bool result =
        options.empty() ? (flags.clear(), true) : TAppLink::BuildOptionFlags(options, flags);
    if (result) {
        flags.push_back("-in=" + InFile);
        flags.push_back("-out=" + OutFile);
        flags.push_back("-log=" + LogFile);
        if (IscDNA || IsProtein)
            flags.push_back("-seqtype=protein");
    }
    return result;
}

namespace {

// The value can be changed even when the result is false: "12abc" stores 12 and then fails on the
// rest. Callers that use the value after a failure have to reset it, as HandleOutput does with
// percent.
bool ReadNumber(const std::string& text, double& value) {
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    return ec == std::errc() && end == t.data() + t.size();
}

} // namespace

// Needs Program to be set, since the message reads its version; ProcessArguments calls this only
// after IsVersion5, which guarantees it.
void TMuscleLink::NoteUnusedOptions() {
    for (const std::string& option : Options) {
        const std::size_t eq = option.find('=');
        const std::string name = option.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
        const std::optional<TOptionSpec> spec = FindOptionSpec(XMLFile, name);
        double chosen = 0, standard = 0;
        // Values count as the same when their trimmed texts match or both read as equal numbers,
        // so "1.0" against a default of "1" gives no message. Options without a spec are passed
        // over.
        const bool same = Trim(value) == Trim(spec ? spec->Default : "") ||
                          (ReadNumber(value, chosen) && spec &&
                           ReadNumber(spec->Default, standard) && chosen == standard);
        if (spec && !same)
            HandleOutput("MUSCLE " + Program->Version + " has no option " + spec->Cmd + ": " +
                         name + " = " + value + " was not used.");
    }
}

std::vector<std::string> TMuscleLink::ProcessArguments() {
    if (IsVersion5()) {
        NoteUnusedOptions();
        return {"-align", InFile, "-output", OutFile, "-log", LogFile};
    }
    std::vector<std::string> args = TAppLink::ProcessArguments();
    args.insert(args.end(), ExtraArgs.begin(), ExtraArgs.end());
    args.push_back("-verbose");
    return args;
}

void TMuscleLink::HandleOutput(const std::string& line) {
    if (!AnalysisInfo)
        return;
    ILinkReport& report = AnalysisInfo->Report();
    // A repeated line is listed once but still parsed below, so status and position keep up.
    if (!report.HasStdOutLine(line))
        report.AddStdOutLine(line);
    const std::string s = Trim(line);
    // MUSCLE 5: "00:00 403Mb  16.7% Calc posteriors".
    static const std::regex v5(R"(^\d+:\d+\s+(\d+)[Mm][Bb]\s+([\d.]+)%\s*(.*)$)");
    std::smatch m;
    // The sample line gives memory "403", status "Calc posteriors" and 16.7 percent, which sets
    // position 17. A reading of 0 leaves the position alone. The return keeps such a line away
    // from the column rules below.
    if (std::regex_match(s, m, v5)) {
        report.UpdateRunStatusInfo("Memory Used (MB)", m[1].str());
        report.UpdateRunStatusInfo("Status", m[3].str());
        double percent = 0;
        if (ReadNumber(m[2].str(), percent) && percent != 0)
            report.SetPosition(RoundHalfEven(percent));
        return;
    }
    // MUSCLE 3.8, by fixed columns.
    double percent = 0;
    // Searching for a percent sign followed by a blank passes over a memory share such as "(2%)".
    // The number is read from at most six characters before the sign: " 33.33% " gives 33.33 and
    // position 33.
    const std::size_t pct = s.find("% ");
    if (pct != std::string::npos &&
        !ReadNumber(s.substr(pct >= 6 ? pct - 6 : 0, std::min<std::size_t>(pct, 6)), percent))
        percent = 0;
    const std::size_t open = s.find('('), firstPercent = s.find('%');
    double share = 0;
    // The share is the number between "(" and the first "%". "(85%)" warns that only 15% is left,
    // while exactly 80 gives no warning.
    if (open != std::string::npos && firstPercent != std::string::npos && firstPercent > open &&
        ReadNumber(s.substr(open + 1, firstPercent - open - 1), share) && share > 80)
        report.UpdateRunStatusInfo("Warning", "Memory low, only " +
                                                  std::to_string(100 - static_cast<int>(share)) +
                                                  "% left");
    const std::size_t blank = s.find(' '), mb = s.find("MB");
    // The text runs from the first blank to just before the character in front of "MB", which is
    // taken to be a blank: "00:00:01 22 MB" gives "22". The test on the positions keeps the length
    // from wrapping below zero.
    if (blank != std::string::npos && mb != std::string::npos && mb > blank + 1)
        report.UpdateRunStatusInfo("Memory Used (MB)", Trim(s.substr(blank, mb - 1 - blank)));
    // The size tests here and below keep substr within the line, as it throws when the start lies
    // past the end.
    if (s.size() > 42)
        report.UpdateRunStatusInfo("Status", s.substr(42));
    if (percent != 0)
        report.SetPosition(RoundHalfEven(percent));
    if (s.size() > 28)
        report.UpdateRunStatusInfo("Iteration:", Trim(s.substr(28, 4)));
}

// Later findings overwrite earlier ones, so the order of the tests is their ranking. A missing
// output file gives noOutput, an unfinished log replaces that with notFinished, and the fatal and
// memory messages found anywhere in the log replace both. When the log never appears or cannot be
// read, noLogFile is final.
void TMuscleLink::CheckMuscleLog() {
    ErrorCode = noError;
    if (!std::filesystem::exists(OutFile))
        ErrorCode = noOutput;
    std::vector<std::string> log;
    try {
        const auto start = std::chrono::steady_clock::now();
        // Polls every 20 ms until the log exists or LogWait has passed. The steady clock keeps the
        // limit right when the system time is changed.
        while (!std::filesystem::exists(LogFile)) {
            if (std::chrono::steady_clock::now() - start > LogWait)
                throw Exception("Muscle did not produce a log file");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(LogFile);
        if (!in)
            throw Exception("Unable to read " + LogFile);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            log.push_back(line);
        }
    } catch (const std::exception&) {
        ErrorCode = noLogFile;
        return;
    }
    std::string text;
    for (const std::string& line : log)
        text += line + "\n";
    const std::string last = log.empty() ? std::string() : log.back();
    if (IsVersion5()) {
        // Finished is not the last line of MUSCLE 5's log, and the output
        // must hold every input sequence (it comes in another order).
        bool finished = false;
        for (const std::string& line : log)
            finished = finished || line.rfind("Finished", 0) == 0;
        if (!finished)
            ErrorCode = notFinished;
        // The comparison is skipped when an error is already set. It looks at names alone, through
        // a set, so neither order nor sequence data matters, and one output record satisfies
        // repeated input names.
        if (ErrorCode == noError) {
            try {
                std::set<std::string> names;
                for (const auto& [name, data] : ReadFastaPairs(OutFile))
                    names.insert(name);
                for (const auto& [name, data] : ReadFastaPairs(InFile))
                    if (!names.count(name))
                        ErrorCode = noOutput;
            } catch (const std::exception&) {
                ErrorCode = noOutput;
            }
        }
    } else if (last.rfind("Finished", 0) != 0) {
        ErrorCode = notFinished;
    }
    if (last.rfind("Alignment not completed", 0) == 0)
        ErrorCode = notAbleToSave;
    if (text.find("Fatal error") != std::string::npos)
        ErrorCode = FatalException;
    if (text.find("*** OUT OF MEMORY ***") != std::string::npos)
        ErrorCode = notEnoughMemory;
    if (text.find("*** Max MEMORY SPECIFIED EXCEEDED***") != std::string::npos)
        ErrorCode = notEnoughMemorySpecified;
}

} // namespace zelk
