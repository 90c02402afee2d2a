// The archiver link: extracts an archive into a folder with the system's
// 7za ("x ARCHIVE -oDIR -y"), after listing the archive and refusing it when
// an entry would land outside the folder.
#pragma once

#include <string>
#include <vector>

#include "links/AppLinker.h"

namespace zelk {

class TUnzipLink : public TAppLink {
public:
    // The program: the configured path, else "7za" on PATH.
    explicit TUnzipLink(TLinkSetup setup, const std::string& configuredPath = "");

    std::string ArchiveFile;
    std::string DestFolder;

    // Lists, checks and extracts; false (with a message) when the archive
    // cannot be listed or an entry leaves the folder.
    bool Unzip();
    // The entries' paths as the archiver lists them.
    std::vector<std::string> ListEntries();

    void PrepareInput() override {}

protected:
    std::vector<std::string> ProcessArguments() override;
};

// True when a relative entry path stays inside the folder it is extracted
// to (no absolute path, no ".." step).
bool StaysInside(const std::string& entry);

} // namespace zelk
