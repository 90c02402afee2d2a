/*
 * Checks the token list of a NEXUS block and reads characters and tree blocks into labels,
 * sequences, translations and Newick strings. The factory maps a block name to a type and builds
 * the matching object, which is then filled with tokens and validated. Validation builds a second,
 * comment-free token list, and the readers walk that list by index, handing each other the
 * position to go on from. The list is empty before the first validation and does not grow with
 * tokens added later, so validation has to come before reading. Parsing helpers throw, and the
 * validators gather what they catch in one error text whose emptiness decides the result.
 */
#include "datafiles/NexusBlock.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "core/KeywordConsts.h"
#include "core/TResidueTable.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

constexpr char Q = '"';

std::string Quoted(const std::string& text) {
    return Q + text + Q;
}

std::string FormatPair(const char* name, const std::string& value) {
    // The name is padded to 40 characters so that the values line up. The buffer bounds only the
    // name part; the value is appended as a string and can have any length.
    char head[64];
    std::snprintf(head, sizeof head, "%-40s = ", name);
    return head + value;
}

// The value of a word the tokenizer typed as an integer.
std::int32_t TokenInt32(const std::string& text) {
    // from_chars accepts no leading plus sign, so it is removed first. A number too large for 32
    // bits leaves value at 0: NCHAR=99999999999 reads as 0, which ReadDimensions then refuses as
    // smaller than 1.
    std::string_view v = TrimmedView(text);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    std::int32_t value = 0;
    std::from_chars(v.data(), v.data() + v.size(), value);
    return value;
}

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

std::string DataTypeText(TSnTokenCode type) {
    switch (type) {
    case snNucleotide:
        return "Nucleotide";
    case snProtein:
        return "Protein";
    default:
        return "";
    }
}

} // namespace

// The names go into the dump lines and are not the words of the file format; BlockTypeFromName
// holds those.
std::string NexusBlockTypeName(TNexusBlockType type) {
    switch (type) {
    case nbtTaxa:
        return "TaxaBlock";
    case nbtCharacters:
        return "CharactersBlock";
    case nbtTree:
        return "TreesBlock";
    case nbtNotes:
        return "NotesBlock";
    case nbtUnaligned:
        return "UnalignedBlock";
    case nbtAssumptions:
        return "AssumptionsBlock";
    case nbtCodons:
        return "CodonsBlock";
    case nbtSets:
        return "SetsBlock";
    case nbtDistances:
        return "DistancesBlock";
    case nbtPrivate:
        return "PrivateBlock";
    }
    return "UnknownBlock";
}

// ---- TNexusBlock ------------------------------------------------------------------------

void TNexusBlock::AddToken(TNexusToken token) {
    // FAll stores the address of the element just added, so FTokens has to be a container whose
    // push_back leaves earlier elements in place, as a deque does. With a vector, growth would
    // leave the pointers in FAll and FWorking dangling.
    FTokens.push_back(std::move(token));
    FAll.push_back(&FTokens.back());
}

void TNexusBlock::AddTokens(const std::deque<TNexusToken>& tokens) {
    for (const TNexusToken& t : tokens)
        AddToken(t);
}

const std::deque<const TNexusToken*>& TNexusBlock::ListOf(TNexusTokenList list) const {
    // FWorking is filled by StripComments alone. Before the first validation it is empty, and an
    // index found in one list does not fit the other once a comment has been dropped.
    return list == ntlWorking ? FWorking : FAll;
}

std::int32_t TNexusBlock::TokenCount(TNexusTokenList list) const {
    return static_cast<std::int32_t>(ListOf(list).size());
}

const TNexusToken& TNexusBlock::Token(std::int32_t index, TNexusTokenList list) const {
    // The at() call checks the range. A negative index becomes a huge unsigned number and so
    // throws std::out_of_range as well.
    return *ListOf(list).at(static_cast<std::size_t>(index));
}

bool TNexusBlock::FindTokenIndex(const std::string& text, TNexusTokenList list,
                                 std::int32_t& index) const {
    // On failure index is set to -1, not left at its old value.
    index = FindTokenFrom(-1, text, list);
    return index >= 0;
}

// The search begins behind start, so -1 covers the whole list and passing the last hit finds the
// next one. Callers use this to step from an opening quote to its closing one: given the opening
// quote's own index, the search cannot return that quote again.
std::int32_t TNexusBlock::FindTokenFrom(std::int32_t start, const std::string& text,
                                        TNexusTokenList list) const {
    const auto& tokens = ListOf(list);
    for (std::size_t i = static_cast<std::size_t>(start + 1); i < tokens.size(); ++i)
        if (IsNexusKeyword(tokens[i]->Text, text))
            return static_cast<std::int32_t>(i);
    return -1;
}

bool TNexusBlock::HasToken(const std::string& text, TNexusTokenList list) const {
    return FindTokenFrom(-1, text, list) >= 0;
}

