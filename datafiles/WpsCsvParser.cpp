/*
 * Turns a text file into records of values in two stages. ReadNextLine gathers physical lines
 * until EndsInsideQuotedValue reports no open quote, then passes the joined text to SplitCsvLine.
 * Both functions walk the same four states, so a change to the transitions of one must be made in
 * the other, or lines would be joined where the splitter sees no open value. The separator, the
 * line count and the first-record flag are kept between calls; OpenFile resets the last two.
 */
#include "datafiles/WpsCsvParser.h"

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

// Walks the line once, character by character. With a comma as separator, a,"b,c" gives a and b,c,
// while "a""b" gives a"b. A quote after the start of an unquoted value is ordinary text.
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
                // The separator ends an empty value; as the last character it also begins one, so
                // a lone comma gives two empty values.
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

bool EndsInsideQuotedValue(std::string_view line, char separator, bool startsInside) {
    // The states of SplitCsvLine: only Quoted is inside a value's quotes.
    enum { Start, Plain, Quoted, QuoteSeen } state = startsInside ? Quoted : Start;
    constexpr char Q = '"';
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        switch (state) {
        case Start:
            state = c == Q ? Quoted : c == separator ? Start : Plain;
            break;
        case Plain:
            if (c == separator)
                state = Start;
            break;
        case Quoted:
            // A closing quote at the end of the text leaves the value, so the result is false; a
            // doubled quote passes through QuoteSeen back to Quoted.
            if (c == Q)
                state = i + 1 == n ? Start : line[i + 1] == separator ? Plain : QuoteSeen;
            break;
        case QuoteSeen:
            if (c == Q)
                state = Quoted;
            break;
        }
    }
    return state == Quoted;
}

void TwpsCsvParser::SetSeparatorType(TwpsValueSeparatorType kind) {
    FKind = kind;
    FSeparator = kind == vsTab ? '\t' : ',';
}

void TwpsCsvParser::OpenFile(const std::string& path) {
    CloseFile();
    // If this throws, FFile is still null after CloseFile and reads return false.
    FFile = OpenInputFile(path, ifText);
    FFileName = path;
    FLineNumber = 0;
    FAtFirstLine = true;
}

bool TwpsCsvParser::ReadPhysicalLine(std::string& line, std::string& lineEnd) {
    line.clear();
    lineEnd.clear();
    // Peeking first tells a blank line, which is returned as empty text, from the end of the file;
    // a final line end therefore adds no extra line.
    if (!FFile || FFile->peek() == std::char_traits<char>::eof())
        return false;
    for (int c = FFile->get(); c != std::char_traits<char>::eof(); c = FFile->get()) {
        if (c == '\n') {
            lineEnd.assign(1, '\n');
            break;
        }
        if (c == '\r') {
            lineEnd.assign(1, '\r');
            // CR LF is consumed as one end; otherwise the LF would be read as a blank line.
            if (FFile->peek() == '\n') {
                FFile->get();
                lineEnd.push_back('\n');
            }
            break;
        }
        line += static_cast<char>(c);
    }
    ++FLineNumber;
    return true;
}

bool TwpsCsvParser::ReadNextLine() {
    FValues.clear();
    for (;;) {
        std::string lineEnd, more;
        if (!ReadPhysicalLine(FLine, lineEnd))
            return false;
        // A quoted value may hold line ends: the record goes on until the
        // value's closing quote. Each line is scanned once, from the open
        // value it continues, so a long record costs its length.
        const std::int64_t first = FLineNumber;
        for (bool open = EndsInsideQuotedValue(FLine, FSeparator); open;
             open = EndsInsideQuotedValue(more, FSeparator, true)) {
            std::string nextEnd;
            if (lineEnd.empty() || !ReadPhysicalLine(more, nextEnd))
                throw Exception("The quoted value that begins on line " + std::to_string(first) +
                                " of " + FFileName + " is not closed.");
            FLine += lineEnd;
            FLine += more;
            lineEnd = nextEnd;
        }
        // Decided after the whole record is gathered, so a header with a line end inside quotes is
        // skipped in full.
        const bool skip = FAtFirstLine && FSkipFirstLine;
        FAtFirstLine = false;
        if (skip)
            continue;
        FValues = SplitCsvLine(FLine, FSeparator);
        return true;
    }
}

void TwpsCsvParser::CloseFile() {
    FFile.reset();
}

} // namespace zelk
