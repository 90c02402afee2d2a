// The folder of the stand-in programs of the link tests, where the links
// accept programs. The links refuse any program in a temporary folder, so
// when the source tree itself lies in one (a clone in /tmp), the folder is
// copied once to a private folder of the user's cache, removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "alignment/AppLinker.h"

namespace zelk::testing {

class TLinkProgramsCopy {
public:
    explicit TLinkProgramsCopy(const std::string& source) {
        const std::string real = std::filesystem::weakly_canonical(source).string() + "/";
        if (!IsInForbiddenProgramFolder(real)) {
            Folder = source;
            return;
        }
        const char* home = std::getenv("HOME");
        const std::filesystem::path base =
            std::filesystem::path(home && home[0] == '/' ? home : "/root") / ".cache";
        FCopy = base / ("zelk-link-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FCopy);
        std::filesystem::permissions(FCopy, std::filesystem::perms::owner_all);
        std::filesystem::copy(source, FCopy, std::filesystem::copy_options::recursive);
        Folder = FCopy.string() + "/";
    }
    ~TLinkProgramsCopy() {
        std::error_code ec;
        if (!FCopy.empty())
            std::filesystem::remove_all(FCopy, ec);
    }
    TLinkProgramsCopy(const TLinkProgramsCopy&) = delete;
    TLinkProgramsCopy& operator=(const TLinkProgramsCopy&) = delete;

    std::string Folder;

private:
    std::filesystem::path FCopy;
};

// The folder (ending in "/") holding the stand-in programs and their data.
inline const std::string& LinkProgramsFolder() {
    static const TLinkProgramsCopy copy(std::string(ZELK_TEST_DATA_DIR) + "/alignment/links/");
    return copy.Folder;
}

} // namespace zelk::testing