const TNexusToken* TNexusBlock::FindToken(const std::string& text) const {
    const std::int32_t i = FindTokenFrom(-1, text, ntlAll);
    // The search runs over the full list, so a word inside a comment can be found too. The pointer
    // refers to a token owned by this block.
    return i < 0 ? nullptr : FAll[static_cast<std::size_t>(i)];
}

void TNexusBlock::SetTitle(const std::string& title) {
    if (title != FTitle)
        FTitle = title;
}

void TNexusBlock::SetLink(const std::string& link) {
    if (link != FLink)
        FLink = link;
}

// Records the token's position in the block before throwing, so the row and column remain
// available after a validator has caught the exception and kept only its text. No space is put
// before "(row:", which is why several messages passed in end with one.
void TNexusBlock::RaiseBlockError(const TNexusToken& token, const std::string& message) {
    FErrorRow = token.Row;
    FErrorColumn = token.Column;
    throw Exception(message + "(row: " + std::to_string(token.Row) +
                    ", column: " + std::to_string(token.Column) + ")");
}

void TNexusBlock::AppendError(const std::string& message) {
    // Each message is put behind a line break, also the first one. The validators therefore trim
    // the text before they test it for emptiness.
    FErrorMessage += "\n" + message;
}

// Rebuilds a quoted label with its original spacing, which the token list holds only as column
// numbers. Both quote marks stay in the text. The method either returns true or throws, since
// columns of different rows cannot be compared.
bool TNexusBlock::JoinQuoted(std::int32_t first, std::int32_t last, TNexusTokenList list,
                             std::string& text) {
    const TNexusToken& head = Token(first, list);
    for (std::int32_t i = first + 1; i <= last; ++i)
        if (Token(i, list).Row != head.Row)
            RaiseBlockError(head, "quoted lables may not be split over multiple lines");
    text = head.Text;
    for (std::int32_t i = first + 1; i <= last; ++i) {
        const TNexusToken& t = Token(i, list);
        // The offset of the token from the opening quote is the length the text must have before
        // it is appended. With the quote at column 5, Homo at 6 and sapiens at 11, the text is 5
        // characters long when sapiens needs offset 6, so one space is added.
        const auto at = static_cast<std::size_t>(t.Column - head.Column);
        if (text.size() < at)
            text.append(at - text.size(), ' ');
        text += t.Text;
    }
    return true;
}

bool TNexusBlock::IsDoubledQuote(std::int32_t index) const {
    const TNexusToken& quote = Token(index, ntlWorking);
    const TNexusToken& next = Token(index + 1, ntlWorking);
    // Two quote marks stand for one quote inside a label only when they touch; with a space or a
    // line break between them they close one label and open another. The caller must make sure
    // that index + 1 exists.
    return quote.NexusType == nttSnglQuote && next.NexusType == nttSnglQuote &&
           next.Row == quote.Row && next.Column == quote.Column + 1;
}

// Rebuilds the working list from the full one in a single pass. Brackets inside single quotes
// belong to the label and are kept, while a bracket in the wrong place elsewhere throws. A comment
// still open at the end simply drops the remaining tokens. ValidateBase calls this outside its try
// block, so these exceptions leave Validate and do not end up in the error text.
void TNexusBlock::StripComments() {
    enum { Normal, Comment, InQuote } state = Normal;
    FWorking.clear();
    for (const TNexusToken* t : FAll) {
        switch (state) {
        case Normal:
            if (t->NexusType == nttLBracket) {
                state = Comment;
            } else if (t->NexusType == nttRBracket) {
                throw Exception("Nexus format error. Found comment end character " + Quoted("]") +
                                " outside of a comment at row: " + std::to_string(t->Row) +
                                " col: " + std::to_string(t->Column));
            } else {
                if (t->NexusType == nttSnglQuote)
                    state = InQuote;
                FWorking.push_back(t);
            }
            break;
        case Comment:
            if (t->NexusType == nttLBracket)
                throw Exception("Nexus format error. Found comment begin character " + Quoted("[") +
                                " inside of a comment at row: " + std::to_string(t->Row) +
                                " col: " + std::to_string(t->Column) +
                                ". Nested comments are not allowed");
            if (t->NexusType == nttRBracket)
                state = Normal;
            break;
        case InQuote:
            FWorking.push_back(t);
            // A doubled quote needs no case of its own: the first mark returns to Normal and the
            // second, coming next, enters InQuote again.
            if (t->NexusType == nttSnglQuote)
                state = Normal;
            break;
        }
    }
}

bool TNexusBlock::Validate() {
    return ValidateBase();
}

