// The lexer shared by the readers of the system's own text data files ("#ZELK"
// files): a buffered byte reader that keeps whole lines in its buffer, the
// token rules, the header (Title, Description, Format), the Format statement's
// name=value pairs checked against the keyword list, taxon labels, and parse
// errors that name their line. The variants (sequences, distances, mutations)
// derive from it and add their option handler and body reader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeywordConsts.h"
#include "core/PrintfText.h"
#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "datafiles/IReaderCallbacks.h"

namespace zelk {

// A format error of a text data file: "<message> (in line <n>)", help context 4525.
class EParserError : public Exception {
public:
    explicit EParserError(std::string message) : Exception(std::move(message), HC_Parser_Error) {}
};

enum TTokenMode { tmDefault, tmIdentifier, tmNumber, tmCharacter, tmName };

// The kinds of token ExpectTokenKind asks for.
enum TTokenKind {
    tkIdentifier, // a symbol: a letter or "_", then letters, digits and "_"
    tkString,     // the opening '"' of quoted text
    tkNumber,     // a symbol that is a number
    tkChar,       // a symbol of one character
};

// How the common header reader ended.
enum THeaderEnd {
    heBody,     // a token that is not "!" followed a command; it is pushed back
    heCommand,  // "!" and a word other than Title/Description/Format; that word is current
    heOldStyle, // the old-style title line; raw text was skipped up to the next "#"
};

class TTokenizer {
public:
    static constexpr std::size_t BufferSize = 100000;
    // Token codes besides the special characters themselves.
    static constexpr char toEOF = '\0';
    static constexpr char toSymbol = '\1';

    explicit TTokenizer(IReaderCallbacks& callbacks = HeadlessReaderCallbacks());
    virtual ~TTokenizer() = default;
    TTokenizer(const TTokenizer&) = delete;
    TTokenizer& operator=(const TTokenizer&) = delete;

    // ---- Set-up by the driver -------------------------------------------------------
    void LoadKeywords(const std::string& path);
    // The program's keyword list from the private folder. A list that is
    // empty, unreadable or lacks a keyword of the built-in copy is damaged:
    // it is written anew from that copy; one that cannot be is reported as
    // the program's fault (an Exception), never as the data file's.
    void LoadProgramKeywords();
    // Opens the file read-only as text (OpenInputFile: regular files only, a
    // byte-order mark skipped, UTF-16 refused); on failure no stream is kept
    // and the error propagates.
    void OpenFile(const std::string& path);
    // The same over any stream (in-memory data for tests and fuzzing).
    void OpenStream(const std::string& name, std::unique_ptr<std::istream> stream);
    void SetProgressBar();
    void SetStopButton();
    void SetStatusLabel();

    // After a failure: zero-based line and the column of the read position,
    // or of the place an error names (the opening of an unterminated comment).
    std::int32_t ErrorLine() const { return FErrorAt ? FErrorAt->Line - 1 : FLine - 1; }
    std::int32_t ErrorColumn() const;

    // ---- Results ------------------------------------------------------------------
    const std::string& FileName() const { return FFileName; }
    const std::string& Title() const { return FTitle; }
    const std::string& Description() const { return FDescription; }
    char MissingSym() const { return FMissingSym; }
    char IdenticalSym() const { return FIdenticalSym; }
    char IndelSym() const { return FIndelSym; }
    TSnTokenCode DataType() const { return FDataType; }
    TSnTokenCode DataFormat() const { return FDataFormat; }
    bool FormatSeen() const { return FFormatSeen; }
    std::int32_t NoOfOtus() const { return FNoOfOtus; }
    const std::vector<std::string>& InfoList() const { return FInfo; }
    const std::vector<std::string>& Keywords() const { return FKeywords; }
    // The size of the data in bytes, -1 when the stream could not tell it.
    std::int64_t FileSize() const { return FFileSize; }

    // The last taxon label read.
    const std::string& LabelName() const { return FLabelName; }
    const std::string& LabelGroup() const { return FLabelGroup; }
    const std::string& LabelSpecies() const { return FLabelSpecies; }
    const std::string& LabelPopulation() const { return FLabelPopulation; }
    bool LabelIsOutgroup() const { return FLabelIsOutgroup; }

    // The taxa read so far.
    std::int32_t OtuCount() const { return static_cast<std::int32_t>(FOtuNames.size()); }
    std::string OtuName(std::int32_t i) const;
    std::string OtuGroup(std::int32_t i) const;
    std::string OtuSpecies(std::int32_t i) const;
    std::string OtuPopulation(std::int32_t i) const;
    bool IsOtuOutgroup(std::int32_t i) const;
    std::int32_t NoOfGroups() const;
    std::int32_t NoOfSpecies() const;
    std::int32_t NoOfPopulations() const;

    // Called for each option pair of a Format statement, and at its end.
    std::function<void(const std::string& name, const std::string& value)> OnFormatOption;
    std::function<void()> OnFormatEnd;

