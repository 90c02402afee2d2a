// What a program link is given when it is made: the question seam, the GUI
// thread's dispatcher, its analysis with the progress reporter, its options
// dialog and the alignment editor window. Each comes from the caller; what a
// caller leaves out is the headless one (an analysis of its own reporter, a
// dialog that is never shown, an editor that does nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

class ISyncDispatcher;
class IZelkUI;
class TRuntimeProgress;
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

// What a link needs of its analysis (the application shell's TAnalysisInfo).
class ILinkAnalysis {
public:
    virtual ~ILinkAnalysis() = default;
    virtual TRuntimeProgress& Progress() = 0;
    // The analysis has a process pack, and it holds the query analysis.
    virtual bool HasProcessPack() const = 0;
    virtual bool IsQuorix() const = 0;
    // The reporter and the analysis outlive the run (the query analysis).
    virtual bool KeepsReporter() const = 0;
};
// An analysis of its own reporter, without a process pack.
class TLinkAnalysis : public ILinkAnalysis {
public:
    TLinkAnalysis();
    ~TLinkAnalysis() override;
    TRuntimeProgress& Progress() override { return *FProgress; }
    bool HasProcessPack() const override { return false; }
    bool IsQuorix() const override { return false; }
    bool KeepsReporter() const override { return false; }

private:
    std::unique_ptr<TRuntimeProgress> FProgress;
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
    // The run's analysis and reporter; null: one of the link's own.
    std::unique_ptr<ILinkAnalysis> Analysis;
    // The options dialog (links without one ignore it); null: one that is
    // never shown.
    std::unique_ptr<IAppOptions> OptionsForm;
    // The alignment editor window (MUSCLE, MAFFT); null: the stub.
    IAlignEditor* Editor = nullptr;
};

} // namespace zelk
