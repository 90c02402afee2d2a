// The codon-by-codon selection launcher and the display of its results. The
// estimation is done by the installed HyPhy program through the HyPhy link:
// the input and result files live in the link's private temporary folder,
// which goes with the link on every way out (a stop and a failure
// included), and the link's own lifetime is the one count of the run in
// RunningThreadCount.
#include "launch/ProcessCodonOmegaCmds.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "core/MDataWindows.h"
#include "core/MLongintList.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/WpsCsvParser.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"
#include "launch/ProgressLinkReport.h"
#include "links/THyPhyLink.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"
#include "results/MLegendGenerator.h"
#include "results/MMatrixExport.h"
#include "results/ResultWindows.h"

namespace zelk {

namespace {

constexpr TCellColor White = 0xFFFFFF;
constexpr TCellColor Yellow = 0x00FFFF;
constexpr TCellColor Grey = 0x646464;

const char* const RunnerFile = "Private/HyPhy/SLACRunner.bf";
const char* const UserCancelledMsg = "User cancelled the calculation";

// The unit's output file name (ChooseSelectionOutputKind).
std::string& OutputFileName() {
    // Created on first use and kept until the program ends. ChooseSelectionOutputKind hands this
    // same string to the output dialog's reader, and ExportSelectionTable reads it afterwards, so
    // the choice must come before the export.
    static std::string name;
    return name;
}

// The analysis and its reporter as the link holds them until its
// completion has run, the link reporting on that reporter; the reporter goes
// first.
class TCodonSelectionAnalysis final : public ILinkAnalysis {
public:
    // Both pointers must be set: the report is bound to the reporter here, and the destructor uses
    // the analysis without a test. FProgress is declared before FReport, so it already holds the
    // reporter when the report is built.
    TCodonSelectionAnalysis(std::unique_ptr<TAnalysisInfo> analysis,
                            std::unique_ptr<TRuntimeProgress> progress)
        : FAnalysis(std::move(analysis)), FProgress(std::move(progress)), FReport(*FProgress) {}
    ~TCodonSelectionAnalysis() override {
        // The analysis drops its pointer to the reporter before the reporter is freed, so its own
        // destructor, which runs later, finds no dangling one.
        FAnalysis->SetProgress(nullptr);
        FProgress.reset();
    }
    ILinkReport& Report() override { return FReport; }
    bool HasProcessPack() const override { return FAnalysis->MyProcessPack != nullptr; }
    bool IsQuorix() const override { return false; }
    bool KeepsReporter() const override { return false; }
    TAnalysisInfo& Analysis() const { return *FAnalysis; }

private:
    std::unique_ptr<TAnalysisInfo> FAnalysis;
    std::unique_ptr<TRuntimeProgress> FProgress;
    TProgressLinkReport FReport;
};

// Text that ends a quoted HyPhy string literal or escapes out of it is
// refused, so no file name can change what the HYPHY block runs.
std::string QuotedForHyPhy(const std::string& text, const char* what) {
    // Nothing is escaped: a quote, backslash, carriage return or line feed anywhere in the text
    // raises. A path written with backslashes is therefore refused as well.
    if (text.find_first_of("\"\\\r\n") != std::string::npos)
        throw Exception(std::string("The ") + what + " " + text +
                        " holds a character that the HyPhy input file cannot carry.");
    return "\"" + text + "\"";
}

// A whole value that reads as a finite number (no locale).
std::optional<double> ReadNumber(const std::string& value) {
    double x = 0;
    const char* first = value.data();
    const char* last = first + value.size();
    // The number must fill the whole text: "0.042" is read, while "0.042x" stops before the end
    // and gives nothing. from_chars also accepts "inf" and "nan", which is why the finite test is
    // needed; a value out of range comes back as an error code.
    const auto r = std::from_chars(first, last, x);
    if (value.empty() || r.ec != std::errc() || r.ptr != last || !std::isfinite(x))
        return std::nullopt;
    return x;
}

// Waits for the result file off the calling thread, which waits through the
// dispatcher (on the GUI thread, the window's events go on meanwhile).
bool WaitForResultFile(const std::string& fileName, std::int32_t waits,
                       std::chrono::milliseconds interval) {
    // The task copies its arguments, so it does not depend on the caller's strings. The file is
    // looked for once more than the task sleeps: with waits = 3 there are four looks and three
    // sleeps, and with 0 a single look. An error while looking counts as the file not being there
    // yet.
    auto found = std::async(std::launch::async, [=] {
        std::error_code ec;
        for (std::int32_t i = 0; !std::filesystem::exists(fileName, ec); ++i) {
            if (i >= waits)
                return false;
            std::this_thread::sleep_for(interval);
        }
        return true;
    });
    // A wait of zero seconds only polls the future, so the dispatcher is never held up by the
    // test; get then returns at once.
    SyncDispatcher().WaitUntil(
        [&found] { return found.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return found.get();
}

// Both packs may be missing. Without a distance pack the model name is assigned as empty text, and
// the sentence about the tree depends only on whether a user tree file is named.
std::vector<std::string> CaptionLines(const TAnalysisInfo& analysis) {
    TLegendGenerator legend;
    legend.LoadTemplate("Estimate_selection_for_each_codon_hyphy.htm");
    if (analysis.MyTreePack)
        legend.AssignDataObject(*analysis.MyTreePack);
    legend.AssignVariable("ModelName",
                          analysis.MyDistPack ? analysis.MyDistPack->SimpleName() : "");
    legend.AssignVariable("TreeUsedString",
                          analysis.MyUserTreeFile.empty()
                              ? "For estimating ML values, a tree topology was automatically "
                                "computed."
                              : "For estimating ML values, a user-specified topology was used.");
    if (analysis.MyDistPack)
        legend.AssignDataObject(*analysis.MyDistPack);
    legend.AssignDataObject(analysis);
    std::vector<std::string> lines;
    legend.GetCaptionLines(&lines);
    return lines;
}

void ExportSelectionTable(const TSelectionTable& table, const TSelectionExtras& extras,
                          const TAnalysisInfo& analysis, TExportType kind) {
    // Refused before any work is done, so a spreadsheet choice ends in the completion's error
    // message and writes nothing.
    if (kind == EXexcelDisp || kind == EXexcelSave)
        throw Exception(SpreadsheetNotWritableMsg);
    // The caption goes into the same book after the table's rows, so one output list carries both.
    TExcelWrite book = SelectionExportTable(table, extras);
    book.NameSheet("Caption");
    book.SetColumnWidth(1, 600);
    for (const std::string& line : CaptionLines(analysis)) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: a line with the word further in keeps font 0.
        const TCellColor font = line.rfind("Disclaimer:", 0) == 0 ? Grey : 0;
        book.Add(line, font, White);
        book.WriteLineWithStyle(font, White);
    }
    const std::string& name = SelectionOutputFileName();
    // Without a file name the export ends quietly, with no message and no file.
    if (name.empty())
        return;
    std::string text;
    for (const std::string& line : book.OutputList())
        text += line + "\n";
    WriteFileReplacing(name, text);
}

void DeleteRunFiles(const THyPhyLink& link) {
    // Errors go into ec and are ignored, so a file that was never written, or is already gone,
    // does not stop the other from being removed. Command is the path of the input file, as the
    // launcher set it.
    std::error_code ec;
    for (const std::string& file : {link.OutFile, link.Command})
        if (!file.empty())
            std::filesystem::remove(file, ec);
}

} // namespace

// ---- Columns, names and the model ------------------------------------------------

std::string RenameSelectionColumn(const std::string& text) {
    // Only an exact match is renamed, so data values pass through unchanged. No new name is itself
    // a key of the table, so renaming twice gives the same result; SelectionTextLines relies on
    // this, as ReadSelectionTable has already renamed its cells.
    static const std::pair<const char*, const char*> table[] = {
        {"Codon", "Codon#"},
        {"The Codon", "Triplet"},
        {"Inferred syn. subs.", "Syn (s)"},
        {"Inferred nonsyn. subs.", "Nonsyn (n)"},
        {"Estimated syn. sites", "Syn sites (S)"},
        {"Estimated nonsyn. sites", "Nonsyn sites (N)"},
        {"Inferred proportion of syn. subs.", "Syn Distance (dS = s/S)"},
        {"Expected proportion of syn. subs. under neutrality", "Nonsyn Distance (dN = n/N)"},
        {"p-value for positive selection", "P-value"},
    };
    for (const auto& [from, to] : table)
        if (text == from)
            return to;
    return text;
}

std::string ReplaceTaxonNamesInTree(const std::string& tree,
                                    const std::vector<std::string>& names) {
    // The tree is put in lower case and the replacements begin with capital TX, followed by the
    // name's position in the list. Positions of empty names are skipped but still counted, so the
    // numbers stay in step with the list.
    std::string t = LowerCase(Trim(tree));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = LowerCase(names[i]);
        if (name.empty())
            continue;
        const std::string replacement = "TX" + std::to_string(i);
        // t is lower case but for the TX names put in: compare without case.
        const auto find = [&](std::size_t from) { return LowerCase(t).find(name, from); };
        // A name found only once cannot also be part of another name in the tree, so it is
        // replaced without looking at what follows. The search resumes behind the inserted text.
        if (CountOccurrences(t, name, true) < 2) {
            for (std::size_t at = find(0); at != std::string::npos;
                 at = find(at + replacement.size()))
                t.replace(at, name.size(), replacement);
            continue;
        }
        // A name found more often may be the beginning of a longer one, so it is replaced only
        // where a Newick delimiter or a space follows. With the names cat and catfish,
        // "(cat:1,catfish:2);" first becomes "(TX0:1,catfish:2);", since an f follows the second
        // cat. Then catfish occurs once and the result is "(TX0:1,TX1:2);".
        for (std::size_t at = find(0); at != std::string::npos; at = find(at + name.size())) {
            const std::size_t after = at + name.size();
            if (after < t.size() && std::string_view(" (),:;").find(t[after]) != std::string::npos)
                t.replace(at, name.size(), replacement);
        }
    }
    return t;
}

std::string CodonOmegaModelText(const TDistPack& pack) {
    // The order of the table decides: the first type the pack holds gives the text. An empty
    // result means that none is held, and the launcher shows a message for it.
    static const std::pair<TDistType, const char*> models[] = {
        {gdFelsenstein81, "F81"}, {gdHKY, "HKY85"}, {gdTamuraNei, "TrN93"}, {gdREV, "REV"}};
    for (const auto& [type, text] : models)
        if (pack.HasDistType(type))
            return text;
    return {};
}

// ---- The input file --------------------------------------------------------------

std::vector<std::string> CodonSelectionInputLines(const TCodonSelectionInput& input) {
    if (!D_InputSeqData)
        throw Exception("No sequence data is active");
    // There are 4 x 4 x 4 = 64 codons and the table carries one letter for each, so another length
    // could not be matched to them.
    if (input.CodeTable.size() != 64)
        throw Exception("The active data's genetic code table holds " +
                        std::to_string(input.CodeTable.size()) + " letters instead of 64.");
    std::vector<std::string> lines;
    // The sequence data is exported into the empty list first, so the blocks added below come
    // after it.
    D_InputSeqData->ExportNexus(lines, input.Sequences, input.NoOfSites);
    if (!input.TreeText.empty()) {
        lines.push_back("BEGIN TREES;");
        // No semicolon is added here, so the tree text must bring the one that ends the statement.
        lines.push_back("     TREE tree = " + input.TreeText);
        lines.push_back("END;");
        lines.emplace_back();
    }
    // The assignments stand ahead of ExecuteAFile, so the model, the code table and the result
    // path are set by the time the batch file runs.
    lines.push_back("BEGIN HYPHY;");
    lines.push_back("     _ZELK_MODEL        = " + QuotedForHyPhy(input.ModelText, "model") + ";");
    lines.push_back("     _ZELK_GENETIC_CODE = " + QuotedForHyPhy(input.CodeTable, "code table") +
                    ";");
    lines.push_back("     _ZELK_OUTPUT_FILE  = " + QuotedForHyPhy(input.ResultFile, "result file") +
                    ";");
    lines.push_back("     ExecuteAFile (" + QuotedForHyPhy(input.RunnerFile, "batch file") + ");");
    lines.push_back("END;");
    return lines;
}

// ---- The result table ------------------------------------------------------------

std::vector<std::string> ThinSelectionValues(std::vector<std::string> values) {
    // Cuts a line down to the columns shown. Of 13 values, counted from 0, the two erasures at 5
    // remove values 5 and 6; the one at 9 then removes what was value 11. Values 0 to 4, 7 to 10
    // and 12 remain, ten in all. Each step tests the size again because a short line may have
    // nothing left at that place.
    if (values.size() > 13)
        values.resize(13);
    if (values.size() > 5)
        values.erase(values.begin() + 5);
    if (values.size() > 5)
        values.erase(values.begin() + 5);
    if (values.size() > 9)
        values.erase(values.begin() + 9);
    return values;
}

TSelectionTable ReadSelectionTable(const std::string& fileName) {
    TSelectionTable table;
    TwpsCsvParser parser;
    parser.SetSeparatorType(vsComma);
    parser.OpenFile(fileName);
    while (parser.ReadNextLine()) {
        const std::vector<std::string> values = ThinSelectionValues(parser.Values());
        // The first line is the header and sets the least number of values for the lines below.
        // SelectionExportCells depends on this, as it indexes each row by the header's columns. A
        // longer line is accepted.
        if (!table.Rows.empty() && values.size() < table.Rows[0].size())
            throw Exception("Line " + std::to_string(table.Rows.size() + 1) +
                            " of the result file holds " + std::to_string(values.size()) +
                            " values, fewer than the " + std::to_string(table.Rows[0].size()) +
                            " of its header.");
        std::vector<std::string> row;
        for (std::size_t c = 0; c < values.size(); ++c) {
            if (table.Widths.size() <= c)
                table.Widths.push_back(0);
            // The width is measured on the text before renaming and gains two spare characters
            // whenever a longer value raises it. A length of 5 gives 7, a later 6 leaves it at 7,
            // and an 8 raises it to 10.
            const auto length = static_cast<std::int32_t>(values[c].size());
            if (length > table.Widths[c])
                table.Widths[c] = length + 2;
            row.push_back(RenameSelectionColumn(values[c]));
        }
        table.Rows.push_back(std::move(row));
    }
    parser.CloseFile();
    // Callers may therefore take Rows[0] to be the header.
    if (table.Rows.empty())
        throw Exception("The result file " + fileName + " holds no table.");
    return table;
}

bool TSelectionExtras::ShowsCodonStarts(const TSelectionTable& table) const {
    // The header row has no codon start, hence the one: 100 starts fit a table of 101 rows. The
    // functions that index CodonStarts by row do so only when this holds.
    return CodonStarts.size() + 1 == table.Rows.size();
}

std::string TSelectionExtras::Triplet(std::size_t r) const {
    // r is a table row and must be 1 or more, row 0 being the header. Row 1 begins at character 0
    // and row 4 at character 9, taking 9 to 11. Beyond the sequence the text is empty, and a last
    // incomplete triplet comes out shorter.
    const std::size_t from = (r - 1) * 3;
    return from < FirstSequence.size() ? FirstSequence.substr(from, 3) : std::string();
}

std::vector<std::string> SelectionTextLines(const TSelectionTable& table,
                                            const TSelectionExtras& extras) {
    // Decided once for the whole table, so the header and the data rows get the same inserted
    // columns.
    const bool starts = extras.ShowsCodonStarts(table);
    std::vector<std::string> lines;
    for (std::size_t r = 0; r < table.Rows.size(); ++r) {
        std::string line;
        const std::vector<std::string>& row = table.Rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += FixedWidthText(RenameSelectionColumn(row[c]), table.Widths[c]);
            // The inserted columns follow the first one: each line reads first value, codon start
            // if shown, triplet, then the remaining values.
            if (c != 0)
                continue;
            if (r == 0) {
                if (starts)
                    line += "Codon Starts  ";
                line += "Triplet  ";
            } else {
                if (starts)
                    line += FixedWidthText(std::to_string(extras.CodonStarts[r - 1]), 16);
                line += FixedWidthText(extras.Triplet(r), 11);
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::vector<TSelectionCell>> SelectionExportCells(const TSelectionTable& table,
                                                              const TSelectionExtras& extras) {
    const auto text = [](const std::string& value, TCellColor font = 0, TCellColor back = 0) {
        TSelectionCell cell;
        cell.Text = value;
        cell.Font = font;
        cell.Back = back;
        return cell;
    };
    const auto number = [](double value, TCellColor font, TCellColor back) {
        TSelectionCell cell;
        cell.Kind = TSelectionCell::ckNumber;
        cell.Number = value;
        cell.Font = font;
        cell.Back = back;
        return cell;
    };
    const bool starts = extras.ShowsCodonStarts(table);
    // The header fixes the number of columns, so extra values of a longer row do not reach the
    // export.
    const std::size_t columns = table.Rows.empty() ? 0 : table.Rows[0].size();
    std::vector<std::vector<TSelectionCell>> rows;
    for (std::size_t r = 0; r < table.Rows.size(); ++r) {
        std::vector<TSelectionCell>& row = rows.emplace_back();
        // Set anew for each row. Columns are visited in ascending order, so 5 and 6 have been
        // judged before 8 needs them.
        bool z5 = false, z6 = false;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string& v = table.Rows[r][c];
            if (const std::optional<double> x = ReadNumber(v)) {
                // c counts the table's own columns, not the cells of the row, so the inserted
                // codon start and triplet do not shift these tests. Text that is not a number
                // leaves both flags alone.
                z5 = z5 || (c == 5 && *x == 0);
                z6 = z6 || (c == 6 && *x == 0);
                // With zeros in both column 5 and column 6, column 8 shows N/A whatever its
                // number. Otherwise 0.03 gets Yellow, while exactly 0.05 does not, as the
                // comparison is strict.
                if (c == 8 && z5 && z6)
                    row.push_back(text("N/A"));
                else if (c == 8 && *x < 0.05)
                    row.push_back(number(*x, Yellow, White));
                else
                    row.push_back(number(*x, White, White));
            } else {
                row.push_back(text(v, White, White));
            }
            if (c != 0)
                continue;
            if (r == 0) {
                if (starts)
                    row.push_back(text("Codon Start"));
                row.push_back(text("Triplet"));
            } else {
                if (starts) {
                    TSelectionCell start;
                    start.Kind = TSelectionCell::ckInteger;
                    start.Integer = extras.CodonStarts[r - 1];
                    row.push_back(start);
                }
                row.push_back(text(extras.Triplet(r)));
            }
        }
    }
    return rows;
}

TExcelWrite SelectionExportTable(const TSelectionTable& table, const TSelectionExtras& extras) {
    TExcelWrite book("Codon Omega Results");
    book.SetOptionFlag(true);
    for (const std::vector<TSelectionCell>& row : SelectionExportCells(table, extras)) {
        for (const TSelectionCell& cell : row) {
            // The cell's kind picks the member that was filled, so numbers reach the book as
            // numbers and not as text. Rows are closed one by one, and the caller may go on adding
            // to the returned book.
            if (cell.Kind == TSelectionCell::ckNumber)
                book.Add(cell.Number, cell.Font, cell.Back);
            else if (cell.Kind == TSelectionCell::ckInteger)
                book.Add(cell.Integer, cell.Font, cell.Back);
            else
                book.Add(cell.Text, cell.Font, cell.Back);
        }
        book.WriteLine();
    }
    return book;
}

// ---- The output choice -----------------------------------------------------------

TExportType ChooseSelectionOutputKind() {
    return ExportTypeFromOutputDlg(WriteOutputDlg(), OutputFileName());
}

const std::string& SelectionOutputFileName() {
    return OutputFileName();
}

// ---- The completion --------------------------------------------------------------

void ShowHyPhyCodonSelectionResults(THyPhyLink& link) {
    ShowHyPhyCodonSelectionResults(link, TCodonSelectionSettings());
}

void ShowHyPhyCodonSelectionResults(THyPhyLink& link, const TCodonSelectionSettings& settings) {
    // A cancelled run shows nothing and does not wait for a result file.
    if (link.Cancelled)
        return;
    try {
        // The file may appear a little after the program has ended, so it is waited for within the
        // limits of the settings.
        if (!WaitForResultFile(link.OutFile, settings.ResultWaits, settings.ResultWaitInterval))
            throw Exception(NoResultFileMsg);
        const TSelectionTable table = ReadSelectionTable(link.OutFile);
        // The launcher stored the codon starts in Values and the first sequence in Text; the
        // completion has no other source for them.
        const TSelectionExtras extras{link.Values, link.Text};
        const TExportType kind = ChooseSelectionOutputKind();
        if (kind == EXcsvSave || kind == EXexcelDisp || kind == EXexcelSave) {
            // The export needs the analysis for its caption, while the text display does not. The
            // cast gives null both for a missing analysis and for one of another type, so either
            // case raises.
            const auto* run = dynamic_cast<const TCodonSelectionAnalysis*>(link.AnalysisInfo.get());
            if (!run)
                throw Exception("The run has lost its analysis information.");
            ExportSelectionTable(table, extras, run->Analysis(), kind);
        } else if (kind == EXtext) {
            ShowStringsInEditor(SelectionTextLines(table, extras), "Codon Omega as Text", 0);
        }
        // Tested after the output, so the user still gets the table, without the codon start
        // column, and then learns why it is missing.
        if (!extras.ShowsCodonStarts(table))
            ZelkUI().ShowMessage(CodonStartsMismatchMsg);
    } catch (const std::exception& e) {
        ZelkUI().ShowMessage(std::string(ResultDisplayErrorMsg) + e.what());
    }
    // Reached after a failure caught above as well, so the run's files are removed in both cases.
    DeleteRunFiles(link);
}

// ---- The launcher ----------------------------------------------------------------

void ProcessCodonSelectionCommand(TDistTreeDlgOption option, const std::string& method,
                                  TProcessPack& request) {
    ProcessCodonSelectionCommand(option, method, request, TCodonSelectionSettings());
}

void ProcessCodonSelectionCommand(TDistTreeDlgOption option, const std::string&,
                                  TProcessPack& request, const TCodonSelectionSettings& settings) {
    // Declared outside the body, so the analysis and reporter still exist while RunLauncher shows
    // an exception, and are freed afterwards if they were not handed on.
    TLaunchFrame frame;
    RunLauncher([&] {
        // Looked up before anything is created, so a missing program ends the launcher without a
        // progress window or an options step.
        const std::optional<std::string> program = FindProgram("hyphy", settings.ProgramPath);
        if (!program) {
            ZelkUI().MessageDlg(std::string(), HyPhyMissingMsg, mtError, mbOK, 0);
            return;
        }
        frame.CreateProgress(ActiveDataTitle(), ActiveDataTitle());
        frame.Progress().SetShowCommandLineOutput(true);
        frame.CreateAnalysis(request, option);
        TAnalysisInfo& analysis = frame.Analysis();
        analysis.AnalysisSummary->SetDataType(snCoding);
        // The reporter gets no reference back to the analysis.
        analysis.SetProgress(&frame.Progress());
        // Returning here leaves the clean-up to the frame's destructor, as do the other early
        // returns before the link takes over.
        if (!analysis.ApplyAnalysisOptions(option, settings.Prototyper))
            return;
        frame.ShowPreparingData();

        if (!D_InputSeqData)
            throw Exception("No sequence data is active");
        TLongintList starts;
        TD_InputSeqData::TSeqBuffers buffers;
        // The counts of sequences and sites tested below are judged only after this call, since
        // the chosen subset decides what is left of the data.
        D_InputSeqData->PrepareCodonDataForSelection(
            starts, analysis.MySubsetOpt, buffers, analysis.MyIncludedOtus, analysis.MyNoOfSeqs,
            analysis.MyNoOfSites, analysis.MyLabelsUsed.get(), analysis.SiteCoverage());
        analysis.AnalysisSummary->SetNumTaxa(analysis.MyNoOfSeqs);
        if (analysis.MyNoOfSites < 1) {
            ZelkUI().ShowMessage(AllSitesRemovedMsg);
            return;
        }
        // Two sequences are refused and three are the least accepted.
        if (analysis.MyNoOfSeqs <= 2) {
            ZelkUI().ShowMessage(ThreeSequencesMsg);
            return;
        }

        std::string treeText;
        if (analysis.MyTreePack && analysis.MyTreePack->HasTreeType(ttUserTree)) {
            std::vector<std::string> names;
            if (!analysis.ChooseUserTree(option, analysis.MyUserTreeFile, &frame.Progress(), &names,
                                         ttNJ, false)) {
                ZelkUI().ShowMessage(UserCancelledMsg);
                return;
            }
            // The pack is asked again after the choice. If it no longer holds a user tree,
            // treeText stays empty and the input gets no TREES block.
            if (analysis.MyTreePack->HasTreeType(ttUserTree))
                treeText = analysis.MyUserNewickTree;
        }
        TCodonSelectionInput input;
        if (analysis.MyDistPack)
            input.ModelText = CodonOmegaModelText(*analysis.MyDistPack);
        if (input.ModelText.empty())
            ZelkUI().ShowMessage(InvalidCodonOmegaMethodMsg);

        // The link takes the analysis and its reporter as its own; the
        // program's lines and its end are handled on the GUI thread.
        TLinkSetup setup(ZelkUI());
        setup.Dispatcher = &SyncDispatcher();
        // From here on the frame's pointers are null, so its Analysis and Progress must not be
        // used. The reference taken earlier stays valid, because only the ownership moved and the
        // object itself did not.
        setup.Analysis = std::make_unique<TCodonSelectionAnalysis>(frame.ReleaseAnalysis(),
                                                                   frame.ReleaseProgress());
        auto link = std::make_unique<THyPhyLink>(std::move(setup), *program);
        // Makes sure that the link still holds the analysis, which the lines below go on reading
        // and the completion looks up again.
        if (!dynamic_cast<TCodonSelectionAnalysis*>(link->AnalysisInfo.get()))
            throw Exception("The HyPhy link could not be set up.");
        const std::string folder = link->TempDir;
        // One suffix serves both names, so the input and the result of a run can be recognised as
        // a pair.
        const std::string n = NextAvailableFileSuffix(folder + "HyPhyNexus.nex");
        const std::string inputFile = folder + "HyPhyNexus" + n + ".nex";
        input.ResultFile = folder + "HyPhyResult" + n + ".csv";

        // The length is given explicitly, so exactly MyNoOfSites characters are copied and no
        // terminator is needed in the buffer.
        for (const auto& buffer : buffers)
            input.Sequences.emplace_back(buffer.get(),
                                         static_cast<std::size_t>(analysis.MyNoOfSites));
        input.NoOfSites = analysis.MyNoOfSites;
        // The starts and the first sequence travel with the link, since the local variables are
        // gone once this body ends.
        for (std::int32_t i = 0; i < starts.Count(); ++i)
            link->Values.push_back(starts.Items(i));
        link->Text = input.Sequences.empty() ? std::string() : input.Sequences[0];

        if (!treeText.empty()) {
            std::vector<std::string> names;
            // The position in this list becomes the number in TX0, TX1 and so on, so the order of
            // the included taxa must be kept. Names are cleaned for Newick first, to be compared
            // with the spelling used in the tree.
            for (const TOtuInfo* otu : analysis.MyIncludedOtus)
                names.push_back(CleanNameForNewick(otu->Name));
            input.TreeText = ReplaceTaxonNamesInTree(treeText, names);
        }
        input.CodeTable = D_InputSeqData->GetCodeTable();
        input.RunnerFile = GetPrivateFile(RunnerFile, true);
        std::string text;
        for (const std::string& line : CodonSelectionInputLines(input))
            text += line + "\n";
        // The whole text is built first, so an error raised while composing it leaves no partly
        // written input file.
        WriteFileReplacing(inputFile, text);

        link->OutFile = input.ResultFile;
        link->Command = inputFile;
        // The settings are captured by value, so the handler does not depend on the caller's
        // object. The cast holds because the handler is set on the THyPhyLink made above.
        link->OnFinished = [settings](TAppLink& finished) {
            ShowHyPhyCodonSelectionResults(static_cast<THyPhyLink&>(finished), settings);
        };
        // Started last, when the paths, the values for the display and the handler are all in
        // place.
        link->Execute();
    });
}

} // namespace zelk
