// Reads arbitrary bytes as a comma- or tab-separated file (the first byte
// picks the separator and whether a header record is skipped): every record
// is read or the file is refused with an exception, never a crash or a hang,
// and the values never hold more bytes than the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ZelkUtils_NV.h"
#include "datafiles/WpsCsvParser.h"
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
    if (size == 0)
        return 0;
    const std::string path = Folder + "in.csv";
    fuzzsupport::WriteBytes(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    TwpsCsvParser parser;
    parser.SetSeparatorType((data[0] & 1) ? vsTab : vsComma);
    parser.SetSkipFirstLine((data[0] & 2) != 0);
    std::size_t bytes = 0;
    try {
        parser.OpenFile(path);
        while (parser.ReadNextLine())
            for (const std::string& value : parser.Values())
                bytes += value.size();
    } catch (const Exception&) {
    }
    if (bytes > size)
        std::abort();
    return 0;
}
