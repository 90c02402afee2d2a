// Fixtures of the analysis-information and launcher tests: a main-window
// state with a data title, the active taxa, and the request.
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/CodeTables.h"
#include "core/MD_InputSeqData.h"
#include "core/MDomainInfo.h"
#include "core/MOtuInfo.h"
#include "core/MainWindowState.h"

#include "options/MProcessPack.h"

namespace zelk {

// A main-window state whose data kind, file name and title tests set;
// installed in MainWindowStatePort for its own lifetime.
class TTestMainWindowState final : public IMainWindowState {
public:
    TSnTokenCode Kind = snNoToken;
    bool Coding = false;
    std::string FileName = "/data/example.zlk";
    std::string Title = "Example title";

    // The likelihood-run counters, as the main window keeps them.
    bool MultithreadedML = false;
    std::int32_t SingleThreadedML = 0;

    bool MultithreadedMLIsRunning() const override { return MultithreadedML; }
    void SetMultithreadedMLIsRunning(bool value) override { MultithreadedML = value; }
    std::int32_t NumSingleThreadedMLAnalyses() const override { return SingleThreadedML; }
    void SetNumSingleThreadedMLAnalyses(std::int32_t value) override { SingleThreadedML = value; }
    std::string CodeTableName() const override { return "Standard"; }
    TSnTokenCode DataType() const override { return Kind; }
    void SetDataType(TSnTokenCode value) override { Kind = value; }
    bool CodingFlag() const override { return Coding; }
    void SetCodingFlag(bool value) override { Coding = value; }
    std::string DataFileName() const override { return FileName; }
    void SetDataFileName(const std::string& name) override { FileName = name; }
    std::string DataTitle() const override { return Title; }
    std::string DataDescription() const override { return {}; }
    void UpdateActiveDataInfo(const std::string&, const std::string&, const std::string&,
                              TSnTokenCode) override {}
    bool HasSequenceData() const override { return Kind == snNucleotide || Kind == snProtein; }
    bool HasDistanceData() const override { return Kind == snDistance; }
    bool IsNucleotideData() const override { return Kind == snNucleotide; }
    bool IsAminoAcidData() const override { return Kind == snProtein; }
    bool IsCodingData() const override { return Kind == snNucleotide && Coding; }

private:
    TPort<IMainWindowState>::TScoped FInstalled{MainWindowStatePort(), *this};
};

// The taxa of the active sequence data: (name, group, outgroup) triples, all
// in use.
struct TTaxonSpec {
    TTaxonSpec(const char* name, const char* group = "", bool outgroup = false)
        : Name(name), Group(group), Outgroup(outgroup) {}
    std::string Name;
    std::string Group;
    bool Outgroup;
};

// Installs an active sequence data set that holds only these taxa (no sites
// unless labelled ones are added), and removes it again.
class TActiveTaxa final {
public:
    explicit TActiveTaxa(const std::vector<TTaxonSpec>& taxa) {
        auto data = std::make_unique<TD_InputSeqData>();
        data->OtuInfos = std::make_unique<TAllOtuInfo>();
        data->OtuInfos->SetNoOfOtus(static_cast<std::int32_t>(taxa.size()));
        for (std::size_t i = 0; i < taxa.size(); ++i) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Id = static_cast<std::int32_t>(i);
            otu->Name = taxa[i].Name;
            otu->GpName = taxa[i].Group;
            otu->IsOutgroupMember = taxa[i].Outgroup;
            otu->IsUsed = true;
            data->OtuInfos->SetOtu(static_cast<std::int32_t>(i), std::move(otu));
        }
        data->NoOfTaxa = static_cast<std::int32_t>(taxa.size());
        D_InputSeqData = std::move(data);
    }
    ~TActiveTaxa() { D_InputSeqData.reset(); }

