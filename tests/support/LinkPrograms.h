// The folder of the stand-in programs of the link tests, where the links
// accept programs. The links refuse any program in a temporary folder, so
// when the source tree itself lies in one (a clone in /tmp), the folder is
// copied once to a private folder of the account's cache, removed at exit.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "links/ProgramSearch.h"

namespace zelk::testing {

class TLinkProgramsCopy {
public:
    explicit TLinkProgramsCopy(const std::string& source) {
        const std::string real = std::filesystem::weakly_canonical(source).string() + "/";
        if (!IsInForbiddenProgramFolder(real)) {
            Folder = source;
            return;
        }
        // The account's own home, not $HOME: test fixtures point $HOME into
        // their temporary folders, where the links would refuse the copy.
        const passwd* account = ::getpwuid(::getuid());
        const std::filesystem::path base =
            std::filesystem::path(account && account->pw_dir && account->pw_dir[0] == '/'
                                      ? account->pw_dir
                                      : "/root") /
            ".cache";
        // A folder of its own for each copy (mode 0700), as one process may
        // copy several folders of stand-ins.
        std::filesystem::create_directories(base);
        std::string folder = (base / "zelk-link-tests-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            throw std::filesystem::filesystem_error(
                "cannot make a folder for the stand-ins", base,
                std::error_code(errno, std::generic_category()));
        FCopy = folder;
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
    static const TLinkProgramsCopy copy(std::string(ZELK_TEST_DATA_DIR) + "/links/");
    return copy.Folder;
}

} // namespace zelk::testing
