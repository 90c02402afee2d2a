#include "core/ZelkVerConsts.h"
#include "core/ZelkUtils_Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <system_error>
#include <utility>
#include <vector>

#include <climits>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"

#ifndef ZELK_UPDATE_SERVICE_URL
#define ZELK_UPDATE_SERVICE_URL "https://www.zelk-software.org"
#endif
#ifndef ZELK_WEB_SITE_URL
#define ZELK_WEB_SITE_URL "https://www.zelk-software.org"
#endif

namespace zelk {

std::string ZelkBuildText() {
    return std::to_string(ZelkBuildNumber) + "-" + ZelkProcessorTag;
}
std::string ZelkMajorVersionText() {
    return "ZELK " + std::to_string(ZelkMajorVersionNumber);
}
std::string ZelkMinorReleaseText() {
    return "." + std::to_string(ZelkMinorVersionNumber) + "." + std::to_string(ZelkReleaseNumber);
}
std::string ZelkMinorReleaseText2() {
    return ZelkMinorReleaseText();
}
int ZelkMajorVersion() {
    return ZelkMajorVersionNumber;
}
std::string ZelkBuildTag() {
    return "(" + ZelkBuildText() + ")";
}
std::string ZelkFullVersionText() {
    return ZelkMajorVersionText() + ZelkMinorReleaseText() + ZelkBuildTag();
}
std::string ZelkShortVersion() {
    return "Z" + std::to_string(ZelkMajorVersionNumber);
}
std::string ZelkVersionFolderName() {
    return "ZELK" + std::to_string(ZelkMajorVersionNumber) + "_" + ZelkBuildText() + "/";
}
std::string ZelkProductWord() {
    return "zelk";
}
std::string ZelkOsName() {
    return "linux";
}
std::string ZelkInterfaceName() {
    return "CommandLine";
}
std::string ZelkWebSiteUrl() {
    return ZELK_WEB_SITE_URL;
}

std::string ZelkUpdateServiceUrl() {
    return ZELK_UPDATE_SERVICE_URL;
}

// ---- Session files ------------------------------------------------------------

std::string SessionVersionProductName(TSessionFileType kind, int version) {
    switch (kind) {
    case sftZas:
        switch (version) {
        case 110:
            return "ZELK 4";
        case 111:
            return "ZELK 5";
        case 112:
            return "ZELK 6";
        default:
            return {};
        }
    case sftZsdx:
        switch (version) {
        case 1:
            return "ZELK 5";
        case 2:
            return "ZELK 6";
        default:
            return {};
        }
    case sftZts:
        switch (version) {
        case 500:
            return "ZELK 4";
        case 600:
            return "ZELK 5";
        default:
            return "ZELK 6";
        }
    }
    return {};
}

// ---- Built-in files -------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

struct TBuiltInRegistry {
    std::mutex Lock;
    std::map<std::pair<std::string, std::string>, std::string_view, std::less<>> Files;
};

TBuiltInRegistry& BuiltInRegistry() {
    static TBuiltInRegistry registry;
    return registry;
}

std::string FilePart(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderPart(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Makes sure a folder exists, creating missing parents with mode 0700
// whatever the creation mask (the private folders hold the user's settings);
// false when it cannot.
bool ForceFolder(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    fs::path path;
    for (const fs::path& part : fs::path(folder)) {
        path /= part;
        if (part.empty() || fs::is_directory(path, ec))
            continue;
        if (::mkdir(path.c_str(), 0700) == 0)
            ::chmod(path.c_str(), 0700);
        else if (errno != EEXIST)
            return false;
    }
    return fs::is_directory(folder, ec);
}

// Why a write of path failed, in words a user can act on.
std::string WriteFailureReason(const std::string& path, int error) {
    switch (error) {
    case EROFS:
        return "the disk or folder is read-only";
    case ENOSPC:
    case EDQUOT:
        return DiskFullReason;
    case ENOTDIR:
        return "a part of the path is not a folder";
    case ENOENT: {
        // Some file systems (/proc) answer so for a folder that exists but
        // takes no new files.
        std::error_code ec;
        const std::string folder = FolderPart(path);
        if (!folder.empty() && fs::is_directory(folder, ec))
            return "files cannot be created in this folder";
        return "the folder does not exist";
    }
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "a folder of that name is in the way";
    case ENAMETOOLONG:
        return "the name is too long";
    case EFBIG:
        return "the file would exceed the file-size limit";
    default:
        return std::strerror(error);
    }
}

[[noreturn]] void RaiseWriteFailure(const std::string& path, int error) {
    throw EFileWriteFailure(path, WriteFailureReason(path, error));
}

// Why a save of target that writes the file resolved (the file a link at
// target leads to) failed: the reason comes from the file written, which is
// named when it is not target, since the reason belongs to it (its folder,
// its disk) and not to the link.
std::string SaveFailureReason(const std::string& target, const std::string& resolved, int error) {
    std::string reason = WriteFailureReason(resolved, error);
    if (resolved != target)
        reason += " (the link leads to " + resolved + ")";
    return reason;
}

// The same raised: the message names target.
[[noreturn]] void RaiseWriteFailure(const std::string& target, const std::string& resolved,
                                    int error) {
    throw EFileWriteFailure(target, SaveFailureReason(target, resolved, error));
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            RaiseWriteFailure(path, n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// An output buffer on a file descriptor: bytes collect in a bounded buffer
// and go to the file when it is full; a write larger than the room left goes
// straight through. Seeking writes the buffer out first. The first refusal
// of the file system is kept (its errno) and the stream goes bad.
class TFdOutBuffer : public std::streambuf {
public:
    explicit TFdOutBuffer(int fd)
        : FFd(fd), FBuffer(std::make_unique_for_overwrite<char[]>(Capacity)) {
        setp(FBuffer.get(), FBuffer.get() + Capacity);
    }
    int Error() const { return FError; }

protected:
    int_type overflow(int_type c) override {
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n < epptr() - pptr()) {
            std::memcpy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        return Drain() && Put(s, n) ? n : 0;
    }
    int sync() override { return Drain() ? 0 : -1; }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override {
        if (!(which & std::ios_base::out) || !Drain())
            return pos_type(off_type(-1));
        const int whence = dir == std::ios_base::beg   ? SEEK_SET
                           : dir == std::ios_base::cur ? SEEK_CUR
                                                       : SEEK_END;
        const off_t at = ::lseek(FFd, static_cast<off_t>(off), whence);
        if (at < 0) {
            FError = errno;
            return pos_type(off_type(-1));
        }
        return pos_type(static_cast<off_type>(at));
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    static constexpr std::ptrdiff_t Capacity = std::ptrdiff_t{1} << 18;

    bool Drain() {
        const bool ok = Put(pbase(), pptr() - pbase());
        setp(FBuffer.get(), FBuffer.get() + Capacity);
        return ok;
    }
    bool Put(const char* s, std::streamsize n) {
        if (FError != 0)
            return false;
        while (n > 0) {
            const ssize_t w = ::write(FFd, s, static_cast<std::size_t>(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                FError = w < 0 ? errno : ENOSPC;
                return false;
            }
            s += w;
            n -= w;
        }
        return true;
    }

    int FFd;
    int FError = 0;
    std::unique_ptr<char[]> FBuffer;
};

// The permissions of the file that is replaced, or those a new file gets
// under the process's file-creation mask (the temporary file starts private).
mode_t ReplacementMode(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    return 0666 & ~mask;
}

} // namespace

namespace {

constexpr std::string_view TempMarker = ".zelk-tmp-";
// Temporary names keep at most this much of the target's name, so that a
// name near the file system's limit still gets one.
constexpr std::size_t TempNameKeep = 160;

// The temporary names of a target begin with this: a hidden name in the
// target's folder.
std::string TempPrefix(const std::string& target) {
    const std::string folder = FolderPart(target);
    const std::string name = FilePart(target);
    return folder + "." + name.substr(0, TempNameKeep) + std::string(TempMarker);
}

// Removes the temporary files an earlier, interrupted save of the target
// left: regular files of this user named by the target's prefix and a
// six-character suffix.
void RemoveLeftoverTempFiles(const std::string& target) {
    const std::string prefix = FilePart(TempPrefix(target));
    std::string folder = FolderPart(target);
    if (folder.empty())
        folder = "./";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string path = folder + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

} // namespace

void WriteFileReplacing(const std::string& target, std::string_view bytes,
                        std::optional<unsigned> mode) {
    WriteFileReplacingWith(
        target,
        [bytes](std::ostream& out) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        },
        mode);
}

namespace {

// While a file is written, the file-size limit's signal is held back for
// this thread, so crossing the limit is a failed write (EFBIG), whose path
// removes the temporary file, and not the end of the program. A signal the
// limit raised meanwhile is taken away before the old mask returns.
class TFileSizeSignalHold {
public:
    TFileSizeSignalHold() {
        sigemptyset(&FSignal);
        sigaddset(&FSignal, SIGXFSZ);
        FHeld = ::pthread_sigmask(SIG_BLOCK, &FSignal, &FOld) == 0 && !sigismember(&FOld, SIGXFSZ);
    }
    ~TFileSizeSignalHold() {
        if (!FHeld)
            return;
        const timespec none{};
        while (::sigtimedwait(&FSignal, nullptr, &none) == SIGXFSZ) {
        }
        ::pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }
    TFileSizeSignalHold(const TFileSizeSignalHold&) = delete;
    TFileSizeSignalHold& operator=(const TFileSizeSignalHold&) = delete;

private:
    sigset_t FSignal{};
    sigset_t FOld{};
    bool FHeld = false;
};

} // namespace

namespace {

// The file a save of target writes: target itself, or, when target is a
// symbolic link that leads (through any number of links) to a regular file
// or to nothing yet, the file it leads to, so the link stays and the file
// behind it gets the new contents. A link in a folder that others may write
// to (sticky and writable by all) is followed only when it belongs to the
// user or to the folder's owner, as the system itself follows links there;
// a link to a folder, a device or a pipe is not followed (the save replaces
// the link, as it replaces any other name).
std::string ResolvedSaveTarget(const std::string& target) {
    constexpr int MaxLinks = 40;
    std::string path = target;
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (hops == MaxLinks)
            RaiseWriteFailure(target, ELOOP);
        const std::string folder = FolderPart(path);
        struct stat dir {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0)
            return target;
        if ((dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0 &&
            st.st_uid != ::geteuid() && st.st_uid != dir.st_uid)
            return target;
        std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return target;
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : folder + link;
    }
    if (path == target)
        return target;
    struct stat st {};
    return (::stat(path.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT) ? path : target;
}

// Copies the complete new contents (the temporary file, already on disk, open
// as fromFd) over the bytes of resolved, a file with more than one name, so
// that each of its names sees them; then closes fromFd and removes the
// temporary file. The room for the contents is claimed first, so a full disk
// fails before the file changes; a failure after that keeps the temporary
// file, and the message says where the new contents are.
void CopyOverInPlace(int fromFd, const std::string& temporary, const std::string& resolved,
                     const std::string& target, std::optional<mode_t> mode) {
    const auto fail = [&](int to, int error, bool changed) {
        if (to >= 0)
            ::close(to);
        ::close(fromFd);
        std::string reason = SaveFailureReason(target, resolved, error);
        if (changed)
            reason += "; its new contents are kept in " + temporary;
        else
            ::unlink(temporary.c_str());
        throw EFileWriteFailure(target, reason);
    };
    const int to = ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (to < 0)
        fail(-1, errno, false);
    const off_t size = ::lseek(fromFd, 0, SEEK_END);
    if (size < 0 || ::lseek(fromFd, 0, SEEK_SET) != 0)
        fail(to, errno, false);
    if (size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        fail(to, errno, false);
    std::vector<char> buffer(std::size_t{1} << 18);
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::read(fromFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(to, n < 0 ? errno : EIO, true);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                fail(to, w < 0 ? errno : ENOSPC, true);
            done += w;
        }
        at += n;
    }
    if (::ftruncate(to, size) != 0)
        fail(to, errno, true);
    if (mode) {
        [[maybe_unused]] const int chmodResult = ::fchmod(to, *mode);
    }
    if (::fsync(to) != 0)
        fail(to, errno, true);
    if (::close(to) != 0)
        fail(-1, errno, true);
    ::close(fromFd);
    ::unlink(temporary.c_str());
}

} // namespace

void WriteFileReplacingWith(const std::string& target,
                            const std::function<void(std::ostream&)>& write,
                            std::optional<unsigned> mode) {
    const TFileSizeSignalHold sizeLimit;
    // A link is saved through to the file it leads to; a file with a second
    // name (a hard link) is written in place so that both names see the new
    // contents.
    const std::string resolved = ResolvedSaveTarget(target);
    struct stat existing {};
    const bool inPlace = ::lstat(resolved.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
                         existing.st_nlink > 1;
    const mode_t newMode = mode ? static_cast<mode_t>(*mode) : ReplacementMode(resolved);
    RemoveLeftoverTempFiles(resolved);
    std::string tmpl = TempPrefix(resolved) + "XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        RaiseWriteFailure(target, resolved, errno);
    try {
        TFdOutBuffer buffer(fd);
        std::ostream out(&buffer);
        try {
            write(out);
            out.flush();
        } catch (...) {
            // A refused write makes the writer fail too: the refusal is the reason.
            if (buffer.Error() != 0)
                RaiseWriteFailure(target, resolved, buffer.Error());
            throw;
        }
        if (buffer.Error() != 0 || !out)
            RaiseWriteFailure(target, resolved, buffer.Error() != 0 ? buffer.Error() : EIO);
        // Permissions are best effort (not every file system keeps them); the
        // new contents reach the disk before they replace the old ones.
        [[maybe_unused]] const int chmodResult = ::fchmod(fd, newMode);
        if (::fsync(fd) != 0)
            RaiseWriteFailure(target, resolved, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        throw;
    }
    if (inPlace) {
        CopyOverInPlace(fd, tmpl, resolved, target,
                        mode ? std::optional<mode_t>(newMode) : std::nullopt);
        return;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tmpl.c_str());
        RaiseWriteFailure(target, resolved, error);
    }
    if (::rename(tmpl.c_str(), resolved.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmpl.c_str());
        RaiseWriteFailure(target, resolved, error);
    }
}

namespace {

std::string& ExecutableDirOverride() {
    static std::string folder;
    return folder;
}

std::string FallbackFolder() {
    return GetExecutableDir() + "temp/";
}

// The text lines of a file's contents, split at CR LF, LF or CR; a final line
// end opens no further line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace

void RegisterBuiltInFile(std::string_view name, std::string_view type, std::string_view bytes) {
    auto& registry = BuiltInRegistry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    registry.Files[{std::string(name), std::string(type)}] = bytes;
}

std::optional<std::string_view> FindBuiltInFile(std::string_view name, std::string_view type) {
    auto& registry = BuiltInRegistry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    const auto it = registry.Files.find(std::pair{std::string(name), std::string(type)});
    if (it == registry.Files.end())
        return std::nullopt;
    return it->second;
}

std::string BuiltInResourceName(std::string_view relativeName) {
    const std::string file = FilePart(relativeName);
    return file.substr(0, file.find('.'));
}

std::string BuiltInResourceType(std::string_view relativeName) {
    const std::string file = FilePart(relativeName);
    const auto dot = file.rfind('.');
    if (dot == std::string::npos)
        return {};
    return UpperCase(std::string_view(file).substr(dot + 1));
}

// ---- Private folders --------------------------------------------------------------

std::string GetHomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return WithTrailingSlash(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return WithTrailingSlash(found->pw_dir);
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return WithTrailingSlash(ec ? std::string("/tmp") : temp.string());
}

std::string GetUserConfigDir() {
    std::string base;
    // The XDG rules ignore a relative configuration home.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = GetHomeDir() + ".config";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return WithTrailingSlash(base) + "zelk-proto/";
}

std::string GetExecutableDir() {
    if (!ExecutableDirOverride().empty())
        return ExecutableDirOverride();
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return WithTrailingSlash(exe.parent_path().string());
}

void SetExecutableDirOverride(std::string folder) {
    ExecutableDirOverride() = folder.empty() ? std::string() : WithTrailingSlash(std::move(folder));
}

void ExtractPrivateFile(const std::string& relativeName, const std::string& targetPath,
                        bool extract) {
    if (!extract)
        return;
    const auto bytes =
        FindBuiltInFile(BuiltInResourceName(relativeName), BuiltInResourceType(relativeName));
    if (!bytes)
        throw Exception("A needed application resource is missing (" + relativeName + ")");
    // Private files are the user's alone, whatever the creation mask.
    WriteFileReplacing(targetPath, *bytes, 0600u);
}

namespace {

// The full path of a private file below baseFolder, written from its built-in
// copy when missing; the fallback folder when baseFolder cannot be created;
// nothing when neither can.
std::optional<std::string> ResolvePrivateFile(const std::string& baseFolder,
                                              const std::string& relativeName, bool extract) {
    std::string path = baseFolder + relativeName;
    if (!ForceFolder(FolderPart(path))) {
        path = FallbackFolder() + relativeName;
        if (!ForceFolder(FolderPart(path)))
            return std::nullopt;
    }
    if (!FileExists(path))
        ExtractPrivateFile(relativeName, path, extract);
    return path;
}

} // namespace

std::string GetPrivateFile(const std::string& relativeName, bool extract) {
    const std::string baseFolder = GetUserConfigDir() + ZelkVersionFolderName();
    if (FilePart(relativeName).empty())
        return FolderPart(baseFolder + relativeName);
    const std::optional<std::string> path = ResolvePrivateFile(baseFolder, relativeName, extract);
    if (!path)
        throw Exception("Unable to extract necessary file " + relativeName +
                        " from RES file, creation of %appdata% folders, and temp folders failed");
    return *path;
}

std::string GetGlobalPrivateFile(const std::string& relativeName, bool extract) {
    try {
        const std::string globalFolder = GetUserConfigDir() + "ZELK_Global/";
        if (relativeName.empty())
            return ForceFolder(globalFolder) ? globalFolder : FallbackFolder();
        if (FilePart(relativeName).empty())
            return FolderPart(globalFolder + relativeName);
        return ResolvePrivateFile(globalFolder, relativeName, extract).value_or(std::string());
    } catch (...) {
        return {};
    }
}

std::string MakePrivateFileExecutable(const std::string& relativeName, bool extract) {
    const std::string path = GetPrivateFile(relativeName, extract);
    if (!extract)
        return path;
    // Like "chmod +x": execute permission wherever reading is allowed.
    std::error_code ec;
    const fs::perms current = fs::status(path, ec).permissions();
    if (!ec) {
        fs::perms add = fs::perms::owner_exec;
        if ((current & fs::perms::group_read) != fs::perms::none)
            add |= fs::perms::group_exec;
        if ((current & fs::perms::others_read) != fs::perms::none)
            add |= fs::perms::others_exec;
        fs::permissions(path, add, fs::perm_options::add, ec);
    }
    if (ec)
        throw Exception("Unable to set executable file permissions for " + path);
    return path;
}

// ---- Identifiers and machine facts ----------------------------------------------

namespace {

std::string NewGuidText() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += Hex[bytes[i] >> 4];
        text += Hex[bytes[i] & 0x0F];
    }
    return text + "}";
}

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> Crc32Table = MakeCrc32Table();

} // namespace

std::string GetInstallationGuid() {
    try {
        const std::string folder = GetGlobalPrivateFile("", true);
        if (folder.empty())
            return {};
        const std::string path = folder + "guid.txt";
        if (!FileExists(path)) {
            const std::string guid = NewGuidText();
            WriteFileReplacing(path, guid + "\n", 0600u);
            return guid;
        }
        const auto lines = SplitLines(ReadFileAsString(path));
        return lines.empty() ? std::string() : lines.front();
    } catch (...) {
        return {};
    }
}

int GetNoOfProcessors(const std::string& cpuinfoPath) {
    try {
        std::ifstream in(cpuinfoPath, std::ios::binary);
        if (!in)
            return -1;
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad())
            return -1;
        const auto lines = SplitLines(text.str());
        int count = 0;
        for (const auto& line : lines)
            if (TrimmedView(line).empty())
                ++count;
        return count > 0 ? count : -1;
    } catch (...) {
        return -1;
    }
}

void UpdateCrc32(const void* buffer, std::uint32_t length, std::uint32_t& crc) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::uint32_t c = crc;
    for (std::uint32_t i = 0; i < length; ++i)
        c = Crc32Table[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    crc = c;
}

// ---- Options files and file names ----------------------------------------------

namespace {

// Applies a printf-like layout of %s conversions (with "-" and a width) to the
// arguments; other text is copied, "%%" gives "%".
std::string FormatStrings(const std::string& pattern, std::initializer_list<std::string> args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        const bool left = j < pattern.size() && pattern[j] == '-';
        if (left)
            ++j;
        std::size_t width = 0;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
            width = width * 10 + static_cast<std::size_t>(pattern[j++] - '0');
        if (j >= pattern.size() || pattern[j] != 's') {
            out += pattern.substr(i, j - i);
            i = j - 1;
            continue;
        }
        const std::string value = arg != args.end() ? *arg++ : std::string();
        const std::string pad(value.size() < width ? width - value.size() : 0, ' ');
        out += left ? value + pad : pad + value;
        i = j;
    }
    return out;
}

} // namespace

void WriteOptionsFileHeader(std::vector<std::string>& lines, const std::string& pattern) {
    const std::vector<std::string> header = {
        "; Please do not edit this file! If this file is modified, results are unpredictable.",
        "; Instead of modifying this file, simply create a new ZELK Analysis Options file by "
        "using the ZELK Prototyper.",
        "[ ZELKinfo ]", FormatStrings(pattern, {"ver", ZelkBuildText() + " Linux"})};
    lines.insert(lines.begin(), header.begin(), header.end());
}

std::string TempFastaFileName() {
    return std::string(SelectedDataFileName) + std::to_string(::getpid()) + ".fas";
}

std::string TempFastaFileName2() {
    return std::string(MuscleResultFileName) + std::to_string(::getpid()) + ".fas";
}

TPrivateTempFolder::TPrivateTempFolder() {
    std::error_code ec;
    std::string base;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/')
        base = tmp;
    else
        base = fs::temp_directory_path(ec).string();
    if (ec || base.empty())
        base = "/tmp";
    std::string tmpl = WithTrailingSlash(base) + "zelk-XXXXXX";
    // mkdtemp creates the folder with mode 0700.
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw Exception("Unable to create a temporary folder in " + base);
    FFolder = WithTrailingSlash(tmpl);
}

TPrivateTempFolder::~TPrivateTempFolder() {
    std::error_code ec;
    fs::remove_all(FFolder, ec);
}

std::string TPrivateTempFolder::CreateFile(const std::string& fileName,
                                           std::string_view bytes) const {
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string::npos)
        throw Exception("Invalid temporary file name: " + fileName);
    const std::string path = PathOf(fileName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Exception("Unable to create temporary file " + path);
    try {
        WriteAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw Exception("Unable to write file " + path);
    return path;
}

namespace {

// Splits a path into folder (with "/", or empty), base name and extension
// (from the last "." of the file name on).
struct TPathParts {
    std::string Folder, Base, Ext;
};

TPathParts SplitPath(const std::string& path) {
    TPathParts parts{FolderPart(path), FilePart(path), {}};
    if (const auto dot = parts.Base.rfind('.'); dot != std::string::npos) {
        parts.Ext = parts.Base.substr(dot);
        parts.Base.erase(dot);
    }
    return parts;
}

void CheckPathFolder(const std::string& path, const TPathParts& parts) {
    std::error_code ec;
    if (!fs::is_directory(parts.Folder.empty() ? std::string(".") : parts.Folder, ec))
        throw Exception(
            "Invalid file path provided to NextAvailableFileName().  Filename provided was: " +
            path);
}

} // namespace

std::string NextAvailableFileName(const std::string& path) {
    const TPathParts parts = SplitPath(path);
    CheckPathFolder(path, parts);
    if (!FileExists(path))
        return path;
    for (unsigned long n = 0;; ++n) {
        std::string candidate = parts.Folder + parts.Base + "-" + std::to_string(n) + parts.Ext;
        if (!FileExists(candidate))
            return candidate;
    }
}

std::string NextAvailableFileSuffix(const std::string& path) {
    const TPathParts parts = SplitPath(path);
    CheckPathFolder(path, parts);
    if (!FileExists(path))
        return {};
    for (unsigned long n = 0;; ++n)
        if (!FileExists(parts.Folder + parts.Base + std::to_string(n) + parts.Ext))
            return std::to_string(n);
}

// ---- Data-type captions -----------------------------------------------------------

namespace {
constexpr const char* CaptionNucleotide = "Nucleotide (Non-coding)";
constexpr const char* CaptionCoding = "Nucleotide(Coding)";
constexpr const char* CaptionProtein = "Amino Acid";
constexpr const char* CaptionDistance = "Distance Matrix (Zelk format)";
} // namespace

std::string DataTypeCaption(TSnTokenCode token) {
    switch (token) {
    case snNucleotide:
        return CaptionNucleotide;
    case snCoding:
        return CaptionCoding;
    case snProtein:
        return CaptionProtein;
    case snDistance:
        return CaptionDistance;
    default:
        return {};
    }
}

TSnTokenCode DataTypeFromCaption(const std::string& caption) {
    if (caption == CaptionNucleotide || caption == CaptionCoding)
        return snNucleotide;
    if (caption == CaptionProtein)
        return snProtein;
    if (caption == CaptionDistance)
        return snDistance;
    const std::string lower = LowerCase(caption);
    if (lower == "dna" || lower == "rna" || lower == "nucleotide" || lower == "snnucleotide")
        return snNucleotide;
    if (lower == "protein" || lower == "snprotein")
        return snProtein;
    if (lower == "distance" || lower == "sndistance")
        return snDistance;
    return snNoToken;
}

TSnTokenCode DataTypeFromIdentifier(const std::string& identifier) {
    for (const TSnTokenCode token : {snNucleotide, snCoding, snProtein, snDistance})
        if (identifier == EnumToName(token))
            return token;
    return snNoToken;
}

// ---- Files and folders -------------------------------------------------------------

bool HasExtension(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

void FindFiles(const std::string& folder, int attributes, std::vector<std::string>& list,
               bool recursive) {
    const std::string base = WithTrailingSlash(folder);
    std::vector<std::pair<std::string, bool>> entries; // name, is a folder
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        entries.emplace_back(it->path().filename().string(), it->is_directory(statusError));
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> subFolders;
    for (const auto& [name, isFolder] : entries) {
        if (name == "." || name == "..")
            continue;
        if (isFolder && (attributes & faDirectory) == 0)
            continue;
        if (isFolder && name.find('.') == std::string::npos) {
            // A real folder, not a link to one, so that a link loop cannot recurse forever.
            std::error_code linkError;
            if (recursive && !fs::is_symlink(base + name, linkError))
                subFolders.push_back(base + name + "/");
            continue;
        }
        list.push_back(base + name);
    }
    for (const auto& sub : subFolders)
        FindFiles(sub, attributes, list, recursive);
}

std::string ReadFileAsString(const std::string& path, bool processEvents) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    constexpr std::size_t BlockSize = 262144;
    std::string text;
    std::vector<char> block(BlockSize);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = in.gcount();
        if (got <= 0)
            break;
        text.append(block.data(), static_cast<std::size_t>(got));
        if (processEvents && in)
            ZelkUI().ProcessMessages();
    }
    return text;
}

namespace {
constexpr std::array<std::string_view, 9> SequenceFileExtensions = {
    ".fas", ".fst", ".fta", ".fsa", ".fasta", ".zlk", ".zdsx", ".zelk", ".zas"};
constexpr std::array<std::string_view, 6> TreeFileExtensions = {".nwk", ".tre", ".dnd",
                                                                ".ph",  ".phb", ".newick"};

template <std::size_t N>
bool InList(const std::array<std::string_view, N>& list, const std::string& extension) {
    const std::string lower = LowerCase(extension);
    return std::find(list.begin(), list.end(), lower) != list.end();
}
} // namespace

bool IsSequenceFileExtension(const std::string& extension) {
    return InList(SequenceFileExtensions, extension);
}

bool IsTreeFileExtension(const std::string& extension) {
    return InList(TreeFileExtensions, extension);
}

namespace {

struct TOwnFileKind {
    std::string_view Extension;
    std::string_view Name;
};

// The kinds of file the program reads or writes that the system's list of
// types does not know: its own formats, and the sequence formats of the field
// that its readers, importer and exports take (tree files are those of
// IsTreeFileExtension).
constexpr TOwnFileKind OwnFileKinds[] = {
    {".zao", "ZELK Analysis Options file"},
    {".zlk", "ZELK file"},
    {".zelk", "ZELK file"},
    {".zdsx", "ZELK Session file"},
    {".zas", "Alignment session file"},
    {".fas", "Fasta file"},
    {".fasta", "Fasta file"},
    {".fst", "Fasta file"},
    {".fsta", "Fasta file"},
    {".fsa", "Fasta file"},
    {".fta", "Fasta file"},
    {".faa", "Fasta file"},
    {".fa", "Fasta file"},
    {".nex", "NEXUS file"},
    {".nexus", "NEXUS file"},
    {".nexorg", "NEXUS file"},
    {".phy", "PHYLIP file"},
    {".phylip", "PHYLIP file"},
    {".phylip2", "PHYLIP file"},
    {".aln", "CLUSTAL file"},
    {".gcg", "GCG file"},
    {".pir", "PIR file"},
    {".nbrf", "NBRF file"},
    {".nbr", "NBRF file"},
    {".msf", "MSF file"},
    {".ig", "IG file"},
};

} // namespace

std::string OwnFileKindName(const std::string& fileName) {
    const std::string_view name = std::string_view(fileName).substr(fileName.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string extension = LowerCase(name.substr(dot));
    if (IsTreeFileExtension(extension))
        return "Newick tree file";
    for (const TOwnFileKind& kind : OwnFileKinds)
        if (kind.Extension == extension)
            return std::string(kind.Name);
    return {};
}

} // namespace zelk
