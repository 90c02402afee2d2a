/*
 * Checks the paths in an archive before starting its extraction. Unzip has ListEntries run the
 * archiver once for the listing, passes each path to StaysInside, and calls Execute only when none
 * is refused. Errors up to that point are shown to the user and turned into false.
 */
#include "links/TUnzipLink.h"

#include "core/IZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "links/TChildProcess.h"

namespace zelk {

TUnzipLink::TUnzipLink(TLinkSetup setup, const std::string& configuredPath)
    : TAppLink(std::move(setup), /*noOptionsForm=*/true) {
    ExecutablePath = FindProgram("7za", configuredPath).value_or("");
    CommandLine = "\"" + ExecutablePath + "\" x ";
}

// Both slash kinds separate steps on every platform. Only a step that is exactly ".." is refused:
// "a/../b" fails, though it would end inside, while "a..b/c" passes.
bool StaysInside(const std::string& entry) {
    if (entry.empty() || entry[0] == '/' || entry[0] == '\\')
        return false;
    std::size_t start = 0;
    // The bound includes the size itself: after a trailing slash, as in "a/", start equals the
    // size, and compare accepts that position as an empty step.
    while (start <= entry.size()) {
        std::size_t end = entry.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = entry.size();
        if (entry.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::vector<std::string> TUnzipLink::ListEntries() {
    TChildProcess child(ExecutablePath, {"l", "-slt", ArchiveFile}, TempDir);
    std::vector<std::string> entries;
    bool inEntries = false;
    for (const TChildProcess::TLine& line : RunToEnd(child)) {
        if (line.Stream != TChildProcess::stdOut)
            continue;
        if (line.Text.rfind("----------", 0) == 0)
            inEntries = true; // the archive's own "Path =" comes before
        else if (inEntries && line.Text.rfind("Path = ", 0) == 0)
            entries.push_back(line.Text.substr(7));
    }
    // A failed listing may be cut short, so its entries are discarded rather than checked as if
    // they were complete.
    if (!child.Exited() || child.ExitStatus() != 0)
        throw Exception("Unable to list the archive " + ArchiveFile + ".");
    return entries;
}

bool TUnzipLink::Unzip() {
    try {
        if (ExecutablePath.empty())
            throw Exception("The archiver 7za is not installed.");
        // One bad entry refuses the whole archive before any extraction begins.
        for (const std::string& entry : ListEntries())
            if (!StaysInside(entry))
                throw Exception("The archive " + ArchiveFile +
                                " holds an entry outside its folder: " + entry);
    } catch (const std::exception& e) {
        ShowError(std::string("Oh no! An error has occurred: ") + e.what());
        return false;
    }
    CommandLine += "\"" + ArchiveFile + "\"";
    if (!DestFolder.empty())
        CommandLine += " -o\"" + DestFolder + "\" -y";
    UI().ShowMessage(CommandLine);
    Execute();
    return !Cancelled;
}

std::vector<std::string> TUnzipLink::ProcessArguments() {
    std::vector<std::string> args{"x", ArchiveFile};
    if (!DestFolder.empty()) {
        // The switch and its folder form one argument without quotes, so a folder name with blanks
        // stays whole. Without a DestFolder, neither -o nor -y is given.
        args.push_back("-o" + DestFolder);
        args.push_back("-y");
    }
    return args;
}

} // namespace zelk
