// One genetic code with the bit arithmetic on codon codes, the redundancy of
// every codon position (TCodons) and the Nei-Gojobori tables of synonymous
// sites and pathway changes between codons (TCodonInfo).
//
// A codon code is a byte: T (or U) = 0, C = 1, A = 2, G = 3, two bits a base,
// first position in bits 4-5, so code = 16 b1 + 4 b2 + b3 (TTT = 0, GGG = 63).
// A code above 63 marks an invalid codon. Errors are raised through
// RaiseErrorMessage with code 4523, silently, and change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class TExcelWrite;

class TCodons {
public:
    TCodons();
    virtual ~TCodons() = default;
    TCodons(const TCodons&) = default;
    TCodons& operator=(const TCodons&) = default;

    // Stores the 64 letters of a code (the twenty amino-acid letters
    // upper-cased, any other character as '*'). A new code discards every
    // table computed from the previous one.
    virtual void SetCodeTable(std::string_view table);
    const std::array<char, 64>& CodeTable() const { return FCodeTable; }
    bool IsCodeTableSet() const { return FIsCodeTableSet; }
    bool IsRedundancyComputed() const { return FIsRedundancyComputed; }
    bool IsExtRedundancyComputed() const { return FIsExtRedundancyComputed; }

    static std::uint8_t CodonIndex(std::string_view codon);
    // The bases of a code with U for 0; "???" for an invalid code.
    static std::string CodonString(std::uint8_t code);
    char GetAminoOfCodon(std::uint8_t code) const;
    // The letter at the codon's code in a 64-letter table taken as it is (not
    // checked or upper-cased); otherwise when the codon is not three bases or
    // the table has not 64 letters.
    static char TranslateCodon(std::string_view codon, std::span<const char> table, char otherwise);
    static bool IsInvalidCodon(std::uint8_t code) { return code > 63; }
    std::uint8_t GetBase(std::uint8_t code, std::int32_t pos) const;
    std::uint8_t SubstituteBase(std::uint8_t a, std::uint8_t b, std::int32_t pos) const;
    std::int32_t NoOfDiffs(std::uint8_t a, std::uint8_t b) const;
    // 0 same base, -1 a transition, 1 a transversion.
    std::int32_t CompareAtPos(std::uint8_t a, std::uint8_t b, std::int32_t pos) const;
    bool DiffersAtPos(std::uint8_t a, std::uint8_t b, std::int32_t pos) const {
        return CompareAtPos(a, b, pos) != 0;
    }
    bool IsTransitionAtPos(std::uint8_t a, std::uint8_t b, std::int32_t pos) const {
        return CompareAtPos(a, b, pos) < 0;
    }
    bool IsTransversionAtPos(std::uint8_t a, std::uint8_t b, std::int32_t pos) const {
        return CompareAtPos(a, b, pos) > 0;
    }
    // 0 same, 1 transition, 2 transversion.
    std::int32_t DiffKindAtPos(std::uint8_t a, std::uint8_t b, std::int32_t pos) const;

    // Simple redundancy: 0, 2 or 4.
    std::int32_t GetRedundancy(std::uint8_t code, std::int32_t pos);
    // Extended redundancy: 0 none, 1 one synonymous transversion, 2 one
    // synonymous transition, 3 three-fold, 4 four-fold.
    std::int32_t GetExtendedRedundancy(std::uint8_t code, std::int32_t pos);
    // Synonymous sites of one codon, a transition weighing tsWeight.
    double GetNoOfSynSites(std::uint8_t code, double tsWeight) const;

protected:
    static constexpr std::array<std::int32_t, 3> PosBits = {0x30, 0x0C, 0x03};
    static constexpr std::array<std::int32_t, 3> PosShift = {4, 2, 0};
    static constexpr std::int32_t CodonBits = 0x3F;

    bool IsStop(std::uint8_t code) const { return FCodeTable[code] == '*'; }

private:
    void ComputeRedundancy();
    void ComputeExtRedundancy();

    std::array<char, 64> FCodeTable;
    std::array<std::array<std::int32_t, 3>, 64> FRedundancy{};
    bool FIsCodeTableSet = false;
    bool FIsRedundancyComputed = false;
    bool FIsExtRedundancyComputed = false;
};

class TCodonInfo : public TCodons {
public:
    TCodonInfo();

    // Also discards the synonymous-site and pathway tables.
    void SetCodeTable(std::string_view table) override;

    double TsWeight() const { return FTsWeight; }
    // A new weight of a transition in the synonymous-site table; a changed
    // weight discards the table.
    void SetTsWeight(double weight);
    bool IsSynSiteTableGenerated() const { return FIsSynSiteTableGenerated; }
    bool IsDiffTableGenerated() const { return FIsDiffTableGenerated; }
    // Raw pair entries: [larger][smaller] synonymous, [smaller][larger]
    // nonsynonymous; -1 when not computed.
    std::int32_t TsChanges(std::uint8_t i, std::uint8_t j) const { return FTsChanges[i][j]; }
    std::int32_t TvChanges(std::uint8_t i, std::uint8_t j) const { return FTvChanges[i][j]; }

    void GenerateSynSiteTable();
    void GenerateDiffTable();

    using TCodons::GetNoOfSynSites;
    double GetNoOfSynSites(std::uint8_t code) const;
    double GetNoOfNonsynSites(std::uint8_t code) const;
    std::int32_t AllPathwayChanges(std::uint8_t a, std::uint8_t b) const;

    // Means over the valid pathways between two codons.
    double GetSynDiffs(std::uint8_t a, std::uint8_t b) const;
    double GetNonsynDiffs(std::uint8_t a, std::uint8_t b) const;
    double GetSynTsDiffs(std::uint8_t a, std::uint8_t b) const;
    double GetNonsynTsDiffs(std::uint8_t a, std::uint8_t b) const;
    double GetSynTvDiffs(std::uint8_t a, std::uint8_t b) const;
    double GetNonsynTvDiffs(std::uint8_t a, std::uint8_t b) const;

    // Text reports, generating the tables they need first: per codon its
    // letter, S, N and the three simple redundancies; and the syn (lower) and
    // nonsyn (upper) changes between codons.
    std::vector<std::string> SiteTableLines();
    std::vector<std::string> ChangeTableLines();
    // The same tables as rows of a tabular output.
    void WriteSiteTable(TExcelWrite& xls);
    void WriteChangeTable(TExcelWrite& xls);

private:
    // The four sums of a pair.
    struct TPairChanges {
        std::int32_t SynTs = 0, SynTv = 0, NonsynTs = 0, NonsynTv = 0;
    };
    void ResetDerivedTables();
    TPairChanges SingleChange(std::uint8_t a, std::uint8_t b) const;
    TPairChanges PairEntries(std::uint8_t a, std::uint8_t b) const;
    void StorePair(std::uint8_t a, std::uint8_t b, const TPairChanges& c);
    void ComputePair(std::uint8_t a, std::uint8_t b);
    void CheckDiffLookup(std::uint8_t a, std::uint8_t b) const;
    double MeanDiffs(std::uint8_t a, std::uint8_t b, std::int32_t sum) const;
    double Lookup(std::uint8_t a, std::uint8_t b,
                  std::int32_t (*select)(const TPairChanges&)) const;

    std::array<double, 64> FSynSites{};
    std::array<std::array<std::int32_t, 64>, 64> FTsChanges{};
    std::array<std::array<std::int32_t, 64>, 64> FTvChanges{};
    double FTsWeight = 1.0;
    bool FIsSynSiteTableGenerated = false;
    bool FIsDiffTableGenerated = false;
};

} // namespace zelk
