/*
 * Gives general tokens their NEXUS meaning and puts it into words. ResolveNexusType must run after
 * the base type and text are set, because it derives NexusType from those two alone; NexusTypeText
 * and Describe then read the stored result and do not refresh it.
 */
#include "datafiles/NexusTokens.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// The words are distinct, so their order does not affect the result; a string matching none of
// them stays nttString.
constexpr std::pair<std::string_view, TNexusTokenType> Keywords[] = {
    {"BEGIN", nttBegin},         {"END", nttEnd},
    {"NEXUS", nttNexus},         {"TAXA", nttTaxa},
    {"TITLE", nttTitle},         {"DIMENSIONS", nttDimensions},
    {"NTAX", nttNTax},           {"TAXLABEL", nttTaxLabel},
    {"TAXLABELS", nttTaxLabels}, {"CHARACTERS", nttCharacters},
    {"LINK", nttLink},           {"FORMAT", nttFormat},
    {"DATATYPE", nttDataType},   {"SYMBOLS", nttSymbols},
    {"MISSING", nttMissing},     {"GAP", nttGap},
    {"NCHAR", nttNChar},         {"MATRIX", nttMatrix},
    {"TRANSLATE", nttTranslate}, {"TREE", nttTree},
    {"TREES", nttTrees},
};

} // namespace

bool IsNexusKeyword(std::string_view text, std::string_view keyword) {
    return SameText(text, keyword, crAscii);
}

void TNexusToken::ResolveNexusType() {
    switch (BaseType) {
    case ttInt:
        NexusType = nttInt;
        return;
    case ttReal:
        NexusType = nttFloat;
        return;
    case ttString:
        NexusType = nttString;
        for (const auto& [word, type] : Keywords)
            if (IsNexusKeyword(Text, word)) {
                NexusType = type;
                break;
            }
        return;
    case ttDelim:
        // A delimiter not named here, such as tab, line feed or space, becomes whitespace, and so
        // would a new one added without its own test.
        NexusType = Text == ";"    ? nttSemicolon
                    : Text == "="  ? nttEquals
                    : Text == ","  ? nttComma
                    : Text == "\"" ? nttDblQuote
                    : Text == "'"  ? nttSnglQuote
                    : Text == "["  ? nttLBracket
                    : Text == "]"  ? nttRBracket
                                   : nttWhitespace;
        return;
    case ttUnknown:
        break;
    }
    // Reached for ttUnknown, so that a reused token does not keep the type of its earlier content.
    NexusType = nttUnknown;
}

std::string TNexusToken::NexusTypeText() const {
    switch (NexusType) {
    case nttBegin:
        return "block-begin";
    case nttEnd:
        return "block-end";
    case nttNexus:
        return "format";
    case nttString:
        return "string";
    case nttInt:
        return "integer";
    case nttFloat:
        return "double";
    case nttSemicolon:
        return "semicolon";
    case nttTaxa:
    case nttCharacters:
    case nttTrees:
        return "blockname";
    case nttLBracket:
        return "comment-begin";
    case nttRBracket:
        return "comment-end";
    case nttEquals:
        return "equals";
    case nttWhitespace:
        return "whitespace";
    case nttComma:
        return "comma";
    case nttSnglQuote:
        return "snglquote";
    case nttDblQuote:
        return "dblquote";
    case nttUnknown:
        return "unknown";
    // Covers the remaining keywords, so nttTree is a command while nttTrees is a block name; a new
    // type without its own case lands here too.
    default:
        return "command";
    }
}

std::string TNexusToken::Describe() const {
    char head[128];
    // The fixed text and minimum column widths take 88 characters, and snprintf cuts off what
    // would overrun the buffer. Text is appended outside it, so a long token is kept whole.
    std::snprintf(head, sizeof head,
                  "Row: %-7d Col: %-7d BaseType: %-15s NexusType: %-15s Pattern: ", Row, Column,
                  TypeName().c_str(), NexusTypeText().c_str());
    return head + Text;
}

} // namespace zelk
