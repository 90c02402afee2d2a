// Reads arbitrary bytes as a sequence data file: header, sequences, genes,
// domains and marks either read or fail with an exception, never a crash or
// a hang; what a successful read hands over is complete and consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KeywordsPath = fuzzsupport::WriteKeywordsFile();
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