// The checks shared by the block types. Apart from the early return for a short list they run on
// after a failure, so one call can report several problems. It also resets the error text and
// position, so derived validators must call it before adding messages of their own.
bool TNexusBlock::ValidateBase() {
    FErrorMessage.clear();
    FErrorRow = 0;
    FErrorColumn = 0;
    if (FAll.size() < 6) {
        FErrorMessage = "Nexus blocks require at least 8 tokens";
        return false;
    }
    StripComments();
    const std::int32_t n = TokenCount(ntlWorking);
    try {
        std::int32_t i = -1;
        // The next token has to exist before it is read. A title without quotes is that single
        // token; a quoted one runs to the closing quote and keeps its quote marks.
        if (FindTokenIndex("TITLE", ntlWorking, i) && i + 1 < n) {
            if (Token(i + 1, ntlWorking).NexusType == nttSnglQuote) {
                const std::int32_t close = FindTokenFrom(i + 1, "'", ntlWorking);
                if (close < 0)
                    RaiseBlockError(Token(i, ntlWorking), "failed to parse TITLE command");
                std::string title;
                JoinQuoted(i + 1, close, ntlWorking, title);
                SetTitle(title);
            } else {
                SetTitle(Token(i + 1, ntlWorking).Text);
            }
        }
        // A link is taken as three tokens, such as TAXA, = and Taxa1, stored without spaces as
        // "TAXA=Taxa1".
        if (FindTokenIndex("LINK", ntlWorking, i) && i + 3 < n)
            SetLink(Token(i + 1, ntlWorking).Text + Token(i + 2, ntlWorking).Text +
                    Token(i + 3, ntlWorking).Text);
    } catch (const Exception& e) {
        AppendError(e.Message());
    }
    if (n == 0 || !IsNexusKeyword(Token(0, ntlWorking).Text, "BEGIN"))
        FErrorMessage +=
            (FErrorMessage.empty() ? "" : "\n") + std::string("missing block BEGIN command");
    // The block must end in END and a semicolon, so these are looked for at the last two
    // positions. The tests on n keep the indexes valid when comments made up the whole block.
    if (n == 0 || Token(n - 1, ntlWorking).Text != ";")
        AppendError("missing end semicolon");
    if (n < 2 || !IsNexusKeyword(Token(n - 2, ntlWorking).Text, "END"))
        AppendError("missing END commmand");
    return Trim(FErrorMessage).empty();
}

std::vector<std::string> TNexusBlock::DumpTokens() const {
    std::vector<std::string> lines;
    lines.push_back("*** BEGIN-BLOCK - " + BlockTypeName());
    for (const TNexusToken* t : FAll)
        lines.push_back(t->Describe());
    lines.push_back("*** END-BLOCK - " + BlockTypeName());
    return lines;
}

std::vector<std::string> TNexusBlock::Dump() const {
    return {"", "--------- BEGIN NEW BLOCK ----------", FormatPair("TITLE", FTitle),
            FormatPair("LINK", FLink)};
}

// ---- TCharactersBlock -------------------------------------------------------------------

bool TCharactersBlock::Validate() {
    // The result is not needed here, because the base messages stay in FErrorMessage and the
    // return at the end tests them together with the new ones. The token count is taken
    // afterwards, as the call rebuilds the working list.
    const bool baseOk = ValidateBase();
    (void)baseOk;
    const std::int32_t n = TokenCount(ntlWorking);
    if (n < 8) {
        FErrorMessage = "Characters block requires at least 8 tokens";
        return false;
    }
    // A DATA block is a CHARACTERS block that declares its own taxa.
    if (const std::string& name = Token(1, ntlWorking).Text;
        !IsNexusKeyword(name, "CHARACTERS") && !IsNexusKeyword(name, "DATA"))
        AppendError("missing CHARACTERS command");
    // Token 0 is BEGIN and token 1 the block name, so the semicolon of the opening command is
    // expected at position 2.
    if (Token(2, ntlWorking).Text != ";")
        AppendError("missing semicolon");
    if (!HasToken("MATRIX", ntlWorking))
        AppendError("missing MATRIX command");
    if (!HasToken("DIMENSIONS", ntlWorking))
        AppendError("missing DIMENSIONS command");
    if (!HasToken("NCHAR", ntlWorking))
        AppendError("missing NCHAR command");
    try {
        // The order matters: ReadMatrix needs NCHAR to know where a row ends, and the interleave
        // flag, the match symbol and the data type to join and check the rows. Without a FORMAT
        // command those settings keep the values they already have.
        ReadDimensions();
        if (HasToken("FORMAT", ntlWorking))
            ReadFormat();
        ReadMatrix();
    } catch (const Exception& e) {
        AppendError(e.Message());
    }
    return Trim(FErrorMessage).empty();
}

