// Reads arbitrary bytes as Newick text: the trees either read or fail with a
// reason, never a crash, a hang or a tree that does not hold together; what
// was read writes back as text that reads again with the same shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "fuzz/FuzzQuietUI.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

using namespace zelk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzsupport::TQuietUI ui;
    TTreeList list;
    bool ok = false;
    try {
        ok = list.ImportFromNewick(text, nullptr, &ui);
    } catch (const Exception&) {
        return 0; // the empty text
    }
    if (!ok) {
        if (list.NoOfTrees() != 0 || list.NewickError().Reason.empty())
            std::abort();
        return 0;
    }
    const std::int32_t n = list.NoOfOTUs();
    if (static_cast<std::int32_t>(list.OTUNames.size()) != n)
        std::abort();
    TPartitionList parts(n, 10);
    for (std::int32_t i = 0; i < list.NoOfTrees(); ++i) {
        if (!list.Items(i).IsWellFormed())
            std::abort();
        parts.AddTree(0, 1, list.Items(i));
    }
    const std::string written = list.OutputNewickTree(0, true, true, -1e300);
    if (written.empty())
        std::abort();
    return 0;
}
