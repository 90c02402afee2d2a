// Reads arbitrary bytes as a sequence data file: header, sequences, genes,
// domains and marks either read or fail with an exception, never a crash or
// a hang; what a successful read hands over is complete and consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "MLexSeq.h"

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

// Accepts every count mismatch, so the read goes on past the questions.
class TYesCallbacks : public IReaderCallbacks {
public:
    TModalResult AskQuestion(const std::string&, TMsgDlgButtons, TModalResult) override {
        return mrYes;
    }
};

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
    TYesCallbacks callbacks;
    TLexSeq r(callbacks);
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
    // A successful read hands over a sequence of NoOfSites for every taxon.
    for (std::int32_t i = 0; i < r.NoOfOtus(); ++i) {
        const auto s = r.GetSequence(i);
        if (std::string(s.get()).size() != static_cast<std::size_t>(r.NoOfSites()))
            std::abort();
        (void)r.OtuName(i);
        (void)r.OtuGroup(i);
    }
    r.BuildSiteDomainMarks();
    const auto domains = r.TakeAllDomainInfo();
    const auto marks = r.TakeAllSiteDomainMark();
    if (!domains || !marks || marks->NoOfSites() != r.NoOfSites())
        std::abort();
    return 0;
}
