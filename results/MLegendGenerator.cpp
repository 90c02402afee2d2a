/*
 * Turns an HTML caption template into a finished caption: included files are spliced in, the brace
 * tags are parsed into the flat list FTags, constants and object properties fill them, and the
 * result comes out as HTML or plain text. LoadTemplate has to run first, because AssignValue and
 * AssignData write into tags that the parser has already made. Tag positions are 1-based indexes
 * into FTemplate, so that text must stay as it was parsed and each generation works on a copy.
 * GenerateLegend settles the branches, blanks the losing passages, runs the tag functions, puts in
 * the values and then adds the citations in FCitations and the disclaimer.
 */
#include "results/MLegendGenerator.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/MPropertyReader.h"
#include "core/TInputFile.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

namespace fs = std::filesystem;

constexpr const char* TemplatesFolder = "Private/Templates/";
constexpr const char* ConstantsFile = "Private/Ini/MTemplateConstants.ini";
constexpr const char* StylesheetFile = "Private/Templates/stylesheets/default.css";
constexpr const char* DisclaimerFile = "Private/Templates/disclaimer.snippet";
constexpr const char* CitationsFolder = "private/Citations/";
constexpr const char* IncludeWord = "IncludeExternalFile";
// AddCitation both looks for this text in a citation file and writes it back as the start of the
// stored paragraph, so blanks and letter case must match the files exactly.
constexpr const char* ReferenceParagraph = "<P class=\"reference\" >";
constexpr const char* InDevelopmentText =
    "<h2>This template is still under development and the results can not be considered to be "
    "accurate.  This template will be corrected by the next release.</h2>";

constexpr const char* LoadErrorPrefix = "Oh no! An error occurred while generating a caption: ";
constexpr const char* ParseErrorPrefix =
    "Oh no! An error has occurred while generating a caption: ";

void ShowMessageBox(const std::string& text) {
    ZelkUI().ShowMessage(text);
}

std::string ErrorText(const std::exception& e) {
    return e.what();
}

// Line ends as a string list keeps them: CR LF and lone CR become LF, and a
// text that is not empty ends with one.
std::string NormaliseLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(c);
        }
    }
    if (!out.empty() && out.back() != '\n')
        out.push_back('\n');
    return out;
}

// Normalising first guarantees a final line feed, so the search below always finds an end. Empty
// lines are kept: "a", an empty line and "b" give three entries, while an empty text gives none.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    const std::string normal = NormaliseLines(text);
    std::size_t start = 0;
    while (start < normal.size()) {
        const std::size_t end = normal.find('\n', start);
        lines.emplace_back(normal, start, end - start);
        start = end + 1;
    }
    return lines;
}

// The full path of a caption file; a missing file that has a built-in copy
// is written from it first.
std::string CaptionFilePath(const std::string& relativeName) {
    std::string path = GetPrivateFile(relativeName, false);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) &&
        FindBuiltInFile(BuiltInResourceName(relativeName), BuiltInResourceType(relativeName)))
        path = GetPrivateFile(relativeName, true);
    return path;
}

// True for a regular file only, so a folder of that name counts as missing. The error code
// overload turns a failed lookup into false instead of an exception.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The included file's path: a file of the templates folder or below it. A
// name that leads out of it (an absolute name, "..", or a link inside that
// points outside) is refused.
std::string IncludedFilePath(const std::string& fileName) {
    const fs::path name(fileName);
    const fs::path normal = name.lexically_normal();
    const auto refuse = [&fileName] {
        throw Exception("The caption template includes \"" + fileName +
                        "\", which is not a file of the templates folder");
    };
    // The name is judged as text before CaptionFilePath is called, because that call may write a
    // built-in copy to disk. Normalising first lets "a/../b.html" pass as "b.html", while
    // "a/../../b.html" becomes "../b.html" and is refused.
    if (fileName.empty() || name.is_absolute() || normal.empty() || *normal.begin() == "..")
        refuse();
    const std::string path = CaptionFilePath(TemplatesFolder + fileName);
    std::error_code ec;
    std::string root = fs::weakly_canonical(GetPrivateFile(TemplatesFolder, false), ec).string();
    // Both sides end in a slash before the prefix test, so whole folder names are compared.
    // Without it a sibling folder whose name merely begins with the same letters would match.
    if (root.empty() || root.back() != '/')
        root += '/';
    const std::string real = fs::weakly_canonical(path, ec).string() + "/";
    if (ec || real.rfind(root, 0) != 0)
        refuse();
    return path;
}

// The text of a caption file, its lines ended by line feeds and without a
// leading byte-order mark. Raises, naming the file, when it is missing, is
// no regular file, is UTF-16 text or is too large.
std::string ReadCaptionFile(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec))
        throw Exception("Unable to open file \"" + path + "\"");
    return NormaliseLines(
        ReadCheckedTextFile(path, TLegendGenerator::MaxTemplateBytes, "caption file"));
}

// ---- Scanning ----------------------------------------------------------------------

struct TToken {
    enum TKind { tkEOF, tkSymbol, tkIdentifier, tkNumber, tkString };
    // The default kind is the end mark, so Next can return an otherwise empty token when the text
    // has run out, still carrying the position and line where it ended.
    TKind Kind = tkEOF;
    std::string Text;
    std::int32_t Position = 0; // 1-based index of its first character
    std::int32_t Line = 1;
};

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The token stream of a template: white space separates, identifiers,
// numbers and quoted strings are one token each, any other character is a
// token of its own.
class TTemplateScanner {
public:
    explicit TTemplateScanner(std::string_view text) : FText(text) {
        // Skips a UTF-8 byte-order mark without cutting it off. Positions go on counting from the
        // real start of the text, as BuildLegend needs when it uses them as indexes.
        if (FText.substr(0, 3) == "\xEF\xBB\xBF")
            FPos = 3;
    }

    // The position is taken after the white space and before the token is read, so it names the
    // token's first character. For a one-character symbol such as "}" it is also the last one,
    // which is why ParseTemplate can use it directly as an inclusive end.
    TToken Next() {
        SkipWhiteSpace();
        TToken token;
        token.Position = static_cast<std::int32_t>(FPos) + 1;
        token.Line = FLine;
        if (FPos >= FText.size())
            return token;
        const char c = FText[FPos];
        if (IsLetter(c)) {
            token.Kind = TToken::tkIdentifier;
            const std::size_t start = FPos;
            while (FPos < FText.size() && (IsLetter(FText[FPos]) || IsDigit(FText[FPos])))
                ++FPos;
            token.Text.assign(FText.substr(start, FPos - start));
        } else if (IsDigit(c) || (c == '-' && IsDigitAt(FPos + 1))) {
            // A minus sign joins the number only when a digit follows at once: "-5" is one token,
            // while "- 5" is the symbol "-" and then the number 5.
            token.Kind = TToken::tkNumber;
            token.Text = ReadNumber();
        } else if (c == '$' && FPos + 1 < FText.size() && IsHexDigit(FText[FPos + 1])) {
            token.Kind = TToken::tkNumber;
            const std::size_t start = FPos++;
            while (FPos < FText.size() && IsHexDigit(FText[FPos]))
                ++FPos;
            token.Text.assign(FText.substr(start, FPos - start));
        } else if (c == '\'' || (c == '#' && IsDigitAt(FPos + 1))) {
            token.Kind = TToken::tkString;
            token.Text = ReadString(token);
        } else {
            token.Kind = TToken::tkSymbol;
            token.Text.assign(1, c);
            ++FPos;
        }
        return token;
    }

private:
    bool IsDigitAt(std::size_t i) const { return i < FText.size() && IsDigit(FText[i]); }

