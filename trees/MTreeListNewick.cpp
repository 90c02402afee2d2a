// The Newick reader of TTreeList. The text goes through a few linear passes
// (redundant parentheses, line ends and blanks, the syntax check, the support
// dialect, comments) and then one parse of every tree, so reading is linear
// in the length of the text. Passes that find nothing to change stop early
// or are skipped after a memchr-speed search.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/IZelkUI.h"
#include "core/MPleaseWait.h"
#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "trees/LargePageAllocator.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

using TText = TLargePageString;

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

// A set of bytes for fast searches (std::string::find_first_of tests the
// whole set at every position).
class TCharSet {
public:
    constexpr explicit TCharSet(std::string_view chars) {
        for (const char c : chars)
            FIn[static_cast<unsigned char>(c)] = true;
    }
    bool Has(char c) const { return FIn[static_cast<unsigned char>(c)]; }
    // The first position at or after from (and before end) holding one of
    // the set's bytes; end when none does.
    std::size_t Find(std::string_view s, std::size_t from, std::size_t end) const {
        const char* p = s.data();
        while (from < end && !FIn[static_cast<unsigned char>(p[from])])
            ++from;
        return from;
    }

private:
    bool FIn[256] = {};
};

constexpr TCharSet NameEnds(":\t,);(");
constexpr TCharSet LengthEnds("\t,)");
constexpr TCharSet SupportEnds(":,)");
// The bytes NormalizeName keeps as they are anywhere in a name.
constexpr TCharSet PlainNameChars("()*+-./:\\|0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "abcdefghijklmnopqrstuvwxyz");
constexpr TCharSet NameStartChars("+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "abcdefghijklmnopqrstuvwxyz");

// True for the common name NormalizeName leaves unchanged.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 1024 || !NameStartChars.Has(name.front()))
        return false;
    for (const char c : name)
        if (!PlainNameChars.Has(c))
            return false;
    return true;
}

// The name as NormalizeName leaves it.
std::string Normalized(std::string_view name) {
    std::string s(name);
    if (!IsPlainName(s))
        NormalizeName(s);
    return s;
}

// A failed read: why, and where in the tree's text.
struct TNewickFailure {
    std::string Reason;
    std::int64_t Offset = -1;
};

[[noreturn]] void Fail(std::string reason, std::int64_t offset = -1) {
    throw TNewickFailure{std::move(reason), offset};
}

// Index just past the single-quoted name that starts at i (a doubled quote
// stands for one quote); the end of the text when it is not closed.
std::size_t SkipQuoted(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size()) {
        if (s[i] == '\'') {
            if (i + 1 < s.size() && s[i + 1] == '\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

// The first c at or after from outside single-quoted names; npos when none.
std::size_t FindUnquoted(std::string_view s, char c, std::size_t from) {
    for (std::size_t i = from; i < s.size();) {
        if (s[i] == '\'') {
            i = SkipQuoted(s, i);
            continue;
        }
        if (s[i] == c)
            return i;
        ++i;
    }
    return std::string_view::npos;
}

// Where the text after its last tree begins to hold something that is
// neither blank nor a comment (outside quotes and comments, a ';' ends a
// tree); npos when nothing follows the last ';'. A quote or comment that is
// never closed hides nothing here: the later passes name it.
std::size_t UnterminatedTail(std::string_view s) {
    std::size_t afterLast = 0;
    // The common text without quotes and comments: its last ';' at memchr
    // speed.
    const bool plain =
        s.find('\'') == std::string_view::npos && s.find('[') == std::string_view::npos;
    if (plain) {
        const std::size_t last = s.rfind(';');
        afterLast = last == std::string_view::npos ? 0 : last + 1;
    }
    for (std::size_t i = 0; !plain && i < s.size();) {
        const char c = s[i];
        const std::size_t close = c == '\''  ? SkipQuoted(s, i)
                                  : c == '[' ? s.find(']', i + 1)
                                             : std::string_view::npos;
        const bool closed =
            c == '\'' ? close > i + 1 && s[close - 1] == '\'' : close != std::string_view::npos;
        if ((c == '\'' || c == '[') && closed) {
            i = c == '[' ? close + 1 : close;
        } else {
            if (c == ';')
                afterLast = i + 1;
            ++i;
        }
    }
    for (std::size_t i = afterLast; i < s.size();) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '[') {
            const std::size_t e = s.find(']', i + 1);
            i = e == std::string_view::npos ? s.size() : e + 1;
        } else {
            return i;
        }
    }
    return std::string_view::npos;
}

// Removes parentheses that enclose no comma: (a) becomes a, ((a,b)) stays.
// A parenthesis without its partner leaves the text unchanged.
void RemoveRedundantParentheses(TText& s) {
    struct TOpen {
        std::size_t Pos;
        bool HasComma;
    };
    constexpr TCharSet GroupChars("'\"(),");
    std::vector<TOpen> open;
    std::vector<std::size_t> drop;
    const std::size_t n = s.size();
    for (std::size_t i = GroupChars.Find(s, 0, n); i < n; i = GroupChars.Find(s, i + 1, n)) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            // The rest of an unclosed quote holds nothing to remove.
            i = std::string_view(s).find(c, i + 1);
            if (i == std::string_view::npos)
                break;
        } else if (c == '(') {
            open.push_back({i, false});
        } else if (c == ',') {
            if (!open.empty())
                open.back().HasComma = true;
        } else if (c == ')') {
            if (open.empty())
                return;
            const TOpen group = open.back();
            open.pop_back();
            if (group.HasComma) {
                // A kept group makes its parent hold a comma too.
                if (!open.empty())
                    open.back().HasComma = true;
            } else {
                drop.push_back(group.Pos);
                drop.push_back(i);
            }
        }
    }
    if (drop.empty())
        return;
    std::sort(drop.begin(), drop.end());
    std::size_t to = 0, next = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (next < drop.size() && drop[next] == i) {
            ++next;
            continue;
        }
        s[to++] = s[i];
    }
    s.resize(to);
}

