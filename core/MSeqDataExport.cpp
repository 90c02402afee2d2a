// Export of the sequence data set in the text data format, NEXUS, PHYLIP,
// FASTA and as table rows, and the minimal NEXUS file of the codon-selection
// run.
#include "core/MSeqDataExport.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ExcelWrite.h"
#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MPleaseWait.h"
#include "core/MSeqDataStats.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

// CleanLabel turns these into "_" for the taxa and characters blocks. Unlike NexusPunctuation, the
// set lacks "+" and "-", so a label such as "A-1" keeps its hyphen there and is quoted instead.
constexpr std::string_view NexusBlockReplaced = "(){}[]/\\,;:=*\"'`<>^";
// A NEXUS label holding one of these (or a blank or control character) is
// written in single quotes; a reader would otherwise split it.
constexpr std::string_view NexusPunctuation = "()[]{}/\\,;:=*'\"`+-<>^";
// The PHYLIP name field.
constexpr std::int32_t PhylipNameWidth = 10;

// Replaces byte for byte, so the length stays the same and widths measured on the result hold for
// the written text. Tabs are left as they are.
std::string Underscored(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

// Counts decimal digits: 1200 gives 4. A negative number counts as 0 and gives 1, so the result is
// at least 1.
std::int32_t Digits(std::int64_t n) {
    return static_cast<std::int32_t>(std::to_string(std::max<std::int64_t>(n, 0)).size());
}

bool NeedsNexusQuotes(std::string_view label) {
    return std::any_of(label.begin(), label.end(), [](char c) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters, would be
        // negative and pass for control characters.
        return static_cast<unsigned char>(c) <= ' ' ||
               NexusPunctuation.find(c) != std::string_view::npos;
    });
}

// A title or description goes into a NEXUS comment, which ends at the first "]".
void CheckNexusCommentText(const std::string& what, const std::string& text) {
    if (text.find_first_of("[]\r\n") != std::string::npos)
        throw Exception("The " + what + " \"" + text +
                        "\" cannot be exported to NEXUS: it may not contain \"[\", \"]\" or a "
                        "line break.");
}

// Written names as a format compares them: NEXUS as SameText does (ASCII
// letters in either case), the others byte for byte.
struct TNameHash {
    // Has to equal the Fold of the TNameEqual used in the same map. If only the comparison ignored
    // case, "Abc" and "ABC" would hash apart and the clash would go unnoticed.
    bool Fold = false;
    std::size_t operator()(std::string_view name) const {
        std::uint64_t h = 14695981039346656037u; // FNV-1a
        for (const char c : name) {
            h ^= static_cast<unsigned char>(Fold ? LowerChar(c) : c);
            h *= 1099511628211u;
        }
        return static_cast<std::size_t>(h);
    }
};

struct TNameEqual {
    bool Fold = false;
    bool operator()(std::string_view a, std::string_view b) const {
        return Fold ? SameText(a, b) : a == b;
    }
};

// The sink of the vector form: one string per line.
class TLineListSink : public TSeqExportSink {
public:
    // Keeps a reference, so the vector has to outlive the sink.
    explicit TLineListSink(std::vector<std::string>& lines) : Lines(lines) {}
    void Line(std::string_view line) override { Lines.emplace_back(line); }

private:
    std::vector<std::string>& Lines;
};

// The sink of the file form: lines and their line ends into the stream, once
// the file is open, a chunk at a time.
class TStreamSink : public TSeqExportSink {
public:
    // Has to be set before the first Flush. It starts as null because the exporter is built and
    // its options are checked before the output file is opened.
    std::ostream* Out = nullptr;
    void Line(std::string_view line) override {
        // The text is copied at once, since the view may point into the exporter's Buffer, which
        // is cleared for the next line.
        Chunk.append(line);
        Chunk += '\n';
        if (Chunk.size() >= ChunkSize)
            Flush();
    }
    // Line calls this for full chunks only. Whoever owns the sink has to call it once more at the
    // end, or the last lines, up to 256 KB of them, stay in Chunk.
    void Flush() {
        Out->write(Chunk.data(), static_cast<std::streamsize>(Chunk.size()));
        Chunk.clear();
    }

private:
    static constexpr std::size_t ChunkSize = 256 * 1024;
    std::string Chunk;
};

// One export: the options, the data and the working state. The sequence
// formats go line by line to the sink, straight from the rows; the table
// formats build the table and hand over its rows at the end.
class TSeqExporter {
public:
    // Options and view are copied, but data and sink are held by reference and have to outlive the
    // exporter. Prepare must run before Write, which relies on the spans, taxa and labels gathered
    // there.
    TSeqExporter(const TD_InputSeqData& data, const TSeqExportOptions& o, const TSeqExportView& v,
                 TSeqExportSink& sink)
        : Table("Sequence Data"), D(data), O(o), V(v), Sink(sink) {}

    // Validates the options and gathers sites and taxa; raises before
    // anything is written.
    void Prepare();
    // Writes the export; for the workbook, to the file name.
    void Write(const std::string& fileName);

private:
    // One line of sites: positions First .. End in Sites, all of one domain.
    struct TSpan {
        // First and End index Sites, SiteDomain and ThirdPosition, not the columns of the data;
        // Sites[k] gives the column. End is exclusive, so End - First is the number of sites on
        // the line.
        std::size_t First = 0;
        std::size_t End = 0;
        bool Contiguous = false; // Sites[First..End) are neighbouring sites
    };

