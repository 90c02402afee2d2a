// Reads a comma- or tab-separated text file record by record and splits each
// record into its values. A value that begins with a double quote runs to its
// closing quote: inside it the separator is ordinary text, two double quotes
// stand for one, and a line end belongs to the value (the record then runs
// over several lines). Lines may end in LF, CR LF or CR.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

enum TwpsValueSeparatorType { vsComma, vsTab };

// The values of one line. An empty line has none; a separator at either end
// adds an empty value there. A quoted value whose closing quote is missing
// gives no value, and a closing quote followed by anything but the separator
// or a second quote ends the line's values.
std::vector<std::string> SplitCsvLine(std::string_view line, char separator);

// True when the text ends inside a quoted value (its closing quote is still
// to come); startsInside: the text continues a quoted value left open.
bool EndsInsideQuotedValue(std::string_view line, char separator, bool startsInside = false);

class TwpsCsvParser {
public:
    TwpsCsvParser() = default;
    TwpsCsvParser(const TwpsCsvParser&) = delete;
    TwpsCsvParser& operator=(const TwpsCsvParser&) = delete;
    ~TwpsCsvParser() { CloseFile(); }

    void SetSeparatorType(TwpsValueSeparatorType kind);
    TwpsValueSeparatorType SeparatorType() const { return FKind; }
    // Whether the first record (a header row) is read past; off unless set.
    bool SkipFirstLine() const { return FSkipFirstLine; }
    void SetSkipFirstLine(bool skip) { FSkipFirstLine = skip; }
    // Opens the file as every data file is opened (core/TInputFile); raises
    // an Exception saying why when it cannot.
    void OpenFile(const std::string& path);
    // The next record's values; false (and no values) at the end of the
    // file. A quoted value still open at the end of the file raises an
    // Exception naming the line where it began.
    bool ReadNextLine();
    const std::vector<std::string>& Values() const { return FValues; }
    void CloseFile();

private:
    // One line of the file without its end, which goes to lineEnd ("" at the
    // end of the file); false at the end of the file.
    bool ReadPhysicalLine(std::string& line, std::string& lineEnd);

    TwpsValueSeparatorType FKind = vsComma;
    char FSeparator = ',';
    std::unique_ptr<std::istream> FFile;
    std::string FFileName;
    std::string FLine;
    std::vector<std::string> FValues;
    std::int64_t FLineNumber = 0; // lines read so far
    bool FAtFirstLine = true;
    bool FSkipFirstLine = false;
};

} // namespace zelk