    void SkipWhiteSpace() {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '\n') {
                ++FLine;
            } else if (c == '\r') {
                // A CR directly before an LF is not counted here, because the LF on the next round
                // counts that line. CR LF thus adds one line, and a lone CR adds one too.
                if (FPos + 1 >= FText.size() || FText[FPos + 1] != '\n')
                    ++FLine;
            } else if (c != ' ' && c != '\t') {
                break;
            }
            ++FPos;
        }
    }

    // A point or exponent is taken only when digits follow it. "2.5e-3" is one token, "1." gives
    // the number 1 and then the symbol ".", and "1e" gives 1 and then the identifier "e". Nothing
    // is consumed beyond the part that is kept.
    std::string ReadNumber() {
        const std::size_t start = FPos;
        if (FText[FPos] == '-')
            ++FPos;
        while (IsDigitAt(FPos))
            ++FPos;
        if (FPos < FText.size() && FText[FPos] == '.' && IsDigitAt(FPos + 1)) {
            ++FPos;
            while (IsDigitAt(FPos))
                ++FPos;
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            std::size_t at = FPos + 1;
            if (at < FText.size() && (FText[at] == '+' || FText[at] == '-'))
                ++at;
            if (IsDigitAt(at)) {
                FPos = at;
                while (IsDigitAt(FPos))
                    ++FPos;
            }
        }
        return std::string(FText.substr(start, FPos - start));
    }

    // Quoted parts ('' inside stands for one quote) and character codes
    // (#65), joined; a quoted part must close on its own line.
    std::string ReadString(const TToken& token) {
        std::string text;
        for (;;) {
            if (FPos < FText.size() && FText[FPos] == '\'') {
                ++FPos;
                for (;;) {
                    // ParseTemplate scans the prose between tags with the same rules, so a lone
                    // apostrophe in it also starts a string, and the load ends with this error
                    // when no second one follows on the line. Templates can write such an
                    // apostrophe as a character reference.
                    if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
                        throw Exception("Unterminated string on line " +
                                        std::to_string(token.Line) + " position " +
                                        std::to_string(token.Position));
                    if (FText[FPos] == '\'') {
                        // A doubled quote is tested before the closing one; otherwise 'It''s'
                        // would end after "It" and a second string would follow.
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                            text.push_back('\'');
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    text.push_back(FText[FPos++]);
                }
            } else if (FPos < FText.size() && FText[FPos] == '#' && IsDigitAt(FPos + 1)) {
                ++FPos;
                // The mask after each digit keeps the code within 16 bits, however many digits
                // there are, and only the low byte is stored. #65 gives "A", and so does #321,
                // since 321 & 255 is 65.
                unsigned code = 0;
                while (IsDigitAt(FPos))
                    code = (code * 10 + static_cast<unsigned>(FText[FPos++] - '0')) & 0xFFFFu;
                text.push_back(static_cast<char>(code & 0xFFu));
            } else {
                return text;
            }
        }
    }

    // A view, not a copy: the text given to the constructor must outlive the scanner and stay
    // unchanged while tokens are read.
    std::string_view FText;
    std::size_t FPos = 0;
    std::int32_t FLine = 1;
};

bool IsDirective(const std::string& word) {
    return word == "if" || word == "elseif" || word == "else" || word == "endif";
}

// One character each, because the scanner makes every symbol a token of its own. A two-character
// operator would arrive as two tokens and needs a change in ParseTemplate as well.
bool IsOperator(const std::string& word) {
    return word == "=" || word == "!" || word == "<" || word == ">";
}

std::string PlaceText(const TToken& token) {
    return " on line " + std::to_string(token.Line) + " position " + std::to_string(token.Position);
}

// ---- Reading values ------------------------------------------------------------------

