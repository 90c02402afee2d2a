// Export of the sequence data set in the text data format, NEXUS, PHYLIP,
// FASTA and as table rows, and the minimal NEXUS file of the codon-selection
// run.
#include "core/MSeqDataExport.h"

#include <algorithm>
#include <cstdint>
#include <string>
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

constexpr std::string_view NexusBlockReplaced = "(){}[]/\\,;:=*\"'`<>^";

std::string Underscored(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

std::int32_t Digits(std::int64_t n) {
    return static_cast<std::int32_t>(std::to_string(std::max<std::int64_t>(n, 0)).size());
}

// One export: the options, the data and the working state.
class TSeqExporter {
public:
    TSeqExporter(const TD_InputSeqData& data, const TSeqExportOptions& o, const TSeqExportView& v)
        : Table("Sequence Data"), D(data), O(o), V(v) {}

    std::vector<std::string> Lines;
    TExcelWrite Table;

    void Run(const std::string& fileName, std::vector<std::string>& output, bool& result);

private:
    bool IsNexus() const { return O.FormatNexusBlocks || O.FormatNexusData; }
    bool IsTable() const { return O.FormatWorkbook || O.FormatCsv; }
    bool IsSiteIncluded(std::int32_t s) const;
    const TDomainInfo* DomainOf(std::int32_t s) const { return D.GetDomainOfSite(s); }
    std::string LabelSuffix(std::size_t t) const;
    std::string CleanLabel(std::size_t t) const;
    std::string PaddedLabel(std::size_t t, bool toTable);
    // The end (exclusive position in Sites) of the line that begins at p.
    std::size_t LineEnd(std::size_t p) const;
    // The end of the run of sites of one domain that begins at p.
    std::size_t RunEnd(std::size_t p) const;
    // Sites p .. end as written for taxon t (blanks included), to the table as well.
    std::string SiteText(std::size_t t, std::size_t p, std::size_t end, bool toTable);
    std::string Spaced(const std::vector<char>& chars, std::size_t p, std::size_t end) const;
    void DomainEnd();
    void DomainStart(const TDomainInfo& d);
    void Header();
    void Blocks();
    void CheckNames();

    const TD_InputSeqData& D;
    const TSeqExportOptions O;
    const TSeqExportView V;
    std::vector<std::int32_t> Sites; // included sites, 0-based
    std::vector<const TOtuInfo*> Taxa;
    std::vector<std::int32_t> TaxonNumbers; // position in the list of taxa in use
    bool Interleaved = false;
    bool AddLabel[3] = {false, false, false};
    std::int32_t NameWidth = 0;
    std::int32_t BlockSize = 10;
    std::int32_t SiteNumberWidth = 1;
    std::int32_t SitesPerLine = 1;
    const TDomainInfo* OpenDomain = nullptr;
};

bool TSeqExporter::IsSiteIncluded(std::int32_t s) const {
    if (!D.IsSiteInUse(s))
        return false;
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
    if (O.HighlightedSitesOnly && O.UnhighlightedSitesOnly)
        return true;
    const bool marked = V.HighlightedAttr != zlkNone && D.SiteHasAttr(s, V.HighlightedAttr);
    if (O.HighlightedSitesOnly)
        return marked;
    if (O.UnhighlightedSitesOnly)
        return !marked;
    return true;
}

std::string TSeqExporter::LabelSuffix(std::size_t t) const {
    if (!AddLabel[0] && !AddLabel[1] && !AddLabel[2])
        return {};
    const TOtuInfo& otu = *Taxa[t];
    const std::string gp = AddLabel[0] ? otu.GpName : std::string();
    const std::string sp = AddLabel[1] ? otu.SpName : std::string();
    const std::string pop = AddLabel[2] ? otu.PopName : std::string();
    if (gp.empty() && sp.empty() && pop.empty())
        return {};
    return "_{" + gp + ((!sp.empty() || !pop.empty()) ? "|" : "") + sp + (!pop.empty() ? "|" : "") +
           pop + "}";
}

// The label as written, before it is fitted to the name width.
std::string TSeqExporter::CleanLabel(std::size_t t) const {
    std::string name =
        O.TaxonNumbersAsNames ? "TX" + std::to_string(TaxonNumbers[t]) : Taxa[t]->Name;
    name = Underscored(Trim(name + LabelSuffix(t)));
    if (O.FormatNexusBlocks)
        for (char& c : name)
            if (NexusBlockReplaced.find(c) != std::string_view::npos)
                c = '_';
    return name;
}

std::string TSeqExporter::PaddedLabel(std::size_t t, bool toTable) {
    if (toTable) {
        Table.Add(O.TaxonNumbersAsNames ? "TX" + std::to_string(TaxonNumbers[t]) : Taxa[t]->Name);
        if (AddLabel[0] || AddLabel[1] || AddLabel[2])
            Table.Add(AddLabel[0] && !Taxa[t]->GpName.empty() ? Taxa[t]->GpName : std::string(" "));
    }
    const std::string name = CleanLabel(t);
    const auto len = static_cast<std::int32_t>(name.size());
    if (len < NameWidth)
        return name + Blanks(NameWidth - 1 - len) + " ";
    if (len == NameWidth)
        return name;
    return name.substr(0, static_cast<std::size_t>(NameWidth)) + " ";
}

std::size_t TSeqExporter::LineEnd(std::size_t p) const {
    const TDomainInfo* d = DomainOf(Sites[p]);
    std::size_t end = p;
    while (end < Sites.size() && static_cast<std::int32_t>(end - p) < SitesPerLine &&
           DomainOf(Sites[end]) == d)
        ++end;
    return end;
}

std::size_t TSeqExporter::RunEnd(std::size_t p) const {
    const TDomainInfo* d = DomainOf(Sites[p]);
    std::size_t end = p;
    while (end < Sites.size() && DomainOf(Sites[end]) == d)
        ++end;
    return end;
}

std::string TSeqExporter::Spaced(const std::vector<char>& chars, std::size_t p,
                                 std::size_t end) const {
    std::string out;
    std::int32_t count = 0;
    for (std::size_t k = p; k < end; ++k) {
        out += chars[k - p];
        const std::int32_t s = Sites[k];
        ++count;
        if (O.FormatPhylip) {
            if ((k - p + 1) % 10 == 0)
                out += ' ';
            continue;
        }
        // Blanks inside a sequence would become part of it in FASTA and NEXUS.
        if (O.FormatFasta || IsNexus())
            continue;
        if (O.IsCoding && D.SiteHasAttr(s, zlk3rdBase)) {
            out += ' ';
            count = 0;
        } else if (count >= BlockSize) {
            out += ' ';
            count = 0;
        }
    }
    return out;
}

std::string TSeqExporter::SiteText(std::size_t t, std::size_t p, std::size_t end, bool toTable) {
    const char* own = D.IsTranslated() ? static_cast<const char*>(Taxa[t]->AminoData)
                                       : static_cast<const char*>(Taxa[t]->Data);
    const char* ref = D.IsTranslated() ? static_cast<const char*>(Taxa[0]->AminoData)
                                       : static_cast<const char*>(Taxa[0]->Data);
    const bool plain = t == 0 || O.FormatFasta || !V.ShowIdenticalSymbol;
    std::vector<char> chars;
    for (std::size_t k = p; k < end; ++k) {
        const auto s = static_cast<std::size_t>(Sites[k]);
        char c = own[s];
        if (!plain) {
            const char r = ref[s];
            const char ru = UpperChar(r);
            if (ru != UpperChar(D.GapSym) && ru != UpperChar(D.MissSym) && r == c)
                c = D.IdenSym;
        }
        chars.push_back(c);
        if (toTable)
            Table.Add(std::string(1, c));
    }
    return Spaced(chars, p, end);
}

void TSeqExporter::DomainEnd() {
    const std::string cmd = "!domain=" + Underscored(OpenDomain->Name) + " property=domainend;";
    if (O.FormatZelk)
        Lines.push_back(cmd);
    else if (IsNexus())
        Lines.push_back("[" + cmd + "]");
    Table.Add(std::string("domain"));
    Table.Add(Underscored(OpenDomain->Name));
    Table.Add(std::string("Property"));
    Table.Add(std::string("domainend"));
    Table.WriteLine();
    OpenDomain = nullptr;
}

void TSeqExporter::DomainStart(const TDomainInfo& d) {
    const bool coding = d.IsCoding && O.IsCoding;
    std::string cmd = "!Domain=" + Underscored(d.Name);
    if (!d.GeneName.empty())
        cmd += " Gene=" + Underscored(d.GeneName);
    if (coding)
        cmd += " property=Coding CodonStart=" + std::to_string(d.CodonStart + 1);
    cmd += ";";
    BlockSize = coding ? 3 : 10;
    if (O.FormatZelk)
        Lines.push_back(cmd);
    else if (IsNexus())
        Lines.push_back("[" + cmd + "]");
    Table.Add("Domain: " + d.Name + "  ");
    if (!d.GeneName.empty())
        Table.Add("Gene: " + d.GeneName + "  ");
    if (coding)
        Table.Add("Coding Codon Start: " + std::to_string(d.CodonStart + 1));
    Table.WriteLine();
    OpenDomain = &d;
}

void TSeqExporter::CheckNames() {
    if (IsTable())
        return;
    std::vector<std::string> written;
    for (std::size_t t = 0; t < Taxa.size(); ++t)
        written.push_back(Trim(PaddedLabel(t, false)));
    for (std::size_t a = 0; a < Taxa.size(); ++a)
        for (std::size_t b = a + 1; b < Taxa.size(); ++b)
            if (IsNexus() ? SameText(written[a], written[b]) : written[a] == written[b])
                throw Exception("The taxa \"" + Taxa[a]->Name + "\" and \"" + Taxa[b]->Name +
                                "\" would both be written as \"" + written[a] +
                                "\" in this format; rename one of them before exporting.");
}

void TSeqExporter::Header() {
    const auto nseqs = static_cast<std::int32_t>(Taxa.size());
    const auto nsites = static_cast<std::int32_t>(Sites.size());
    std::int32_t widest = 0;
    for (std::size_t t = 0; t < Taxa.size(); ++t)
        widest = std::max(
            widest, static_cast<std::int32_t>(Underscored(Taxa[t]->Name + LabelSuffix(t)).size()));
    const std::string dataType = O.IsNucData ? "Nucleotide" : "Protein";
    const std::string format = std::string("   format missing=") + D.MissSym + " gap=" + D.GapSym +
                               " matchchar=" + D.IdenSym +
                               (O.IsNucData ? " datatype=nucleotide" : " datatype=protein") +
                               (Interleaved ? " interleave=yes" : "") + ";";
    if (O.FormatZelk) {
        Lines.push_back("#ZELK");
        Lines.push_back("!Title " + O.Title + ";");
        if (!O.Description.empty())
            Lines.push_back("!Description " + O.Description + ";");
        NameWidth = widest;
        Lines.push_back("!Format");
        std::string line = "   DataType=" + dataType;
        if (O.IsCoding)
            line += " CodeTable=" + Trim(Underscored(D.CodeTableName));
        Lines.push_back(line);
        Lines.push_back("   NSeqs=" + std::to_string(nseqs) + " NSites=" + std::to_string(nsites));
        Lines.push_back(std::string("   Identical=") + D.IdenSym + " Missing=" + D.MissSym +
                        " Indel=" + D.GapSym + ";");
        Lines.emplace_back();
    } else if (O.FormatFasta) {
        NameWidth = widest + 1;
    } else if (IsNexus()) {
        Lines.push_back("#NEXUS");
        Lines.push_back("[ Title " + O.Title + "]");
        if (!O.Description.empty())
            Lines.push_back("[Description " + O.Description + "]");
        NameWidth = std::min(widest, 32);
        if (O.FormatNexusBlocks) {
            Lines.push_back("begin taxa;");
            Lines.push_back("   dimensions ntax= " + std::to_string(nseqs) + ";");
            Lines.push_back("   taxlabels");
            for (std::size_t t = 0; t < Taxa.size(); ++t)
                Lines.push_back("      " + PaddedLabel(t, false));
            Lines.push_back(";");
            Lines.push_back("end;");
            Lines.push_back("begin characters;");
            Lines.push_back("   dimensions nchar= " + std::to_string(nsites) + ";");
            Lines.push_back(format);
            Lines.push_back("   matrix");
        } else {
            Lines.push_back("begin data;");
            Lines.push_back("   dimensions ntax=" + std::to_string(nseqs) +
                            " nchar=" + std::to_string(nsites) + ";");
            Lines.push_back(format);
            Lines.push_back("   matrix");
        }
    } else if (O.FormatPhylip) {
        NameWidth = 10;
        Lines.push_back(std::to_string(nseqs) + " " + std::to_string(nsites));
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

void TSeqExporter::Blocks() {
    const bool anyLabel = D.DomainMarks && D.DomainMarks->NoOfLabelledSites() > 0;
    std::size_t p = 0;
    bool firstBlock = true;
    while (p < Sites.size()) {
        const std::int32_t s = Sites[p];
        const TDomainInfo* d = DomainOf(s);
        if (!d && OpenDomain)
            DomainEnd();
        // PHYLIP readers take the line after the header as the first taxon's.
        if (!O.FormatFasta && !(O.FormatPhylip && firstBlock))
            Lines.emplace_back();
        if (!d)
            BlockSize = 10;
        else if (d != OpenDomain)
            DomainStart(*d);

        const std::size_t lineEnd = LineEnd(p);
        const std::size_t blockEnd = Interleaved ? lineEnd : RunEnd(p);
        for (std::size_t t = 0; t < Taxa.size(); ++t) {
            if (t == 0 && O.SiteNumberHeader && Interleaved) {
                for (std::int32_t k = 0; k < SiteNumberWidth; ++k) {
                    std::vector<char> digits;
                    if (IsTable()) {
                        Table.Add(std::string());
                        if (AddLabel[0] || AddLabel[1] || AddLabel[2])
                            Table.Add(std::string());
                    }
                    for (std::size_t q = p; q < lineEnd; ++q) {
                        const std::string number = IntToStrWidth(Sites[q] + 1, SiteNumberWidth);
                        digits.push_back(number[static_cast<std::size_t>(k)]);
                        Table.Add(std::string(1, number[static_cast<std::size_t>(k)]));
                    }
                    Table.WriteLine();
                    const std::string line =
                        Blanks(IsNexus() ? NameWidth : NameWidth + 1) + Spaced(digits, p, lineEnd);
                    if (!Trim(line).empty())
                        Lines.push_back("[" + line + "]");
                }
            }
            std::string line = O.FormatZelk ? "#" : O.FormatFasta ? ">" : "";
            if (O.FormatPhylip && Interleaved && !firstBlock)
                line += Blanks(10);
            else if (O.FormatFasta)
                line += Trim(PaddedLabel(t, true)); // blanks after ">" would join the name
            else
                line += PaddedLabel(t, true);
            if (!Interleaved) {
                Lines.push_back(line);
                Table.WriteLine();
                for (std::size_t q = p; q < blockEnd;) {
                    const std::size_t e = LineEnd(q);
                    Lines.push_back(SiteText(t, q, e, true));
                    Table.WriteLine();
                    q = e;
                }
            } else {
                if (O.FormatZelk || IsNexus())
                    line += " ";
                line += SiteText(t, p, lineEnd, true);
                if (O.SiteNumbersAtLineEnd && !O.FormatPhylip) {
                    const std::string end =
                        " [" + IntToStrWidth(Sites[lineEnd - 1] + 1, SiteNumberWidth) + "]";
                    line += end;
                    Table.Add(end);
                }
                Lines.push_back(line);
                Table.WriteLine();
            }
        }
        if ((O.FormatZelk || O.FormatWorkbook) && anyLabel) {
            std::vector<char> labels;
            for (std::size_t q = p; q < lineEnd; ++q) {
                labels.push_back(D.GetSiteLabel(Sites[q]));
                Table.Add(std::string(1, labels.back()));
            }
            Table.WriteLine();
            Lines.push_back("!Label" + Blanks(std::max(NameWidth - 4, 0)) +
                            Spaced(labels, p, lineEnd) + ";");
        }
        p = blockEnd;
        firstBlock = false;
    }
}

void TSeqExporter::Run(const std::string& fileName, std::vector<std::string>& output,
                       bool& result) {
    SitesPerLine = O.SitesPerLine;
    if (O.IsCoding) {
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
        if (!O.Description.empty() && O.Description.find_first_of(";!#\r\n") != std::string::npos)
            throw Exception("The description cannot be exported: it may not contain \";\", "
                            "\"!\", \"#\" or a line break.");
    }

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

    TPleaseWait wait;
    wait.SetCaption(ZelkShortVersion() + ": Sequence Export");
    wait.SetAction("Writing sites");
    wait.SetPercentDone(0);
    wait.Show();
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
    SiteNumberWidth = Digits(D.NoOfSites);

    Interleaved = O.Interleaved && !O.FormatFasta;
    if (static_cast<std::int32_t>(Sites.size()) < SitesPerLine && !O.FormatZelk && !IsTable())
        Interleaved = false;
    if (O.FormatZelk) {
        const TDomainInfo* first = nullptr;
        for (const std::int32_t s : Sites)
            if (const TDomainInfo* d = DomainOf(s)) {
                if (!first)
                    first = d;
                else if (d != first) {
                    Interleaved = true;
                    break;
                }
            }
    }
    if (O.FormatZelk) {
        AddLabel[0] = AddLabel[1] = AddLabel[2] = true;
    } else if (O.FormatWorkbook) {
        AddLabel[0] = V.ShowGroupColumn;
        AddLabel[1] = V.ShowSpeciesColumn;
        AddLabel[2] = V.ShowPopulationColumn;
    } else if (O.FormatCsv) {
        AddLabel[0] = V.ShowGroupColumn;
    }

    Header();
    CheckNames();
    wait.SetPercentDone(10);
    Blocks();
    if (IsNexus()) {
        Lines.push_back(";");
        Lines.push_back("end;");
    }
    if (O.FormatWorkbook) {
        SaveLinesToFile(fileName, Table.OutputList());
    } else if (O.FormatCsv) {
        output = Table.OutputList();
    } else {
        output = std::move(Lines);
    }
    result = true;
}

} // namespace

bool TD_InputSeqData::ExportSequences(const std::string& fileName, std::vector<std::string>& output,
                                      const TSeqExportOptions& options,
                                      const TSeqExportView& view) {
    output.clear();
    UpdateSiteAttributes();
    bool result = false;
    try {
        TSeqExporter exporter(*this, options, view);
        std::vector<std::string> lines;
        exporter.Run(fileName, lines, result);
        output = std::move(lines);
    } catch (const std::exception& e) {
        output.clear();
        RaiseErrorMessage(HC_Unexpected_Error, e.what(), true);
    }
    return result;
}

void TD_InputSeqData::ExportNexus(std::vector<std::string>& lines,
                                  const std::vector<std::string>& sequences,
                                  std::int32_t noOfSites) const {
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
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back("      'TX" + std::to_string(i) + "' " +
                        sequences[i].substr(0, static_cast<std::size_t>(noOfSites)));
    lines.push_back("        ;");
    lines.push_back("END;");
}

} // namespace zelk
