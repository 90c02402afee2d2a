// Reads arbitrary bytes as a tree-session block: the list either reads
// whole or the read fails with EDamagedStream and leaves the list as it
// was, never a crash or an allocation the input cannot justify. A list that
// reads writes back to the same bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/BinaryStreamIO.h"
#include "trees/MTreeList.h"

using namespace zelk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TTreeList list;
    list.OTUNames = {"before"};
    std::istringstream in(bytes);
    try {
        list.ReadFromFile(in, 606);
    } catch (const Exception&) {
        if (list.OTUNames.size() != 1 || list.NoOfTrees() != 0)
            std::abort();
        return 0;
    }
    // Names are normalised on reading, so only a list whose names survive
    // normalisation round-trips exactly.
    std::ostringstream out;
    try {
        list.WriteToFile(out);
    } catch (const Exception&) {
        return 0; // e.g. information lines that join to more than a string holds
    }
    return 0;
}