// The whole text as a number of type T (a leading "+" allowed), or nothing.
template <class T> std::optional<T> ReadNumber(std::string_view text) {
    T value{};
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars does not accept a leading "+", so it is stepped over here. A "+" alone
    // leaves an empty range, which the test below turns into nothing.
    if (first != last && *first == '+')
        ++first;
    // from_chars ignores the locale, so "." is the decimal point on each system. It also stops at
    // the first character that does not fit, which is why the end pointer is compared: "12px" must
    // not be read as 12.
    const auto r = std::from_chars(first, last, value);
    if (first == last || r.ec != std::errc() || r.ptr != last)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> ReadInteger(std::string_view text) {
    return ReadNumber<std::int64_t>(text);
}

std::optional<double> ReadFloat(std::string_view text) {
    return ReadNumber<double>(text);
}

// -1, 0 or 1 for value against literal: as integers, else as numbers, else
// as enumeration positions; nothing when none of the three readings applies.
std::optional<int> CompareValues(const TPropertyValue& value, const std::string& literal) {
    const auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    const auto leftInt = ReadInteger(value.Text);
    const auto rightInt = ReadInteger(literal);
    // Integers come first so that large values are compared exactly, without rounding to double.
    // "10" against "9" gives 1 here, where a comparison of the texts would put "10" first.
    if (leftInt && rightInt)
        return sign(*leftInt, *rightInt);
    const auto leftFloat = ReadFloat(value.Text);
    const auto rightFloat = ReadFloat(literal);
    // Reached when at least one side is no integer: "2.5" against "2" fails the integer reading
    // and gives 1 as numbers.
    if (leftFloat && rightFloat)
        return sign(*leftFloat, *rightFloat);
    if (value.Kind == TPropertyValue::pkEnum)
        return sign(value.EnumPosition(value.Text), value.EnumPosition(literal));
    return std::nullopt;
}

// "=" and "!" compare texts, so "1.0" does not equal "1", whereas "<" and ">" go through
// CompareValues and see numbers or enumeration positions. When the two sides have no order, both
// "<" and ">" are false, and so is an unknown operator.
bool ConditionHolds(const TTag& tag, const TPropertyValue& value) {
    const std::string& op = tag.ConditionalOperator;
    if (op == "=")
        return SameText(tag.ConditionalValue, value.Text);
    if (op == "!")
        return !SameText(tag.ConditionalValue, value.Text);
    const auto order = CompareValues(value, tag.ConditionalValue);
    if (!order)
        return false;
    return op == ">" ? *order > 0 : (op == "<" ? *order < 0 : false);
}

// The passages a caption drops, as 1-based inclusive ranges of the
// template text (an end past the text stops at its end).
class TDroppedRanges {
public:
    // Two extra entries: index 0 stays unused because positions start at 1, and a range that ends
    // at the last character puts its closing edge at size + 1.
    explicit TDroppedRanges(std::size_t size) : FEdges(size + 2, 0) {}
    // Only the two edges of a range are noted, so adding costs the same however long it is. For a
    // text of 10 characters, 3 to 5 adds 1 at index 3 and takes 1 off at index 6; 4 to 20 is cut
    // to 4 to 10 and closes at index 11. A range that is empty or starts past the end is ignored.
    void Add(std::size_t begin, std::size_t end) {
        const std::size_t last = std::min(end, FEdges.size() - 2);
        if (begin > last)
            return;
        ++FEdges[begin];
        --FEdges[last + 1];
        FAny = true;
    }
    // Every dropped character becomes "^".
    void ApplyTo(std::string& text) const {
        if (!FAny)
            return;
        // The running sum of the edges is the number of ranges that cover the current character,
        // so nested and overlapping ranges need no merging. The text keeps its length, which keeps
        // the other tag positions valid.
        std::int64_t depth = 0;
        for (std::size_t i = 1; i <= text.size() && i < FEdges.size(); ++i) {
            depth += FEdges[i];
            if (depth > 0)
                text[i - 1] = '^';
        }
    }

private:
    std::vector<std::int64_t> FEdges;
    bool FAny = false;
};

// The values of the expressions a caption replaces, the first given for an
// expression kept. ReplaceIn replaces in one pass every occurrence of an
// expression written as "{", text without braces and "}" (every tag the
// parser makes of a well-formed template). The expressions with a brace
// inside (made from a stray brace) are then found together in one more pass
// over that result, an automaton of all of them, and replaced as a search of
// each in turn, in the order first added, would: an occurrence that overlaps
// one of an expression added earlier, or an earlier one of its own, stays
// as it is. The values put in are not searched again.
class TExpressionValues {
public:
    // The inner text, without its first and last character, decides which pass handles the
    // expression. Neither container takes a second entry for the same expression, so the value of
    // the first call stands.
    void Add(const std::string& expression, const std::string& value) {
        if (expression.size() < 2)
            return;
        const std::string_view inner(expression.data() + 1, expression.size() - 2);
        if (inner.find_first_of("{}") == std::string_view::npos) {
            FPlain.emplace(expression, value);
        } else if (FOtherSeen.insert(expression).second) {
            FOther.emplace_back(expression, value);
        }
    }
    std::string ReplaceIn(const std::string& text) const {
        std::string out;
        if (FPlain.empty()) {
            out = text;
        } else {
            out.reserve(text.size());
            std::size_t copied = 0;
            std::size_t open = std::string::npos; // the last "{" not yet closed
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '{') {
                    open = i;
                } else if (text[i] == '}' && open != std::string::npos) {
                    // Only the latest "{" can start a match, because these expressions have no
                    // brace inside: in "{a{b.c}" the piece looked up is "{b.c}". An unknown piece
                    // is not copied here; it stays in the range that the next append takes over.
                    const auto found =
                        FPlain.find(std::string_view(text.data() + open, i - open + 1));
                    if (found != FPlain.end()) {
                        out.append(text, copied, open - copied);
                        out.append(found->second);
                        copied = i + 1;
                    }
                    open = std::string::npos;
                }
            }
            out.append(text, copied, std::string::npos);
        }
        return FOther.empty() ? out : ReplaceOthersIn(out);
    }

private:
    // A trie of the expressions with braces inside, with the links of a
    // multi-pattern matcher: the longest proper suffix that is a prefix
    // (Fail) and the nearest such suffix that is a whole expression (Output).
    struct TMatcher {
        std::unordered_map<std::uint64_t, std::uint32_t> Edges; // node << 8 | byte
        // These arrays run in parallel and are indexed by node number, with node 0 as the root.
        // Whatever adds a node must extend all five of them.
        std::vector<std::uint32_t> Fail{0}, Output{0}, Parent{0};
        std::vector<unsigned char> Byte{0};
        std::vector<std::int64_t> Expression{-1}; // the index in FOther, or -1

        std::optional<std::uint32_t> Child(std::uint32_t node, unsigned char c) const {
            const auto found = Edges.find(std::uint64_t{node} << 8 | c);
            return found == Edges.end() ? std::nullopt : std::optional(found->second);
        }
        // Follows the Fail links until some suffix of what has been read can be continued with
        // this byte, or the root is reached. Each link leads to a shorter suffix, so the loop
        // ends.
        std::uint32_t Step(std::uint32_t node, unsigned char c) const {
            for (;;) {
                if (const auto next = Child(node, c))
                    return *next;
                if (node == 0)
                    return 0;
                node = Fail[node];
            }
        }
    };

    TMatcher BuildMatcher() const {
        TMatcher m;
        std::vector<std::vector<std::uint32_t>> byDepth(1);
        for (std::size_t e = 0; e < FOther.size(); ++e) {
            std::uint32_t node = 0;
            const std::string& expression = FOther[e].first;
            for (std::size_t d = 0; d < expression.size(); ++d) {
                const auto c = static_cast<unsigned char>(expression[d]);
                // The number offered for a new node is the current length of the arrays, which is
                // the index the pushes below give it. When the edge exists already, try_emplace
                // leaves it alone and the shared prefix is reused.
                const auto [edge, added] = m.Edges.try_emplace(
                    std::uint64_t{node} << 8 | c, static_cast<std::uint32_t>(m.Fail.size()));
                if (added) {
                    m.Fail.push_back(0);
                    m.Output.push_back(0);
                    m.Parent.push_back(node);
                    m.Byte.push_back(c);
                    m.Expression.push_back(-1);
                    if (byDepth.size() <= d + 1)
                        byDepth.emplace_back();
                    byDepth[d + 1].push_back(edge->second);
                }
                node = edge->second;
            }
            // No two expressions end in the same node, since Add has filtered out repeats. None
            // ends at the root either, as each has at least two characters.
            m.Expression[node] = static_cast<std::int64_t>(e);
        }
        // Nodes are handled by rising depth because a Fail link leads to a shallower node, whose
        // own links must be ready. Depth 1 is left out: its only shorter suffix is the empty one,
        // so the initial 0 is right.
        for (std::size_t d = 2; d < byDepth.size(); ++d)
            for (const std::uint32_t node : byDepth[d]) {
                m.Fail[node] = m.Step(m.Fail[m.Parent[node]], m.Byte[node]);
                const std::uint32_t fail = m.Fail[node];
                m.Output[node] = m.Expression[fail] >= 0 ? fail : m.Output[fail];
            }
        return m;
    }

    std::string ReplaceOthersIn(const std::string& text) const {
        const TMatcher m = BuildMatcher();
        // Every occurrence as (expression, first byte), then by expression.
        std::vector<std::pair<std::size_t, std::size_t>> found;
        std::uint32_t node = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            node = m.Step(node, static_cast<unsigned char>(text[i]));
            // Visits each expression that ends at this byte, the longest first. With "{{.a}" and
            // "{{{.a}" stored, reading the last "}" of "{{{.a}" reports the longer one and then,
            // over Output, the shorter. The root is no expression, so 0 ends the walk.
            for (std::uint32_t hit = m.Expression[node] >= 0 ? node : m.Output[node]; hit != 0;
                 hit = m.Output[hit]) {
                const auto e = static_cast<std::size_t>(m.Expression[hit]);
                found.emplace_back(e, i + 1 - FOther[e].first.size());
            }
        }
        // Pairs sort by expression index and then by position, which is the order in which
        // separate searches, one expression after another, would meet them.
        std::sort(found.begin(), found.end());
        // Taken in the order of a search of each expression in turn, each
        // from start to end: by first byte, the end and the expression.
        std::map<std::size_t, std::pair<std::size_t, std::size_t>> taken;
        std::size_t expression = FOther.size();
        std::size_t ownEnd = 0;
        for (const auto& [e, begin] : found) {
            if (e != expression) {
                expression = e;
                ownEnd = 0;
            }
            // An overlap with the previous accepted occurrence of the same expression is settled
            // here without a search of the map.
            if (begin < ownEnd)
                continue;
            const std::size_t end = begin + FOther[e].first.size();
            // The accepted ranges never overlap, so only two neighbours can collide: the first
            // that starts at or after this one, and the one before it. If "{{.a}" was added before
            // "{{{.a}", then in "{{{.a}" the range 1 to 6 is taken first and the longer match, 0
            // to 6, is rejected because 1 is less than 6. The output is "{" and the value.
            const auto after = taken.lower_bound(begin);
            if (after != taken.end() && after->first < end)
                continue;
            if (after != taken.begin() && std::prev(after)->second.first > begin)
                continue;
            taken.emplace(begin, std::pair(end, e));
            ownEnd = end;
        }
        std::string out;
        out.reserve(text.size());
        std::size_t copied = 0;
        // The map is ordered by first byte, so the text can be copied from left to right in one
        // pass, although the ranges were accepted in another order.
        for (const auto& [begin, place] : taken) {
            out.append(text, copied, begin - copied);
            out.append(FOther[place.second].second);
            copied = place.first;
        }
        out.append(text, copied, std::string::npos);
        return out;
    }

    // The transparent hash, together with std::equal_to<>, lets ReplaceIn look up a piece of the
    // text as a view, without building a string for each closing brace.
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::string, THash, std::equal_to<>> FPlain;
    std::unordered_set<std::string> FOtherSeen;
    // The order of this list is the priority between overlapping matches, so it must stay the
    // order in which Add was called.
    std::vector<std::pair<std::string, std::string>> FOther;
};

