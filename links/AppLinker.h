// The runner of one external program for an analysis (TAppLink): an options
// dialog backed by an XML option table that maps option names to flags, an
// analysis with the report of the run, a private temporary folder for the
// run's files, and the program itself as a child process whose output lines
// become progress reports. Subclasses prepare the input, add their flags,
// parse their program's output and judge its log.
//
// Programs are the system's own (links/ProgramSearch.h). They run from an
// argument vector (no shell) in the run's private temporary folder. The wait
// for the program runs on the child's own worker, which hands its output
// lines to the link on the GUI thread through the dispatcher the link was
// given, and ends the child when the progress function (the report's Stop)
// answers true; Execute returns once the end has been reported and the
// completion has run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ZelkVerConsts.h"
#include "links/LinkSetup.h"
#include "links/ProgramSearch.h"

namespace zelk {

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
    // Application Linker operation!" (and the link then has no analysis).
    explicit TAppLink(TLinkSetup setup, bool noOptionsForm = false);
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
    // One line of the program's output (standard output or error), on the
    // dispatcher's thread (the child's worker when the link has none).
    virtual void HandleOutput(const std::string& line) { (void)line; }

    bool ShowOptionsDialog(bool modal);
    // The whole run: the options dialog and the preparation unless
    // CommandLine is set, then RunProcess.
    void Execute();
    // Runs the program and waits for its end (through the dispatcher when the
    // link has one); a normal exit with status 0 runs the completion. Stop
    // (the report's Stop) ends the program and sets Cancelled.
    void RunProcess();
    void SetUseStatusUpdateTimer(bool flag);
    // Adds a chosen option; raises for a name given twice.
    void AddOption(const std::string& nameValue);

    // The alignment editor window the link was given (the stub when none).
    IAlignEditor& Editor() const;
    // The GUI thread's dispatcher the link was given (null: none).
    ISyncDispatcher* Dispatcher() const { return FDispatcher; }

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
    ISyncDispatcher* FDispatcher;
    IAlignEditor* FEditor;
    std::unique_ptr<TPrivateTempFolder> FTemp;
    bool FIsDNA = false;
    std::int32_t FExitStatus = -1;
    int FSignal = 0;
};

} // namespace zelk