    // ---- Building blocks ------------------------------------------------------------
    void ResetReader();
    char NextToken();
    // NextToken, reading over comments and quoted text.
    char NextTokenSkipComments();
    void PushBack() { FPushedBack = true; }
    char Token() const { return FToken; }
    char PeekChar() const;
    char NextChar();
    std::string TokenText() const { return FTokenText; }
    bool TokenIs(const std::string& text) const;
    void ExpectSymbol(const std::string& text);
    void SkipTo(char terminator);
    void SkipToChar(char c);
    const std::string& SkipText() const { return FSkipText; }
    // The Format statement: its word "Format", then its pairs (ReadFormatPairs),
    // each handed to OnFormatOption, then OnFormatEnd.
    void ReadFormat();
    void ReadNameValue(std::string& name, std::string& value);
    void ReadOtuName();
    // ReadOtuName in two steps: the label's token (its raw text), then its
    // split into name, group, species and population.
    const std::string& ReadOtuNameToken();
    void SplitLabel(const std::string& text);
    // The header grammar shared by the variants.
    THeaderEnd ReadHeader();
    // Offered for the variants: a header read only as far as the data type
    // (no old-style title; returns once a datatype value set DataType).
    void ReadGenericHeader();
    // The header read only for its Format statement: every pair goes to
    // onPair, and the reading ends with the statement's ";" (true) or with
    // the header (false: no Format statement). Parse errors as ReadHeader.
    bool ScanHeaderFormat(
        const std::function<void(const std::string& name, const std::string& value)>& onPair);
    void CheckNameNotEmpty(const std::string& name) const;
    // The next token as a number ("Number Expected" unless it is a symbol).
    std::int32_t ReadIntValue();
    double ReadFloatValue();
    // The current identifier extended over "."-joined identifiers.
    std::string TokenDottedIdent();
    // "Identifier Expected", "String Expected", "Number Expected" or "Char
    // Expected" unless the current token is of that kind.
    void ExpectTokenKind(TTokenKind kind) const;
    // A taxon label of the form name{key.value|...}, the keys group, species,
    // population and isoutgroup (any of them, in any order, each once; the
    // last takes True or False), into the label fields as ReadOtuName leaves
    // them. Without braces the whole text is the name. Unlike the labels of
    // the body readers every part is checked: a missing or repeated value,
    // an unknown key and braces out of place are parse errors.
    void ParseDottedOtuLabel(const std::string& text);
    // The gap, missing and identical symbols differ from one another, else
    // "Gap, missing, and Identical site symbols must be different.".
    void CheckSymbolsDiffer() const;
    double TokenAsFloat() const;
    static bool IsFloatText(const std::string& text);
    std::int32_t TokenAsInteger() const;
    // The file offset of the current token's start.
    std::int64_t SourceOffset() const {
        return FFileOffset + static_cast<std::int64_t>(FTokenStart);
    }
    void SetTokenMode(TTokenMode mode) { FTokenMode = mode; }
    TTokenMode TokenMode() const { return FTokenMode; }
    void SetOneCharLimit(bool on) { FOneCharLength = on ? 1 : -1; }

    [[noreturn]] void ParseError(const std::string& message) const;
    // ParseError with the message made by a printf pattern from the
    // arguments (texts as const char*).
    template <typename... TArgs>
    [[noreturn]] void ParseErrorFmt(const char* pattern, TArgs... args) const {
        ParseError(Printf(pattern, args...));
    }
    // A place in the file: its line and the file offsets of that line's start
    // and of the place itself.
    struct TSourcePlace {
        std::int32_t Line = 1;
        std::int64_t LineStart = 0;
        std::int64_t Offset = 0;
    };
    // The place of the current token's start.
    TSourcePlace TokenPlace() const;
    // A parse error naming an earlier place rather than the read position.
    [[noreturn]] void ParseErrorAt(const std::string& message, const TSourcePlace& place) const;
    [[noreturn]] static void RaiseFileError(const std::string& message);

    // Locale-free integer conversion: optional sign and decimal digits within 32 bits.
    static bool TryStrToInt(const std::string& text, std::int32_t& value);

protected:
    IReaderCallbacks& FCallbacks;

    std::string FFileName;
    std::string FTitle = "Untitled";
    std::string FDescription;
    char FMissingSym = '?';
    char FIdenticalSym = '\0';
    char FIndelSym = '\0';
    TSnTokenCode FDataType = snNoToken;
    TSnTokenCode FDataFormat = snNoToken;
    bool FFormatSeen = false;
    std::int32_t FNoOfOtus = 0;

    std::string FLabelName, FLabelGroup, FLabelSpecies, FLabelPopulation;
    bool FLabelIsOutgroup = false;
    std::vector<std::string> FOtuNames, FOtuGroups, FOtuSpecies, FOtuPopulations;
    std::vector<bool> FOtuOutgroup;

