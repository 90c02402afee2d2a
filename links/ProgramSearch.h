// Where the links' programs come from: the system's own programs, an
// absolute path configured by the caller, else the name on PATH, never a file
// in the private folder or a temporary folder; and their version, read from
// a probe run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

// An external program as found: its path and its version text.
struct TProgramInfo {
    std::string Path;
    std::string Version; // the first line of its version probe
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
};
// True when the path (absolute, as it stands) lies in a folder that programs
// are never run from: the private folder or a temporary folder.
bool IsInForbiddenProgramFolder(const std::string& path);
// The program: the configured absolute path when given, else the name on
// PATH; nullopt when there is none, it is not an executable regular file, or
// it lies in the private folder or a temporary folder.
std::optional<std::string> FindProgram(const std::string& name, const std::string& configured);
// Runs the program with the probe's arguments (stopped after 20 s) and reads
// its version (the first "major.minor" after the program's name); nullopt
// when it does not run.
std::optional<TProgramInfo> ProbeProgram(const std::string& path,
                                         const std::vector<std::string>& probeArgs);
// FindProgram, then ProbeProgram.
std::optional<TProgramInfo> FindAndProbe(const std::string& name, const std::string& configured,
                                         const std::vector<std::string>& probeArgs);

} // namespace zelk
