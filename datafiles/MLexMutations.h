// The reader of the mutation variant of the text data format: a reference
// sequence divided into genes/domains, then mutation statements
// (polymorphisms, deletions, insertions) at sites of the reference. It shares
// the header and the Format statement with the sequence reader; the entries
// of a mutation statement ("site", "change", "length") are known to the
// reader itself, so the keyword list needs none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MDomainInfo.h"
#include "core/MMutationInfo.h"
#include "datafiles/MTokenizer.h"

namespace zelk {

class TLexMutations : public TTokenizer {
public:
    explicit TLexMutations(IReaderCallbacks& callbacks = HeadlessReaderCallbacks());

    // The header; a gene/domain command after it is the body's first command.
    void ReadHeader();
    // Reads the body: the reference part, then the mutation statements.
    void ReadData();

    std::int32_t NoOfSites() const { return FNoOfSites; }
    std::int32_t NoOfDomains() const { return FAllDomainInfo ? FAllDomainInfo->Count() : 0; }
    const TAllDomainInfo* AllDomainInfo() const { return FAllDomainInfo.get(); }
    // The reference characters read.
    const std::string& Reference() const { return FReference; }
    // The mutation statements, in file order.
    const std::vector<TMutationInfo>& Mutations() const { return FMutations; }

    // Whether a character may stand in the reference ("*" is no amino acid here).
    bool IsValidSymbol(char c) const;

    // The reference, the one sequence the reader holds, as a new block of
    // NoOfSites characters and a closing 0 (valid after a successful
    // ReadData). Raised with code 4523: "Index overrun in TLexMutations." for
    // an index other than 0 or before any reference was read, "Site count
    // mismatch in TLexMutations." when the reference read is not NoOfSites
    // long (a read that failed in the reference part).
    std::unique_ptr<char[]> GetSequence(std::int32_t i) const;
    // Builds the per-site genes/domains of the reference once (after a
    // successful ReadData), as the sequence reader does.
    void BuildSiteDomainMarks();
    // Null until built.
    const TAllSiteDomainMark* AllSiteDomainMark() const { return FAllSiteDomainMark.get(); }

private:
    void HandleFormatOption(const std::string& name, const std::string& value);
    void ReadBody();
    void ReadCommand();
    // The current token is the command's word.
    void ReadCommandWord();
    void ReadReference();
    void ReadDomainCommand(bool readStatement);
    void CloseDomain();
    void ReadMutation();

    std::string FReference;
    std::int32_t FNoOfSites = 0;
    std::unique_ptr<TAllDomainInfo> FAllDomainInfo;
    std::unique_ptr<TAllSiteDomainMark> FAllSiteDomainMark;
    std::vector<TMutationInfo> FMutations;

    bool FDomainOpen = false;
    std::int32_t FDomainStart = -1;
    std::string FDomainName;
    std::string FGeneName;
    TSnTokenCode FDomainProperty = snNoncoding;
    std::int32_t FCodonStart = 0;
    bool FPendingCommand = false;
};

} // namespace zelk