    std::vector<std::string> FKeywords; // name=type lines
    std::vector<std::string> FInfo;     // key=value lines describing the read

private:
    void FillBuffer();
    // Refills at the end marker; false at the end of the data. A byte 0 that
    // is not the marker is a parse error naming its line.
    bool EnsureData();
    void ReadOldStyleTitle();
    bool ReadTitleOrDescription(bool& titleRead, bool& descriptionRead);
    // The one reader of a Format statement's pairs, after its word "Format",
    // up to its ";": each pair is read by ReadNameValue, kept in the info list
    // and handed to onPair. onPair answering false ends the reading there, the
    // rest of the statement unread. True when the ";" was reached.
    using TFormatPairHandler =
        std::function<bool(const std::string& name, const std::string& value)>;
    bool ReadFormatPairs(const TFormatPairHandler& onPair);
    // The header's commands, the Format statement's pairs going to onPair,
    // up to the header's end or an onPair that answered false (false), or,
    // with endAtFormat, up to the Format statement's ";" (true).
    bool ReadHeaderUpToFormat(const TFormatPairHandler& onPair, bool endAtFormat);
    // The data type a generic header's "datatype" value names ("Invalid Property"
    // for any other word).
    TSnTokenCode GenericDataType(const std::string& value) const;
    void SkipWhiteSpace();
    // At the file's start: steps over a UTF-8 byte-order mark; refuses UTF-16.
    void SkipByteOrderMark();
    // The type entry of a keyword (names compared without regard to case).
    bool FindKeyword(const std::string& name, std::string& type) const;

    std::unique_ptr<std::istream> FStream;
    std::int64_t FStreamStart = 0; // the stream's position when it was opened
    std::int64_t FStreamPos = 0;   // bytes taken from the stream so far
    std::int64_t FFileSize = -1;

    // The buffer holds BufferSize bytes and one more for the end marker.
    std::unique_ptr<char[]> FBuffer;
    std::size_t FValidEnd = 0;  // end of valid data
    std::size_t FPos = 0;       // read position
    std::size_t FReadStart = 0; // start of the unconsumed data at a refill
    std::size_t FTokenStart = 0;
    std::size_t FUsableEnd = 0; // where the end marker stands
    char FReplacedByMarker = '\0';
    std::int64_t FFileOffset = 0; // file offset of the buffer start

    // Lines end at CR LF, LF or a lone CR.
    std::int32_t FLine = 1;
    std::int64_t FLineStartOffset = 0; // file offset just after the last line end
    bool FAfterCR = false;             // the last byte taken was a CR
    mutable std::optional<TSourcePlace> FErrorAt;

    char FToken = toEOF;
    std::string FTokenText;
    TTokenMode FTokenMode = tmDefault;
    std::int32_t FOneCharLength = -1;
    bool FPushedBack = false;
    std::string FSkipText;

    bool FHasProgress = false;
    bool FHasStopButton = false;
    bool FHasStatusLabel = false;
    std::int64_t FProgressStep = 1;
    std::int64_t FByteCounter = 0;

protected:
    // Whether c may stand as the gap, missing or identical symbol of the
    // declared data type (no letter that is a residue of that type).
    bool IsSymbolAllowedForDataType(char c) const;
    // Refuses ("Invalid Property") a symbol given before the data type that
    // the data type does not allow.
    void CheckSymbolsForDataType() const;
    void ShowStage(const std::string& caption);
    // Sets the progress bar, when one is connected, to 100.
    void ProgressDone();
    // The fast path for long runs of one-character symbols: consumes the bytes
    // at the read position for which accept is true and appends them to out,
    // counting progress as NextChar does; stops before any other byte and at
    // the end of the buffered data. accept must be false for 0, blanks and
    // the special characters, so lines and tokens are never crossed.
    std::size_t TakeRun(const std::array<bool, 256>& accept, std::string& out);
    // The same run, consumed and answered as a view into the read buffer
    // (valid until the next read).
    std::string_view TakeRunView(const std::array<bool, 256>& accept);

    // The bytes of the stream for reads at any offset (data offsets, as
    // SourceOffset counts them); null when the stream offers none.
    const IInputBytes* InputBytes() const;
    // Goes on at a later data offset whose bytes were read by other means:
    // lineEnds line ends lie between the read position and offset, the last
    // line-end byte before offset is at lastLineEnd (-1: none in between),
    // and afterCR tells whether the byte before offset is a CR. The progress
    // counts the bytes passed over as read.
    void SkipAheadTo(std::int64_t offset, std::int64_t lineEnds, std::int64_t lastLineEnd,
                     bool afterCR);
    // The bytes a taxon label (a name-mode token longer than one character)
    // begins with, and the bytes of its rest.
    static const std::array<bool, 256>& LabelStartChars();
    static const std::array<bool, 256>& LabelChars();
    // While bytes are read by other means: lets pending events run (with a
    // progress bar) and tells whether the Stop button is down.
    bool StopPressed();
    // The user's stop, as the reader raises it.
    [[noreturn]] static void RaiseUserStop();

private:
    // Counts consumed bytes for the progress bar and checks the Stop button.
    void CountProgress(std::int64_t bytes);
};

} // namespace zelk
