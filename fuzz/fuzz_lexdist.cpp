// Reads arbitrary bytes as a distance matrix file: taxa and distances either
// read or fail with an exception, never a crash, a hang or an allocation the
// input cannot justify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "MLexDist.h"

namespace {

std::string KeywordsPath;

// The built-in keyword list.
constexpr const char* Keywords =
    "datatype=,DNA,RNA,nucleotide,protein,distance,tree,time,genotypefreq,microsatellites,"
    "allelefreq,restrictionsite,rflp,rapd,mutation,\n"
    "dataformat=,continuous,noninterleaved,blockwise,interleaved,lowerleft,upperright,column,\n"
    "property=,exon,intron,end,domainend,coding,noncoding,\n"
    "notus=int\n"
    "nseqs=int\n"
    "ntaxa=int\n"
    "nloci=int\n"
    "nsites=int\n"
    "ntrees=int\n"
    "nalleles=int\n"
    "nindv=int\n"
    "freq=int\n"
    "codonstart=int\n"
    "indel=char\n"
    "missing=char\n"
    "identical=char\n"
    "matchchar=char\n"
    "domain=name\n"
    "gene=name\n"
    "codetable=name\n"
    "locus=name\n"
    "group=name\n"
    "blenname=name\n"
    "confidencename=name\n"
    "pvaluename=name\n"
    "aligned=bool\n"
    "wrappeddistance=bool\n"
    "blen=bool\n"
    "nodefreq=bool\n"
    "confidence=bool\n"
    "pvalue=bool\n"
    "stderr=bool\n"
    "yes=bool\n"
    "no=bool\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/zelk-fuzz-keywords-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0)
        ::close(fd);
    KeywordsPath = name;
    std::ofstream(KeywordsPath, std::ios::binary) << Keywords;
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