bool Holds(std::string_view s, char c) {
    return s.find(c) != std::string_view::npos;
}

// Line ends and tabs go, and blanks outside single-quoted names.
void RemoveLineEndsAndBlanks(TText& s) {
    const bool blanks = Holds(s, '\t') || Holds(s, ' ');
    const bool returns = Holds(s, '\r');
    if (!blanks) {
        // Only line ends: moved over in blocks.
        constexpr TCharSet LineEndChars("\r\n");
        const std::size_t n = s.size();
        std::size_t to = 0;
        for (std::size_t from = 0; from < n;) {
            const std::size_t stop = returns ? LineEndChars.Find(s, from, n)
                                             : std::min(std::string_view(s).find('\n', from), n);
            if (to != from)
                std::memmove(s.data() + to, s.data() + from, stop - from);
            to += stop - from;
            from = stop + 1;
        }
        s.resize(to);
        return;
    }
    std::size_t to = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'')
            quoted = !quoted; // a doubled quote closes and reopens: the same
        if (c == '\n' || c == '\r' || c == '\t' || (c == ' ' && !quoted))
            continue;
        s[to++] = c;
    }
    s.resize(to);
}

void CheckSyntax(const TText& s) {
    std::int64_t opens = 0, closes = 0; // since the previous ';'
    std::int64_t totalOpen = 0, totalClose = 0;
    bool commaSinceOpen = false;
    const std::size_t last = s.empty() ? 0 : s.size() - 1;
    constexpr TCharSet SyntaxChars("['(),;");
    for (std::size_t i = SyntaxChars.Find(s, 0, last); i < last;
         i = SyntaxChars.Find(s, i + 1, last)) {
        const char c = s[i];
        if (c == '[') {
            const std::size_t e = s.find(']', i + 1);
            if (e == std::string::npos)
                break;
            i = e;
            continue;
        }
        if (c == '\'') {
            i = SkipQuoted(s, i) - 1;
            continue;
        }
        switch (c) {
        case '(':
            ++opens;
            ++totalOpen;
            commaSinceOpen = false;
            break;
        case ')':
            ++closes;
            ++totalClose;
            if (!commaSinceOpen)
                Fail("a group closes without a comma since the last '('",
                     static_cast<std::int64_t>(i));
            break;
        case ',':
            commaSinceOpen = true;
            break;
        case ';':
            if (opens == 0)
                Fail("a ';' ends a tree that has no '('", static_cast<std::int64_t>(i));
            if (opens != closes)
                Fail("the parentheses before this ';' do not balance",
                     static_cast<std::int64_t>(i));
            opens = closes = 0;
            break;
        default:
            break;
        }
    }
    if (!s.empty() && s[last] == '(')
        ++totalOpen;
    if (!s.empty() && s[last] == ')')
        ++totalClose;
    if (totalOpen != totalClose)
        Fail("the numbers of '(' and ')' differ");
}

