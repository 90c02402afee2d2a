/*
 * Finds an external program's file and reads its version from a trial run. A candidate path,
 * configured or taken from PATH, is tested as a file and then checked against the forbidden
 * folders, both as spelled and with its links resolved. The probe starts the path as a child
 * process and searches its output lines for a version. Failures on the way end in nullopt, not in
 * an exception from the probe.
 */
#include "links/ProgramSearch.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "links/TChildProcess.h"

namespace zelk {

namespace {

// stat follows links, so a link to a program passes; a directory fails the regular-file test even
// when its execute bit is set.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool IsUnder(const std::string& path, std::string folder) {
    if (folder.empty())
        return false;
    std::error_code ec;
    // Resolved so that a temporary folder which is itself a link still matches a canonical path;
    // on an error the folder is compared as given.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    if (!ec)
        folder = canonical.string();
    // With the slash, /tmp covers /tmp/x but not /tmpfiles/x.
    if (folder.back() != '/')
        folder += '/';
    return path.compare(0, folder.size(), folder) == 0;
}

} // namespace

// The private folder and the temporary folders, which other programs and
// downloads can write.
bool IsInForbiddenProgramFolder(const std::string& path) {
    std::vector<std::string> folders{"/tmp", "/var/tmp", "/dev/shm", GetUserConfigDir()};
    if (const char* tmp = std::getenv("TMPDIR"))
        folders.emplace_back(tmp);
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& f) { return IsUnder(path, f); });
}

std::optional<std::string> FindProgram(const std::string& name, const std::string& configured) {
    std::string found;
    if (!configured.empty()) {
        // A configured path that fails does not fall back on PATH.
        if (configured[0] != '/' || !IsExecutableFile(configured))
            return std::nullopt;
        found = configured;
    } else {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            const std::string dir = dirs.substr(start, end - start);
            // Empty and relative PATH entries are skipped, so the result does not depend on the
            // current folder.
            if (!dir.empty() && dir[0] == '/' && IsExecutableFile(dir + "/" + name)) {
                found = dir + "/" + name;
                break;
            }
            start = end + 1;
        }
        if (found.empty())
            return std::nullopt;
    }
    std::error_code ec;
    const std::string real = std::filesystem::canonical(found, ec).string();
    // Only the first hit is judged: when it is forbidden, later PATH entries are not tried.
    if (ec || IsInForbiddenProgramFolder(real) || IsInForbiddenProgramFolder(found))
        return std::nullopt;
    return found;
}

std::optional<TProgramInfo> ProbeProgram(const std::string& path,
                                         const std::vector<std::string>& probeArgs) {
    try {
        TChildProcess child(path, probeArgs, "/");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const std::vector<TChildProcess::TLine> lines = RunToEnd(
            child,
            [until](std::int32_t, const std::string&) {
                return std::chrono::steady_clock::now() > until;
            },
            std::chrono::milliseconds(200));
        static const std::regex version(R"((\d+)\.(\d+))");
        for (const TChildProcess::TLine& each : lines) {
            const std::string& line = each.Text;
            std::smatch m;
            if (Trim(line).empty() || !std::regex_search(line, m, version))
                continue;
            TProgramInfo info;
            info.Path = path;
            info.Version = Trim(line);
            info.Major = std::stoi(m[1].str());
            // For "3.8.1551" this gives 3 and 8. The cut to six digits keeps stoi in range; a
            // major number too large for it throws and ends as nullopt.
            info.Minor = std::stoi(m[2].str().substr(0, 6));
            return info;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<TProgramInfo> FindAndProbe(const std::string& name, const std::string& configured,
                                         const std::vector<std::string>& probeArgs) {
    const std::optional<std::string> path = FindProgram(name, configured);
    return path ? ProbeProgram(*path, probeArgs) : std::nullopt;
}

} // namespace zelk
