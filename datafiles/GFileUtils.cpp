/*
 * Finds free file names, locates the home folder and walks folder trees. The free name functions
 * probe the disk and return a name that did not exist at that moment; they create no file, so the
 * name is not reserved. The walks use error codes instead of exceptions and stop at the first
 * error that ends the iteration, keeping what was gathered until then. Symbolic links are not
 * followed into folders, so a link cannot lead a walk in circles.
 */
#include "datafiles/GFileUtils.h"

#include <cstdlib>
#include <system_error>

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as a
    // taken name.
    return fs::exists(fs::symlink_status(path, ec));
}

std::string Join(const std::string& folder, const std::string& name) {
    // Avoids a double slash, as for the root folder "/".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// folder/name, then the stem without its counter and "(0)", "(1)", ... while taken.
std::string WithFreeCounter(const std::string& folder, const std::string& name) {
    std::string path = Join(folder, name);
    if (!Exists(path))
        return path;
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place does not start an extension: a taken ".profile" becomes ".profile(0)",
    // while "a.tar.gz" becomes "a.tar(0).gz".
    const bool hasExt = dot != std::string::npos && dot > 0;
    std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    // Keeps counters from piling up: a taken "notes(3).txt" is tried as "notes(0).txt", then
    // "notes(1).txt", not as "notes(3)(0).txt".
    RemoveCounterSuffix(stem);
    for (std::int64_t counter = 0;; ++counter) {
        std::string counted = stem;
        counted += '(';
        counted += std::to_string(counter);
        counted += ')';
        counted += ext;
        path = Join(folder, counted);
        if (!Exists(path))
            return path;
    }
}

} // namespace

bool GetHomeFolder(std::string& path) {
    const char* home = std::getenv("HOME");
    path = home ? home : "";
    std::error_code ec;
    // create_directories is tried when the folder is missing. Failure, or an unset or empty HOME,
    // throws, so the function never returns false.
    if (path.empty() || (!fs::is_directory(path, ec) && !fs::create_directories(path, ec)))
        throw Exception("cannot find the users home directory");
    return true;
}

std::string HomeFolder() {
    std::string path;
    GetHomeFolder(path);
    return path;
}

// The argument goes in as a bare file name and comes out as a full path in the home folder.
void HomeFileName(std::string& name) {
    name = WithFreeCounter(HomeFolder(), name);
}

void FreeFileName(std::string& result, const std::string& folder, const std::string& name) {
    result = WithFreeCounter(folder, name);
}

bool FreeNameInFolder(std::string& result, const std::string& folder, const std::string& name,
                      std::int32_t maxTries) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        fs::create_directories(folder, ec);
    result = Join(folder, name);
    // The counter goes in front of the name and starts at 2. With maxTries 3, "a.txt", "(2)a.txt"
    // and "(3)a.txt" are tried; if all are taken the result is false and holds the last one. A
    // limit below 2 tries just the plain name.
    for (std::int32_t n = 2; Exists(result); ++n) {
        if (n > maxTries)
            return false;
        std::string counted = "(";
        counted += std::to_string(n);
        counted += ')';
        counted += name;
        result = Join(folder, counted);
    }
    return true;
}

void RemoveCounterSuffix(std::string& name) {
    if (name.empty() || name.back() != ')')
        return;
    // Cuts from the last opening bracket without looking at what is inside; HasCounterSuffix is
    // the test for digits.
    const std::size_t open = name.find_last_of('(');
    if (open != std::string::npos)
        name.erase(open);
}

bool HasCounterSuffix(const std::string& name) {
    if (name.empty() || name.back() != ')')
        return false;
    const std::size_t open = name.find_last_of('(');
    // Demands at least one character between the brackets: "a(1)" passes with 3 > 3 being false,
    // "a()" fails with 3 > 2.
    if (open == std::string::npos || open + 2 > name.size() - 1)
        return false;
    for (std::size_t i = open + 1; i + 1 < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

bool GetFolderDate(const std::string& folder, fs::file_time_type& date) {
    std::error_code ec;
    const fs::path path(folder);
    // The folder itself may not be a link, while its parent may be reached through one. A bare
    // name has an empty parent path and so gives false.
    if (!fs::is_directory(fs::symlink_status(path, ec)) ||
        !fs::is_directory(path.parent_path(), ec))
        return false;
    date = fs::last_write_time(path, ec);
    return !ec;
}

std::int32_t CountFolderEntries(const std::string& folder) {
    std::int32_t count = 0;
    std::error_code ec;
    // Counts files, folders and links at every depth, but not the folder itself. A folder that
    // cannot be opened gives 0.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
    std::vector<std::string> folders;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            folders.push_back(it->path().string());
    return folders;
}

// Appends to the list without clearing it, so several folders can be gathered in one list. Links
// to files are left out.
bool ListFiles(const std::string& folder, std::vector<std::string>& list, bool recurse) {
    std::error_code ec;
    if (recurse) {
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec) && !it->is_symlink(ec))
                list.push_back(it->path().string());
    } else {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && !it->is_symlink(ec))
                list.push_back(it->path().string());
    }
    return true;
}

bool ScanFolder(const std::string& folder, fs::file_time_type& newest, std::int32_t& fileCount,
                std::int32_t& folderCount, bool recurse, bool includeHidden) {
    // Stays at this minimum when no file is counted, so callers should look at fileCount before
    // using the date.
    newest = fs::file_time_type::min();
    fileCount = 0;
    folderCount = 0;
    std::error_code ec;
    const auto visit = [&](const fs::directory_entry& e) {
        // The status of the entry itself is taken, so links are neither files nor folders here and
        // are not counted.
        const fs::file_status s = e.symlink_status(ec);
        if (fs::is_directory(s)) {
            ++folderCount;
            return;
        }
        if (!fs::is_regular_file(s))
            return;
        const std::string name = e.path().filename().string();
        // Comes after the folder branch, so includeHidden affects files alone: folders with a
        // leading dot are still counted, and entered when recursing.
        if (!includeHidden && !name.empty() && name.front() == '.')
            return;
        ++fileCount;
        const auto time = e.last_write_time(ec);
        if (!ec && time > newest)
            newest = time;
    };
    if (recurse) {
        fs::recursive_directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec))
            visit(*it);
    } else {
        fs::directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec))
            visit(*it);
    }
    return !ec;
}

bool SameFileName(const std::string& a, const std::string& b) {
    // Compares byte by byte: case matters, and two spellings of one path count as different.
    return a == b;
}

} // namespace zelk