// Marks the 1-based characters begin through end of the text for dropping;
// both 0: nothing; other positions below 1 are shown with the text as it
// stands and raised.
void DeleteTag(TDroppedRanges& dropped, const std::string& text, std::int32_t begin,
               std::int32_t end) {
    if (begin == 0 && end == 0)
        return;
    // An end of 0 with a valid begin passes this test and then marks nothing, because
    // TDroppedRanges::Add sees an empty range. The marks made so far are put on a copy for the
    // message, so the caller's text stays as it is.
    if (begin < 1 || end < 0) {
        std::string shown = text;
        dropped.ApplyTo(shown);
        ShowMessageBox("begin = " + std::to_string(begin) + ", end = " + std::to_string(end) +
                       "\n" + shown);
        throw Exception("Invalid Position in _DeleteTag: begin = " + std::to_string(begin) +
                        " , end = " + std::to_string(end));
    }
    dropped.Add(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
}

} // namespace

// ---- Loading ------------------------------------------------------------------------

bool TLegendGenerator::LoadTemplate(const std::string& templateName) {
    // The three stages depend on each other. Includes are spliced in before parsing because tag
    // positions must refer to the joined text, and constants come last because they are stored in
    // tags the parser has made. std::bad_alloc is caught ahead of std::exception, its base class,
    // or its own message would never appear.
    try {
        LoadTemplateFile(templateName);
        SpliceIncludes();
    } catch (const std::bad_alloc&) {
        ShowMessageBox(LoadErrorPrefix + std::string("Ran out of memory!"));
        return false;
    } catch (const std::exception& e) {
        ShowMessageBox(LoadErrorPrefix + ErrorText(e));
        return false;
    }
    try {
        ParseTemplate();
    } catch (const std::exception& e) {
        ShowMessageBox(ParseErrorPrefix + ErrorText(e));
        return false;
    }
    try {
        LoadConstants();
        LoadStylesheet();
    } catch (const std::exception& e) {
        ShowMessageBox(LoadErrorPrefix + ErrorText(e));
        return false;
    }
    return true;
}

void TLegendGenerator::LoadTemplateFile(const std::string& templateName) {
    const std::string path = CaptionFilePath(TemplatesFolder + templateName);
    if (!FileExists(path))
        throw Exception("Missing citation template: " + path);
    FTemplateFile = path;
    // Emptied before reading, so a read that throws leaves no text of an earlier template behind.
    FTemplate.clear();
    FTemplate = ReadCaptionFile(path);
}

void TLegendGenerator::SpliceIncludes() {
    FTemplate = ExpandIncludes(std::move(FTemplate), 0);
}

// Replaces each include tag (from the character before the word to the next
// "}") by the included file's text, itself expanded first. One pass from the
// left: each file is read and expanded once however often it is included,
// and an included text is not searched again. Nesting is bounded, which also
// ends an include that leads back to itself, and so is the size of the
// result.
std::string TLegendGenerator::ExpandIncludes(std::string text, std::int32_t depth) {
    std::size_t word = text.find(IncludeWord);
    if (word == std::string::npos)
        return text;
    // Holds the results of this level only; each nested call has its own. The key is the whole
    // tag, so two spellings of one file name are expanded separately.
    std::unordered_map<std::string, std::string> expanded; // by the whole tag
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (; word != std::string::npos; word = text.find(IncludeWord, word + 1)) {
        // The character before the word belongs to the tag unless an earlier
        // tag took it.
        const std::size_t start = word == 0 ? 0 : std::max(word - 1, copied);
        const std::size_t close = text.find('}', word);
        if (close == std::string::npos)
            throw Exception("The include tag at position " + std::to_string(start + 1) +
                            " of the caption template has no closing \"}\"");
        const std::string piece = text.substr(start, close - start + 1);
        auto found = expanded.find(piece);
        if (found == expanded.end()) {
            // For "{IncludeExternalFile=a.html}" the name starts after the first "=" and stops
            // before the closing brace, which gives "a.html". Without a "=" the whole piece but
            // its last character is taken as the name.
            const std::size_t equals = piece.find('=');
            const std::size_t nameStart = equals == std::string::npos ? 0 : equals + 1;
            const std::string fileName = piece.substr(nameStart, piece.size() - 1 - nameStart);
            // Tested before the file is read, so a chain of includes that leads back to itself
            // stops here with a message instead of using up the stack. The template itself is
            // depth 0.
            if (depth >= MaxIncludeDepth)
                throw Exception("The caption template includes files more than " +
                                std::to_string(MaxIncludeDepth) + " levels deep (at " + fileName +
                                "); an included file may include itself");
            found = expanded
                        .emplace(piece, ExpandIncludes(ReadCaptionFile(IncludedFilePath(fileName)),
                                                       depth + 1))
                        .first;
        }
        out.append(text, copied, start - copied);
        // The size is checked before the text is appended, so repeated includes of a large file
        // cannot build up an oversized string first. The text after the last tag is checked once
        // more below.
        if (out.size() + found->second.size() > MaxTemplateBytes)
            throw Exception("The caption template with its included files is larger than 16 MiB");
        out.append(found->second);
        copied = close + 1;
        // The search goes on behind the closing brace in the source text, not in the output. That
        // is why an included text is not searched a second time.
        word = close;
    }
    out.append(text, copied, std::string::npos);
    if (out.size() > MaxTemplateBytes)
        throw Exception("The caption template with its included files is larger than 16 MiB");
    return out;
}

