#include "datafiles/MLexDist.h"

#include <algorithm>
#include <unordered_set>

#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

bool IsDistanceText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c == '-' || c == '.' || (c >= '0' && c <= '9');
    });
}

} // namespace

TLexDist::TLexDist(IReaderCallbacks& callbacks) : TTokenizer(callbacks) {
    OnFormatOption = [this](const std::string& name, const std::string& value) {
        HandleFormatOption(name, value);
    };
    OnFormatEnd = [this] { ApplyDefaultFormat(); };
}

void TLexDist::ReadHeader() {
    // heCommand leaves the other command's word consumed: the body goes on after it.
    TTokenizer::ReadHeader();
}

void TLexDist::HandleFormatOption(const std::string& name, const std::string& value) {
    const std::string n = LowerCase(name);
    const std::string v = LowerCase(value);
    if (n == "datatype") {
        if (v != "distance")
            ParseError("Invalid Property");
        FDataType = snDistance;
    } else if (n == "ntaxa") {
        std::int32_t count = 0;
        TryStrToInt(value, count); // the keyword list's "int" type has checked it
        if (count < 0)
            ParseError("The number of taxa (" + name + "=" + value + ") must not be negative.");
        FDeclaredTaxa = count;
    } else if (n == "dataformat") {
        if (v == "lowerleft")
            FDataFormat = snLowerMatrix;
        else if (v == "upperright")
            FDataFormat = snUpperMatrix;
        else if (v == "column")
            // No reading order is defined for it: refuse rather than read no distances.
            ParseError("The Column layout is not supported for distance data; use LowerLeft or "
                       "UpperRight");
        else
            ParseError("Invalid Property");
    } else
        ParseError("Invalid statement in format");
}

void TLexDist::ApplyDefaultFormat() {
    if (FDataFormat == snNoToken)
        FDataFormat = snLowerMatrix;
}

bool TLexDist::ReadData() {
    ApplyDefaultFormat();
    ShowStage("Reading distances");
    ReadBody();
    ProgressDone();
    ShowStage("Done Reading");
    return true;
}

void TLexDist::ReadBody() {
    std::unordered_set<std::string> seen;
    for (;;) {
        const char tok = NextToken();
        if (tok == toSymbol || tok == toEOF) {
            PushBack();
            break;
        }
        if (tok == '!')
            ParseError("Command statements are not allowed in the distance data files.");
        if (tok == '"')
            SkipTo('"');
        else if (tok == '[')
            SkipTo(']');
        else if (tok == '#') {
            ReadOtuName();
            if (!seen.insert(LowerCase(LabelName())).second)
                ParseError("ZELK has detected duplicate taxa labels.");
            FOtuNames.push_back(LabelName());
            FOtuGroups.push_back(LabelGroup());
        } else {
            PushBack();
            break;
        }
    }
    if (Token() == toEOF)
        ParseError("Unexpected end of file while reading taxa names.");
    const std::int32_t n = OtuCount();
    if (FDeclaredTaxa != 0 && FDeclaredTaxa != n)
        ParseError("Number of declared taxa (in !Format section) doens't match the number ZELK "
                   "read.  Check for invalid characters in taxa names; Taxa which are missing or "
                   "added but not declared in the !Format section.");
    if (n < 3)
        RaiseFileError("Pairwise distance for at least 3 taxa should be included in the file.");
    ReadDistances(n);
    FNoOfOtus = n;
}

double TLexDist::TokenAsDistance() const {
    // Only the missing-data symbol stands for a missing value: anything else
    // where a number belongs would shift every later pair.
    if (Token() != toSymbol)
        ParseError("Expecting a distance value, but found :" + TokenText());
    const std::string text = TokenText();
    if (text.size() == 1 && text[0] == FMissingSym)
        return MissingDistance;
    if (!IsDistanceText(text))
        ParseError("Expecting a distance value, but found :" + text);
    const double d = TokenAsFloat(); // a malformed number is a parse error with its line
    return d < 0 ? MissingDistance : d;
}

void TLexDist::ReadDistances(std::int32_t n) {
    const bool upper = FDataFormat == snUpperMatrix;
    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
    // Each pair takes at least one character and a blank: reserve no more
    // than the rest of the data can hold.
    std::int64_t room = pairs;
    if (FileSize() >= 0)
        room = std::min(room, (FileSize() - SourceOffset()) / 2 + 1);
    FDistances.clear();
    FDistances.reserve(static_cast<std::size_t>(std::max<std::int64_t>(room, 0)));

    // 0-based row and column of the next pair in reading order.
    std::int32_t row = upper ? 0 : 1;
    std::int32_t col = upper ? 1 : 0;
    NextTokenSkipComments(); // the first distance, left by the taxa loop
    for (std::int64_t k = 0; k < pairs; ++k) {
        if (k > 0 && NextTokenSkipComments() == toEOF) {
            const bool rowStart = upper ? col == row + 1 : col == 0;
            ParseError(std::string(rowStart ? "End of file seen prematurely at the distance pair "
                                            : "End of file seen prematurely while reading the "
                                              "distance pair ") +
                       std::to_string(row + 1) + "," + std::to_string(col + 1));
        }
        FDistances.push_back(TokenAsDistance());
        ++col;
        if (upper ? col == n : col == row) {
            ++row;
            col = upper ? row + 1 : 0;
        }
    }
    // The matrix ends the file: more values or labels mean a pair was lost
    // or the taxa and the matrix disagree.
    if (NextTokenSkipComments() != toEOF)
        ParseError("Unexpected text after the last distance pair: " + TokenText());
}

double TLexDist::GetDistance(std::int32_t i, std::int32_t j) const {
    if (i < 0 || j < 0 || i >= FNoOfOtus || j >= FNoOfOtus)
        RaiseErrorMessage(HC_Unexpected_Error, "Index overrun in TLexDist.");
    if (i == j)
        return 0.0;
    const std::int64_t lo = std::min(i, j);
    const std::int64_t hi = std::max(i, j);
    const std::int64_t n = FNoOfOtus;
    const std::int64_t index = FDataFormat == snUpperMatrix
                                   ? lo * (2 * n - lo - 1) / 2 + (hi - lo - 1)
                                   : hi * (hi - 1) / 2 + lo;
    return FDistances[static_cast<std::size_t>(index)];
}

} // namespace zelk