    bool IsNexus() const { return O.FormatNexusBlocks || O.FormatNexusData; }
    bool IsTable() const { return O.FormatWorkbook || O.FormatCsv; }
    bool AnyLabel() const { return AddLabel[0] || AddLabel[1] || AddLabel[2]; }
    bool IsSiteIncluded(std::int32_t s) const;
    std::string LabelSuffix(std::size_t t) const;
    std::string CleanLabel(std::size_t t) const;
    // The label fitted to the name width, quoted where NEXUS needs it.
    void PrepareLabels();
    void CheckNames() const;
    void AddLabelCells(std::size_t t);
    // Yields the taxon's whole row, amino acids when the data are translated. It is indexed by the
    // site number in the data set, not by the position in Sites.
    const char* Row(std::size_t t) const {
        return static_cast<const char*>(D.IsTranslated() ? Taxa[t]->AminoData : Taxa[t]->Data);
    }
    // Appends the sites of span as written for taxon t (blanks included).
    void AppendSites(std::string& out, std::size_t t, const TSpan& span);
    void AppendSpaced(std::string& out, const char* chars, const TSpan& span) const;
    // Table formats drop their text lines here, which lets Header, Blocks and the domain methods
    // serve both kinds of output. Their content goes through Table instead.
    void Emit(std::string_view line) {
        if (!IsTable())
            Sink.Line(line);
    }
    void Progress(std::int64_t done, std::int64_t total) {
        // The product is formed in 64 bits, so large site counts do not overflow; done 30 of 1200
        // gives 2. A total of 0 is taken as 1 to avoid dividing by zero.
        const auto percent =
            static_cast<std::int32_t>(done * 100 / std::max<std::int64_t>(total, 1));
        if (percent != Wait.PercentDone())
            Wait.SetPercentDone(percent);
    }
    void DomainEnd();
    void DomainStart(const TDomainInfo& d);
    void SiteNumberLines(const TSpan& span);
    void LabelLine(const TSpan& span);
    void Header();
    void Blocks();
    void Records();

    TExcelWrite Table;
    TPleaseWait Wait;
    const TD_InputSeqData& D;
    const TSeqExportOptions O;
    const TSeqExportView V;
    TSeqExportSink& Sink;
    // Filled in ascending order without repeats; the test for contiguous spans depends on that.
    std::vector<std::int32_t> Sites;            // included sites, 0-based
    // Null for a site outside any domain. The pointers refer to the data set's own domain objects
    // and are compared by address.
    std::vector<const TDomainInfo*> SiteDomain; // per included site
    std::vector<std::uint8_t> ThirdPosition;    // per included site
    std::vector<TSpan> Spans;                   // the lines of sites, in order
    std::vector<const TOtuInfo*> Taxa;
    // Zero-based and counted before unused taxa are skipped, so the numbers can have gaps. With
    // TaxonNumbersAsNames they give names such as TX0 and TX2.
    std::vector<std::int32_t> TaxonNumbers; // position in the list of taxa in use
    std::vector<std::string> Written;       // per taxon: the label before padding and quotes
    std::vector<std::string> Padded;        // per taxon: the label as written
    std::string Buffer;                     // the line being made
    bool Interleaved = false;
    bool AddLabel[3] = {false, false, false};
    // Counted in bytes without quotes. It stays 0 for the tables, whose cells take the full name
    // directly from the taxon.
    std::int32_t NameWidth = 0;
    std::size_t QuoteRoom = 0; // what quotes add to the widest NEXUS label
    // Characters between blanks in the text format: 3 inside a coding domain, 10 elsewhere.
    // DomainStart and Blocks change it along the way.
    std::int32_t BlockSize = 10;
    std::int32_t SiteNumberWidth = 1;
    std::int32_t SitesPerLine = 1;
    // The domain whose start mark was written last, or null. Comparing it with the next span's
    // domain decides whether a mark is due.
    const TDomainInfo* OpenDomain = nullptr;
};

bool TSeqExporter::IsSiteIncluded(std::int32_t s) const {
    if (!D.IsSiteInUse(s))
        return false;
    // A site goes as soon as one chosen codon filter matches one of its attributes. The four codon
    // options have no effect unless FilterCodonPositions is on.
    if (O.FilterCodonPositions) {
        if ((O.Skip1stPositions && D.SiteHasAttr(s, zlk1stBase)) ||
            (O.Skip2ndPositions && D.SiteHasAttr(s, zlk2ndBase)) ||
            (O.Skip3rdPositions && D.SiteHasAttr(s, zlk3rdBase)) ||
            (O.SkipNoncodingSites && D.SiteHasAttr(s, zlk0thBase)))
            return false;
    }
    if ((O.SkipGapSites && D.SiteHasAttr(s, zlkGap)) ||
        (O.SkipMissingSites && D.SiteHasAttr(s, zlkMissing)))
        return false;
    // Both options on or both off mean no choice by highlighting, so the site stays.
    if (O.HighlightedSitesOnly == O.UnhighlightedSitesOnly)
        return true;
    // Without a highlight attribute no site counts as marked: the highlighted-only option then
    // drops them all, and Prepare raises for an empty selection, while unhighlighted-only keeps
    // them all.
    const bool marked = V.HighlightedAttr != zlkNone && D.SiteHasAttr(s, V.HighlightedAttr);
    return O.HighlightedSitesOnly ? marked : !marked;
}

