// Reads arbitrary bytes as a FASTA file, as nucleotide or protein data by the
// first byte: the read either fails with an exception or hands over names and
// sequences that all have the first sequence's length, never a crash or a hang;
// read again in small chunks on two threads, it gives the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/MFastaFile.h"

#include "fuzz/FuzzAllocationLimit.h"

using namespace zelk;

namespace {

// What a read gave: the data, or the message and the error line.
struct TOutcome {
    bool Read = false;
    std::vector<std::string> Names, Rows;
    std::string Message;
    std::int32_t Line = -1;
    bool operator==(const TOutcome&) const = default;
};

TOutcome ReadWith(std::istream& in, const TFastaSymbols& symbols, const TParallelReading& reading) {
    TOutcome o;
    try {
        const TFastaAlignment a =
            ReadFastaAlignment(in, symbols, o.Line, HeadlessReaderCallbacks(), reading);
        if (a.Names.empty() || a.Names.size() != a.Sequences.size() || a.NoOfSites < 1)
            std::abort();
        std::unordered_set<std::string> names;
        for (std::size_t i = 0; i < a.Names.size(); ++i) {
            if (!a.Sequences[i] ||
                std::strlen(a.Sequences[i]) != static_cast<std::size_t>(a.NoOfSites))
                std::abort();
            if (a.Names[i].empty() || !names.insert(LowerCase(a.Names[i])).second)
                std::abort();
            o.Rows.emplace_back(a.Sequence(i));
        }
        o.Read = true;
        o.Line = -1;
        o.Names = a.Names;
    } catch (const Exception& e) {
        if (o.Line < 0)
            std::abort();
        o.Message = e.Message();
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const fuzzsupport::TAllocationLimit limit(size);
    TFastaSymbols symbols;
    symbols.DataType = (data[0] & 1) ? snProtein : snNucleotide;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::istringstream in(text);
    const TOutcome once = ReadWith(in, symbols, TParallelReading{});
    // The same bytes read in chunks on two threads (chunk and window sizes
    // from the first byte) give the same data or the same failure.
    TParallelReading chunks;
    chunks.Threads = 2;
    chunks.MinBytes = 0;
    // Chunks of at least 16 bytes keep their records within the allocation limit.
    chunks.ChunkBytes = 16 + (data[0] >> 1) % 61;
    chunks.WindowBytes = 3 + (data[0] >> 3);
    const auto bytes = OpenInputBytes(text);
    if (!(ReadWith(*bytes, symbols, chunks) == once))
        std::abort();
    return 0;
}