    // Gives the taxa their aligned rows (one per taxon, in order) and labels
    // the sites (one character per site, '_' for none), then initialises the
    // data set as a reader's store does.
    void AddSites(const std::vector<std::string>& rows, const std::string& labels, bool nuc) {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (std::int32_t i = 0; i < D_InputSeqData->NoOfTaxa; ++i) {
            const std::string& row = rows.at(static_cast<std::size_t>(i));
            auto block = std::make_unique<char[]>(row.size() + 1);
            std::copy(row.begin(), row.end(), block.get());
            blocks.push_back(std::move(block));
        }
        AddSiteBlocks(std::move(blocks), labels, nuc);
    }

    // The same with the rows in blocks of their own, each ending in a zero.
    void AddSiteBlocks(std::vector<std::unique_ptr<char[]>> blocks, const std::string& labels,
                       bool nuc) {
        TD_InputSeqData& data = *D_InputSeqData;
        const auto sites = static_cast<std::int32_t>(labels.size());
        for (std::int32_t i = 0; i < data.NoOfTaxa; ++i)
            data.AdoptSequenceData(*data.OtuInfos->Otu(i),
                                   std::move(blocks.at(static_cast<std::size_t>(i))));
        data.DomainMarks = std::make_unique<TAllSiteDomainMark>();
        data.DomainMarks->SetNoOfSites(sites);
        for (std::int32_t s = 0; s < sites; ++s)
            if (labels[static_cast<std::size_t>(s)] != '_')
                data.DomainMarks->SetSiteLabel(s, labels[static_cast<std::size_t>(s)]);
        data.IsNuc = nuc;
        data.IsAmino = !nuc;
        data.NoOfSites = sites;
        data.Initialize();
    }

    // Makes the sites added one coding domain (standard code), then
    // initialises the data set again.
    void MakeCoding() {
        TD_InputSeqData& data = *D_InputSeqData;
        auto domains = std::make_unique<TAllDomainInfo>();
        auto domain = std::make_unique<TDomainInfo>();
        domain->Name = "cds";
        domain->IsCoding = true;
        domain->CodonStart = 0;
        domain->FromSite = 0;
        domain->ToSite = data.NoOfSites - 1;
        domain->IsUsed = true;
        TDomainInfo* added = domains->Add(std::move(domain));
        for (std::int32_t s = 0; s < data.NoOfSites; ++s)
            data.DomainMarks->SetItems(s, added);
        data.SetAllDomainInfo(std::move(domains));
        data.IsCoding = true;
        data.Initialize();
        data.SetCodeTable(StandardCodeTable());
    }

    TActiveTaxa(const TActiveTaxa&) = delete;
    TActiveTaxa& operator=(const TActiveTaxa&) = delete;
};

#ifdef ZELK_TEST_DATA_DIR // test executables only (not the benchmarks)
// A data set as the launcher references read it: the FASTA file
// tests/data/launch/<name>.fasta (letters made upper case), with the groups
// of examples/groups.txt (taxon index, 1-based, and group) when asked for.
struct TExampleData {
    std::vector<TTaxonSpec> Taxa;
    std::vector<std::string> Rows;
};

inline std::string LaunchDataPath(const std::string& name) {
    return std::string(ZELK_TEST_DATA_DIR) + "/launch/" + name;
}

inline TExampleData ReadExampleFasta(const std::string& name, bool withGroups) {
    TExampleData data;
    std::vector<std::string> names;
    std::ifstream in(LaunchDataPath(name + ".fasta"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        if (line[0] == '>') {
            names.push_back(line.substr(1));
            data.Rows.emplace_back();
        } else if (!data.Rows.empty()) {
            for (char& c : line)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            data.Rows.back() += line;
        }
    }
    std::vector<std::string> groups(names.size());
    if (withGroups) {
        std::ifstream gin(LaunchDataPath("examples/groups.txt"));
        std::size_t index = 0;
        std::string group;
        while (gin >> index >> group)
            if (index >= 1 && index <= groups.size())
                groups[index - 1] = group;
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        data.Taxa.emplace_back(names[i].c_str(), groups[i].c_str());
    return data;
}

#endif

} // namespace zelk
