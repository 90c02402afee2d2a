/*
 * Holds single sequences and lists of them, and builds them from FASTA or GenBank lines. The
 * factory's tests look at the text first, and its two readers then each return one new sequence
 * that the caller owns. A sequence keeps its nucleotides while translated, so translation can be
 * undone, and edits made to the gaps of the protein are carried back to the codons. The list
 * translates or restores its sequences together, with IsNuc recording which state it is in and its
 * own CodeTable handed to each one. Positions in a sequence are 1-based, while indexes into the
 * list are 0-based.
 */
#include "core/MD_Sequences.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "core/MCodons.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// A text shorter than the prefix gives false, since substr cuts at the end of the text instead of
// failing.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The trimmed text from 1-based column 11 on.
std::string FromColumn11(std::string_view line) {
    // DEFINITION fills columns 1 to 10, so its text can begin at column 11, and trimming drops the
    // padding after shorter keywords such as ACCESSION. A line of 10 characters or fewer gives an
    // empty text; without the length test substr could throw.
    return std::string(TrimmedView(line.size() > 10 ? line.substr(10) : std::string_view()));
}

// The parts are views into s, so its text must outlive them. Empty fields are kept: "a||b" gives
// three parts and an empty text gives one empty part, so callers may use front() without a test.
std::vector<std::string_view> SplitBar(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = s.find('|', start);
        parts.push_back(s.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos)
            return parts;
        start = bar + 1;
    }
}

// (1-based from, to) clipped to a text of length n, as a 0-based range.
bool ClipRange(std::int32_t from, std::int32_t to, std::size_t n, std::size_t& b, std::size_t& e) {
    // With from = -2, to = 5 and n = 3, lo is 1 and hi is 3, which gives the half-open range 0 to
    // 3. An empty text makes hi at most 0, below lo, and so returns false with b and e untouched.
    // The minimum is taken in 64 bits so that n isn't narrowed before the comparison, and the
    // result is never above to.
    const std::int32_t lo = std::max(from, 1);
    const std::int32_t hi = std::min<std::int64_t>(to, static_cast<std::int64_t>(n));
    if (lo > hi)
        return false;
    b = static_cast<std::size_t>(lo - 1);
    e = static_cast<std::size_t>(hi);
    return true;
}

} // namespace

// Handles the ambiguity letters as well as the bases; the result is upper case whatever the case
// of c. U and T both give A, but A gives T, so complementing RNA twice returns it with T in place
// of U. A character outside the list becomes '?', while a gap stays a gap and keeps the alignment.
char ComplementOf(char c) {
    switch (UpperChar(c, crLocale)) {
    case 'A':
        return 'T';
    case 'T':
    case 'U':
        return 'A';
    case 'C':
        return 'G';
    case 'G':
        return 'C';
    case 'R':
        return 'Y';
    case 'Y':
        return 'R';
    case 'K':
        return 'M';
    case 'M':
        return 'K';
    case 'B':
        return 'V';
    case 'V':
        return 'B';
    case 'D':
        return 'H';
    case 'H':
        return 'D';
    case 'S':
        return 'S';
    case 'W':
        return 'W';
    case 'N':
        return 'N';
    case '-':
        return '-';
    default:
        return '?';
    }
}

// ---- TSequence --------------------------------------------------------------------------

void TSequence::SetSeqData(std::string value) {
    (IsTranslated ? AminoSeq : NucSeq) = std::move(value);
}

// Reads the nucleotides even while the sequence is translated; i runs from 1 to the length of
// NucSeq.
char TSequence::Base(std::int32_t i) const {
    if (i < 1 || static_cast<std::size_t>(i) > NucSeq.size())
        RaiseErrorMessage(HC_Unexpected_Error, "Invalid base position in TSequence.Base", true);
    return NucSeq[static_cast<std::size_t>(i - 1)];
}

