/*
 * Builds one reference string and a list of mutations on its sites from the text data format.
 * ReadHeader must run first and may leave a command word for the body; ReadData then takes gene
 * and domain commands, appending the bases after each one to the reference, until the first "#"
 * closes the last domain and fixes the site count. From there on each "#" begins a mutation
 * statement, whose site is checked against that count. Options collect names and properties in
 * shared fields, which become a domain record only when the domain closes.
 */
#include "datafiles/MLexMutations.h"

#include <cstring>
#include <limits>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/MLexSeq.h"

namespace zelk {

namespace {

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::int32_t IntOf(const std::string& value) {
    std::int32_t n = 0;
    TTokenizer::TryStrToInt(value, n); // the keyword list's "int" type has checked it
    return n;
}

// Token modes changed for one statement are put back on every path.
class TModeReset {
public:
    explicit TModeReset(TTokenizer& t) : FT(t) {}
    ~TModeReset() {
        FT.SetTokenMode(tmDefault);
        FT.SetOneCharLimit(false);
    }
    // A copy would put the modes back a second time when it dies, perhaps in the middle of another
    // statement.
    TModeReset(const TModeReset&) = delete;
    TModeReset& operator=(const TModeReset&) = delete;

private:
    TTokenizer& FT;
};

} // namespace

TLexMutations::TLexMutations(IReaderCallbacks& callbacks)
    : TTokenizer(callbacks), FAllDomainInfo(std::make_unique<TAllDomainInfo>()) {
    FIdenticalSym = '.';
    FIndelSym = '-';
    OnFormatOption = [this](const std::string& name, const std::string& value) {
        HandleFormatOption(name, value);
    };
    // The layout code is no part of mutation data.
    OnFormatEnd = [this] {
        // ReadBody takes the reference as a single run of bases, so a layout given in the Format
        // statement is dropped here.
        FDataFormat = snNoToken;
        // A symbol given before the data type passed HandleFormatOption unchecked; now that the
        // statement is complete it can be tested.
        CheckSymbolsForDataType();
    };
}

void TLexMutations::ReadHeader() {
    // The word that ended the header is already consumed. It is pushed back, and the flag tells
    // ReadBody to expect a command word with no "!" before it.
    if (TTokenizer::ReadHeader() == heCommand) {
        PushBack();
        FPendingCommand = true;
    }
}

// Serves both the Format statement, through OnFormatOption, and the gene and domain commands,
// through ReadDomainCommand. Option names and keywords are compared in lower case, while gene and
// domain names are stored as written.
void TLexMutations::HandleFormatOption(const std::string& name, const std::string& value) {
    const std::string n = LowerCase(name);
    const std::string v = LowerCase(value);
    if (n == "datatype") {
        if (v == "dna" || v == "rna" || v == "nucleotide")
            FDataType = snNucleotide;
        else if (v == "protein")
            FDataType = snProtein;
        else
            ParseError("Invalid Property");
    } else if (n == "ntaxa" || n == "nsites") {
        // Counts of the sequence variant; a reference has none to check.
    } else if (n == "dataformat") {
        // The word is checked but not stored, as a single reference has no blocks to arrange.
        if (v != "continuous" && v != "noninterleaved" && v != "blockwise" && v != "interleaved")
            ParseError("Invalid Property");
    } else if (n == "indel" || n == "missing" || n == "identical") {
        // An empty value gives the character 0. With no data type known yet the check is put off
        // to the end of the Format statement.
        const char c = v.empty() ? '\0' : v[0];
        if (FDataType != snNoToken && !IsSymbolAllowedForDataType(c))
            ParseError("Invalid Property");
        (n == "indel" ? FIndelSym : n == "missing" ? FMissingSym : FIdenticalSym) = c;
    } else if (n == "codetable") {
    } else if (n == "codonstart")
        FCodonStart = IntOf(value) - 1;
    else if (n == "domain")
        FDomainName = value;
    else if (n == "gene")
        FGeneName = value;
    else if (n == "property") {
        if (v == "exon")
            FDomainProperty = snExon;
        else if (v == "coding")
            FDomainProperty = snCoding;
        else if (v == "intron")
            FDomainProperty = snIntron;
        else if (v == "noncoding")
            FDomainProperty = snNoncoding;
        else if (v == "domainend")
            FDomainProperty = snDomainEnd;
        else
            ParseError("Invalid Property");
    } else
        ParseError("Invalid statement in format");
}

// The three special symbols pass whatever the data type. With no data type set nothing else does,
// so bases need a known type before they can be read.
bool TLexMutations::IsValidSymbol(char c) const {
    if (c == FIndelSym || c == FMissingSym || c == FIdenticalSym)
        return true;
    const char u = UpperChar(c);
    // The letter test must come first: strchr also finds the closing 0 of its string, so a 0
    // character would otherwise pass.
    if (FDataType == snNucleotide)
        return IsLetter(c) && std::strchr("ABCDGHKMNRSTUVWY", u) != nullptr;
    if (FDataType == snProtein)
        return IsLetter(c) && u != 'J' && u != 'O' && u != 'U';
    return false;
}

void TLexMutations::ReadData() {
    ShowStage("Reading sequences");
    ReadBody();
    ProgressDone();
    ShowStage("Done Reading");
}

// Called with "!" as the current token, it steps to the word. ReadBody calls ReadCommandWord
// directly for the pending command, whose "!" the header has consumed.
void TLexMutations::ReadCommand() {
    NextTokenSkipComments();
    ReadCommandWord();
}

void TLexMutations::ReadCommandWord() {
    if (Token() != toSymbol || !(TokenIs("Gene") || TokenIs("Domain")))
        ParseError("All data command statements in sequence data files must begin with gene, "
                   "domain or mark commands");
    // The command word stays the current token, because it is also the name of the first name and
    // value pair. After a DomainEnd command the bases that follow still join the reference, but
    // belong to no domain.
    ReadDomainCommand(true);
    ReadReference();
}

void TLexMutations::ReadBody() {
    if (FPendingCommand) {
        FPendingCommand = false;
        NextToken(); // the command word the header left
        ReadCommandWord();
    }
    for (;;) {
        const char tok = NextToken();
        // The first "#" ends the reference part. Data that stops before it is an error, so at
        // least one mutation statement has to follow.
        if (tok == '#')
            break;
        switch (tok) {
        case '!':
            ReadCommand();
            break;
        case '"':
            SkipTo('"');
            break;
        case '[':
            SkipTo(']');
            break;
        case toEOF:
            ParseError("Unexpected end of file in the reference sequence");
        default:
            ParseError("Unexpected symbol : " + TokenText());
        }
    }
    // The second loop needs this "#" again to start the first mutation. Closing the domain in
    // between reads no token.
    PushBack();
    ReadDomainCommand(false);
    // ReadReference stops the string at the largest 32-bit count, so the cast cannot overflow.
    // Mutation sites are checked against this value, so it must be set before the second loop.
    FNoOfSites = static_cast<std::int32_t>(FReference.size());
    if (FNoOfSites == 0)
        ParseError("Reference sequence is of length zero.");

    for (;;) {
        const char tok = NextToken();
        if (tok == toEOF)
            break;
        switch (tok) {
        case '"':
            SkipTo('"');
            break;
        case '[':
            SkipTo(']');
            break;
        case '#':
            ReadMutation();
            break;
        default:
            ParseError("Unexpected symbol : " + TokenText());
        }
    }
}

// Appends single characters until a token that is no symbol, which is pushed back for ReadBody to
// act on. The string is not cleared, so each command's bases continue those of the one before.
void TLexMutations::ReadReference() {
    TModeReset reset(*this);
    SetTokenMode(tmCharacter);
    SetOneCharLimit(true);
    for (;;) {
        const char tok = NextTokenSkipComments();
        if (tok != toSymbol) {
            if (tok == toEOF)
                ParseError("Unexpected end of file in the reference sequence");
            PushBack();
            return;
        }
        const char c = TokenText()[0];
        if (!IsValidSymbol(c))
            ParseError(std::string("Invalid base found: ") + c);
        // It passed IsValidSymbol, but a reference has no earlier sequence to copy a base from.
        if (c == FIdenticalSym)
            ParseError(std::string("Invalid base :") + c);
        if (FReference.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            ParseError("Too many sites");
        FReference += c;
    }
}

// The domain runs from the reference length at its opening to the present length. Opened at 300
// and closed at 450 it covers sites 300 to 449 from 0, which the info lines show as 301 to 450.
void TLexMutations::CloseDomain() {
    const auto sites = static_cast<std::int32_t>(FReference.size());
    auto d = std::make_unique<TDomainInfo>();
    d->Name = FDomainName;
    d->FromSite = FDomainStart;
    d->ToSite = sites - 1;
    d->GeneName = FGeneName;
    if (FDataType == snNucleotide && (FDomainProperty == snExon || FDomainProperty == snCoding)) {
        d->IsCoding = true;
        d->CodonStart = FCodonStart;
    }
    if (FDataType == snNucleotide) {
        FInfo.push_back("Domain : " + d->Name);
        FInfo.push_back(" From  : " + std::to_string(d->FromSite + 1) + " to " +
                        std::to_string(d->ToSite + 1));
        if (d->IsCoding)
            FInfo.push_back(" Coding with codon start at " + std::to_string(d->CodonStart + 1));
    }
    FAllDomainInfo->Add(std::move(d));
    // The next command must bring its own name; a leftover one would pass the name check in
    // ReadDomainCommand.
    FDomainName.clear();
    FGeneName.clear();
    FDomainProperty = snNoncoding;
    FDomainOpen = false;
}

void TLexMutations::ReadDomainCommand(bool readStatement) {
    // CloseDomain resets the property itself. With no open domain it is reset here, or the
    // DomainEnd of the last command would end the next one too.
    if (FDomainOpen)
        CloseDomain();
    else
        FDomainProperty = snNoncoding;
    if (!readStatement)
        return;
    while (Token() != ';') {
        if (Token() == '#' || Token() == '!' || Token() == toEOF)
            ParseError(" all command statements should end with a semicolon.");
        std::string name, value;
        ReadNameValue(name, value);
        HandleFormatOption(name, value);
        NextTokenSkipComments();
    }
    if (FDomainProperty == snDomainEnd) {
        FDomainName.clear();
        FGeneName.clear();
        return;
    }
    FDomainStart = static_cast<std::int32_t>(FReference.size());
    // A command with only a gene gets a domain name from it: gene "abc" gives "abc data".
    if (!FGeneName.empty() && FDomainName.empty())
        FDomainName = FGeneName + " data";
    if (FDomainName.empty())
        ParseError("No Gene/Domain name given.");
    FDomainOpen = true;
}

// Entries may come in any order, and a repeated one replaces the earlier value. The flag "sizes"
// selects which entry goes with "site": "length" for deletions and insertions, "change" for
// polymorphisms.
void TLexMutations::ReadMutation() {
    TMutationInfo m;
    NextToken();
    const std::string directive = LowerCase(TokenText());
    bool sizes = false;
    if (Token() == toSymbol && (directive == "polymorphism" || directive == "snp")) {
        m.SetIsPolymorphism(true);
    } else if (Token() == toSymbol && directive == "deletion") {
        m.SetIsDeletion(true);
        sizes = true;
    } else if (Token() == toSymbol && directive == "insertion") {
        m.SetIsInsertion(true);
        sizes = true;
    } else {
        ParseError("Unknown directive : " + TokenText());
    }
    for (;;) {
        // Lives for one turn of the loop, so the next entry name is read in the default mode
        // again, also after the "continue" below.
        TModeReset reset(*this);
        const char tok = NextTokenSkipComments();
        if (tok == ';')
            break;
        if (tok == '#' || tok == '!' || tok == toEOF)
            ParseError(" all mutation statements should end with a semicolon.");
        if (tok != toSymbol)
            ParseError("Invalid entry");
        const std::string name = LowerCase(TokenText());
        const bool isSite = name == "site";
        const bool isLength = name == "length" && sizes;
        const bool isChange = name == "change" && !sizes;
        if (!isSite && !isLength && !isChange)
            ParseError("Invalid entry");
        NextTokenSkipComments();
        if (Token() != '=')
            ParseError("Equal sign expected");
        // Set after the "=" and before the value is read, since the mode decides how the next
        // characters form a token.
        SetTokenMode(isChange ? tmIdentifier : tmNumber);
        NextTokenSkipComments();
        if (Token() != toSymbol)
            ParseError("Symbol Expected");
        const std::string value = TokenText();
        if (isChange) {
            for (const char c : value)
                if (!IsValidSymbol(c))
                    ParseError("Invalid base found: " + value);
            m.Change = value;
            continue;
        }
        std::int32_t n = 0;
        const bool number = TryStrToInt(value, n);
        if (isSite) {
            // Sites count from 1 and are stored that way, unlike the domain bounds. With 500
            // sites, 1 and 500 pass while 0 and 501 raise.
            if (!number || n < 1 || n > FNoOfSites)
                ParseError("Invalid site no: " + value);
            m.Site = n;
        } else {
            if (!number)
                ParseError(value + " is not a valid option for length.");
            if (n < 1)
                ParseError("Zero length insertions/deletions are not allowed");
            m.Length = n;
        }
    }
    FMutations.push_back(m);
}

// ---- Hand-over ------------------------------------------------------------------------------

std::unique_ptr<char[]> TLexMutations::GetSequence(std::int32_t i) const {
    if (i != 0 || FReference.empty())
        RaiseErrorMessage(HC_Unexpected_Error, "Index overrun in TLexMutations.");
    if (FReference.size() != static_cast<std::size_t>(FNoOfSites))
        RaiseErrorMessage(HC_Unexpected_Error, "Site count mismatch in TLexMutations.");
    auto out = std::make_unique_for_overwrite<char[]>(FReference.size() + 1);
    FReference.copy(out.get(), FReference.size());
    // The copy above writes no closing 0.
    out[FReference.size()] = '\0';
    return out;
}

// If no domain was recorded, as when each command was a DomainEnd, the call adds one named "Data"
// over the whole reference, so NoOfDomains can grow here.
void TLexMutations::BuildSiteDomainMarks() {
    if (FAllSiteDomainMark)
        return;
    FAllSiteDomainMark = BuildReaderSiteDomainMarks(*FAllDomainInfo, FNoOfSites);
}

} // namespace zelk