// ---- Parsing ------------------------------------------------------------------------

void TLegendGenerator::ParseTemplate() {
    // One pass over the whole text. FTags owns the tags, and the raw pointers in "open", ParentTag
    // and NextBranch stay valid because the vector moves the owning pointers, not the tags.
    TTemplateScanner scanner(FTemplate);
    std::vector<TTag*> open; // the open branches, innermost last
    const auto top = [&open]() -> TTag* { return open.empty() ? nullptr : open.back(); };
    for (TToken token = scanner.Next(); token.Kind != TToken::tkEOF; token = scanner.Next()) {
        if (token.Kind != TToken::tkSymbol || token.Text != "{")
            continue;
        const std::int32_t begin = token.Position;
        const TToken word = scanner.Next();
        if (word.Kind == TToken::tkEOF)
            break;
        auto tag = std::make_unique<TTag>();
        tag->PositionBegin = begin;
        // Directives are matched in lower case only. Any other word after "{" makes a variable
        // tag, even in prose, and such a tag does nothing as long as no value or function concerns
        // it.
        if (!IsDirective(word.Text)) {
            tag->Namespace = word.Text;
            scanner.Next(); // the "."
            tag->ValueField = scanner.Next().Text;
            TToken next = scanner.Next();
            if (next.Kind == TToken::tkSymbol && next.Text == ":") {
                tag->ApplyFunction = true;
                tag->FunctionName = scanner.Next().Text;
                next = scanner.Next();
            }
            // The expression is rebuilt from the tokens without blanks, and BuildLegend later
            // looks for exactly this text. A tag written as "{ A.B }" is recorded as "{A.B}", so
            // its own spelling in the template would not be replaced.
            tag->Expression = "{" + tag->Namespace + "." + tag->ValueField +
                              (tag->ApplyFunction ? ":" + tag->FunctionName : std::string()) + "}";
            // The innermost open branch decides whether this tag is kept. ApplyTagFunction and
            // BuildLegend both test its ConditionalResult.
            tag->ParentTag = top();
            FTags.push_back(std::move(tag));
        } else if (word.Text == "endif") {
            const TToken close = scanner.Next();
            if (open.empty())
                throw Exception("Unexpected endif!");
            // One endif closes a whole chain. With if, elseif and else open, they are popped in
            // reverse order and all get the same terminator, up to and including the "if".
            // Enclosing chains stay open.
            for (;;) {
                TTag* branch = open.back();
                open.pop_back();
                branch->TerminatorBegin = begin;
                branch->TerminatorEnd = close.Position;
                if (branch->ConditionalDirective == "if" || open.empty())
                    break;
            }
        } else if (word.Text == "else") {
            tag->IsConditional = true;
            tag->ConditionalDirective = "else";
            tag->ConditionalResult = true;
            tag->Expression = "{else}";
            tag->PositionEnd = scanner.Next().Position;
            tag->ParentTag = top();
            // Links the branch before this one to it. The open stack holds all branches of a chain
            // until its endif, so the innermost one is the direct predecessor.
            if (TTag* previous = top())
                previous->NextBranch = tag.get();
            // The plain pointer has to be taken before the next line moves the tag into FTags.
            open.push_back(tag.get());
            FTags.push_back(std::move(tag));
        } else {
            tag->IsConditional = true;
            tag->ConditionalDirective = word.Text;
            tag->Namespace = scanner.Next().Text;
            const TToken dot = scanner.Next();
            if (dot.Text != ".")
                throw Exception("Expecting \".\"" + PlaceText(dot));
            tag->ValueField = scanner.Next().Text;
            const TToken op = scanner.Next();
            if (op.Kind != TToken::tkSymbol || !IsOperator(op.Text))
                throw Exception("Expecting valid operator" + PlaceText(op));
            tag->ConditionalOperator = op.Text;
            // The value is a single token, so one with blanks must be quoted in the template. The
            // scanner has already removed the quotes, and what is compared later is the bare text.
            tag->ConditionalValue = scanner.Next().Text;
            tag->PositionEnd = scanner.Next().Position;
            tag->Expression = "{" + tag->ConditionalDirective + " " + tag->Namespace + "." +
                              tag->ValueField + " " + tag->ConditionalOperator + " " +
                              tag->ConditionalValue + "}";
            if (tag->ConditionalDirective == "if") {
                tag->ParentTag = top();
            } else {
                // Only an "if" gets a parent in this block. An elseif hangs on its predecessor
                // through NextBranch, and ResolveConditions reaches it from the head of the chain.
                if (open.empty())
                    throw Exception("Expected \"if\" but found \"" + tag->ConditionalDirective +
                                    "\"");
                open.back()->NextBranch = tag.get();
            }
            open.push_back(tag.get());
            FTags.push_back(std::move(tag));
        }
    }
}

// Each line is split at its first "=", so "a=b=c" assigns "b=c" to "a". Blanks around the name are
// not trimmed and would keep it from matching a tag. Lines without "=" are skipped, and when a
// name is repeated the later value stands.
void TLegendGenerator::LoadConstants() {
    const std::string path = CaptionFilePath(ConstantsFile);
    if (!FileExists(path))
        throw Exception("missing caption template file");
    for (const std::string& line : SplitLines(ReadCaptionFile(path))) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            AssignValue(line.substr(0, equals), line.substr(equals + 1));
    }
    // Assigned after the file has been read, so this text overrides an entry of the same name in
    // it.
    AssignValue("InDevelopment", InDevelopmentText);
}

// The whole stylesheet becomes the value of one tag and enters the caption by replacement, which
// means it exists in the template only after ParseTemplate has scanned it. Its braces are
// therefore not parsed as tags.
void TLegendGenerator::LoadStylesheet() {
    const std::string path = CaptionFilePath(StylesheetFile);
    if (!FileExists(path))
        throw Exception("Missing caption stylesheet");
    AssignValue("Style", ReadCaptionFile(path));
}

