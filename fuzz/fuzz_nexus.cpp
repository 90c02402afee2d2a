// Reads arbitrary bytes as a NEXUS file: Parse either fails (false or an
// exception) or gives blocks whose CHARACTERS matrices hold NCHAR characters
// per taxon; the dumps and the tree questions never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "core/ZelkUtils_NV.h"
#include "datafiles/NexusFile.h"

#include "fuzz/FuzzAllocationLimit.h"

using namespace zelk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TNexusFile file;
    bool ok = false;
    try {
        // Reading is checked; the diagnostic dumps below are not.
        const fuzzsupport::TAllocationLimit limit(size);
        file.SetFileName("fuzz.nex");
        file.SetStream(std::make_unique<std::istringstream>(
            std::string(reinterpret_cast<const char*>(data), size)));
        ok = file.Parse();
    } catch (const Exception&) {
        return 0;
    }
    (void)file.DumpTokens();
    (void)file.Dump();
    if (!ok)
        return 0;
    for (std::int32_t i = 0; i < file.CharactersBlockCount(); ++i) {
        const TCharactersBlock& b = file.CharactersBlock(i);
        if (b.Labels().size() != b.Sequences().size() || b.NumSites() < 1)
            std::abort();
        for (const std::string& s : b.Sequences())
            if (s.size() != static_cast<std::size_t>(b.NumSites()))
                std::abort();
    }
    try {
        (void)file.TreeNames();
        for (std::int32_t t = 0; t < file.TotalNumTrees() && t < 8; ++t) {
            file.SetCurrentTree(t);
            (void)file.CurrentNewick();
        }
    } catch (const Exception&) {
    }
    return 0;
}