// Replaces one nucleotide in place and never extends the sequence. AminoSeq isn't recomputed, so
// an existing translation keeps its old letter until Translate runs again.
void TSequence::SetBase(std::int32_t i, char c) {
    if (i < 1 || static_cast<std::size_t>(i) > NucSeq.size())
        RaiseErrorMessage(HC_Unexpected_Error, "Invalid base position in TSequence.Base", true);
    NucSeq[static_cast<std::size_t>(i - 1)] = c;
}

void TSequence::Assign(const TSequence& source) {
    if (&source != this)
        *this = source;
}

// A codon of three gaps is caught before the table lookup and becomes one gap. Untranslate depends
// on this, as it turns each '-' of the protein back into "---".
char TSequence::CodonToAmino(std::string_view codon) const {
    if (codon == "---")
        return '-';
    return TCodons::TranslateCodon(codon, CodeTable, '?');
}

void TSequence::Translate() {
    if (CodeTable.size() != 64)
        RaiseErrorMessage(HC_Unexpected_Error, "Genetic code missing in TSequence.Translate", true);
    // Integer division leaves out an incomplete last codon: 8 bases give 2 amino acids. The two
    // spare bases stay in NucSeq.
    const std::size_t n = NucSeq.size() / 3;
    std::string amino(n, ' ');
    for (std::size_t k = 0; k < n; ++k)
        amino[k] = CodonToAmino(std::string_view(NucSeq).substr(3 * k, 3));
    AminoSeq = std::move(amino);
    IsTranslated = true;
}

// Rebuilds the nucleotide gaps from the protein, so that gaps added or removed while translated
// reach the codons. The whole-gap codons are taken out first, then "---" goes in wherever the
// protein has a gap. With NucSeq "ATGAAA" and AminoSeq edited to "M-K", the gap at index 1 is
// inserted at 3 and gives "ATG---AAA".
void TSequence::Untranslate() {
    if (!IsTranslated)
        return;
    std::string nuc = NucSeq;
    // Working from the last codon back keeps the offsets of the codons still to be tested; going
    // forward, each erase would shift the next codon into the place just checked.
    for (std::size_t k = nuc.size() / 3; k-- > 0;)
        if (nuc.compare(3 * k, 3, "---") == 0)
            nuc.erase(3 * k, 3);
    // Going forward is needed here: once the earlier gaps are in, amino acid i starts at base 3 *
    // i. The minimum appends a gap that lies past the end of the nucleotides, where insert would
    // otherwise throw.
    for (std::size_t i = 0; i < AminoSeq.size(); ++i)
        if (AminoSeq[i] == '-')
            nuc.insert(std::min(3 * i, nuc.size()), "---");
    NucSeq = std::move(nuc);
    IsTranslated = false;
}

// The whole sequence is reversed and then complemented letter by letter: "AACG" becomes "GCAA" and
// then "CGTT".
void TSequence::ReverseComplement(std::string& s) const {
    const std::string& data = SeqData();
    s.assign(data.rbegin(), data.rend());
    std::transform(s.begin(), s.end(), s.begin(), ComplementOf);
}

// Reverses without complementing: positions 2 to 4 of "AACG" give "GCA". The letters come out in
// upper case, and a range wholly outside the sequence leaves s empty.
void TSequence::ReverseRange(std::string& s, std::int32_t from, std::int32_t to) const {
    s.clear();
    std::size_t b = 0, e = 0;
    const std::string& data = SeqData();
    if (!ClipRange(from, to, data.size(), b, e))
        return;
    for (std::size_t i = e; i-- > b;)
        s.push_back(UpperChar(data[i], crLocale));
}

// Complements without reversing: positions 2 to 4 of "AACG" give "TGC". The range is clipped as in
// ReverseRange.
void TSequence::ComplementRange(std::string& s, std::int32_t from, std::int32_t to) const {
    s.clear();
    std::size_t b = 0, e = 0;
    const std::string& data = SeqData();
    if (!ClipRange(from, to, data.size(), b, e))
        return;
    for (std::size_t i = b; i < e; ++i)
        s.push_back(ComplementOf(data[i]));
}

// ---- TSequenceList ----------------------------------------------------------------------

