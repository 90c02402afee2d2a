// Converts arbitrary lines in each foreign alignment format (the first byte
// picks the format): either the conversion fails with its message or every
// pair's name is a cleaned name and the title line holds one ";" at its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ZelkUtils_Text.h"
#include "datafiles/MFormatConvertToZelk.h"
#include "fuzz/FuzzSession.h"

using namespace zelk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::InstallSilentUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto format = static_cast<TImportFormatType>(data[0] % 11);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> lines = SplitAtChar(text, '\n', false);
    TFormatConvertToZelk c("fuzz;name!.x");
    const std::vector<std::string>* out = c.ConvertLines(lines, format);
    if (!out)
        return 0;
    if (out->size() < 3 || (*out)[1] != "!Title fuzz_name_.x;")
        std::abort();
    for (const std::string& pair : c.Pairs()) {
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos)
            std::abort();
        const std::string name = pair.substr(0, eq);
        if (name.find_first_of("# \t") != std::string::npos)
            std::abort();
        if (c.PairValue(name) != pair.substr(eq + 1))
            std::abort();
    }
    return 0;
}
