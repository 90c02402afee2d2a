/*
 * Turns a text data file into tokens and reads what the data readers share: the header, the Format
 * pairs, taxon labels and numbers. Bytes go from FStream through FillBuffer into FBuffer; NextChar
 * and TakeRunView move FPos over them and keep the line and progress counts, and NextToken leaves
 * its result in FToken and FTokenText for the parsing methods. A stream must be open before a
 * header is read, and the keywords loaded before a Format statement, as unknown names are refused.
 * Errors leave as exceptions, those about the text with a line number.
 */
#include "datafiles/MTokenizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "core/PrivateFileRestore.h"
#include "core/TInputFile.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MDataFileInfo.h"

namespace zelk {

namespace {

constexpr const char* ReservedCharsMessage =
    "Do not use # or ! in the Description because they are reserved characters.";
constexpr const char* NulByteMessage = "A byte 0 is not allowed in the file";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Byte tables, looked up once per byte on the per-line paths.
constexpr std::array<bool, 256> ByteTable(std::string_view members, bool alphanumeric) {
    // The cast to unsigned char, here and at each lookup, keeps bytes above 127 from becoming
    // negative indexes.
    std::array<bool, 256> t{};
    for (const char c : members)
        t[static_cast<unsigned char>(c)] = true;
    if (alphanumeric)
        for (int c = 0; c < 256; ++c)
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                t[static_cast<std::size_t>(c)] = true;
    return t;
}
constexpr std::array<bool, 256> SpecialChars = ByteTable("!\"#;=[]{}", false);
// Braces and the bar count as name characters so that a label such as Human{Primate|sapiens} comes
// out as one token, which SplitLabel then takes apart. They are missing from NameStartChars, and a
// brace at the start of a token is a special character.
constexpr std::array<bool, 256> NameChars = ByteTable("()*+-./:\\_{|}", true);
constexpr std::array<bool, 256> NameStartChars = ByteTable("+-.", true);

bool IsSpecial(char c) {
    return SpecialChars[static_cast<unsigned char>(c)];
}

// Restores the default token mode when a read step ends, also by an error.
class TModeGuard {
public:
    // Sets no mode itself: the caller creates the guard first and then changes the mode. Only a
    // reference is kept, so the guard must not outlive the tokenizer.
    explicit TModeGuard(TTokenizer& t) : FT(t) {}
    ~TModeGuard() { FT.SetTokenMode(tmDefault); }
    TModeGuard(const TModeGuard&) = delete;
    TModeGuard& operator=(const TModeGuard&) = delete;

private:
    TTokenizer& FT;
};

// Compares exactly, so "A" and "a" are two values, and an empty entry counts as a value of its
// own: {"A", "", "A"} gives 2.
std::int32_t CountDistinct(const std::vector<std::string>& list) {
    return static_cast<std::int32_t>(std::set<std::string>(list.begin(), list.end()).size());
}

} // namespace

TTokenizer::TTokenizer(IReaderCallbacks& callbacks)
    // Left uninitialised: only bytes read from the stream and the end marker
    // are ever looked at, and a reader made per file need not clear 100 KB.
    : FCallbacks(callbacks), FBuffer(std::make_unique_for_overwrite<char[]>(BufferSize + 1)) {
    // A marker at position 0 stands for an empty buffer, from which the first EnsureData goes on
    // to refill.
    FBuffer[0] = '\0';
}

// ---- Set-up -------------------------------------------------------------------------

void TTokenizer::LoadKeywords(const std::string& path) {
    FKeywords.clear();
    // Through the file checks: a pipe or device in the private folder must
    // not hold the reader up, nor a folder read as nothing.
    std::string text;
    try {
        text = ReadCheckedTextFile(path, MaxKeywordListBytes, "keyword list");
    } catch (const Exception& e) {
        RaiseFileError(e.Message());
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return goes before the test for an empty line, so a blank line of a CR LF
        // file is dropped as well.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            FKeywords.push_back(line);
    }
    FInfo.push_back("Keywords=" + path);
}

// Accepts the private list only if it holds at least the keyword names of the built-in copy. Names
// are compared in lower case and without their types; additional names do no harm.
void TTokenizer::LoadProgramKeywords() {
    const std::string path = GetPrivateFile(KeywordListFileName);
    const auto names = [](const std::vector<std::string>& lines) {
        std::set<std::string> found;
        for (const auto& line : lines)
            if (const auto eq = line.find('='); eq != std::string::npos)
                found.insert(LowerCase(Trim(line.substr(0, eq))));
        return found;
    };
    // Stays empty when no built-in copy is found, and then any list that is not empty passes.
    std::set<std::string> required;
    if (const auto builtIn = FindBuiltInFile(BuiltInResourceName(KeywordListFileName),
                                             BuiltInResourceType(KeywordListFileName))) {
        std::vector<std::string> lines;
        std::istringstream in{std::string(*builtIn)};
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        required = names(lines);
    }
    const auto usable = [&] {
        if (FKeywords.empty())
            return false;
        const std::set<std::string> have = names(FKeywords);
        // std::includes needs both ranges sorted, which the sets provide.
        return std::includes(have.begin(), have.end(), required.begin(), required.end());
    };
    // A damaged list is written anew without a word: it is the program's
    // file, and the data file being read is not to blame.
    try {
        ReadPrivateFileRestoring(KeywordListFileName, path, [&] {
            LoadKeywords(path);
            if (!usable())
                throw Exception("The keyword list lacks keywords.");
        });
    } catch (const Exception&) {
        // Leaves no half-loaded list behind for a later Format statement to be checked against.
        FKeywords.clear();
        throw Exception("ZELK's keyword list " + path +
                            " is damaged and could not be restored from the program's built-in "
                            "copy. This is a fault of the program's installation, not of the data "
                            "file.",
                        HC_Unexpected_Error);
    }
}

// The old stream is closed before the new file is opened, and the name is set first so that it
// already names the new file if opening throws.
void TTokenizer::OpenFile(const std::string& path) {
    FStream.reset();
    FFileName = path;
    OpenStream(path, OpenInputFile(path, ifText));
}

void TTokenizer::OpenStream(const std::string& name, std::unique_ptr<std::istream> stream) {
    FStream = std::move(stream);
    FFileName = name;
    // The size drives the progress step only; an unseekable stream has none (-1).
    FFileSize = -1;
    // tellg gives -1 on a stream that cannot seek. Such a stream is still read, but its size stays
    // -1 and InputBytes refuses it.
    const auto start = FStream->tellg();
    FStreamStart = start == std::streampos(-1) ? -1 : static_cast<std::int64_t>(start);
    if (start != std::streampos(-1) && FStream->seekg(0, std::ios::end)) {
        FFileSize = static_cast<std::int64_t>(FStream->tellg() - start);
        FStream->seekg(start);
    }
    // A failed seek above leaves the fail bit set, and every later read would then return nothing.
    FStream->clear();
    FStreamPos = 0;
    FPos = FReadStart = FTokenStart = FValidEnd = FUsableEnd = 0;
    FBuffer[0] = '\0';
    FFileOffset = 0;
    FLine = 1;
    FLineStartOffset = 0;
    FAfterCR = false;
    FErrorAt.reset();
    // The added 1 keeps the step above zero for files under 100 bytes, since CountProgress divides
    // by it. A file of 1000 bytes gets a step of 11. With an unknown size the step is never
    // passed, so CountProgress neither advances the bar nor looks at the stop button.
    FProgressStep = FFileSize >= 0 ? FFileSize / 100 + 1 : INT64_MAX;
    FByteCounter = 0;
    FInfo.clear();
    FInfo.push_back("Filename=" + name);
}

void TTokenizer::SetProgressBar() {
    FHasProgress = true;
    FCallbacks.ProgressStart();
}

// The button is looked at inside CountProgress, which is called here only when a progress bar is
// set. Without a bar a stop shows only through StopPressed.
void TTokenizer::SetStopButton() {
    FHasStopButton = true;
}

void TTokenizer::SetStatusLabel() {
    FHasStatusLabel = true;
    FCallbacks.SetStatusCaption("");
}

void TTokenizer::ShowStage(const std::string& caption) {
    if (FHasStatusLabel)
        FCallbacks.SetStatusCaption(caption);
}

void TTokenizer::ProgressDone() {
    if (FHasProgress)
        FCallbacks.ProgressPosition(100);
}

// Counts from 0: with the line starting at offset 120 and the reader at 125, the column is 5. A
// place recorded by ParseErrorAt takes precedence over the current position.
std::int32_t TTokenizer::ErrorColumn() const {
    if (FErrorAt)
        return static_cast<std::int32_t>(FErrorAt->Offset - FErrorAt->LineStart);
    // Offsets are kept from the file start, so a refill that moved the line's
    // bytes within the buffer does not shift the column.
    return static_cast<std::int32_t>(FFileOffset + static_cast<std::int64_t>(FPos) -
                                     FLineStartOffset);
}

// ---- Buffer -------------------------------------------------------------------------

void TTokenizer::ResetReader() {
    // Starts counting at the stream's current position and does not seek back, so bytes still in
    // the buffer are dropped. Right after OpenStream this position is 0, the start of the data.
    FFileOffset = FStreamPos;
    FPos = FReadStart = FTokenStart = FValidEnd = FUsableEnd = 0;
    FBuffer[0] = '\0';
    FLine = 1;
    FLineStartOffset = FFileOffset;
    FAfterCR = false;
    FErrorAt.reset();
    FByteCounter = 0;
    // A token pushed back before the reset belongs to the old position and must not come out of
    // the next NextToken.
    FPushedBack = false;
    FOneCharLength = -1;
    FillBuffer();
    // Only the very start of the data can hold a byte order mark; the same bytes further on are
    // content.
    if (FFileOffset == 0)
        SkipByteOrderMark();
}

void TTokenizer::SkipByteOrderMark() {
    // Positions past the data read as 0, so files shorter than three bytes need no check of their
    // own.
    const auto byte = [this](std::size_t i) {
        return i < FUsableEnd ? static_cast<unsigned char>(FBuffer[i]) : 0u;
    };
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        FPos = 3;
        // Columns on the first line are counted from behind the mark.
        FLineStartOffset = 3;
    } else if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))
        ParseError("The file is UTF-16 text; ZELK reads ASCII or UTF-8 text files. Save the file "
                   "as UTF-8 and open it again");
}