std::unique_ptr<TSequence> TSequenceList::SetItems(std::int32_t i, std::unique_ptr<TSequence> seq) {
    // The swap hands the replaced sequence back to the caller, who then owns it. A negative index
    // turns into a huge unsigned value, so at() rejects it as well.
    std::unique_ptr<TSequence>& slot = FItems.at(static_cast<std::size_t>(i));
    std::swap(slot, seq);
    return seq;
}

void TSequenceList::Add(std::unique_ptr<TSequence> seq) {
    FItems.push_back(std::move(seq));
}

void TSequenceList::Clear() {
    while (!FItems.empty())
        FItems.pop_back();
}

// Looks for '*' in the data, so the list should be translated first. Both results are 1-based,
// unlike the list's own indexes, and both are -1 when nothing is found.
bool FindStopCodon(const TSequenceList& seqs, std::int32_t& seqIndex, std::int32_t& site) {
    seqIndex = site = -1;
    for (std::int32_t i = 0; i < seqs.Count(); ++i) {
        const std::string& d = seqs.Items(i).SeqData();
        for (std::size_t p = 0; p + 2 < d.size(); ++p)
            if (d[p] == '*') {
                seqIndex = i + 1;
                site = static_cast<std::int32_t>(p + 1);
                return true;
            }
    }
    return false;
}

// An index equal to Count() is allowed and appends.
void TSequenceList::Insert(std::int32_t i, std::unique_ptr<TSequence> seq) {
    if (i < 0 || i > Count())
        throw std::out_of_range("TSequenceList::Insert");
    FItems.insert(FItems.begin() + i, std::move(seq));
}

// at() checks the index before anything changes; the erase then closes the slot left empty by the
// move, so the list holds no null entry.
std::unique_ptr<TSequence> TSequenceList::Extract(std::int32_t i) {
    std::unique_ptr<TSequence> seq = std::move(FItems.at(static_cast<std::size_t>(i)));
    FItems.erase(FItems.begin() + i);
    return seq;
}

void TSequenceList::Move(std::int32_t from, std::int32_t to) {
    if (from == to)
        return;
    // The target index counts in the list after the removal: moving 0 to 2 in A, B, C gives B, C,
    // A.
    std::unique_ptr<TSequence> seq = Extract(from);
    Insert(to, std::move(seq));
}

// Makes deep copies, so the two lists share no sequence. An empty source changes nothing, not even
// the title or the code table.
void TSequenceList::Assign(const TSequenceList& source) {
    if (&source == this || source.FItems.empty())
        return;
    // The copies are completed before the old items go, so a failure while copying leaves this
    // list as it was.
    std::vector<std::unique_ptr<TSequence>> copies;
    copies.reserve(source.FItems.size());
    for (const auto& seq : source.FItems) {
        auto copy = std::make_unique<TSequence>();
        copy->Assign(*seq);
        copies.push_back(std::move(copy));
    }
    Clear();
    FItems = std::move(copies);
    Title = source.Title;
    IsNuc = source.IsNuc;
    IsCoding = source.IsCoding;
    CodeTable = source.CodeTable;
}

// Measures NucSeq even while the list is translated; an empty list gives 0.
std::int32_t TSequenceList::MaxSeqLength() const {
    std::size_t n = 0;
    for (const auto& seq : FItems)
        n = std::max(n, seq->NucSeq.size());
    return static_cast<std::int32_t>(n);
}

std::int32_t TSequenceList::MinSeqLength() const {
    // front() below needs at least one sequence.
    if (FItems.empty())
        return 0;
    std::size_t n = FItems.front()->NucSeq.size();
    for (const auto& seq : FItems)
        n = std::min(n, seq->NucSeq.size());
    return static_cast<std::int32_t>(n);
}

