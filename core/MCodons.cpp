/*
 * Translates codons and measures how far codons and their changes are synonymous under a settable
 * genetic code. A codon is packed into a code of two bits per base, which also indexes the
 * 64-letter table. TCodons answers questions about single codons and fills its redundancy table on
 * demand; TCodonInfo adds stored tables of synonymous sites and of changes between codon pairs.
 * The code table must be set first, then GenerateSynSiteTable or GenerateDiffTable called, before
 * the matching lookups. Setting a new code table discards what was derived from the old one.
 */
#include "core/MCodons.h"

#include "core/ExcelWrite.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

constexpr std::string_view AminoLetters = "ACDEFGHIKLMNPQRSTVWY";

// Callers rely on this not returning: the statements after a check take the arguments as valid.
[[noreturn]] void Raise(const std::string& message) {
    RaiseErrorMessage(HC_Unexpected_Error, message, true);
}

// The numbers follow the base order of the code tables (T, C, A, G) and put the two members of a
// transition pair side by side, which CompareAtPos depends on. U counts as T, so RNA and DNA give
// the same codes.
std::uint8_t BaseCode(char c) {
    switch (UpperChar(c, crLocale)) {
    case 'T':
    case 'U':
        return 0;
    case 'C':
        return 1;
    case 'A':
        return 2;
    case 'G':
        return 3;
    default:
        return 0xC0; // bits 6 and 7: not a base
    }
}

} // namespace

// ---- TCodons ----------------------------------------------------------------------------

TCodons::TCodons() {
    // Until a table is set, each codon counts as a stop.
    FCodeTable.fill('*');
}

// The length is checked before anything is stored, so a refused table leaves the old one in force.
// Lower-case letters are raised, and a letter outside the 20 amino acids becomes a stop.
void TCodons::SetCodeTable(std::string_view table) {
    if (table.size() != 64)
        Raise("Invalid code table: " + std::string(table));
    for (std::size_t i = 0; i < 64; ++i) {
        const char c = UpperChar(table[i], crLocale);
        FCodeTable[i] = AminoLetters.find(c) != std::string_view::npos ? c : '*';
    }
    FIsCodeTableSet = true;
    // Both kinds of redundancy were counted from the old letters and must be counted again on the
    // next request.
    FIsRedundancyComputed = false;
    FIsExtRedundancyComputed = false;
}

// ATG gives A = 2, T = 0, G = 3 and so 2 * 16 + 0 * 4 + 3 = 35, its place in a table that starts
// TTT, TTC. A missing or unknown base sets the two top bits, which marks the whole code invalid.
// Letters after the third are not looked at.
std::uint8_t TCodons::CodonIndex(std::string_view codon) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint8_t b = i < codon.size() ? BaseCode(codon[i]) : 0xC0;
        if (b > 3)
            code |= 0xC0;
        else
            code |= static_cast<std::uint32_t>(b) << PosShift[i];
    }
    return static_cast<std::uint8_t>(code);
}

std::string TCodons::CodonString(std::uint8_t code) {
    if (IsInvalidCodon(code))
        return "???";
    // The order must mirror BaseCode. Codons are shown with U even when they were read with T.
    static constexpr char Letters[] = "UCAG";
    std::string s(3, ' ');
    for (std::size_t i = 0; i < 3; ++i)
        s[i] = Letters[(code & PosBits[i]) >> PosShift[i]];
    return s;
}

char TCodons::GetAminoOfCodon(std::uint8_t code) const {
    if (!FIsCodeTableSet)
        Raise("Codon table missing in TCodons.GetAminoOfCodon");
    if (IsInvalidCodon(code))
        Raise("Invalid codon in TCodons.GetAminoOfCodon");
    return FCodeTable[code];
}

// Uses the table passed in, not the object's own, and returns its letter as written, without the
// folding SetCodeTable does.
char TCodons::TranslateCodon(std::string_view codon, std::span<const char> table, char otherwise) {
    const std::uint8_t code = CodonIndex(codon);
    // The length is tested as well because CodonIndex would accept "ATGA" as ATG.
    if (IsInvalidCodon(code) || codon.size() != 3 || table.size() != 64)
        return otherwise;
    return table[code];
}