// Reads one "key = value" triple and returns the index of the value, so the caller's loop
// increment lands on the token behind it. The key decides which field is set; the callers pass
// only the six keywords handled here.
std::int32_t TCharactersBlock::ReadValue(std::int32_t keyIndex) {
    const TNexusToken& key = Token(keyIndex, ntlWorking);
    const std::string k = UpperCase(key.Text);
    if (keyIndex + 2 >= TokenCount(ntlWorking)) {
        if (k == "NCHAR")
            throw Exception("failed to parse the NCHARS command - row: " + std::to_string(key.Row) +
                            " column: " + std::to_string(key.Column));
        const char* what = k == "NTAX"       ? "NTAXA"
                           : k == "DATATYPE" ? "DATATYPE"
                           : k == "MISSING"  ? "MISSING"
                           : k == "GAP"      ? "GAP"
                                             : "MATCHCHAR";
        RaiseBlockError(key, std::string("failed to parse the ") + what + " command");
    }
    const TNexusToken& equals = Token(keyIndex + 1, ntlWorking);
    if (equals.NexusType != nttEquals)
        RaiseBlockError(equals, "expected an " + Quoted("=") + " character but found " +
                                    Quoted(equals.Text));
    const TNexusToken& value = Token(keyIndex + 2, ntlWorking);
    if (k == "NCHAR" || k == "NTAX") {
        if (value.BaseType != ttInt)
            RaiseBlockError(value, "Expected an intEger value but found " + Quoted(value.Text));
        (k == "NCHAR" ? FNumSites : FNTax) = TokenInt32(value.Text);
    } else if (k == "DATATYPE") {
        const std::string type = UpperCase(value.Text);
        // STANDARD is accepted as a word but leaves no sequence type, and CheckResidues then
        // returns without testing the rows.
        if (type == "DNA" || type == "RNA" || type == "NUCLEOTIDE")
            FDataType = snNucleotide;
        else if (type == "PROTEIN")
            FDataType = snProtein;
        else if (type == "STANDARD")
            FDataType = snNoToken;
        else
            RaiseBlockError(value, "unsupported DATATYPE (must be one of (DNA, RNA, NUCLEOTIDE, "
                                   "PROTEIN, STANDARD) but found " +
                                       Quoted(value.Text));
    } else {
        // These characters have a meaning of their own in a NEXUS file and cannot serve as
        // symbols. Only the first character of the value is tested and kept.
        static constexpr std::string_view Refused = "()[]{}/\\,;:=*<>^\"'";
        const char c = value.Text.empty() ? '\0' : value.Text.front();
        if (value.Text.empty() || Refused.find(c) != std::string_view::npos)
            RaiseBlockError(value, "unsupported " + k + " symbol - found " + Quoted(value.Text));
        (k == "MISSING" ? FMissingSymbol : k == "GAP" ? FGapSymbol : FIdenticalSymbol) = c;
    }
    return keyIndex + 2;
}

void TCharactersBlock::ReadDimensions() {
    std::int32_t at = -1;
    if (!FindTokenIndex("DIMENSIONS", ntlWorking, at))
        throw Exception("missing required DIMENSIONS command");
    // The command ends at the first semicolon behind the keyword, which keeps an NCHAR further
    // down in the block from being read as part of it. The loop may include the semicolon itself,
    // since it matches no keyword.
    const std::int32_t semi = FindTokenFrom(at, ";", ntlWorking);
    if (semi < 0)
        RaiseBlockError(Token(at, ntlWorking),
                        "invalid DIMENSIONS command, did not find a terminating semicolon");
    for (std::int32_t i = at + 1; i <= semi; ++i) {
        const std::string t = UpperCase(Token(i, ntlWorking).Text);
        if (t == "NEWTAXA")
            FHasNewTaxa = true;
        else if (t == "NCHAR" || t == "NTAX")
            i = ReadValue(i);
    }
    // This also catches an NCHAR that is missing while the field still holds a value below 1, and
    // one that was zero or too large to convert.
    if (FNumSites < 1)
        throw Exception("failed to parse the required NCHAR command.");
}

void TCharactersBlock::ReadFormat() {
    std::int32_t at = -1;
    // The result is not tested because Validate calls this only after it has found FORMAT.
    FindTokenIndex("FORMAT", ntlWorking, at);
    const std::int32_t semi = FindTokenFrom(at, ";", ntlWorking);
    if (semi < 0)
        throw Exception("failed to parse the FORMAT command - terminating semicolon not found");
    for (std::int32_t i = at + 1; i <= semi; ++i) {
        const std::string t = UpperCase(Token(i, ntlWorking).Text);
        // ReadValue moves i to the value, so a value that happens to spell a keyword is not taken
        // as the next setting.
        if (t == "DATATYPE" || t == "MISSING" || t == "GAP" || t == "MATCHCHAR")
            i = ReadValue(i);
        else if (t == "INTERLEAVE")
            FIsInterleaved = true;
        else if (t == "TRANSPOSE")
            RaiseBlockError(Token(i, ntlWorking), "the TRANSPOSE command is not supported");
    }
}

