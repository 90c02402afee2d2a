// What a program link is given when it is made: the question seam, the GUI
// thread's dispatcher, its analysis with the report of its run, its options
// dialog and the alignment editor window. Each comes from the caller; what a
// caller leaves out is the headless one (an analysis that records what was
// reported, a dialog that is never shown, an editor that does nothing).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelk {

class ISyncDispatcher;
class IZelkUI;
class TSequenceList;

// The options dialog of a link (the application shell's TAppOptions).
class IAppOptions {
public:
    virtual ~IAppOptions() = default;
    virtual void SetHelpContext(std::int32_t helpContext) = 0;
    virtual void LoadOptionDefinitions(const std::string& xmlFile) = 0;
    virtual void SetIsDNA(bool value) = 0;
    virtual void SetIscDNA(bool value) = 0;
    // True for OK.
    virtual bool ShowModal() = 0;
    virtual void Show() = 0;
    // The option text the links extend with their own flags.
    virtual std::string& OptionText() = 0;
    // The options chosen, as name=value pairs.
    virtual std::vector<std::string> ChosenOptions() const = 0;
    virtual std::string GeneticCodeTableName() const = 0;
    // The settings step the MUSCLE and MAFFT links call first.
    virtual void PrepareSettings() {}
};

// A dialog that is never shown: it answers Cancel and chose nothing.
class THeadlessAppOptions : public IAppOptions {
public:
    void SetHelpContext(std::int32_t helpContext) override { HelpContext = helpContext; }
    void LoadOptionDefinitions(const std::string& xmlFile) override { XmlFile = xmlFile; }
    void SetIsDNA(bool value) override { IsDNA = value; }
    void SetIscDNA(bool value) override { IscDNA = value; }
    bool ShowModal() override { return false; }
    void Show() override {}
    std::string& OptionText() override { return Text; }
    std::vector<std::string> ChosenOptions() const override { return Chosen; }
    std::string GeneticCodeTableName() const override { return CodeTableName; }

    std::int32_t HelpContext = 0;
    std::string XmlFile;
    bool IsDNA = false, IscDNA = false;
    std::string Text;
    std::vector<std::string> Chosen;
    std::string CodeTableName;
};

// How a link and the aligner's driver report the run they start: the
// program's lines, the run-status rows and the gauge, showing and hiding the
// run's window, and whether the user pressed Stop. The calls come from the
// thread that handles the program's lines (the GUI thread when the link has
// a dispatcher), but StopPressed, which the program's worker asks too.
class ILinkReport {
public:
    virtual ~ILinkReport() = default;
    // A line of the program's output pane, and whether it holds one already.
    virtual void AddStdOutLine(const std::string& line) = 0;
    virtual bool HasStdOutLine(const std::string& line) const = 0;
    // Adds the row, or gives the one of that name the value.
    virtual void AddRunStatusInfo(const std::string& name, const std::string& value) = 0;
    // The same, painted as an update of a shown row.
    virtual void UpdateRunStatusInfo(const std::string& name, const std::string& value) = 0;
    // The gauge's position (a percentage).
    virtual void SetPosition(int percent) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool StopPressed() const = 0;
    // How the window shows the run: the status rows refreshed by its timer,
    // the program's output pane.
    virtual void SetUseStatusUpdateTimer(bool flag) = 0;
    virtual void SetShowCommandLineOutput(bool flag) = 0;
};

// The headless report: it keeps what was reported, and its Stop is pressed
// by setting Stop (from any thread).
class THeadlessLinkReport : public ILinkReport {
public:
    using TRow = std::pair<std::string, std::string>; // name, value

