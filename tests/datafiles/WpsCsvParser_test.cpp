#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/ZelkUtils_NV.h"
#include "datafiles/WpsCsvParser.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

using TValues = std::vector<std::string>;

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
    const auto path = std::filesystem::temp_directory_path() /
                      ("zelk-csv-test-" + std::to_string(::getpid()) + ".csv");
    WriteFile(path, "site,\"dN, dS\"\r\n1,0.5\n2,\"0.25\"\r3,x");
    TwpsCsvParser parser;
    parser.OpenFile(path.string());
    std::vector<TValues> lines;
    while (parser.ReadNextLine())
        lines.push_back(parser.Values());
    EXPECT_TRUE(parser.Values().empty());
    parser.CloseFile();
    std::filesystem::remove(path);
    EXPECT_EQ(lines,
              (std::vector<TValues>{{"site", "dN, dS"}, {"1", "0.5"}, {"2", "0.25"}, {"3", "x"}}));
}

// The values of every record of the text, read from a file.
std::vector<TValues> ReadRecords(const std::string& text, bool skipFirst = false) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("zelk-csv-records-" + std::to_string(::getpid()) + ".csv");
    WriteFile(path, text);
    TwpsCsvParser parser;
    parser.SetSkipFirstLine(skipFirst);
    std::vector<TValues> records;
    try {
        parser.OpenFile(path.string());
        while (parser.ReadNextLine())
            records.push_back(parser.Values());
    } catch (...) {
        std::filesystem::remove(path);
        throw;
    }
    std::filesystem::remove(path);
    return records;
}

// A quoted value that holds line ends is one value of one record, with its
// line ends as written, never two wrong rows.
TEST(CsvParserTest, AQuotedValueMayRunOverSeveralLines) {
    for (const std::string end : {"\n", "\r\n", "\r"})
        EXPECT_EQ(ReadRecords("a,b,c" + end + "c,\"multi" + end + "line\",3" + end + "d,e,f"),
                  (std::vector<TValues>{
                      {"a", "b", "c"}, {"c", "multi" + end + "line", "3"}, {"d", "e", "f"}}))
            << end.size();
    EXPECT_EQ(ReadRecords("x,\"one\n\ntwo \"\"q\"\"\"\n"),
              (std::vector<TValues>{{"x", "one\n\ntwo \"q\""}}));
}

// Each line of a long record is scanned from the value it continues: a quote
// at a line's start may close the value or stand for a quote, and a record of
// many lines costs its length (a rescan of the record per line would take
// minutes here).
TEST(CsvParserTest, ALineThatContinuesAQuotedValueIsReadFromInsideIt) {
    EXPECT_EQ(ReadRecords("a,\"x\n\"\",y\n\",z\nb\n"),
              (std::vector<TValues>{{"a", "x\n\",y\n", "z"}, {"b"}}));
    std::string longValue;
    for (int i = 0; i < 100000; ++i)
        longValue += "line, " + std::to_string(i) + "\n";
    EXPECT_EQ(ReadRecords("1,\"" + longValue + "\",2\n3\n"),
              (std::vector<TValues>{{"1", longValue, "2"}, {"3"}}));
}

TEST(CsvParserTest, AQuotedValueStillOpenAtTheEndIsRefusedWithItsLine) {
    try {
        ReadRecords("h1,h2\n1,2\n3,\"open\nmore\n");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("The quoted value that begins on line 3 of "), std::string::npos)
            << e.Message();
        EXPECT_NE(e.Message().find(" is not closed."), std::string::npos);
    }
}

TEST(CsvParserTest, TheFirstRecordIsSkippedOnlyWhenAsked) {
    EXPECT_FALSE(TwpsCsvParser().SkipFirstLine());
    const std::string text = "\"head\ner\",x\n1,2\n";
    EXPECT_EQ(ReadRecords(text), (std::vector<TValues>{{"head\ner", "x"}, {"1", "2"}}));
    EXPECT_EQ(ReadRecords(text, true), (std::vector<TValues>{{"1", "2"}}));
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
