// Reads a comma- or tab-separated text file line by line and splits each line
// into its values. A value that begins with a double quote runs to its closing
// quote: inside it the separator is ordinary text and two double quotes stand
// for one. Lines may end in LF, CR LF or CR.
#pragma once

#include <fstream>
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

class TwpsCsvParser {
public:
    TwpsCsvParser() = default;
    TwpsCsvParser(const TwpsCsvParser&) = delete;
    TwpsCsvParser& operator=(const TwpsCsvParser&) = delete;
    ~TwpsCsvParser() { CloseFile(); }

    void SetSeparatorType(TwpsValueSeparatorType kind);
    TwpsValueSeparatorType SeparatorType() const { return FKind; }
    // Raises an Exception naming the file when it cannot be opened.
    void OpenFile(const std::string& path);
    // The next line's values; false (and no values) at the end of the file.
    bool ReadNextLine();
    const std::vector<std::string>& Values() const { return FValues; }
    void CloseFile();

private:
    TwpsValueSeparatorType FKind = vsComma;
    char FSeparator = ',';
    std::ifstream FFile;
    std::string FLine;
    std::vector<std::string> FValues;
    bool FIsOpen = false;
    bool FAtFirstLine = true;
};

} // namespace zelk