// Slides the unread bytes from FReadStart on to the front and fills the rest from the stream.
// Bytes before FUsableEnd may be read, a 0 marker stands at FUsableEnd, and bytes from there to
// FValidEnd wait for the next refill. Positions into the buffer taken before the call no longer
// hold afterwards.
void TTokenizer::FillBuffer() {
    FFileOffset += static_cast<std::int64_t>(FReadStart);
    // The marker covers a real byte when data waits behind it. That byte has to go back before the
    // move, or it would be lost from the file's text.
    if (FUsableEnd < FValidEnd)
        FBuffer[FUsableEnd] = FReplacedByMarker;
    const std::size_t keep = FValidEnd - FReadStart;
    if (keep > 0 && FReadStart > 0)
        std::memmove(FBuffer.get(), FBuffer.get() + FReadStart, keep);
    std::size_t got = 0;
    if (FStream && keep < BufferSize) {
        FStream->read(FBuffer.get() + keep, static_cast<std::streamsize>(BufferSize - keep));
        got = static_cast<std::size_t>(FStream->gcount());
    }
    FStreamPos += static_cast<std::int64_t>(got);
    FValidEnd = keep + got;
    FReadStart = FPos = 0;
    FUsableEnd = FValidEnd;
    // A buffer that is not full means the stream has ended, so all of it can be used without a
    // cut.
    if (FValidEnd == BufferSize) {
        // Keep whole lines: cut after the last line end (LF or CR). One at the
        // very start (left from the previous cut) gives no progress, so it
        // does not count.
        std::size_t lf = BufferSize;
        while (lf > 1 && FBuffer[lf - 1] != '\n' && FBuffer[lf - 1] != '\r')
            --lf;
        if (lf <= 1) {
            // Name the long line itself, not the one whose line end was carried
            // over: step over that line end first, so the message, ErrorLine
            // and ErrorColumn all point at the start of the long line.
            if (FBuffer[0] == '\n' || FBuffer[0] == '\r') {
                if (!(FBuffer[0] == '\n' && FAfterCR))
                    ++FLine;
                FPos = FBuffer[0] == '\r' && FBuffer[1] == '\n' ? 2 : 1;
                FLineStartOffset = FFileOffset + static_cast<std::int64_t>(FPos);
            }
            ParseError("Line Too Long");
        }
        // The line end itself disappears under the marker and opens the next buffer. With the last
        // LF at index 90, lf is 91 and FUsableEnd 90: bytes 0 to 89 can be read now, and the LF
        // comes first after the refill.
        FUsableEnd = lf - 1;
    }
    FReplacedByMarker = FBuffer[FUsableEnd];
    FBuffer[FUsableEnd] = '\0';
}

