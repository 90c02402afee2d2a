// Folder and file-name helpers: the home folder, free names with a counter in
// parentheses, and folder listings and counts. Scans never follow symbolic
// links: a link is counted as the entry it is, never entered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk {

// HOME, created with its parents when missing; raises "cannot find the users
// home directory" when that fails. Returns true.
bool GetHomeFolder(std::string& path);
std::string HomeFolder();

// HOME + "/" + name; while that file exists, the name's stem loses a trailing
// "(n)" and gets "(0)", "(1)", ... before its extension.
void HomeFileName(std::string& name);
// folder + "/" + name (one "/" between them), with the same counter scheme.
void FreeFileName(std::string& result, const std::string& folder, const std::string& name);
// Creates the folder when missing; then folder/name, folder/(2)name,
// folder/(3)name, ... up to maxTries: true with the first that does not exist.
bool FreeNameInFolder(std::string& result, const std::string& folder, const std::string& name,
                      std::int32_t maxTries);

// When the name ends with ")", everything from the last "(" goes.
void RemoveCounterSuffix(std::string& name);
// The name ends with ")" and the text between the last "(" and it is an integer.
bool HasCounterSuffix(const std::string& name);

// The folder's modification time; false when the folder or its parent does
// not exist.
bool GetFolderDate(const std::string& folder, std::filesystem::file_time_type& date);
// Entries below the folder, recursively (files, folders and links).
std::int32_t CountFolderEntries(const std::string& folder);
// Every folder below the folder, recursively, as full paths.
std::vector<std::string> ListSubfolders(const std::string& folder);
// Adds the folder's files (full paths), descending into subfolders when asked.
bool ListFiles(const std::string& folder, std::vector<std::string>& list, bool recurse);
// Counts files (names starting with "." only when asked) and subfolders and
// finds the newest file time; false after any error.
bool ScanFolder(const std::string& folder, std::filesystem::file_time_type& newest,
                std::int32_t& fileCount, std::int32_t& folderCount, bool recurse,
                bool includeHidden);
bool SameFileName(const std::string& a, const std::string& b);

} // namespace zelk