// The parenthesis pass and the syntax check at once, for the common text
// without quotes and comments: True when no group is redundant and the
// syntax is sound, so that both passes would leave the text as it is. Blanks
// and line ends are not among the bytes either acts on, and a check over the
// text with them is no less strict (the text's last byte is checked too).
// False sends the text through both passes, which name any fault.
bool IsPlainSoundText(const TText& s) {
    if (Holds(s, '\'') || Holds(s, '"') || Holds(s, '[') || Holds(s, ']'))
        return false;
    constexpr TCharSet TreeChars("(),;");
    std::vector<char> hasComma; // of each open group
    std::int64_t opens = 0, closes = 0;
    bool commaSinceOpen = false;
    const std::size_t n = s.size();
    for (std::size_t i = TreeChars.Find(s, 0, n); i < n; i = TreeChars.Find(s, i + 1, n)) {
        switch (s[i]) {
        case '(':
            hasComma.push_back(0);
            ++opens;
            commaSinceOpen = false;
            break;
        case ',':
            if (!hasComma.empty())
                hasComma.back() = 1;
            commaSinceOpen = true;
            break;
        case ')':
            if (hasComma.empty() || !hasComma.back() || !commaSinceOpen)
                return false;
            hasComma.pop_back();
            if (!hasComma.empty())
                hasComma.back() = 1;
            ++closes;
            break;
        default: // ';'
            if (opens == 0 || opens != closes)
                return false;
            opens = closes = 0;
            break;
        }
    }
    return hasComma.empty();
}

// The positions outside single-quoted names, in order, until f returns
// False.
template <typename F> void ForUnquoted(const TText& s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\'') {
            i = SkipQuoted(s, i);
            continue;
        }
        if (!f(i))
            return;
        ++i;
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Turns support values written after ')' into a tab and the number. For
// digits after ')' the text is left as it is and digitsAfterClose is set: the
// parser then reads a number right after ')' as a support.
void ConvertSupportDialect(TText& s, std::string& statsName, bool& digitsAfterClose) {
    digitsAfterClose = false;
    // a. colons only after ')'; the first other colon decides.
    bool colonAfterClose = false, otherColon = false;
    ForUnquoted(s, [&](std::size_t i) {
        if (s[i] == ':') {
            if (i > 0 && s[i - 1] == ')')
                colonAfterClose = true;
            else
                otherColon = true;
        }
        return !otherColon;
    });
    if (colonAfterClose && !otherColon) {
        ForUnquoted(s, [&](std::size_t i) {
            if (s[i] == ':')
                s[i] = '\t';
            return true;
        });
        statsName = "Unknown";
        return;
    }
    // b. brackets after ')'.
    bool bracket = false;
    if (Holds(s, '[')) {
        bool afterClose = false;
        ForUnquoted(s, [&](std::size_t i) {
            const char c = s[i];
            if (c == ')')
                afterClose = true;
            else if (c == ',' || c == ';')
                afterClose = false;
            else if (c == '[' && afterClose)
                bracket = true;
            return !bracket;
        });
    }
    if (bracket) {
        TText out;
        out.reserve(s.size());
        bool afterClose = false, dropClose = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '\'') {
                const std::size_t e = SkipQuoted(s, i);
                out.append(s, i, e - i);
                i = e - 1;
                continue;
            }
            if (c == ')') {
                out += c;
                afterClose = true;
                continue;
            }
            if (c == ',' || c == ';')
                afterClose = false;
            if (c == '[' && afterClose) {
                out += '\t';
                dropClose = true;
                continue;
            }
            if (c == ']' && dropClose) {
                dropClose = false;
                continue;
            }
            out += c;
        }
        s = std::move(out);
        statsName = "Unknown";
        return;
    }
    // c. digits after ')', found before a ')' followed by anything else.
    bool digits = false, stopped = false;
    ForUnquoted(s, [&](std::size_t i) {
        if (s[i] != ')')
            return true;
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (IsDigit(next))
            digits = true;
        else if (next != ':')
            stopped = true;
        return !digits && !stopped;
    });
    if (digits) {
        digitsAfterClose = true;
        statsName = "Unknown";
    }
}