// Runs from the last column to the first, so erasing one doesn't move those still to be visited.
// Column numbers are 1-based, which lets the unsigned counter stop at 0. With "A-C-" and "A-",
// columns 4 and 2 go, leaving "AC" and "A".
void TSequenceList::RemoveAllGapColumns() {
    // Columns and lengths are both those of NucSeq.
    for (std::size_t c = static_cast<std::size_t>(MaxSeqLength()); c > 0; --c) {
        const bool allGaps = std::all_of(FItems.begin(), FItems.end(), [c](const auto& seq) {
            // A sequence that ends before the column counts as a gap there, so ragged lengths
            // don't keep a column alive.
            return seq->NucSeq.size() < c || seq->NucSeq[c - 1] == '-';
        });
        if (!allGaps)
            continue;
        for (auto& seq : FItems)
            if (seq->NucSeq.size() >= c)
                seq->NucSeq.erase(c - 1, 1);
    }
}

void TSequenceList::TrimTrailingGaps() {
    for (auto& seq : FItems) {
        const std::size_t last = seq->NucSeq.find_last_not_of('-');
        // A sequence made up of gaps alone becomes empty; the test keeps npos from being used as a
        // position.
        seq->NucSeq.erase(last == std::string::npos ? 0 : last + 1);
    }
}

void TSequenceList::Translate() {
    if (!IsNuc)
        return;
    // Checked up front so that a failure leaves every sequence as it was.
    if (CodeTable.size() != 64)
        RaiseErrorMessage(HC_Unexpected_Error, "Genetic code missing in TSequenceList.Translate",
                          true);
    for (auto& seq : FItems) {
        // The list's table replaces whatever table the sequence had, so all of them are translated
        // by the same code.
        seq->CodeTable = CodeTable;
        seq->Translate();
    }
    IsNuc = false;
}

void TSequenceList::Untranslate() {
    if (IsNuc)
        return;
    for (auto& seq : FItems)
        seq->Untranslate();
    IsNuc = true;
}

// Gives two lines for each sequence, its name and then its data, in list order.
std::vector<std::string> TSequenceList::ToStringList() const {
    std::vector<std::string> lines;
    lines.reserve(2 * FItems.size());
    for (const auto& seq : FItems) {
        lines.push_back(seq->SeqName);
        lines.push_back(seq->SeqData());
    }
    return lines;
}

// ---- TSequenceFactory -------------------------------------------------------------------

bool TSequenceFactory::IsFastaHeader(std::string_view line) const {
    return line.find('>') != std::string_view::npos;
}

// Accepts letters of either case except J and O, plus '*' and '-'. Blanks, digits, '?' and '.'
// fail, so callers trim the line first where padding is possible. An empty line passes.
bool TSequenceFactory::IsSequenceLine(std::string_view line) const {
    return std::all_of(line.begin(), line.end(), [](char c) {
        const char u = UpperChar(c, crLocale);
        return c == '*' || c == '-' || (u >= 'A' && u <= 'Z' && u != 'J' && u != 'O');
    });
}

bool TSequenceFactory::IsFastaSequence(std::string_view header, std::string_view line) const {
    return IsFastaHeader(header) && IsSequenceLine(line);
}

// The first line that is neither blank nor a header decides, and it must follow a header. Several
// headers in a row are accepted, but headers alone give false.
bool TSequenceFactory::HasFastaStart(std::span<const std::string> lines) const {
    bool afterHeader = false;
    for (const auto& raw : lines) {
        const std::string_view line = TrimmedView(raw);
        if (line.empty())
            continue;
        if (line.front() == '>') {
            afterHeader = true;
            continue;
        }
        return afterHeader && IsSequenceLine(line);
    }
    return false;
}

// Checks every line but doesn't ask for a header, so plain sequence lines and an empty text pass
// too; HasFastaStart is the test that requires one.
bool TSequenceFactory::IsFastaText(std::span<const std::string> lines) const {
    return std::all_of(lines.begin(), lines.end(), [this](const std::string& raw) {
        const std::string_view line = TrimmedView(raw);
        return line.empty() || line.front() == '>' || IsSequenceLine(line);
    });
}

