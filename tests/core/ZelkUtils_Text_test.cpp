/*
 * Checks the text routines: splitting, cleaning, trimming, column layout, number parsing, sequence
 * letter codes, Newick trees and folders. Most tests loop over a table and stream the row's input
 * into the failure text, so a new case is usually one more row. Lists and output arguments are
 * often seeded with stale values to prove that a call overwrites them. Tests that could open a
 * dialog hold a TRecordingUI, and those that touch the disk work inside a TempFolder that removes
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    // A random number in the name keeps runs that overlap from sharing a folder.
    TempFolder() {
        std::random_device rd;
        FPath = fs::temp_directory_path() / ("zelk-text-" + std::to_string(rd()));
        fs::create_directories(FPath);
    }
    ~TempFolder() {
        // With an error code, remove_all reports a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// Restores the current folder at the end of a test.
class CurrentFolderGuard {
public:
    CurrentFolderGuard() : FSaved(fs::current_path()) {}
    ~CurrentFolderGuard() { fs::current_path(FSaved); }

private:
    fs::path FSaved;
};

// ---- Splitting -------------------------------------------------------------------

struct SplitStringCase {
    std::string Text;
    std::string Delimiter;
    bool SkipEmpty;
    Strings Expected;
};

// Without skipping, every delimiter yields a cut, so "a::b::" ends in an empty piece and an empty
// text gives one empty piece. With skipping, blank-only pieces go too, but the kept ones are not
// trimmed. An empty delimiter never cuts: "abc" stays whole.
TEST(SplitString, CutsAtEveryDelimiterAndSkipsBlankPiecesOnRequest) {
    const std::vector<SplitStringCase> cases = {
        {"a,,b", ",", true, {"a", "b"}},
        {"a,,b", ",", false, {"a", "", "b"}},
        {" a , ,b", ",", true, {" a ", "b"}}, // kept as they are; blank-only piece skipped
        {"a::b::", "::", false, {"a", "b", ""}},
        {"", ",", false, {""}},
        {"", ",", true, {}},
        {"abc", "", false, {"abc"}},
    };
    for (const auto& c : cases) {
        // The stale entry must be gone afterwards: the routine replaces the list and does not
        // append to it.
        Strings list = {"stale"};
        SplitString(c.Text, c.Delimiter, list, c.SkipEmpty);
        EXPECT_EQ(list, c.Expected) << '"' << c.Text << "\" at \"" << c.Delimiter << '"';
    }
    EXPECT_EQ(SplitAtChar("x-y--z", '-', true), (Strings{"x", "y", "z"}));
    EXPECT_EQ(SplitAtChar("x - y", '-', false), (Strings{"x ", " y"}));
}

struct SplitIntoListCase {
    std::string Text;
    bool AlsoWhiteSpace;
    Strings Expected;
};

// Unlike SplitString, a run such as ",," makes no empty piece, yet a separator at the very end
// still does: "a," gives "a" and "". When white space separates as well, empty pieces vanish
// altogether, so "   " gives an empty list, and "green\tblue" becomes two pieces where "green
// blue" stayed one before.
TEST(SplitIntoList, RunsOfSeparatorsCountAsOneAndPiecesAreTrimmed) {
    const std::vector<SplitIntoListCase> cases = {
        {"a, b,,c", false, {"a", "b", "c"}},
        {"a,", false, {"a", ""}},
        {"", false, {""}},
        {" red , green blue ", false, {"red", "green blue"}},
        {" red , green\tblue \r\n", true, {"red", "green", "blue"}},
        {",a", true, {"a"}},
        {"   ", true, {}},
    };
    for (const auto& c : cases) {
        Strings list = {"stale"};
        EXPECT_TRUE(SplitIntoList(c.Text, ',', list, c.AlsoWhiteSpace));
        EXPECT_EQ(list, c.Expected) << '"' << c.Text << '"';
    }
}

TEST(SplitOnWhiteSpace, AddsEveryRunOfNonWhiteSpace) {
    Strings list = {"stale"};
    SplitOnWhiteSpace(" a\tbb \r\n c ", list);
    EXPECT_EQ(list, (Strings{"a", "bb", "c"}));
    // An empty text must also clear what the first call left in the list.
    SplitOnWhiteSpace("", list);
    EXPECT_TRUE(list.empty());
}

// A quote switches quoting wherever it stands, even inside a word. In "it's a 'b\tc" the first
// quote opens, the blanks up to the next one are held, and that one closes, so the piece is "its a
// b" and the tab then starts "c". A pair of quotes with nothing in it makes no piece by itself.
TEST(SplitToNewList, QuotesHoldWhiteSpaceAndAreDropped) {
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"x 'a b' y", {"x", "a b", "y"}},
        {"  '' z\t", {"z"}},
        {"it's a 'b\tc", {"its a b", "c"}},
        {"x 'open quote", {"x", "open quote"}}, // an open quote runs to the end
        {"one\r\ntwo", {"one", "two"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SplitToNewList(text), expected) << '"' << text << '"';
}

// With doubled quotes, two quotes in a row inside quotes are one kept quote;
// outside quotes, and without the rule, quotes switch quoting as before.
TEST(SplitToNewList, DoubledQuotesInsideQuotesAreOneKeptQuote) {
    // Each row gives the text, the pieces with the doubled rule and the pieces without it. For
    // "''''" the rule reads an opening quote, one kept quote and a closing quote, giving "'";
    // without it there are two empty pairs and so no piece. In "a''b" the quotes begin outside
    // quoting, so both readings drop them.
    const std::vector<std::tuple<std::string, Strings, Strings>> cases = {
        {"n='O''Brien' t", {"n=O'Brien", "t"}, {"n=OBrien", "t"}},
        {"'''' x", {"'", "x"}, {"x"}},
        {"a=''", {"a="}, {"a="}},
        {"a''b 'c d'", {"ab", "c d"}, {"ab", "c d"}},
        {"'it''s a'", {"it's a"}, {"its a"}},
    };
    for (const auto& [text, doubled, plain] : cases) {
        EXPECT_EQ(SplitToNewList(text, true), doubled) << '"' << text << '"';
        EXPECT_EQ(SplitToNewList(text), plain) << '"' << text << '"';
    }
}

// ---- Cleaning --------------------------------------------------------------------

TEST(WhiteSpace, RecognisedAndReplacedOrRemoved) {
    // A carriage return followed by a line feed passes as one white space, but the reverse order
    // and two blanks do not.
    for (const char* s : {" ", "\t", "\n", "\r", "\r\n"})
        EXPECT_TRUE(IsWhiteSpace(std::string_view(s))) << static_cast<int>(s[0]);
    for (const char* s : {"", "a", "\n\r", "  ", "\v"})
        EXPECT_FALSE(IsWhiteSpace(std::string_view(s)));

    std::string text = "  a b\tc\r\nd ";
    // The ends are trimmed first, so no underscore stands there. Inside, each character is
    // replaced singly, which is why the line break "\r\n" becomes two underscores.
    ReplaceWhiteSpace(text, '_');
    EXPECT_EQ(text, "a_b_c__d");
    EXPECT_EQ(RemoveWhiteSpace(" a b\tc\r\nd"), "abcd");
    // Takes out blanks only; the tab and the line feed stay, where RemoveWhiteSpace drops them as
    // well.
    EXPECT_EQ(RemoveSpaces(" a b\tc\n"), "ab\tc\n");
    std::string name = "  Homo sapiens  ";
    ReplaceBlanksWithUnderscore(name);
    EXPECT_EQ(name, "Homo_sapiens");
    // Brackets, the colon and the semicolon are dropped because they are Newick syntax, and the
    // inner blanks become underscores.
    EXPECT_EQ(CleanNameForNewick(" Homo sapiens (x):1; "), "Homo_sapiens_x1");
}

// Besides letters, digits and "-._~", the slash and the colon pass unchanged, while a comma
// becomes "%2C". Any other byte in the rows turns into a percent sign and two upper-case hex
// digits, so byte 1 is "%01" with its leading zero, and the percent sign itself is encoded too.
TEST(UrlEncode, KeepsUnreservedCharactersAndEncodesEveryOtherByte) {
    EXPECT_EQ(UrlEncode("AZaz09-./:_~"), "AZaz09-./:_~");
    EXPECT_EQ(UrlEncode("{\"os\":\"Linux\",\"v\":\"1 2\"}"),
              "%7B%22os%22:%22Linux%22%2C%22v%22:%221%202%22%7D");
    EXPECT_EQ(UrlEncode("%\xE9\x01"), "%25%E9%01");
}

TEST(NormalizeName, CleansNamesReadFromFiles) {
    const std::string longName(2000, 'a');
    // Underscores and characters that are not allowed act as blanks, and a run of blanks shrinks
    // to one, so "x<>y" gives "x y". The length limit is 1024: 1023 letters followed by " b" are
    // first cut to 1024 characters, which leaves a blank at the end, and trimming that gives 1023.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  >>Homo sapiens!!  ", "Homo sapiens"},
        {"", ""},
        {">>> !!", ""},
        {"#seq_1", "seq 1"},
        {"a    b\t\tc", "a b c"},
        {"x<>y", "x y"},
        {"-1.5 (x)|y:z\\w/v*+", "-1.5 (x)|y:z\\w/v*+"},
        {"\tname\x01tail\x7F", "name tail"},
        {"*star", "star"}, // "*" may not begin a name
        {longName, std::string(1024, 'a')},
        {std::string(1023, 'a') + " b", std::string(1023, 'a')}, // cut, then no trailing blank
    };
    for (const auto& [in, expected] : cases) {
        // The routine works in place, so each row is copied before the call.
        std::string name = in;
        NormalizeName(name);
        // Only the first 40 characters are printed, because two of the rows are over a thousand
        // long.
        EXPECT_EQ(name, expected) << '"' << in.substr(0, 40) << '"';
    }
}

// ---- Trimming and letter case ------------------------------------------------------

TEST(Trim, RemovesEveryCharacterAtOrBelowTheBlankAtBothEnds) {
    // Texts with zero bytes are built with an explicit length, since a plain literal would end at
    // the first zero. Bytes above 127 are included because they are negative where char is signed,
    // and a plain comparison with the blank would then trim them.
    const struct {
        std::string Text, Trimmed;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\nname\r\n", "name"},
        {std::string("\0\x01x\x1F\0", 5), "x"},
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // inner bytes stay
        {"\xA0word\xFF", "\xA0word\xFF"},                 // bytes above 127 are no blanks
        {" \t ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.Text), c.Trimmed) << c.Text;
        EXPECT_EQ(TrimmedView(c.Text), c.Trimmed) << c.Text;
    }
}

TEST(LetterCase, AsciiRuleChangesOnlyTheAsciiLetters) {
    // Holds each byte value once, with its index equal to its value, so the loop can check the
    // whole range at once.
    const std::string all = [] {
        std::string s;
        for (int b = 0; b < 256; ++b)
            s += static_cast<char>(b);
        return s;
    }();
    const std::string lower = LowerCase(all);
    const std::string upper = UpperCase(all);
    for (int b = 0; b < 256; ++b) {
        const auto i = static_cast<std::size_t>(b);
        const bool isUpper = b >= 'A' && b <= 'Z';
        const bool isLower = b >= 'a' && b <= 'z';
        // Upper and lower case lie 32 apart in ASCII: 'A' is 65 and 'a' is 97. Every other byte,
        // those above 127 included, must come back unchanged.
        EXPECT_EQ(lower[i], isUpper ? static_cast<char>(b + 32) : all[i]) << b;
        EXPECT_EQ(upper[i], isLower ? static_cast<char>(b - 32) : all[i]) << b;
    }
    EXPECT_EQ(UpperChar('q'), 'Q');
    // '@' and '[' are the direct neighbours of 'A' and 'Z', so a range that is off by one at
    // either end shows up here.
    EXPECT_EQ(LowerChar('@'), '@');
    EXPECT_EQ(LowerChar('['), '[');
}

TEST(LetterCase, SameTextIgnoresCaseOnly) {
    EXPECT_TRUE(SameText("OutGroup", "outgroup"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_FALSE(SameText("outgroup", "outgroups"));
    EXPECT_FALSE(SameText("a_b", "a b"));
    // "@" and "`" lie just before "A" and "a": no letters, so no case.
    EXPECT_FALSE(SameText("@", "`"));
    // These two bytes also lie 32 apart, as the letters of a pair do, but they are outside ASCII
    // and so count as different.
    EXPECT_FALSE(SameText("\xC4", "\xE4"));
    // The locale rule maps these ASCII letters as the ASCII rule does.
    EXPECT_TRUE(SameText("Status", "STATUS", crLocale));
    EXPECT_EQ(LowerCase("Gene X", crLocale), "gene x");
}

// ---- Searching -------------------------------------------------------------------

TEST(Searching, CaseRulesAndPositions) {
    // The text comes first and the part to look for second, and case is ignored. A prefix longer
    // than the text cannot match.
    EXPECT_TRUE(StartsWithText("Hello", "hE"));
    EXPECT_FALSE(StartsWithText("He", "Hello"));
    EXPECT_TRUE(ContainsText("AbcDef", "CDE"));
    EXPECT_FALSE(ContainsText("AbcDef", "xyz"));

    EXPECT_EQ(CountOccurrences("AbcABC", "abc", true), 2);
    EXPECT_EQ(CountOccurrences("AbcABC", "abc", false), 0);
    // The search goes on after the end of a match, so "aaaa" holds "aa" at the first and third
    // letters, giving 2 and not 3. An empty pattern counts as 0.
    EXPECT_EQ(CountOccurrences("aaaa", "aa", false), 2); // non-overlapping
    EXPECT_EQ(CountOccurrences("abc", "", true), 0);

    const Strings items = {"a", "B", "b", "b"};
    // Case matters and the first match wins: "B" at index 1 is passed over and the "b" at 2 is
    // taken, counting from zero.
    EXPECT_EQ(StringIndexInArray("b", items), 2);
    EXPECT_EQ(StringIndexInArray("c", items), -1);

    // Here the part to find comes first, and positions count from one, which leaves 0 free to mean
    // not found. In "xabyab" the last "ab" starts at 5.
    EXPECT_EQ(LastPosOf("ab", "xabyab"), 5);
    EXPECT_EQ(LastPosOf("a", "a"), 1);
    EXPECT_EQ(LastPosOf("q", "abc"), 0);
    EXPECT_EQ(LastPosOf("", "abc"), 0);
}

// ---- Fixed width -----------------------------------------------------------------

struct WidthCase {
    // Names the call in a failure message, since the function object next to it cannot be printed.
    const char* Call;
    // Wrapping the call lets routines with different argument lists share one table.
    std::function<std::string()> Run;
    std::string Expected;
};

// Numbers are set to the right and are not cut when the width is too small: 123456 in 3 keeps its
// six digits. The Neg routines put the sign at the left edge, so -42 in 5 is "-  42". A value
// under the given limit, such as -5 under 0, becomes "n/c", set to the left. The smallest 64-bit
// integer has its own row because its positive counterpart does not fit in the same type.
TEST(WidthRoutines, LayOutColumns) {
    // Texts are set to the left. FixedWidthText pads up to 1023 and leaves the text alone at 1024,
    // while PadStrToWidth stops at 40, so "abc" gets 37 blanks. Neither shortens a longer text.
    // FitStrToWidth does: width 12 keeps 4 characters, the 5 of "[...]" and the last 3.
    // TruncateMiddle to 40 keeps 18, three dots and 19, so the tail gets the odd character.
    const std::vector<WidthCase> cases = {
        {"IntToStrWidth(42,5)", [] { return IntToStrWidth(42, 5); }, "   42"},
        {"IntToStrWidth(123456,3)", [] { return IntToStrWidth(123456, 3); }, "123456"},
        {"IntToStrWidth(-42,5)", [] { return IntToStrWidth(-42, 5); }, "  -42"},
        {"NegIntToStrWidth(-42,5)", [] { return NegIntToStrWidth(-42, 5); }, "-  42"},
        {"NegIntToStrWidth(42,5)", [] { return NegIntToStrWidth(42, 5); }, "   42"},
        {"NegIntToStrWidth(min,1)",
         [] { return NegIntToStrWidth(std::numeric_limits<std::int64_t>::min(), 1); },
         "-9223372036854775808"},
        {"WriteIntToStrWidth(-5,6,0)", [] { return WriteIntToStrWidth(-5, 6, 0); }, "n/c   "},
        {"WriteIntToStrWidth(7,4,0)", [] { return WriteIntToStrWidth(7, 4, 0); }, "   7"},
        {"FloatToStrWidth(3.14159,8,2)", [] { return FloatToStrWidth(3.14159, 8, 2); }, "    3.14"},
        {"FloatToStrWidth(0.3,1,3)", [] { return FloatToStrWidth(0.3, 1, 3); }, "0.300"},
        {"FloatToStrWidth(1234.5678,4,0)", [] { return FloatToStrWidth(1234.5678, 4, 0); }, "1235"},
        {"NegFloatToStrWidth(-2.5,7,1)", [] { return NegFloatToStrWidth(-2.5, 7, 1); }, "-   2.5"},
        {"NegFloatToStrWidth(2.5,7,1)", [] { return NegFloatToStrWidth(2.5, 7, 1); }, "    2.5"},
        {"WriteFloatToStrWidth(-1,0,6,2)", [] { return WriteFloatToStrWidth(-1.0, 0.0, 6, 2); },
         "n/c   "},
        {"WriteFloatToStrWidth(1,0,6,2)", [] { return WriteFloatToStrWidth(1.0, 0.0, 6, 2); },
         "  1.00"},
        {"FixedWidthText(ab,5)", [] { return FixedWidthText("ab", 5); }, "ab   "},
        {"FixedWidthText(abc,2)", [] { return FixedWidthText("abc", 2); }, "abc"},
        {"FixedWidthText(ab,1024)", [] { return FixedWidthText("ab", 1024); }, "ab"},
        {"FixedWidthText(ab,1023)", [] { return FixedWidthText("ab", 1023).substr(1020); }, "   "},
        {"PadStrToWidth(abc,5)", [] { return PadStrToWidth("abc", 5); }, "abc  "},
        {"PadStrToWidth(abc,100)", [] { return PadStrToWidth("abc", 100); },
         "abc" + std::string(37, ' ')},
        {"PadStrToWidth(50,10)", [] { return PadStrToWidth(std::string(50, 'x'), 10); },
         std::string(50, 'x')},
        {"FitStrToWidth(30,12)", [] { return FitStrToWidth("abcdefghijklmnopqrstuvwxyz0123", 12); },
         "abcd[...]123"},
        {"FitStrToWidth(ab,4)", [] { return FitStrToWidth("ab", 4); }, "ab  "},
        {"FitStrToWidth(abcd,4)", [] { return FitStrToWidth("abcd", 4); }, "abcd"},
        {"TruncateMiddle(50,40)",
         [] { return TruncateMiddle(std::string(25, 'a') + std::string(25, 'z'), 40); },
         std::string(18, 'a') + "..." + std::string(19, 'z')},
        {"TruncateMiddle(short,40)", [] { return TruncateMiddle("short", 40); }, "short"},
        {"Blanks(3)", [] { return Blanks(3); }, "   "},
        {"Blanks(-1)", [] { return Blanks(-1); }, ""},
        {"ZeroDecimalsPattern(3)", [] { return ZeroDecimalsPattern(3); }, "0.000"},
        {"ZeroDecimalsPattern(0)", [] { return ZeroDecimalsPattern(0); }, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Run(), c.Expected) << c.Call;
}

// Run takes just the width, with the value and decimals fixed in each lambda. Routine is also the
// start of the expected error message, so it must match the routine's name exactly.
struct LimitCase {
    std::string Routine;
    std::function<std::string(std::int32_t)> Run;
};

TEST(WidthRoutines, WidthLimitIs4095AndWiderRaisesTheRoutinesMessageSilently) {
    const std::vector<LimitCase> cases = {
        {"IntToStrWidth", [](std::int32_t w) { return IntToStrWidth(1, w); }},
        {"NegIntToStrWidth", [](std::int32_t w) { return NegIntToStrWidth(-1, w); }},
        {"WriteIntToStrWidth", [](std::int32_t w) { return WriteIntToStrWidth(1, w, 0); }},
        {"FloatToStrWidth", [](std::int32_t w) { return FloatToStrWidth(1.5, w, 2); }},
        {"NegFloatToStrWidth", [](std::int32_t w) { return NegFloatToStrWidth(-1.5, w, 2); }},
        {"WriteFloatToStrWidth",
         [](std::int32_t w) { return WriteFloatToStrWidth(1.5, 0.0, w, 2); }},
    };
    TRecordingUI ui;
    for (const auto& c : cases) {
        // The limit itself is still allowed and gives exactly that many characters; one more must
        // raise.
        EXPECT_EQ(c.Run(4095).size(), 4095u) << c.Routine;
        try {
            c.Run(4096);
            ADD_FAILURE() << c.Routine << " did not raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Routine + " asked to write too long a string.");
            EXPECT_EQ(e.HelpContext(), 0) << c.Routine;
        }
    }
    // No dialog may have been recorded for any of the routines: the message travels in the
    // exception alone.
    EXPECT_TRUE(ui.Dialogs.empty());
}

// ---- Numbers ---------------------------------------------------------------------

TEST(CheckNotNaN, RaisesForNaNAndKeepsTinyValuesVisible) {
    try {
        CheckNotNaN(std::nan(""), 2, 8);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "A calculated value is NAN (Not a Number)");
        EXPECT_EQ(e.HelpContext(), 0);
    }
    EXPECT_EQ(CheckNotNaN(3.14159, 2, 8), "    3.14");
    EXPECT_EQ(CheckNotNaN(-0.5, 3, 8), "  -0.500");
    EXPECT_EQ(CheckNotNaN(1e-7, 4, 12), "   1.000e-07");
    EXPECT_EQ(CheckNotNaN(-2.5e-9, 3, 4), "-2.500e-09");
}

TEST(Numbers, ShortestTextRoundingAndParsing) {
    EXPECT_EQ(FloatToStrShortest(0.3), "0.3");
    // The sum is held as 0.30000000000000004; fifteen significant digits hide that tail, and one
    // third shows fifteen threes.
    EXPECT_EQ(FloatToStrShortest(0.1 + 0.2), "0.3");
    EXPECT_EQ(FloatToStrShortest(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(FloatToStrShortest(100.0), "100");
    EXPECT_EQ(FloatToStrShortest(-2.5), "-2.5");
    EXPECT_EQ(FloatToStrShortest(1e20), "1e+20");

    // Compared with a small tolerance, as a rounded decimal need not be held exactly.
    EXPECT_DOUBLE_EQ(RoundToPlaces(2.345678, 2), 2.35);
    EXPECT_DOUBLE_EQ(RoundToPlaces(-7.25, 0), -7.0);
    // The text is read as a number, rounded, and stripped of trailing zeros, so "2.50000" gives
    // "2.5" even with 3 places. Text that is no number comes back as it was.
    EXPECT_EQ(FormatNumberText("3.14159", 2), "3.14");
    EXPECT_EQ(FormatNumberText("2.50000", 3), "2.5");
    EXPECT_EQ(FormatNumberText(" 7 ", 0), "7");
    EXPECT_EQ(FormatNumberText("abc", 2), "abc");

    // Blanks around the number and a single sign are accepted. A fraction, a second sign or a
    // value beyond 32 bits, such as 99999999999, gives the default instead of a partial or wrapped
    // result.
    const std::vector<std::pair<std::string, std::int32_t>> ints = {
        {"42", 42}, {" -7 ", -7},        {"+5", 5},   {"4.2", -1},
        {"", -1},   {"99999999999", -1}, {"abc", -1}, {"+-3", -1}};
    for (const auto& [text, expected] : ints)
        EXPECT_EQ(StrToIntWithDefault(text, -1), expected) << '"' << text << '"';
    // The decimal sign is the point, so "1,5" falls back to the default and is not read as 1. The
    // words "nan" and "inf" and the overflowing "1e999" do so too, so none of these rows yields a
    // value that is not finite.
    const std::vector<std::pair<std::string, double>> floats = {
        {"2.5", 2.5},  {"1e3", 1000.0}, {".5", 0.5},   {"-.5", -0.5}, {" +0.25 ", 0.25},
        {"nan", -1.0}, {"inf", -1.0},   {"1,5", -1.0}, {"", -1.0},    {"1e999", -1.0}};
    for (const auto& [text, expected] : floats)
        EXPECT_EQ(StrToFloatWithDefault(text, -1.0), expected) << '"' << text << '"';

    EXPECT_EQ(ElapsedSeconds(), 0.0);
}

// ---- Letters and codes ---------------------------------------------------------------

TEST(NucleotideCodes, LettersToBitsAndBack) {
    struct Case {
        char Letter;
        std::uint8_t Bits;
        char Back;
    };
    const std::vector<Case> cases = {
        {'A', 1, 'A'},   {'T', 2, 'T'},   {'U', 2, 'T'},   {'C', 4, 'C'},  {'G', 8, 'G'},
        {'R', 9, 'R'},   {'Y', 6, 'Y'},   {'M', 5, 'M'},   {'K', 10, 'K'}, {'S', 12, 'S'},
        {'W', 3, 'W'},   {'H', 7, 'H'},   {'B', 14, 'B'},  {'V', 13, 'V'}, {'D', 11, 'D'},
        {'N', 255, 'X'}, {'X', 255, 'X'}, {'-', 255, 'X'}, {'r', 9, 'R'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NucLetterToBits(c.Letter), c.Bits) << c.Letter;
        EXPECT_EQ(NucBitsToLetter(NucLetterToBits(c.Letter)), c.Back) << c.Letter;
    }
    EXPECT_EQ(NucBitsToLetter(15), 'N');
    // Code 0 names no base, 16 and 128 lie outside the four base bits, and 254 is neither a set of
    // bases nor the 255 marker.
    for (const std::uint8_t code : {0, 16, 128, 254})
        EXPECT_EQ(NucBitsToLetter(code), '?') << int(code);

    const std::string letters = "ATUCGNa-";
    // The index order is A, T or U, C, G, with 4 for the letters here that are no single base.
    // Case is ignored.
    const std::vector<int> indexes = {0, 1, 1, 2, 3, 4, 0, 4};
    for (std::size_t i = 0; i < letters.size(); ++i)
        EXPECT_EQ(NucLetterToIndex(letters[i]), indexes[i]) << letters[i];
    EXPECT_EQ(IntMapToNuc(0) + IntMapToNuc(1) + IntMapToNuc(2) + IntMapToNuc(3), "ATCG");
    // An index outside 0 to 3 is answered with an error text as the return value, not with an
    // exception.
    EXPECT_EQ(IntMapToNuc(4), "Error in IntMapToNuc");
    EXPECT_EQ(IntMapToNuc(-1), "Error in IntMapToNuc");

    // Exactly one base bit may be set; 3 has two, and 255 is the marker for unknown.
    for (const std::uint8_t code : {1, 2, 4, 8})
        EXPECT_TRUE(IsUnambiguousBaseCode(code));
    for (const std::uint8_t code : {0, 3, 15, 255})
        EXPECT_FALSE(IsUnambiguousBaseCode(code));
}

TEST(AminoCodes, LettersToBitsAndBack) {
    // The position of a letter in this string is its index, and its code is the bit at that index,
    // so the order here is part of what is checked.
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char c = letters[i];
        EXPECT_EQ(AminoLetterToIndex(c), i) << c;
        EXPECT_EQ(AminoLetterToBits(c), std::uint32_t{1} << i) << c;
        EXPECT_EQ(AminoBitsToLetter(AminoLetterToBits(c)), c) << c;
        EXPECT_TRUE(IsAminoLetter(c)) << c;
    }
    EXPECT_EQ(AminoLetterToIndex('y'), 19);
    for (const char c : {'B', 'Z', 'X', '-', 'J'})
        EXPECT_EQ(AminoLetterToIndex(c), 20) << c;
    // B stands for D or N: bit 2 is 0x4 and bit 11 is 0x800, together 0x804. Z stands for E or Q:
    // 0x8 and 0x2000 give 0x2008. X and a letter without a code, such as J, share one wide mask.
    EXPECT_EQ(AminoLetterToBits('B'), 0x804u);
    EXPECT_EQ(AminoLetterToBits('Z'), 0x2008u);
    EXPECT_EQ(AminoLetterToBits('X'), 0x0FFFFFFFu);
    EXPECT_EQ(AminoLetterToBits('J'), 0x0FFFFFFFu);
    for (const char c : {'B', 'Z', 'X'})
        EXPECT_EQ(AminoBitsToLetter(AminoLetterToBits(c)), c) << c;
    // All twenty amino bits set also reads as X, although the mask made from X is wider.
    EXPECT_EQ(AminoBitsToLetter(0xFFFFF), 'X');
    // No bits, a pair of amino acids without a letter of its own, a bit above the twenty, and a
    // mask wider than that of X all give the question mark.
    for (const std::uint32_t code : {0x0u, 0x3u, 0x100000u, 0xFFFFFFFFu})
        EXPECT_EQ(AminoBitsToLetter(code), '?') << code;
    for (const char c : {'B', 'J', 'O', 'U', 'X', 'Z', '*'})
        EXPECT_FALSE(IsAminoLetter(c)) << c;
}

// Only plain bases count as nucleotide letters, not ambiguity letters such as R. The set of name
// characters is narrower than what NormalizeName keeps: a blank, a point, a bracket and a bar pass
// there but fail here.
TEST(LetterClasses, NucleotideAndNameCharacters) {
    for (const char c : {'A', 'c', 'G', 't', 'u'})
        EXPECT_TRUE(IsNucleotideLetter(c)) << c;
    for (const char c : {'N', 'R', '-', '?'})
        EXPECT_FALSE(IsNucleotideLetter(c)) << c;
    for (const char c : {'a', 'Z', '0', '*', '+', '-', '_'})
        EXPECT_TRUE(IsValidNameChar(c)) << c;
    for (const char c : {' ', '.', '(', '|'})
        EXPECT_FALSE(IsValidNameChar(c)) << c;
}

// The colour lookup accepts lower-case letters and gives the gap a value of its own, while the
// three-letter lookup is strict about case and answers "***" for what it does not know.
TEST(AminoDisplay, ColoursAndThreeLetterNames) {
    EXPECT_EQ(AminoAcidColor('L'), 0xFFFF00u);
    EXPECT_EQ(AminoAcidColor('c'), 0x808000u);
    EXPECT_EQ(AminoAcidColor('E'), 0xFF0000u);
    EXPECT_EQ(AminoAcidColor('G'), 0xFF00FFu);
    EXPECT_EQ(AminoAcidColor('H'), 0x008080u);
    EXPECT_EQ(AminoAcidColor('P'), 0x0000FFu);
    EXPECT_EQ(AminoAcidColor('U'), 0x008000u);
    EXPECT_EQ(AminoAcidColor('Y'), 0x00FF00u);
    EXPECT_EQ(AminoAcidColor('-'), 0xFFFFFFu);
    EXPECT_EQ(AminoThreeLetterCode('W'), "Trp");
    EXPECT_EQ(AminoThreeLetterCode('V'), "Val");
    EXPECT_EQ(AminoThreeLetterCode('w'), "***"); // exact case
    EXPECT_EQ(AminoThreeLetterCode('*'), "***");
}

TEST(Recoding, BuildRecodeMapFromAScheme) {
    TRecodeMap map{};
    // The groups are read from the brackets and split at the bar; the words before them have no
    // effect. Each letter maps to the first letter of its group, so K becomes W and T becomes A. A
    // letter in no group gets the filler given as the last argument.
    BuildRecodeMap("Side-chain N-content: Binary (WQNKHR|ACDEFGILMPSTVY)", map, 'X');
    for (const char c : std::string("WQNKHR"))
        EXPECT_EQ(RecodeLetter(c, map), 'W') << c;
    for (const char c : std::string("ACDEFGILMPSTVY"))
        EXPECT_EQ(RecodeLetter(c, map), 'A') << c;
    for (const char c : std::string("BJOUXZ"))
        EXPECT_EQ(RecodeLetter(c, map), 'X') << c;
    // The map covers letters only, so a gap passes through unchanged.
    EXPECT_EQ(RecodeLetter('-', map), '-');

    // Lower-case schemes are read in upper case; a letter keeps its first group.
    BuildRecodeMap("Purines and pyrimidines (ag|ctg)", map, 'N');
    // G is listed in both groups and stays with the first, so it maps to A. The string therefore
    // reads A to A, C to C, G to A and the filler N for B, D, E and F.
    EXPECT_EQ(std::string(map.begin(), map.begin() + 7), "ANCNNNA"); // A..G
    EXPECT_EQ(RecodeLetter('T', map), 'C');
    EXPECT_EQ(RecodeLetter('U', map), 'N');

    BuildRecodeMap("no groups", map, 'N');
    // Without any group every letter gets the filler, and nothing of the earlier map may remain,
    // since the same map is used again.
    EXPECT_EQ(RecodeLetter('A', map), 'N');
}

// ---- Column tests ------------------------------------------------------------------

struct ParsimCase {
    std::string Column;
    bool Amino;
    bool Informative;
    std::int32_t Changes;
};

// An informative column reports 0 changes. Otherwise the number is that of distinct letters less
// one: "AACT" has three, so 2, and "ACGT" has four, so 3. Gaps and ambiguity letters are not
// counted: "AAC-N?" has two letters and gives 1, and in "LLBB" only L remains, giving 0. Case is
// ignored for nucleotides.
TEST(ParsimonyInformative, AtLeastTwoLettersTwiceEach) {
    const std::vector<ParsimCase> cases = {
        {"AACC", false, true, 0},    {"aacc", false, true, 0},  {"AA--CC", false, true, 0},
        {"AACT", false, false, 2},   {"AAAA", false, false, 0}, {"ACGT", false, false, 3},
        {"AAC-N?", false, false, 1}, {"", false, false, 0},     {"LLKK", true, true, 0},
        {"LLBB", true, false, 0},    {"ACDE", true, false, 3},  {"WWWYX*", true, false, 1},
    };
    for (const auto& c : cases) {
        // A value no row expects, so a routine that leaves the argument unwritten is caught.
        std::int32_t changes = -99;
        const bool informative =
            c.Amino ? IsParsimInfoAmino(c.Column, changes) : IsParsimInfoNuc(c.Column, changes);
        EXPECT_EQ(informative, c.Informative) << c.Column;
        EXPECT_EQ(changes, c.Changes) << c.Column;
    }
}

TEST(ColumnTests, NonLettersCodesAndStops) {
    const std::string nuc = "ACGTUacgtu";
    EXPECT_FALSE(HasNonNucleotide(nuc));
    EXPECT_EQ(CountNonNucleotide("AC-N"), 2);
    EXPECT_TRUE(HasNonNucleotide("AC-N"));
    EXPECT_FALSE(HasNonAmino("ACDEFGHIKLMNPQRSTVWY"));
    EXPECT_EQ(CountNonAmino("ACDX*B"), 3);

    // A codon code runs from 0 to 63, so 63 is still in range and 64 is the first that is not.
    const std::vector<std::uint8_t> codons = {0, 63};
    const std::vector<std::uint8_t> withGaps = {64, 0, 255};
    EXPECT_FALSE(HasCodeAbove63(codons));
    EXPECT_TRUE(HasCodeAbove63(withGaps));
    EXPECT_EQ(CountCodesAbove63(withGaps), 2);

    EXPECT_TRUE(HasStopLetter("AC*D"));
    EXPECT_FALSE(HasStopLetter("ACD"));
    std::string table(64, 'L');
    table[10] = '*';
    EXPECT_TRUE(HasStopCodon(std::vector<std::uint8_t>{3, 10}, table));
    // 74 - 64 = 10, the one stop in this table, so a lookup that wrapped the code around would
    // wrongly report a stop.
    EXPECT_FALSE(HasStopCodon(std::vector<std::uint8_t>{9, 74}, table)); // 74 is no codon
}

// Rows and columns count from one, and the search goes row by row: with "A*AA" and "*AAA" it
// reports row 1, column 2, though the second row has an earlier column. "AC*GT" has five
// characters, so positions 1 to 3 are examined and the stop at 3 is found. A text of two
// characters has no position to examine.
TEST(FindFirstStop, LooksAtPositionsOneToLengthMinusTwo) {
    struct Case {
        Strings Seqs;
        bool Found;
        std::int32_t Row, Column;
    };
    const std::vector<Case> cases = {
        {{"ACGTA", "AC*GT"}, true, 2, 3}, {{"*AA"}, true, 1, 1},
        {{"AA*", "A*"}, false, -1, -1}, // the last two characters are not examined
        {{"A*AA", "*AAA"}, true, 1, 2},   {{}, false, -1, -1},
    };
    for (const auto& c : cases) {
        // Started at 0, so the -1 expected when there is no stop must really have been written.
        std::int32_t row = 0, column = 0;
        EXPECT_EQ(FindFirstStop(c.Seqs, row, column), c.Found);
        EXPECT_EQ(row, c.Row);
        EXPECT_EQ(column, c.Column);
    }
}

// ---- Newick ----------------------------------------------------------------------

TEST(IsNewickBalanced, AcceptAndRejectTable) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"((a,b),c);", true},
        {"(a,(b,c));", true},
        {"(a,b);(c,(d,e));", true},
        {"('x,)(y',b);", true},      // quoted label skipped
        {"('it''s',b);", true},      // escaped quote inside a label
        {"(a[comment (],b);", true}, // comment skipped
        {"(a,b)", true},             // no ";" needed for the balance
        {"((a),b);", false},         // a pair with one child
        {"(a,b;", false},
        {"a;", false}, // no "(" before the ";"
        {"(a,b);c;", false},
        {"(a,b));", false},
        {"(a,b);(c", false},
        {")(a,b;", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsNewickBalanced(text), expected) << text;
}

TEST(JoinTaxonToNewick, WrapsTheTreeWithTheTaxon) {
    TRecordingUI ui;
    // The tree is taken up to the semicolon, without leading blanks, and wrapped with the taxon;
    // what follows the semicolon is dropped.
    EXPECT_EQ(JoinTaxonToNewick("  ((a,b),c); [rest]", "d"), "(((a,b),c),d);");
    EXPECT_TRUE(ui.Dialogs.empty());
    // Without a semicolon this routine warns and still returns a text, built around an empty tree.
    // CheckNewickTree raises in the same case.
    EXPECT_EQ(JoinTaxonToNewick("(a,b)", "d"), "(,d);");
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "Invalid Newick tree; no semi-colon found.");
    EXPECT_EQ(ui.Dialogs[0].Kind, mtWarning);
}

// The target joins as the sister of the whole tree; a tree without ";" is
// refused, nothing half-joined comes back.
TEST(CheckNewickTree, JoinsTheTaxonAsSisterOfTheTreeOrRefuses) {
    TRecordingUI ui;
    EXPECT_EQ(CheckNewickTree("((a,b),(c,d));\n", "q"), "(((a,b),(c,d)),q);");
    // The three-way root is kept as it is; the new root is put around it and has two children, the
    // old tree and the taxon.
    EXPECT_EQ(CheckNewickTree(" (a,b,c);", "q"), "((a,b,c),q);");
    try {
        CheckNewickTree("((a,b),c)", "q");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid Newick tree; no semi-colon found.");
    }
    // The refusal comes as an exception only, so the caller decides whether to show it.
    EXPECT_TRUE(ui.Dialogs.empty());
}

// Compared as a whole with the recorded dialog, so a change to the question's wording has to be
// made here too.
const char* const SemicolonQuestion =
    "While reading in your newick tree file we noticed it did not terminate with a semicolon "
    "as the newick standard requires.\nThis could indicate a corrupted file, would you like to "
    "continue?";

TEST(ReadNewickFileChecked, TextWithSemicolonPassesWithoutQuestion) {
    TRecordingUI ui;
    std::string text;
    // The argument may be the tree text itself or the name of a file. Blanks, tabs and line breaks
    // are removed everywhere, not just at the ends.
    EXPECT_TRUE(ReadNewickFileChecked(" ( a ,\tb );\r\n", text));
    EXPECT_EQ(text, "(a,b);");
    // The semicolon is present, so no question is asked; the pair with one child is refused
    // without a dialog.
    EXPECT_FALSE(ReadNewickFileChecked("((a),b);", text));
    EXPECT_TRUE(ui.Dialogs.empty());
}

TEST(ReadNewickFileChecked, MissingSemicolonAsksAndYesAppendsIt) {
    TRecordingUI ui;
    // The answers are used in order, one per question: the first call is told no and fails, the
    // second is told yes and goes on with the semicolon added.
    ui.Answers = {mrNo, mrYes};
    std::string text;
    EXPECT_FALSE(ReadNewickFileChecked("(a,b)", text));
    EXPECT_TRUE(ReadNewickFileChecked("(a,b)", text));
    EXPECT_EQ(text, "(a,b);");
    ASSERT_EQ(ui.Dialogs.size(), 2u);
    EXPECT_EQ(ui.Dialogs[0].Caption, "Semicolon Mis");
    EXPECT_EQ(ui.Dialogs[0].Text, SemicolonQuestion);
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbYesNo);
}

TEST(ReadNewickFileChecked, ReadsANamedFile) {
    TRecordingUI ui;
    TempFolder dir;
    const fs::path file = dir.Path() / "tree.nwk";
    // Binary mode keeps "\r\n" as written on every platform. The unnamed stream is closed at the
    // end of the statement, so the text is on disk before it is read.
    std::ofstream(file, std::ios::binary) << "((a,b),\r\n c)\t;\n";
    std::string text;
    EXPECT_TRUE(ReadNewickFileChecked(file.string(), text));
    EXPECT_EQ(text, "((a,b),c);");
    EXPECT_TRUE(IsNewickValid(file.string()));
    EXPECT_TRUE(ui.Dialogs.empty());
}

// Where ReadNewickFileChecked would ask about a missing semicolon, this check adds it without a
// question. "abc" still fails, as it has no brackets.
TEST(IsNewickValid, AppendsTheSemicolonSilently) {
    TRecordingUI ui;
    EXPECT_TRUE(IsNewickValid("((a,b),c)"));
    EXPECT_FALSE(IsNewickValid("((a),b)"));
    EXPECT_FALSE(IsNewickValid("abc"));
    EXPECT_TRUE(ui.Dialogs.empty());
}

// ---- Folders ---------------------------------------------------------------------

TEST(ChangeDirToFileFolder, ChangesToAnExistingFolderOnly) {
    // The current folder belongs to the whole process, so without the guard later tests would run
    // somewhere else.
    CurrentFolderGuard guard;
    TempFolder dir;
    // Only the folder has to exist: data.zao is never created. Blanks around the path are ignored.
    EXPECT_TRUE(ChangeDirToFileFolder("  " + (dir.Path() / "data.zao").string() + " "));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.Path()));
    EXPECT_FALSE(ChangeDirToFileFolder((dir.Path() / "missing" / "data.zao").string()));
    // A bare file name has no folder part, which counts as a failure, and the folder set by the
    // first call must stay current.
    EXPECT_FALSE(ChangeDirToFileFolder("data.zao"));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.Path()));
}

// Tried by making a file, so root is refused where the file system refuses
// (/proc); the try leaves nothing behind.
TEST(CanCreateFilesIn, OnlyAFolderThatTakesANewFile) {
    TempFolder dir;
    std::ofstream(dir.Path() / "plain") << "a file, not a folder\n";
    EXPECT_TRUE(CanCreateFilesIn(dir.Path().string()));
    // Only the file made above may be left, which shows that the trial file was removed again.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(CanCreateFilesIn((dir.Path() / "plain").string()));
    EXPECT_FALSE(CanCreateFilesIn((dir.Path() / "plain" / "sub").string()));
    EXPECT_FALSE(CanCreateFilesIn((dir.Path() / "missing").string()));
    EXPECT_FALSE(CanCreateFilesIn(""));
    // Checked first, because not every platform has this folder.
    if (fs::is_directory("/proc")) {
        EXPECT_FALSE(CanCreateFilesIn("/proc"));
    }
}

TEST(CreateFolderPath, CreatesParentsOrWarns) {
    TRecordingUI ui;
    TempFolder dir;
    const std::string nested = (dir.Path() / "a" / "b" / "c").string();
    EXPECT_TRUE(CreateFolderPath(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(CreateFolderPath(nested)); // already there
    EXPECT_TRUE(ui.Dialogs.empty());

    // A plain file stands where a parent folder would be needed, so creation must fail whatever
    // rights the user has. The warning names the full path that was asked for.
    const fs::path file = dir.Path() / "plain";
    std::ofstream(file) << "x";
    const std::string blocked = (file / "sub").string();
    EXPECT_FALSE(CreateFolderPath(blocked));
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "Unable to create directory: " + blocked);
    EXPECT_EQ(ui.Dialogs[0].Kind, mtWarning);
}

TEST(PassThroughText, ReturnsTheText) {
    EXPECT_EQ(PassThroughText("a b"), "a b");
}

} // namespace

namespace {
// One matching type anywhere in the list is enough, so ppInfer before ppRelTimeML does no harm,
// and an empty list is no request.
TEST(IsRelTimeRequest, AnyOfTheThreeRelTimeProcessTypes) {
    const std::vector<TProcessType> ml{ppInfer, ppRelTimeML};
    const std::vector<TProcessType> ls{ppRelTimeLS};
    const std::vector<TProcessType> nj{ppInfer, ppNJ};
    EXPECT_TRUE(IsRelTimeRequest(ml));
    EXPECT_TRUE(IsRelTimeRequest(ls));
    EXPECT_FALSE(IsRelTimeRequest(nj));
    EXPECT_FALSE(IsRelTimeRequest({}));
}
} // namespace

// The arguments are value, significant digits and decimals, and the number is rounded twice. The
// first step removes binary noise, so 1234.56749999... becomes 1234.5675 at twelve digits and then
// 1234.568; rounding straight to three decimals would give 1234.567.
TEST(FloatToStrFixed, RoundsToTheSignificantDigitsThenToTheDecimals) {
    EXPECT_EQ(FloatToStrFixed(-530.123456, 12, 3), "-530.123");
    // 1234.5675 is held as 1234.56749999...: its twelve digits end in 5.
    EXPECT_EQ(FloatToStrFixed(1234.5675, 12, 3), "1234.568");
    EXPECT_EQ(FloatToStrFixed(0.1 + 0.2, 12, 2), "0.30");
    // The carry runs through to a new leading digit, and the three decimals are still written out.
    EXPECT_EQ(FloatToStrFixed(9.9996, 12, 3), "10.000");
    EXPECT_EQ(FloatToStrFixed(0.0004, 12, 3), "0.000");
    EXPECT_EQ(FloatToStrFixed(0.0005, 12, 3), "0.001");
    EXPECT_EQ(FloatToStrFixed(0.0, 12, 2), "0.00");
    // 12.5 is held exactly and the half goes away from zero; the half-to-even rule usual in printf
    // would give 12.
    EXPECT_EQ(FloatToStrFixed(12.5, 12, 0), "13");
    // Fourteen digits stand before the point, more than the twelve allowed, so the result switches
    // to an exponent and keeps twelve digits instead of three decimals.
    EXPECT_EQ(FloatToStrFixed(1.23456789012345e13, 12, 3), "1.23456789012e+13");
}

} // namespace zelk