// Deletes every comment; a bracket left without its partner fails. Brackets
// inside a quoted name are the name's own.
void RemoveComments(TText& s) {
    if (!Holds(s, '[') && !Holds(s, ']'))
        return;
    std::size_t to = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'') {
            const std::size_t e = SkipQuoted(s, i);
            while (i < e)
                s[to++] = s[i++];
            --i;
            continue;
        }
        if (s[i] == '[') {
            const std::size_t e = s.find(']', i + 1);
            if (e == std::string::npos)
                Fail("a '[' has no closing ']'");
            i = e;
            continue;
        }
        if (s[i] == ']')
            Fail("a ']' has no opening '['");
        s[to++] = s[i];
    }
    s.resize(to);
}

bool ParseNumber(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

// Taxon names to their numbers, the first number given a name kept: open
// addressing over a power-of-two table of (hash, number) entries.
class TNameIndex {
public:
    void Reserve(std::size_t n) {
        std::size_t size = 16;
        while (size < 2 * n)
            size *= 2;
        FTable.assign(size, {});
        FNames.reserve(n);
    }
    std::int32_t Find(std::string_view name) const {
        if (FTable.empty())
            return -1;
        const std::uint64_t h = Hash(name);
        const std::size_t mask = FTable.size() - 1;
        for (std::size_t at = h & mask;; at = (at + 1) & mask) {
            const TEntry& e = FTable[at];
            if (e.Number < 0)
                return -1;
            if (e.Hash == h && FNames[Sz(e.Slot)] == name)
                return e.Number;
        }
    }
    // False, and nothing changed, when the name is there.
    bool Add(std::string_view name, std::int32_t number) {
        if (Find(name) >= 0)
            return false;
        if (2 * (FNames.size() + 1) > FTable.size())
            Grow();
        Place({Hash(name), number, static_cast<std::int32_t>(FNames.size())});
        FNames.emplace_back(name);
        return true;
    }

private:
    struct TEntry {
        std::uint64_t Hash = 0;
        std::int32_t Number = -1; // -1: empty
        std::int32_t Slot = 0;    // in FNames
    };
    static std::uint64_t Hash(std::string_view s) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }
    void Place(const TEntry& entry) {
        const std::size_t mask = FTable.size() - 1;
        std::size_t at = entry.Hash & mask;
        while (FTable[at].Number >= 0)
            at = (at + 1) & mask;
        FTable[at] = entry;
    }
    void Grow() {
        std::vector<TEntry> old = std::move(FTable);
        FTable.assign(std::max<std::size_t>(16, 2 * old.size()), {});
        for (const TEntry& e : old)
            if (e.Number >= 0)
                Place(e);
    }
    std::vector<TEntry> FTable;
    std::vector<std::string> FNames;
};

// Parses the trees of a prepared text into the list.
class TNewickParser {
public:
    TNewickParser(TTreeList& list, const TText& text, std::int32_t n,
                  const std::vector<std::string>* names, bool withBLen, bool digitsAfterClose)
        : FList(list), FText(text), FN(n), FNames(names), FWithBLen(withBLen),
          FDigitsAfterClose(digitsAfterClose) {
        FNameIndex.Reserve(Sz(n));
        if (FNames) {
            // Each given name also under the form an unquoted name in the
            // tree is read as (an underscore a blank), so "Homo_sapiens",
            // "Homo sapiens" and 'Homo_sapiens' all find either spelling.
            FNormalIndex.Reserve(FNames->size());
            for (std::size_t k = 0; k < FNames->size(); ++k) {
                const auto number = static_cast<std::int32_t>(k);
                FNameIndex.Add((*FNames)[k], number);
                const std::string normal = Normalized((*FNames)[k]);
                if (!FNormalIndex.Add(normal, number) && FNormalIndex.Find(normal) != number)
                    FAmbiguous.Add(normal, number);
            }
            FList.OTUNames.assign(FNames->size(), {});
        }
    }