std::string TSeqExporter::LabelSuffix(std::size_t t) const {
    if (!AnyLabel())
        return {};
    const TOtuInfo& otu = *Taxa[t];
    // In the text format "." and "|" would split a label string.
    const auto part = [this](bool add, const std::string& text) {
        // Other formats take the text unchanged; only the text format needs the cleaning below.
        if (!add || !O.FormatZelk)
            return add ? text : std::string();
        std::string clean = TextDataName(text);
        std::replace(clean.begin(), clean.end(), '.', '_');
        std::replace(clean.begin(), clean.end(), '|', '_');
        return clean;
    };
    const std::string gp = part(AddLabel[0], otu.GpName);
    const std::string sp = part(AddLabel[1], otu.SpName);
    const std::string pop = part(AddLabel[2], otu.PopName);
    if (gp.empty() && sp.empty() && pop.empty())
        return {};
    // Empty parts keep their separators so that the position tells which part is meant: group A
    // alone gives "_{A}", species S alone "_{|S}", and group A with population P "_{A||P}".
    return "_{" + gp + ((!sp.empty() || !pop.empty()) ? "|" : "") + sp + (!pop.empty() ? "|" : "") +
           pop + "}";
}

// The label as written, before it is fitted to the name width.
std::string TSeqExporter::CleanLabel(std::size_t t) const {
    std::string name =
        O.TaxonNumbersAsNames ? "TX" + std::to_string(TaxonNumbers[t]) : Taxa[t]->Name;
    // The text reader takes only some characters in a name (and "_" as a blank).
    if (O.FormatZelk)
        name = TextDataName(name);
    // Trimming comes first, so blanks at the ends vanish instead of turning into "_".
    name = Underscored(Trim(name + LabelSuffix(t)));
    // Different names can become equal here: "A(1)" and "A[1]" both turn into "A_1_". CheckNames
    // looks at the result and refuses such a pair.
    if (O.FormatNexusBlocks)
        for (char& c : name)
            if (NexusBlockReplaced.find(c) != std::string_view::npos)
                c = '_';
    return name;
}

void TSeqExporter::PrepareLabels() {
    Written.clear();
    Padded.clear();
    std::vector<std::size_t> quoted(Taxa.size(), 0); // what quotes add to each label
    const auto width = static_cast<std::size_t>(NameWidth);
    for (std::size_t t = 0; t < Taxa.size(); ++t) {
        const std::string name = CleanLabel(t);
        // Written keeps the shortened name without padding or quotes, because CheckNames must
        // compare what a reader will see as the name, not the original.
        std::string written = name.substr(0, std::min(name.size(), width));
        std::string padded;
        if (name.size() < width)
            padded = name + Blanks(NameWidth - 1 - static_cast<std::int32_t>(name.size())) + " ";
        else if (name.size() == width)
            padded = name;
        else
            padded = written + " ";
        // Makes the PHYLIP field 11 bytes in all cases: a short name is padded to 10 and gets one
        // more blank, "Chimpanzee" fills 10 and gets one, and a longer name was cut to 10 with a
        // blank already added.
        if (O.FormatPhylip && padded.size() == width)
            padded += ' '; // a name that fills the field is still followed by a blank
        if (IsNexus() && NeedsNexusQuotes(written)) {
            const std::string q = SingleQuoted(written);
            quoted[t] = q.size() - written.size();
            // Only the name goes inside the quotes. The padding is put back behind them, as blanks
            // inside would become part of the label.
            padded = q + padded.substr(written.size());
        }
        Written.push_back(std::move(written));
        Padded.push_back(std::move(padded));
    }
    // The labels line up: each takes the room of the widest quoting.
    QuoteRoom = *std::max_element(quoted.begin(), quoted.end());
    for (std::size_t t = 0; t < Taxa.size(); ++t)
        Padded[t].append(QuoteRoom - quoted[t], ' ');
}

void TSeqExporter::AddLabelCells(std::size_t t) {
    // Tables get the full name, neither cut nor cleaned.
    Table.Add(O.TaxonNumbersAsNames ? "TX" + std::to_string(TaxonNumbers[t]) : Taxa[t]->Name);
    // Once a label option is on, each taxon gets exactly one cell here. A missing group leaves a
    // blank cell rather than none, or the site cells of that row would shift to the left.
    if (AnyLabel())
        Table.Add(AddLabel[0] && !Taxa[t]->GpName.empty() ? Taxa[t]->GpName : std::string(" "));
}

// The array chars starts at the span's first site, while k runs over Sites because ThirdPosition
// is indexed that way. Site numbers, labels and sequences pass through the same spacing, which
// keeps their columns under each other.
void TSeqExporter::AppendSpaced(std::string& out, const char* chars, const TSpan& span) const {
    std::int32_t count = 0;
    for (std::size_t k = span.First; k < span.End; ++k) {
        out += chars[k - span.First];
        ++count;
        if (O.FormatPhylip) {
            // Counted from the start of the line, so 25 sites come out as 10, 10 and 5 with a
            // blank after each full ten.
            if ((k - span.First + 1) % 10 == 0)
                out += ' ';
            continue;
        }
        // Blanks inside a sequence would become part of it in FASTA and NEXUS.
        if (O.FormatFasta || IsNexus())
            continue;
        // A third position closes the group even when it is short. If filters removed the first
        // base of a codon, the two left stand alone and the next codon still starts a fresh group;
        // counting by threes alone would drift out of step.
        if ((O.IsCoding && ThirdPosition[k]) || count >= BlockSize) {
            out += ' ';
            count = 0;
        }
    }
}

