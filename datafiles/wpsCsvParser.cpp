/*
 * Reads a text file one line at a time and splits each line into values. OpenFile must succeed
 * before ReadNextLine returns anything; ReadNextLine collects characters up to a line end and
 * hands the text to SplitCsvLine, and the result stays in FValues until the next read. A line end
 * closes the record even inside quotes, so a quoted value cannot span lines here.
 */
#include "datafiles/wpsCsvParser.h"

#include "core/ZelkUtils_NV.h"

namespace zelk {

// Values finished before an unclosed quote are kept: with a comma as separator, 1,"x gives just 1.
std::vector<std::string> SplitCsvLine(std::string_view line, char separator) {
    enum { Start, Plain, Quoted, QuoteSeen } state = Start;
    constexpr char Q = '"';
    std::vector<std::string> values;
    std::string value;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        const bool last = i + 1 == n;
        switch (state) {
        case Start:
            value.clear();
            if (c == Q) {
                state = Quoted;
            } else if (c == separator) {
                values.emplace_back();
                if (last)
                    values.emplace_back();
            } else {
                value += c;
                state = Plain;
                if (last)
                    values.push_back(value);
            }
            break;
        case Plain:
            if (c == separator) {
                values.push_back(value);
                // A separator at the end still owes an empty value, so the text a, gives a and an
                // empty one.
                if (last)
                    values.emplace_back();
                state = Start;
            } else {
                value += c;
                if (last)
                    values.push_back(value);
            }
            break;
        case Quoted:
            if (c != Q) {
                value += c;
            } else if (last) {
                values.push_back(value);
            } else if (line[i + 1] == separator) {
                state = Plain; // the separator then ends the value
            } else {
                state = QuoteSeen;
            }
            break;
        case QuoteSeen:
            if (c == Q) {
                value += Q;
                state = Quoted;
            }
            break;
        }
    }
    return values;
}

void TwpsCsvParser::SetSeparatorType(TwpsValueSeparatorType kind) {
    FKind = kind;
    // A kind other than vsTab selects the comma; values already split are left as they are.
    FSeparator = kind == vsTab ? '\t' : ',';
}

void TwpsCsvParser::OpenFile(const std::string& path) {
    CloseFile();
    // Binary mode delivers CR and LF as they stand in the file, since ReadNextLine handles line
    // ends itself.
    FFile.open(path, std::ios::binary);
    if (!FFile)
        throw Exception("Cannot open the file " + path);
    FIsOpen = true;
    FAtFirstLine = true;
}

bool TwpsCsvParser::ReadNextLine() {
    FValues.clear();
    if (!FIsOpen || FFile.peek() == std::char_traits<char>::eof())
        return false;
    FLine.clear();
    for (int c = FFile.get(); c != std::char_traits<char>::eof(); c = FFile.get()) {
        if (c == '\n')
            break;
        if (c == '\r') {
            // Takes CR LF as one end, or the LF would give an extra empty record.
            if (FFile.peek() == '\n')
                FFile.get();
            break;
        }
        FLine += static_cast<char>(c);
    }
    FAtFirstLine = false;
    FValues = SplitCsvLine(FLine, FSeparator);
    return true;
}

void TwpsCsvParser::CloseFile() {
    // The flag lets OpenFile and the destructor call this when no file is open.
    if (FIsOpen)
        FFile.close();
    FIsOpen = false;
}

} // namespace zelk