// False means the end of the input. At the marker it refills and looks again, so callers see one
// unbroken text; it may move the buffer, which PeekChar never does.
bool TTokenizer::EnsureData() {
    while (FBuffer[FPos] == '\0') {
        // A zero before the end marker is a byte of the file itself.
        if (FPos != FUsableEnd)
            ParseError(NulByteMessage);
        FReadStart = FPos;
        const bool moreInBuffer = FUsableEnd < FValidEnd;
        if (!moreInBuffer && (!FStream || !FStream->good()))
            return false;
        const std::int64_t before = FStreamPos;
        FillBuffer();
        // The end is reached only if the refill brought no new bytes and no waiting ones either.
        // After a cut the stream can be exhausted while a last part of the buffer is still to be
        // released.
        if (FStreamPos == before && FUsableEnd == FValidEnd && FBuffer[FPos] == '\0' &&
            FPos == FUsableEnd)
            return false;
    }
    return true;
}

// Gives 0 at the end marker even when more data follows. The token loops rely on that: the cut
// falls on a line end, where a token is over anyway. Code that crosses lines calls EnsureData
// first.
char TTokenizer::PeekChar() const {
    return FBuffer[FPos];
}

// Returns 0 at the end of the input only, since a 0 byte in the file raises an error in
// EnsureData. This is where line ends are counted, so code that may pass one has to go through
// here.
char TTokenizer::NextChar() {
    if (!EnsureData())
        return '\0';
    const char ch = FBuffer[FPos];
    ++FPos;
    if (ch == '\n' || ch == '\r') {
        // The LF of a CR LF pair ends no further line.
        if (!(ch == '\n' && FAfterCR))
            ++FLine;
        // In a CR LF pair the CR sets the line start and the LF moves it one byte further, so
        // columns come out the same for either kind of line end.
        FLineStartOffset = FFileOffset + static_cast<std::int64_t>(FPos);
        ++FByteCounter;
    }
    FAfterCR = ch == '\r';
    if (FHasProgress)
        CountProgress(1);
    return ch;
}

void TTokenizer::CountProgress(std::int64_t bytes) {
    FByteCounter += bytes;
    if (FByteCounter > FProgressStep) {
        // One long run can cover several steps. With a step of 11 and a counter of 35, the bar
        // advances by 3 and the remaining 2 bytes count towards the next step.
        FCallbacks.ProgressAdvance(static_cast<std::int32_t>(FByteCounter / FProgressStep));
        FByteCounter %= FProgressStep;
        FCallbacks.ProcessMessages();
        // A stop leaves as an exception from the middle of a read, so any call that consumes bytes
        // may throw here.
        if (FHasStopButton && FCallbacks.StopRequested())
            RaiseUserStop();
    }
}

// Asks without throwing, for callers that want to end their work in their own way.
bool TTokenizer::StopPressed() {
    if (FHasProgress)
        FCallbacks.ProcessMessages();
    return FHasStopButton && FCallbacks.StopRequested();
}

void TTokenizer::RaiseUserStop() {
    throw Exception("User aborted process...");
}

