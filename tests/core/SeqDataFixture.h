// Hand-made sequence data sets for the statistics, export and search tests,
// built the way a reader's store builds them.
#pragma once

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/CodeTables.h"
#include "core/MD_InputSeqData.h"

namespace zelk {

struct TFixtureDomain {
    std::string Name;
    std::string Gene;
    bool Coding = false;
    // Zero-based, and To is included: 2 to 4 marks three sites. The defaults mark site 0 alone.
    std::int32_t From = 0;
    std::int32_t To = 0;
    bool Used = true;
    // Neither file reader sets this, so domains read from a file keep 0.
    std::int32_t CodonStart = 0;
};

struct TFixtureTaxon {
    // Has to be declared because the constructor below suppresses the implicit one, and
    // ReadFixtureFile fills an empty taxon field by field.
    TFixtureTaxon() = default;
    TFixtureTaxon(std::string name, std::string row, bool used = true, std::string group = {},
                  std::string species = {}, std::string population = {})
        : Name(std::move(name)), Row(std::move(row)), Used(used), Group(std::move(group)),
          Species(std::move(species)), Population(std::move(population)) {}
    std::string Name;
    std::string Row;
    bool Used = true;
    std::string Group;
    std::string Species;
    std::string Population;
};

struct TFixture {
    // There must be at least one taxon, and the rows should be equally long, since MakeFixtureData
    // takes the number of sites from the first row alone.
    std::vector<TFixtureTaxon> Taxa;
    std::vector<TFixtureDomain> Domains;
    bool Nuc = true;
    // May be shorter than the rows; the sites beyond it are given no label.
    std::string Labels; // one character per site, ' ' for none
};

// Builds the taxa first, then the domains with their site marks, then labels and flags, and has
// the data set derive its own state last.
inline std::unique_ptr<TD_InputSeqData> MakeFixtureData(const TFixture& f) {
    auto data = std::make_unique<TD_InputSeqData>();
    const auto taxa = static_cast<std::int32_t>(f.Taxa.size());
    const auto sites = static_cast<std::int32_t>(f.Taxa.front().Row.size());
    data->OtuInfos = std::make_unique<TAllOtuInfo>();
    data->OtuInfos->SetNoOfOtus(taxa);
    for (std::int32_t i = 0; i < taxa; ++i) {
        const TFixtureTaxon& t = f.Taxa[static_cast<std::size_t>(i)];
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = t.Name;
        otu->IsUsed = t.Used;
        otu->GpName = t.Group;
        otu->SpName = t.Species;
        otu->PopName = t.Population;
        // One byte more than the row. The array starts zeroed, so the copy leaves a closing zero:
        // a row of 4 sites gives 5 bytes.
        auto block = std::make_unique<char[]>(t.Row.size() + 1);
        std::memcpy(block.get(), t.Row.data(), t.Row.size());
        // Has to come before SetOtu, since the move there leaves otu null.
        data->AdoptSequenceData(*otu, std::move(block));
        data->OtuInfos->SetOtu(i, std::move(otu));
    }
    data->DomainMarks = std::make_unique<TAllSiteDomainMark>();
    data->DomainMarks->SetNoOfSites(sites);
    auto domains = std::make_unique<TAllDomainInfo>();
    bool coding = false;
    for (const TFixtureDomain& d : f.Domains) {
        auto info = std::make_unique<TDomainInfo>();
        info->Name = d.Name;
        info->GeneName = d.Gene;
        info->IsCoding = d.Coding;
        info->CodonStart = d.CodonStart;
        info->FromSite = d.From;
        info->ToSite = d.To;
        info->IsUsed = d.Used;
        // One coding domain is enough, even if it is not used.
        coding = coding || d.Coding;
        // The move empties info, so the marks take the returned pointer. It stays valid when the
        // whole list is handed to the data set below, as only the list's owner changes.
        TDomainInfo* added = domains->Add(std::move(info));
        for (std::int32_t s = d.From; s <= d.To; ++s)
            data->DomainMarks->SetItems(s, added);
    }
    for (std::size_t s = 0; s < f.Labels.size(); ++s)
        if (f.Labels[s] != ' ')
            data->DomainMarks->SetSiteLabel(static_cast<std::int32_t>(s), f.Labels[s]);
    data->SetAllDomainInfo(std::move(domains));
    data->IsNuc = f.Nuc;
    data->IsAmino = !f.Nuc;
    // Protein data is not coding, even with a domain marked so.
    data->IsCoding = f.Nuc && coding;
    data->NoOfTaxa = taxa;
    data->NoOfSites = sites;
    if (data->IsCoding) {
        data->SetCodeTable(StandardCodeTable());
        data->CodeTableName = "Standard";
    }
    // These two calls come last, when rows, domains, flags and any code table are in place.
    data->Initialize();
    data->UpdateSiteAttributes();
    return data;
}

// Reads a fixture file of tools/seqstats: "domain name gene coding from to"
// ("-" for no gene) and "taxon name row" lines.
inline TFixture ReadFixtureFile(const std::string& path, bool nuc) {
    TFixture f;
    f.Nuc = nuc;
    std::ifstream in(path);
    std::string line;
    // Lines of another kind, blank ones included, are skipped. A file that cannot be opened gives
    // a fixture without taxa, which MakeFixtureData cannot take.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "domain") {
            TFixtureDomain d;
            int coding = 0;
            words >> d.Name >> d.Gene >> coding >> d.From >> d.To;
            if (d.Gene == "-")
                d.Gene.clear();
            d.Coding = coding != 0;
            f.Domains.push_back(d);
        } else if (kind == "taxon") {
            TFixtureTaxon t;
            words >> t.Name >> t.Row;
            f.Taxa.push_back(t);
        }
    }
    return f;
}

// Reads a data set of tools/seqexport/make_sets.py: tab-separated "kind"
// (nucleotide, coding or protein), "domain name gene coding from to" and
// "taxon name group row" lines; names may hold blanks.
inline TFixture ReadExportSetFile(const std::string& path) {
    TFixture f;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        // Splitting at each tab keeps an empty field in the middle, so a taxon with no group still
        // has four fields; an empty field at the end of a line is lost.
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "kind") {
            // Coding and nucleotide are treated alike here; whether the data is coding follows
            // from its domains.
            f.Nuc = fields[1] != "protein";
        } else if (fields.size() == 6 && fields[0] == "domain") {
            TFixtureDomain d;
            d.Name = fields[1];
            d.Gene = fields[2];
            d.Coding = fields[3] == "1";
            // Throws on text that is not a number, whereas a line with the wrong number of fields
            // is skipped silently.
            d.From = std::stoi(fields[4]);
            d.To = std::stoi(fields[5]);
            f.Domains.push_back(d);
        } else if (fields.size() == 4 && fields[0] == "taxon") {
            // The file puts the group before the row and the constructor wants the row first,
            // hence 3 before 2.
            f.Taxa.emplace_back(fields[1], fields[3], true, fields[2]);
        }
    }
    return f;
}

} // namespace zelk
