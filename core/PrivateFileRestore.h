// The program's own files in the private folder that it also carries built
// in (the keyword list, the code tables, the settings files, the aligner
// option sets): a copy that cannot be used as it stands is written anew from
// the built-in copy and read again, and what was wrong is told once.
#pragma once

#include <functional>
#include <string>

namespace zelk {

// Whether ReadPrivateFileRestoring shows what it mended (ReportPrivateFileOnce).
enum TPrivateFileReport { pfSilent, pfReportRestored };

// Runs read, which reads path and raises an Exception naming the file and
// what is wrong with it (no regular file, too large, UTF-16, damaged). When
// it raises, path is written anew from relativeName's built-in copy
// (ExtractPrivateFile) and read runs again. Answers an empty text when the
// file was read as it stood, else read's message followed by "ZELK has
// written the file anew from its built-in copy." (shown once with
// pfReportRestored). Raises an Exception with read's first message followed
// by why when the file cannot be written anew or the built-in copy does not
// read either (the caller tells it).
std::string ReadPrivateFileRestoring(const std::string& relativeName, const std::string& path,
                                     const std::function<void()>& read,
                                     TPrivateFileReport report = pfSilent);

// Shows such a message as a warning, once per run: the same text again shows
// nothing. Empty texts show nothing.
void ReportPrivateFileOnce(const std::string& message);

} // namespace zelk