// Takes the longest run of accepted bytes at the current position without refilling, so it is
// empty at the end marker. The view points into the buffer and holds only until the next refill.
// The table must not accept 0, CR or LF: the first ends the scan, and line ends taken here would
// not be counted.
std::string_view TTokenizer::TakeRunView(const std::array<bool, 256>& accept) {
    const char* const start = FBuffer.get() + FPos;
    const char* p = start;
    // Eight bytes a step while they lie before the end marker, then byte by
    // byte: the end marker (0) is never accepted, so the scan stays inside
    // the buffer.
    const char* const end = FBuffer.get() + FUsableEnd;
    const auto ok = [&accept](const char* q) {
        return static_cast<unsigned>(accept[static_cast<unsigned char>(*q)]);
    };
    // The single & tests all eight bytes without a branch between them. If one fails, the byte
    // loop below finds which.
    while (end - p >= 8 && (ok(p) & ok(p + 1) & ok(p + 2) & ok(p + 3) & ok(p + 4) & ok(p + 5) &
                            ok(p + 6) & ok(p + 7)))
        p += 8;
    while (accept[static_cast<unsigned char>(*p)])
        ++p;
    const auto n = static_cast<std::size_t>(p - start);
    if (n > 0) {
        FPos += n;
        FAfterCR = false;
        if (FHasProgress)
            CountProgress(static_cast<std::int64_t>(n));
    }
    return {start, n};
}

const IInputBytes* TTokenizer::InputBytes() const {
    // Data offsets are stream offsets only for a stream read from its start.
    const IInputBytes* bytes = FStream && FStreamStart == 0 ? InputBytesOf(*FStream) : nullptr;
    // A differing size means the two do not describe the same data, and an offset in one could not
    // be used in the other.
    return bytes && bytes->Size() == FFileSize ? bytes : nullptr;
}

// Moves forward over bytes the caller has already examined by other means. The caller supplies
// what NextChar would have noted: the line ends passed, the offset of the last one (negative if
// none) and whether the last byte was a CR. These values are taken as given.
void TTokenizer::SkipAheadTo(std::int64_t offset, std::int64_t lineEnds, std::int64_t lastLineEnd,
                             bool afterCR) {
    const std::int64_t from = FFileOffset + static_cast<std::int64_t>(FPos);
    // With the buffer starting at offset 1000 and 500 usable bytes, offset 1200 just sets FPos to
    // 200.
    if (offset >= FFileOffset && offset <= FFileOffset + static_cast<std::int64_t>(FUsableEnd)) {
        // Still in the buffer: its cut stays where the bytes put it.
        FPos = static_cast<std::size_t>(offset - FFileOffset);
    } else {
        // A fresh buffer from offset; its first cut is the last line end it
        // holds, as after any refill.
        FStream->clear();
        // Uses the data offset directly as a stream position, which is right only when
        // FStreamStart is 0, as InputBytes demands. The flags are cleared first because a short
        // read leaves the fail bit set and the seek would not be done.
        FStream->seekg(offset);
        FStreamPos = FFileOffset = offset;
        FPos = FReadStart = FValidEnd = FUsableEnd = 0;
        FBuffer[0] = '\0';
    }
    FTokenStart = FPos;
    FLine = static_cast<std::int32_t>(std::min<std::int64_t>(FLine + lineEnds, INT32_MAX));
    // With no line end passed, the reader is still on the same line and its start stays.
    if (lastLineEnd >= 0)
        FLineStartOffset = lastLineEnd + 1;
    FAfterCR = afterCR;
    // NextChar counts a line end once on top of its byte, so the same is added here to keep the
    // progress in step.
    FByteCounter += lineEnds;
    if (FHasProgress)
        CountProgress(offset - from);
}

// The table behind tmName tokens, so a reader that scans labels itself can agree with NextToken on
// where they begin.
const std::array<bool, 256>& TTokenizer::LabelStartChars() {
    return NameStartChars;
}

const std::array<bool, 256>& TTokenizer::LabelChars() {
    return NameChars;
}

// Appends to out without clearing it, so a text can be gathered over several runs.
std::size_t TTokenizer::TakeRun(const std::array<bool, 256>& accept, std::string& out) {
    const std::string_view run = TakeRunView(accept);
    out.append(run);
    return run.size();
}

void TTokenizer::SkipWhiteSpace() {
    while (EnsureData()) {
        const auto c = static_cast<unsigned char>(FBuffer[FPos]);
        // Codes 1 to 32 are skipped, thus all control characters and line ends. Through the
        // unsigned value, bytes above 127 count as text.
        if (c < 1 || c > 32)
            return;
        NextChar();
    }
}

// ---- Tokens -------------------------------------------------------------------------

