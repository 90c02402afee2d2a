// A locus with its alleles, and the allele counts or frequencies of a locus in
// one population.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

class TLocusInfo {
public:
    std::string LocusName;
    bool IsUsed = true;

    // Appends name, creating the allele list when there is none yet.
    void AddAllele(const std::string& name);
    // The allele in slot index; empty when there is no allele list. A bad index
    // into an existing list raises std::out_of_range.
    std::string Allele(std::int32_t index) const;
    bool HasAllele(const std::string& name) const;
    std::int32_t NoOfAlleles() const;
    // The allele list, or null when none was created yet.
    const std::vector<std::string>* Alleles() const { return FAlleles ? &*FAlleles : nullptr; }
    // Copies name and use flag, and replaces this locus's alleles by the source's
    // (creating the list when absent). Assigning a locus to itself changes nothing.
    void Assign(const TLocusInfo& source);
    // "Locus: <name> with <n> alleles".
    std::string Description() const;

private:
    std::optional<std::vector<std::string>> FAlleles;
};

// Created empty; the owner sets NoOfAlleles, sizes AlleleFreqs to it and fills it.
struct TLocusPopFreqInfo {
    std::int32_t NoOfAlleles = 0;
    double Total = 0.0;              // total count over the alleles
    std::vector<double> AlleleFreqs; // count or frequency of each allele
};

} // namespace zelk