bool TSequenceFactory::IsGenBankText(std::span<const std::string> lines) const {
    if (lines.size() < 3)
        return false;
    bool origin = false;
    for (const auto& line : lines) {
        // Tested before the flag is set, so the "//" must come on a line after the one with
        // ORIGIN. A "//" earlier in the record doesn't count.
        if (origin && line.find("//") != std::string::npos)
            return true;
        if (line.find("ORIGIN") != std::string::npos)
            origin = true;
    }
    return false;
}

std::unique_ptr<TSequence> TSequenceFactory::ReadFastaSequence(std::string_view header,
                                                               std::string_view text) const {
    auto seq = std::make_unique<TSequence>();
    seq->SetSeqData(std::string(text));
    const std::size_t gt = header.find('>');
    const std::string_view afterGt =
        gt == std::string_view::npos ? std::string_view() : header.substr(gt + 1);
    // The name runs from the first '>' to the next bar: ">Human|x" gives "Human". When that is
    // empty, as in ">|abc", the header without its first character is used, here "|abc".
    seq->SeqName = std::string(afterGt.substr(0, afterGt.find('|')));
    if (seq->SeqName.empty() && header.size() > 1)
        seq->SeqName = std::string(header.substr(1));

    static constexpr std::array<std::string_view, 13> Tags = {
        "gb", "emb", "pir", "sp", "ref", "dbj", "prf", "tpg", "tpe", "tpd", "tr", "gpp", "nat"};
    const std::vector<std::string_view> fields = SplitBar(header);
    const std::string_view first = fields.front();
    const std::string_view tag = StartsWith(first, ">") ? first.substr(1) : std::string_view();
    // The tag is the first bar field without its '>'. ">gb|AB1|x" gives the database "gb" and the
    // id "AB1"; a known tag with no second field gets an empty id.
    const bool known = tag == "gi" || std::find(Tags.begin(), Tags.end(), tag) != Tags.end();
    if (known) {
        seq->DatabaseName = std::string(tag);
        seq->DatabaseId = fields.size() > 1 ? std::string(fields[1]) : std::string();
    } else {
        seq->DatabaseName = "undefined";
        seq->DatabaseId = "undefined";
    }
    return seq;
}

namespace {

// The value of a qualifier on a feature line: the text after the qualifier and
// its opening quote, up to the next quote.
bool QualifierValue(std::string_view line, std::string_view qualifier, std::string& value) {
    // value is written only on success, so a field found earlier survives lines that lack the
    // qualifier. The search for the opening quote skips a "=", so "/locus_tag" works like
    // "/gene=". If the closing quote isn't on the line, the value runs to the line's end.
    const std::size_t at = line.find(qualifier);
    if (at == std::string_view::npos)
        return false;
    std::string_view rest = line.substr(at + qualifier.size());
    const std::size_t quote = rest.find('"');
    if (quote == std::string_view::npos)
        return false;
    rest = rest.substr(quote + 1);
    value = std::string(rest.substr(0, rest.find('"')));
    return true;
}

} // namespace

