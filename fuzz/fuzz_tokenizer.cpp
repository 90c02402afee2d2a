// Reads arbitrary bytes as a text data file: the header, Format pairs and taxon
// labels either read or fail with a parse error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "datafiles/MTokenizer.h"
#include "fuzz/FuzzKeywords.h"

using namespace zelk;

namespace {

std::string KeywordsPath;

// A keyword list with every kind of value.
constexpr const char* TokenizerKeywords = "datatype=,DNA,RNA,nucleotide,protein,distance,\n"
                                          "dataformat=,interleaved,lowerleft,\n"
                                          "nseqs=int\nnsites=int\nntaxa=int\n"
                                          "indel=char\nmissing=char\nidentical=char\n"
                                          "codetable=name\ndomain=name\n"
                                          "aligned=bool\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KeywordsPath = fuzzsupport::WriteKeywordsFile(TokenizerKeywords);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TTokenizer t;
    try {
        t.LoadKeywords(KeywordsPath);
        t.OpenStream("fuzz.zlk", std::make_unique<std::istringstream>(bytes));
        t.ReadHeader();
        // Every token consumes input, so this ends with the data.
        for (;;) {
            const char tok = t.NextTokenSkipComments();
            if (tok == TTokenizer::toEOF)
                break;
            if (tok == '#')
                t.ReadOtuName();
            else if (tok == TTokenizer::toSymbol && TTokenizer::IsFloatText(t.TokenText()))
                (void)t.TokenAsFloat();
        }
    } catch (const Exception&) {
        (void)t.ErrorLine();
        (void)t.ErrorColumn();
    }
    return 0;
}
