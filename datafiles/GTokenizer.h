// A general-purpose tokenizer over a file: blanks (tab, carriage return, line
// feed, space) separate words, each of a set of delimiter characters is a
// token of its own, and every token keeps the row and column of its first
// character and a type guessed from its text. The NEXUS reader builds on it.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace zelk {

enum TTokenBaseType { ttInt, ttReal, ttString, ttDelim, ttUnknown };

class TTokenBase {
public:
    TTokenBase() = default;
    // A token at a position: empty text, unknown type.
    TTokenBase(std::int32_t row, std::int32_t column) : Row(row), Column(column) {}
    virtual ~TTokenBase() = default;
    TTokenBase(const TTokenBase&) = default;
    TTokenBase& operator=(const TTokenBase&) = default;

    std::int32_t Row = -1;
    std::int32_t Column = -1;
    std::string Text;
    TTokenBaseType BaseType = ttUnknown;

    void Assign(const TTokenBase& other) { *this = other; }
    // Row 0, column 0, empty text, unknown type.
    void Clear();
    std::string TypeName() const;
    // The position as "[Line=<row>, Column=<column>]".
    std::string PositionText() const;
    // "Row: <row> Col: <col> Type: <type name> Pattern: <text>".
    virtual std::string Describe() const;
};

std::string TokenBaseTypeName(TTokenBaseType type);
// The type of a word: empty or beginning or ending with "." is a string, then
// a 32-bit integer, a floating-point number, or a string.
TTokenBaseType ClassifyTokenText(std::string_view text);

class TGTokenizer {
public:
    static constexpr std::size_t BufferSize = 1024;

    // Opens the file read-only (OpenInputFile, as text); raises an Exception
    // saying why when it cannot.
    TGTokenizer(const std::string& fileName, std::string_view delimiters);
    // The same over any stream (in-memory data for tests and fuzzing).
    TGTokenizer(const std::string& name, std::unique_ptr<std::istream> stream,
                std::string_view delimiters);
    TGTokenizer(const TGTokenizer&) = delete;
    TGTokenizer& operator=(const TGTokenizer&) = delete;

    // Fills the token with the next one; false (and an empty token) at the end
    // of the data. A carriage return, a line feed and a carriage return
    // followed by a line feed each end one row.
    bool NextToken(TTokenBase& token);
    // False once no token is left (only blanks remain).
    bool HasMoreTokens();
    // Back to the start of the data, row 1, column 1.
    bool Restart();
    // Bytes read of the file's size, in percent (at most 100).
    std::int32_t ProgressPercent() const;
    const std::string& FileName() const { return FFileName; }

private:
    bool Fill();
    // The next byte without taking it; -1 at the end of the data.
    int Peek();
    void Take();

    std::string FFileName;
    std::unique_ptr<std::istream> FStream;
    std::array<bool, 256> FIsDelim{};
    std::array<char, BufferSize> FBuffer{};
    std::size_t FPos = 0;
    std::size_t FLen = 0;
    std::int32_t FRow = 1;
    std::int32_t FColumn = 1;
    bool FAfterCR = false;
    std::int64_t FBytesRead = 0;
    std::int64_t FFileSize = 0;
};

} // namespace zelk