    // Closed groups go to the indicator as a percentage of the text's '('
    // while its window is showing.
    void ReportTo(TPleaseWait& busy) {
        if (!busy.Dlg() || !busy.Dlg()->IsVisible())
            return;
        const auto opens = std::count(FText.begin(), FText.end(), '(');
        if (opens > 0) {
            FBusy = &busy;
            FOpens = static_cast<std::int64_t>(opens);
        }
    }

    // The tree whose text runs from b to the ';' at e.
    void ParseTree(std::size_t b, std::size_t e, bool first) {
        FFirstTree = first;
        FEnd = e;
        std::size_t i = FindUnquoted(FText, '(', b);
        if (i == std::string::npos || i > e)
            Fail("the tree has no '('");
        auto tree = std::make_unique<TTreeData>(FN, FWithBLen, false, true);
        tree->SetFreq(1.0);
        FTree = tree.get();
        FNextPair = 0;
        FSeen.assign(Sz(FN), 0);
        FTaxa = 0;
        FBase = b;
        i = ParseOutermost(i);
        if (FTaxa != FN)
            Fail("the tree names " + std::to_string(FTaxa) + " taxa, the first tree " +
                     std::to_string(FN),
                 Rel(i));
        if (i < e && FText[i] == '\'') {
            std::size_t end;
            const std::string label = ReadQuoted(i, end);
            FList.SetInternalNodeLabel(FN - 2, label);
        }
        if (auto refused = FList.Add(std::move(tree)))
            Fail("the tree does not fit the list");
    }

private:
    struct TFrame {
        std::int32_t Current = -1; // the node holding the children so far
        std::int32_t Count = 0;
    };

    std::int64_t Rel(std::size_t i) const { return static_cast<std::int64_t>(i - FBase); }

    std::string ReadQuoted(std::size_t i, std::size_t& end) const {
        std::string name;
        ++i;
        while (i < FEnd) {
            if (FText[i] == '\'') {
                if (i + 1 < FEnd && FText[i + 1] == '\'') {
                    name += '\'';
                    i += 2;
                    continue;
                }
                end = i + 1;
                return name;
            }
            if (const auto b = static_cast<unsigned char>(FText[i]); b < ' ' || b == 0x7F)
                Fail("a quoted name holds a control character", Rel(i));
            name += FText[i++];
        }
        Fail("a quoted name is not closed", Rel(i));
    }

    std::int32_t NewPair(std::int32_t a, std::int32_t b, std::size_t at) {
        if (FNextPair >= FN - 1)
            Fail("the tree has more groups than its taxa allow", Rel(at));
        FTree->SetNode(FNextPair, a, b);
        return FN + FNextPair++;
    }

    std::int32_t Taxon(std::size_t& i) {
        // The name as written when NormalizeName leaves it so, else a copy.
        std::string owned;
        std::string_view name;
        const std::size_t start = i;
        if (FText[i] == '\'') {
            std::size_t end;
            owned = ReadQuoted(i, end);
            name = owned;
            i = end;
        } else {
            const std::size_t stop = NameEnds.Find(FText, i, FEnd);
            name = std::string_view(FText.data() + i, stop - i);
            if (!IsPlainName(name)) {
                owned.assign(name);
                NormalizeName(owned);
                name = owned;
            }
            i = stop;
        }
        const auto quoted = [&] { return Concat({"'", name, "'"}); };
        std::int32_t k = -1;
        if (FNames) {
            k = FNameIndex.Find(name);
            if (k < 0) {
                const std::string normal = Normalized(name);
                if (FAmbiguous.Find(normal) >= 0)
                    Fail("the taxon " + quoted() + " matches more than one of the given names",
                         Rel(start));
                k = FNormalIndex.Find(normal);
            }
            if (k < 0)
                Fail("the taxon " + quoted() + " is not among the given names", Rel(start));
            if (FList.OTUNames[Sz(k)] != name)
                FList.OTUNames[Sz(k)].assign(name);
        } else if (FFirstTree) {
            k = static_cast<std::int32_t>(FList.OTUNames.size());
            if (FNameIndex.Find(name) >= 0)
                Fail("the taxon " + quoted() + " is named twice", Rel(start));
            if (k >= FN)
                Fail("the tree names more taxa than counted", Rel(start));
            FNameIndex.Add(name, k);
            FList.OTUNames.emplace_back(name);
        } else {
            k = FNameIndex.Find(name);
            if (k < 0)
                Fail("the taxon " + quoted() + " is not in the first tree", Rel(start));
        }
        if (FSeen[Sz(k)])
            Fail("the taxon " + quoted() + " is named twice", Rel(start));
        FSeen[Sz(k)] = 1;
        ++FTaxa;
        return k;
    }