    void AddStdOutLine(const std::string& line) override { Lines.push_back(line); }
    bool HasStdOutLine(const std::string& line) const override {
        return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
    }
    void AddRunStatusInfo(const std::string& name, const std::string& value) override {
        const auto row =
            std::find_if(Rows.begin(), Rows.end(), [&](const TRow& r) { return r.first == name; });
        if (row == Rows.end())
            Rows.emplace_back(name, value);
        else
            row->second = value;
    }
    void UpdateRunStatusInfo(const std::string& name, const std::string& value) override {
        AddRunStatusInfo(name, value);
    }
    void SetPosition(int percent) override { Percent = percent; }
    void Show() override { Visible = true; }
    void Hide() override { Visible = false; }
    bool StopPressed() const override { return Stop.load(); }
    void SetUseStatusUpdateTimer(bool flag) override { UseStatusUpdateTimer = flag; }
    void SetShowCommandLineOutput(bool flag) override { ShowCommandLineOutput = flag; }

    std::vector<std::string> Lines;
    std::vector<TRow> Rows; // in the order they were first reported
    int Percent = 0;
    bool Visible = false;
    bool UseStatusUpdateTimer = false;
    bool ShowCommandLineOutput = false;
    std::atomic<bool> Stop{false};
};

// What a link needs of its analysis (the application shell's TAnalysisInfo).
class ILinkAnalysis {
public:
    virtual ~ILinkAnalysis() = default;
    virtual ILinkReport& Report() = 0;
    // The analysis has a process pack, and it holds the query analysis.
    virtual bool HasProcessPack() const = 0;
    virtual bool IsQuorix() const = 0;
    // The report and the analysis outlive the run (the query analysis).
    virtual bool KeepsReporter() const = 0;
};
// An analysis of the headless report, without a process pack.
class TLinkAnalysis : public ILinkAnalysis {
public:
    THeadlessLinkReport& Report() override { return FReport; }
    bool HasProcessPack() const override { return false; }
    bool IsQuorix() const override { return false; }
    bool KeepsReporter() const override { return false; }

private:
    THeadlessLinkReport FReport;
};

// The alignment editor window as the links and drivers use it (a stub in
// this edition).
class IAlignEditor {
public:
    virtual ~IAlignEditor() = default;
    virtual bool RemoveAllGaps() = 0;
    virtual void SetGeneticCodeTable(const std::string& name) = 0;
    virtual bool TranslateToProtein() = 0;
    virtual bool ConfirmGoOnAfterStopCodons() = 0;
    // Writes the selected data to the file; returns the written file's name.
    virtual std::string ExportSelectedData(const std::string& fileName) = 0;
    virtual void ImportAlignedResult(const std::string& fileName,
                                     const std::string& exportedFile) = 0;
    virtual void TranslateResultBackToCodons() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // The sequences of its grid.
    virtual void GetSequences(TSequenceList& list) = 0;
    // A link's completion reports a cancelled link.
    virtual void LinkCancelled() {}
};
// The stub: every operation does nothing and reports failure.
class THeadlessAlignEditor : public IAlignEditor {
public:
    bool RemoveAllGaps() override { return false; }
    void SetGeneticCodeTable(const std::string&) override {}
    bool TranslateToProtein() override { return false; }
    bool ConfirmGoOnAfterStopCodons() override { return false; }
    std::string ExportSelectedData(const std::string&) override { return {}; }
    void ImportAlignedResult(const std::string&, const std::string&) override {}
    void TranslateResultBackToCodons() override {}
    void SetEnabled(bool) override {}
    void GetSequences(TSequenceList&) override {}
};

// A link's constructor arguments. Made from the question seam alone it is
// the headless rest: no GUI thread, an analysis of its own, a dialog that is
// never shown, the editor stub.
struct TLinkSetup {
    // Not explicit: a UI alone is a setup.
    TLinkSetup(IZelkUI& ui) : UI(ui) {}

    IZelkUI& UI;
    // The GUI thread's dispatcher: the program's lines and its end are
    // handled on that thread and the run waits through it. Null: there is no
    // GUI thread; they are handled on the child's worker.
    ISyncDispatcher* Dispatcher = nullptr;
    // The run's analysis and its report; null: one of the link's own.
    std::unique_ptr<ILinkAnalysis> Analysis;
    // The options dialog (links without one ignore it); null: one that is
    // never shown.
    std::unique_ptr<IAppOptions> OptionsForm;
    // The alignment editor window (MUSCLE, MAFFT); null: the stub.
    IAlignEditor* Editor = nullptr;
};

} // namespace zelk
