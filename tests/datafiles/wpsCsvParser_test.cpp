/*
 * Checks CSV reading at two levels: SplitCsvLine on single lines held in a table, and
 * TwpsCsvParser on a temporary file. The parser is driven by OpenFile, then ReadNextLine until it
 * returns false, with Values holding the current line's fields after each successful read. The
 * last test covers the separator setting and a parser that has no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "datafiles/wpsCsvParser.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

using TValues = std::vector<std::string>;

// An empty line has no values at all, while a lone separator has two empty ones and a pair of
// quotes has one.
TEST(CsvParserTest, SplitsLines) {
    const struct {
        const char* Line;
        char Separator;
        TValues Values;
    } cases[] = {
        {"a,b", ',', {"a", "b"}},
        {"a,", ',', {"a", ""}},
        {",a", ',', {"", "a"}},
        {",", ',', {"", ""}},
        {"", ',', {}},
        {"a,,b", ',', {"a", "", "b"}},
        {"\"x,y\",z", ',', {"x,y", "z"}},
        {"\"say \"\"hi\"\"\",2", ',', {"say \"hi\"", "2"}},
        {"\"\"", ',', {""}},
        {"\"\",b", ',', {"", "b"}},
        {"\"a\",", ',', {"a", ""}},
        {"\"open", ',', {}}, // the closing quote is missing: no value
        {"a,\"open", ',', {"a"}},
        {"\"a\"b,c", ',', {}}, // after a closing quote, the rest of the line goes
        {"a\tb,c", '\t', {"a", "b,c"}},
        {"\"a\tb\"\tc", '\t', {"a\tb", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCsvLine(c.Line, c.Separator), c.Values) << c.Line;
}

TEST(CsvParserTest, ReadsAFileLineByLineWithAnyLineEnd) {
    // The process id in the name keeps test processes that run at the same time from sharing the
    // file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("zelk-csv-test-" + std::to_string(::getpid()) + ".csv");
    // The three line ends are CRLF, LF and a lone CR, and the last line has none. CRLF has to
    // count as one end, or an empty line would appear after the header and the four expected rows
    // would not match.
    WriteFile(path, "site,\"dN, dS\"\r\n1,0.5\n2,\"0.25\"\r3,x");
    TwpsCsvParser parser;
    parser.OpenFile(path.string());
    std::vector<TValues> lines;
    while (parser.ReadNextLine())
        lines.push_back(parser.Values());
    // The read that returns false also clears the values, so the last row does not linger.
    EXPECT_TRUE(parser.Values().empty());
    parser.CloseFile();
    std::filesystem::remove(path);
    EXPECT_EQ(lines,
              (std::vector<TValues>{{"site", "dN, dS"}, {"1", "0.5"}, {"2", "0.25"}, {"3", "x"}}));
}

TEST(CsvParserTest, TabSeparatorAndAMissingFile) {
    TwpsCsvParser parser;
    EXPECT_EQ(parser.SeparatorType(), vsComma);
    parser.SetSeparatorType(vsTab);
    EXPECT_EQ(parser.SeparatorType(), vsTab);
    EXPECT_FALSE(parser.ReadNextLine()); // not open
    EXPECT_THROW(parser.OpenFile("/nonexistent/r.csv"), std::exception);
}

} // namespace

} // namespace zelk