std::uint8_t TCodons::GetBase(std::uint8_t code, std::int32_t pos) const {
    if (pos < 0 || pos > 2 || IsInvalidCodon(code))
        Raise("Invalid argument in TCodons.GetBase");
    return static_cast<std::uint8_t>((code & PosBits[pos]) >> PosShift[pos]);
}

// Keeps two bases of a and takes the one at pos from b: UUU with CUG at position 0 gives CUU.
// ComputePair uses this to step from one codon towards another.
std::uint8_t TCodons::SubstituteBase(std::uint8_t a, std::uint8_t b, std::int32_t pos) const {
    if (pos < 0 || pos > 2)
        Raise("Invalid argument in TCodons.SubstituteBase");
    return static_cast<std::uint8_t>((a & ~PosBits[pos]) | (b & PosBits[pos]));
}

std::int32_t TCodons::NoOfDiffs(std::uint8_t a, std::uint8_t b) const {
    std::int32_t n = 0;
    for (std::size_t p = 0; p < 3; ++p)
        if ((a & PosBits[p]) != (b & PosBits[p]))
            ++n;
    return n;
}

// Answers 0 for equal bases, -1 for a transition and 1 for a transversion.
std::int32_t TCodons::CompareAtPos(std::uint8_t a, std::uint8_t b, std::int32_t pos) const {
    if (pos < 0 || pos > 2)
        Raise("Invalid argument in TCodons.CompareAtPos");
    const std::int32_t x = (a & PosBits[pos]) >> PosShift[pos];
    const std::int32_t y = (b & PosBits[pos]) >> PosShift[pos];
    if (x == y)
        return 0;
    // T-C (0-1) and A-G (2-3) differ in the low bit only.
    return (x ^ y) == 1 ? -1 : 1;
}

// Recodes the answer of CompareAtPos as 0 for equal, 1 for a transition and 2 for a transversion.
std::int32_t TCodons::DiffKindAtPos(std::uint8_t a, std::uint8_t b, std::int32_t pos) const {
    const std::int32_t c = CompareAtPos(a, b, pos);
    return c == 0 ? 0 : (c < 0 ? 1 : 2);
}

// Counts, for each codon and position, how many of the four bases there give the same amino acid.
// The codon itself is included once it has a synonym, so the entries are 0, 2, 3 or 4 and never 1.
// In the standard code, the third position gives 4 for GGU, 3 for AUU, 2 for UUU and 0 for AUG.
// Stop codons get 0.
void TCodons::ComputeRedundancy() {
    for (std::uint8_t c = 0; c < 64; ++c)
        for (std::size_t p = 0; p < 3; ++p) {
            std::int32_t k = 0;
            for (std::int32_t x = 0; x < 4; ++x) {
                const auto alt = static_cast<std::uint8_t>((c & ~PosBits[p]) | (x << PosShift[p]));
                if (alt != c && FCodeTable[alt] != '*' && FCodeTable[alt] == FCodeTable[c])
                    ++k;
            }
            FRedundancy[c][p] = k == 0 ? 0 : k + 1;
        }
    FIsRedundancyComputed = true;
    // Both countings share FRedundancy, so filling it one way makes the other out of date.
    FIsExtRedundancyComputed = false;
}

// Starts from the plain counts and splits the entries of 2 by the kind of their one synonymous
// change: a transition leaves 2, a transversion gives 1. In the standard code UUU keeps 2 at its
// third position because of UUC, while CGA gets 1 at its first because of AGA. The other entries
// stay as counted.
void TCodons::ComputeExtRedundancy() {
    ComputeRedundancy();
    for (std::uint8_t c = 0; c < 64; ++c)
        for (std::size_t p = 0; p < 3; ++p) {
            if (FRedundancy[c][p] != 2)
                continue;
            std::int32_t t = 0, v = 0, w = 0;
            for (std::int32_t x = 0; x < 4; ++x) {
                const auto alt = static_cast<std::uint8_t>((c & ~PosBits[p]) | (x << PosShift[p]));
                if (alt == c)
                    continue;
                const bool syn = FCodeTable[alt] == FCodeTable[c];
                const bool ts = CompareAtPos(c, alt, static_cast<std::int32_t>(p)) < 0;
                if (syn && ts)
                    ++t;
                else if (syn)
                    ++v;
                else if (!ts)
                    ++w;
            }
            if (t == 1 && w == 2)
                FRedundancy[c][p] = 2;
            else if (t == 1 && v > 0)
                FRedundancy[c][p] = 3;
            else
                FRedundancy[c][p] = 1;
        }
    // The table now holds entries of 1, which GetRedundancy must not read; its next call counts
    // afresh.
    FIsRedundancyComputed = false;
    FIsExtRedundancyComputed = true;
}

