// Composition, nucleotide pair frequencies and codon usage of the sequence
// data set, as text lines and as table rows.
#include "core/MSeqDataStats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ExcelWrite.h"
#include "core/MD_InputSeqData.h"
#include "core/MPleaseWait.h"
#include "core/RoundHalfEven.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

// Joins the rows with a newline after each, the last one included, and hands the whole text to
// WriteFileReplacing in one call. An empty list therefore passes an empty text, and an empty file
// name raises before anything is assembled.
void SaveLinesToFile(const std::string& fileName, const std::vector<std::string>& rows) {
    if (fileName.empty())
        throw Exception("No file name was given for the file to write.");
    std::string bytes;
    for (const std::string& row : rows)
        bytes += row + "\n";
    WriteFileReplacing(fileName, bytes);
}

namespace {

// The order fixes the column order of the amino acid report: AminoIndexTable numbers the letters
// by their place here, and the header loop walks the same string, so both follow a change made
// here.
constexpr std::string_view AminoLetters = "ACDEFGHIKLMNPQRSTVWY";
// Must stay in the order of BaseIndexTable (T 0, C 1, A 2, G 3), because the pair and codon
// reports turn a count index back into a letter through this string.
constexpr std::string_view BaseLetters = "TCAG";
// Shown for a percentage of a row that has nothing counted.
constexpr std::string_view NoValue = "n/a";

// T/U = 0, C = 1, A = 2, G = 3 after upper-casing; 255 for everything else.
constexpr std::array<std::uint8_t, 256> BaseIndexTable() {
    std::array<std::uint8_t, 256> t{};
    // The array starts out as zeros, and 0 is the index of T, so every entry is first set to 255.
    // Otherwise gaps, ambiguity codes and other characters would be counted as T.
    for (auto& v : t)
        v = 255;
    t['T'] = t['t'] = t['U'] = t['u'] = 0;
    t['C'] = t['c'] = 1;
    t['A'] = t['a'] = 2;
    t['G'] = t['g'] = 3;
    return t;
}
constexpr auto BaseIndex = BaseIndexTable();

constexpr std::array<std::uint8_t, 256> AminoIndexTable() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t)
        v = 255;
    // Both cases of a letter get the same index; adding 32 turns an ASCII capital into its small
    // letter. Characters outside the twenty letters, such as X or a gap, keep 255 and so enter
    // neither the counts nor the totals that percentages are taken from.
    for (std::size_t i = 0; i < AminoLetters.size(); ++i) {
        const auto c = static_cast<unsigned char>(AminoLetters[i]);
        t[c] = static_cast<std::uint8_t>(i);
        t[c + 32] = static_cast<std::uint8_t>(i);
    }
    return t;
}
constexpr auto AminoIndex = AminoIndexTable();

// Number of decimal digits, used to size the columns. Negative values are treated as 0, which
// still takes one digit, so the result is at least 1 and no minus sign is measured. For example,
// 1500 gives 4.
std::int32_t Digits(std::int64_t n) {
    return static_cast<std::int32_t>(std::to_string(std::max<std::int64_t>(n, 0)).size());
}

