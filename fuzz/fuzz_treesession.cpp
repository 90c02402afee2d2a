// Reads arbitrary bytes as a tree-session block: the list either reads
// whole or the read fails with EDamagedStream and leaves the list as it
// was, never a crash or an allocation the input cannot justify. A list that
// reads writes back to bytes that read as the same names and trees.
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
    // Names are kept byte for byte: what was read writes and reads again
    // as the same list.
    std::ostringstream out;
    try {
        list.WriteToFile(out);
    } catch (const Exception&) {
        return 0; // e.g. information lines that join to more than a string holds
    }
    std::istringstream again(out.str());
    TTreeList back;
    back.ReadFromFile(again, 606);
    if (back.OTUNames != list.OTUNames || back.NoOfTrees() != list.NoOfTrees())
        std::abort();
    return 0;
}