char TTokenizer::NextToken() {
    // FToken and FTokenText still hold the last token, so giving it back needs no more than the
    // flag. One token can wait this way.
    if (FPushedBack) {
        FPushedBack = false;
        return FToken;
    }
    SkipWhiteSpace();
    // SkipWhiteSpace has just refilled if needed, so the buffer does not move until the token is
    // complete, and FTokenStart remains a valid index for copying the text.
    FTokenStart = FPos;
    const char ch = NextChar();
    if (ch == '\0') {
        FToken = toEOF;
        FTokenText.clear();
        return FToken;
    }
    if (IsSpecial(ch)) {
        FToken = ch;
        FTokenText.assign(1, ch);
        return FToken;
    }
    FToken = toSymbol;
    // A length of 1 makes default and identifier tokens single characters. ResetReader sets -1,
    // which turns this off.
    const bool oneChar = FOneCharLength == 1;
    switch (FTokenMode) {
    case tmDefault:
        if (!oneChar && (IsLetter(ch) || IsDigit(ch) || ch == '-' || ch == '.'))
            while (IsLetter(PeekChar()) || IsDigit(PeekChar()) || PeekChar() == '-' ||
                   PeekChar() == '.')
                NextChar();
        break;
    case tmIdentifier:
        // toEOF also reports a character that does not fit the mode, not just the end of the
        // input. Callers that test for toSymbol catch both; the character has been consumed.
        if (!IsLetter(ch))
            FToken = toEOF;
        else if (!oneChar)
            while (IsLetter(PeekChar()) || IsDigit(PeekChar()))
                NextChar();
        break;
    case tmNumber:
        // Only digits and points continue a number, so "1e5" stops after the 1, while "1.2.3" is
        // taken whole and left for the conversion to refuse. A lone "?" passes as a symbol.
        if (ch == '+' || ch == '-' || ch == '.' || IsDigit(ch)) {
            while (IsDigit(PeekChar()) || PeekChar() == '.')
                NextChar();
        } else if (ch != '?')
            FToken = toEOF;
        break;
    // One character is the whole token, even when letters follow.
    case tmCharacter:
        break;
    case tmName:
        // A name holds no line end, and the end marker (0) is no name character.
        if (NameStartChars[static_cast<unsigned char>(ch)])
            TakeRunView(NameChars);
        break;
    }
    if (FToken == toEOF)
        FTokenText.clear();
    else
        FTokenText.assign(FBuffer.get() + FTokenStart, FPos - FTokenStart);
    return FToken;
}

// Text in double quotes is passed over in the same way as a comment in brackets. SkipTo leaves the
// terminator in FToken, so the loop needs the next token before it tests again.
char TTokenizer::NextTokenSkipComments() {
    NextToken();
    while (FToken == '[' || FToken == '"') {
        SkipTo(FToken == '[' ? ']' : '"');
        NextToken();
    }
    return FToken;
}

// Ignores case, so #zelk and #ZELK both open a file. Special characters can be compared too, as
// NextToken puts them into FTokenText.
bool TTokenizer::TokenIs(const std::string& text) const {
    return FToken != toEOF && SameText(FTokenText, text);
}

void TTokenizer::ExpectSymbol(const std::string& text) {
    if (!TokenIs(text))
        ParseError("Symbol Expected");
}

void TTokenizer::SkipTo(char terminator) {
    // The opening token: an unterminated comment or quote names its line.
    const TSourcePlace opened = TokenPlace();
    std::string text; // grows geometrically
    std::int32_t depth = 1;
    for (;;) {
        const char c = NextChar();
        if (c == '\0')
            ParseErrorAt(std::string("Unable to find the command terminator '") + terminator + "'",
                         opened);
        // Only brackets nest. In "[a [b] c]" the depth, which starts at 1 for the bracket already
        // read, goes to 2, back to 1 and reaches 0 at the last one.
        if (terminator == ']') {
            if (c == '[')
                ++depth;
            else if (c == ']' && --depth == 0)
                break;
        } else if (c == terminator)
            break;
        // These characters open a command or a label, so a forgotten ";" is noticed here instead
        // of swallowing what follows.
        if (terminator == ';' && (c == '!' || c == '#'))
            ParseError(ReservedCharsMessage);
        text += c;
    }
    FSkipText = Trim(text);
    FToken = terminator;
    FTokenText.assign(1, terminator);
}

// Stops in front of c without consuming it, and ends quietly if the input runs out first.
void TTokenizer::SkipToChar(char c) {
    while (EnsureData() && PeekChar() != c)
        NextChar();
}

// ---- Header and Format ----------------------------------------------------------------

// A Title or Description command whose name is the current token: its text up
// to ";" is kept. False when the current token names neither.
bool TTokenizer::ReadTitleOrDescription(bool& titleRead, bool& descriptionRead) {
    if (FToken != toSymbol)
        return false;
    if (TokenIs("Title")) {
        if (titleRead)
            ParseError("Duplicate Title found");
        SkipTo(';');
        FTitle = FSkipText;
        titleRead = true;
        FInfo.push_back("Title=" + FTitle);
        return true;
    }
    if (TokenIs("Description")) {
        if (descriptionRead)
            ParseError("Duplicate Descripton found");
        SkipTo(';');
        FDescription = FSkipText;
        descriptionRead = true;
        FInfo.push_back("Description=" + FDescription);
        return true;
    }
    return false;
}

// Tells the caller how the header ended. After heBody the first token of the body is pushed back
// and comes out of the next NextToken. After heCommand the name of a command not handled here is
// the current token. After heOldStyle the reader stands before the next "#", if there is one.
THeaderEnd TTokenizer::ReadHeader() {
    ResetReader();
    NextToken();
    ExpectSymbol("#");
    NextToken();
    ExpectSymbol("ZELK");
    bool commandRead = false;
    bool titleRead = false;
    bool descriptionRead = false;
    for (;;) {
        NextTokenSkipComments();
        if (FToken != '!') {
            if (commandRead) {
                PushBack();
                return heBody;
            }
            if (FToken == toSymbol && TokenIs("Title")) {
                ReadOldStyleTitle();
                return heOldStyle;
            }
            ParseError("The data file must contain a Title command following the #zelk");
        }
        commandRead = true;
        NextToken();
        if (ReadTitleOrDescription(titleRead, descriptionRead))
            continue;
        if (FToken == toSymbol && TokenIs("Format")) {
            if (FFormatSeen)
                ParseError("Duplicate Format command found");
            // ReadFormat reads the command name itself, so the name has to be given back first.
            PushBack();
            ReadFormat();
            FFormatSeen = true;
        } else
            return heCommand;
    }
}