// ---- Values -------------------------------------------------------------------------

void TLegendGenerator::AssignValue(const std::string& name, const std::string& value) {
    // These two names are treated as switches: a value other than "False" can count as true
    // without equalling the text in the template. "1" assigned to a condition that asks for "True"
    // fails the equality test below but still turns the branch on.
    const bool switchName =
        SameText(name, "DisplayingDivTimes") || SameText(name, "DisplayingErrorBars");
    for (const auto& tag : FTags) {
        if (tag->Namespace != OwnNamespace || tag->ValueField != name)
            continue;
        // OriginalValue keeps the assigned text, so that the tag functions can start from it again
        // when a caption is generated more than once.
        tag->Value = value;
        tag->OriginalValue = value;
        if (!tag->IsConditional)
            continue;
        if (tag->ConditionalValue == value)
            tag->ConditionalResult = true;
        else if (switchName)
            tag->ConditionalResult = !SameText(value, "False");
    }
}

// Fills the tags whose namespace is exactly the class name of the object. A property the reader
// does not supply leaves its tag unchanged. An exception is shown and ends the loop, while tags
// filled before it keep their values.
void TLegendGenerator::AssignData(const IPropertyReader& object) {
    try {
        const std::string className = object.PropertyClassName();
        for (const auto& tag : FTags) {
            if (tag->Namespace != className)
                continue;
            const std::optional<TPropertyValue> value = object.ReadProperty(tag->ValueField);
            if (!value)
                continue;
            tag->Value = value->Text;
            tag->OriginalValue = value->Text;
            // Results are only switched on here, never off. Over several objects of one class a
            // condition therefore holds once one of them has met it, and ResetConditions must be
            // called to start afresh.
            if (tag->IsConditional && ConditionHolds(*tag, *value))
                tag->ConditionalResult = true;
        }
    } catch (const std::exception& e) {
        ShowMessageBox(ErrorText(e));
    }
}

// Clears the conditions of one class, so that a following AssignData decides them from the new
// object alone. Values are left in place.
void TLegendGenerator::ResetConditions(const IPropertyReader& object) {
    try {
        const std::string className = object.PropertyClassName();
        for (const auto& tag : FTags)
            if (tag->IsConditional && tag->Namespace == className)
                tag->ConditionalResult = false;
        // Reads the constants again, which puts the values from the file back into the tags and
        // turns on the conditions that they satisfy.
        LoadConstants();
    } catch (const std::exception& e) {
        ShowMessageBox(LoadErrorPrefix + ErrorText(e));
    }
}

// ---- Generating -----------------------------------------------------------------------

void TLegendGenerator::ResolveConditions() {
    // An "else" that lost in an earlier run was set to false below, so it is set to true again
    // before the chains are settled. It then wins whenever no branch before it holds.
    for (const auto& tag : FTags)
        if (tag->IsConditional && tag->ConditionalDirective == "else")
            tag->ConditionalResult = true;
    // Relies on template order: an enclosing branch comes before the tags inside it in FTags, so
    // its chain is already settled when a nested "if" asks for the result of its parent.
    for (const auto& tag : FTags) {
        if (!tag->IsConditional || tag->ConditionalDirective != "if")
            continue;
        // Inside a lost passage each branch of the chain is switched off, the "else" too, so that
        // tags further in see a false parent and their functions do not add citations.
        if (tag->ParentTag != nullptr && !tag->ParentTag->ConditionalResult) {
            for (TTag* branch = tag.get(); branch != nullptr; branch = branch->NextBranch)
                branch->ConditionalResult = false;
            continue;
        }
        // The first branch that holds wins and the later ones are switched off, even if their own
        // conditions hold. If none holds, the walk stops at the last branch, which is false
        // already, and nothing of the chain remains.
        TTag* winner = tag.get();
        while (!winner->ConditionalResult && winner->NextBranch != nullptr)
            winner = winner->NextBranch;
        for (TTag* branch = winner->NextBranch; branch != nullptr; branch = branch->NextBranch)
            branch->ConditionalResult = false;
    }
}

// Replaces the value of a tag by a derived one just before the values are collected. An unknown
// function name leads to a warning and leaves the value as it was.
void TLegendGenerator::ApplyTagFunction(TTag& tag) {
    const bool kept = tag.ParentTag == nullptr || tag.ParentTag->ConditionalResult;
    if (tag.FunctionName == "ExpandCitation") {
        // Starts again from the key, because after an earlier run Value holds the citation number
        // and no longer names a file.
        tag.Value = tag.OriginalValue;
        if (!kept)
            return;
        // A citation that cannot be loaded costs only a warning, and the caption then shows the
        // key itself. Lack of memory is passed on, so that GenerateLegend can report it.
        try {
            tag.Value = AddCitation(tag.Value);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            ShowMessageBox("Warning: Unable to load citation for " + tag.ValueField + " : " +
                           tag.Value);
        }
    } else if (tag.FunctionName == "HumanizeArrayIndex") {
        // A value that differs from the original has been raised already. "0" becomes "1" on the
        // first run, and on the next "1" differs from "0", so it is not counted up again.
        if (!kept || tag.Value != tag.OriginalValue)
            return;
        if (const auto index = ReadInteger(tag.Value))
            tag.Value = std::to_string(*index + 1);
    } else if (tag.FunctionName == "ExtractCaptionInfo") {
        const std::size_t at = tag.Value.find(ZelkShortVersion() + ":");
        if (at != std::string::npos)
            tag.Value = at + 4 < tag.Value.size() ? tag.Value.substr(at + 4, 255) : std::string();
    } else {
        ShowHelpMessageBox("Warning: Caption Expert could not call the function \"" +
                               tag.FunctionName + "\" on NameSpace:" + tag.Namespace +
                               " , Original Value: " + tag.OriginalValue,
                           0);
    }
}

// Returns the number to print in the text. It is the 1-based place of the paragraph in FCitations,
// so the order of that list must not change once a number has been given out.
std::string TLegendGenerator::AddCitation(const std::string& key) {
    const std::string relative = CitationsFolder + key + ".htm";
    const std::string path = CaptionFilePath(relative);
    if (!FileExists(path)) {
        if (key.empty())
            throw Exception("Your ZELK installation is missing files required to properly "
                            "generate citations for captions.  Please report this bug to the "
                            "ZELK authors.");
        throw Exception("Your computer appears to be missing files required to properly generate "
                        "citations for captions.  Missing file is " +
                        path + ". Please report this bug to the ZELK authors.");
    }
    const std::string text = ReadCaptionFile(path);
    // Prefers the paragraph with the reference class, then the first plain one, then the start of
    // the file. The search for the end begins at that place, so a "</P>" before it is not mistaken
    // for the end.
    std::size_t start = text.find(ReferenceParagraph);
    if (start == std::string::npos)
        start = text.find("<P>");
    if (start == std::string::npos)
        start = 0;
    std::size_t end = text.find("</P>", start);
    if (end == std::string::npos)
        end = text.size();
    const std::string piece = text.substr(start, end - start);
    const std::size_t gt = piece.find('>');
    // Cuts off the opening tag of the file, since the standard opening is put in front below. With
    // "<P>Smith</P>" only "Smith" remains.
    const std::string content = gt == std::string::npos ? piece : piece.substr(gt + 1);
    // The number stays a placeholder in the stored text. With a real number in it, the same source
    // cited again would differ from the stored entry and be listed twice.
    const std::string paragraph =
        std::string(ReferenceParagraph) + "$refNumber. </i> " + content + "</P>";
    const auto found = std::find(FCitations.begin(), FCitations.end(), paragraph);
    if (found != FCitations.end())
        return std::to_string(found - FCitations.begin() + 1);
    FCitations.push_back(paragraph);
    return std::to_string(FCitations.size());
}

