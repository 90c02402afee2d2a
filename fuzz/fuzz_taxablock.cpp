// Reads arbitrary bytes as a taxa block and as a domain list: either the read
// succeeds or it is refused, never a crash or an allocation beyond the input.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/MDomainInfo.h"
#include "core/MOtuInfo.h"
#include "core/ZelkUtils_NV.h"

using namespace zelk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(bytes);
        TAllOtuInfo taxa;
        try {
            taxa.ReadFromStream(in, false);
        } catch (const Exception&) {
        }
    }
    {
        std::istringstream in(bytes);
        TAllDomainInfo domains;
        try {
            domains.ReadFromStream(in);
        } catch (const Exception&) {
        }
    }
    return 0;
}