void TSeqExporter::AppendSites(std::string& out, std::size_t t, const TSpan& span) {
    const char* own = Row(t);
    // The first taxon is the reference for the identical symbol and is written in full. FASTA also
    // writes all sites in full.
    const bool plain = t == 0 || O.FormatFasta || !V.ShowIdenticalSymbol;
    const std::size_t n = span.End - span.First;
    const bool unspaced = O.FormatFasta || IsNexus();
    // Neighbouring sites are copied straight from the row. Tables cannot take this way because
    // each site needs its own cell, and the text format falls through to the loop because its
    // spacing depends on codons and domains.
    if (plain && span.Contiguous && !IsTable()) {
        const char* from = own + Sites[span.First];
        if (unspaced) {
            out.append(from, n);
            return;
        }
        if (O.FormatPhylip) {
            // Gives the same spacing as AppendSpaced: 25 sites are copied as 10, 10 and 5, and
            // only the full tens are followed by a blank.
            for (std::size_t k = 0; k < n; k += 10) {
                out.append(from + k, std::min<std::size_t>(10, n - k));
                if (k + 10 <= n)
                    out += ' ';
            }
            return;
        }
    }
    const char* ref = Row(0);
    const char gap = UpperChar(D.GapSym);
    const char miss = UpperChar(D.MissSym);
    std::string chars(n, ' ');
    for (std::size_t k = 0; k < n; ++k) {
        const auto s = static_cast<std::size_t>(Sites[span.First + k]);
        char c = own[s];
        if (!plain) {
            const char r = ref[s];
            const char ru = UpperChar(r);
            // A site where the reference has a gap or missing symbol is written as it is, even
            // when both rows agree. With "." as the symbol, reference "A-G" and row "A-T" give
            // ".-T". The comparison is exact, so "a" against "A" stays written out.
            if (ru != gap && ru != miss && r == c)
                c = D.IdenSym;
        }
        chars[k] = c;
        if (IsTable())
            Table.Add(std::string(1, c));
    }
    if (unspaced)
        out += chars;
    else
        AppendSpaced(out, chars.data(), span);
}

// Needs an open domain, since the pointer is dereferenced at once; the callers test it first.
// Going straight from one domain to another writes only the new start mark, not an end mark.
void TSeqExporter::DomainEnd() {
    const std::string cmd = "!domain=" + Underscored(OpenDomain->Name) + " property=domainend;";
    if (O.FormatZelk)
        Emit(cmd);
    else if (IsNexus())
        Emit("[" + cmd + "]");
    if (IsTable()) {
        Table.Add(std::string("domain"));
        Table.Add(Underscored(OpenDomain->Name));
        Table.Add(std::string("Property"));
        Table.Add(std::string("domainend"));
        Table.WriteLine();
    }
    OpenDomain = nullptr;
}

void TSeqExporter::DomainStart(const TDomainInfo& d) {
    // Both the domain and the export have to be coding. Otherwise the mark leaves out the codon
    // start, and the sites are grouped by tens.
    const bool coding = d.IsCoding && O.IsCoding;
    std::string cmd = "!Domain=" + Underscored(d.Name);
    if (!d.GeneName.empty())
        cmd += " Gene=" + Underscored(d.GeneName);
    // CodonStart is stored from 0 and written from 1, so a stored 0 appears as CodonStart=1.
    if (coding)
        cmd += " property=Coding CodonStart=" + std::to_string(d.CodonStart + 1);
    cmd += ";";
    BlockSize = coding ? 3 : 10;
    if (O.FormatZelk)
        Emit(cmd);
    else if (IsNexus())
        Emit("[" + cmd + "]");
    if (IsTable()) {
        Table.Add("Domain: " + d.Name + "  ");
        if (!d.GeneName.empty())
            Table.Add("Gene: " + d.GeneName + "  ");
        if (coding)
            Table.Add("Coding Codon Start: " + std::to_string(d.CodonStart + 1));
        Table.WriteLine();
    }
    // Keeps the address for comparison with later spans, so d has to be the data set's own object
    // and not a copy.
    OpenDomain = &d;
}

void TSeqExporter::CheckNames() const {
    // Table names are written in full and Written was cut to width 0, so a comparison would report
    // every pair as equal.
    if (IsTable())
        return;
    const TNameHash hash{IsNexus()};
    const TNameEqual equal{IsNexus()};
    // The keys are views into Written, which must not change while the map exists.
    std::unordered_map<std::string_view, std::size_t, TNameHash, TNameEqual> first(Written.size(),
                                                                                   hash, equal);
    // The pair named: the first taxon that has a namesake after it, and the
    // first of those namesakes.
    std::size_t a = Written.size();
    std::size_t b = 0;
    for (std::size_t t = 0; t < Written.size(); ++t) {
        // For a repeated name emplace inserts nothing and returns the entry of the first taxon
        // that has it.
        const auto [at, added] = first.emplace(Written[t], t);
        // For names X, Y, Y, X the pair is first 1 and 2, then 0 and 3, because 0 is the earlier
        // first taxon. A further X fails the strict comparison, so b stays at the first namesake.
        if (!added && at->second < a) {
            a = at->second;
            b = t;
        }
    }
    if (a < Written.size())
        throw Exception("The taxa \"" + Taxa[a]->Name + "\" and \"" + Taxa[b]->Name +
                        "\" would both be written as \"" + Written[a] +
                        "\" in this format; rename one of them before exporting.");
}

