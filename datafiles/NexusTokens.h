// A token of a NEXUS file: the general token (row, column, text, base type)
// and its NEXUS meaning, resolved from the base type and the text.
// Keywords are recognised in any letter case; taxon names keep theirs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "datafiles/GTokenizer.h"

namespace zelk {

enum TNexusTokenType {
    nttBegin,
    nttEnd,
    nttNexus,
    nttString,
    nttInt,
    nttFloat,
    nttSemicolon,
    nttTaxa,
    nttTitle,
    nttDimensions,
    nttNTax,
    nttTaxLabels,
    nttCharacters,
    nttLink,
    nttFormat,
    nttDataType,
    nttSymbols,
    nttMissing,
    nttGap,
    nttNChar,
    nttMatrix,
    nttTranslate,
    nttTree,
    nttTrees,
    nttTaxLabel,
    nttLBracket,
    nttRBracket,
    nttEquals,
    nttWhitespace,
    nttComma,
    nttSnglQuote,
    nttDblQuote,
    nttUnknown,
};

// True when text is the keyword (given in capitals) in any letter case. Every
// NEXUS keyword comparison goes through here.
bool IsNexusKeyword(std::string_view text, std::string_view keyword);

class TNexusToken : public TTokenBase {
public:
    TNexusTokenType NexusType = nttUnknown;

    // Sets NexusType from the base type and the text.
    void ResolveNexusType();
    // The category of the NEXUS type ("command", "blockname", "semicolon", ...).
    std::string NexusTypeText() const;
    // "Row: .. Col: .. BaseType: .. NexusType: .. Pattern: <text>".
    std::string Describe() const override;
    std::size_t Length() const { return Text.size(); }
};

} // namespace zelk
