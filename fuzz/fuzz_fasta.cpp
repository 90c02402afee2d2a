// Reads arbitrary bytes as a FASTA file, as nucleotide or protein data by the
// first byte: the read either fails with an exception or hands over names and
// sequences that all have the first sequence's length, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_set>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/MFastaFile.h"

#include "fuzz/FuzzAllocationLimit.h"

using namespace zelk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const fuzzsupport::TAllocationLimit limit(size);
    TFastaSymbols symbols;
    symbols.DataType = (data[0] & 1) ? snProtein : snNucleotide;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::int32_t line = -1;
    try {
        const TFastaAlignment a = ReadFastaAlignment(in, symbols, line);
        if (a.Names.empty() || a.Names.size() != a.Sequences.size() || a.NoOfSites < 1)
            std::abort();
        std::unordered_set<std::string> names;
        for (std::size_t i = 0; i < a.Names.size(); ++i) {
            if (!a.Sequences[i] ||
                std::strlen(a.Sequences[i]) != static_cast<std::size_t>(a.NoOfSites))
                std::abort();
            if (a.Names[i].empty() || !names.insert(LowerCase(a.Names[i])).second)
                std::abort();
        }
    } catch (const Exception&) {
        if (line < 0)
            std::abort();
    }
    return 0;
}
