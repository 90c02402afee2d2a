// The runner of one external program for an analysis (TAppLink): an options
// dialog backed by an XML option table that maps option names to flags, an
// analysis with a progress reporter, a private temporary folder for the
// run's files, and the program itself as a child process whose output lines
// become progress reports. Subclasses prepare the input, add their flags,
// parse their program's output and judge its log.
//
// Programs are the system's own: an absolute path configured by the caller,
// else found on PATH, never a file in the private folder or a temporary
// folder. They run from an argument vector (no shell) in the run's private
// temporary folder; the wait runs off the calling thread, which keeps
// handling its events and ends the child when the progress window's Stop is
// pressed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/TPort.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

class IZelkUI;
class TRuntimeProgress;
class TSequenceList;
class TAppLink;

// The verdict of a log check.
enum AppError {
    noError,
    noOutput,
    notAbleToSave,
    notFinished,
    notEnoughMemory,
    notEnoughMemorySpecified,
    noLogFile,
    UnknownErr,
    FatalException,
    UnknownOption
};

using TAppLinkerFinished = std::function<void(TAppLink&)>;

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
using TAppOptionsFactory = std::function<std::unique_ptr<IAppOptions>()>;
// The port of the dialog's factory; headless: THeadlessAppOptions.
TPort<const TAppOptionsFactory>& AppOptionsFactoryPort();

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
using TLinkAnalysisFactory = std::function<std::unique_ptr<ILinkAnalysis>()>;
// The port of the analysis' factory; headless: TLinkAnalysis.
TPort<const TLinkAnalysisFactory>& LinkAnalysisFactoryPort();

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
TPort<IAlignEditor>& AlignEditorPort();
IAlignEditor& AlignEditMainForm();

// An external program as found: its path and its version text.
struct TProgramInfo {
    std::string Path;
    std::string Version; // the first line of its version probe
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
};
// True when the path (absolute, as it stands) lies in a folder that programs
// are never run from: the private folder or a temporary folder.
bool IsInForbiddenProgramFolder(const std::string& path);
// The program: the configured absolute path when given, else the name on
// PATH; nullopt when there is none, it is not an executable regular file, or
// it lies in the private folder or a temporary folder.
std::optional<std::string> FindProgram(const std::string& name, const std::string& configured);
// Runs the program with the probe's arguments and reads its version (the
// first "major.minor" after the program's name); nullopt when it does not run.
std::optional<TProgramInfo> ProbeProgram(const std::string& path,
                                         const std::vector<std::string>& probeArgs);
// FindProgram, then ProbeProgram.
std::optional<TProgramInfo> FindAndProbe(const std::string& name, const std::string& configured,
                                         const std::vector<std::string>& probeArgs);

// One option of an XML option table: the element's tag ("integer",
// "double" or another), its flag and its default value.
struct TOptionSpec {
    std::string Tag;
    std::string Cmd;
    std::string Default;
};
// The option of that name (trimmed, case-sensitive), searched depth first;
// nullopt when the table has none or cannot be read.
std::optional<TOptionSpec> FindOptionSpec(const std::string& xmlFile, const std::string& name);

class TAppLink {
public:
    // noOptionsForm: the link has no options dialog (HyPhy, the archiver).
    // Raises nothing: a failure to set up is shown with "Aborting
    // Application Linker operation!".
    explicit TAppLink(IZelkUI& ui, bool noOptionsForm = false);
    virtual ~TAppLink();
    TAppLink(const TAppLink&) = delete;
    TAppLink& operator=(const TAppLink&) = delete;

    std::string ExecutablePath;
    std::int32_t App_HC = 3051;
    bool IsDNA() const { return FIsDNA; }
    void SetIsDNA(bool value) { FIsDNA = value; }
    bool IscDNA = false;
    bool IsProtein = false;
    // What the program wrote, line by line, when KeepOutput is set.
    std::vector<std::string> OutputLines, ErrorLines;
    std::string LinkName = "TAppLink";
    bool Finished = false;
    bool KeepOutput = false;
    bool NoOptionsForm = false;
    std::string Command;
    std::string OutFile;
    std::string CommandLine;
    std::string LogFile;
    TAppLinkerFinished OnFinished;
    bool Cancelled = false;
    AppError ErrorCode = noError;
    std::unique_ptr<IAppOptions> OptionsForm;
    std::string XMLFile;
    // The run's private temporary folder, with a trailing "/"; removed with
    // the link.
    std::string TempDir;
    std::unique_ptr<ILinkAnalysis> AnalysisInfo;
    // The chosen options (name=value), sorted, no name twice.
    std::vector<std::string> Options;
    // What the child's standard output and error looked like, when kept.
    bool TerminatedBySignal() const { return FSignal != 0; }
    std::int32_t ExitStatus() const { return FExitStatus; }

    virtual void PrepareInput() = 0;
    // Maps the name=value pairs through the XML option table: an integer or
    // double option gives "flag=value", any other a flag alone. False when
    // there is nothing to map.
    virtual bool BuildOptionFlags(const std::vector<std::string>& options,
                                  std::vector<std::string>& flags);
    // One line of the program's output (standard output or error).
    virtual void HandleOutput(const std::string& line) { (void)line; }

    bool ShowOptionsDialog(bool modal);
    void Execute();
    void RunProcess();
    void SetUseStatusUpdateTimer(bool flag);
    // Adds a chosen option; raises for a name given twice.
    void AddOption(const std::string& nameValue);

    // How long Stop waits for the program before it is killed.
    std::chrono::milliseconds StopGrace{2000};

protected:
    // The arguments the program is started with.
    virtual std::vector<std::string> ProcessArguments();
    // Standard output goes to OutFile instead of to HandleOutput (MAFFT).
    virtual bool StdoutToOutFile() const { return false; }
    // Runs when the program exited normally with status 0.
    virtual void ProgramSucceeded();
    IZelkUI& UI() { return FUI; }
    void ShowError(const std::string& text);

private:
    IZelkUI& FUI;
    std::unique_ptr<TPrivateTempFolder> FTemp;
    bool FIsDNA = false;
    std::int32_t FExitStatus = -1;
    int FSignal = 0;
};

} // namespace zelk