std::int32_t TCodons::GetRedundancy(std::uint8_t code, std::int32_t pos) {
    if (!FIsCodeTableSet || pos < 0 || pos > 2 || IsInvalidCodon(code))
        Raise("Invalid argument in TCodons.GetRedundancy");
    if (!FIsRedundancyComputed)
        ComputeRedundancy();
    const std::int32_t r = FRedundancy[code][pos];
    // A threefold position is reported as twofold, so the third position of AUU answers 2 here but
    // 3 from GetExtendedRedundancy.
    return r == 3 ? 2 : r;
}

std::int32_t TCodons::GetExtendedRedundancy(std::uint8_t code, std::int32_t pos) {
    if (!FIsCodeTableSet || pos < 0 || pos > 2 || IsInvalidCodon(code))
        Raise("Invalid argument in TCodons.GetExtendedRedundancy");
    if (!FIsExtRedundancyComputed)
        ComputeExtRedundancy();
    return FRedundancy[code][pos];
}

// Adds up, over the three positions, the weighted share of the possible changes that keep the
// amino acid. In the standard code UUU has one synonymous change, the transition to UUC, against
// two others at the third position: 1/3 of a site with weight 1, and 2 / (2 + 2) = 0.5 with weight
// 2.
double TCodons::GetNoOfSynSites(std::uint8_t code, double tsWeight) const {
    if (!FIsCodeTableSet)
        Raise("Codon table missing in TCodons.GetNoOfSynSites");
    if (IsInvalidCodon(code))
        Raise("Invalid codon in TCodons.GetNoOfSynSites");
    if (IsStop(code))
        return 0.0;
    double sites = 0.0;
    for (std::size_t p = 0; p < 3; ++p) {
        double s = 0.0, n = 0.0;
        for (std::int32_t x = 0; x < 4; ++x) {
            const auto alt = static_cast<std::uint8_t>((code & ~PosBits[p]) | (x << PosShift[p]));
            // Changes to a stop codon count on neither side, so they do not lower the synonymous
            // share.
            if (alt == code || IsStop(alt))
                continue;
            const double weight =
                CompareAtPos(code, alt, static_cast<std::int32_t>(p)) < 0 ? tsWeight : 1.0;
            if (FCodeTable[alt] == FCodeTable[code])
                s += weight;
            else
                n += weight;
        }
        // The test also avoids 0 / 0 when a position has no change left to count.
        if (s > 0.0)
            sites += s / (s + n);
    }
    return sites;
}

// ---- TCodonInfo -------------------------------------------------------------------------

TCodonInfo::TCodonInfo() {
    ResetDerivedTables();
}

// -1 marks a pair not computed yet, which ComputePair and CheckDiffLookup test for. The diagonal
// is 0 from the start, as equal codons have no changes.
void TCodonInfo::ResetDerivedTables() {
    FSynSites.fill(0.0);
    for (std::size_t i = 0; i < 64; ++i) {
        FTsChanges[i].fill(-1);
        FTvChanges[i].fill(-1);
        FTsChanges[i][i] = 0;
        FTvChanges[i][i] = 0;
    }
    FIsSynSiteTableGenerated = false;
    FIsDiffTableGenerated = false;
}

void TCodonInfo::SetCodeTable(std::string_view table) {
    TCodons::SetCodeTable(table); // raises before anything changes
    ResetDerivedTables();
}

// The change table stays valid, since it counts transitions and transversions separately and
// without weights. The site table has to be generated again before the next lookup.
void TCodonInfo::SetTsWeight(double weight) {
    if (weight == FTsWeight)
        return;
    FTsWeight = weight;
    FSynSites.fill(0.0);
    FIsSynSiteTableGenerated = false;
}

