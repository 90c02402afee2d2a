// The MUSCLE link: prepares MUSCLE's input from the alignment editor, builds
// its arguments for the version installed (MUSCLE 5: -align, -output, -log;
// 3.8: -in, -out, -log, -seqtype and the option table's flags), turns its
// progress lines into progress reports and judges its log.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "links/AppLinker.h"

namespace zelk {

// The names and texts of a FASTA file in file order; raises when it cannot
// be read.
std::vector<std::pair<std::string, std::string>> ReadFastaPairs(const std::string& fileName);
// The sequences as FASTA text (">name", then the data on one line).
std::string FastaText(const TSequenceList& list);

class TMuscleLink : public TAppLink {
public:
    // The program: the configured path, else "muscle" on PATH, probed with
    // -version; ExecutablePath stays empty when there is none.
    explicit TMuscleLink(TLinkSetup setup, const std::string& configuredPath = "");
    // The program already found and probed.
    TMuscleLink(TLinkSetup setup, TProgramInfo program);

    std::string ExportedFile;
    // The window that started the run, kept for the driver's completion.
    IAlignEditor* OwnerForm = nullptr;
    std::string InFile;
    std::optional<TProgramInfo> Program;
    // Arguments of the driver's own (the memory limit "-maxmb N" and the
    // caller's option text), passed to MUSCLE 3.8 only.
    std::vector<std::string> ExtraArgs;

    void PrepareInput() override;
    bool BuildOptionFlags(const std::vector<std::string>& options,
                          std::vector<std::string>& flags) override;
    void HandleOutput(const std::string& line) override;
    void CheckMuscleLog();
    const std::string& GetExportedFile() const { return ExportedFile; }
    void Run() { Execute(); }
    bool IsVersion5() const { return Program && Program->Major >= 5; }
    // How long CheckMuscleLog waits for the log.
    std::chrono::milliseconds LogWait{5000};

protected:
    std::vector<std::string> ProcessArguments() override;

private:
    void StopCodonCheck(IAlignEditor& editor);
    void NoteUnusedOptions();
};

} // namespace zelk
