// Reads arbitrary bytes as a distance matrix file: taxa and distances either
// read or fail with an exception, never a crash, a hang or an allocation the
// input cannot justify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "datafiles/MLexDist.h"
#include "fuzz/FuzzKeywords.h"

using namespace zelk;

namespace {

std::string KeywordsPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KeywordsPath = fuzzsupport::WriteKeywordsFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TLexDist r;
    try {
        r.LoadKeywords(KeywordsPath);
        r.OpenStream("fuzz.zlk", std::make_unique<std::istringstream>(bytes));
        r.ReadHeader();
        r.ReadData();
    } catch (const Exception&) {
        (void)r.ErrorLine();
        (void)r.ErrorColumn();
        return 0;
    }
    // Every pair of a successful read is there, symmetric, 0 on the diagonal.
    const std::int32_t n = r.NoOfOtus();
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j <= i; ++j) {
            const double d = r.GetDistance(i, j);
            if (d != r.GetDistance(j, i) || (i == j && d != 0.0))
                std::abort();
        }
    return 0;
}