void TTokenizer::ReadOldStyleTitle() {
    // The rest of the line; a line may end with a carriage return or a line feed.
    std::string text;
    for (;;) {
        if (!EnsureData())
            ParseError("Unable to find the command terminator '\r'");
        const char c = PeekChar();
        if (c == '\r' || c == '\n')
            break;
        text += NextChar();
    }
    text = Trim(text);
    // One closing semicolon is dropped along with the blanks before it: "My data ;" gives "My
    // data".
    if (!text.empty() && text.back() == ';') {
        text.back() = ' ';
        text = Trim(text);
    }
    FTitle = text;
    SkipToChar('#');
}

void TTokenizer::ReadFormat() {
    NextToken();
    if (!(FToken == toSymbol && TokenIs("Format")))
        ParseError("Invalid call to read format");
    ShowStage("Reading Format statement");
    ReadFormatPairs([this](const std::string& name, const std::string& value) {
        if (OnFormatOption)
            OnFormatOption(name, value);
        return true;
    });
    // Runs after the closing ";" was read, when all pairs have gone through OnFormatOption.
    if (OnFormatEnd)
        OnFormatEnd();
}

// Starts behind the word Format. True means the closing ";" was read; false means onPair asked to
// stop, and the rest of the statement is still unread.
bool TTokenizer::ReadFormatPairs(const TFormatPairHandler& onPair) {
    for (;;) {
        NextToken();
        if (FToken == ';')
            return true;
        if (FToken == '#')
            ParseError("Unexpected end of Format statement or invalid # sign.");
        std::string name, value;
        ReadNameValue(name, value);
        FInfo.push_back(name + "=" + value);
        if (!onPair(name, value))
            return false;
    }
}

// The first matching line wins, and lines without "=" are passed over. When nothing matches, type
// is left as it was.
bool TTokenizer::FindKeyword(const std::string& name, std::string& type) const {
    const std::string key = LowerCase(name);
    for (const auto& line : FKeywords) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && LowerCase(Trim(line.substr(0, eq))) == key) {
            type = Trim(line.substr(eq + 1));
            return true;
        }
    }
    return false;
}

// Expects the name as the current token and leaves the value as the current token. The keyword
// list gives the name's type, which decides both how the value is read and what it may be.
void TTokenizer::ReadNameValue(std::string& name, std::string& value) {
    TModeGuard guard(*this);
    if (FToken != toSymbol)
        ParseError("Symbol Expected");
    name = FTokenText;
    std::string type;
    if (!FindKeyword(name, type))
        ParseError(name + " is not a valid variable. ");
    NextTokenSkipComments();
    if (FToken != '=')
        ParseError("Equal sign expected");
    const std::string kind = LowerCase(type);
    // The mode has to be set before the value is read, because it decides where the token ends.
    // The guard puts the default back on return or error.
    if (kind == "int")
        FTokenMode = tmNumber;
    else if (kind == "char")
        FTokenMode = tmCharacter;
    else if (kind == "name")
        FTokenMode = tmName;
    else
        FTokenMode = tmIdentifier;
    NextTokenSkipComments();
    if (FToken != toSymbol)
        ParseError("Symbol Expected");
    value = FTokenText;
    // Any type other than the four named ones is taken as a list of options with commas around
    // each. For ",full,half," the value "Half" is looked up as ",half," and found, while "hal" is
    // not, as the commas rule out parts of words.
    bool valid;
    if (kind == "int") {
        std::int32_t n;
        valid = TryStrToInt(value, n);
    } else if (kind == "char")
        valid = value.size() == 1;
    else if (kind == "name")
        valid = !value.empty();
    else if (kind == "bool")
        valid = SameText(value, "Yes") || SameText(value, "No");
    else
        valid = kind.find("," + LowerCase(value) + ",") != std::string::npos;
    if (!valid)
        ParseError(value + " is not a valid option for " + name + ".");
}

// An unknown word ends in ParseError, which always throws, so no return is needed after it.
TSnTokenCode TTokenizer::GenericDataType(const std::string& value) const {
    static const std::pair<const char*, TSnTokenCode> types[] = {
        {"dna", snNucleotide},
        {"rna", snNucleotide},
        {"nucleotide", snNucleotide},
        {"protein", snProtein},
        {"distance", snDistance},
        {"genotypefreq", snGenotypeFreq},
        {"microsatellites", snMicrosatellites},
        {"allelefreq", snAlleleFreq},
        {"restrictionsite", snRestrictionSite},
        {"rflp", snRFLP},
        {"rapd", snRAPD}};
    const std::string v = LowerCase(value);
    for (const auto& [word, code] : types)
        if (v == word)
            return code;
    ParseError("Invalid Property");
}