void TCodonInfo::GenerateSynSiteTable() {
    if (!IsCodeTableSet())
        Raise("Codon table missing in TCodonInfo.GenerateSynSiteTable");
    // The qualified name reaches the version that calculates; the one in this class just reads the
    // table being filled.
    for (std::uint8_t c = 0; c < 64; ++c)
        FSynSites[c] = TCodons::GetNoOfSynSites(c, FTsWeight);
    FIsSynSiteTableGenerated = true;
}

// The codons must differ at exactly one position. The loop finds it, and exactly one of the four
// counts becomes 1.
TCodonInfo::TPairChanges TCodonInfo::SingleChange(std::uint8_t a, std::uint8_t b) const {
    TPairChanges c;
    std::int32_t pos = 0;
    while (pos < 3 && !DiffersAtPos(a, b, pos))
        ++pos;
    const bool ts = IsTransitionAtPos(a, b, pos);
    if (CodeTable()[a] == CodeTable()[b])
        (ts ? c.SynTs : c.SynTv) = 1;
    else
        (ts ? c.NonsynTs : c.NonsynTv) = 1;
    return c;
}

// Each pair shares two square tables: the cell with the larger code as row holds synonymous
// changes, the mirrored cell nonsynonymous ones. The order of a and b therefore does not matter.
// StorePair must keep the same layout.
TCodonInfo::TPairChanges TCodonInfo::PairEntries(std::uint8_t a, std::uint8_t b) const {
    const std::uint8_t hi = a > b ? a : b;
    const std::uint8_t lo = a > b ? b : a;
    return {FTsChanges[hi][lo], FTvChanges[hi][lo], FTsChanges[lo][hi], FTvChanges[lo][hi]};
}

void TCodonInfo::StorePair(std::uint8_t a, std::uint8_t b, const TPairChanges& c) {
    const std::uint8_t hi = a > b ? a : b;
    const std::uint8_t lo = a > b ? b : a;
    FTsChanges[hi][lo] = c.SynTs;
    FTvChanges[hi][lo] = c.SynTv;
    FTsChanges[lo][hi] = c.NonsynTs;
    FTvChanges[lo][hi] = c.NonsynTv;
}

// Sums the changes over the shortest pathways between two codons, leaving out those that pass
// through a stop. Just the codons in between are tested, so a pair with a stop at one end still
// gets counts. If no pathway is open, zeros are stored, which differ from the -1 of a pair not
// computed.
void TCodonInfo::ComputePair(std::uint8_t a, std::uint8_t b) {
    const std::uint8_t hi = a > b ? a : b;
    const std::uint8_t lo = a > b ? b : a;
    if (hi == lo || FTsChanges[hi][lo] != -1)
        return;
    TPairChanges sum;
    auto add = [&sum](const TPairChanges& c, std::int32_t times) {
        sum.SynTs += times * c.SynTs;
        sum.SynTv += times * c.SynTv;
        sum.NonsynTs += times * c.NonsynTs;
        sum.NonsynTv += times * c.NonsynTv;
    };
    const std::int32_t d = NoOfDiffs(hi, lo);
    if (d == 1) {
        sum = SingleChange(hi, lo);
    } else if (d == 2) {
        // Two differences give two pathways, one through each intermediate codon. In the standard
        // code, UUU and CUA are joined through CUU and through UUA; together they hold one change
        // of each of the four kinds.
        for (std::int32_t p = 0; p < 3; ++p) {
            if (!DiffersAtPos(hi, lo, p))
                continue;
            const std::uint8_t m = SubstituteBase(hi, lo, p);
            if (IsStop(m))
                continue;
            add(SingleChange(hi, m), 1);
            add(SingleChange(m, lo), 1);
        }
    } else {
        for (std::int32_t p = 0; p < 3; ++p) {
            const std::uint8_t m = SubstituteBase(hi, lo, p);
            if (IsStop(m))
                continue;
            // The rest of the way differs at two positions, so this call goes no deeper. It must
            // come before the sum below, which would otherwise read -1 entries.
            ComputePair(m, lo);
            // Each remaining pathway has two steps, so half the changes is the number of pathways:
            // 4 changes mean both are open, 2 mean one is.
            const std::int32_t k = AllPathwayChanges(m, lo) / 2;
            if (k == 0)
                continue;
            // The first step belongs to each of the k pathways and is counted k times. With no
            // stop in the way, the three first steps give 6 pathways and 18 changes.
            add(SingleChange(hi, m), k);
            add(PairEntries(m, lo), 1);
        }
    }
    StorePair(hi, lo, sum);
}

