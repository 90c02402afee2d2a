// Genes and domains of an alignment (named site ranges, some protein-coding)
// and the site marks: the domain of each site, its one-character label, and
// the labels in use with their selected flags.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/ZelkConsts.h"

namespace zelk {

class TDomainInfo {
public:
    std::string Name;
    std::string GeneName; // empty = none
    bool IsGene = false;
    bool IsCoding = false;
    std::int32_t CodonStart = 1; // offset from FromSite of the first codon 1st position
    std::int32_t FromSite = -1;  // 0-based; -1 = undefined
    std::int32_t ToSite = -1;    // 0-based, inclusive; -1 = undefined
    bool IsUsed = true;

    bool IsDomain() const { return !IsGene; }
    void SetIsDomain(bool b) { IsGene = !b; }
    std::int32_t NoOfSites() const;
    TSiteAttr GetSiteCodonPosition(std::int32_t site) const;
    void Assign(const TDomainInfo& source) { *this = source; }

    std::string CodingText() const;
    std::string RangeText() const;
    std::string Description() const;

    void WriteToStream(std::ostream& stream) const;
    // A damaged record raises EDamagedStream and leaves this domain as it was.
    void ReadFromStream(std::istream& stream);
};

using TDomainInfoArray = std::vector<TDomainInfo*>;

class TAllDomainInfo {
public:
    TDomainInfo* Items(std::int32_t i) const;
    // Stores d in slot i and hands back the former entry.
    std::unique_ptr<TDomainInfo> SetItems(std::int32_t i, std::unique_ptr<TDomainInfo> d);
    TDomainInfo* Add(std::unique_ptr<TDomainInfo> d);
    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }

    // int32 number of entries, then each entry's domain record.
    void WriteToStream(std::ostream& stream) const;
    // Appends the block's entries; a damaged block raises EDamagedStream and
    // adds nothing.
    void ReadFromStream(std::istream& stream);

private:
    std::vector<std::unique_ptr<TDomainInfo>> FItems;
};

class TAllSiteDomainMark {
public:
    // Allowed once: sizes the per-site arrays (no domains, blank labels).
    void SetNoOfSites(std::int32_t n);
    std::int32_t NoOfSites() const { return FNoOfSites; }

    // The domain of a site (not owned); no range check.
    TDomainInfo* Items(std::int32_t site) const {
        return FDomainOfSite[static_cast<std::size_t>(site)];
    }
    void SetItems(std::int32_t site, TDomainInfo* d) {
        FDomainOfSite[static_cast<std::size_t>(site)] = d;
    }

    bool HasCodingDomain() const;
    // The site's label, '_' for a blank.
    char SiteLabel(std::int32_t site) const;
    void SetSiteLabel(std::int32_t site, char ch);
    std::int32_t LabelIndex(char ch) const;
    char LabelAt(std::int32_t i) const;
    std::int32_t NoOfLabels() const { return static_cast<std::int32_t>(FLabels.size()); }
    // ch must be in the labels; otherwise std::out_of_range.
    bool IsLabelSelected(char ch) const;
    void SetLabelSelected(char ch, bool b);
    // Clears every selected flag, then sets it for the first character of each text.
    void SetSelectedLabels(const std::vector<std::string>* list);

    bool IsSiteUsed(std::int32_t site) const;
    bool IsUnlabelledSiteUsed(std::int32_t site) const;
    bool IsLabelledSiteUsed(std::int32_t site, bool CheckSelection) const;
    // The domain starting each run of sites, when it is used.
    void GetUsedDomains(TDomainInfoArray& arr) const;
    // Runs of consecutive sites with the same domain.
    std::int32_t NoOfDomains() const;
    std::int32_t GetNoOfUnassignedSites();
    std::int32_t NoOfLabelledSites() const { return FNoOfLabelledSites; }

    void WriteToStream(std::ostream& stream) const;
    // Reads a mark block into marks sized by SetNoOfSites and without labels:
    // its domain records are handed to records, and every site from a
    // record's FromSite to its ToSite points to it. A damaged block (a label
    // text of another length than the sites, a record reaching past the last
    // site, a label count that does not match) raises EDamagedStream and
    // leaves the marks and records as they were.
    void ReadFromStream(std::istream& stream, std::vector<std::unique_ptr<TDomainInfo>>& records);

    bool IsDirty = false;
    bool UseUnassignedSites = true;
    std::int32_t NoOfUnassignedSites = -1;

private:
    struct TLabel {
        char Ch;
        bool Selected;
    };
    std::size_t CheckedLabel(char ch) const;

    TDomainInfoArray FDomainOfSite;
    std::string FSiteLabels;
    std::int32_t FNoOfSites = 0;
    std::int32_t FNoOfLabelledSites = 0;
    std::vector<TLabel> FLabels;
};

} // namespace zelk