void TSeqExporter::Header() {
    const auto nseqs = static_cast<std::int32_t>(Taxa.size());
    const auto nsites = static_cast<std::int32_t>(Sites.size());
    const std::string dataType = O.IsNucData ? "Nucleotide" : "Protein";
    // Shared by both NEXUS forms. It uses the Interleaved settled in Prepare, not the option,
    // because the matrix is laid out by the former.
    const std::string format = std::string("   format missing=") + D.MissSym + " gap=" + D.GapSym +
                               " matchchar=" + D.IdenSym +
                               (O.IsNucData ? " datatype=nucleotide" : " datatype=protein") +
                               (Interleaved ? " interleave=yes" : "") + ";";
    // FASTA and CSV match none of the branches below and so get no header.
    if (O.FormatZelk) {
        Emit("#ZELK");
        Emit("!Title " + O.Title + ";");
        if (!O.Description.empty())
            Emit("!Description " + O.Description + ";");
        Emit("!Format");
        std::string line = "   DataType=" + dataType;
        if (O.IsCoding)
            line += " CodeTable=" + Trim(Underscored(D.CodeTableName));
        Emit(line);
        Emit("   NSeqs=" + std::to_string(nseqs) + " NSites=" + std::to_string(nsites));
        Emit(std::string("   Identical=") + D.IdenSym + " Missing=" + D.MissSym +
             " Indel=" + D.GapSym + ";");
        Emit("");
    } else if (IsNexus()) {
        Emit("#NEXUS");
        Emit("[ Title " + O.Title + "]");
        if (!O.Description.empty())
            Emit("[Description " + O.Description + "]");
        if (O.FormatNexusBlocks) {
            Emit("begin taxa;");
            Emit("   dimensions ntax= " + std::to_string(nseqs) + ";");
            Emit("   taxlabels");
            // Padded labels carry the same quoting and shortening as the matrix rows, so a reader
            // can match the two.
            for (std::size_t t = 0; t < Taxa.size(); ++t)
                Emit("      " + Padded[t]);
            Emit(";");
            Emit("end;");
            Emit("begin characters;");
            Emit("   dimensions nchar= " + std::to_string(nsites) + ";");
            Emit(format);
            Emit("   matrix");
        } else {
            Emit("begin data;");
            Emit("   dimensions ntax=" + std::to_string(nseqs) +
                 " nchar=" + std::to_string(nsites) + ";");
            Emit(format);
            Emit("   matrix");
        }
    } else if (O.FormatPhylip) {
        Emit(std::to_string(nseqs) + " " + std::to_string(nsites));
    } else if (O.FormatWorkbook) {
        Table.AddPair(std::string("Title"), O.Title);
        if (!O.Description.empty())
            Table.AddPair(std::string("Description"), O.Description);
        Table.AddPair(std::string("Format"), std::string());
        Table.AddPair(std::string("DataType"), dataType);
        if (O.IsCoding)
            Table.AddPair(std::string("CodeTable"), D.CodeTableName);
        Table.AddPair(std::string("Number Sequences"), nseqs);
        Table.AddPair(std::string("Number Sites"), nsites);
        Table.AddPair(std::string("Identical"), std::string(1, D.IdenSym));
        Table.AddPair(std::string("Missing"), std::string(1, D.MissSym));
        Table.AddPair(std::string("Indel"), std::string(1, D.GapSym));
    }
}

// Writes the site numbers downwards, one line per digit place. With width 3, sites 123 and 124
// give the lines "11", "22" and "34" before spacing, each digit above its own column.
void TSeqExporter::SiteNumberLines(const TSpan& span) {
    std::vector<char> digits(span.End - span.First);
    for (std::int32_t k = 0; k < SiteNumberWidth; ++k) {
        if (IsTable()) {
            // Leaves the name cell empty, and the label cell too when there is one, so that the
            // digits start in the column of the first site as the sequence rows do.
            Table.Add(std::string());
            if (AnyLabel())
                Table.Add(std::string());
        }
        for (std::size_t q = span.First; q < span.End; ++q) {
            const std::string number = IntToStrWidth(Sites[q] + 1, SiteNumberWidth);
            digits[q - span.First] = number[static_cast<std::size_t>(k)];
            if (IsTable())
                Table.Add(std::string(1, digits[q - span.First]));
        }
        if (IsTable())
            Table.WriteLine();
        // NEXUS: the "[" takes the place of the blank after the labels.
        std::string line =
            IsNexus() ? Blanks(NameWidth) + std::string(QuoteRoom, ' ') : Blanks(NameWidth + 1);
        // The margin matches the sequence lines: in the text format "#", the name and a blank take
        // NameWidth + 2 characters, as do "[" and NameWidth + 1 blanks.
        AppendSpaced(line, digits.data(), span);
        // A digit place that is blank for all sites on the line gives no text line.
        if (!Trim(line).empty())
            Emit("[" + line + "]");
    }
}

void TSeqExporter::LabelLine(const TSpan& span) {
    std::vector<char> labels;
    for (std::size_t q = span.First; q < span.End; ++q) {
        labels.push_back(D.GetSiteLabel(Sites[q]));
        if (IsTable())
            Table.Add(std::string(1, labels.back()));
    }
    if (IsTable())
        Table.WriteLine();
    // "!Label" has 6 characters, so NameWidth - 4 blanks bring the line to NameWidth + 2, the
    // width of "#", the name and a blank. For width 8 that is 6 + 4 = 10. Names shorter than 4
    // would give a negative count, hence the lower limit of 0.
    std::string line = "!Label" + Blanks(std::max(NameWidth - 4, 0));
    AppendSpaced(line, labels.data(), span);
    Emit(line + ";");
}

