/*
 * Converts between text and values: trims, splits and cleans strings, writes numbers into
 * fixed-width columns, maps sequence letters to indexes and bit codes, and checks Newick trees and
 * folders. The functions keep no state between calls, so none has to run before another. Numbers
 * pass through std::to_chars and std::from_chars, so the decimal sign is a point whatever the
 * locale. A tree is first read from a file or taken as text, then stripped of white space, given
 * its final semicolon, and only then checked for balance. Failures are reported in three ways, by
 * a return value, by a dialog or by an exception, so callers must know which one applies.
 */
#include "core/ZelkUtils_Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <unistd.h>

#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// The cast matters where char is signed: bytes from 0x80 up would compare as negative, and the
// letters of UTF-8 text would be trimmed away as blanks.
bool IsAtOrBelowBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Narrower than IsAtOrBelowBlank: a NUL or vertical tab is trimmed at the ends of a text but is
// not white space in its middle.
bool IsWhiteChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}
bool IsUpperChar(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLowerChar(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsLetterChar(char c) {
    return IsUpperChar(c) || IsLowerChar(c);
}

// Does not return, since RaiseErrorMessage throws; callers go on after it without an else. The
// code becomes -1 there, so the exception carries the message and help context 0.
void RaiseTooWide(const char* routine) {
    RaiseErrorMessage(HC_Unexpected_Error,
                      std::string(routine) + " asked to write too long a string.", true);
}

// The width is a minimum: a longer text comes back whole. The test for a positive width comes
// first because a negative one would turn into a huge size_t in the cast.
std::string PadLeft(std::string s, std::int32_t width) {
    if (width > 0 && s.size() < static_cast<std::size_t>(width))
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string PadRight(std::string s, std::int32_t width) {
    if (width > 0 && s.size() < static_cast<std::size_t>(width))
        s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string UnsignedText(std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the call cannot run out of room and its error
    // code needs no test. No terminating zero is written; r.ptr marks the end.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FloatText(double value, std::chars_format format, std::int32_t precision) {
    // to_chars reads a negative precision as if none were given, which means six decimals; here it
    // means none.
    precision = std::max(precision, 0);
    // Room for the 309 integer digits of the largest double, sign, point and
    // the decimals.
    std::string buf(static_cast<std::size_t>(precision) + 330, '\0');
    // The buffer is sized for the longest fixed notation (sign, 309 digits, point, decimals), so
    // the error code is not looked at. Whoever changes the size or the formats must keep that
    // true.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, format, precision);
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    return buf;
}

std::string FixedText(double value, std::int32_t decimals) {
    return FloatText(value, std::chars_format::fixed, decimals);
}

// A decimal number in the whole text (blanks around it allowed, "+" allowed);
// "inf" and "nan" are not numbers.
bool TryTextToFloat(std::string_view text, double& value) {
    std::string_view t = TrimmedView(text);
    // from_chars does not accept a leading plus sign, so it is taken off here.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    // from_chars would itself accept "inf" and "nan", so the first character after the sign must
    // be a digit or a point. A lone "." passes this test and is refused by from_chars.
    const std::string_view body = !t.empty() && t.front() == '-' ? t.substr(1) : t;
    if (body.empty() || !(IsDigitChar(body.front()) || body.front() == '.'))
        return false;
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // The whole text must have been used: "1.5x" is refused, and so is "1e999", which is out of
    // range. The caller's value is written only after this test, so it keeps its old content on
    // failure.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    value = v;
    return true;
}

bool TryTextToInt(std::string_view text, std::int32_t& value) {
    std::string_view t = TrimmedView(text);
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        // With the plus sign gone, "+-5" would otherwise be read as -5.
        if (!t.empty() && t.front() == '-')
            return false;
    }
    std::int32_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // Out of range counts as failure too: 2147483647 is read, 2147483648 is not. As with the float
    // reader, value stays untouched then.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    value = v;
    return true;
}

template <typename Valid>
bool IsParsimInfo(std::string_view letters, Valid valid, std::int32_t& changes) {
    // A column is informative when at least two letters occur at least twice each. Otherwise
    // changes gets the number of valid letters that differ from the most frequent one. "AAGG"
    // gives true and 0; "AAGT" has 4 valid letters and A twice, so it gives false and 4 - 2 = 2.
    // An empty column gives false and 0.
    std::array<std::int32_t, 26> counts{};
    std::int32_t noOfValid = 0;
    for (const char c : letters) {
        const char u = UpperChar(c);
        if (!valid(u))
            continue;
        // The letter indexes an array of 26, so valid may accept nothing but A to Z. T and U have
        // separate counters.
        ++counts[static_cast<std::size_t>(u - 'A')];
        ++noOfValid;
    }
    std::int32_t atLeastTwice = 0;
    std::int32_t most = 0;
    for (const std::int32_t n : counts) {
        if (n >= 2)
            ++atLeastTwice;
        most = std::max(most, n);
    }
    if (atLeastTwice >= 2) {
        changes = 0;
        return true;
    }
    changes = noOfValid - most;
    return false;
}

template <typename Pred> std::int32_t CountIf(std::string_view letters, Pred pred) {
    return static_cast<std::int32_t>(std::count_if(letters.begin(), letters.end(), pred));
}

std::string NewickTextOf(const std::string& fileNameOrText) {
    std::string content;
    std::error_code ec;
    // Anything that is not an existing regular file is taken as the tree itself, so a mistyped
    // file name ends up being checked as Newick text. The error_code overload is needed because a
    // long tree is no usable path, and the other overload would throw on it.
    if (fs::is_regular_file(fs::path(fileNameOrText), ec)) {
        std::ifstream in(fileNameOrText, std::ios::binary);
        if (!in)
            RaiseErrorMessage(HC_Unexpected_Error, "Unable to read file: " + fileNameOrText, true);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            RaiseErrorMessage(HC_Unexpected_Error, "Unable to read file: " + fileNameOrText, true);
    } else {
        content = fileNameOrText;
    }
    // Line breaks at the end of a file must go before the caller can test the last character for a
    // semicolon.
    std::erase_if(content, IsWhiteChar);
    return content;
}

// Reads the tree and brings its final ";"; false when the user declined.
bool NewickWithSemicolon(const std::string& fileNameOrText, bool ask, std::string& text) {
    text = NewickTextOf(fileNameOrText);
    // Works on the last character alone because NewickTextOf has removed all trailing white space.
    if (!text.empty() && text.back() == ';')
        return true;
    // Without ask the semicolon is added silently and the result is true in every case. When the
    // user declines, text holds the tree as read, still without its semicolon.
    if (ask) {
        const std::string question =
            "While reading in your newick tree file we noticed it did not terminate with a "
            "semicolon as the newick standard requires.\n"
            "This could indicate a corrupted file, would you like to continue?";
        if (ZelkUI().MessageDlg("Semicolon Mis", question, mtConfirmation, mbYesNo, 0) != mrYes)
            return false;
    }
    // An empty input becomes ";", which IsNewickBalanced refuses because no parenthesis was
    // opened.
    text += ';';
    return true;
}

} // namespace

// ---- Trimming and letter case ------------------------------------------------------

std::string_view TrimmedView(std::string_view text) {
    // The result is a view into the caller's characters, so it must not outlive them. In a text of
    // blanks alone b runs up to e, the second loop does nothing, and the result is empty.
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsAtOrBelowBlank(text[b]))
        ++b;
    while (e > b && IsAtOrBelowBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// A line break ends a line rather than starting a new one: "a\r\nb\n" gives "a" and "b", with no
// empty line after them. Empty lines in between are kept, and an empty text gives no lines.
std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // One carriage return is removed, so files with Windows line ends give the same lines as
        // others.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string Trim(std::string_view text) {
    return std::string(TrimmedView(text));
}

char LowerChar(char c, TCaseRule rule) {
    // std::tolower is defined only for unsigned char values and EOF, hence the cast. Outside the
    // locale rule nothing but A to Z changes, so the bytes of UTF-8 letters stay as they are.
    if (rule == crLocale)
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return IsUpperChar(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperChar(char c, TCaseRule rule) {
    if (rule == crLocale)
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return IsLowerChar(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string LowerCase(std::string_view text, TCaseRule rule) {
    std::string r(text);
    for (char& c : r)
        c = LowerChar(c, rule);
    return r;
}

std::string UpperCase(std::string_view text, TCaseRule rule) {
    std::string r(text);
    for (char& c : r)
        c = UpperChar(c, rule);
    return r;
}

bool SameText(std::string_view a, std::string_view b, TCaseRule rule) {
    // The sizes are compared first because std::equal takes the length from a alone and would read
    // past the end of a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [rule](char x, char y) { return LowerChar(x, rule) == LowerChar(y, rule); });
}

// ---- Splitting text -----------------------------------------------------------------

void SplitString(std::string_view text, std::string_view delimiter, std::vector<std::string>& list,
                 bool skipEmpty) {
    // The list is emptied first, so text must not be a view into one of its strings. "a,,b" gives
    // "a", "" and "b"; skipEmpty drops pieces that are empty or blank. Kept pieces are not
    // trimmed, unlike those of SplitIntoList.
    list.clear();
    const auto add = [&](std::string_view piece) {
        if (!(skipEmpty && TrimmedView(piece).empty()))
            list.emplace_back(piece);
    };
    // find would match an empty delimiter at start again and again without moving on, so the text
    // is taken as one piece.
    if (delimiter.empty()) {
        add(text);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find(delimiter, start);
        if (pos == std::string_view::npos) {
            add(text.substr(start));
            return;
        }
        add(text.substr(start, pos - start));
        // After a delimiter at the very end, start equals the size, which substr allows; "a,"
        // therefore gives "a" and an empty piece.
        start = pos + delimiter.size();
    }
}

std::vector<std::string> SplitAtChar(std::string_view text, char delimiter, bool skipEmpty) {
    std::vector<std::string> list;
    SplitString(text, std::string_view(&delimiter, 1), list, skipEmpty);
    return list;
}

// Pieces are trimmed, and adjoining separators count as one in both modes: "a,,b" gives "a" and
// "b". With alsoWhiteSpace, white space separates too and empty pieces are dropped, so "a , b"
// also gives two. Without it a leading or trailing delimiter leaves an empty piece: ",a" gives ""
// and "a". The result is true in every case.
bool SplitIntoList(std::string_view text, char delimiter, std::vector<std::string>& list,
                   bool alsoWhiteSpace) {
    list.clear();
    const std::string_view t = alsoWhiteSpace ? TrimmedView(text) : text;
    const auto isSeparator = [&](char c) {
        return c == delimiter || (alsoWhiteSpace && IsWhiteChar(c));
    };
    const auto add = [&](std::string_view piece) {
        const std::string_view p = TrimmedView(piece);
        if (!(alsoWhiteSpace && p.empty()))
            list.emplace_back(p);
    };
    std::size_t start = 0;
    bool inSeparatorRun = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!isSeparator(t[i])) {
            inSeparatorRun = false;
            continue;
        }
        // Only the first separator of a run closes a piece; the later ones just move start
        // forward.
        if (!inSeparatorRun)
            add(t.substr(start, i - start));
        inSeparatorRun = true;
        start = i + 1;
    }
    add(t.substr(start));
    return true;
}

void SplitOnWhiteSpace(std::string_view text, std::vector<std::string>& list) {
    list.clear();
    const std::string_view t = TrimmedView(text);
    std::size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && IsWhiteChar(t[i]))
            ++i;
        const std::size_t start = i;
        while (i < t.size() && !IsWhiteChar(t[i]))
            ++i;
        if (i > start)
            list.emplace_back(t.substr(start, i - start));
    }
}

// Splits at white space outside single quotes; the quotes themselves are dropped. "'Homo sapiens'
// x" gives "Homo sapiens" and "x". With doubledQuotes, "'it''s'" gives "it's"; without it, the two
// inner quotes close and reopen the quoted part and the result is "its". A quote that is not
// closed runs to the end of the text, and an empty pair of quotes gives no item.
std::vector<std::string> SplitToNewList(std::string_view text, bool doubledQuotes) {
    std::vector<std::string> list;
    std::string token;
    bool quoted = false;
    text = TrimmedView(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' && doubledQuotes && quoted && i + 1 < text.size() && text[i + 1] == '\'') {
            token += c;
            // Steps over the second quote of the pair, which would otherwise end the quoted part.
            ++i;
        } else if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && IsWhiteChar(c)) {
            if (!token.empty())
                list.push_back(std::move(token));
            // The string may just have been moved from, which leaves its content unspecified;
            // clear makes it usable again.
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        list.push_back(std::move(token));
    return list;
}

// ---- Cleaning text ------------------------------------------------------------------

bool IsWhiteSpace(std::string_view s) {
    // A Windows line end counts as one white space although it has two characters. An empty string
    // is not white space.
    return (s.size() == 1 && IsWhiteChar(s[0])) || s == "\r\n";
}

bool IsWhiteSpace(char c) {
    return IsWhiteChar(c);
}

void ReplaceWhiteSpace(std::string& text, char c) {
    // Trimming first keeps the ends free of the replacement. Inside, each character is replaced by
    // itself, so two blanks in a row become two replacements.
    text = std::string(TrimmedView(text));
    std::replace_if(text.begin(), text.end(), IsWhiteChar, c);
}

std::string RemoveWhiteSpace(std::string_view text) {
    std::string r(text);
    std::erase_if(r, IsWhiteChar);
    return r;
}

std::string RemoveSpaces(std::string_view text) {
    std::string r(text);
    std::erase(r, ' ');
    return r;
}

void ReplaceBlanksWithUnderscore(std::string& text) {
    // Only the blank is replaced; a tab inside the text stays, unlike in ReplaceWhiteSpace.
    text = std::string(TrimmedView(text));
    std::replace(text.begin(), text.end(), ' ', '_');
}

std::string CleanNameForNewick(std::string_view text) {
    std::string r;
    for (const char c : TrimmedView(text)) {
        // These characters shape a Newick tree and would break it inside an unquoted name. "E.
        // coli (K12)" becomes "E._coli_K12".
        if (c == '(' || c == ')' || c == ':' || c == ';')
            continue;
        r += c == ' ' ? '_' : c;
    }
    return r;
}

// Slash and colon pass, so the skeleton of an address survives, while "?", "&", "=" and "%" are
// encoded. Encoding a text twice therefore changes it: "a b" gives "a%20b", then "a%2520b".
std::string UrlEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(text.size());
    for (const char c : text) {
        if (IsLetterChar(c) || IsDigitChar(c) || c == '-' || c == '.' || c == '/' || c == ':' ||
            c == '_' || c == '~') {
            r += c;
        } else {
            // Works byte by byte, so a UTF-8 letter becomes several escapes. The unsigned type
            // keeps both hex indexes within 0 to 15; a negative char would index before the table.
            const auto b = static_cast<unsigned char>(c);
            r += '%';
            r += Hex[b >> 4];
            r += Hex[b & 0x0F];
        }
    }
    return r;
}

// Brings a name to a form with a valid first character, single blanks and a limited length. "_My
// seq#1" loses its leading underscore, the "#" becomes a blank, the double blank shrinks, and "My
// seq 1" is left. An underscore inside a name becomes a blank too. A name without a valid first
// character ends up empty.
void NormalizeName(std::string& name) {
    static constexpr std::size_t MaxNameLength = 1024;
    const auto isStart = [](char c) {
        return c == '+' || c == '-' || c == '.' || IsDigitChar(c) || IsLetterChar(c);
    };
    const auto isKept = [](char c) {
        return IsDigitChar(c) || IsLetterChar(c) ||
               std::string_view("()*+-./:\\|").find(c) != std::string_view::npos;
    };
    std::string s(TrimmedView(name));
    // Fewer characters may start a name than may stand inside it: a leading "(" is blanked here
    // and trimmed below, while a later one is kept.
    for (std::size_t i = 0; i < s.size() && !isStart(s[i]); ++i)
        s[i] = ' ';
    // The copy is made before the assignment because the view points into s itself.
    s = std::string(TrimmedView(s));
    // Starts at 1 because each character that may start a name is also one that is kept.
    for (std::size_t i = 1; i < s.size(); ++i)
        if (!isKept(s[i]))
            s[i] = ' ';
    std::string out;
    bool previousBlank = false;
    for (const char c : TrimmedView(s)) {
        const bool blank = IsAtOrBelowBlank(c);
        if (!(blank && previousBlank))
            out += c;
        previousBlank = blank;
    }
    if (out.size() > MaxNameLength)
        out.resize(MaxNameLength);
    // The cut may fall right behind a blank, so the end is trimmed after it. Testing for ' ' is
    // enough, since the loop above has turned other control characters into blanks.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    name = std::move(out);
}

// Doubles each inner quote: "it's" becomes "'it''s'", the form that SplitToNewList reads back when
// doubledQuotes is on.
std::string SingleQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

std::string TextDataName(std::string_view name) {
    std::string s(name);
    // Must run before the replacement: it turns underscores into blanks, trims the ends and
    // shrinks runs, so " My  seq " gives "My_seq" with single underscores.
    NormalizeName(s);
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

// ---- Searching and comparing -------------------------------------------------------

bool StartsWithText(std::string_view text, std::string_view prefix) {
    // The length test keeps the prefix from matching a text shorter than itself. An empty prefix
    // matches every text.
    return text.size() >= prefix.size() &&
           LowerCase(text.substr(0, prefix.size())) == LowerCase(prefix);
}

bool ContainsText(std::string_view text, std::string_view part) {
    return LowerCase(text).find(LowerCase(part)) != std::string::npos;
}

std::int32_t CountOccurrences(std::string_view text, std::string_view part, bool ignoreCase) {
    // An empty part would be found at the same position for ever, as the search advances by its
    // length.
    if (part.empty())
        return 0;
    std::string t(text);
    std::string p(part);
    if (ignoreCase) {
        t = LowerCase(t);
        p = LowerCase(p);
    }
    std::int32_t n = 0;
    // The search goes on behind each match, so matches do not overlap: "aa" is found twice in
    // "aaaa", not three times.
    for (std::size_t pos = t.find(p); pos != std::string::npos; pos = t.find(p, pos + p.size()))
        ++n;
    return n;
}

// The comparison is case-sensitive, and among duplicates the first index counts. Indexes start at
// 0, so -1 means not found, whereas LastPosOf uses 0 for that.
std::int32_t StringIndexInArray(std::string_view text, std::span<const std::string> items) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t LastPosOf(std::string_view part, std::string_view text) {
    if (part.empty())
        return 0;
    const std::size_t pos = text.rfind(part);
    // Positions are counted from 1 so that 0 can mean not found: "a" in "banana" gives 6.
    return pos == std::string_view::npos ? 0 : static_cast<std::int32_t>(pos) + 1;
}

// ---- Fixed-width numbers and text ---------------------------------------------------

std::string IntToStrWidth(std::int64_t value, std::int32_t width) {
    // The upper limit is checked before padding, so an absurd width raises an error instead of
    // allocating a huge string.
    if (width > MaxColumnWidth)
        RaiseTooWide("IntToStrWidth");
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude
    // 9223372036854775808 does not fit the signed type.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string text(value < 0 ? "-" : "");
    text += UnsignedText(magnitude);
    return PadLeft(text, width);
}

// The first column is kept for the sign, a blank if not negative, and the digits are padded behind
// it: -5 in width 4 gives "-  5", where IntToStrWidth gives "  -5".
std::string NegIntToStrWidth(std::int64_t value, std::int32_t width) {
    if (width > MaxColumnWidth)
        RaiseTooWide("NegIntToStrWidth");
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string text(value < 0 ? "-" : " ");
    text += PadLeft(UnsignedText(magnitude), width - 1);
    return text;
}

std::string WriteIntToStrWidth(std::int64_t value, std::int32_t width, std::int64_t lowest) {
    if (width > MaxColumnWidth)
        RaiseTooWide("WriteIntToStrWidth");
    // Values below lowest stand for no result. The mark is padded on its right, so it starts at
    // the left edge of the column while numbers end at the right edge.
    if (value < lowest)
        return PadRight("n/c", width);
    return NegIntToStrWidth(value, width);
}

std::string FloatToStrWidth(double value, std::int32_t width, std::int32_t decimals) {
    if (width > MaxColumnWidth)
        RaiseTooWide("FloatToStrWidth");
    return PadLeft(FixedText(value, decimals), width);
}

std::string NegFloatToStrWidth(double value, std::int32_t width, std::int32_t decimals) {
    if (width > MaxColumnWidth)
        RaiseTooWide("NegFloatToStrWidth");
    std::string text(value < 0 ? "-" : " ");
    // The absolute value goes into one column less, as the sign already took one: -1.5 in width 7
    // with 2 decimals gives "-" and "  1.50". Negative zero is not below 0, so it gets the blank
    // sign.
    text += FloatToStrWidth(std::fabs(value), width - 1, decimals);
    return text;
}

std::string WriteFloatToStrWidth(double value, double lowest, std::int32_t width,
                                 std::int32_t decimals) {
    if (width > MaxColumnWidth)
        RaiseTooWide("WriteFloatToStrWidth");
    if (value < lowest)
        return PadRight("n/c", width);
    return NegFloatToStrWidth(value, width, decimals);
}

std::string FixedWidthText(std::string_view text, std::int32_t width) {
    // From this width on the text comes back without padding and without an error, unlike in the
    // number functions.
    if (width >= 1024)
        return std::string(text);
    return PadRight(std::string(text), width);
}

std::string PadStrToWidth(std::string_view text, std::int32_t width) {
    // Pads up to 40 columns at most, whatever width is asked; a longer text is not cut.
    return PadRight(std::string(text), std::min(width, 40));
}

std::string FitStrToWidth(std::string_view text, std::int32_t width) {
    if (width < 0 || text.size() <= static_cast<std::size_t>(width))
        return PadRight(std::string(text), width);
    // The marker takes 5 characters and the rest is shared out: width 20 gives a head of 8 and a
    // tail of 7, so 8 + 5 + 7 = 20. Below width 5 both parts are empty and the marker alone is
    // wider than the width asked.
    const std::int32_t head = std::max(width / 2 - 2, 0);
    const std::int32_t tail = std::max(width - head - 5, 0);
    return std::string(text.substr(0, static_cast<std::size_t>(head))) + "[...]" +
           std::string(text.substr(text.size() - static_cast<std::size_t>(tail)));
}

std::string TruncateMiddle(std::string_view text, std::int32_t n) {
    if (n < 0 || text.size() <= static_cast<std::size_t>(n))
        return std::string(text);
    // The two parts and the dots fill n when n is even: 10 gives 3 + 3 + 4. An odd n is halved
    // downwards, so 11 also gives 10 characters. Below 3 the dots alone remain.
    const auto head = static_cast<std::size_t>(std::max(n / 2 - 2, 0));
    const auto tail = static_cast<std::size_t>(std::max(n / 2 - 1, 0));
    return std::string(text.substr(0, head)) + "..." + std::string(text.substr(text.size() - tail));
}

std::string Blanks(std::int32_t n) {
    return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : "";
}

std::string Concat(std::initializer_list<std::string_view> parts) {
    // The total is added up first so that the text is allocated once.
    std::size_t size = 0;
    for (const std::string_view part : parts)
        size += part.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view part : parts)
        text.append(part);
    return text;
}

std::string ZeroDecimalsPattern(std::int32_t n) {
    return n > 0 ? "0." + std::string(static_cast<std::size_t>(n), '0') : "0";
}

std::string CheckNotNaN(double value, std::int32_t decimals, std::int32_t width) {
    if (std::isnan(value))
        throw Exception("A calculated value is NAN (Not a Number)");
    const std::string fixed = PadLeft(FixedText(value, decimals), width);
    // A number that fixed notation would show as nothing but zeros is written in scientific form
    // instead: 0.00001234 with 3 decimals reads back as 0 and becomes "1.234e-05". An exact zero
    // takes this way too. An infinite value cannot be read back and keeps its fixed text.
    double readBack = 0.0;
    if (TryTextToFloat(fixed, readBack) && std::fabs(readBack) < 1e-12)
        return PadLeft(FloatText(value, std::chars_format::scientific, 3), width);
    return fixed;
}

double RoundToPlaces(double value, std::int32_t places) {
    double readBack = 0.0;
    // Rounds by writing the decimals and reading them back, so 3.14159 with 2 places gives the
    // double nearest to 3.14. Infinite values and NaN cannot be read back and are returned as they
    // came.
    return TryTextToFloat(FixedText(value, places), readBack) ? readBack : value;
}

std::string FormatNumberText(std::string_view text, std::int32_t places) {
    double value = 0.0;
    // Text that is no number passes unchanged, blanks included. For numbers, places is an upper
    // limit: "2.500" with 2 places gives "2.5", as the general format drops trailing zeros.
    if (!TryTextToFloat(text, value))
        return std::string(text);
    return FloatToStrShortest(RoundToPlaces(value, places));
}

std::string FloatToStrShortest(double value) {
    // Fifteen significant digits hide the binary noise of a double: 0.1 + 0.2 gives "0.3". Large
    // values switch to scientific form, so 1e20 gives "1e+20".
    return FloatText(value, std::chars_format::general, 15);
}

std::string FloatToStrFixed(double value, std::int32_t precision, std::int32_t decimals) {
    if (!std::isfinite(value))
        return FloatText(value, std::chars_format::general, precision);
    precision = std::clamp(precision, 1, 18);
    decimals = std::max(decimals, 0);
    // The integer part needs more digits than precision allows, so scientific form is used: 123456
    // with precision 5 gives "1.2346e+05".
    if (value != 0.0 && std::fabs(value) >= std::pow(10.0, precision))
        return FloatText(value, std::chars_format::scientific, precision - 1);
    // The value's significant digits, correctly rounded, then rounded again
    // on those decimal digits (halves away from zero) to the decimals asked.
    const std::string sci =
        FloatText(std::fabs(value), std::chars_format::scientific, precision - 1);
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    std::int32_t exponent = 0;
    // The plus sign of the exponent is stepped over because from_chars does not accept it; a minus
    // sign must stay.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    std::int32_t intDigits = exponent + 1;
    // May be zero or negative for small values. With 2 decimals, 0.005 keeps 0 digits, and its
    // first digit, 5, still rounds up to "0.01"; 0.0001 gives -1, skips the block below and ends
    // as "0.00".
    const std::int32_t keep = intDigits + decimals;
    std::string kept; // the digits of value x 10^decimals, rounded
    if (keep >= 0) {
        kept = digits.substr(0, static_cast<std::size_t>(std::min<std::int32_t>(
                                    keep, static_cast<std::int32_t>(digits.size()))));
        // When more places are asked than there are significant digits, zeros fill them rather
        // than digits beyond the precision.
        kept.resize(static_cast<std::size_t>(keep), '0');
        if (static_cast<std::size_t>(keep) < digits.size() &&
            digits[static_cast<std::size_t>(keep)] >= '5') {
            // Carries through trailing nines. 9.996 with 2 decimals keeps "999", the next digit 6
            // turns it into "000", and the carry past the front gives "1000", which is written as
            // "10.00".
            std::size_t i = kept.size();
            while (i > 0 && kept[i - 1] == '9')
                kept[--i] = '0';
            if (i == 0)
                kept.insert(kept.begin(), '1');
            else
                ++kept[i - 1];
        }
    }
    // Guarantees at least one digit before the point: "1" with 2 decimals becomes "001" and then
    // "0.01". The cuts below rely on this length.
    if (kept.size() < static_cast<std::size_t>(decimals) + 1)
        kept.insert(0, static_cast<std::size_t>(decimals) + 1 - kept.size(), '0');
    std::string text = value < 0 ? "-" : "";
    text.append(kept, 0, kept.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0)
        text += "." + kept.substr(kept.size() - static_cast<std::size_t>(decimals));
    return text;
}

std::int32_t StrToIntWithDefault(std::string_view text, std::int32_t defaultValue) {
    std::int32_t v = 0;
    // A number too large for 32 bits also gives the default, as does text with anything behind the
    // number.
    return TryTextToInt(text, v) ? v : defaultValue;
}

double StrToFloatWithDefault(std::string_view text, double defaultValue) {
    double v = 0.0;
    return TryTextToFloat(text, v) ? v : defaultValue;
}

double ElapsedSeconds() {
    return 0.0;
}

// ---- Sequence letters and codes ------------------------------------------------------

bool IsNucleotideLetter(char c) {
    // Gaps and ambiguity letters such as N or R are not accepted, so the counts and tests built on
    // this treat them as non-nucleotides.
    switch (UpperChar(c)) {
    case 'A':
    case 'C':
    case 'G':
    case 'T':
    case 'U':
        return true;
    default:
        return false;
    }
}

bool IsAminoLetter(char c) {
    // The order of AminoIndexLetters ties together the index, the bit code and the way back to a
    // letter; changing it changes all three.
    return AminoIndexLetters.find(UpperChar(c)) != std::string_view::npos;
}

bool IsUnambiguousBaseCode(std::uint8_t code) {
    return code == gdBaseA || code == gdBaseT || code == gdBaseC || code == gdBaseG;
}

bool IsValidNameChar(char c) {
    return IsLetterChar(c) || IsDigitChar(c) || c == '*' || c == '+' || c == '-' || c == '_';
}

std::uint8_t NucLetterToIndex(char c) {
    switch (UpperChar(c)) {
    case 'A':
        return NucIndexA;
    case 'T':
    case 'U':
        return NucIndexT;
    case 'C':
        return NucIndexC;
    case 'G':
        return NucIndexG;
    default:
        return NucIndexOther;
    }
}

std::string IntMapToNuc(std::int32_t index) {
    // A bad index gives an error text instead of an exception, so the caller cannot tell it from a
    // result except by its content. There is no U here: index 1 is written as T.
    switch (index) {
    case 0:
        return "A";
    case 1:
        return "T";
    case 2:
        return "C";
    case 3:
        return "G";
    default:
        return "Error in IntMapToNuc";
    }
}

std::uint8_t AminoLetterToIndex(char c) {
    const std::size_t i = AminoIndexLetters.find(UpperChar(c));
    return i == std::string_view::npos ? AminoIndexOther : static_cast<std::uint8_t>(i);
}

// A code is a set of possible bases, and T and U share one. Whatever is not listed, gaps and
// question marks included, becomes N, so it cannot be told from a real N afterwards.
std::uint8_t NucLetterToBits(char c) {
    switch (UpperChar(c)) {
    case 'A':
        return gdBaseA;
    case 'T':
    case 'U':
        return gdBaseT;
    case 'C':
        return gdBaseC;
    case 'G':
        return gdBaseG;
    case 'R':
        return gdBaseR;
    case 'Y':
        return gdBaseY;
    case 'M':
        return gdBaseM;
    case 'K':
        return gdBaseK;
    case 'S':
        return gdBaseS;
    case 'W':
        return gdBaseW;
    case 'H':
        return gdBaseH;
    case 'B':
        return gdBaseB;
    case 'V':
        return gdBaseV;
    case 'D':
        return gdBaseD;
    default:
        return gdBaseN;
    }
}

char NucBitsToLetter(std::uint8_t code) {
    // Indexed by the code 0..15: "?" for 0, N for all four bases.
    static constexpr std::string_view Letters = "?ATWCMYHGRKDSVBN";
    // The position in the table is a sum of bits, with A = 1, T = 2, C = 4 and G = 8: code 3 is A
    // or T, hence W, and 9 is A or G, hence R. The order of the letters must follow those bits.
    if (code < Letters.size())
        return Letters[code];
    return code == 255 ? 'X' : '?';
}

std::uint32_t AminoLetterToBits(char c) {
    const char u = UpperChar(c);
    // B and Z stand for more than one residue and are settled before the lookup. Other known
    // letters get the single bit of their place in AminoIndexLetters; unknown ones get the code
    // for X.
    if (u == 'B')
        return gdResiB;
    if (u == 'Z')
        return gdResiZ;
    const std::size_t i = AminoIndexLetters.find(u);
    return i == std::string_view::npos ? gdResiX : (std::uint32_t{1} << i);
}

char AminoBitsToLetter(std::uint32_t code) {
    // All twenty residues: the set of the twenty bits, and the code that
    // AminoLetterToBits gives to X.
    static constexpr std::uint32_t AllTwenty = 0xFFFFF;
    if (code == AllTwenty || code == gdResiX)
        return 'X';
    if (code == gdResiB)
        return 'B';
    if (code == gdResiZ)
        return 'Z';
    // Only single bits are left to match here; zero and sets without a letter of their own give
    // "?".
    for (std::size_t i = 0; i < AminoIndexLetters.size(); ++i)
        if (code == (std::uint32_t{1} << i))
            return AminoIndexLetters[i];
    return '?';
}

// Reads groups such as "(AG|CT)" and maps each letter to the first of its group: A and G to A, C
// and T to C, the other letters to defaultLetter. Text before the parenthesis is ignored, and
// without one the whole map stays at the default.
void BuildRecodeMap(std::string_view scheme, TRecodeMap& map, char defaultLetter) {
    map.fill(defaultLetter);
    const std::size_t open = scheme.find('(');
    if (open == std::string_view::npos)
        return;
    const std::size_t close = scheme.find(')', open + 1);
    // When the closing parenthesis is absent, the groups run to the end of the text.
    const std::string_view groups = scheme.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    char representative = '\0';
    for (const char c : groups) {
        const char u = UpperChar(c);
        if (u == '|') {
            representative = '\0';
            continue;
        }
        if (!IsUpperChar(u))
            continue;
        if (representative == '\0')
            representative = u;
        char& entry = map[static_cast<std::size_t>(u - 'A')];
        // An entry is set only while it still holds the default, so a letter listed in two groups
        // normally stays with the first.
        if (entry == defaultLetter)
            entry = representative;
    }
}

char RecodeLetter(char c, const TRecodeMap& map) {
    // The map covers A to Z alone; lower-case letters, gaps and other characters pass unchanged,
    // so callers must bring letters to upper case first.
    return IsUpperChar(c) ? map[static_cast<std::size_t>(c - 'A')] : c;
}

// The value holds red in the high byte, then green, then blue.
std::uint32_t AminoAcidColor(char c) {
    switch (UpperChar(c)) {
    case 'A':
    case 'F':
    case 'I':
    case 'L':
    case 'M':
    case 'V':
        return 0xFFFF00; // yellow
    case 'C':
        return 0x808000; // olive
    case 'D':
    case 'E':
        return 0xFF0000; // red
    case 'G':
        return 0xFF00FF; // fuchsia
    case 'H':
        return 0x008080; // teal
    case 'K':
    case 'P':
    case 'R':
        return 0x0000FF; // blue
    case 'N':
    case 'Q':
    case 'S':
    case 'T':
    case 'U':
    case 'W':
        return 0x008000; // green
    case 'Y':
        return 0x00FF00; // lime
    default:
        return 0xFFFFFF; // white
    }
}

std::string AminoThreeLetterCode(char c) {
    // The letter is not brought to upper case here, unlike in AminoAcidColor, so "a" gives "***",
    // as do "*" and "X".
    switch (c) {
    case 'A':
        return "Ala";
    case 'R':
        return "Arg";
    case 'N':
        return "Asn";
    case 'D':
        return "Asp";
    case 'C':
        return "Cys";
    case 'Q':
        return "Gln";
    case 'E':
        return "Glu";
    case 'G':
        return "Gly";
    case 'H':
        return "His";
    case 'I':
        return "Ile";
    case 'L':
        return "Leu";
    case 'K':
        return "Lys";
    case 'M':
        return "Met";
    case 'F':
        return "Phe";
    case 'P':
        return "Pro";
    case 'S':
        return "Ser";
    case 'T':
        return "Thr";
    case 'W':
        return "Trp";
    case 'Y':
        return "Tyr";
    case 'V':
        return "Val";
    default:
        return "***";
    }
}

// ---- Tests over a column or a sequence --------------------------------------------------

bool IsParsimInfoNuc(std::string_view letters, std::int32_t& changes) {
    return IsParsimInfo(letters, IsNucleotideLetter, changes);
}

bool IsParsimInfoAmino(std::string_view letters, std::int32_t& changes) {
    return IsParsimInfo(letters, IsAminoLetter, changes);
}

bool HasNonNucleotide(std::string_view letters) {
    return CountNonNucleotide(letters) > 0;
}

bool HasNonAmino(std::string_view letters) {
    return CountNonAmino(letters) > 0;
}

std::int32_t CountNonNucleotide(std::string_view letters) {
    return CountIf(letters, [](char c) { return !IsNucleotideLetter(c); });
}

std::int32_t CountNonAmino(std::string_view letters) {
    return CountIf(letters, [](char c) { return !IsAminoLetter(c); });
}

bool HasCodeAbove63(std::span<const std::uint8_t> codes) {
    return CountCodesAbove63(codes) > 0;
}

std::int32_t CountCodesAbove63(std::span<const std::uint8_t> codes) {
    return static_cast<std::int32_t>(
        std::count_if(codes.begin(), codes.end(), [](std::uint8_t c) { return c > 63; }));
}

bool HasStopLetter(std::string_view letters) {
    return std::find(letters.begin(), letters.end(), '*') != letters.end();
}

bool HasStopCodon(std::span<const std::uint8_t> codes, std::span<const char> codeTable) {
    return std::any_of(codes.begin(), codes.end(), [&](std::uint8_t c) {
        // The code is checked against the table's real size as well, so a table shorter than 64
        // entries is not read past its end. Codes from 64 up are no codons and are skipped.
        return c < 64 && c < codeTable.size() && codeTable[c] == '*';
    });
}

bool FindFirstStop(std::span<const std::string> sequences, std::int32_t& row,
                   std::int32_t& column) {
    // Searches sequence by sequence, so a stop in an earlier row wins over one in an earlier
    // column. Row and column count from 1: "MK*LV" as the first sequence gives 1 and 3. Both are
    // -1 when nothing is found.
    for (std::size_t r = 0; r < sequences.size(); ++r) {
        const std::string& s = sequences[r];
        // Positions 1 .. length - 2: the last two characters are not looked at.
        for (std::size_t i = 0; i + 2 < s.size(); ++i) {
            if (s[i] == '*') {
                row = static_cast<std::int32_t>(r) + 1;
                column = static_cast<std::int32_t>(i) + 1;
                return true;
            }
        }
    }
    row = -1;
    column = -1;
    return false;
}

// ---- Newick texts --------------------------------------------------------------------

std::string JoinTaxonToNewick(std::string_view tree, std::string_view taxonName) {
    // Puts the tree and the new taxon under a new root: "(A,B);" and "C" give "((A,B),C);".
    // Whatever follows the first semicolon is dropped. Without a semicolon a warning is shown and
    // the tree part stays empty; CheckNewickTree raises before it comes to that.
    const std::string_view t = TrimmedView(tree);
    const std::size_t semicolon = t.find(';');
    std::string_view treePart;
    if (semicolon == std::string_view::npos)
        ShowHelpMessageBox("Invalid Newick tree; no semi-colon found.", 0);
    else
        treePart = t.substr(0, semicolon);
    std::string joined("(");
    joined.append(treePart).append(",").append(taxonName).append(");");
    return joined;
}

std::string CheckNewickTree(std::string_view tree, std::string_view taxonName) {
    if (tree.find(';') == std::string_view::npos)
        RaiseErrorMessage(HC_Unexpected_Error, "Invalid Newick tree; no semi-colon found.", true);
    return JoinTaxonToNewick(tree, taxonName);
}

bool ReadNewickFileChecked(const std::string& fileNameOrText, std::string& text) {
    // False can mean that the user declined or that the tree is unbalanced; text is filled in both
    // cases.
    if (!NewickWithSemicolon(fileNameOrText, true, text))
        return false;
    return IsNewickBalanced(text);
}

bool IsNewickValid(const std::string& fileNameOrText) {
    std::string text;
    // The result can be ignored because without asking it is true in every case.
    NewickWithSemicolon(fileNameOrText, false, text);
    return IsNewickBalanced(text);
}

// Counts parentheses and commas outside comments and quoted labels. "((A,B),C);" passes; "(A);"
// fails at its ")" because no comma came since the last "(". An empty text passes with 0 and 0.
// Names and branch lengths are not looked at.
bool IsNewickBalanced(std::string_view text) {
    std::int32_t opened = 0;
    std::int32_t closed = 0;
    std::int32_t commasSinceOpen = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '[') { // comment up to the next "]"
            const std::size_t end = text.find(']', i + 1);
            if (end == std::string_view::npos)
                break;
            // Jumps over the whole comment, so parentheses and semicolons in it are not counted. A
            // comment without an end stops the scan, and the counts so far decide.
            i = end + 1;
            continue;
        }
        if (c == '\'') { // quoted label; "''" is an escaped quote
            std::size_t j = i + 1;
            while (j < text.size()) {
                if (text[j] == '\'') {
                    if (j + 1 < text.size() && text[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // A label without a closing quote stops the scan in the same way.
            if (j >= text.size())
                break;
            i = j + 1;
            continue;
        }
        switch (c) {
        case '(':
            ++opened;
            commasSinceOpen = 0;
            break;
        case ')':
            if (commasSinceOpen == 0)
                return false;
            ++closed;
            break;
        case ',':
            ++commasSinceOpen;
            break;
        case ';':
            // A tree must hold at least one pair of parentheses. The counters start afresh behind
            // each semicolon, so several trees in one text are checked one by one.
            if (opened == 0 || opened != closed)
                return false;
            opened = 0;
            closed = 0;
            commasSinceOpen = 0;
            break;
        default:
            break;
        }
        ++i;
    }
    // Behind a final semicolon both are 0; this decides only about text that follows the last one.
    return opened == closed;
}

// ---- Folders ---------------------------------------------------------------------------

bool ChangeDirToFileFolder(std::string_view path) {
    // The last part of the path is taken as a file name and cut off. A bare file name leaves an
    // empty folder and gives false, with the working directory unchanged.
    const fs::path folder = fs::path(std::string(TrimmedView(path))).parent_path();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return false;
    // The working directory belongs to the whole process, so relative paths in other threads
    // change with it.
    fs::current_path(folder, ec);
    return !ec;
}

bool CanCreateFilesIn(const std::string& folder) {
    if (folder.empty())
        return false;
    // Tries it out with a real file. mkstemp replaces the six X in place and creates a file under
    // a name not yet in use, so existing files are not touched; the probe is closed and deleted at
    // once.
    std::string probe = (fs::path(folder) / ".zelk-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool CreateFolderPath(const std::string& folder) {
    std::error_code ec;
    // A folder that already exists is a success, and no message is shown.
    if (fs::is_directory(fs::path(folder), ec))
        return true;
    if (folder.empty()) {
        ShowHelpMessageBox("Unable to create directory: " + folder, 0);
        return false;
    }
    fs::create_directories(fs::path(folder), ec);
    if (ec)
        ShowHelpMessageBox("Unable to create directory: " + folder, 0);
    // The folder itself is tested because create_directories returns false both on failure and
    // when there was nothing left to create.
    return fs::is_directory(fs::path(folder), ec);
}

std::string PassThroughText(std::string_view text) {
    return std::string(text);
}

bool IsRelTimeRequest(std::span<const TProcessType> processTypes) {
    for (const TProcessType p : processTypes)
        if (p == ppRelTimeML || p == ppRelTimeBLens || p == ppRelTimeLS)
            return true;
    return false;
}

} // namespace zelk