// Fills with blanks on the right up to width. Text that is already as long or longer comes back
// whole, never cut, so an overlong entry pushes the later columns of its line to the right. The
// width is counted in bytes.
std::string PadRight(std::string_view text, std::int32_t width) {
    std::string s(text);
    if (static_cast<std::int32_t>(s.size()) < width)
        s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

// The right-aligned counterpart of PadRight, with the same rule that text too long for the width
// is kept whole.
std::string PadLeft(std::string_view text, std::int32_t width) {
    std::string s(text);
    if (static_cast<std::int32_t>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

// The part after the last '/'. A path without one is returned unchanged, and a path that ends in
// one gives an empty name.
std::string FileNameOnly(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whole totals right-aligned to w, others with one decimal to w + 2.
std::string TotalText(double total, std::int32_t w) {
    // Averages over taxa can be fractional. The two extra places hold the decimal point and its
    // digit, so the units digit keeps its column: with w = 5, 12 ends at the fifth place and 12.5
    // at the seventh, with its 2 still at the fifth.
    if (total == std::floor(total))
        return IntToStrWidth(static_cast<std::int64_t>(total), w);
    return FloatToStrWidth(total, w + 2, 1);
}

// One group of counted sites: a gene or domain, or the sites without one.
struct TStatGroup {
    // Not owned; it points at a domain of the data set, and the pointer itself is what tells
    // groups apart. Null stands for the sites that belong to no domain.
    const TDomainInfo* Domain = nullptr;
    bool Coding = false; // positions are counted apart
};

// Heading of a group. The caller supplies the wording for sites without a domain, because the
// composition and codon reports phrase it differently. The gene is added only when the domain
// names one.
std::string GroupCaption(const TStatGroup& g, std::string_view independent) {
    if (!g.Domain)
        return std::string(independent);
    std::string s = "Domain: " + g.Domain->Name;
    if (!g.Domain->GeneName.empty())
        s += " (Gene: " + g.Domain->GeneName + ")";
    return s;
}

// The report's common frame: the busy window, the table builder, the lines.
class TReport {
public:
    // The sheet is named and the busy window filled in here, so a report shows its action at 0
    // percent before any counting starts. Both are members, so an exception raised while the
    // report is being built destroys them too.
    TReport(const std::string& title, const std::string& action) : Table(title) {
        Table.NameSheet("Info");
        Wait.SetCaption(ZelkShortVersion() + ": Statistics");
        Wait.SetAction(action);
        Wait.SetPercentDone(0);
    }
    // Called once per taxon, site or codon, so the window is touched only when the whole
    // percentage changes. The product is taken in 64 bits, so done * 100 does not overflow for
    // long alignments, and a total of 0 returns before the division.
    void Progress(std::int64_t done, std::int64_t total) {
        if (total <= 0)
            return;
        const auto p = static_cast<std::int32_t>(done * 100 / total);
        if (p != Wait.PercentDone())
            Wait.SetPercentDone(p);
    }
    void Line(std::string s) { Lines.push_back(std::move(s)); }
    // Last step of a report, whichever form is asked for: text lines and table rows are both
    // filled along the way, and only here is one of them chosen. soText moves Lines out, so the
    // report must not be used for text afterwards. soWorkbook writes the file and leaves output as
    // the caller passed it.
    void Finish(std::vector<std::string>& output, const std::string& fileName,
                TSeqStatsOutput kind) {
        Lines.emplace_back();
        Lines.emplace_back();
        Wait.SetAction("Preparing to display results");
        switch (kind) {
        case soText:
            output = std::move(Lines);
            break;
        case soCsvRows:
            output = Table.OutputList();
            break;
        case soWorkbook:
            SaveLinesToFile(fileName, Table.OutputList());
            break;
        }
    }

    TExcelWrite Table;
    TPleaseWait Wait;
    std::vector<std::string> Lines;
};

// Opening block shared by the composition and pair reports, written to the lines and the table in
// parallel. It has to come before the first data row, since both are filled in order.
void HeadingLines(TReport& r, const TSeqStatsOptions& o, const std::string& caption) {
    r.Line("");
    r.Line("Data Filename: " + FileNameOnly(o.DataFileName));
    r.Line("Data Title: " + o.DataTitle);
    r.Line(caption);
    // The same two conditions decide in CollectSites whether highlighting applies: the option
    // alone is not enough, an attribute other than zlkNone must be chosen as well.
    const bool highlighted = o.HighlightedSitesOnly && o.HighlightedAttr != zlkNone;
    r.Line(highlighted ? "Sites Used: " + o.HighlightedSitesText : "Sites Used: All selected");
    r.Table.AddPair(std::string("Data Filename"), FileNameOnly(o.DataFileName));
    r.Table.AddPair(std::string("Data Title"), o.DataTitle);
    r.Table.Add(caption);
    r.Table.WriteLine();
}

} // namespace

// Raises MaxTaxaNameLen to the longest name among all taxa, whether in use or not. It starts from
// the current value, so the width can grow but never shrinks here. The reports call it before they
// derive their name column.
void TD_InputSeqData::UpdateMaxNameLength() {
    if (!OtuInfos)
        return;
    for (std::int32_t i = 0; i < OtuInfos->NoOfOtus(); ++i)
        if (const TOtuInfo* otu = OtuInfos->Otu(i))
            MaxTaxaNameLen = std::max(MaxTaxaNameLen, static_cast<std::int32_t>(otu->Name.size()));
}

namespace {

// The taxa in use, in display order, with their names and data.
struct TUsedTaxa {
    // Names and Rows run in parallel: entry i of both belongs to the same taxon. Names are copied,
    // while Rows holds borrowed pointers into the taxon data, which must stay in place for as long
    // as the report counts.
    std::vector<std::string> Names;
    std::vector<const char*> Rows;
};

// Which group, and which codon position (0..2; 0 outside coding groups), each
// site counts in; Group -1 for a site that is not counted.
struct TSiteBuckets {
    // Group and Position have one entry per site, and Group holds an index into Groups. A group is
    // added only when a site is counted in it, so Groups has no empty entries and may itself be
    // empty.
    std::vector<TStatGroup> Groups;
    std::vector<std::int32_t> Group;
    std::vector<std::uint8_t> Position;
};

} // namespace

// The sites of the report (nucleotide sites unless amino is set) grouped by
// gene or domain in the order their first counted site appears.
static TSiteBuckets CollectSites(const TD_InputSeqData& data, const TSeqStatsOptions& o, bool amino,
                                 bool byPosition) {
    TSiteBuckets b;
    const std::int32_t sites = amino ? data.NoOfSites : data.NoOfNucSites;
    const bool translated = data.IsTranslated();
    // Every site starts as not counted, and the early exits in the loop below simply leave it that
    // way. A negative site count is taken as 0 to keep the conversion to size_t from becoming
    // huge.
    b.Group.assign(static_cast<std::size_t>(std::max(sites, 0)), -1);
    b.Position.assign(b.Group.size(), 0);
    const bool highlight = o.HighlightedSitesOnly && o.HighlightedAttr != zlkNone;
    for (std::int32_t s = 0; s < sites; ++s) {
        // Nucleotide reports read the nucleotide sites even while the view is translated.
        const TDomainInfo* d = (amino || !translated)
                                   ? data.GetDomainOfSite(s)
                                   : (data.DomainMarks ? data.DomainMarks->Items(s) : nullptr);
        // A site without a domain passes this test and is counted among the independent sites;
        // only a domain that is switched off removes its sites.
        if (d && !d->IsUsed)
            continue;
        if (highlight && (amino || !translated) && !data.SiteHasAttr(s, o.HighlightedAttr))
            continue;
        // Positions are kept apart only if the report asks for it and the domain is coding. For
        // the amino acid report byPosition is false, so all its groups are plain ones.
        const bool coding = byPosition && d && d->IsCoding;
        std::uint8_t pos = 0;
        // A coding site that is marked as none of the three positions is dropped. This happens
        // before the group lookup, so such a site cannot create a group.
        if (coding) {
            const TSiteAttr a = d->GetSiteCodonPosition(s);
            if (a.Contains(zlk1stBase))
                pos = 0;
            else if (a.Contains(zlk2ndBase))
                pos = 1;
            else if (a.Contains(zlk3rdBase))
                pos = 2;
            else
                continue;
        }
        // Linear search by domain pointer; it finds the null group in the same way. Domains whose
        // sites are scattered over the alignment thus still end up in one group.
        auto it = std::find_if(b.Groups.begin(), b.Groups.end(),
                               [d](const TStatGroup& g) { return g.Domain == d; });
        if (it == b.Groups.end()) {
            b.Groups.push_back({d, coding});
            // push_back may move the vector's storage, which invalidates the old iterator, so it
            // is taken again before the index is computed from it.
            it = b.Groups.end() - 1;
        }
        b.Group[static_cast<std::size_t>(s)] = static_cast<std::int32_t>(it - b.Groups.begin());
        b.Position[static_cast<std::size_t>(s)] = pos;
    }
    return b;
}

// The taxa in use; at least `least` of them, else the report is refused.
static TUsedTaxa UsedTaxa(const TD_InputSeqData& data, bool amino, std::size_t least = 1) {
    TUsedTaxa t;
    if (data.UsedOtuList && data.OtuInfos)
        for (std::int32_t i = 0; i < data.UsedOtuList->Count(); ++i) {
            const TOtuInfo* otu = data.OtuInfos->Otu(data.UsedOtuList->Items(i));
            if (!otu || !otu->IsUsed)
                continue;
            t.Names.push_back(otu->Name);
            // AminoData is read only for an amino acid report on translated data. Otherwise Data
            // is used: it holds the residues of data that is not translated, and the bases that a
            // nucleotide report needs even while the view is translated.
            const void* row = (amino && data.IsTranslated()) ? otu->AminoData : otu->Data;
            t.Rows.push_back(static_cast<const char*>(row));
        }
    // The pair report asks for two because its averages divide by n - 1; the other reports do with
    // one.
    if (t.Rows.size() < least)
        RaiseErrorMessage(HC_Unexpected_Error,
                          least > 1 ? "You need to select at least two sequences."
                                    : "You need to select at least one sequence.",
                          true);
    return t;
}

namespace {

// Counts of one group: per taxon, Width entries.
struct TCounts {
    // Number of counters per taxon: the alphabet size, or three times that when codon positions
    // are kept apart. Each row of PerTaxon has this length, which Average relies on when it adds
    // the rows up.
    std::int32_t Width = 0;
    std::vector<std::vector<double>> PerTaxon;
    // Mean count per cell over the taxa, not a mean of percentages, so a taxon with many gaps
    // weighs less in the resulting frequencies. With counts 10 and 20 the cell becomes 15. A
    // single taxon is returned as it is, and no taxa give zeros.
    std::vector<double> Average() const {
        std::vector<double> avg(static_cast<std::size_t>(Width), 0.0);
        for (const auto& row : PerTaxon)
            for (std::size_t k = 0; k < row.size(); ++k)
                avg[k] += row[k];
        if (PerTaxon.size() > 1)
            for (double& v : avg)
                v /= static_cast<double>(PerTaxon.size());
        return avg;
    }
};

// Per taxon, a count array per group; cell c of site s is at
// Position[s] * stride + index(character).
std::vector<TCounts> CountResidues(const TSiteBuckets& b, const TUsedTaxa& taxa,
                                   const std::array<std::uint8_t, 256>& index, std::int32_t stride,
                                   TReport& r) {
    std::vector<TCounts> counts(b.Groups.size());
    for (std::size_t g = 0; g < b.Groups.size(); ++g) {
        // A coding group gets three blocks of stride cells, one per codon position. Sites of other
        // groups have position 0 and so stay within their single block.
        counts[g].Width = b.Groups[g].Coding ? 3 * stride : stride;
        counts[g].PerTaxon.assign(taxa.Rows.size(),
                                  std::vector<double>(static_cast<std::size_t>(counts[g].Width)));
    }
    const std::size_t sites = b.Group.size();
    // Integer scratch counters, one set per group, cleared for every taxon and converted to double
    // once that taxon's row has been read.
    std::vector<std::vector<std::int64_t>> work(b.Groups.size());
    for (std::size_t t = 0; t < taxa.Rows.size(); ++t) {
        for (std::size_t g = 0; g < b.Groups.size(); ++g)
            work[g].assign(static_cast<std::size_t>(counts[g].Width), 0);
        const auto* row = reinterpret_cast<const unsigned char*>(taxa.Rows[t]);
        // Each row must hold at least as many characters as there are sites. Example with the four
        // bases: a G at the second codon position goes to cell 1 * 4 + 3 = 7.
        for (std::size_t s = 0; s < sites; ++s) {
            const std::int32_t g = b.Group[s];
            const std::uint8_t k = index[row[s]];
            if (g >= 0 && k != 255)
                ++work[static_cast<std::size_t>(g)]
                      [static_cast<std::size_t>(b.Position[s]) * static_cast<std::size_t>(stride) +
                       k];
        }
        for (std::size_t g = 0; g < b.Groups.size(); ++g)
            for (std::size_t k = 0; k < work[g].size(); ++k)
                counts[g].PerTaxon[t][k] = static_cast<double>(work[g][k]);
        r.Progress(static_cast<std::int64_t>(t + 1), static_cast<std::int64_t>(taxa.Rows.size()));
    }
    return counts;
}

// Percentage cells of letters first .. first + n of counts over their sum.
void PercentCells(TReport& r, std::string& line, const std::vector<double>& counts,
                  std::size_t first, std::size_t n, std::int32_t decimals, std::int32_t w) {
    // The percentages refer to this run of cells alone, so each codon position of a coding row
    // adds up to 100 by itself. Counts 30, 10, 40 and 20 give 30, 10, 40 and 20 percent of 100.
    double total = 0.0;
    for (std::size_t k = first; k < first + n; ++k)
        total += counts[k];
    for (std::size_t k = first; k < first + n; ++k) {
        // An empty run has no percentage, so the marker stands in every cell instead of a division
        // by zero. The total is still written, as 0, and the row keeps its number of cells.
        if (total > 0.0) {
            const double p = counts[k] * 100.0 / total;
            line += FloatToStrWidth(p, 5, decimals) + " ";
            r.Table.AddRounded(p, decimals);
        } else {
            line += PadLeft(NoValue, 5) + " ";
            r.Table.Add(std::string(NoValue));
        }
    }
    line += TotalText(total, w) + " ";
    r.Table.Add(total);
}

} // namespace

// Counts first and writes afterwards: sites are grouped by CollectSites, CountResidues fills one
// table per group, and the header and row helpers then print each group with its taxa and their
// average.
void TD_InputSeqData::ComputeAminoAcidComposition(std::vector<std::string>& output,
                                                  const std::string& fileName,
                                                  const TSeqStatsOptions& options) {
    UpdateMaxNameLength();
    TReport r("Amino Acid Composition", "Computing amino acid frequencies...");
    // Done before CollectSites, which consults the site attributes when only highlighted sites are
    // wanted.
    UpdateSiteAttributes();
    const std::int32_t nw = std::max(MaxTaxaNameLen, 7);
    // Room for the largest possible count, one per site, plus a blank, and never narrower than the
    // heading "Total".
    const std::int32_t w = std::max(Digits(NoOfSites) + 1, 5);
    const TSiteBuckets b = CollectSites(*this, options, true, false);
    const TUsedTaxa taxa = UsedTaxa(*this, true);
    const std::vector<TCounts> counts = CountResidues(b, taxa, AminoIndex, 20, r);

    HeadingLines(r, options, "Amino acid Frequencies");
    r.Line("All frequencies are given in percent.");
    const auto header = [&] {
        std::string h = Blanks(nw) + "  ";
        r.Table.Add(std::string());
        for (const char c : AminoLetters) {
            // Five places and a blank match what PercentCells writes for each letter, so the
            // headings stay above their columns.
            h += PadRight(AminoThreeLetterCode(c), 5) + " ";
            r.Table.Add(AminoThreeLetterCode(c));
        }
        h += PadRight("Total", w);
        r.Table.Add(std::string("Total"));
        r.Table.WriteLine();
        r.Line(h);
    };
    const auto row = [&](const std::string& name, const std::vector<double>& c) {
        std::string line = PadRight(name, nw) + "  ";
        r.Table.Add(name);
        PercentCells(r, line, c, 0, 20, 2, w);
        r.Table.WriteLine();
        r.Line(line);
    };
    // Sums the groups' average counts, so the closing row weighs each group by the residues
    // counted in it and is not a mean of the groups' percentages.
    std::vector<double> all(20, 0.0);
    for (std::size_t g = 0; g < b.Groups.size(); ++g) {
        r.Line(GroupCaption(b.Groups[g], "Independent Sites"));
        r.Table.Add(GroupCaption(b.Groups[g], "Independent Sites"));
        r.Table.WriteLine();
        header();
        for (std::size_t t = 0; t < taxa.Names.size(); ++t)
            row(taxa.Names[t], counts[g].PerTaxon[t]);
        const std::vector<double> avg = counts[g].Average();
        if (taxa.Names.size() > 1)
            row("Avg", avg);
        for (std::size_t k = 0; k < 20; ++k)
            all[k] += avg[k];
    }
    // With a single group the closing row would only repeat that group's average.
    if (b.Groups.size() > 1) {
        header();
        row("All", all);
    }
    r.Finish(output, fileName, options.Output);
}

// Follows the amino acid report, but coding groups hold twelve counts instead of four: T, C, A, G
// for the first codon position, then for the second and the third. Each of their rows shows the
// four bases over all positions, followed by the three positions apart.
void TD_InputSeqData::ComputeNucleotideComposition(std::vector<std::string>& output,
                                                   const std::string& fileName,
                                                   const TSeqStatsOptions& options) {
    UpdateMaxNameLength();
    TReport r("Nucleotide Composition", "Computing base frequencies...");
    UpdateSiteAttributes();
    const std::int32_t nw = std::max(MaxTaxaNameLen, 7);
    const std::int32_t w = std::max(Digits(NoOfNucSites) + 1, 5);
    const TSiteBuckets b = CollectSites(*this, options, false, true);
    const TUsedTaxa taxa = UsedTaxa(*this, false);
    const std::vector<TCounts> counts = CountResidues(b, taxa, BaseIndex, 4, r);

    HeadingLines(r, options, "Nucleotide Frequencies");
    r.Line("All frequencies are given in percent.");
    const auto header = [&](bool coding) {
        std::string h = Blanks(nw) + "  " + " T(U)   C     A     G    Total ";
        r.Table.Add(std::string());
        for (const char* c : {"T(U)", "C", "A", "G", "Total"})
            r.Table.Add(c);
        if (coding)
            for (int p = 1; p <= 3; ++p) {
                const std::string n = std::to_string(p);
                h += " T-" + n + "   C-" + n + "   A-" + n + "   G-" + n + "  Pos #" + n + " ";
                for (const char* c : {"T-", "C-", "A-", "G-", "Pos #"})
                    r.Table.Add(c + n);
            }
        r.Table.WriteLine();
        r.Line(h);
    };
    // The four bases summed over the positions of 4 or 12 counts.
    const auto overall = [](const std::vector<double>& c) {
        std::vector<double> sum(4, 0.0);
        // The base is the remainder by 4, whatever the position: cells 3, 7 and 11 are all G. For
        // a group with four counts this is a plain copy.
        for (std::size_t k = 0; k < c.size(); ++k)
            sum[k % 4] += c[k];
        return sum;
    };
    // sum: all sites; positions (12 counts, or none): the coding sites by position.
    const auto row = [&](const std::string& name, const std::vector<double>& sum,
                         const std::vector<double>* positions) {
        std::string line = PadRight(name, nw) + "  ";
        r.Table.Add(name);
        PercentCells(r, line, sum, 0, 4, 1, w);
        // Each position takes its own run of four cells, starting at 0, 4 and 8. Null leaves the
        // extra columns out, which must agree with the flag given to header for the same group.
        if (positions)
            for (std::size_t p = 0; p < 3; ++p)
                PercentCells(r, line, *positions, p * 4, 4, 1, w);
        r.Table.WriteLine();
        r.Line(line);
    };
    bool anyCoding = false;
    std::vector<double> all(4, 0.0);
    std::vector<double> allPositions(12, 0.0); // coding groups only
    for (std::size_t g = 0; g < b.Groups.size(); ++g) {
        const bool coding = b.Groups[g].Coding;
        // Remembered for the closing row, which needs the position columns as soon as one group is
        // coding.
        anyCoding = anyCoding || coding;
        r.Line(GroupCaption(b.Groups[g], "Independent Sites"));
        r.Table.Add(GroupCaption(b.Groups[g], "Independent Sites"));
        r.Table.WriteLine();
        header(coding);
        for (std::size_t t = 0; t < taxa.Names.size(); ++t)
            row(taxa.Names[t], overall(counts[g].PerTaxon[t]),
                coding ? &counts[g].PerTaxon[t] : nullptr);
        const std::vector<double> avg = counts[g].Average();
        if (taxa.Names.size() > 1)
            row("Avg.", overall(avg), coding ? &avg : nullptr);
        const std::vector<double> sum = overall(avg);
        // Independent and noncoding sites enter the overall sums but not the position sums, so the
        // three position totals of the closing row can add up to less than its overall total.
        for (std::size_t k = 0; k < 4; ++k)
            all[k] += sum[k];
        if (coding)
            for (std::size_t k = 0; k < 12; ++k)
                allPositions[k] += avg[k];
    }
    if (b.Groups.size() > 1) {
        header(anyCoding);
        row("All", all, anyCoding ? &allPositions : nullptr);
    }
    r.Finish(output, fileName, options.Output);
}

// Counts, for every pair of sequences, which two bases stand at the same site, and reports the
// averages per pair of sequences. The order within a pair is kept while counting; when directional
// is false, XY and YX are merged only at output.
void TD_InputSeqData::ComputeNucPairFrequencies(std::vector<std::string>& output,
                                                const std::string& fileName,
                                                const TSeqStatsOptions& options, bool directional) {
    UpdateMaxNameLength();
    // Checked before the report is created, so a selection that is too small is refused without a
    // busy window. It also guarantees that n - 1 is not 0 in the scale below.
    const TUsedTaxa taxa = UsedTaxa(*this, false, 2);
    const auto n = static_cast<std::int32_t>(taxa.Rows.size());
    TReport r("Nuc Pair Frequencies", "Computing nucleotide pair frequencies...");
    UpdateSiteAttributes();
    const std::int32_t w = std::max(Digits(NoOfNucSites) + 1, 5);
    const TSiteBuckets b = CollectSites(*this, options, false, true);

    // Per group, per position, 16 entries [base of the later taxon][base of the earlier one].
    std::vector<std::vector<double>> counts(b.Groups.size());
    for (std::size_t g = 0; g < b.Groups.size(); ++g)
        counts[g].assign(b.Groups[g].Coding ? 48 : 16, 0.0);
    const std::size_t sites = b.Group.size();
    for (std::size_t s = 0; s < sites; ++s) {
        const std::int32_t g = b.Group[s];
        if (g < 0)
            continue;
        // Counting the bases already seen at the site gives all pairs in one pass over the taxa
        // instead of comparing each two. For T, C, T the second taxon adds one CT, and the third
        // adds one TT and one TC: three pairs, as 3 * 2 / 2 requires.
        std::array<std::int64_t, 4> seen{};
        std::array<std::int64_t, 16> pairs{};
        for (const char* row : taxa.Rows) {
            const std::uint8_t k = BaseIndex[static_cast<unsigned char>(row[s])];
            if (k == 255)
                continue;
            // The pairs are added before the taxon enters seen, or it would be paired with itself.
            // Characters that are not a base are skipped, so a gap removes just the pairs of that
            // taxon at this site.
            for (std::size_t x = 0; x < 4; ++x)
                pairs[k * 4u + x] += seen[x];
            ++seen[k];
        }
        // Start of the block of 16 for the site's codon position: 0, 16 or 32 in a coding group,
        // and 0 in the others.
        double* out = counts[static_cast<std::size_t>(g)].data() + b.Position[s] * 16u;
        for (std::size_t k = 0; k < 16; ++k)
            out[k] += static_cast<double>(pairs[k]);
        r.Progress(static_cast<std::int64_t>(s + 1), static_cast<std::int64_t>(sites));
    }

    HeadingLines(r, options, "Nucleotide Pair Frequencies");
    r.Line("No. of sequences used: " + std::to_string(n));
    r.Line("Sequences used");
    for (const std::string& name : taxa.Names)
        r.Line("  " + name);
    r.Line("All frequencies are averages (rounded) over all taxa.");
    r.Line("ii = Identical Pairs");
    r.Line("si = Transitionsal Pairs");
    r.Line("sv = Transversional Pairs");
    r.Line("R  = si/sv");
    if (directional)
        r.Line("In a pair XY, X is the base of the later sequence in the list and Y that of "
               "the earlier one.");

    struct TPairColumn {
        std::size_t X, Y;
    };
    // All 16 ordered pairs when directional, otherwise the 10 with x <= y, since XY and YX then
    // share a column. Heading and rows both walk this list, which keeps them aligned.
    std::vector<TPairColumn> columns;
    for (std::size_t x = 0; x < 4; ++x)
        for (std::size_t y = 0; y < 4; ++y)
            if (directional || x <= y)
                columns.push_back({x, y});
    std::string h = "Domain   ";
    r.Table.Add(std::string("Domain"));
    for (const char* label : {"ii", "si", "sv", "R "}) {
        // Two-letter labels behind w - 2 blanks end where the right-aligned numbers of width w
        // end.
        h += Blanks(w - 2) + label;
        r.Table.Add(Trim(label));
    }
    for (const TPairColumn& c : columns) {
        const std::string xy{BaseLetters[c.X], BaseLetters[c.Y]};
        h += Blanks(w - 2) + xy;
        r.Table.Add(xy);
    }
    h += " Total  Domain Info";
    r.Table.Add(std::string("Total"));
    r.Table.Add(std::string("Domain Info"));
    r.Table.WriteLine();
    r.Line(h);

    // One over the number of sequence pairs, n(n - 1)/2: for 4 sequences 2 / 4 / 3 = 1/6. Starting
    // from 2.0 keeps the division in floating point and avoids the integer product n * (n - 1),
    // which could overflow.
    const double scale = 2.0 / n / (n - 1);
    const auto isTransition = [](std::size_t x, std::size_t y) {
        // In the index order T, C, A, G the pyrimidines are below 2 and the purines are not, so
        // two different bases from the same half form a transition.
        return x != y && ((x < 2) == (y < 2)); // T<->C or A<->G
    };
    for (std::size_t g = 0; g < b.Groups.size(); ++g) {
        const TStatGroup& grp = b.Groups[g];
        std::string info;
        if (grp.Domain) {
            info = grp.Domain->Name;
            if (!grp.Domain->GeneName.empty())
                info += " (" + grp.Domain->GeneName + ")";
        } else {
            info = "Sites with no domain definition";
        }
        // Writes one line from 16 averaged pair counts, for a whole group or for one codon
        // position. The label takes nine places, like the heading "Domain   ", and the tail is put
        // in front of the domain name.
        const auto row = [&](const std::string& label, const std::string& tail,
                             const std::array<double, 16>& e) {
            double ii = 0, si = 0, sv = 0;
            for (std::size_t x = 0; x < 4; ++x)
                for (std::size_t y = 0; y < 4; ++y) {
                    const double v = e[x * 4 + y];
                    if (x == y)
                        ii += v;
                    else if (isTransition(x, y))
                        si += v;
                    else
                        sv += v;
                }
            std::string line = label;
            r.Table.Add(Trim(label));
            for (const double v : {ii, si, sv}) {
                // The counts are rounded one by one while the total is shown with a decimal, so
                // the printed integers need not add up to it exactly. The ratio is taken from the
                // unrounded values.
                line += IntToStrWidth(RoundHalfEven<std::int64_t>(v), w);
                r.Table.Add(RoundHalfEven<std::int64_t>(v));
            }
            // Without transversions the ratio is undefined, so "nc" is printed even if there are
            // transitions.
            if (sv != 0.0) {
                line += FloatToStrWidth(si / sv, w, 1);
                r.Table.AddRounded(si / sv, 1);
            } else {
                line += PadRight("nc", w);
                r.Table.Add(std::string("nc"));
            }
            for (const TPairColumn& c : columns) {
                double v = e[c.X * 4 + c.Y];
                // Merges the mirrored cell when direction does not matter. Identical pairs lie on
                // the diagonal and are their own mirror, so adding it would count them twice.
                if (!directional && c.X != c.Y)
                    v += e[c.Y * 4 + c.X];
                line += IntToStrWidth(RoundHalfEven<std::int64_t>(v), w);
                r.Table.Add(RoundHalfEven<std::int64_t>(v));
            }
            line += " " + FloatToStrWidth(ii + si + sv, w + 1, 1);
            r.Table.AddRounded(ii + si + sv, 1);
            line += tail + info;
            // The blank between tail and name is added only if the trimmed tail has text, so the
            // group's average row does not begin its last cell with one.
            r.Table.Add(Trim(tail) + (Trim(tail).empty() ? "" : " ") + info);
            r.Table.WriteLine();
            r.Line(line);
        };
        const std::vector<double>& c = counts[g];
        std::array<double, 16> sum{};
        // Folds the codon positions together: cells k, k + 16 and k + 32 hold the same pair. A
        // group with 16 counts is only scaled.
        for (std::size_t k = 0; k < c.size(); ++k)
            sum[k % 16] += c[k] * scale;
        row(IntToStrWidth(static_cast<std::int64_t>(g + 1), 4) + ". Avg", "  ", sum);
        if (grp.Coding) {
            const char* names[3] = {"1st", "2nd", "3rd"};
            for (std::size_t p = 0; p < 3; ++p) {
                std::array<double, 16> e{};
                for (std::size_t k = 0; k < 16; ++k)
                    e[k] = c[p * 16 + k] * scale;
                row(std::string("    . ") + names[p], std::string("  ") + names[p] + " Pos ", e);
            }
        }
    }
    r.Finish(output, fileName, options.Output);
}

// Counts the codons of each domain over all taxa in use, then prints the average count and the
// relative synonymous usage per codon. It walks the three codon position lists in step, where
// entry c of each is the site of one base of codon c, so they must be equally long and the bases
// need not be adjacent.
void TD_InputSeqData::ComputeCodonUsage(std::vector<std::string>& output,
                                        const std::string& fileName,
                                        const TSeqStatsOptions& options) {
    // Comes first because the position lists are dereferenced from here on, and they are only
    // usable when the data is coding nucleotide data.
    if (!IsNuc || !IsCoding || !Codon1stPos || !Codon2ndPos || !Codon3rdPos)
        RaiseErrorMessage(HC_Unexpected_Error, "Codon usage needs coding nucleotide data.", true);
    UpdateMaxNameLength();
    TReport r("Codon Usage", "Computing codon usage...");
    UpdateSiteAttributes();
    const TUsedTaxa taxa = UsedTaxa(*this, false);
    const auto n = static_cast<std::int32_t>(taxa.Rows.size());
    const std::int32_t codons = Codon1stPos->Count();
    const bool translated = IsTranslated();
    const bool highlight = options.HighlightedSitesOnly && options.HighlightedAttr != zlkNone;
    const auto domainOf = [&](std::int32_t s) {
        return DomainMarks ? DomainMarks->Items(s) : nullptr;
    };

    std::vector<TStatGroup> groups;
    std::vector<std::vector<double>> counts; // per group, 64 entries summed over taxa
    for (std::int32_t c = 0; c < codons; ++c) {
        const std::int32_t s1 = Codon1stPos->Items(c), s2 = Codon2ndPos->Items(c),
                           s3 = Codon3rdPos->Items(c);
        // The site of the first base decides which domain a codon counts for, even if its other
        // bases lie elsewhere.
        const TDomainInfo* d = domainOf(s1);
        if (d && !d->IsUsed)
            continue;
        if (highlight) {
            // While translated the attributes are those of the codons.
            const bool marked = translated ? SiteHasAttr(c, options.HighlightedAttr)
                                           : SiteHasAttr(s1, options.HighlightedAttr) ||
                                                 SiteHasAttr(s2, options.HighlightedAttr) ||
                                                 SiteHasAttr(s3, options.HighlightedAttr);
            if (!marked)
                continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(),
                               [d](const TStatGroup& g) { return g.Domain == d; });
        if (it == groups.end()) {
            groups.push_back({d, false});
            counts.emplace_back(64, 0.0);
            it = groups.end() - 1;
        }
        std::vector<double>& out = counts[static_cast<std::size_t>(it - groups.begin())];
        for (const char* row : taxa.Rows) {
            const std::uint8_t b1 = BaseIndex[static_cast<unsigned char>(row[s1])];
            const std::uint8_t b2 = BaseIndex[static_cast<unsigned char>(row[s2])];
            const std::uint8_t b3 = BaseIndex[static_cast<unsigned char>(row[s3])];
            // A codon with a gap or an ambiguous base is left out for that taxon only. The index
            // treats the bases as digits to base 4: AUG is 2 * 16 + 0 * 4 + 3 = 35.
            if (b1 != 255 && b2 != 255 && b3 != 255)
                out[b1 * 16u + b2 * 4u + b3] += 1.0;
        }
        r.Progress(c + 1, codons);
    }

    r.Line("");
    r.Line("Codon Usage");
    r.Line("Code Table: " + CodeTableName);
    r.Line("Codons Used: All selected");
    r.Line("No. of sequences used: " + std::to_string(n));
    r.Line("Sequences used");
    for (const std::string& name : taxa.Names)
        r.Line("  " + name);
    if (n > 1)
        r.Line("All frequencies are averages over all taxa.");
    r.Line("Relative synonymous codon usage is given in parantheses");
    r.Line("following the codon frequency");
    r.Table.AddPair(std::string("Code Table"), CodeTableName);
    r.Table.AddPair(std::string("No. of sequences used"), n);

    // One amino acid letter per codon, read with the same 64-entry index as the counts, so it has
    // to follow the order T, C, A, G with the third base running fastest.
    const std::string table = GetCodeTable();
    // Places for the largest count per taxon, a blank, and the decimal point with its digit.
    const std::int32_t cw = Digits(codons) + 1 + 2;
    // Works out the relative usage for 64 counts and then writes them, once per domain and once
    // more for the sum over domains.
    const auto codonTable = [&](const std::vector<double>& c) {
        std::array<double, 64> rscu{};
        std::array<bool, 64> done{};
        // Codons with the same letter in the code table form one family, handled when its first
        // member is reached; done keeps the later members from starting it again. s is the
        // family's total count and k its number of codons.
        for (std::size_t i = 0; i < 64; ++i) {
            if (done[i])
                continue;
            double s = 0.0;
            std::int32_t k = 0;
            for (std::size_t j = i; j < 64; ++j)
                if (!done[j] && table[j] == table[i]) {
                    s += c[j];
                    ++k;
                }
            for (std::size_t j = i; j < 64; ++j)
                if (!done[j] && table[j] == table[i]) {
                    // The count relative to an even spread over the family. Two synonymous codons
                    // with 30 and 10 give 2 * 30 / 40 = 1.5 and 0.5, and a counted codon without
                    // synonyms gives 1. A family that does not occur gets 0 instead of a division
                    // by zero.
                    rscu[j] = s > 0.0 ? k * c[j] / s : 0.0;
                    done[j] = true;
                }
        }
        r.Table.Add(std::string("Codon"));
        r.Table.Add(std::string("Amino Acid"));
        r.Table.Add(std::string("Count"));
        r.Table.Add(std::string("RSCU"));
        r.Table.WriteLine();
        double total = 0.0;
        for (std::size_t b1 = 0; b1 < 4; ++b1) {
            // The third base is the middle loop and the second the inner one, so a line shows four
            // codons that differ in their second base, and each first base fills a block of four
            // lines. The table rows come in this same order.
            for (std::size_t b3 = 0; b3 < 4; ++b3) {
                std::string line;
                for (std::size_t b2 = 0; b2 < 4; ++b2) {
                    const std::size_t i = b1 * 16 + b2 * 4 + b3;
                    std::string codon{BaseLetters[b1], BaseLetters[b2], BaseLetters[b3]};
                    // Only the printed name uses U; the counts and the code table treat T and U as
                    // one base.
                    std::replace(codon.begin(), codon.end(), 'T', 'U');
                    line += codon + "(" + table[i] + ")" + FloatToStrWidth(c[i], cw, 1) + "(" +
                            FloatToStrWidth(rscu[i], 4, 2) + ")" + " | ";
                    r.Table.Add(codon);
                    r.Table.Add(std::string(1, table[i]));
                    r.Table.AddRounded(c[i], 1);
                    r.Table.AddRounded(rscu[i], 2);
                    r.Table.WriteLine();
                    total += c[i];
                }
                r.Line(line);
            }
            r.Line("");
        }
        r.Line("Average# codons=" + IntToStrWidth(RoundHalfEven<std::int64_t>(total), 6) + " ");
    };
    // Over all domains: the sum of the domains' averages over the taxa.
    std::vector<double> all(64, 0.0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // A copy, divided by the number of taxa; dividing the total by n here makes the printed
        // counts averages per sequence. Relative usage is not affected, since it is a ratio of
        // counts within a family.
        std::vector<double> avg = counts[g];
        for (std::size_t k = 0; k < 64; ++k) {
            if (n > 0)
                avg[k] /= n;
            all[k] += avg[k];
        }
        r.Line("");
        r.Line(GroupCaption(groups[g], "Sites with no domain definition"));
        r.Table.Add(GroupCaption(groups[g], "Sites with no domain definition"));
        r.Table.WriteLine();
        codonTable(avg);
    }
    // Relative usage is recomputed from the summed counts, so domains with more codons weigh more
    // than they would in a mean of the per-domain values. With one domain the table would be a
    // repeat.
    if (groups.size() > 1) {
        r.Line("");
        r.Line("Codon Usage over all Domains");
        r.Table.Add(std::string("Codon Usage over all Domains"));
        r.Table.WriteLine();
        codonTable(all);
    }
    r.Finish(output, fileName, options.Output);
}

} // namespace zelk
