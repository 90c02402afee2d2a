// Pre-scans arbitrary bytes as the header of a text data file: the scan never
// crashes or hangs, gives one character for each symbol, and finds a data
// type only where a "!Format" line declares one.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datafiles/MOpenDataFile.h"
#include "fuzz/FuzzSession.h"

using namespace zelk;

namespace {
std::string Folder;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Folder = fuzzsupport::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = Folder + "in.zelk";
    fuzzsupport::WriteBytes(path, bytes);
    std::string dataType, identical, missing, gap;
    bool found = false;
    ScanTextDataHeader(path, dataType, identical, missing, gap, found);
    if (identical.size() != 1 || missing.size() != 1 || gap.size() != 1)
        std::abort();
    if (found) {
        std::string lower = bytes;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (dataType == "nil" || lower.find("!format") == std::string::npos)
            std::abort();
    }
    return 0;
}