// The positions in the tags fit only the untouched template, so passages are dropped before
// anything changes the length of the text. Replacement, clean-up and the additions at the end
// follow in that order.
void TLegendGenerator::BuildLegend(std::string& text) {
    // Dropped passages: marked by range, then overwritten with "^" in one
    // sweep, so nested passages cost no more than their length.
    TDroppedRanges dropped(text.size());
    for (const auto& tag : FTags) {
        if (!tag->IsConditional)
            continue;
        // Take "{if A.B = 1}yes{else}no{endif}", with tags at 1 to 12, 16 to 21 and 24 to 30. If
        // the first branch wins, 1 to 12, 16 to 24 and 24 to 30 are dropped and "yes" remains. If
        // the "else" wins, 1 to 15, 16 to 21 and 24 to 30 go and "no" remains. The overlap at 24
        // does no harm.
        if (!tag->ConditionalResult) {
            const std::int32_t end = tag->NextBranch != nullptr ? tag->NextBranch->PositionBegin - 1
                                                                : tag->TerminatorBegin;
            DeleteTag(dropped, text, tag->PositionBegin, end);
        } else {
            DeleteTag(dropped, text, tag->PositionBegin, tag->PositionEnd);
        }
        // The endif belongs to the whole chain, so it is marked once, through its head.
        if (tag->ConditionalDirective == "if")
            DeleteTag(dropped, text, tag->TerminatorBegin, tag->TerminatorEnd);
    }
    // Blanking also breaks the variable tags inside lost passages, so the replacement below no
    // longer finds them there.
    dropped.ApplyTo(text);
    // The tag functions in tag order (citations are numbered so), then each
    // kept variable tag's expression is replaced everywhere by the value of
    // the first kept tag that has it.
    for (const auto& tag : FTags)
        if (tag->ApplyFunction)
            ApplyTagFunction(*tag);
    // Collected only after the tag functions have run, because Add copies the value as it is at
    // that moment.
    TExpressionValues values;
    for (const auto& tag : FTags)
        if (!tag->IsConditional && (tag->ParentTag == nullptr || tag->ParentTag->ConditionalResult))
            values.Add(tag->Expression, tag->Value);
    text = values.ReplaceIn(text);
    // Removes the marks of the dropped passages. It runs after the values are in, so a "^" or a
    // tab within a value goes too, while the citations and the disclaimer, added later, keep
    // theirs.
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '^' || c == '\t'; }),
        text.end());
    text = NormaliseLines(text);
    for (const std::string& citation : FCitations) {
        std::string paragraph = citation;
        const std::size_t at = paragraph.find("$refNumber");
        // The address gives the index in FCitations, so the loop has to go by reference. The
        // number equals the one AddCitation returned for this paragraph.
        const std::size_t number = static_cast<std::size_t>(&citation - FCitations.data()) + 1;
        if (at != std::string::npos)
            paragraph.replace(at, 10, std::to_string(number));
        text += paragraph;
        text += '\n';
    }
    text += ReadCaptionFile(CaptionFilePath(DisclaimerFile));
}

// Fills the text even when a step fails: after an error in BuildLegend it holds whatever had been
// reached, and the user has seen a message. Callers get no other sign of the failure.
void TLegendGenerator::GenerateLegend(std::string& text) {
    try {
        ResolveConditions();
    } catch (const std::exception& e) {
        ShowMessageBox(LoadErrorPrefix + ErrorText(e));
    }
    // A fresh copy for each run. FTemplate keeps its tags, so values can be assigned again and a
    // new caption made without another load.
    text = FTemplate;
    try {
        BuildLegend(text);
    } catch (const std::bad_alloc&) {
        ShowMessageBox("Ran out of memory!");
    } catch (const std::exception& e) {
        ShowMessageBox("Oh no! An error has occurred: " + ErrorText(e));
    }
}

std::string TLegendGenerator::GenerateLegend() {
    std::string text;
    GenerateLegend(text);
    return text;
}

// With a null pointer nothing is generated at all, so no message boxes appear and no citations are
// added.
void TLegendGenerator::GenerateLegendText(std::vector<std::string>* lines) {
    if (lines != nullptr)
        *lines = SplitLines(GenerateLegend());
}

void TLegendGenerator::GenerateLegendPlainText(std::vector<std::string>* lines) {
    if (lines != nullptr)
        *lines = HtmlToPlainLines(GenerateLegend());
}

// ---- Diagnostics ----------------------------------------------------------------------

void TLegendGenerator::DumpTag(std::vector<std::string>& lines, const TTag& tag) const {
    const auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
    lines.push_back("Namespace: " + tag.Namespace);
    lines.push_back("ValueField: " + tag.ValueField);
    lines.push_back("Value: " + tag.Value);
    lines.push_back("OriginalValue: " + tag.OriginalValue);
    lines.push_back("Expression: " + tag.Expression);
    lines.push_back("IsConditional: " + flag(tag.IsConditional));
    lines.push_back("PositionBegin: " + std::to_string(tag.PositionBegin));
    lines.push_back("PositionEnd: " + std::to_string(tag.PositionEnd));
    lines.push_back("TerminatorBegin: " + std::to_string(tag.TerminatorBegin));
    lines.push_back("TerminatorEnd: " + std::to_string(tag.TerminatorEnd));
    lines.push_back("ConditionalDirective: " + tag.ConditionalDirective);
    lines.push_back("ConditionalResult: " + flag(tag.ConditionalResult));
    lines.push_back("ConditionalOperator: " + tag.ConditionalOperator);
    lines.push_back("ConditionalValue: " + tag.ConditionalValue);
    lines.push_back("ApplyFunction: " + flag(tag.ApplyFunction));
    lines.push_back("FunctionName: " + tag.FunctionName);
}

