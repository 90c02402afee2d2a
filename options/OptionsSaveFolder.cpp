/*
 * Chooses a folder for saving an options file: the current folder if files can be created there,
 * else the folder remembered from the last save, else the home folder.
 */
#include "options/OptionsSaveFolder.h"

#include <filesystem>
#include <system_error>

#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

namespace fs = std::filesystem;

// The folder of the last options file written in this run.
std::string& LastSavedFolder() {
    // Empty until RememberOptionsSaveFolder is first called.
    static std::string folder;
    return folder;
}

} // namespace

std::string OptionsSaveFolder() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    // Without a usable current folder the result is empty at once; the other folders are not
    // tried.
    if (ec || !fs::is_directory(current, ec))
        return {};
    if (CanCreateFilesIn(current.string()))
        return current.string();
    if (CanCreateFilesIn(LastSavedFolder()))
        return LastSavedFolder();
    std::string home = GetHomeDir();
    // Drops trailing slashes but keeps a lone "/".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

void RememberOptionsSaveFolder(const std::string& fileName) {
    // A bare file name has no parent, so it stores an empty folder.
    LastSavedFolder() = fs::path(fileName).parent_path().string();
}

} // namespace zelk