// Blocks of all taxa: one line each per block when interleaved, else (the
// text format and the tables) one block per run of sites of one domain.
void TSeqExporter::Blocks() {
    const bool anyLabel = D.DomainMarks && D.DomainMarks->NoOfLabelledSites() > 0;
    bool firstBlock = true;
    for (std::size_t k = 0; k < Spans.size();) {
        // Spans do not cross a domain border, so the first site speaks for the whole line.
        const TDomainInfo* d = SiteDomain[Spans[k].First];
        std::size_t blockEnd = k + 1;
        // Without interleaving, neighbouring spans of the same domain join into one block, and
        // each taxon writes all their lines before the next taxon starts.
        if (!Interleaved)
            while (blockEnd < Spans.size() && SiteDomain[Spans[blockEnd].First] == d)
                ++blockEnd;
        Progress(Sites[Spans[k].First], D.NoOfSites);
        // The end mark goes out before the blank line, so it closes the previous block rather than
        // heading the new one. BlockSize then returns to 10 for sites outside domains.
        if (!d && OpenDomain)
            DomainEnd();
        // PHYLIP readers take the line after the header as the first taxon's.
        if (!O.FormatFasta && !(O.FormatPhylip && firstBlock))
            Emit("");
        if (!d)
            BlockSize = 10;
        else if (d != OpenDomain)
            DomainStart(*d);

        const TSpan& first = Spans[k];
        for (std::size_t t = 0; t < Taxa.size(); ++t) {
            // Printed once per block, above the first taxon.
            if (t == 0 && O.SiteNumberHeader && Interleaved)
                SiteNumberLines(first);
            Buffer.clear();
            if (O.FormatZelk)
                Buffer += '#';
            // Later PHYLIP blocks carry no names. The 11 blanks equal the width of a padded name,
            // which keeps the sites in the same columns as in the first block.
            if (O.FormatPhylip && Interleaved && !firstBlock) {
                Buffer += Blanks(PhylipNameWidth + 1);
            } else {
                Buffer += Padded[t];
                if (IsTable())
                    AddLabelCells(t);
            }
            // The name stands on its own line here, followed by one line for each span of the
            // block.
            if (!Interleaved) {
                Emit(Buffer);
                if (IsTable())
                    Table.WriteLine();
                for (std::size_t q = k; q < blockEnd; ++q) {
                    Buffer.clear();
                    AppendSites(Buffer, t, Spans[q]);
                    Emit(Buffer);
                    if (IsTable())
                        Table.WriteLine();
                }
            } else {
                if (O.FormatZelk || IsNexus())
                    Buffer += ' ';
                AppendSites(Buffer, t, first);
                // PHYLIP has no comments, so a bracketed number would be read as sequence.
                if (O.SiteNumbersAtLineEnd && !O.FormatPhylip) {
                    // The number is the last site's position in the whole data set, counted from
                    // 1, not the count of sites exported so far.
                    const std::string end =
                        " [" + IntToStrWidth(Sites[first.End - 1] + 1, SiteNumberWidth) + "]";
                    Buffer += end;
                    if (IsTable())
                        Table.Add(end);
                }
                Emit(Buffer);
                if (IsTable())
                    Table.WriteLine();
            }
        }
        if ((O.FormatZelk || O.FormatWorkbook) && anyLabel)
            LabelLine(first);
        k = blockEnd;
        firstBlock = false;
    }
}

// One record per taxon holding all its sites in order (FASTA, sequential
// PHYLIP, NEXUS not interleaved); NEXUS marks the domains inside each record.
void TSeqExporter::Records() {
    if (!O.FormatFasta && !O.FormatPhylip)
        Emit("");
    for (std::size_t t = 0; t < Taxa.size(); ++t) {
        Progress(static_cast<std::int64_t>(t), static_cast<std::int64_t>(Taxa.size()));
        Buffer.clear();
        if (O.FormatFasta) {
            Buffer += '>';
            // Only the padding goes; CheckNames has already compared the name that remains.
            Buffer += Trim(Padded[t]); // blanks after ">" would join the name
        } else {
            Buffer += Padded[t];
        }
        Emit(Buffer);
        // Each record repeats the domain marks from its start. Without the reset, a taxon
        // beginning in the domain that ended the previous record would lack its first mark.
        OpenDomain = nullptr;
        for (const TSpan& span : Spans) {
            const TDomainInfo* d = SiteDomain[span.First];
            if (IsNexus()) {
                if (!d && OpenDomain)
                    DomainEnd();
                else if (d && d != OpenDomain)
                    DomainStart(*d);
            }
            Buffer.clear();
            AppendSites(Buffer, t, span);
            Emit(Buffer);
        }
    }
}