    // Branch information after child up to the next ',' or ')'.
    void BranchInfo(std::size_t& i, std::int32_t child) {
        const std::size_t first = i;
        while (i < FEnd && FText[i] != ',' && FText[i] != ')') {
            // A digit right after ')' starts a support, as a tab would.
            const bool support = FDigitsAfterClose && i == first && i > 0 && FText[i - 1] == ')' &&
                                 IsDigit(FText[i]);
            const char c = support ? '\t' : FText[i];
            if (c == '\'') {
                const std::size_t at = i;
                std::size_t end;
                const std::string label = ReadQuoted(i, end);
                i = end;
                if (child < FN)
                    Fail("a taxon carries a quoted label", Rel(at));
                FList.SetInternalNodeLabel(child - FN, label);
            } else if (c == ':' || c == '\t') {
                const std::size_t from = support ? i : i + 1;
                const std::size_t stop =
                    (c == ':' ? LengthEnds : SupportEnds).Find(FText, from, FEnd);
                const std::string_view number(FText.data() + from, stop - from);
                double value = 0.0;
                if (!ParseNumber(number, value))
                    Fail(Concat({"'", number, "' is not a number"}), Rel(from));
                if (c == ':') {
                    FTree->SetBLen(child, value);
                } else {
                    FTree->SetStats(child, value);
                    if (number.find('.') != std::string_view::npos && value > FList.MaxStats)
                        FList.MaxStats =
                            value < 1.0 ? 1.0 : std::pow(10.0, std::ceil(std::log10(value)));
                }
                i = stop;
            } else {
                ++i; // unquoted internal labels and other characters are dropped
            }
        }
    }

    // The outermost group at the '(' at i; returns the position after it.
    std::size_t ParseOutermost(std::size_t i) {
        std::vector<TFrame>& stack = FStack;
        stack.clear();
        stack.push_back({});
        ++i;
        for (;;) {
            if (i >= FEnd)
                Fail("the tree ends inside a group", Rel(i));
            std::int32_t child;
            if (FText[i] == '(') {
                stack.push_back({});
                ++i;
                continue;
            }
            child = Taxon(i);
            // Climb: attach the child, then close groups that end here.
            for (;;) {
                BranchInfo(i, child);
                TFrame& f = stack.back();
                if (f.Count == 0) {
                    f.Current = child;
                } else {
                    const std::int32_t node = NewPair(f.Current, child, i);
                    if (f.Count >= 2)
                        FTree->SetStats(f.Current, -1.0);
                    f.Current = node;
                }
                ++f.Count;
                if (i >= FEnd)
                    Fail("the tree ends inside a group", Rel(i));
                if (FText[i] == ',') {
                    ++i;
                    break;
                }
                // ')': the group is complete. A group of one member stands for
                // that member.
                ++i;
                if (FBusy)
                    GroupClosed();
                const TFrame done = stack.back();
                stack.pop_back();
                if (stack.empty()) {
                    FList.isRooted = done.Count == 2;
                    return i;
                }
                child = done.Current;
            }
        }
    }

    void GroupClosed() {
        const auto percent = static_cast<std::int32_t>(++FClosed * 100 / FOpens);
        if (percent != FBusy->PercentDone())
            FBusy->SetPercentDone(percent);
    }