// Walks the tokens between MATRIX and its semicolon, taking a label and then its sequence on each
// turn. FLabels, FSequences and labelTokens share one index per taxon, and labelTokens remembers
// where a taxon first appeared so that later errors can name a position. Errors are thrown again
// with a common prefix; a row and column already recorded stay in place.
void TCharactersBlock::ReadMatrix() {
    FLabels.clear();
    FSequences.clear();
    try {
        std::int32_t at = -1;
        if (!FindTokenIndex("MATRIX", ntlWorking, at))
            throw Exception("missing required MATRIX command");
        const std::int32_t semi = FindTokenFrom(at, ";", ntlWorking);
        if (semi < 0)
            throw Exception("failed to parse the MATRIX command, missing semicolon not found");
        std::vector<const TNexusToken*> labelTokens;
        std::unordered_map<std::string, std::size_t> known; // interleaved: label -> taxon
        std::int32_t i = at + 1;
        while (i < semi) {
            const TNexusToken& head = Token(i, ntlWorking);
            std::string label;
            if (head.NexusType == nttSnglQuote) {
                // For 'O''Brien' the first hit is the mark behind O. The next mark touches it, so
                // the search goes on behind the pair and stops at the mark after Brien.
                std::int32_t close = FindTokenFrom(i, "'", ntlWorking);
                // A doubled quote inside the label is a quote of the label.
                while (close >= 0 && close + 1 < semi && IsDoubledQuote(close))
                    close = FindTokenFrom(close + 1, "'", ntlWorking);
                if (close < 0 || close > semi)
                    RaiseBlockError(head, "malformed quoted label");
                // The tokens are joined by one space each, quote marks included, so 'Homo sapiens'
                // becomes "' Homo sapiens '". The spacing in the file has no influence, which lets
                // an interleaved row match its earlier one even if it is spaced differently.
                for (std::int32_t j = i; j <= close; ++j) {
                    if (j > i)
                        label += ' ';
                    label += Token(j, ntlWorking).Text;
                }
                i = close + 1;
            } else {
                label = head.Text;
                ++i;
            }
            // The row's sequence: every further token on the label's row, or
            // the one token that starts a later row; not interleaved, the row
            // runs on over later lines until it holds NCHAR characters. The
            // ";" is never part of it.
            std::string piece;
            const bool hasPiece = i < semi;
            if (hasPiece) {
                const TNexusToken& start = Token(i, ntlWorking);
                piece = start.Text;
                ++i;
                if (start.Row == head.Row)
                    while (i < semi && Token(i, ntlWorking).Row == head.Row)
                        piece += Token(i++, ntlWorking).Text;
                // With NCHAR 10, a row "ACGTA" takes the next line "CGTAC" and stops at 10
                // characters. Whole tokens are added, so the row can come out too long;
                // CheckAndResolveRows reports that.
                if (!FIsInterleaved)
                    while (i < semi && piece.size() < static_cast<std::size_t>(FNumSites))
                        piece += Token(i++, ntlWorking).Text;
            }
            if (FIsInterleaved) {
                // In an interleaved matrix a label returns once per section, and the lower-case
                // key makes "Homo" and "HOMO" the same taxon. A repeated label only extends its
                // sequence and adds no new row. Without interleaving no such lookup is made, so a
                // repeated label gives a second row.
                const std::string key = LowerCase(label);
                if (const auto found = known.find(key); found != known.end()) {
                    FSequences.at(found->second) += piece;
                    continue;
                }
                known.emplace(key, FLabels.size());
            }
            FLabels.push_back(label);
            labelTokens.push_back(&head);
            if (hasPiece)
                FSequences.push_back(std::move(piece));
        }
        // Only a label directly before the semicolon can lack a sequence, so the two lists agree
        // in length until the last row.
        if (FLabels.size() != FSequences.size())
            throw Exception("malformed MATRIX command, the number of labels does not match the "
                            "number of sequences");
        CheckAndResolveRows(labelTokens);
    } catch (const Exception& e) {
        throw Exception("error when parsing the MATRIX command: " + e.Message());
    }
}

// Checks the finished rows in an order the later steps depend on: first the number of rows, then
// their lengths, then the match symbols, and last the residues. A negative FNTax means that there
// is no count to compare with.
void TCharactersBlock::CheckAndResolveRows(const std::vector<const TNexusToken*>& labelTokens) {
    // A block that counts its taxa must hold that many rows: a row lost to a
    // stray ";" would otherwise drop a taxon without a word.
    if (FNTax >= 0 && NTax() != FNTax) {
        const std::string message = "the MATRIX holds " + std::to_string(NTax()) +
                                    " rows, but NTAX is " + std::to_string(FNTax) + " ";
        if (labelTokens.empty())
            throw Exception(message);
        RaiseBlockError(*labelTokens.back(), message);
    }
    // Equal lengths are required before the match symbols are replaced, because that loop uses the
    // site index of the first row in all the others.
    for (std::size_t t = 0; t < FSequences.size(); ++t)
        if (FSequences[t].size() != static_cast<std::size_t>(FNumSites))
            RaiseBlockError(*labelTokens[t], "the sequence of taxon " + FLabels[t] + " has " +
                                                 std::to_string(FSequences[t].size()) +
                                                 " characters, but NCHAR is " +
                                                 std::to_string(FNumSites) + " ");
    if (FSequences.empty())
        return;
    const std::string& first = FSequences.front();
    // The first row is what the match symbol refers to, so it cannot hold one itself.
    if (first.find(FIdenticalSymbol) != std::string::npos)
        RaiseBlockError(*labelTokens.front(), "the first sequence (taxon " + FLabels.front() +
                                                  ") holds the MATCHCHAR symbol " +
                                                  Quoted(std::string(1, FIdenticalSymbol)) + " ");
    // With a first row ACGT and the match symbol ".", the row "..A." becomes "ACAT".
    for (std::size_t t = 1; t < FSequences.size(); ++t)
        for (std::size_t s = 0; s < first.size(); ++s)
            if (FSequences[t][s] == FIdenticalSymbol)
                FSequences[t][s] = first[s];
    CheckResidues(labelTokens);
}