void TSeqExporter::Prepare() {
    SitesPerLine = O.SitesPerLine;
    if (O.IsCoding) {
        // Rounds down to whole codons, so lines can break between them: 50 becomes 48. A width of
        // 2 becomes 0 and is refused.
        SitesPerLine -= SitesPerLine % 3;
        if (SitesPerLine < 3)
            throw Exception("Coding data need at least 3 sites per line (one codon); " +
                            std::to_string(O.SitesPerLine) + " was given.");
    } else if (SitesPerLine < 1) {
        throw Exception("At least 1 site per line is needed; " + std::to_string(O.SitesPerLine) +
                        " was given.");
    }
    if (O.FormatZelk) {
        CheckTitleReadsBack(O.Title);
        // In this format ";" ends a command, "!" starts one and "#" starts a taxon line, so each
        // of them would cut the description short or begin something else.
        if (!O.Description.empty() && O.Description.find_first_of(";!#\r\n") != std::string::npos)
            throw Exception("The description cannot be exported: it may not contain \";\", "
                            "\"!\", \"#\" or a line break.");
    }
    if (IsNexus()) {
        CheckNexusCommentText("title", O.Title);
        CheckNexusCommentText("description", O.Description);
    }

    // The site list comes first, since the domains, third positions and spans below are built from
    // it in parallel.
    for (std::int32_t s = 0; s < D.NoOfSites; ++s)
        if (IsSiteIncluded(s))
            Sites.push_back(s);
    if (Sites.empty())
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Error: There are 0 selected sites in the currently chosen data "
                          "subset.\r\nIf there is data then check your export settings for "
                          "excluding gaps and ambiguous data.  This may cause there to be no "
                          "valid sites.",
                          true);
    SiteDomain.reserve(Sites.size());
    ThirdPosition.reserve(Sites.size());
    for (const std::int32_t s : Sites) {
        SiteDomain.push_back(D.GetDomainOfSite(s));
        ThirdPosition.push_back(O.IsCoding && D.SiteHasAttr(s, zlk3rdBase) ? 1 : 0);
    }
    // A line ends at SitesPerLine sites, at the last site or before another domain.
    for (std::size_t p = 0; p < Sites.size();) {
        std::size_t end = p;
        // The second site width limit and the domain test both end a line: with 10 sites per line,
        // 14 sites of one domain followed by 5 of another give lines of 10, 4 and 5. At least one
        // site is taken each time, so the loop moves on.
        while (end < Sites.size() && static_cast<std::int32_t>(end - p) < SitesPerLine &&
               SiteDomain[end] == SiteDomain[p])
            ++end;
        Spans.push_back(
            {p, end, Sites[end - 1] - Sites[p] == static_cast<std::int32_t>(end - 1 - p)});
        p = end;
    }

    // If either list is missing, no taxon is gathered and the check below raises.
    if (D.UsedOtuList && D.OtuInfos)
        for (std::int32_t i = 0; i < D.UsedOtuList->Count(); ++i) {
            const TOtuInfo* otu = D.OtuInfos->Otu(D.UsedOtuList->Items(i));
            if (otu && otu->IsUsed) {
                Taxa.push_back(otu);
                TaxonNumbers.push_back(i);
            }
        }
    if (Taxa.empty())
        throw Exception("There are no taxa in use to export.");
    // Measured on the whole data set, because the numbers printed are positions in it and can
    // exceed the count of included sites.
    SiteNumberWidth = Digits(D.NoOfSites);

    Interleaved = O.Interleaved && !O.FormatFasta;
    // When all sites fit on less than one line, interleaving would yield only a single block, so
    // the sequential layout is used.
    if (static_cast<std::int32_t>(Sites.size()) < SitesPerLine && !O.FormatZelk && !IsTable())
        Interleaved = false;
    // Two different domains among the included sites force interleaving in the text format,
    // whatever the option says. Sites outside domains do not count as a second one.
    if (O.FormatZelk) {
        const TDomainInfo* first = nullptr;
        for (const TDomainInfo* d : SiteDomain)
            if (d) {
                if (!first)
                    first = d;
                else if (d != first) {
                    Interleaved = true;
                    break;
                }
            }
    }
    // The label flags have to be set before the widths are measured, because LabelSuffix reads
    // them.
    if (O.FormatZelk) {
        AddLabel[0] = AddLabel[1] = AddLabel[2] = true;
    } else if (O.FormatWorkbook) {
        AddLabel[0] = V.ShowGroupColumn;
        AddLabel[1] = V.ShowSpeciesColumn;
        AddLabel[2] = V.ShowPopulationColumn;
    } else if (O.FormatCsv) {
        AddLabel[0] = V.ShowGroupColumn;
    }

    std::int32_t widest = 0;
    for (std::size_t t = 0; t < Taxa.size(); ++t) {
        const std::string& name = Taxa[t]->Name;
        // Such a name would leave a bare "#" with no name behind it. With taxon numbers as names
        // the original is not written, so it may hold anything.
        if (O.FormatZelk && !O.TaxonNumbersAsNames && TextDataName(name).empty())
            throw Exception("The taxon \"" + name +
                            "\" cannot be written in the text data format: its name holds no "
                            "letter or digit.");
        widest = std::max(
            widest,
            static_cast<std::int32_t>(
                Underscored((O.FormatZelk ? TextDataName(name) : name) + LabelSuffix(t)).size()));
    }
    if (O.FormatZelk)
        NameWidth = widest;
    else if (O.FormatFasta)
        NameWidth = widest + 1;
    else if (IsNexus())
        NameWidth = std::min(widest, 32);
    else if (O.FormatPhylip)
        NameWidth = PhylipNameWidth;
    // The order matters: PrepareLabels needs the taxa, label flags and NameWidth, and CheckNames
    // needs the shortened names it stores.
    PrepareLabels();
    CheckNames();
}