    TTreeList& FList;
    const TText& FText;
    const std::int32_t FN;
    const std::vector<std::string>* FNames;
    const bool FWithBLen;
    const bool FDigitsAfterClose;
    TNameIndex FNameIndex;
    TNameIndex FNormalIndex;    // the given names as NormalizeName leaves them
    TNameIndex FAmbiguous;      // normalized forms that two given names share
    std::vector<TFrame> FStack; // the open groups
    TTreeData* FTree = nullptr;
    std::int32_t FNextPair = 0;
    std::vector<char> FSeen;
    std::int32_t FTaxa = 0;
    bool FFirstTree = true;
    std::size_t FEnd = 0, FBase = 0;
    TPleaseWait* FBusy = nullptr; // while its window shows
    std::int64_t FOpens = 0, FClosed = 0;
};

// The taxa of the first tree: each '(' or ',' outside quotes that is not
// followed by '('.
std::int32_t CountTaxa(const TText& s, std::size_t end) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < end;) {
        if (s[i] == '\'') {
            i = SkipQuoted(s, i);
            continue;
        }
        if ((s[i] == '(' || s[i] == ',') && !(i + 1 < s.size() && s[i + 1] == '('))
            ++count;
        ++i;
    }
    if (count > 0x3FFFFFFF)
        Fail("the tree has too many taxa");
    return static_cast<std::int32_t>(count);
}

} // namespace

bool TTreeList::ImportFromNewick(const std::string& text, const std::vector<std::string>* names,
                                 IZelkUI* ui) {
    if (text.empty())
        throw Exception("The newick tree file you specified was empty.  Please check that your "
                        "tree file is valid.");
    return ImportNewick(TLargePageString(text.begin(), text.end()), names, ui);
}