// Needs at least one row, as it reads the front of labelTokens; the caller returns earlier for an
// empty matrix.
void TCharactersBlock::CheckResidues(const std::vector<const TNexusToken*>& labelTokens) {
    if (FDataType != snNucleotide && FDataType != snProtein)
        return; // no sequence data: the store refuses the block
    const TNexusToken& head = *labelTokens.front();
    // A symbol that is a residue of the data type would turn those residues
    // into gaps or missing data; two equal symbols would mix their meanings.
    for (const char c : {FGapSymbol, FMissingSymbol, FIdenticalSymbol}) {
        // N for nucleotides and X for proteins are let through although they are letters, so
        // MISSING=N is accepted for DNA while MISSING=A is refused. The comparison uses the
        // upper-case letter, so n and x are let through too.
        const char upper = UpperChar(c);
        const bool unknownLetter =
            (FDataType == snNucleotide && upper == 'N') || (FDataType == snProtein && upper == 'X');
        if (!IsVisibleChar(c) || (IsResidueLetter(FDataType, c) && !unknownLetter))
            RaiseBlockError(head, "the symbol " + ByteForMessage(c) +
                                      " of the FORMAT command is a residue of the data type or "
                                      "no printable character ");
    }
    if (FGapSymbol == FMissingSymbol || FGapSymbol == FIdenticalSymbol ||
        FMissingSymbol == FIdenticalSymbol)
        RaiseBlockError(head, "the GAP, MISSING and MATCHCHAR symbols must differ ");
    // Residues after the MATCHCHAR symbols were resolved: the rule of the
    // other sequence readers, with the taxon and the site.
    const TResidueTable table(FDataType, FGapSymbol, FMissingSymbol);
    for (std::size_t t = 0; t < FSequences.size(); ++t)
        if (const std::size_t at = table.FindInvalid(FSequences[t]); at != TResidueTable::npos)
            RaiseBlockError(*labelTokens[t], InvalidResidueMessage(FDataType, FSequences[t][at]) +
                                                 " at site " + std::to_string(at + 1) +
                                                 " of taxon " + FLabels[t] + " ");
}

std::vector<std::string> TCharactersBlock::Dump() const {
    std::vector<std::string> lines = TNexusBlock::Dump();
    lines.push_back(FormatPair("FContainsCodingNuc", BoolText(FContainsCodingNuc)));
    lines.push_back(FormatPair("FDataType", DataTypeText(FDataType)));
    lines.push_back(FormatPair("FGapSymbol", std::string(1, FGapSymbol)));
    lines.push_back(FormatPair("FIdenticalSymbol", std::string(1, FIdenticalSymbol)));
    lines.push_back(FormatPair("FIsInterleaved", BoolText(FIsInterleaved)));
    lines.push_back(FormatPair("FMissingSymbol", std::string(1, FMissingSymbol)));
    lines.push_back(FormatPair("FNumSites", std::to_string(FNumSites)));
    lines.push_back(FormatPair("FHasNewTaxa", BoolText(FHasNewTaxa)));
    // Both sizes bound the loop because a matrix that failed to parse can leave more labels than
    // sequences.
    for (std::size_t t = 0; t < FLabels.size() && t < FSequences.size(); ++t) {
        char head[64];
        std::snprintf(head, sizeof head, "%-40s ", FLabels[t].c_str());
        lines.push_back(head + FSequences[t]);
    }
    return lines;
}

// ---- TTreeBlock -------------------------------------------------------------------------

bool TTreeBlock::Validate() {
    ValidateBase();
    const std::int32_t n = TokenCount(ntlWorking);
    if (n < 8) {
        FErrorMessage = "Tree block requires at least 8 tokens";
        return false;
    }
    if (!IsNexusKeyword(Token(1, ntlWorking).Text, "TREES"))
        AppendError("missing TREES command");
    if (Token(2, ntlWorking).Text != ";")
        AppendError("missing semicolon");
    if (!HasToken("TREE", ntlWorking))
        AppendError("missing TREE command");
    // Trimming drops the line break before the first message, so the text starts with the message
    // itself.
    FErrorMessage = Trim(FErrorMessage);
    try {
        FHasTranslation = ReadTranslation();
    } catch (const Exception& e) {
        AppendError(e.Message());
    }
    return Trim(FErrorMessage).empty();
}