// Walks the lines once, with section telling how the current line is read. The lines should hold a
// single record, as letters from a later ORIGIN would be appended to the same data.
std::unique_ptr<TSequence> TSequenceFactory::ReadGenBank(std::span<const std::string> lines) const {
    static constexpr std::array<std::string_view, 11> DefinitionEnds = {
        "ACCESSION", "VERSION", "KEYWORDS", "SOURCE", "ORGANISM", "AUTHORS",
        "TITLE",     "JOURNAL", "PUBMED",   "REMARK", "REFERENCE"};
    static constexpr std::array<std::string_view, 4> SubspeciesQualifiers = {
        "/sub_species=", "/cultivar=", "/variety=", "/serovar="};
    static constexpr std::array<std::string_view, 5> StrainQualifiers = {
        "/strain=", "/ecotype=", "/pop_variant=", "/specimen_voucher=", "/isolate="};
    static constexpr std::array<std::string_view, 3> GeneQualifiers = {"/gene=", "/locus_tag",
                                                                       "/product"};
    static constexpr std::array<std::string_view, 2> AlleleQualifiers = {"/allele=", "/haplotype="};

    auto seq = std::make_unique<TSequence>();
    std::string data;
    enum { None, Definition, Features, Origin } section = None;
    std::string feature;
    auto anyQualifier = [](std::string_view line, std::span<const std::string_view> qualifiers,
                           std::string& field) {
        // Every qualifier is tried, so when several match, the later match replaces the earlier
        // one, both within the array and from line to line.
        for (const auto q : qualifiers)
            QualifierValue(line, q, field);
    };

    for (const auto& line : lines) {
        if (section == Origin) {
            if (StartsWith(line, "//")) {
                section = None;
                continue;
            }
            // Drops the position numbers and the blanks between blocks: "61 acgta cctga" adds
            // "ACGTACCTGA".
            for (const char c : line)
                if (c != ' ' && !std::isdigit(static_cast<unsigned char>(c)))
                    data.push_back(UpperChar(c, crLocale));
            continue;
        }
        if (section == Definition) {
            const bool ends =
                std::any_of(DefinitionEnds.begin(), DefinitionEnds.end(),
                            [&line](std::string_view word) { return StartsWith(line, word); });
            if (!ends) {
                seq->SeqName += Concat({" ", TrimmedView(line)});
                continue;
            }
            // No continue here: the keyword that ends the definition is itself handled below.
            // Otherwise the ACCESSION line right after it would be lost.
            section = None;
        }
        // Only indented lines belong to the feature table; a line starting in the first column
        // ends it and is matched against the keywords below.
        if (section == Features && !line.empty() && line.front() == ' ') {
            const std::string_view text = TrimmedView(line);
            if (!text.empty() && text.front() != '/') {
                // A line that doesn't begin with '/' names a feature: "source 1..500" sets
                // "source", which decides how the qualifiers after it are read.
                feature = std::string(text.substr(0, text.find(' ')));
            } else if (feature == "source") {
                QualifierValue(text, "/organism=", seq->Organism);
                anyQualifier(text, SubspeciesQualifiers, seq->Subspecies);
                anyQualifier(text, StrainQualifiers, seq->Strain);
                QualifierValue(text, "/host=", seq->Host);
                QualifierValue(text, "/serotype=", seq->Serotype);
            } else if (feature == "gene" || feature == "mRNA" || feature == "misc_feature") {
                anyQualifier(text, GeneQualifiers, seq->Gene);
                anyQualifier(text, AlleleQualifiers, seq->Allele);
            }
            continue;
        }
        section = None;
        if (StartsWith(line, "DEFINITION")) {
            seq->SeqName = FromColumn11(line);
            section = Definition;
        } else if (StartsWith(line, "VERSION")) {
            // Only the digits right after "GI:" are taken; without that mark GI keeps its initial
            // value.
            const std::size_t gi = line.find("GI:");
            if (gi != std::string::npos) {
                std::size_t e = gi + 3;
                while (e < line.size() && std::isdigit(static_cast<unsigned char>(line[e])))
                    ++e;
                seq->GI = line.substr(gi + 3, e - gi - 3);
            }
        } else if (StartsWith(line, "ACCESSION")) {
            seq->Accession = FromColumn11(line);
        } else if (StartsWith(line, "FEATURES")) {
            section = Features;
            feature.clear();
        } else if (StartsWith(line, "ORIGIN")) {
            section = Origin;
        }
    }
    seq->SetSeqData(std::move(data));
    return seq;
}

TSnTokenCode TSequenceFactory::GuessDataType(std::string_view text) const {
    // Judges by the first 500 characters at most. Gaps and ambiguity letters such as N count
    // towards the length but not as nucleotides.
    const std::string_view head = text.substr(0, std::min<std::size_t>(500, text.size()));
    const auto nucs = std::count_if(head.begin(), head.end(), [](char c) {
        const char u = UpperChar(c, crLocale);
        return u == 'A' || u == 'C' || u == 'G' || u == 'T' || u == 'U';
    });
    // Fewer than 90 % nucleotide letters: protein.
    return 10 * static_cast<std::size_t>(nucs) < 9 * head.size() ? snProtein : snNucleotide;
}

} // namespace zelk