void TCodonInfo::GenerateDiffTable() {
    if (!IsCodeTableSet())
        Raise("Codon table missing in TCodonInfo.GenerateDiffTable");
    // The pairs below the diagonal suffice, because StorePair fills both mirrored cells.
    for (std::uint8_t i = 0; i < 64; ++i)
        for (std::uint8_t j = 0; j < i; ++j)
            ComputePair(i, j);
    FIsDiffTableGenerated = true;
}

double TCodonInfo::GetNoOfSynSites(std::uint8_t code) const {
    if (!FIsSynSiteTableGenerated)
        Raise("Caller function must issue GenerateSynSiteTable command");
    if (IsInvalidCodon(code))
        Raise("TCodonInfo");
    return FSynSites[code];
}

// The two kinds of site add up to the three positions, so a stop codon, with 0 synonymous sites,
// answers 3.
double TCodonInfo::GetNoOfNonsynSites(std::uint8_t code) const {
    if (!FIsSynSiteTableGenerated || IsInvalidCodon(code))
        Raise("TCodonInfo");
    return 3.0 - FSynSites[code];
}

std::int32_t TCodonInfo::AllPathwayChanges(std::uint8_t a, std::uint8_t b) const {
    if (IsInvalidCodon(a) || IsInvalidCodon(b))
        Raise("TCodonInfo");
    const TPairChanges c = PairEntries(a, b);
    return c.SynTs + c.SynTv + c.NonsynTs + c.NonsynTv;
}

void TCodonInfo::CheckDiffLookup(std::uint8_t a, std::uint8_t b) const {
    const std::uint8_t hi = a > b ? a : b;
    const std::uint8_t lo = a > b ? b : a;
    // Tests the pair's own entry, not the flag. Equal codons pass before the table is generated,
    // as their entry is 0 after a reset.
    if (FTsChanges[hi][lo] == -1)
        Raise("Caller function must issue GenerateDiffTable command");
}

// Turns a sum over pathways into a mean per pathway. UUU and CUA have 2 synonymous changes among 4
// and differ at 2 positions: 2 * 2 / 4 = 1.
double TCodonInfo::MeanDiffs(std::uint8_t a, std::uint8_t b, std::int32_t sum) const {
    // Also covers pairs without an open pathway, where the division would be by 0.
    if (sum == 0)
        return 0.0;
    return static_cast<double>(sum) * NoOfDiffs(a, b) / AllPathwayChanges(a, b);
}

double TCodonInfo::Lookup(std::uint8_t a, std::uint8_t b,
                          std::int32_t (*select)(const TPairChanges&)) const {
    // An invalid codon contributes no difference here, whereas the site lookups raise an error for
    // one.
    if (IsInvalidCodon(a) || IsInvalidCodon(b))
        return 0.0;
    CheckDiffLookup(a, b);
    return MeanDiffs(a, b, select(PairEntries(a, b)));
}

// This and GetNonsynDiffs add up to the number of differing positions when a pathway is open, and
// to 0 otherwise. The four functions after them split the two values into transitions and
// transversions.
double TCodonInfo::GetSynDiffs(std::uint8_t a, std::uint8_t b) const {
    return Lookup(a, b, [](const TPairChanges& c) { return c.SynTs + c.SynTv; });
}
double TCodonInfo::GetNonsynDiffs(std::uint8_t a, std::uint8_t b) const {
    return Lookup(a, b, [](const TPairChanges& c) { return c.NonsynTs + c.NonsynTv; });
}
double TCodonInfo::GetSynTsDiffs(std::uint8_t a, std::uint8_t b) const {
    return Lookup(a, b, [](const TPairChanges& c) { return c.SynTs; });
}
double TCodonInfo::GetNonsynTsDiffs(std::uint8_t a, std::uint8_t b) const {
    return Lookup(a, b, [](const TPairChanges& c) { return c.NonsynTs; });
}
double TCodonInfo::GetSynTvDiffs(std::uint8_t a, std::uint8_t b) const {
    return Lookup(a, b, [](const TPairChanges& c) { return c.SynTv; });
}
double TCodonInfo::GetNonsynTvDiffs(std::uint8_t a, std::uint8_t b) const {
    return Lookup(a, b, [](const TPairChanges& c) { return c.NonsynTv; });
}