// Reads one label, quoted or not, and returns the index of the token behind it. An unquoted label
// is exactly one token. A closing quote found beyond end belongs to something later in the block,
// so the label counts as malformed.
std::int32_t TTreeBlock::ReadLabel(std::int32_t index, std::int32_t end, std::string& label,
                                   const char* malformed, const char* quotedFailed) {
    const TNexusToken& head = Token(index, ntlWorking);
    if (head.NexusType != nttSnglQuote) {
        label = head.Text;
        return index + 1;
    }
    const std::int32_t close = FindTokenFrom(index, "'", ntlWorking);
    if (close < 0 || close > end)
        RaiseBlockError(head, malformed);
    if (!JoinQuoted(index, close, ntlWorking, label))
        RaiseBlockError(head, quotedFailed);
    return close + 1;
}

// Turns "TRANSLATE 1 Homo, 2 Pan;" into the entries "1=Homo" and "2=Pan". Without the command it
// returns false, which is no error. The list is replaced before parsing starts, so after an
// exception it holds the pairs read up to that point.
bool TTreeBlock::ReadTranslation() {
    std::int32_t at = -1;
    if (!FindTokenIndex("TRANSLATE", ntlWorking, at))
        return false;
    FTranslation = std::make_unique<std::vector<std::string>>();
    const std::int32_t semi = FindTokenFrom(at, ";", ntlWorking);
    if (semi < 0)
        throw Exception("Expected a semicolon to terminate the TRANSLATE command but it was not "
                        "found");
    const char* malformed = "malformed label in TRANSLATE command";
    const char* quoted = "Oh no! Failed to parse quoted label in TRANSLATE command";
    std::int32_t i = at + 1;
    while (i < semi) {
        std::string label, taxon;
        i = ReadLabel(i, semi, label, malformed, quoted);
        if (i >= semi)
            throw Exception("Expected label/taxon pairs in the TRANSLATE command but an odd "
                            "number of tokens were found");
        i = ReadLabel(i, semi, taxon, malformed, quoted);
        // The last pair is followed by the semicolon and needs no comma. A comma right before the
        // semicolon is accepted as well, because the loop then ends without looking for another
        // pair.
        if (i < semi) {
            const TNexusToken& comma = Token(i, ntlWorking);
            if (comma.NexusType != nttComma)
                throw Exception(
                    "Expected a comma but found " + Quoted(comma.Text) +
                    " when parsing the TRANSLATE statement- row: " + std::to_string(comma.Row) +
                    " column: " + std::to_string(comma.Column));
            ++i;
        }
        FTranslation->push_back(label + "=" + taxon);
    }
    return true;
}

std::int32_t TTreeBlock::NumTrees() const {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < TokenCount(ntlWorking); ++i)
        if (IsNexusKeyword(Token(i, ntlWorking).Text, "TREE"))
            ++count;
    return count;
}

// The index counts trees from 0, so index 2 takes three steps through the TREE tokens. Every call
// validates the whole block again; Dump avoids that by calling NewickAt directly.
bool TTreeBlock::Newick(std::int32_t index, std::string& text) {
    text.clear();
    if (!Validate())
        return false;
    std::int32_t at = -1;
    for (std::int32_t k = 0; k <= index; ++k) {
        at = FindTokenFrom(at, "TREE", ntlWorking);
        if (at < 0)
            return false;
    }
    return NewickAt(at, text);
}

// Collects the tokens from the equals sign up to the semicolon, without adding the semicolon.
// Spaces between tokens are lost, but quoted labels keep theirs: "TREE t = [&R] (A, 'B c');" gives
// "(A,'B c')", the bracketed part having been removed by StripComments. The working list must be
// up to date, as nothing is validated here.
bool TTreeBlock::NewickAt(std::int32_t treeToken, std::string& text) {
    text.clear();
    const std::int32_t equals = FindTokenFrom(treeToken, "=", ntlWorking);
    if (equals < 0)
        return false;
    const std::int32_t n = TokenCount(ntlWorking);
    for (std::int32_t i = equals + 1; i < n && Token(i, ntlWorking).Text != ";";) {
        // A quoted label is taken whole, so a semicolon inside it does not end the tree.
        // 'O''Brien' is read as two quoted pieces whose joined text is the same as the original.
        if (Token(i, ntlWorking).NexusType == nttSnglQuote) {
            const std::int32_t close = FindTokenFrom(i, "'", ntlWorking);
            if (close < 0)
                RaiseBlockError(Token(i, ntlWorking),
                                "malformed quoted label in Newick string of NEXUS file");
            std::string label;
            JoinQuoted(i, close, ntlWorking, label);
            text += label;
            i = close + 1;
        } else {
            text += Token(i++, ntlWorking).Text;
        }
    }
    return !Trim(text).empty();
}