void TSeqExporter::Write(const std::string& fileName) {
    Wait.SetCaption(ZelkShortVersion() + ": Sequence Export");
    Wait.SetAction("Writing sites");
    Wait.SetPercentDone(0);
    Wait.Show();
    Header();
    Wait.SetPercentDone(10);
    // The text format and the tables go through Blocks even when not interleaved, because their
    // domains head whole blocks. The other sequential formats keep one record per taxon.
    if (!Interleaved && !O.FormatZelk && !IsTable())
        Records();
    else
        Blocks();
    // The first line ends the matrix command and the second ends the block opened in Header.
    if (IsNexus()) {
        Emit(";");
        Emit("end;");
    }
    // The workbook goes to the file by itself and does not touch the sink, whereas CSV rows pass
    // through it like the lines of the other formats. Both are handed over only when the table is
    // complete.
    if (O.FormatWorkbook)
        SaveLinesToFile(fileName, Table.OutputList());
    else if (O.FormatCsv)
        for (const std::string& row : Table.OutputList())
            Sink.Line(row);
}

// Runs the export; an error leaves as the exception of a failed export. The
// lazily computed site attributes are brought up to date when the options
// read them (site filters, codon spacing); a plain export reads none.
template <class TWrite>
bool RunExport(TD_InputSeqData& data, const TSeqExportOptions& o, TWrite write) {
    // Has to happen before write runs, since Prepare reads the attributes to choose sites and to
    // find third positions.
    if (o.FilterCodonPositions || o.SkipGapSites || o.SkipMissingSites || o.IsCoding ||
        o.HighlightedSitesOnly || o.UnhighlightedSitesOnly)
        data.UpdateSiteAttributes();
    try {
        write();
    } catch (const std::exception& e) {
        RaiseErrorMessage(HC_Unexpected_Error, e.what(), true);
    }
    return true;
}

} // namespace

bool TD_InputSeqData::ExportSequences(const std::string& fileName, TSeqExportSink& sink,
                                      const TSeqExportOptions& options,
                                      const TSeqExportView& view) {
    return RunExport(*this, options, [&] {
        TSeqExporter exporter(*this, options, view, sink);
        exporter.Prepare();
        exporter.Write(fileName);
    });
}

bool TD_InputSeqData::ExportSequences(const std::string& fileName, std::vector<std::string>& output,
                                      const TSeqExportOptions& options,
                                      const TSeqExportView& view) {
    output.clear();
    // Lines are collected in a separate vector and moved to output only on success, so a failed
    // export leaves output empty instead of half filled.
    std::vector<std::string> lines;
    TLineListSink sink(lines);
    try {
        ExportSequences(fileName, sink, options, view);
    } catch (...) {
        output.clear();
        throw;
    }
    output = std::move(lines);
    return true;
}

bool TD_InputSeqData::ExportSequencesToFile(const std::string& fileName,
                                            const TSeqExportOptions& options,
                                            const TSeqExportView& view) {
    return RunExport(*this, options, [&] {
        TStreamSink sink;
        TSeqExporter exporter(*this, options, view, sink);
        // Runs before the file is opened, so bad options, an empty selection or clashing names
        // raise without touching an existing file.
        exporter.Prepare();
        // The workbook saves itself under fileName within Write. The sink then has no stream,
        // which is fine because table formats send it no lines and the workbook's rows bypass it.
        if (options.FormatWorkbook) {
            exporter.Write(fileName);
            return;
        }
        if (fileName.empty())
            throw Exception("No file name was given for the file to write.");
        WriteFileReplacingWith(fileName, [&](std::ostream& out) {
            sink.Out = &out;
            exporter.Write(fileName);
            // Sends the last, partly filled chunk while the stream is still open.
            sink.Flush();
        });
    });
}

// Appends to lines without clearing them. Taxa are named by their index, so the order of sequences
// is the only link back to the caller's taxa.
void TD_InputSeqData::ExportNexus(std::vector<std::string>& lines,
                                  const std::vector<std::string>& sequences,
                                  std::int32_t noOfSites) const {
    // All lengths are checked before the first line is added, so a refusal leaves lines unchanged.
    // A negative count is tested first, because as an unsigned size it would become huge.
    for (std::size_t i = 0; i < sequences.size(); ++i)
        if (noOfSites < 0 || sequences[i].size() < static_cast<std::size_t>(noOfSites))
            throw Exception("Sequence " + std::to_string(i) + " holds " +
                            std::to_string(sequences[i].size()) + " sites, fewer than the " +
                            std::to_string(noOfSites) + " to export.");
    const auto n = sequences.size();
    lines.push_back("#NEXUS");
    lines.emplace_back();
    lines.push_back("BEGIN TAXA;");
    lines.push_back("        DIMENSIONS NTAX=" + std::to_string(n) + ";");
    lines.push_back("        TAXLABELS");
    std::string labels = Blanks(16);
    // The quoted names run from TX0 and have to agree with those in the matrix below.
    for (std::size_t i = 0; i < n; ++i)
        labels += "'TX" + std::to_string(i) + "' ";
    lines.push_back(labels);
    lines.push_back(";");
    lines.push_back("END;");
    lines.emplace_back();
    lines.push_back("BEGIN CHARACTERS;");
    lines.push_back("        DIMENSIONS NCHAR=" + std::to_string(noOfSites) + ";");
    lines.push_back("        FORMAT");
    lines.push_back("                DATATYPE=DNA");
    lines.push_back(std::string("                GAP=") + GapSym);
    lines.push_back(std::string("                MISSING=") + MissSym);
    lines.push_back("        ;");
    lines.emplace_back();
    lines.push_back("MATRIX");
    // Sequences longer than noOfSites are cut, so each row matches the NCHAR given above.
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back("      'TX" + std::to_string(i) + "' " +
                        sequences[i].substr(0, static_cast<std::size_t>(noOfSites)));
    lines.push_back("        ;");
    lines.push_back("END;");
}

} // namespace zelk
