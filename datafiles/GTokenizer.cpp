/*
 * Cuts a stream of bytes into words and one-character delimiters, each with the row and column
 * where it starts. Fill loads the buffer, Peek looks at the next byte and Take moves past it;
 * NextToken skips blanks, takes one delimiter or gathers a word, and has ClassifyTokenText guess
 * the word's type. The buffer position, row, column and carriage-return flag belong together, so
 * code that takes bytes must keep all of them in step.
 */
#include "datafiles/GTokenizer.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

bool IsBlank(int c) {
    return c == '\t' || c == '\r' || c == '\n' || c == ' ';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void TTokenBase::Clear() {
    Row = 0;
    Column = 0;
    Text.clear();
    BaseType = ttUnknown;
}

std::string TokenBaseTypeName(TTokenBaseType type) {
    switch (type) {
    case ttInt:
        return "Integer";
    case ttReal:
        return "Real";
    case ttString:
        return "String";
    case ttDelim:
        return "Delimiter";
    case ttUnknown:
        break;
    }
    return "Unknown";
}

std::string TTokenBase::TypeName() const {
    return TokenBaseTypeName(BaseType);
}

std::string TTokenBase::PositionText() const {
    return "[Line=" + std::to_string(Row) + ", Column=" + std::to_string(Column) + "]";
}

std::string TTokenBase::Describe() const {
    char head[96];
    std::snprintf(head, sizeof head, "Row: %-7d Col: %-7d Type: %-10s Pattern: ", Row, Column,
                  TypeName().c_str());
    return head + Text;
}

TTokenBaseType ClassifyTokenText(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.')
        return ttString;
    std::size_t digitsFrom = (text.front() == '+' || text.front() == '-') ? 1 : 0;
    // Demanding a digit after the optional sign keeps out inf and nan, which from_chars would
    // accept as a double.
    if (digitsFrom >= text.size() || !IsDigit(text[digitsFrom]))
        return ttString;
    const char* const first = text.data() + (text.front() == '+' ? 1 : 0);
    const char* const last = text.data() + text.size();
    std::int32_t i = 0;
    // The whole word must be used up, so 12a is a string. 3000000000 is out of range for 32 bits
    // and becomes a real below; 1e999 overflows the double as well and ends as a string.
    if (auto [p, ec] = std::from_chars(first, last, i); ec == std::errc() && p == last)
        return ttInt;
    double d = 0;
    if (auto [p, ec] = std::from_chars(first, last, d); p == last && ec == std::errc())
        return ttReal;
    return ttString;
}

TGTokenizer::TGTokenizer(const std::string& fileName, std::string_view delimiters)
    : TGTokenizer(fileName, OpenInputFile(fileName, ifText), delimiters) {}

TGTokenizer::TGTokenizer(const std::string& name, std::unique_ptr<std::istream> stream,
                         std::string_view delimiters)
    : FFileName(name), FStream(std::move(stream)) {
    FStream->seekg(0, std::ios::end);
    FFileSize = static_cast<std::int64_t>(FStream->tellg());
    FStream->seekg(0, std::ios::beg);
    // A stream that cannot seek reports -1. Clearing its failed state lets Fill still read it,
    // while ProgressPercent answers 100 for the size of 0.
    if (FFileSize < 0) {
        FFileSize = 0;
        FStream->clear();
    }
    for (const char c : delimiters)
        FIsDelim[static_cast<unsigned char>(c)] = true;
}

bool TGTokenizer::Fill() {
    if (FPos < FLen)
        return true;
    FPos = 0;
    FLen = 0;
    if (!FStream || !*FStream)
        return false;
    // One byte of the buffer is kept free, as for a terminating 0.
    FStream->read(FBuffer.data(), static_cast<std::streamsize>(BufferSize - 1));
    // A short last piece marks the stream as failed, but its bytes still count; the next load then
    // ends at the check above.
    FLen = static_cast<std::size_t>(FStream->gcount());
    FBytesRead += static_cast<std::int64_t>(FLen);
    return FLen > 0;
}

int TGTokenizer::Peek() {
    if (!Fill())
        return -1;
    return static_cast<unsigned char>(FBuffer[FPos]);
}

void TGTokenizer::Take() {
    const char c = FBuffer[FPos++];
    if (c == '\r') {
        ++FRow;
        FColumn = 1;
        // Kept in a member, so a pair split between two buffer loads still ends one row.
        FAfterCR = true;
        return;
    }
    if (c == '\n') {
        // The line feed of a CR LF pair ends no further row.
        if (!FAfterCR) {
            ++FRow;
            FColumn = 1;
        }
        FAfterCR = false;
        return;
    }
    FAfterCR = false;
    ++FColumn;
}

bool TGTokenizer::HasMoreTokens() {
    for (int c = Peek(); c >= 0 && IsBlank(c); c = Peek())
        Take();
    return Peek() >= 0;
}

bool TGTokenizer::NextToken(TTokenBase& token) {
    token.Clear();
    if (!HasMoreTokens())
        return false;
    token.Row = FRow;
    token.Column = FColumn;
    int c = Peek();
    if (FIsDelim[static_cast<std::size_t>(c)]) {
        token.Text.assign(1, static_cast<char>(c));
        token.BaseType = ttDelim;
        Take();
        return true;
    }
    // A word runs over buffer ends; it is returned whole.
    while (c >= 0 && !IsBlank(c) && !FIsDelim[static_cast<std::size_t>(c)]) {
        const std::size_t from = FPos;
        std::size_t to = FPos;
        while (to < FLen) {
            const auto b = static_cast<unsigned char>(FBuffer[to]);
            if (IsBlank(b) || FIsDelim[b])
                break;
            ++to;
        }
        // The run holds no line end, so only the column moves. FPos must be set before Peek, which
        // reloads the buffer when the run reached its end.
        token.Text.append(FBuffer.data() + from, to - from);
        FColumn += static_cast<std::int32_t>(to - from);
        FAfterCR = false;
        FPos = to;
        c = Peek();
    }
    token.BaseType = ClassifyTokenText(TrimmedView(token.Text));
    return true;
}

bool TGTokenizer::Restart() {
    // A stream read to its end has failed and would not seek, so its state is cleared first.
    FStream->clear();
    FStream->seekg(0, std::ios::beg);
    FPos = 0;
    FLen = 0;
    FRow = 1;
    FColumn = 1;
    FAfterCR = false;
    FBytesRead = 0;
    return true;
}

std::int32_t TGTokenizer::ProgressPercent() const {
    if (FFileSize <= 0)
        return 100;
    // Half the size is added to round to the nearest percent: 2 bytes of 3 give (200 + 1) / 3 =
    // 67. Bytes count once loaded, so a file under 1024 bytes shows 100 after the first load.
    const std::int64_t percent = (FBytesRead * 100 + FFileSize / 2) / FFileSize;
    return static_cast<std::int32_t>(percent > 100 ? 100 : percent);
}

} // namespace zelk