std::vector<std::string> TTreeBlock::TreeNames() {
    // Validates only when there is no working list yet, and the outcome is not tested: the names
    // are taken from whatever tokens are there.
    if (TokenCount(ntlWorking) == 0)
        Validate();
    std::vector<std::string> names;
    const std::int32_t n = TokenCount(ntlWorking);
    for (std::int32_t at = FindTokenFrom(-1, "TREE", ntlWorking); at >= 0;
         at = FindTokenFrom(at, "TREE", ntlWorking)) {
        std::string name;
        if (at + 1 < n && Token(at + 1, ntlWorking).NexusType == nttSnglQuote) {
            const std::int32_t close = FindTokenFrom(at + 1, "'", ntlWorking);
            if (close < 0)
                RaiseBlockError(Token(at, ntlWorking), "failed to parse TREE command");
            JoinQuoted(at + 1, close, ntlWorking, name);
        } else {
            // An unquoted name is everything before the equals sign, joined by single spaces, so
            // "TREE * best = ..." gives "* best".
            for (std::int32_t i = at + 1; i < n && Token(i, ntlWorking).Text != "="; ++i)
                name += (name.empty() ? "" : " ") + Token(i, ntlWorking).Text;
        }
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> TTreeBlock::TranslationNames() const {
    std::vector<std::string> names;
    if (FTranslation)
        for (const std::string& line : *FTranslation)
            names.push_back(line.substr(0, line.find('=')));
    // The entries have the form label=taxon, and the part before the first equals sign is
    // returned.
    return names;
}

std::vector<std::string> TTreeBlock::Dump() const {
    std::vector<std::string> lines = TNexusBlock::Dump();
    lines.push_back(FormatPair("HAS_TRANSLATION", BoolText(FHasTranslation)));
    // The count comes from the working list as the last validation left it; the validation further
    // down happens after this line.
    lines.push_back(FormatPair("NUM_TREES", std::to_string(NumTrees())));
    if (FTranslation)
        for (std::size_t i = 0; i < FTranslation->size(); ++i)
            lines.push_back(FormatPair(std::to_string(i).c_str(), (*FTranslation)[i]));
    // One validation, then each tree from its own TREE token.
    auto* self = const_cast<TTreeBlock*>(this);
    bool valid = false;
    try {
        // Validation rewrites the token list and the error fields, which is why the const is cast
        // away. If it throws or fails, the dump still lists each TREE token found, but with the
        // failure text in place of its Newick string.
        valid = self->Validate();
    } catch (const Exception&) {
    }
    std::int32_t i = 0;
    for (std::int32_t at = FindTokenFrom(-1, "TREE", ntlWorking); at >= 0;
         at = FindTokenFrom(at, "TREE", ntlWorking), ++i) {
        std::string newick;
        bool ok = false;
        // An exception in one tree is swallowed here so that the trees after it are still written.
        try {
            ok = valid && self->NewickAt(at, newick);
        } catch (const Exception&) {
        }
        lines.push_back(FormatPair(("NEWICK-" + std::to_string(i)).c_str(),
                                   ok ? newick : "FAILED TO RETRIEVE NEWICK STRING"));
    }
    return lines;
}

// ---- TNexusBlockFactory -----------------------------------------------------------------

TNexusBlockType TNexusBlockFactory::BlockTypeFromName(const std::string& name) {
    // DATA leads to the same type as CHARACTERS, and TCharactersBlock accepts either word. A name
    // not in the table is no error but gives a private block.
    static const std::pair<const char*, TNexusBlockType> Names[] = {
        {"TAXA", nbtTaxa},
        {"CHARACTERS", nbtCharacters},
        {"DATA", nbtCharacters},
        {"TREES", nbtTree},
        {"NOTES", nbtNotes},
        {"UNALIGNED", nbtUnaligned},
        {"ASSUMPTIONS", nbtAssumptions},
        {"CODONS", nbtCodons},
        {"SETS", nbtSets},
        {"DISTANCES", nbtDistances},
    };
    for (const auto& [text, type] : Names)
        if (IsNexusKeyword(name, text))
            return type;
    return nbtPrivate;
}

// The caller owns the new block, which holds no tokens yet. Each type that BlockTypeFromName can
// return has a case here, so a type added to its table needs one too, or the exception below is
// thrown.
std::unique_ptr<TNexusBlock> TNexusBlockFactory::CreateBlock(TNexusBlockType type) {
    switch (type) {
    case nbtTaxa:
        return std::make_unique<TTaxaBlock>();
    case nbtCharacters:
        return std::make_unique<TCharactersBlock>();
    case nbtTree:
        return std::make_unique<TTreeBlock>();
    case nbtNotes:
        return std::make_unique<TNotesBlock>();
    case nbtUnaligned:
        return std::make_unique<TUnalignedBlock>();
    case nbtAssumptions:
        return std::make_unique<TAssumptionsBlock>();
    case nbtCodons:
        return std::make_unique<TCodonsBlock>();
    case nbtSets:
        return std::make_unique<TSetsBlock>();
    case nbtDistances:
        return std::make_unique<TDistancesBlock>();
    case nbtPrivate:
        return std::make_unique<TPrivateBlock>();
    }
    throw Exception("Unknown Nexus command block type");
}

} // namespace zelk
