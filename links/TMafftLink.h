// The MAFFT link (MAFFT 7): the alignment comes on standard output and is
// streamed to the output file; an unknown option is judged from what MAFFT
// writes on standard error.
#pragma once

#include <string>
#include <vector>

#include "links/AppLinker.h"

namespace zelk {

class TMafftLink : public TAppLink {
public:
    // The program: the configured path, else "mafft" on PATH, probed with
    // --version.
    explicit TMafftLink(TLinkSetup setup, const std::string& configuredPath = "");

    std::string ExportedFile;
    std::string InFile;
    std::optional<TProgramInfo> Program;
    // MAFFT's own arguments before the input file (such as --auto).
    std::vector<std::string> ExtraArgs;

    const std::string& GetExportedFile() const { return ExportedFile; }
    void PrepareInput() override;
    void CheckMafftOutput();

protected:
    std::vector<std::string> ProcessArguments() override;
    bool StdoutToOutFile() const override { return true; }
};

} // namespace zelk
