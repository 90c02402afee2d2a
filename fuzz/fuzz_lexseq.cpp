// Reads arbitrary bytes as a sequence data file: header, sequences, genes,
// domains and marks either read or fail with an exception, never a crash or
// a hang; what a successful read hands over is complete and consistent, and
// a read in small chunks on two threads gives the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/TInputFile.h"
#include "datafiles/MLexSeq.h"
#include "fuzz/FuzzKeywords.h"

using namespace zelk;

namespace {

std::string KeywordsPath;

// Accepts every count mismatch, so the read goes on past the questions.
class TYesCallbacks : public IReaderCallbacks {
public:
    TModalResult AskQuestion(const std::string&, TMsgDlgButtons, TModalResult) override {
        return mrYes;
    }
};

// What a read gave: every taxon's name, group and sequence, the domains and
// marks, or the failure's message, line and column.
std::vector<std::string> ReadWith(const std::string& bytes, bool inChunks) {
    TYesCallbacks callbacks;
    TLexSeq r(callbacks);
    TParallelReading reading;
    if (inChunks) {
        reading.Threads = 2;
        reading.MinBytes = 0;
        reading.ChunkBytes = 1 + static_cast<std::int64_t>(bytes.size() % 53);
        reading.WindowBytes = 3 + bytes.size() % 29;
    }
    r.SetParallelReading(reading);
    std::vector<std::string> out;
    try {
        r.LoadKeywords(KeywordsPath);
        r.OpenStream("fuzz.zlk", inChunks ? OpenInputBytes(bytes)
                                          : std::make_unique<std::istringstream>(bytes));
        r.ReadHeader();
        r.ReadData();
    } catch (const Exception& e) {
        return {e.Message(), std::to_string(r.ErrorLine()), std::to_string(r.ErrorColumn())};
    }
    // A successful read hands over a sequence of NoOfSites for every taxon.
    out.push_back("read " + std::to_string(r.NoOfOtus()) + " " + std::to_string(r.NoOfSites()));
    for (std::int32_t i = 0; i < r.NoOfOtus(); ++i) {
        const auto s = r.GetSequence(i);
        if (std::string(s.get()).size() != static_cast<std::size_t>(r.NoOfSites()))
            std::abort();
        out.push_back(r.OtuName(i) + "{" + r.OtuGroup(i) + "}" + s.get());
    }
    r.BuildSiteDomainMarks();
    const auto domains = r.TakeAllDomainInfo();
    const auto marks = r.TakeAllSiteDomainMark();
    if (!domains || !marks || marks->NoOfSites() != r.NoOfSites())
        std::abort();
    for (std::int32_t k = 0; k < domains->Count(); ++k)
        out.push_back(domains->Items(k)->Name + " " + std::to_string(domains->Items(k)->FromSite) +
                      " " + std::to_string(domains->Items(k)->ToSite));
    for (std::int32_t s = 0; s < marks->NoOfSites(); ++s)
        out.back() += marks->SiteLabel(s);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KeywordsPath = fuzzsupport::WriteKeywordsFile();
    return 0;
}

// Read once through a plain stream and again in small chunks on two threads:
// the same data or the same failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (ReadWith(bytes, false) != ReadWith(bytes, true))
        std::abort();
    return 0;
}