// A lighter pass than ReadHeader, with each pair handed to onPair. True comes back only if
// endAtFormat is set and the Format statement was read to its ";". If onPair stops the reading,
// FFormatSeen stays false.
bool TTokenizer::ReadHeaderUpToFormat(const TFormatPairHandler& onPair, bool endAtFormat) {
    ResetReader();
    NextToken();
    ExpectSymbol("#");
    NextToken();
    ExpectSymbol("ZELK");
    bool titleRead = false;
    bool descriptionRead = false;
    for (;;) {
        NextTokenSkipComments();
        if (FToken != '!') {
            PushBack();
            return false;
        }
        NextToken();
        if (ReadTitleOrDescription(titleRead, descriptionRead))
            continue;
        if (FToken == toSymbol && TokenIs("Format")) {
            if (FFormatSeen)
                ParseError("Duplicate Format command found");
            if (!ReadFormatPairs(onPair))
                return false;
            FFormatSeen = true;
            if (endAtFormat)
                return true;
        } else
            return false;
    }
}

void TTokenizer::ReadGenericHeader() {
    ReadHeaderUpToFormat(
        [this](const std::string& name, const std::string& value) {
            if (!SameText(name, "datatype"))
                return true;
            // The data type is all that is wanted, so the false below ends the pass at this pair.
            // Without a datatype pair FDataType keeps its value.
            FDataType = GenericDataType(value);
            return false;
        },
        false);
}

bool TTokenizer::ScanHeaderFormat(
    const std::function<void(const std::string& name, const std::string& value)>& onPair) {
    return ReadHeaderUpToFormat(
        [&onPair](const std::string& name, const std::string& value) {
            onPair(name, value);
            return true;
        },
        true);
}

void TTokenizer::CheckNameNotEmpty(const std::string& name) const {
    if (name.empty())
        ParseError("Name is zero character long");
}

std::int32_t TTokenizer::ReadIntValue() {
    if (NextToken() != toSymbol)
        ParseError("Number Expected");
    return TokenAsInteger();
}

// Reads in the current mode. In the default one "1.5e-3" is a single token, since letters, points
// and minus signs all continue it; tmNumber would end it before the "e".
double TTokenizer::ReadFloatValue() {
    if (NextToken() != toSymbol)
        ParseError("Number Expected");
    return TokenAsFloat();
}

// Extends the current token over directly following parts: token "a" with ".b_1" behind it gives
// "a.b_1". Only the returned text grows; FTokenText stays "a".
std::string TTokenizer::TokenDottedIdent() {
    std::string text = FTokenText;
    while (PeekChar() == '.') {
        NextChar();
        const char c = PeekChar();
        if (!IsLetter(c) && c != '_')
            ParseError("Identifier Expected");
        text += '.';
        while (IsLetter(PeekChar()) || IsDigit(PeekChar()) || PeekChar() == '_')
            text += NextChar();
    }
    return text;
}

// ---- Taxon labels ---------------------------------------------------------------------

void TTokenizer::ReadOtuName() {
    SplitLabel(ReadOtuNameToken());
}

// Skips one leading "#" and any comments before the label. The result refers to FTokenText, so it
// has to be used or copied before the next token is read.
const std::string& TTokenizer::ReadOtuNameToken() {
    TModeGuard guard(*this);
    FTokenMode = tmName;
    NextToken();
    if (FToken == '!')
        ParseError("Two consecutive Command statements are not allowed");
    if (FToken == '#')
        NextToken();
    while (FToken == '[' || FToken == '"') {
        SkipTo(FToken == '[' ? ']' : '"');
        NextToken();
    }
    return FTokenText;
}

// Human{Primate|sapiens|Asia} gives group, species and population by position.
// Human{species.sapiens|group.Primate} names them by key, in any order. A label without braces is
// a name only, and all fields of the previous label are cleared first.
void TTokenizer::SplitLabel(const std::string& text) {
    FLabelName.clear();
    FLabelGroup.clear();
    FLabelSpecies.clear();
    FLabelPopulation.clear();
    FLabelIsOutgroup = false;
    const auto open = text.find('{');
    if (open == std::string::npos)
        FLabelName = Trim(text);
    else {
        FLabelName = Trim(text.substr(0, open));
        const auto close = text.find('}', open);
        const std::string inner = text.substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        // A point anywhere inside the braces selects the keyed form for all parts. It is worked
        // out before the checks because the wording of the errors depends on it.
        const bool keyed = inner.find('.') != std::string::npos;
        // Catches a "}" in front of the "{". If there is none at all, find gives npos, the largest
        // value, and the next check deals with it.
        if (text.find('}') < open)
            ParseError(keyed ? "Invalid OTU command statement" : "Invalid group definition");
        if (close == std::string::npos)
            ParseError(keyed ? "Incomplete OTU command statement" : "Incomplete group Definition");
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (;;) {
            const auto bar = inner.find('|', from);
            parts.push_back(inner.substr(from, bar == std::string::npos ? bar : bar - from));
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
        if (keyed) {
            for (const auto& part : parts) {
                const auto dot = part.find('.');
                // Parts without a key are passed over, as are keys other than the three below.
                if (dot == std::string::npos)
                    continue;
                const std::string key = LowerCase(Trim(part.substr(0, dot)));
                // Split at the first point only, so "group.a.b" gives the group "a.b".
                const std::string val = part.substr(dot + 1);
                if (key == "group")
                    FLabelGroup = val;
                else if (key == "species")
                    FLabelSpecies = val;
                else if (key == "population")
                    FLabelPopulation = val;
            }
        } else {
            FLabelGroup = parts[0];
            if (parts.size() > 1)
                FLabelSpecies = parts[1];
            if (parts.size() > 2)
                FLabelPopulation = parts[2];
        }
    }
    NormalizeName(FLabelName);
    for (auto* part : {&FLabelGroup, &FLabelSpecies, &FLabelPopulation})
        if (!part->empty())
            NormalizeName(*part);
    // Tested on the normalized group and without regard to case.
    FLabelIsOutgroup = SameText(FLabelGroup, "outgroup");
}

// ---- Accessors ------------------------------------------------------------------------

std::string TTokenizer::OtuName(std::int32_t i) const {
    if (i < 0 || i >= OtuCount())
        ParseError("List Index Error");
    return FOtuNames[static_cast<std::size_t>(i)];
}

namespace {
// The list may be shorter than the number of taxa; entries beyond its end read as empty.
std::string PartOf(const std::vector<std::string>& list, std::int32_t i) {
    return static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)]
                                                     : std::string();
}
} // namespace