bool TTreeList::ImportFromNewickFile(const std::string& fileName,
                                     const std::vector<std::string>* names, IZelkUI* ui) {
    std::unique_ptr<std::istream> in;
    try {
        // Regular files only, read within their size, a byte-order mark
        // skipped and UTF-16 refused, as every file the program reads.
        in = OpenInputFile(fileName, ifText);
    } catch (const Exception& e) {
        Clear();
        FNewickError = {e.Message(), -1, -1};
        return false;
    }
    TLargePageString text;
    in->seekg(0, std::ios::end);
    const std::streamoff size = in->tellg();
    in->seekg(0, std::ios::beg);
    if (size > 0) {
        // Appended in blocks, so the text's memory is written only once.
        text.reserve(static_cast<std::size_t>(size));
        std::vector<char> block(std::size_t{1} << 18);
        for (auto left = static_cast<std::size_t>(size); left > 0;) {
            in->read(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
            const auto got = static_cast<std::size_t>(in->gcount());
            if (got == 0)
                break;
            text.append(block.data(), got);
            left -= got;
        }
    }
    if (text.empty())
        return ImportFromNewick(std::string(), names, ui);
    return ImportNewick(std::move(text), names, ui);
}

bool TTreeList::ImportNewick(TLargePageString text, const std::vector<std::string>* names,
                             IZelkUI* ui) {
    FNewickError = {};
    std::int32_t treeIndex = -1;
    try {
        // A last tree without its ';' is asked about; other text after the
        // last tree is refused, so no tree is dropped without a word.
        if (const std::size_t tail = UnterminatedTail(text); tail != std::string::npos) {
            if (std::string_view(text).find('(', tail) == std::string_view::npos)
                Fail("the text after the last tree (from character " + std::to_string(tail + 1) +
                     ") is neither a tree nor a comment");
            // Unattended (no seam given), the question is declined.
            const TModalResult answer =
                ui ? ui->MessageDlg("Semicolon Missing",
                                    "While reading in your newick tree file we noticed it did not "
                                    "terminate with a semicolon as the newick standard "
                                    "requires.\r\nThis could indicate a corrupted file, would "
                                    "you like to continue?",
                                    mtWarning, mbYesNo, 0)
                   : CautiousAnswer(mbYesNo);
            if (answer != mrYes)
                Fail("the last tree has no ';' and reading it was declined");
            text += ';';
        }
        Clear();
        // Made for the reading and never shown by it; freed on every path.
        TPleaseWait busy;
        if (IsPlainSoundText(text)) {
            RemoveLineEndsAndBlanks(text);
        } else {
            RemoveRedundantParentheses(text);
            RemoveLineEndsAndBlanks(text);
            CheckSyntax(text);
        }
        MaxStats = 0.0;
        bool digitsAfterClose = false;
        ConvertSupportDialect(text, StatsName, digitsAfterClose);
        RemoveComments(text);
        // Outside quotes only; the common text without quotes at memchr speed.
        const bool quotes = Holds(text, '\'');
        const auto find = [&](char c, std::size_t from) {
            return quotes ? FindUnquoted(text, c, from) : std::string_view(text).find(c, from);
        };
        const std::size_t firstEnd = find(';', 0);
        if (firstEnd == std::string::npos)
            Fail("the text has no ';'");
        const bool withBLen = find(':', 0) != std::string::npos;
        if (MaxStats < 1e-11)
            MaxStats = text.find('\t') == std::string::npos && !digitsAfterClose ? -1.0 : 0.0;
        const std::int32_t n = CountTaxa(text, firstEnd + 1);
        if (n < 2)
            Fail("the first tree has fewer than two taxa");
        if (names && static_cast<std::int32_t>(names->size()) != n)
            Fail("the tree names " + std::to_string(n) + " taxa, but " +
                 std::to_string(names->size()) + " names were given");
        TNewickParser parser(*this, text, n, names, withBLen, digitsAfterClose);
        parser.ReportTo(busy);
        std::size_t b = 0;
        for (std::size_t e = firstEnd; e != std::string::npos; e = find(';', b)) {
            ++treeIndex;
            parser.ParseTree(b, e, treeIndex == 0);
            b = e + 1;
        }
        treeIndex = -1;

        // Branch lengths that are no lengths: none at all, supports written
        // twice, or supports written as equal terminal lengths.
        if (isBLen()) {
            const TTreeData& t0 = Items(0);
            const std::int32_t n0 = t0.NoOfOTUs();
            if (t0.SBL() < 1e-13) {
                SetisBLen(false);
            } else {
                bool twice = MaxStats > -1e-9 && n0 > 2;
                for (std::int32_t j = n0; twice && j <= 2 * n0 - 3; ++j)
                    if (std::fabs(t0.GetStats(j) - t0.GetBLen(j)) > 1e-13)
                        twice = false;
                const double b0 = t0.GetBLen(0);
                bool equalTerminals = std::fabs(b0) < 1e-14 || std::fabs(b0 - 1.0) < 1e-14 ||
                                      std::fabs(b0 - 100.0) < 1e-14;
                for (std::int32_t j = 1; equalTerminals && j < n0; ++j)
                    if (std::fabs(t0.GetBLen(j) - b0) > 1e-14)
                        equalTerminals = false;
                if (twice) {
                    if (b0 > 1e-11)
                        MaxStats = b0;
                    SetisBLen(false);
                } else if (equalTerminals) {
                    double largest = 0.0;
                    for (auto& tree : FTrees)
                        for (std::int32_t j = 0; j <= 2 * n0 - 3; ++j)
                            if (tree->GetStats(j) > -1e-13) {
                                tree->SetStats(j, tree->GetBLen(j));
                                largest = std::max(largest, tree->GetBLen(j));
                            }
                    if (b0 > 1e-11)
                        MaxStats = b0;
                    else if (largest < 1.00000000001)
                        MaxStats = 1.0;
                    else if (largest < 100.00000000001)
                        MaxStats = 100.0;
                    else
                        MaxStats = 0.0;
                    StatsName.clear();
                    SetisBLen(false);
                }
            }
        }
        return true;
    } catch (const TNewickFailure& f) {
        Clear();
        FNewickError = {f.Reason, treeIndex, f.Offset};
    } catch (const Exception& e) {
        Clear();
        FNewickError = {e.Message(), treeIndex, -1};
    }
    return false;
}

void TTreeList::ConvertBLenToStats() {
    for (auto& tree : FTrees)
        for (std::int32_t j = 0; j <= 2 * tree->NoOfOTUs() - 3; ++j)
            if (tree->GetStats(j) > -1e-13)
                tree->SetStats(j, tree->GetBLen(j));
    SetisBLen(false);
    MaxStats = 0.0;
    StatsName = "Unknown";
}

} // namespace zelk
