// Shared set-up of the reader fuzz targets: the keyword list the readers load,
// written once to a temporary file.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace zelk;

namespace fuzzsupport {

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

// Writes a keyword list (the built-in one by default) to a temporary file
// whose name is removed at once, and answers a path that reaches it through
// the descriptor kept open for the run, so no file is left behind.
inline std::string WriteKeywordsFile(const char* text = Keywords) {
    char name[] = "/tmp/zelk-fuzz-keywords-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        std::abort();
    ::unlink(name);
    const std::string bytes(text);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace fuzzsupport
