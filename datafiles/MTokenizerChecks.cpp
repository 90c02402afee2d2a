// The tokenizer's operations that the three body readers do not use: the
// token-kind check, the dotted taxon label and the check that the three
// special symbols differ.
#include <optional>
#include <vector>

#include "core/ZelkUtils_Text.h"
#include "datafiles/MTokenizer.h"

namespace zelk {

namespace {

// The ranges are compared directly, so only ASCII letters and the underscore count, whatever the
// locale.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// An empty text is refused before text[0] is read. A digit may follow but not lead: "x1" passes,
// while "1x" and "a-b" do not.
bool IsIdentifierText(const std::string& text) {
    if (text.empty() || !IsIdentStart(text[0]))
        return false;
    for (const char c : text)
        if (!IsIdentChar(c))
            return false;
    return true;
}

} // namespace

// Looks at the current token without moving past it. A word has FToken equal to toSymbol and its
// characters in FTokenText; a string is recognised by FToken being the quote character itself,
// which is why tkString does not use the symbol flag.
void TTokenizer::ExpectTokenKind(TTokenKind kind) const {
    const bool symbol = FToken == toSymbol;
    switch (kind) {
    case tkIdentifier:
        if (!symbol || !IsIdentifierText(FTokenText))
            ParseError("Identifier Expected");
        return;
    case tkString:
        if (FToken != '"')
            ParseError("String Expected");
        return;
    case tkNumber:
        if (!symbol || !IsFloatText(FTokenText))
            ParseError("Number Expected");
        return;
    case tkChar:
        if (!symbol || FTokenText.size() != 1)
            ParseError("Char Expected");
        return;
    }
}

// Splits a label such as "Human{group.Apes|isoutgroup.False}" into name, group, species,
// population and outgroup flag. The parts are gathered in locals and moved to the FLabel fields
// last, so a label given up on an error leaves those fields as they were. The steps behind each
// ParseError count on it not returning.
void TTokenizer::ParseDottedOtuLabel(const std::string& text) {
    constexpr const char* Invalid = "Invalid otu label command";
    const std::size_t open = text.find('{');
    const std::size_t close = text.find('}');
    std::string name, group, species, population;
    std::optional<bool> outgroup;
    if (open == std::string::npos) {
        if (close != std::string::npos)
            ParseError(Invalid);
        name = text;
    } else {
        if (close == std::string::npos)
            ParseError("Incomplete otu label command");
        // One pair of braces, closing the label.
        if (close < open || close + 1 != text.size() ||
            text.find('{', open + 1) != std::string::npos)
            ParseError(Invalid);
        name = text.substr(0, open);
        const std::string inner = text.substr(open + 1, close - open - 1);
        std::size_t from = 0;
        for (;;) {
            // The min turns "no further bar" into the end of the text, which also marks the last
            // part. For "group.A|species.B" bar is 7, then 17, the size, and the loop ends. Empty
            // braces or a trailing bar give a part without a dot and are refused.
            const std::size_t bar = std::min(inner.find('|', from), inner.size());
            const std::string part = inner.substr(from, bar - from);
            // Only the first dot separates, so "group.a.b" gives the value "a.b".
            const std::size_t dot = part.find('.');
            if (dot == std::string::npos)
                ParseError(Invalid);
            const std::string key = LowerCase(Trim(part.substr(0, dot)));
            const std::string value = Trim(part.substr(dot + 1));
            // A key given twice, or given without a value, is no specification.
            auto take = [&](std::string& field, const char* what) {
                if (value.empty() || !field.empty())
                    ParseError(std::string("Invalid ") + what +
                               " specification in the otu label command");
                field = value;
            };
            if (key == "group")
                take(group, "group");
            else if (key == "species")
                take(species, "species");
            else if (key == "population")
                take(population, "population");
            else if (key == "isoutgroup") {
                // The optional tells "not given" from "False", so a second isoutgroup is refused
                // even after a False.
                if (outgroup || !(SameText(value, "True") || SameText(value, "False")))
                    ParseError("Invalid outgroup specification in the otu label command");
                outgroup = SameText(value, "True");
            } else
                ParseError(Invalid);
            if (bar == inner.size())
                break;
            from = bar + 1;
        }
    }
    NormalizeName(name);
    if (name.empty())
        ParseError(Invalid);
    for (std::string* part : {&group, &species, &population})
        if (!part->empty())
            NormalizeName(*part);
    FLabelName = std::move(name);
    FLabelGroup = std::move(group);
    FLabelSpecies = std::move(species);
    FLabelPopulation = std::move(population);
    // An explicit isoutgroup wins; without one, a taxon counts as outgroup when its normalized
    // group name is "outgroup".
    FLabelIsOutgroup = outgroup.value_or(SameText(FLabelGroup, "outgroup"));
}

void TTokenizer::CheckSymbolsDiffer() const {
    if (FIndelSym == FMissingSym || FIndelSym == FIdenticalSym || FMissingSym == FIdenticalSym)
        ParseError("Gap, missing, and Identical site symbols must be different.");
}

} // namespace zelk