std::string TTokenizer::OtuGroup(std::int32_t i) const {
    if (FOtuGroups.empty())
        return {};
    // Called for its range check alone, so a bad index raises the same error as for names. When no
    // groups are stored, the return above gives an empty text for any index.
    OtuName(i);
    return PartOf(FOtuGroups, i);
}

std::string TTokenizer::OtuSpecies(std::int32_t i) const {
    if (FOtuSpecies.empty())
        return {};
    OtuName(i);
    return PartOf(FOtuSpecies, i);
}

std::string TTokenizer::OtuPopulation(std::int32_t i) const {
    if (FOtuPopulations.empty())
        return {};
    OtuName(i);
    return PartOf(FOtuPopulations, i);
}

// Unlike the text accessors, this answers false for an index out of range and does not throw.
bool TTokenizer::IsOtuOutgroup(std::int32_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < FOtuOutgroup.size() &&
           FOtuOutgroup[static_cast<std::size_t>(i)];
}

std::int32_t TTokenizer::NoOfGroups() const {
    return CountDistinct(FOtuGroups);
}
std::int32_t TTokenizer::NoOfSpecies() const {
    return CountDistinct(FOtuSpecies);
}
std::int32_t TTokenizer::NoOfPopulations() const {
    return CountDistinct(FOtuPopulations);
}

// ---- Numbers and errors ----------------------------------------------------------------

bool TTokenizer::TryStrToInt(const std::string& text, std::int32_t& value) {
    std::string_view s = text;
    // std::from_chars takes no leading plus sign, so one is removed here; a second one is refused
    // below.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be used up, so "12a" fails although its start is a number. A value
    // outside 32 bits fails through the error code.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

namespace {
// std::from_chars ignores the locale, so the decimal sign is a point on every system. It also
// reads "inf" and "nan" as values.
bool ParseFloat(const std::string& text, double& value) {
    std::string_view s = text;
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
} // namespace

bool TTokenizer::IsFloatText(const std::string& text) {
    double v;
    return ParseFloat(text, v);
}

double TTokenizer::TokenAsFloat() const {
    double v;
    if (!ParseFloat(FTokenText, v))
        ParseError("'" + FTokenText + "' is not a valid floating point value");
    return v;
}

std::int32_t TTokenizer::TokenAsInteger() const {
    std::int32_t v;
    if (!TryStrToInt(FTokenText, v))
        ParseError("'" + FTokenText + "' is not a valid integer value");
    return v;
}

// Names the line the reader has reached. An error about something further back goes through
// ParseErrorAt with a place noted by TokenPlace.
void TTokenizer::ParseError(const std::string& message) const {
    throw EParserError(message + " (in line " + std::to_string(FLine) + ")");
}

TTokenizer::TSourcePlace TTokenizer::TokenPlace() const {
    // Valid right after the token was read: no token spans a line end.
    return {FLine, FLineStartOffset, SourceOffset()};
}

void TTokenizer::ParseErrorAt(const std::string& message, const TSourcePlace& place) const {
    // Recorded before the throw so that ErrorColumn, asked later by the handler, gives the column
    // of this place and not of the current position.
    FErrorAt = place;
    throw EParserError(message + " (in line " + std::to_string(place.Line) + ")");
}

void TTokenizer::RaiseFileError(const std::string& message) {
    throw Exception(message, -1);
}

// A symbol for gap, missing or identical must not double as a letter of the data. For nucleotides
// "N" passes and "A" does not; for proteins "X" passes and "A" does not. Other data types accept
// any letter.
bool TTokenizer::IsSymbolAllowedForDataType(char c) const {
    if (c == '-' || c == '.' || c == '?')
        return true;
    if (!IsLetter(c))
        return false;
    const char u = UpperChar(c);
    if (FDataType == snNucleotide)
        return std::strchr("ABCDGHKMRSTUVWY", u) == nullptr;
    if (FDataType == snProtein)
        return std::strchr("JOUX", u) != nullptr;
    return true;
}

void TTokenizer::CheckSymbolsForDataType() const {
    // Without a data type there is nothing to check against, so the call has an effect only after
    // the type is set.
    if (FDataType == snNoToken)
        return;
    for (const char c : {FIndelSym, FMissingSym, FIdenticalSym})
        if (!IsSymbolAllowedForDataType(c))
            ParseError("Invalid Property");
}

} // namespace zelk