std::vector<std::string> TCodonInfo::SiteTableLines() {
    if (!IsSynSiteTableGenerated())
        GenerateSynSiteTable();
    const std::string rule(33, '-');
    std::vector<std::string> lines = {"S = No. of synonymous sites",
                                      "N = No. of nonsynonymous sites",
                                      rule,
                                      "-----    No of Sites   Redundancy",
                                      "-----     for codon   Pos Pos Pos",
                                      "Codon      S     N    1st 2nd 3rd",
                                      "-----    ----- -----  --- --- ---"};
    for (std::uint8_t c = 0; c < 64; ++c) {
        // The widths match the dashes of the heading, so a change to one needs the other changed
        // too.
        std::string line = CodonString(c) + " (" + CodeTable()[c] + ")  " +
                           FloatToStrWidth(FSynSites[c], 5, 3) + " " +
                           FloatToStrWidth(3.0 - FSynSites[c], 5, 3) + " ";
        for (std::int32_t p = 0; p < 3; ++p)
            line += Concat({" ", IntToStrWidth(GetRedundancy(c, p), 3)});
        lines.push_back(line);
    }
    lines.push_back(rule);
    return lines;
}

std::vector<std::string> TCodonInfo::ChangeTableLines() {
    if (!IsDiffTableGenerated())
        GenerateDiffTable();
    std::vector<std::string> lines = {
        "Number of syn (lower) and nonsyn (upper) changes between codons",
        "Note: All pathways going through a stop codon are discarded"};
    // Two panels of 32 columns keep the lines shorter; both list all 64 rows.
    for (std::uint8_t first = 0; first < 64; first += 32) {
        lines.emplace_back();
        std::string header = "     ";
        for (std::uint8_t col = first; col < first + 32; ++col)
            header += CodonString(col) + " ";
        lines.push_back(header);
        for (std::uint8_t row = 0; row < 64; ++row) {
            std::string line = CodonString(row) + "  ";
            for (std::uint8_t col = first; col < first + 32; ++col) {
                if (row == col)
                    line += "    ";
                else if (FTsChanges[row][col] < 0)
                    line += " -  ";
                else
                    line += IntToStrWidth(FTsChanges[row][col] + FTvChanges[row][col], 3) + " ";
            }
            lines.push_back(line);
        }
    }
    return lines;
}

void TCodonInfo::WriteSiteTable(TExcelWrite& xls) {
    if (!IsSynSiteTableGenerated())
        GenerateSynSiteTable();
    // The captions must match the seven cells written for each codon below, in number and order.
    for (const char* caption : {"Codon", "Amino acid", "S", "N", "Pos 1st", "Pos 2nd", "Pos 3rd"})
        xls.Add(caption);
    xls.WriteLine();
    for (std::uint8_t c = 0; c < 64; ++c) {
        xls.Add(CodonString(c));
        xls.Add(std::string(1, CodeTable()[c]));
        // Rounding to 3 decimals gives the same values as the text table, though trailing zeros
        // are dropped.
        xls.AddRounded(FSynSites[c], 3);
        xls.AddRounded(3.0 - FSynSites[c], 3);
        for (std::int32_t p = 0; p < 3; ++p)
            xls.Add(GetRedundancy(c, p));
        xls.WriteLine();
    }
}

// Writes the same sums as ChangeTableLines, but in one table of 65 columns. As there, cells below
// the diagonal are synonymous changes and those above it nonsynonymous.
void TCodonInfo::WriteChangeTable(TExcelWrite& xls) {
    if (!IsDiffTableGenerated())
        GenerateDiffTable();
    xls.Add("Codon");
    for (std::uint8_t col = 0; col < 64; ++col)
        xls.Add(CodonString(col));
    xls.WriteLine();
    for (std::uint8_t row = 0; row < 64; ++row) {
        xls.Add(CodonString(row));
        for (std::uint8_t col = 0; col < 64; ++col) {
            // The empty cell on the diagonal keeps the later columns under their headings.
            if (row == col)
                xls.Add("");
            else
                xls.Add(FTsChanges[row][col] + FTvChanges[row][col]);
        }
        xls.WriteLine();
    }
}

} // namespace zelk
