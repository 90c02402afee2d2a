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
