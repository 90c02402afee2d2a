/*
 * Runs the tokenizer over texts held in memory and checks the words, types and positions it
 * reports. Most tests go through a helper that drains a tokenizer into a list of plain records,
 * which can be compared whole. Rows and columns count from 1, and the row must stay right over
 * every kind of line end and over words longer than usual. The rest check restarting, the texts
 * made from a token and the error for a file that cannot be opened.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/GTokenizer.h"

namespace zelk {

namespace {

// The defaulted comparison covers all four fields, so a wrong position fails a test just as a
// wrong text does.
struct TTok {
    std::int32_t Row, Column;
    std::string Text;
    TTokenBaseType Type;
    bool operator==(const TTok&) const = default;
};

// GoogleTest uses this operator to print the tokens when a comparison fails.
std::ostream& operator<<(std::ostream& os, const TTok& t) {
    return os << t.Row << ":" << t.Column << " '" << t.Text << "' " << TokenBaseTypeName(t.Type);
}

std::vector<TTok> Tokens(const std::string& text, const std::string& delimiters = ";=") {
    TGTokenizer tok("mem", std::make_unique<std::istringstream>(text), delimiters);
    std::vector<TTok> out;
    TTokenBase t;
    while (tok.NextToken(t))
        out.push_back({t.Row, t.Column, t.Text, t.BaseType});
    EXPECT_FALSE(tok.HasMoreTokens());
    return out;
}

TEST(GTokenizerTest, WordsDelimitersAndTheirPositions) {
    // With only ";" as a delimiter, "=" stays inside the word: "ntax=5" fills columns 1 to 6 and
    // ";" stands at 7.
    EXPECT_EQ(Tokens("ntax=5;", ";"),
              (std::vector<TTok>{{1, 1, "ntax=5", ttString}, {1, 7, ";", ttDelim}}));
    // A tab moves the column by one, like a space, so b is at column 2 of row 2.
    EXPECT_EQ(Tokens("  a = 7\n\tb 3.5"), (std::vector<TTok>{{1, 3, "a", ttString},
                                                             {1, 5, "=", ttDelim},
                                                             {1, 7, "7", ttInt},
                                                             {2, 2, "b", ttString},
                                                             {2, 4, "3.5", ttReal}}));
}

TEST(GTokenizerTest, TypesOfWords) {
    // A whole number too large for 32 bits, such as 99999999999, becomes a real. A decimal point
    // needs digits on both sides, so ".5" and "5." are strings.
    const struct {
        const char* Text;
        TTokenBaseType Type;
    } cases[] = {
        {"7", ttInt},      {"-12", ttInt},          {"+3", ttInt},    {"3.5", ttReal},
        {"1e5", ttReal},   {"99999999999", ttReal}, {".5", ttString}, {"5.", ttString},
        {"abc", ttString}, {"12ab", ttString},      {"-", ttString},  {"nan", ttString},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyTokenText(c.Text), c.Type) << c.Text;
}

TEST(GTokenizerTest, EveryKindOfLineEndCountsOneRow) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        // The doubled line end leaves row 3 empty, which puts c on row 4.
        const std::string text = std::string("a") + end + "b" + end + end + "c";
        const auto t = Tokens(text);
        ASSERT_EQ(t.size(), 3u) << end;
        EXPECT_EQ(t[1].Row, 2) << "line end " << int(end[0]);
        EXPECT_EQ(t[2].Row, 4);
        EXPECT_EQ(t[2].Column, 1);
    }
}

TEST(GTokenizerTest, ALongWordAcrossTheBufferIsReturnedWhole) {
    const std::string word(5000, 'x');
    const auto t = Tokens("ab\r\n" + word + ";\r\nz");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].Text, word);
    // The word fills columns 1 to 5000 of row 2, so the delimiter follows at 5001.
    EXPECT_EQ(t[2], (TTok{2, 5001, ";", ttDelim}));
    EXPECT_EQ(t[3].Row, 3);
    // A CR LF pair split by the buffer's end is still one line end.
    const std::string split = std::string(TGTokenizer::BufferSize - 2, 'y') + "\r\nq";
    const auto s = Tokens(split);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].Row, 2);
}

TEST(GTokenizerTest, RestartAndProgress) {
    TGTokenizer tok("mem", std::make_unique<std::istringstream>("a b\nc"), "");
    TTokenBase t;
    EXPECT_EQ(tok.ProgressPercent(), 0);
    while (tok.NextToken(t)) {
    }
    EXPECT_EQ(tok.ProgressPercent(), 100);
    // Restart must also reset the position, so the first word is on row 1 again.
    EXPECT_TRUE(tok.Restart());
    ASSERT_TRUE(tok.NextToken(t));
    EXPECT_EQ(t.Text, "a");
    EXPECT_EQ(t.Row, 1);
}

TEST(GTokenizerTest, TokenTexts) {
    TTokenBase t;
    EXPECT_EQ(t.Row, -1);
    EXPECT_EQ(t.TypeName(), "Unknown");
    t.Row = 3;
    t.Column = 12;
    t.Text = "MATRIX";
    t.BaseType = ttString;
    EXPECT_EQ(t.Describe(), "Row: 3       Col: 12      Type: String     Pattern: MATRIX");
    TTokenBase copy;
    copy.Assign(t);
    EXPECT_EQ(copy.Describe(), t.Describe());
    copy.Clear();
    // A cleared token has row 0, unlike a newly made one, which has -1.
    EXPECT_EQ(copy.Row, 0);
    EXPECT_EQ(copy.Text, "");
}

TEST(GTokenizerTest, AMissingFileIsNamed) {
    try {
        TGTokenizer tok("/nonexistent/x.nex", ";");
        // Reached only if the constructor did not throw.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/x.nex"), std::string::npos);
    }
}

} // namespace

} // namespace zelk

namespace zelk {

namespace {

TEST(TokenBaseTest, APositionedTokenAndItsPositionText) {
    const TTokenBase t(12, 7);
    EXPECT_EQ(t.Row, 12);
    EXPECT_EQ(t.Column, 7);
    EXPECT_TRUE(t.Text.empty());
    EXPECT_EQ(t.BaseType, ttUnknown);
    EXPECT_EQ(t.PositionText(), "[Line=12, Column=7]");
    EXPECT_EQ(TTokenBase().PositionText(), "[Line=-1, Column=-1]");
}

} // namespace

} // namespace zelk
