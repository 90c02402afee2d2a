/*
 * Feeds small distance files, built as strings from a header, a list of taxa and the numbers, to
 * TLexDist and checks the matrix or the error that comes out. The header settles whether the
 * numbers form a lower-left or an upper-right triangle; GetDistance then answers for two taxa in
 * either order, counted from 0, while the messages count pairs from 1. Where reading itself should
 * fail, a test takes an unread reader from Make and calls ReadHeader before ReadData, so that it
 * can catch the exception. The line numbers expected in errors follow from the lengths of the
 * shared strings.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "datafiles/MLexDist.h"
#include "tests/datafiles/ReaderFixture.h"

namespace zelk {

namespace {

// Three header lines: the body starts in line 4.
const std::string Head = "#ZELK\n!Title D;\n!Format DataType=Distance;\n";
const std::string Upper = "#ZELK\n!Title D;\n!Format DataType=Distance DataFormat=UpperRight;\n";
const std::string Taxa = "#a\n#b{g}\n#c\n";

class LexDistTest : public ReaderTest {};

TEST_F(LexDistTest, LowerLeftAndUpperRightGiveTheSameMatrix) {
    auto lower = Read<TLexDist>(Head + Taxa + "0.1\n0.2 0.3\n");
    auto upper = Read<TLexDist>(Upper + Taxa + "0.1 0.2\n0.3\n");
    EXPECT_EQ(lower->DataFormat(), snLowerMatrix);
    EXPECT_EQ(upper->DataFormat(), snUpperMatrix);
    // lower: d(2,1)=0.1 d(3,1)=0.2 d(3,2)=0.3; upper: d(1,2)=0.1 d(1,3)=0.2 d(2,3)=0.3
    for (auto* r : {lower.get(), upper.get()}) {
        EXPECT_EQ(r->NoOfOtus(), 3);
        // The comparison is exact, so the text 0.1 has to become the same double as the literal.
        EXPECT_EQ(r->GetDistance(0, 1), 0.1);
        EXPECT_EQ(r->GetDistance(1, 0), 0.1);
        EXPECT_EQ(r->GetDistance(0, 2), 0.2);
        EXPECT_EQ(r->GetDistance(2, 1), 0.3);
        EXPECT_EQ(r->GetDistance(1, 1), 0.0);
        EXPECT_EQ(r->OtuName(1), "b");
        EXPECT_EQ(r->OtuGroup(1), "g");
        EXPECT_EQ(r->DataType(), snDistance);
    }
}

// With three taxa both layouts list the pairs in the same order, so a mix-up would go unseen. With
// more they part: the third value is d(3,2) in lower-left but d(1,4) in upper-right.
TEST_F(LexDistTest, LargerUpperRightMatrix) {
    // Five taxa, d(i,j) = 10 i + j (1-based), given upper-right in any line layout.
    std::string text = Upper + "#a #b #c #d #e\n";
    // Lines break after an odd j, giving "12 13", "14 15", "23", "24 25", "34 35", "45", so lines
    // of the file and rows of the matrix do not coincide.
    for (int i = 1; i <= 5; ++i)
        for (int j = i + 1; j <= 5; ++j)
            text += std::to_string(10 * i + j) + (j % 2 ? "\n" : " ");
    auto r = Read<TLexDist>(text);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (i != j) {
                // For i=3, j=1 this is 10 * 2 + 4 = 24, the value written for taxa 2 and 4.
                EXPECT_EQ(r->GetDistance(i, j), 10 * (std::min(i, j) + 1) + std::max(i, j) + 1)
                    << i << "," << j;
            }
}

TEST_F(LexDistTest, OnlyTheMissingSymbolAndNegativeValuesAreMissing) {
    auto r = Read<TLexDist>(Head + Taxa + "? [comment] -0.5\n0.25 [end]\n");
    EXPECT_EQ(r->GetDistance(1, 0), TLexDist::MissingDistance);
    EXPECT_EQ(r->GetDistance(2, 0), TLexDist::MissingDistance);
    EXPECT_EQ(r->GetDistance(2, 1), 0.25);
    EXPECT_EQ(TLexDist::MissingDistance, -214748364.0);
}

// No ';' follows the word, so skipping to the next semicolon would swallow the taxa and the
// values.
TEST_F(LexDistTest, HeaderCommandWordIsConsumed) {
    auto r = Read<TLexDist>(Head + "!Whatever\n" + Taxa + "1 2 3\n");
    EXPECT_EQ(r->NoOfOtus(), 3);
}

TEST_F(LexDistTest, GetDistanceOutsideTheTaxa) {
    auto r = Read<TLexDist>(Head + Taxa + "1 2 3\n");
    try {
        r->GetDistance(0, 3);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Index overrun in TLexDist.");
    }
}

TEST_F(LexDistTest, FewerThanThreeTaxaIsAFileError) {
    auto r = Make<TLexDist>(Head + "#a #b 0.1\n");
    r->ReadHeader();
    try {
        r->ReadData();
        FAIL();
    } catch (const EParserError&) {
        // This handler stands first so that a parse error fails the test instead of reaching the
        // general handler below.
        FAIL() << "not a parse error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Pairwise distance for at least 3 taxa should be included in the file.");
        EXPECT_EQ(e.HelpContext(), -1);
    }
}

// A file that claims many taxa but holds few distances is refused before any
// large allocation (the sanitizer build would report one of terabytes).
TEST_F(LexDistTest, ManyTaxaFewValuesFailsWithoutAllocating) {
    std::string text = Head;
    const int n = 200000;
    text.reserve(static_cast<std::size_t>(n) * 8);
    for (int i = 0; i < n; ++i)
        text += "#t" + std::to_string(i) + "\n";
    text += "1 2 3\n";
    auto r = Make<TLexDist>(text);
    r->ReadHeader();
    try {
        r->ReadData();
        FAIL();
    } catch (const EParserError& e) {
        // Three values fill the pairs 2,1 3,1 and 3,2, so 4,1 is the first one missing. Three
        // header lines, 200000 labels and one line of values make 200004 lines; the end is met in
        // the next.
        EXPECT_EQ(e.Message(),
                  "End of file seen prematurely at the distance pair 4,1 (in line 200005)");
    }
}

TEST_F(LexDistTest, NumbersIgnoreTheUserLocale) {
    // The name is copied because a later setlocale call may overwrite the returned string. German
    // writes a decimal comma, so a parser that follows the locale would stop at the '.' of 0.25.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 not installed (scripts/install-deps generates it)";
    auto r = Read<TLexDist>(Head + Taxa + "0.25 1.5\n12.125\n");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(r->GetDistance(1, 0), 0.25);
    EXPECT_EQ(r->GetDistance(2, 0), 1.5);
    EXPECT_EQ(r->GetDistance(2, 1), 12.125);
}

class LexDistErrors : public ReaderTest, public ::testing::WithParamInterface<TReaderErrorCase> {};

// Both steps stand in the try block, as some cases fail in the header and others in the data. An
// exception of another type is not caught and fails the test.
TEST_P(LexDistErrors, FailWithTheMessageAndLine) {
    const auto& c = GetParam();
    auto r = Make<TLexDist>(c.Input);
    try {
        r->ReadHeader();
        r->ReadData();
        FAIL() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), c.Message + " (in line " + std::to_string(c.Line) + ")");
        EXPECT_EQ(e.HelpContext(), 4525);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LexDistErrors,
    ::testing::Values(
        TReaderErrorCase{"command in the body", Head + "#a\n!Domain=x;\n",
                         "Command statements are not allowed in the distance data files.", 5},
        TReaderErrorCase{"end of file in the taxa", Head + Taxa,
                         "Unexpected end of file while reading taxa names.", 7},
        TReaderErrorCase{"declared taxa differ",
                         "#ZELK\n!Format DataType=Distance NTaxa=4;\n" + Taxa + "1 2 3\n",
                         "Number of declared taxa (in !Format section) doens't match the number "
                         "ZELK read.  Check for invalid characters in taxa names; Taxa which are "
                         "missing or added but not declared in the !Format section.",
                         6},
        TReaderErrorCase{"duplicate label", Head + "#a\n#b\n#A\n1 2 3\n",
                         "ZELK has detected duplicate taxa labels.", 6},
        TReaderErrorCase{"one value short", Head + Taxa + "0.1\n0.2\n",
                         "End of file seen prematurely while reading the distance pair 3,2", 9},
        TReaderErrorCase{"row short", Head + Taxa + "0.1\n",
                         "End of file seen prematurely at the distance pair 3,1", 8},
        TReaderErrorCase{"upper row short", Upper + Taxa + "0.1 0.2\n",
                         "End of file seen prematurely at the distance pair 2,3", 8},
        TReaderErrorCase{"not a distance", Head + Taxa + "0.1\n0.2 abc\n",
                         "Expecting a distance value, but found :abc", 8},
        TReaderErrorCase{"malformed number", Head + Taxa + "0.1\n1.2.3 0.3\n",
                         "'1.2.3' is not a valid floating point value", 8},
        TReaderErrorCase{"lone minus", Head + Taxa + "-\n1 2\n",
                         "'-' is not a valid floating point value", 7},
        TReaderErrorCase{"column layout", "#ZELK\n!Format DataFormat=Column;\n",
                         "The Column layout is not supported for distance data; use LowerLeft or "
                         "UpperRight",
                         2},
        TReaderErrorCase{"data type", "#ZELK\n!Format DataType=DNA;\n", "Invalid Property", 2},
        TReaderErrorCase{"layout", "#ZELK\n!Format DataFormat=Interleaved;\n", "Invalid Property",
                         2},
        TReaderErrorCase{"other keyword", "#ZELK\n!Format NSeqs=3;\n",
                         "Invalid statement in format", 2},
        TReaderErrorCase{"negative taxa", "#ZELK\n!Format DataType=Distance NTaxa=-3;\n",
                         "The number of taxa (NTaxa=-3) must not be negative.", 2},
        // A special token where a number belongs would shift every later pair.
        TReaderErrorCase{"equal sign for a value", Head + Taxa + "0.1\n= 0.3\n",
                         "Expecting a distance value, but found :=", 8},
        TReaderErrorCase{"brace for a value", Head + Taxa + "0.1\n0.2 }\n",
                         "Expecting a distance value, but found :}", 8},
        TReaderErrorCase{"semicolon for a value", Head + Taxa + ";\n0.2 0.3\n",
                         "Expecting a distance value, but found :;", 7},
        TReaderErrorCase{"label among the values", Head + Taxa + "0.1\n#d 0.3\n",
                         "Expecting a distance value, but found :#", 8},
        TReaderErrorCase{"extra value", Head + Taxa + "0.1\n0.2 0.3\n0.4\n",
                         "Unexpected text after the last distance pair: 0.4", 9},
        TReaderErrorCase{"label after the matrix", Head + Taxa + "0.1\n0.2 0.3\n#d\n",
                         "Unexpected text after the last distance pair: #", 9},
        TReaderErrorCase{"unterminated comment after the matrix", Head + Taxa + "1 2 3\n[open\n\n",
                         "Unable to find the command terminator ']'", 8}));

TEST_F(LexDistTest, BufferRefillsDoNotChangeTheData) {
    const int n = 40;
    std::string taxa;
    for (int i = 0; i < n; ++i)
        taxa += "#t" + std::to_string(i) + "\n";
    std::vector<std::string> values;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            values.push_back(std::to_string(i) + "." + std::to_string(j * 7 % 100));
    std::string compact = Head + taxa;
    for (const auto& v : values)
        compact += v + " ";
    compact += "\n";
    // Every ten values on a line padded to near the buffer's size.
    std::string wide = Head + taxa;
    // k % 7 changes the line length from one line to the next, so the ends of the buffer fall at
    // shifting places in the text.
    for (std::size_t k = 0; k < values.size(); k += 10) {
        std::string line;
        for (std::size_t m = k; m < k + 10 && m < values.size(); ++m)
            line += values[m] + " ";
        // The subtraction is unsigned; ten values take at most 60 characters, so it cannot wrap.
        wide += line + std::string(99990 - line.size() - k % 7, ' ') + "\n";
    }
    ASSERT_LT(compact.size(), TTokenizer::BufferSize);
    ASSERT_GT(wide.size(), 50 * TTokenizer::BufferSize);
    auto one = Read<TLexDist>(compact);
    auto many = Read<TLexDist>(wide);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            ASSERT_EQ(one->GetDistance(i, j), many->GetDistance(i, j)) << i << "," << j;
    // A fixed value catches an error common to both readers: i=5, j=3 was written as 5 and 3 * 7 =
    // 21.
    EXPECT_EQ(many->GetDistance(5, 3), 5.21);
}

} // namespace

} // namespace zelk
