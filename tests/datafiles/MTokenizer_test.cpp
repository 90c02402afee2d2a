/*
 * Pins down how the tokenizer turns a file's text into tokens, header fields and taxon labels, and
 * how it reports faults. Tests open a text, read the header or reset the reader, and then pull
 * tokens; the current token, the mode and the line count carry over from call to call, so the
 * order of calls matters. Tables cover error messages, label forms and token modes. Long generated
 * inputs check that refilling the buffer changes neither tokens nor positions, and scripted
 * callbacks check progress and stopping.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "datafiles/MLexSeq.h"
#include "tests/datafiles/ReaderFixture.h"

namespace zelk {

namespace {

// Reads the header, then the body: labels after "#", all other tokens skipped.
void ReadAll(TTokenizer& t) {
    t.ReadHeader();
    // Leaves only at the end of the data or through an exception, so a fault anywhere in the text
    // reaches the caller.
    for (;;) {
        const char tok = t.NextTokenSkipComments();
        if (tok == TTokenizer::toEOF)
            return;
        // The label has to be read right after its "#", before another call to NextToken could
        // split it into ordinary tokens.
        if (tok == '#')
            t.ReadOtuName();
    }
}

// One faulty input with the error it must give.
struct TErrorCase {
    const char* What;
    std::string Input;
    std::string Message; // without the line
    // Counts from 1 as in the message, while ErrorLine counts from 0; the test below subtracts 1
    // for that reason.
    int Line;
};

class ErrorTable : public TokenizerTest, public ::testing::WithParamInterface<TErrorCase> {};

TEST_P(ErrorTable, FailsWithTheMessageAndLine) {
    const auto& c = GetParam();
    auto t = Open(c.Input);
    try {
        ReadAll(*t);
        FAIL() << c.What << ": no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), c.Message + " (in line " + std::to_string(c.Line) + ")") << c.What;
        EXPECT_EQ(e.HelpContext(), 4525);
        // The editor opens the file at ErrorLine: the line the message names.
        EXPECT_EQ(t->ErrorLine(), c.Line - 1) << c.What;
    }
}

const std::string Head = "#ZELK\n!Title T;\n";

// n label lines of 60 bytes each.
std::string ShortLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "#a" + std::string(57, 'C') + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTable,
    ::testing::Values(
        TErrorCase{"first token not #", "ZELK\n", "Symbol Expected", 1},
        TErrorCase{"not ZELK", "#OTHER\n", "Symbol Expected", 1},
        TErrorCase{"empty file", "", "Symbol Expected", 1},
        TErrorCase{"no title command", "#ZELK\n\nfoo\n",
                   "The data file must contain a Title command following the #zelk", 3},
        TErrorCase{"duplicate title", Head + "!Title U;\n", "Duplicate Title found", 3},
        TErrorCase{"duplicate description", Head + "!Description a;\n!Description b;",
                   "Duplicate Descripton found", 4},
        TErrorCase{"duplicate format", Head + "!Format NSeqs=1;\n!Format NSeqs=2;",
                   "Duplicate Format command found", 4},
        TErrorCase{"# in title", "#ZELK\n!Title A#B;\n",
                   "Do not use # or ! in the Description because they are reserved characters.", 2},
        TErrorCase{"! in description", Head + "!Description a\nb!;\n",
                   "Do not use # or ! in the Description because they are reserved characters.", 4},
        // Unterminated text names the line where it opened.
        TErrorCase{"unterminated description", Head + "!Description abc\n\n",
                   "Unable to find the command terminator ';'", 3},
        TErrorCase{"unterminated comment", Head + "#a\n  [ a [nested] \n\n\n",
                   "Unable to find the command terminator ']'", 4},
        TErrorCase{"unterminated quote", Head + "\n\"abc\n\n",
                   "Unable to find the command terminator '\"'", 4},
        TErrorCase{"unterminated comment in CR lines", "#ZELK\r!Title T;\r[x\r\r",
                   "Unable to find the command terminator ']'", 3},
        TErrorCase{"# in format", Head + "!Format NSeqs=2\n#a",
                   "Unexpected end of Format statement or invalid # sign.", 4},
        TErrorCase{"unknown option", Head + "!Format\n Colour=red;",
                   "Colour is not a valid variable. ", 4},
        TErrorCase{"no equal sign", Head + "!Format NSeqs 2;", "Equal sign expected", 3},
        TErrorCase{"no value", Head + "!Format NSeqs=;", "Symbol Expected", 3},
        TErrorCase{"format at end of file", Head + "!Format NSeqs=2", "Symbol Expected", 3},
        TErrorCase{"word not in the list", Head + "!Format DataType=Sugar;",
                   "Sugar is not a valid option for DataType.", 3},
        TErrorCase{"not an integer", Head + "!Format NSeqs=1.5;",
                   "1.5 is not a valid option for NSeqs.", 3},
        TErrorCase{"not a Boolean", Head + "!Format Aligned=Maybe;",
                   "Maybe is not a valid option for Aligned.", 3},
        TErrorCase{"comment before a name", Head + "!Format NSeqs=2 [c] NSites=3;",
                   "Symbol Expected", 3},
        TErrorCase{"incomplete group", Head + "#abc{grp\n", "Incomplete group Definition", 3},
        TErrorCase{"incomplete keyed label", Head + "#abc{group.x\n",
                   "Incomplete OTU command statement", 3},
        TErrorCase{"brace before brace", Head + "#ab}c{grp}\n", "Invalid group definition", 3},
        TErrorCase{"keyed brace before brace", Head + "#ab}c{group.x}\n",
                   "Invalid OTU command statement", 3},
        TErrorCase{"command as label", Head + "#!Format",
                   "Two consecutive Command statements are not allowed", 3},
        TErrorCase{"NUL byte in a title", std::string("#ZELK\n!Title A\0B;\n", 18),
                   "A byte 0 is not allowed in the file", 2},
        TErrorCase{"NUL byte between tokens", Head + std::string("\n#a\n\0#b\n", 8),
                   "A byte 0 is not allowed in the file", 5},
        TErrorCase{"NUL byte ending a symbol", Head + std::string("#abc\0", 5),
                   "A byte 0 is not allowed in the file", 3},
        TErrorCase{"line too long", Head + std::string(100001, 'A') + "\n", "Line Too Long", 3},
        TErrorCase{"first line too long", std::string(100001, 'A'), "Line Too Long", 1},
        TErrorCase{"line too long after refills",
                   Head + ShortLines(3000) + std::string(100001, 'A'), "Line Too Long", 3003},
        // CR, LF and CR LF all end lines.
        TErrorCase{"error in a CR-only file", "#ZELK\r!Title T;\r#a\r#b{g\r",
                   "Incomplete group Definition", 4},
        TErrorCase{"error after mixed line ends", "#ZELK\r\n!Title T;\n\r#a\r\n\r#b{g\n",
                   "Incomplete group Definition", 6},
        TErrorCase{"line too long after CR lines",
                   "#ZELK\r!Title T;\r" + std::string(100001, 'A') + "\r", "Line Too Long", 3},
        TErrorCase{"line too long after a CR LF cut at the buffer's end",
                   "#ZELK\r\n!Title T;\r\n#a" + std::string(TTokenizer::BufferSize - 20, 'C') +
                       "\r\n" + std::string(100001, 'A'),
                   "Line Too Long", 4},
        TErrorCase{"UTF-16 little-endian", std::string("\xFF\xFE#\0Z\0", 6),
                   "The file is UTF-16 text; ZELK reads ASCII or UTF-8 text files. Save the file "
                   "as UTF-8 and open it again",
                   1},
        TErrorCase{"UTF-16 big-endian", std::string("\xFE\xFF\0#\0Z", 6),
                   "The file is UTF-16 text; ZELK reads ASCII or UTF-8 text files. Save the file "
                   "as UTF-8 and open it again",
                   1},
        TErrorCase{"error after a byte-order mark", "\xEF\xBB\xBF#ZELK\n!Title T;\n#b{g\n",
                   "Incomplete group Definition", 3}));

// A CR-only file larger than the buffer is read whole, with its lines counted.
TEST_F(TokenizerTest, CarriageReturnOnlyFileLargerThanTheBuffer) {
    std::string text = "#ZELK\r!Title T;\r";
    for (int i = 0; i < 4000; ++i)
        text += "#t" + std::to_string(i) + " " + std::string(40, 'A') + "\r";
    // Guards the test itself: a text that fitted into one buffer would not exercise a refill.
    ASSERT_GT(text.size(), 1 + TTokenizer::BufferSize);
    auto t = Open(text);
    t->ReadHeader();
    int labels = 0;
    for (;;) {
        const char tok = t->NextTokenSkipComments();
        if (tok == TTokenizer::toEOF)
            break;
        if (tok == '#') {
            t->ReadOtuName();
            EXPECT_EQ(t->ErrorLine() + 1, labels + 3);
            ++labels;
        }
    }
    EXPECT_EQ(labels, 4000);
}

TEST_F(TokenizerTest, ByteOrderMarkIsSkippedAndColumnsCountAfterIt) {
    auto t = Open("\xEF\xBB\xBF#ZELK\n!Title T;\n");
    t->ReadHeader();
    EXPECT_EQ(t->Title(), "T");
    auto u = Open("\xEF\xBB\xBF#OTHER");
    // The word after the "#" is wrong, so reading fails at the end of #OTHER. That is column 6,
    // because the three bytes of the mark are not counted.
    EXPECT_THROW(u->ReadHeader(), EParserError);
    EXPECT_EQ(u->ErrorLine(), 0);
    EXPECT_EQ(u->ErrorColumn(), 6); // as without the mark
}

TEST_F(TokenizerTest, BuildingBlockErrors) {
    auto t = Open(Head + "#A\n");
    t->ReadHeader();
    try {
        // Reading a format is valid only while the reader is in a Format command; called anywhere
        // else it raises an error and reads nothing as options.
        t->ReadFormat();
        FAIL();
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "Invalid call to read format (in line 3)");
    }
    try {
        // The label list is still empty, so index 0 is out of range and raises an error. The
        // outgroup query below is more lenient and answers false for the same index.
        t->OtuName(0);
        FAIL();
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "List Index Error (in line 3)");
    }
    EXPECT_FALSE(t->IsOtuOutgroup(0));
}

TEST_F(TokenizerTest, ReadsAFullHeader) {
    auto t = Open("  #zelk [a [nested] comment]\r\n"
                  "!Title  A small   set ;\r\n"
                  "!description Made\r\n by hand;\r\n"
                  "!Format DataType = [c] DNA NSeqs=[n]12 Missing=? Indel=- Identical=.\r\n"
                  "  CodeTable=Vertebrate_Mito aligned=yes;\r\n"
                  "#One ACGT\r\n");
    std::vector<std::pair<std::string, std::string>> pairs;
    int ends = 0;
    // The handlers run while ReadHeader is working, so they have to be set before it is called.
    t->OnFormatOption = [&](const std::string& n, const std::string& v) {
        pairs.emplace_back(n, v);
    };
    t->OnFormatEnd = [&] { ++ends; };
    EXPECT_EQ(t->ReadHeader(), heBody);
    // Blanks around the title are dropped, but those inside it stay as they were typed. The
    // description likewise keeps its inner line end, CR and LF included.
    EXPECT_EQ(t->Title(), "A small   set");
    EXPECT_EQ(t->Description(), "Made\r\n by hand");
    EXPECT_TRUE(t->FormatSeen());
    EXPECT_EQ(ends, 1);
    // Options arrive in file order with the spelling of the file, so aligned stays in lower case
    // and the underscore in the code table's name stays. Comments between the equal sign and the
    // value are dropped.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DataType", "DNA"}, {"NSeqs", "12"},    {"Missing", "?"},
        {"Indel", "-"},      {"Identical", "."}, {"CodeTable", "Vertebrate_Mito"},
        {"aligned", "yes"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(t->InfoList().front(), "Filename=mem.zlk");
    EXPECT_EQ(t->InfoList()[1], "Title=A small   set");
    // Entry 2 lies between the title and the first option; options follow in the order in which
    // they were read.
    EXPECT_EQ(t->InfoList()[3], "DataType=DNA");
    // The body's first token was pushed back.
    EXPECT_EQ(t->NextToken(), '#');
    t->ReadOtuName();
    EXPECT_EQ(t->LabelName(), "One");
}

TEST_F(TokenizerTest, AnotherCommandEndsTheHeaderWithItsWordCurrent) {
    auto t = Open(Head + "!Domain=Data;");
    EXPECT_EQ(t->ReadHeader(), heCommand);
    // Unlike the "#" of a body, the command word is not pushed back. The caller finds it as the
    // current token and must not call NextToken to get it.
    EXPECT_EQ(t->TokenText(), "Domain");
    EXPECT_EQ(t->Title(), "T");
}

TEST_F(TokenizerTest, OldStyleTitleEndsAtEitherLineEnd) {
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        // In the old style the title ends at the semicolon and the line after it is skipped
        // unread, so the "!" in it raises no error.
        auto t = Open("#ZELK Title  My data ;" + eol + "junk ! here" + eol + "#A ACGT" + eol);
        EXPECT_EQ(t->ReadHeader(), heOldStyle);
        EXPECT_EQ(t->Title(), "My data");
        EXPECT_EQ(t->PeekChar(), '#');
        // No NextToken comes first here, in contrast to the new-style tests, which take the "#"
        // before they read the label.
        t->ReadOtuName();
        EXPECT_EQ(t->LabelName(), "A");
    }
}

// One label, written without its "#", and the five results expected from it.
struct TLabelCase {
    std::string Label, Name, Group, Species, Population;
    bool Outgroup;
};

class LabelTable : public TokenizerTest, public ::testing::WithParamInterface<TLabelCase> {};

TEST_P(LabelTable, SplitsTheLabel) {
    const auto& c = GetParam();
    auto t = Open(Head + "#" + c.Label + "\n");
    t->ReadHeader();
    // ReadHeader has pushed the "#" back, so it is taken again before the label is read.
    t->NextToken();
    t->ReadOtuName();
    EXPECT_EQ(t->LabelName(), c.Name);
    EXPECT_EQ(t->LabelGroup(), c.Group);
    EXPECT_EQ(t->LabelSpecies(), c.Species);
    EXPECT_EQ(t->LabelPopulation(), c.Population);
    EXPECT_EQ(t->LabelIsOutgroup(), c.Outgroup);
    // Labels are read in a mode of their own; if it were left set, the tokens after the label
    // would be cut by the wrong rules.
    EXPECT_EQ(t->TokenMode(), tmDefault);
}

// Without keys the parts are taken by place as group, species and population. With keys they may
// come in any order. The group name outgroup sets the flag in any letter case. A dot outside the
// braces is no key separator, so 3.2_x gives the name 3.2 x.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTable,
    ::testing::Values(TLabelCase{"Human", "Human", "", "", "", false},
                      TLabelCase{"Chimp{OutGroup}", "Chimp", "OutGroup", "", "", true},
                      TLabelCase{"Homo_sapiens{group.Primates|species.H_sapiens}", "Homo sapiens",
                                 "Primates", "H sapiens", "", false},
                      TLabelCase{"A{g}", "A", "g", "", "", false},
                      TLabelCase{"A{g|s}", "A", "g", "s", "", false},
                      TLabelCase{"A{g|s|p}", "A", "g", "s", "p", false},
                      TLabelCase{"B{population.P1|group.outgroup}", "B", "outgroup", "", "P1",
                                 true},
                      TLabelCase{"3.2_x", "3.2 x", "", "", "", false}));

// Tokens with their line, read up to the end of the data.
std::vector<std::tuple<char, std::string, int>> Tokens(TTokenizer& t) {
    std::vector<std::tuple<char, std::string, int>> out;
    // Resets the reader so that the text needs no header.
    t.ResetReader();
    // Ends at the first toEOF, which the reader also returns in some other modes for a character
    // it cannot use; here the mode stays at the default.
    while (t.NextToken() != TTokenizer::toEOF)
        out.emplace_back(t.Token(), t.TokenText(), t.ErrorLine() + 1);
    return out;
}

// Lines of the given lengths made of words, blanks and special characters.
std::string LongLine(std::size_t length, int seed) {
    std::string line;
    const char* pieces[] = {"AC-GT.1", " ", "#x{g}", "=", "[c]", "\t", "word", ";", "!"};
    // The seed picks the first piece, so lines with different seeds differ. The loop may overshoot
    // by part of a piece, which the resize below cuts off to reach the exact length.
    for (int i = seed; line.size() < length; ++i)
        line += pieces[i % 9];
    line.resize(length);
    // The cut can fall inside "[c]" right after the bracket. A blank takes its place so that no
    // line ends with a lone opening bracket.
    if (line.back() == '[')
        line.back() = ' ';
    return line;
}

TEST_F(TokenizerTest, RefillsGiveTheSameTokensAsOneBuffer) {
    // Several lengths lie just below the longest line allowed, so line starts fall at very
    // different places in the buffer.
    const std::size_t lengths[] = {99990, 12, 99998, 50000, 50000, 99000, 3};
    std::string whole;
    std::vector<std::tuple<char, std::string, int>> expected;
    int line = 1;
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        const std::string text = LongLine(lengths[i], static_cast<int>(i));
        auto single = Open(text + "\n");
        for (auto [tok, str, l] : Tokens(*single))
            expected.emplace_back(tok, str, l + line - 1);
        whole += text + "\n";
        ++line;
    }
    // Makes sure that the buffer has to be refilled several times.
    ASSERT_GT(whole.size(), 3 * TTokenizer::BufferSize);
    auto t = Open(whole);
    const auto got = Tokens(*t);
    ASSERT_EQ(got.size(), expected.size());
    // Compared as one truth value, so a failure does not print both very long lists.
    EXPECT_TRUE(got == expected);
    // After the last line feed the reader stands in the eighth line, which is 7 when counted from
    // 0.
    EXPECT_EQ(t->ErrorLine(), static_cast<int>(std::size(lengths)));
}

TEST_F(TokenizerTest, ErrorColumnIsRightAfterARefill) {
    // The second line begins in the second buffer; the error is 6 bytes into it.
    const std::string text =
        std::string(99990, 'A') + "\n" + std::string(99990, 'B') + "\nxy #ab{g\n";
    auto t = Open(Head + "!Format NSeqs=1;\n" + text);
    t->ReadHeader();
    for (;;) {
        try {
            if (t->NextToken() == '#')
                t->ReadOtuName();
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), "Incomplete group Definition (in line 6)");
            EXPECT_EQ(t->ErrorLine(), 5);
            // The text up to the missing brace, xy #ab{g, is 8 characters long. A column measured
            // from the start of the buffer, not of the line, would be far larger.
            EXPECT_EQ(t->ErrorColumn(), 8);
            return;
        }
        // Fails the test at the end of the data; without it a missing error would keep the loop
        // running forever.
        ASSERT_NE(t->Token(), TTokenizer::toEOF);
    }
}

TEST_F(TokenizerTest, DescriptionAcrossRefillsIsCollectedWhole) {
    std::string body;
    for (int i = 0; i < 4; ++i)
        body += std::string(60000, static_cast<char>('a' + i)) + "\n";
    auto t = Open("#ZELK\n!Description " + body + ";\n!Title x;\n#A\n");
    EXPECT_EQ(t->ReadHeader(), heBody);
    // Four runs of 60000 letters with a line feed each make 240004 bytes. Only the last line feed,
    // just before the semicolon, is trimmed, which leaves 240003; the three inner ones stay.
    EXPECT_EQ(t->Description().size(), body.size() - 1);
    EXPECT_EQ(t->Description().substr(0, 3), "aaa");
    EXPECT_EQ(t->Description().back(), 'd');
    // The title is found although it follows the description, so the two commands may come in
    // either order.
    EXPECT_EQ(t->Title(), "x");
}

TEST_F(TokenizerTest, ReadsFromAFile) {
    const std::string path = Root + "data.zlk";
    WriteFile(path, Head + "#A\n");
    TTokenizer t;
    // The keyword table is loaded before the file is opened and the header read.
    t.LoadKeywords(KeywordsPath);
    t.OpenFile(path);
    EXPECT_EQ(t.InfoList().front(), "Filename=" + path);
    EXPECT_EQ(t.ReadHeader(), heBody);
    EXPECT_EQ(t.Title(), "T");
    TTokenizer missing;
    // A file that cannot be opened raises an exception in OpenFile itself, not later at the first
    // read.
    EXPECT_THROW(missing.OpenFile(Root + "none.zlk"), Exception);
}

TEST_F(TokenizerTest, NumbersAreReadLocaleFree) {
    EXPECT_TRUE(TTokenizer::IsFloatText("1.5"));
    EXPECT_TRUE(TTokenizer::IsFloatText("-2e3"));
    // Only the point is a decimal sign, whatever the locale says. An empty text is no number
    // either.
    EXPECT_FALSE(TTokenizer::IsFloatText("1,5"));
    EXPECT_FALSE(TTokenizer::IsFloatText(""));
    std::int32_t v = 0;
    EXPECT_TRUE(TTokenizer::TryStrToInt("+42", v));
    EXPECT_EQ(v, 42);
    // One more than the largest 32-bit signed value is refused and does not wrap around to a
    // negative number. Trailing letters, as in 12a, are refused as well.
    EXPECT_FALSE(TTokenizer::TryStrToInt("2147483648", v));
    EXPECT_FALSE(TTokenizer::TryStrToInt("12a", v));
    auto t = Open("0.125 -7");
    t->ResetReader();
    t->NextToken();
    EXPECT_DOUBLE_EQ(t->TokenAsFloat(), 0.125);
    t->NextToken();
    EXPECT_EQ(t->TokenAsInteger(), -7);
}

TEST_F(TokenizerTest, TokenModes) {
    struct TCase {
        TTokenMode Mode;
        std::string Text;
        char Token;
        std::string Symbol;
    };
    // A symbol ends at the first character its mode does not allow, so ab-1.c+ stops at the plus
    // sign. In identifier and number mode a first character that cannot begin a token gives toEOF
    // with empty text, so toEOF there does not prove that the data have ended. Name mode still
    // returns special characters such as "=" as tokens of their own.
    const TCase cases[] = {
        {tmDefault, "ab-1.c+", TTokenizer::toSymbol, "ab-1.c"},
        {tmDefault, "*x", TTokenizer::toSymbol, "*"},
        {tmIdentifier, "Ab12-x", TTokenizer::toSymbol, "Ab12"},
        {tmIdentifier, "1ab", TTokenizer::toEOF, ""},
        {tmNumber, "-1.5e", TTokenizer::toSymbol, "-1.5"},
        {tmNumber, "?", TTokenizer::toSymbol, "?"},
        {tmNumber, "x1", TTokenizer::toEOF, ""},
        {tmCharacter, "ab", TTokenizer::toSymbol, "a"},
        {tmName, "A_b(c)/d:e\\f*g|h;", TTokenizer::toSymbol, "A_b(c)/d:e\\f*g|h"},
        {tmName, "_ab", TTokenizer::toSymbol, "_"},
        {tmName, "=x", '=', "="},
    };
    for (const auto& c : cases) {
        auto t = Open(c.Text);
        t->ResetReader();
        t->SetTokenMode(c.Mode);
        EXPECT_EQ(t->NextToken(), c.Token) << c.Text;
        EXPECT_EQ(t->TokenText(), c.Symbol) << c.Text;
    }
    auto t = Open("abc");
    t->ResetReader();
    // The limit shortens a symbol even in default mode, which would otherwise take all of abc.
    t->SetOneCharLimit(true);
    t->NextToken();
    EXPECT_EQ(t->TokenText(), "a");
}

// Counts progress and asks to stop after a number of event runs.
class TScriptedCallbacks : public IReaderCallbacks {
public:
    void ProgressStart() override { Started = true; }
    void ProgressAdvance(std::int32_t percent) override { Percent += percent; }
    void ProcessMessages() override { ++EventRuns; }
    // A negative StopAfter means that no stop is requested. With 10, the first request comes at
    // the eleventh event run, since the count must exceed the limit.
    bool StopRequested() override { return StopAfter >= 0 && EventRuns > StopAfter; }
    void SetStatusCaption(const std::string& caption) override { Captions.push_back(caption); }
    bool Started = false;
    int Percent = 0;
    int EventRuns = 0;
    int StopAfter = -1;
    std::vector<std::string> Captions;
};

// The description of 20000 letters makes one percent of the text about 200 bytes, so progress has
// to move on while a single command is still being read.
std::string LongHeader() {
    return "#ZELK\n!Title T;\n!Description " + std::string(20000, 'x') +
           ";\n!Format NSeqs=1;\n#A\n";
}

TEST_F(TokenizerTest, ProgressRunsOncePerPercent) {
    TScriptedCallbacks cb;
    auto t = Open(LongHeader(), cb);
    t->SetProgressBar();
    t->SetStatusLabel();
    ReadAll(*t);
    EXPECT_TRUE(cb.Started);
    // Rounding may leave the total a little under or over 100, so a range is accepted.
    EXPECT_GE(cb.Percent, 95);
    EXPECT_LE(cb.Percent, 101);
    // Equal totals mean that events are processed once per percent, not once per token or byte,
    // which keeps the cost of the callbacks bounded.
    EXPECT_EQ(cb.EventRuns, cb.Percent);
    // The label is first cleared when it is switched on and then names the Format statement once
    // that is reached.
    EXPECT_EQ(cb.Captions, (std::vector<std::string>{"", "Reading Format statement"}));
}

TEST_F(TokenizerTest, StopEndsTheReadOnlyWithAStopButton) {
    TScriptedCallbacks cb;
    cb.StopAfter = 10;
    auto t = Open(LongHeader(), cb);
    t->SetProgressBar();
    // The callbacks ask to stop during this read too, but no stop button was set, so the reader
    // must carry on to the end.
    EXPECT_NO_THROW(ReadAll(*t));
    auto s = Open(LongHeader(), cb);
    // The first read has already run past the limit on the shared counter; without the reset the
    // second would be asked to stop at its first check.
    cb.EventRuns = 0;
    s->SetProgressBar();
    s->SetStopButton();
    // A stop must arrive as an Exception that is not an EParserError, so that callers can tell it
    // from a fault in the data.
    try {
        ReadAll(*s);
        FAIL();
    } catch (const EParserError&) {
        FAIL() << "not a parse error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "User aborted process...");
    }
}

} // namespace

namespace {

TEST_F(TokenizerTest, GenericHeaderStopsAtTheDataType) {
    struct TCase {
        std::string Value;
        TSnTokenCode Code;
    };
    const TCase cases[] = {{"DNA", snNucleotide},
                           {"rna", snNucleotide},
                           {"Nucleotide", snNucleotide},
                           {"Protein", snProtein},
                           {"distance", snDistance},
                           {"genotypefreq", snGenotypeFreq},
                           {"microsatellites", snMicrosatellites},
                           {"allelefreq", snAlleleFreq},
                           {"restrictionsite", snRestrictionSite},
                           {"RFLP", snRFLP},
                           {"rapd", snRAPD}};
    for (const auto& c : cases) {
        auto t = Open(Head + "!Format NSeqs=2 DataType=" + c.Value + " Missing=x;\n");
        t->ReadGenericHeader();
        EXPECT_EQ(t->DataType(), c.Code) << c.Value;
        // DataType is the last entry although Missing follows it in the text: reading ends at the
        // data type and leaves the rest of the command unread.
        EXPECT_EQ(t->InfoList().back(), "DataType=" + c.Value);
    }
    auto t = Open(Head + "!Format DataType=Tree;\n");
    try {
        t->ReadGenericHeader();
        FAIL();
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "Invalid Property (in line 3)");
    }
    auto body = Open(Head + "#A\n");
    body->ReadGenericHeader();
    // Without a Format command there is no data type to report, and the "#" that ended the header
    // is still there for the next reader.
    EXPECT_EQ(body->DataType(), snNoToken);
    EXPECT_EQ(body->NextToken(), '#');
}

TEST_F(TokenizerTest, OfferedValueReaders) {
    auto t = Open("12 2.5 ; a.b_c.d1 a. x");
    t->ResetReader();
    EXPECT_EQ(t->ReadIntValue(), 12);
    EXPECT_DOUBLE_EQ(t->ReadFloatValue(), 2.5);
    // The next token is the semicolon, which is no number. The inner handler checks the message
    // and throws again, because the outer macro still has to see the exception.
    EXPECT_THROW(
        try { t->ReadIntValue(); } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), "Number Expected (in line 1)");
            throw;
        },
        EParserError);
    // In identifier mode the first token is just a; TokenDottedIdent then collects the parts
    // behind the dots into one name.
    t->SetTokenMode(tmIdentifier);
    t->NextToken();
    EXPECT_EQ(t->TokenDottedIdent(), "a.b_c.d1");
    t->NextToken();
    // The dot in "a." is followed by a blank where another identifier is required.
    EXPECT_THROW(t->TokenDottedIdent(), EParserError);
    EXPECT_THROW(t->CheckNameNotEmpty(""), EParserError);
    EXPECT_NO_THROW(t->CheckNameNotEmpty("x"));
}

} // namespace

namespace {

TEST_F(TokenizerTest, TextAfterTheLastLineFeedOfAFullFileBufferIsRead) {
    // Exactly one buffer: the stream is exhausted, but the last line is past the cut.
    std::string text = std::string(99990, 'A') + "\n#tail";
    // The text so far is 99990 + 1 + 5 = 99996 bytes; padding it to the buffer size adds four z,
    // which is why the label below reads tailzzzz.
    text += std::string(TTokenizer::BufferSize - text.size(), 'z');
    ASSERT_EQ(text.size(), TTokenizer::BufferSize);
    auto t = Open(text);
    t->ResetReader();
    // The first token is the long run of A, which has to be taken before the "#" of the last line.
    EXPECT_EQ(t->NextToken(), TTokenizer::toSymbol);
    EXPECT_EQ(t->NextToken(), '#');
    t->ReadOtuName();
    EXPECT_EQ(t->LabelName(), "tailzzzz");
    EXPECT_EQ(t->NextToken(), TTokenizer::toEOF);
}

} // namespace

namespace {

// A stream that can only be read forward, a few bytes at a time (like a pipe).
class TPipeBuf : public std::streambuf {
public:
    explicit TPipeBuf(std::string text) : FText(std::move(text)) {}

protected:
    // Hands out at most 7 bytes per call, so one read by the tokenizer needs many refills. No seek
    // function is overridden, so requests for a position fail, as they do on a pipe.
    int_type underflow() override {
        if (FAt >= FText.size())
            return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(7, FText.size() - FAt);
        char* p = FText.data() + FAt;
        // The read area points straight into FText, so the string must not change while the stream
        // is in use.
        setg(p, p, p + n);
        FAt += n;
        // The conversion keeps a byte of 0xFF from being taken for the end of the stream.
        return traits_type::to_int_type(*p);
    }

private:
    std::string FText;
    std::size_t FAt = 0;
};

class TPipeStream : public std::istream {
public:
    explicit TPipeStream(std::string text) : std::istream(nullptr), FBuf(std::move(text)) {
        // The base class is built before FBuf exists and therefore starts with a null buffer,
        // which puts the stream in a bad state. Setting the buffer here, once FBuf is built, also
        // clears that state.
        rdbuf(&FBuf);
    }

private:
    TPipeBuf FBuf;
};

TEST_F(TokenizerTest, ReadsAnUnseekableStream) {
    std::string text = Head + "!Format NSeqs=2;\n";
    // The 3000 blank lines of 100 bytes are 300000 bytes, so several refills happen while the
    // reader is still looking for the first token of the body.
    for (int i = 0; i < 3000; ++i)
        text += std::string(99, ' ') + "\n";
    text += "#A{g}\n";
    TTokenizer t;
    t.LoadKeywords(KeywordsPath);
    t.OpenStream("pipe", std::make_unique<TPipeStream>(text));
    // Progress is switched on although the stream cannot be asked for its length; reading must
    // work all the same.
    t.SetProgressBar();
    EXPECT_EQ(t.ReadHeader(), heBody);
    EXPECT_EQ(t.NextToken(), '#');
    t.ReadOtuName();
    EXPECT_EQ(t.LabelGroup(), "g");
    EXPECT_EQ(t.NextToken(), TTokenizer::toEOF);
}

// The taxa's groups, species and populations counted without repeats.
TEST_F(ReaderTest, NamedGroupsSpeciesAndPopulationsAreCountedOnceEach) {
    // A tokenizer that has not opened anything counts no names, and asking it is allowed.
    TTokenizer none;
    EXPECT_EQ(none.NoOfSpecies(), 0);
    EXPECT_EQ(none.NoOfPopulations(), 0);

    // Taxa c and d are alike and add nothing twice. Taxon e uses keys in another order, yet its
    // species and group match those of c and d; only its population west is new. That makes north,
    // south, east and west four populations, but two species and two groups.
    auto r = Read<TLexSeq>("#ZELK\n!Format DataType=DNA;\n"
                           "#a{g1|Homo_sapiens|north} AC\n#b{g1|Homo_sapiens|south} AC\n"
                           "#c{g2|Pan_paniscus|east} AC\n#d{g2|Pan_paniscus|east} AC\n"
                           "#e{species.Pan_paniscus|population.west|group.g2} AC\n");
    ASSERT_EQ(r->NoOfOtus(), 5);
    EXPECT_EQ(r->NoOfGroups(), 2);
    EXPECT_EQ(r->NoOfSpecies(), 2);
    EXPECT_EQ(r->NoOfPopulations(), 4);
}

} // namespace

} // namespace zelk