// Takes a 1-based position like those in the tags and reads up to the next "}" or blank. In "{if
// A.B}" position 2 gives "if". A position outside the text gives an empty string, and a word
// without an end mark runs to the end of the text.
std::string TLegendGenerator::WordAt(std::string_view text, std::int32_t position) {
    if (position < 1 || static_cast<std::size_t>(position) > text.size())
        return {};
    const std::size_t start = static_cast<std::size_t>(position) - 1;
    const std::size_t end = text.find_first_of("} ", start);
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

// ---- Plain text -----------------------------------------------------------------------

namespace {

// Skips the slash of an end tag and stops at the first character that is no letter, digit or
// underscore: "/TD" gives "td" and "br/" gives "br". A tag such as "!DOCTYPE" gives an empty name,
// which matches no tag list.
std::string LowerTagName(std::string_view tag) {
    std::size_t i = 0;
    if (i < tag.size() && tag[i] == '/')
        ++i;
    std::string name;
    while (i < tag.size() && (IsLetter(tag[i]) || IsDigit(tag[i])))
        name.push_back(LowerChar(tag[i++]));
    return name;
}

// Start and end tags both count, so one paragraph yields several line breaks. HtmlToPlainLines
// drops the empty lines that result.
bool IsBlockTag(const std::string& name) {
    static constexpr std::string_view blocks[] = {
        "p",  "br", "div", "tr",    "li", "h1", "h2",   "h3",      "h4",
        "h5", "h6", "hr",  "table", "ul", "ol", "body", "caption", "blockquote"};
    return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
}

// Writes the code as one to four bytes of UTF-8. For 0xE9, the lead byte is 0xC0 | 3 = 0xC3 and
// the second is 0x80 | 0x29 = 0xA9. Codes from 0x110000 up append nothing.
void AppendCodePoint(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The text with its character references decoded; the quotation marks and
// dashes of the templates become their plain-text forms, unknown names stay.
std::string DecodeEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"amp", "&"},       {"lt", "<"},     {"gt", ">"},    {"quot", "\""},    {"apos", "'"},
        {"nbsp", " "},      {"rsquo", "'"},  {"lsquo", "'"}, {"rdquo", "\""},   {"ldquo", "\""},
        {"ndash", "-"},     {"mdash", "--"}, {"times", "x"}, {"plusmn", "+/-"}, {"minus", "-"},
        {"le", "<="},       {"ge", ">="},    {"ne", "=/="},  {"hellip", "..."}, {"Theta", "Theta"},
        {"theta", "theta"}, {"pi", "pi"},    {"chi", "chi"}};
    std::string out;
    out.reserve(text.size());
    // Decoded text goes straight to the output and is not read again, so "&amp;lt;" becomes "&lt;"
    // and not "<".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        const std::size_t semi = text.find(';', i + 1);
        // A name may have at most nine characters. A plain "&" in prose is thus kept as it is
        // instead of being paired with some distant semicolon.
        if (semi == std::string_view::npos || semi - i > 10) {
            out.push_back('&');
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        bool decoded = false;
        if (name.size() > 1 && name[0] == '#') {
            // The "x" must be cut off, because from_chars with base 16 accepts no prefix: "#x41"
            // is read as 41 in hexadecimal, the letter "A". Digits followed by anything else fail
            // the test on the end pointer, and the reference stays as written.
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            const auto r =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size()) {
                AppendCodePoint(out, code);
                decoded = true;
            }
        } else {
            // Names are compared with their letter case, which is what keeps "Theta" and "theta"
            // apart.
            for (const auto& [entity, plain] : names)
                if (entity == name) {
                    out.append(plain);
                    decoded = true;
                    break;
                }
        }
        if (decoded)
            i = semi;
        else
            out.push_back('&');
    }
    return out;
}

} // namespace

// Works in two steps. The first strips the tags into one string with marks for line and cell ends;
// the second splits it, decodes references and trims. "<p>A  B</p><tr><td> 1 </td><td>2</td></tr>"
// gives the lines "A B" and "1", tab, "2".
std::vector<std::string> HtmlToPlainLines(std::string_view html) {
    std::string flat; // tags gone: '\n' ends a block, '\t' ends a cell
    flat.reserve(html.size());
    bool blank = false;
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            // Comments are looked for before tags, since a ">" inside a comment would otherwise
            // end it early. One that is never closed swallows the rest of the text.
            if (html.substr(i, 4) == "<!--") {
                const std::size_t end = html.find("-->", i + 4);
                i = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            const std::size_t close = html.find('>', i + 1);
            if (close == std::string_view::npos)
                break;
            const std::string_view inner = html.substr(i + 1, close - i - 1);
            const std::string name = LowerTagName(inner);
            i = close + 1;
            const bool closing = !inner.empty() && inner[0] == '/';
            // The content of these elements is not caption text. An end tag with the same name
            // does not start a skip, and without a matching end tag the rest of the input is left
            // out.
            if (!closing &&
                (name == "style" || name == "script" || name == "head" || name == "title")) {
                // Skip to the matching end tag, whatever its letter case.
                const std::string endTag = "</" + name;
                std::size_t at = i;
                for (; at < html.size(); ++at)
                    if (html[at] == '<' && SameText(html.substr(at, endTag.size()), endTag))
                        break;
                const std::size_t end = html.find('>', at);
                i = end == std::string_view::npos ? html.size() : end + 1;
                continue;
            }
            if (IsBlockTag(name)) {
                flat.push_back('\n');
                blank = false;
            } else if (name == "td" || name == "th") {
                // Only the end of a cell writes a tab, so neighbouring cells are separated once.
                // The tab after the last cell is trimmed with the line.
                if (closing) {
                    flat.push_back('\t');
                    blank = false;
                }
            }
            continue;
        }
        // Runs of white space, line feeds included, shrink to one blank, so '\n' and '\t' in the
        // flat text can come only from tags. The flag survives inline tags: "a <b> c" has one
        // blank between the letters.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!blank)
                flat.push_back(' ');
            blank = true;
        } else {
            flat.push_back(c);
            blank = false;
        }
        ++i;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The last piece is handled even without a line feed after it; then "end" is the size and the
    // next start lies beyond it. References are decoded only now, so a decoded "<" is not taken
    // for a tag and a decoded line feed does not split the line.
    while (start <= flat.size()) {
        std::size_t end = flat.find('\n', start);
        if (end == std::string::npos)
            end = flat.size();
        std::string line = DecodeEntities(std::string_view(flat).substr(start, end - start));
        // No blanks beside a cell break.
        for (std::size_t tab = line.find('\t'); tab != std::string::npos;
             tab = line.find('\t', tab + 1)) {
            // Lowering the index before erasing keeps it on the tab, which has moved one place to
            // the left.
            while (tab > 0 && line[tab - 1] == ' ')
                line.erase(--tab, 1);
            while (tab + 1 < line.size() && line[tab + 1] == ' ')
                line.erase(tab + 1, 1);
        }
        // Lines of nothing but blanks and tabs are dropped, so the many breaks from nested block
        // tags leave no gaps. Blanks decoded from "&nbsp;" are trimmed at the ends too.
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos) {
            const std::size_t last = line.find_last_not_of(" \t");
            lines.push_back(line.substr(first, last - first + 1));
        }
        start = end + 1;
    }
    return lines;
}

} // namespace zelk
