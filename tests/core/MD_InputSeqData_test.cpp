#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/CodeTables.h"
#include "core/MD_InputSeqData.h"
#include "core/MD_Sequences.h"
#include "core/MPleaseWait.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/MainWindowState.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

// A domain of a hand-made alignment over sites From .. To.
struct TDomainSpec {
    TDomainSpec(std::string name, std::string gene, bool coding, std::int32_t codonStart,
                std::int32_t from, std::int32_t to, bool used = true)
        : Name(std::move(name)), Gene(std::move(gene)), Coding(coding), CodonStart(codonStart),
          From(from), To(to), Used(used) {}
    std::string Name;
    std::string Gene;
    bool Coding;
    std::int32_t CodonStart;
    std::int32_t From;
    std::int32_t To;
    bool Used;
};

struct TDataSpec {
    TDataSpec(std::vector<std::string> rows, bool nuc = true, std::vector<TDomainSpec> domains = {},
              std::string labels = {})
        : Rows(std::move(rows)), Nuc(nuc), Domains(std::move(domains)), Labels(std::move(labels)) {}
    std::vector<std::string> Rows;
    bool Nuc;
    std::vector<TDomainSpec> Domains;
    std::string Labels;       // one character per site, ' ' for none
    bool ExactBlocks = false; // blocks without the spare end byte
};

// Builds and initialises a data set the way a reader's store does.
std::unique_ptr<TD_InputSeqData> MakeData(const TDataSpec& spec) {
    auto data = std::make_unique<TD_InputSeqData>();
    const auto taxa = static_cast<std::int32_t>(spec.Rows.size());
    const auto sites = static_cast<std::int32_t>(spec.Rows.front().size());
    data->OtuInfos = std::make_unique<TAllOtuInfo>();
    data->OtuInfos->SetNoOfOtus(taxa);
    for (std::int32_t i = 0; i < taxa; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = Concat({"T", std::to_string(i)});
        otu->IsUsed = true;
        const std::string& row = spec.Rows[static_cast<std::size_t>(i)];
        auto block = std::make_unique<char[]>(row.size() + (spec.ExactBlocks ? 0 : 1));
        std::memcpy(block.get(), row.data(), row.size());
        data->AdoptSequenceData(*otu, std::move(block));
        data->OtuInfos->SetOtu(i, std::move(otu));
    }
    data->DomainMarks = std::make_unique<TAllSiteDomainMark>();
    data->DomainMarks->SetNoOfSites(sites);
    auto domains = std::make_unique<TAllDomainInfo>();
    bool coding = false;
    for (const TDomainSpec& d : spec.Domains) {
        auto info = std::make_unique<TDomainInfo>();
        info->Name = d.Name;
        info->GeneName = d.Gene;
        info->IsCoding = d.Coding;
        info->CodonStart = d.CodonStart;
        info->FromSite = d.From;
        info->ToSite = d.To;
        info->IsUsed = d.Used;
        coding = coding || d.Coding;
        TDomainInfo* added = domains->Add(std::move(info));
        for (std::int32_t s = d.From; s <= d.To; ++s)
            data->DomainMarks->SetItems(s, added);
    }
    for (std::size_t s = 0; s < spec.Labels.size(); ++s)
        if (spec.Labels[s] != ' ')
            data->DomainMarks->SetSiteLabel(static_cast<std::int32_t>(s), spec.Labels[s]);
    data->SetAllDomainInfo(std::move(domains));
    data->IsNuc = spec.Nuc;
    data->IsAmino = !spec.Nuc;
    data->IsCoding = spec.Nuc && coding;
    data->NoOfTaxa = taxa;
    data->NoOfSites = sites;
    data->Initialize();
    return data;
}

std::vector<std::int32_t> SitesWith(const TD_InputSeqData& data, TSiteAttrType attr,
                                    std::int32_t sites) {
    std::vector<std::int32_t> out;
    for (std::int32_t s = 0; s < sites; ++s)
        if (data.SiteHasAttr(s, attr))
            out.push_back(s);
    return out;
}

class SeqDataTest : public ::testing::Test {
protected:
    void SetUp() override { VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>(); }
    void TearDown() override { ActiveData().CloseSeqData(); }
    // The attributes of generated taxa x 3001 sites (a coding gene over the
    // first 3000, taxon 4 unused) against a column-by-column reading of the
    // rules; each later taxon repeats the first but for one site in changeOneIn.
    void CheckTiledWalksAgainstColumnWalks(std::size_t taxa, unsigned changeOneIn);
};

// ---- Variability attributes ------------------------------------------------------

// Five taxa, eleven non-coding sites. Columns worked out by hand (n valid
// residues, k distinct, m occurring twice or more; T and U are one base):
//  s0  AAAAA   n5 k1          constant
//  s1  AAGAA   n5 k2 m1       variable, singleton
//  s2  AGGGA   n5 k2 m2       variable, parsimony-informative
//  s3  AGGTT   n5 k3 m2       variable, parsimony-informative
//  s4  ACGTT   n5 k4 m1       variable, singleton
//  s5  CCC?c   n4 k1          constant, missing (lower case c is C)
//  s6  --A-A   n2 k1          constant, gap
//  s7  A????   n1             missing only: neither constant nor variable
//  s8  AG-?U   n3 k3 m0       variable, singleton, gap, missing
//  s9  TUTUN   n4 k1          constant, missing (N is missing data)
//  s10 AG---   n2 k2 m0       variable only (n is not above 2), gap
// Totals: 4 constant, 6 variable, 2 informative, 3 singletons.
const TDataSpec VariabilityData{
    {"AAAAAC-AATA", "AAGGCC-?GUG", "AGGGGCA?-T-", "AAGTT?-??U-", "AAATTcA?UN-"}};

struct TAttrCase {
    TSiteAttrType Attr;
    std::vector<std::int32_t> Sites;
};

TEST_F(SeqDataTest, NucleotideVariabilityFollowsTheHandCountedColumns) {
    auto data = MakeData(VariabilityData);
    data->UpdateSiteAttributes();
    const std::vector<TAttrCase> cases{
        {zlkNucConst, {0, 5, 6, 9}},
        {zlkNucVar, {1, 2, 3, 4, 8, 10}},
        {zlkNucParsimInfo, {2, 3}},
        {zlkNucSingleton, {1, 4, 8}},
        {zlkNucGap, {6, 8, 10}},
        {zlkNucMissing, {5, 7, 8, 9}},
        {zlkConst, {0, 5, 6, 9}},
        {zlkVar, {1, 2, 3, 4, 8, 10}},
        {zlkParsimInfo, {2, 3}},
        {zlkSingleton, {1, 4, 8}},
        {zlkGap, {6, 8, 10}},
        {zlkMissing, {5, 7, 8, 9}},
        {zlk0thBase, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const TAttrCase& c : cases)
        EXPECT_EQ(SitesWith(*data, c.Attr, 11), c.Sites) << EnumToName(c.Attr);
    EXPECT_EQ(data->SiteCounts[zlkNucConst], 4);
    EXPECT_EQ(data->SiteCounts[zlkNucVar], 6);
    EXPECT_EQ(data->SiteCounts[zlkNucParsimInfo], 2);
    EXPECT_EQ(data->SiteCounts[zlkNucSingleton], 3);
    EXPECT_EQ(data->SiteCounts[zlkConst], 4);
    EXPECT_EQ(data->SiteCounts[zlkVar], 6);
    EXPECT_EQ(data->NoOfUsedSites, 11);
    EXPECT_TRUE(data->ToDoSv.Empty());
}

TEST_F(SeqDataTest, UnusedDomainSitesGetNoGeneralAttributes) {
    TDataSpec spec = VariabilityData;
    spec.Domains = {{"kept", "", false, 0, 0, 5}, {"dropped", "", false, 0, 6, 10, false}};
    auto data = MakeData(spec);
    data->UpdateSiteAttributes();
    EXPECT_EQ(data->NoOfUsedSites, 6);
    EXPECT_EQ(SitesWith(*data, zlkConst, 11), (std::vector<std::int32_t>{0, 5}));
    EXPECT_EQ(SitesWith(*data, zlkNucConst, 11), (std::vector<std::int32_t>{0, 5, 6, 9}));
}

// With T2 and T3 out of use the columns become (T0, T1, T4):
//  s0 AAA const; s1 AAA const; s2 AGA var+singleton; s3 AGT var+singleton;
//  s4 ACT var+singleton; s5 CCc const; s6 --A none; s7 A?? none; s8 AGU
//  var+singleton; s9 TUN const; s10 AG- var.
TEST_F(SeqDataTest, ChangingTheTaxaInUseRecomputesTheAttributes) {
    auto data = MakeData(VariabilityData);
    data->UpdateSiteAttributes();
    data->OtuInfos->Otu(2)->IsUsed = false;
    data->OtuInfos->Otu(3)->IsUsed = false;
    data->CheckUsedTaxa();
    EXPECT_TRUE(data->ToDoSv.Contains(svUpdateNucVar));
    EXPECT_TRUE(data->ToDoSv.Contains(svUpdateBasicCounts));
    data->UpdateSiteAttributes();
    EXPECT_EQ(SitesWith(*data, zlkNucConst, 11), (std::vector<std::int32_t>{0, 1, 5, 9}));
    EXPECT_EQ(SitesWith(*data, zlkNucVar, 11), (std::vector<std::int32_t>{2, 3, 4, 8, 10}));
    EXPECT_EQ(SitesWith(*data, zlkNucParsimInfo, 11), std::vector<std::int32_t>{});
    EXPECT_EQ(SitesWith(*data, zlkSingleton, 11), (std::vector<std::int32_t>{2, 3, 4, 8}));
    EXPECT_EQ(data->SiteCounts[zlkConst], 4);
    EXPECT_EQ(data->SiteCounts[zlkVar], 5);
    EXPECT_EQ(data->SiteCounts[zlkParsimInfo], 0);
}

TEST_F(SeqDataTest, RepeatedUpdatesWithoutChangesKeepTheResult) {
    auto data = MakeData(VariabilityData);
    data->UpdateSiteAttributes();
    const TSiteAttrArray first = data->SiteAttrArray;
    data->UpdateSiteAttributes();
    EXPECT_EQ(data->SiteAttrArray, first);
}

// Protein data: T0..T2 over three sites.
//  s0 MMM const; s1 KRK var+singleton; s2 X-W (X missing, '-' gap): n1 none.
TEST_F(SeqDataTest, AminoAcidVariability) {
    auto data = MakeData({{"MKX", "MR-", "MKW"}, false});
    data->UpdateSiteAttributes();
    EXPECT_EQ(SitesWith(*data, zlkAminoConst, 3), std::vector<std::int32_t>{0});
    EXPECT_EQ(SitesWith(*data, zlkAminoSingleton, 3), std::vector<std::int32_t>{1});
    EXPECT_EQ(SitesWith(*data, zlkAminoGap, 3), std::vector<std::int32_t>{2});
    EXPECT_EQ(SitesWith(*data, zlkAminoMissing, 3), std::vector<std::int32_t>{2});
    EXPECT_EQ(SitesWith(*data, zlkVar, 3), std::vector<std::int32_t>{1});
    EXPECT_EQ(SitesWith(*data, zlk0thBase, 3), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(data->NoOfUsedSites, 3);
}

// The tiled attribute walks against a plain column-by-column reading of the
// rules, on generated data longer than one tile.
// Nine taxa of random letters, and 600 (more than a byte counts) that mostly
// repeat the first, so that every kind of site occurs.
TEST_F(SeqDataTest, TiledWalksAgreeWithColumnWalksOnLargerData) {
    for (const std::size_t taxa : {std::size_t{9}, std::size_t{600}}) {
        SCOPED_TRACE(taxa);
        CheckTiledWalksAgainstColumnWalks(taxa, taxa > 9 ? 400 : 1);
    }
}

void SeqDataTest::CheckTiledWalksAgainstColumnWalks(std::size_t taxa, unsigned changeOneIn) {
    std::mt19937 random(7u);
    const std::string letters = "ACGTACGTACGTn-?R";
    std::vector<std::string> rows(taxa, std::string(3001, 'A'));
    for (char& c : rows[0])
        c = letters[random() % letters.size()];
    for (std::size_t t = 1; t < taxa; ++t)
        for (std::size_t s = 0; s < rows[t].size(); ++s)
            rows[t][s] =
                random() % changeOneIn == 0 ? letters[random() % letters.size()] : rows[0][s];
    auto data = MakeData({rows, true, {{"cds", "", true, 0, 0, 3000}}});
    data->OtuInfos->Otu(4)->IsUsed = false;
    data->UpdateSiteAttributes();

    TCodons codons;
    codons.SetCodeTable(StandardCodeTable());
    const auto upper = [](char c) { return static_cast<char>(std::toupper(c)); };
    for (std::int32_t s = 0; s < 3001; ++s) {
        std::map<char, int> counts;
        bool gap = false, missing = false;
        for (std::size_t t = 0; t < rows.size(); ++t) {
            const char c = upper(rows[t][static_cast<std::size_t>(s)]);
            if (t != 4 && std::string("ACGT").find(c) != std::string::npos)
                ++counts[c];
            else if (t != 4)
                (c == '-' ? gap : missing) = true;
        }
        ASSERT_EQ(data->SiteHasAttr(s, zlkNucGap), gap) << s;
        ASSERT_EQ(data->SiteHasAttr(s, zlkNucMissing), missing) << s;
        int n = 0, m = 0;
        for (const auto& [c, k] : counts) {
            n += k;
            m += k >= 2;
        }
        const auto k = static_cast<int>(counts.size());
        ASSERT_EQ(data->SiteHasAttr(s, zlkNucConst), n > 1 && k < 2) << s;
        ASSERT_EQ(data->SiteHasAttr(s, zlkNucParsimInfo), n > 1 && k >= 2 && m >= 2) << s;
        ASSERT_EQ(data->SiteHasAttr(s, zlkNucSingleton), n > 2 && k >= 2 && m < 2) << s;
    }
    for (std::int32_t j = 0; j < 1000; ++j) {
        for (std::int32_t p = 0; p < 3; ++p) {
            std::set<std::int32_t> classes;
            for (std::size_t t = 0; t < rows.size(); ++t) {
                if (t == 4)
                    continue;
                const std::string codon{upper(rows[t][static_cast<std::size_t>(3 * j)]),
                                        upper(rows[t][static_cast<std::size_t>(3 * j + 1)]),
                                        upper(rows[t][static_cast<std::size_t>(3 * j + 2)])};
                const std::uint8_t code = TCodons::CodonIndex(codon);
                if (TCodons::IsInvalidCodon(code))
                    continue;
                const std::int32_t r = codons.GetRedundancy(code, p);
                if (r == 0 || r == 2 || r == 4)
                    classes.insert(r);
                if (classes.size() >= 2)
                    break;
            }
            const std::int32_t site = 3 * j + p;
            ASSERT_EQ(data->SiteHasAttr(site, zlk0Fold), classes == std::set<std::int32_t>{0})
                << site;
            ASSERT_EQ(data->SiteHasAttr(site, zlk2Fold), classes == std::set<std::int32_t>{2})
                << site;
            ASSERT_EQ(data->SiteHasAttr(site, zlk4Fold), classes == std::set<std::int32_t>{4})
                << site;
        }
    }
}

// The busy indicator's windows, as the updates drive them.
struct TBusyLog {
    std::vector<std::string> Actions;
    std::vector<std::int32_t> Percents;
};

class TLoggingWaitDlg final : public IPleaseWaitDlg {
public:
    explicit TLoggingWaitDlg(TBusyLog& log) : FLog(log) {}
    void SetCaption(const std::string& text) override { FCaption = text; }
    void SetAction(const std::string& text) override {
        EXPECT_EQ(FCaption, ZelkShortVersion() + ": Updating site attributes");
        FLog.Actions.push_back(text);
    }
    void SetPercentDone(std::int32_t value) override { FLog.Percents.push_back(value); }
    bool StopRequested() const override { return false; }
    void Show() override {}
    void Hide() override {}
    bool IsVisible() const override { return false; }

private:
    TBusyLog& FLog;
    std::string FCaption;
};

TEST_F(SeqDataTest, BusyIndicatorStepsOnlyOverLargerWork) {
    TBusyLog log;
    const TPleaseWaitDlgFactory logging = [&log] { return std::make_unique<TLoggingWaitDlg>(log); };
    const auto installed = PleaseWaitDlgFactoryPort().Scoped(logging);
    // Under 100 units of work there are no percentage steps at all.
    auto small = MakeData({{"ACG", "ACG"}});
    small->UpdateSiteAttributes();
    EXPECT_EQ(log.Actions,
              (std::vector<std::string>{"Site/Codon position types", "Nucleotide variability",
                                        "Partial Deletion"}));
    EXPECT_TRUE(log.Percents.empty());
    // 2 taxa x 1000 sites: steps of 20 units; the percentage ends at 100.
    log = {};
    auto large = MakeData({{std::string(1000, 'A'), std::string(1000, 'C')}});
    large->UpdateSiteAttributes();
    ASSERT_FALSE(log.Percents.empty());
    EXPECT_EQ(log.Percents.back(), 100);
}

// ---- Special attributes --------------------------------------------------------------

struct TSpecialCase {
    const char* Name;
    TSiteAttrType Attr;
    std::int32_t Percent;
    std::vector<std::string> Rows;
    std::vector<std::int32_t> Marked;
};

TEST_F(SeqDataTest, CoverageAndCpGMarks) {
    const std::vector<TSpecialCase> cases{
        // 100 %: no used taxon may lack a valid base.
        {"coverage 100", zlkCoverage, 100, {"AC-", "A?G", "ACG"}, {0}},
        // 60 %: up to 3 x 40 / 100 = 1.2 taxa may lack one.
        {"coverage 60", zlkCoverage, 60, {"AC-", "A?G", "ACG"}, {0, 1, 2}},
        // 0 is taken as 100.
        {"coverage 0", zlkCoverage, 0, {"AC-", "A?G", "ACG"}, {0}},
        // CG in both taxa marks sites 0 and 1; the last site has no partner.
        {"CpG pair", zlkCpG, 100, {"CGAC", "CGAC"}, {0, 1}},
        // 50 % of two taxa: CG or CA once (site 0) and TG once (site 2) suffice.
        {"CpG half", zlkCpG, 50, {"CGTG", "CATA"}, {0, 1, 2, 3}},
        {"none", zlkNone, 100, {"CGAC", "CGAC"}, {}},
    };
    for (const TSpecialCase& c : cases) {
        SCOPED_TRACE(c.Name);
        VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>();
        VS_SeqDataExplorer->SpecialAttr = c.Attr;
        VS_SeqDataExplorer->SpecialAttrPercent = c.Percent;
        TDataSpec spec{c.Rows};
        spec.ExactBlocks = true; // a read past the last site would be caught
        auto data = MakeData(spec);
        data->UpdateSiteAttributes();
        const auto sites = static_cast<std::int32_t>(c.Rows.front().size());
        const TSiteAttrType shown = c.Attr == zlkNone ? zlkCpG : c.Attr;
        EXPECT_EQ(SitesWith(*data, shown, sites), c.Marked);
        if (c.Attr != zlkNone) {
            EXPECT_EQ(data->SiteCounts[c.Attr], static_cast<std::int32_t>(c.Marked.size()));
        }
        EXPECT_EQ(VS_SeqDataExplorer->SpecialAttrPercent, c.Percent == 0 ? 100 : c.Percent);
    }
}

// ---- Codon positions and codons ----------------------------------------------------------

struct TCodonCase {
    const char* Name;
    std::vector<TDomainSpec> Domains;
    std::int32_t Sites;
    std::vector<std::array<std::int32_t, 3>> Codons;
};

TEST_F(SeqDataTest, CodonStartsFollowPositionsDomainsAndGenes) {
    const std::vector<TCodonCase> cases{
        // Positions 1st, 0th (no domain), 2nd, 3rd: one codon across the gap.
        {"split by a non-coding site",
         {{"e1", "g", true, 0, 0, 0}, {"e2", "g", true, 2, 2, 3}},
         4,
         {{0, 2, 3}}},
        // A 1st position followed by a 3rd position forms nothing.
        {"1st then 3rd", {{"e1", "g", true, 0, 0, 0}, {"e2", "g", true, 1, 1, 1}}, 2, {}},
        // Exon 1 (1 2 3 1), a non-coding intron, exon 2 (2 3): the second codon
        // spans the intron.
        {"intron of one gene",
         {{"e1", "g", true, 0, 0, 3}, {"intron", "", false, 0, 4, 5}, {"e2", "g", true, 2, 6, 7}},
         8,
         {{0, 1, 2}, {3, 6, 7}}},
        // The same layout with two different genes does not join them.
        {"two genes",
         {{"e1", "g", true, 0, 0, 3}, {"intron", "", false, 0, 4, 5}, {"e2", "h", true, 2, 6, 7}},
         8,
         {{0, 1, 2}}},
        // Codon start 1: the first site is a 3rd position.
        {"codon start 1", {{"cds", "", true, 1, 0, 6}}, 7, {{1, 2, 3}, {4, 5, 6}}},
    };
    for (const TCodonCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string row(static_cast<std::size_t>(c.Sites), 'A');
        auto data = MakeData({{row, row}, true, c.Domains});
        data->UpdateSiteAttributes();
        std::vector<std::array<std::int32_t, 3>> codons;
        for (std::int32_t j = 0; j < data->Codon1stPos->Count(); ++j)
            codons.push_back({data->Codon1stPos->Items(j), data->Codon2ndPos->Items(j),
                              data->Codon3rdPos->Items(j)});
        EXPECT_EQ(codons, c.Codons);
    }
}

// Three taxa, a coding domain over sites 0-8 (three codons) and two
// non-coding sites. Redundancies of the standard code, by hand:
//  codon 1 GCA/GCC/GCT (Ala): positions 0, 0, 4-fold in every taxon.
//  codon 2 TTT/TTC (Phe), TTN invalid and skipped: 0, 0, 2-fold.
//  codon 3 CTA (Leu: 2, 0, 4), TTA (Leu: 2, 0, 2), ATA (Ile: 0, 0, three-fold):
//    1st position sees 2 and 0 -> no class; 2nd is 0 throughout; 3rd sees 4
//    and 2 -> no class.
// So 0-fold: sites 0 1 3 4 7; 2-fold: 5; 4-fold: 2. Translations: AFL, AFL,
// A?I; amino-acid columns: A A A const, F F ? const, L L I var+singleton.
const TDataSpec CodingData{
    {"GCATTTCTAAC", "GCCTTCTTAAC", "GCTTTNATAAG"}, true, {{"cds", "", true, 0, 0, 8}}};

TEST_F(SeqDataTest, DegeneracyOfCodonPositions) {
    auto data = MakeData(CodingData);
    data->UpdateSiteAttributes();
    EXPECT_EQ(SitesWith(*data, zlk0Fold, 11), (std::vector<std::int32_t>{0, 1, 3, 4, 7}));
    EXPECT_EQ(SitesWith(*data, zlk2Fold, 11), std::vector<std::int32_t>{5});
    EXPECT_EQ(SitesWith(*data, zlk4Fold, 11), std::vector<std::int32_t>{2});
    EXPECT_EQ(SitesWith(*data, zlk1stBase, 11), (std::vector<std::int32_t>{0, 3, 6}));
    EXPECT_EQ(SitesWith(*data, zlk0thBase, 11), (std::vector<std::int32_t>{9, 10}));
    EXPECT_EQ(data->SiteCounts[zlk0Fold], 5);
    EXPECT_EQ(data->SiteCounts[zlk2Fold], 1);
    EXPECT_EQ(data->SiteCounts[zlk4Fold], 1);
    EXPECT_EQ(data->NoOfUsedCodingSites, 9);
}

// Data large enough for the variability and degeneracy to be worked out on
// several threads: 100 taxa of 84,000 coding sites whose columns are
// constant, hold singletons, parsimony-informative residues, gaps, missing
// data or ambiguities. A site's attributes depend on its column (and its
// codon's) alone, so each must equal those of the same site in a slice of
// whole codons small enough to be worked out on one thread.
TEST_F(SeqDataTest, LargeDataHaveTheAttributesOfTheirSlices) {
    constexpr std::int32_t Taxa = 100, Sites = 84000, Slice = 6000;
    std::mt19937 rng(84000);
    std::vector<std::string> rows(Taxa, std::string(Sites, 'A'));
    for (std::int32_t s = 0; s < Sites; ++s) {
        const char base = "ACGT"[rng() % 4];
        const unsigned change = std::array<unsigned, 5>{0, 1, 3, 30, 60}[rng() % 5];
        for (auto& row : rows) {
            const unsigned roll = rng() % 100;
            row[static_cast<std::size_t>(s)] = roll < change ? "ACGT-?NRY"[rng() % 9] : base;
        }
    }
    const auto slice = [&rows](std::int32_t from, std::int32_t n) {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(n)));
        return TDataSpec{out, true, {{"cds", "", true, 0, 0, n - 1}}};
    };
    auto whole = MakeData(slice(0, Sites));
    whole->UpdateSiteAttributes();
    std::int32_t coding = 0;
    for (std::int32_t from = 0; from < Sites; from += Slice) {
        auto part = MakeData(slice(from, Slice));
        part->UpdateSiteAttributes();
        coding += part->NoOfUsedCodingSites;
        for (std::int32_t s = 0; s < Slice; ++s)
            ASSERT_EQ(whole->SiteAttrArray[static_cast<std::size_t>(from + s)].Bytes,
                      part->SiteAttrArray[static_cast<std::size_t>(s)].Bytes)
                << "site " << from + s;
    }
    EXPECT_EQ(whole->NoOfUsedCodingSites, coding);
    for (const TSiteAttrType a : {zlkConst, zlkVar, zlkParsimInfo, zlkSingleton, zlk0Fold, zlk2Fold,
                                  zlk4Fold, zlkGap, zlkMissing})
        EXPECT_GT(whole->CountSitesWithAttr(a), 0) << "attribute " << static_cast<int>(a);
}

TEST_F(SeqDataTest, TranslatedViewShowsCodonsAndKeepsNucleotideDegeneracy) {
    auto data = MakeData(CodingData);
    ASSERT_TRUE(data->Translate());
    EXPECT_TRUE(VS_SeqDataExplorer->IsTranslated);
    EXPECT_EQ(data->NoOfSites, 3);
    EXPECT_EQ(std::string(data->GetSequence(0)), "AFL");
    EXPECT_EQ(std::string(data->GetSequence(2)), "A?I");
    EXPECT_EQ(std::string(data->FirstSeqData), "AFL");
    data->UpdateSiteAttributes();
    EXPECT_EQ(SitesWith(*data, zlkAminoConst, 3), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(SitesWith(*data, zlkAminoSingleton, 3), std::vector<std::int32_t>{2});
    EXPECT_EQ(data->SiteCounts[zlkConst], 2);
    EXPECT_EQ(data->SiteCounts[zlkVar], 1);
    EXPECT_EQ(SitesWith(*data, zlkMissing, 3), std::vector<std::int32_t>{1});
    EXPECT_EQ(data->NoOfUsedSites, 3);
    // Degeneracy still describes the nucleotide sites of the codons.
    EXPECT_EQ(data->SiteCounts[zlk0Fold], 5);
    EXPECT_EQ(data->NoOfUsedCodingSites, 9);

    data->Untranslate();
    EXPECT_EQ(data->NoOfSites, 11);
    EXPECT_EQ(std::string(data->GetSequence(0)), "GCATTTCTAAC");
    data->UpdateSiteAttributes();
    EXPECT_EQ(data->NoOfUsedSites, 11);
    EXPECT_EQ(data->SiteCounts[zlkConst] + data->SiteCounts[zlkVar], 11);
}

TEST_F(SeqDataTest, TranslatedSiteAccessorsFollowTheCodon) {
    TDataSpec spec = CodingData;
    spec.Labels = "aaab a";
    auto data = MakeData(spec);
    data->Translate();
    EXPECT_EQ(data->GetSiteLabel(0), 'a');
    EXPECT_EQ(data->GetSiteLabel(1), '_'); // b, blank, a
    EXPECT_EQ(data->GetDomainName(2), "cds");
    EXPECT_TRUE(data->IsSiteInUse(2));
}

// The gene of a site is that of its domain, of the codon's first base in the
// translated view; none outside the domains and without domain marks.
TEST_F(SeqDataTest, GeneNamesComeFromTheSitesDomain) {
    TDataSpec spec = CodingData;
    spec.Domains = {{"exon", "globin", true, 0, 0, 5}, {"spacer", "", false, 0, 6, 8}};
    auto data = MakeData(spec);
    EXPECT_EQ(data->GetGeneName(0), "globin");
    EXPECT_EQ(data->GetGeneName(5), "globin");
    EXPECT_EQ(data->GetGeneName(6), "");
    EXPECT_EQ(data->GetDomainName(6), "spacer");
    EXPECT_EQ(data->GetGeneName(10), "");
    ASSERT_TRUE(data->Translate());
    EXPECT_EQ(data->GetGeneName(1), "globin");
    data->Untranslate();
    data->DomainMarks.reset();
    EXPECT_EQ(data->GetGeneName(0), "");
}

TEST_F(SeqDataTest, TranslationWithoutFullCodonsIsRefused) {
    struct TCase {
        const char* Name;
        TDataSpec Spec;
        const char* Message;
    };
    const std::vector<TCase> cases{
        {"two coding sites",
         {{"ACGT", "ACGT"}, true, {{"cds", "", true, 0, 0, 1}}},
         "There are 0 full codons in the data, so no translation is possible."},
        {"non-coding",
         {{"ACGT", "ACGT"}},
         "There are 0 full codons in the data, so no translation possible."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>();
        auto data = MakeData(c.Spec);
        try {
            data->Translate();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.HelpContext(), 0); // code 4523 raises without a help context
        }
        EXPECT_FALSE(VS_SeqDataExplorer->IsTranslated);
        EXPECT_EQ(data->NoOfSites, 4);
    }
}

TEST_F(SeqDataTest, CodonToAmino) {
    auto data = MakeData(CodingData);
    EXPECT_EQ(data->GetCodeTable(), StandardCodeTable());
    struct TCase {
        char B1, B2, B3, Amino;
    };
    for (const TCase& c : std::vector<TCase>{{'T', 'T', 'T', 'F'},
                                             {'U', 'U', 'U', 'F'},
                                             {'A', 'T', '-', '-'},
                                             {'A', 'N', 'T', '?'},
                                             {'t', 't', 't', '?'}, // upper case only
                                             {'T', 'A', 'A', '*'},
                                             {'A', 'T', 'G', 'M'}})
        EXPECT_EQ(data->CodonToAmino(c.B1, c.B2, c.B3), c.Amino) << c.B1 << c.B2 << c.B3;
}

TEST_F(SeqDataTest, SetCodeTableTakesSixtyFourLetters) {
    TD_InputSeqData data;
    EXPECT_THROW(data.SetCodeTable("FFLL"), Exception);
    EXPECT_EQ(data.GetCodeTable(), "");
    data.SetCodeTable(StandardCodeTable() + '\0'); // as a session hands it over
    EXPECT_EQ(data.GetCodeTable(), StandardCodeTable());
    EXPECT_EQ(data.CodonInfo->GetAminoOfCodon(0), 'F');
}

// ---- Taxa, display list and sequences --------------------------------------------------

struct TSelectedOnly final : ISeqDataExplorerTaxaView {
    bool ShowsSelectedTaxaOnly() const override { return true; }
};

TEST_F(SeqDataTest, DisplayListFollowsTheExplorerSelection) {
    auto data = MakeData(VariabilityData);
    EXPECT_EQ(data->UsedOtuList->Values(), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    data->OtuInfos->Otu(1)->IsUsed = false;
    data->OtuInfos->Otu(3)->IsHidden = true;
    const TSelectedOnly view;
    {
        const auto installed = SeqDataExplorerTaxaViewPort().Scoped(view);
        data->UpdateUsedOtuList();
        EXPECT_EQ(data->UsedOtuList->Values(), (std::vector<std::int32_t>{0, 2, 4}));
        EXPECT_EQ(VS_SeqDataExplorer->NoOfTaxa, 3);
        EXPECT_EQ(data->GetTaxonName(1), "T2");
        EXPECT_EQ(std::string(data->GetSequence(1)), "AGGGGCA?-T-");
        EXPECT_EQ(data->DisplayIndexOfOtu(4), 2);
        EXPECT_EQ(data->DisplayIndexOfOtu(1), 0); // not shown
        EXPECT_EQ(data->GetTaxonName(7), "");
    }
    data->UpdateUsedOtuList();
    EXPECT_EQ(data->UsedOtuList->Count(), 5);
    EXPECT_FALSE(data->IsTaxonUsed(1));
}

// Population names by display position, as the other taxon texts: the taxon
// shown there, none past the list.
TEST_F(SeqDataTest, PopulationNamesFollowTheDisplayList) {
    auto data = MakeData(VariabilityData);
    for (std::int32_t i = 0; i < 5; ++i)
        data->OtuInfos->Otu(i)->PopName = "pop" + std::to_string(i);
    data->OtuInfos->Otu(1)->IsUsed = false;
    const TSelectedOnly view;
    const auto installed = SeqDataExplorerTaxaViewPort().Scoped(view);
    data->UpdateUsedOtuList();
    ASSERT_EQ(data->UsedOtuList->Values(), (std::vector<std::int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(data->GetPopName(0), "pop0");
    EXPECT_EQ(data->GetPopName(1), "pop2");
    EXPECT_EQ(data->GetPopName(3), "pop4");
    EXPECT_EQ(data->GetPopName(4), "");
    EXPECT_EQ(data->GetPopName(-1), "");
}

TEST_F(SeqDataTest, GetSequenceNamesTheFailure) {
    auto data = MakeData(VariabilityData);
    try {
        data->GetSequence(9);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind("Error in GetSequence: ", 0), 0u) << e.Message();
    }
}

TEST_F(SeqDataTest, SequenceListHasEveryTaxon) {
    auto data = MakeData(VariabilityData);
    data->OtuInfos->Otu(0)->IsUsed = false;
    data->OtuInfos->Otu(1)->GpName = "g";
    const std::unique_ptr<TSequenceList> list = data->GetSequenceList();
    ASSERT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Items(0).SeqName, "T0");
    EXPECT_EQ(list->Items(1).GpName, "g");
    EXPECT_EQ(list->Items(4).NucSeq, "AAATTcA?UN-");
    EXPECT_TRUE(list->IsNuc);
    EXPECT_FALSE(list->IsCoding);
}

TEST_F(SeqDataTest, ActiveDataSetGivesTheActiveTaxa) {
    D_InputSeqData = MakeData(VariabilityData);
    D_InputSeqData->OtuInfos->Otu(2)->IsUsed = false;
    std::vector<TOtuInfo*> otus;
    D_InputSeqData->GetSelectedOtuList(otus);
    ASSERT_EQ(otus.size(), 4u);
    EXPECT_EQ(otus[2]->Name, "T3");
}

TEST_F(SeqDataTest, NameSearchesTryExactThenPrefixThenAnywhere) {
    auto data = MakeData({{"A", "A", "A", "A"}});
    const std::vector<std::pair<std::string, std::string>> taxa{
        {"Alpha", "north"}, {"beta", "south"}, {"Gamma", "northeast"}, {"alphabet", "east"}};
    for (std::int32_t i = 0; i < 4; ++i) {
        data->OtuInfos->Otu(i)->Name = taxa[static_cast<std::size_t>(i)].first;
        data->OtuInfos->Otu(i)->GpName = taxa[static_cast<std::size_t>(i)].second;
    }
    TRuntimeProgress progress;
    struct TCase {
        bool Groups, Forward;
        const char* Query;
        std::int32_t Start, Found;
    };
    const std::vector<TCase> cases{
        {false, true, "ALPHABET", 1, 4}, // exact before the prefix of taxon 1
        {false, true, "alp", 2, 4},      // begins with
        {false, true, "mm", 1, 3},       // anywhere
        {false, false, "alp", 3, 1},     // backward from 3
        {false, true, "delta", 1, -1},   {true, true, "EAST", 1, 4},
        {true, false, "north", 3, 1},    {true, true, "th", 1, 1},
    };
    for (const TCase& c : cases) {
        const std::int32_t found =
            c.Groups ? (c.Forward ? data->SearchGroupNameForward(c.Query, c.Start, progress)
                                  : data->SearchGroupNameBackward(c.Query, c.Start, progress))
                     : (c.Forward ? data->SearchTaxonNameForward(c.Query, c.Start, progress)
                                  : data->SearchTaxonNameBackward(c.Query, c.Start, progress));
        EXPECT_EQ(found, c.Found) << c.Query;
    }
    data->SearchGroupNameForward("zzz", 1, progress);
    ASSERT_FALSE(progress.StatusRows().empty());
    EXPECT_EQ(progress.StatusRows().back().first, "Searching");
    EXPECT_EQ(progress.StatusRows().back().second, "For query anywhere in Group");
}

// ---- Data subsets -----------------------------------------------------------------------

TEST(MaxMissingTaxa, SinglePrecisionCoverage) {
    struct TCase {
        TDataSubsetOptions Options;
        std::int32_t Taxa;
        double Coverage;
        std::int32_t Max;
    };
    const std::vector<TCase>
        cases{
            {{dsoCompleteDeletion}, 10, 50, 0},
            {{dsoPartialDeletion}, 10, 95, 0}, // ceiling of 9.5 is 10
            {{dsoPartialDeletion}, 10, 0, 9},  // r raised to 1
            {{dsoPartialDeletion}, 100, 15, 84},
            {{dsoPartialDeletion}, 100, 7, 93}, // double precision would give 92
            {{dsoPartialDeletion}, 4, 75, 1},
            {{dsoPairwiseDeletion}, 10, 50, 10},
            {{}, 10, 50, 10},
        };
    for (const TCase& c : cases)
        EXPECT_EQ(TD_InputSeqData::MaxMissingTaxa(c.Options, c.Taxa, c.Coverage), c.Max)
            << c.Taxa << " taxa at " << c.Coverage;
}

// Four taxa: sites 0-1 non-coding, a coding domain over sites 2-10 with the
// codons ATG (2-4), GCx (5-7) and TTT/TAA (8-10). Labels a on sites 2-4, b on 8.
//  s0 AAAN  s1 C-CC  s2 AAAA  s3 TTTT  s4 GGGG  s5 GGGG  s6 CCCC
//  s7 ACT?  (as T0 T1 T3 T2: A C ? T)  s8 TTTT  s9 TATT  s10 TACT
const TDataSpec SubsetData{{"ACATGGCATTT", "A-ATGGCCTAA", "ACATGGC?TTC", "NCATGGCTTTT"},
                           true,
                           {{"cds", "", true, 0, 2, 10}},
                           "  aaa   b  "};

struct TSubsetCase {
    const char* Name;
    TDataSubsetOptions Options;
    double Coverage;
    std::vector<std::int32_t> Included;
    std::string FirstRow; // taxon 0's buffer (letters only)
};

TEST_F(SeqDataTest, NucleotideAndCodonSubsets) {
    const TDataSubsetOptions all{dsoUseNuc, dsoUseNonCod, dsoUse1stPos, dsoUse2ndPos, dsoUse3rdPos};
    TDataSubsetOptions complete = all;
    complete.Include(dsoCompleteDeletion);
    TDataSubsetOptions partial = all;
    partial.Include(dsoPartialDeletion);
    const std::vector<TSubsetCase> cases{
        {"all sites", all, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "ACATGGCATTT"},
        // Any gap, '?' or N drops the site.
        {"complete deletion", complete, 0, {3, 4, 5, 6, 7, 9, 10, 11}, "ATGGCTTT"},
        // 75 % of 4 taxa: one may lack data.
        {"partial deletion", partial, 75, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "ACATGGCATTT"},
        {"partial deletion 100", partial, 100, {3, 4, 5, 6, 7, 9, 10, 11}, "ATGGCTTT"},
        {"3rd positions", {dsoUseNuc, dsoUse3rdPos}, 0, {5, 8, 11}, "GAT"},
        {"3rd positions, complete",
         {dsoUseNuc, dsoUse3rdPos, dsoCompleteDeletion},
         0,
         {5, 11},
         "GT"},
        {"non-coding only", {dsoUseNuc, dsoUseNonCod}, 0, {1, 2}, "AC"},
        {"1st and 2nd", {dsoUseNuc, dsoUse1stPos, dsoUse2ndPos}, 0, {3, 4, 6, 7, 9, 10}, "ATGCTT"},
        // A stop codon in any taxon drops the codon; so does '?' under complete deletion.
        {"codons", {dsoUseCodon}, 0, {3, 4, 5, 6, 7, 8}, ""},
        {"codons, complete", {dsoUseCodon, dsoCompleteDeletion}, 0, {3, 4, 5}, ""},
        {"codons translated", {dsoUseCodon, dsoUseAmino}, 0, {3, 4, 5, 6, 7, 8}, "MA"},
        // Labelled sites: with no list every used site, with a list only its labels.
        {"labelled, no list",
         {dsoUseNuc, dsoUseNonCod, dsoUse1stPos, dsoUse2ndPos, dsoUse3rdPos,
          dsoUseOnlyLabelledSites},
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         "ACATGGCATTT"},
        {"unlabelled",
         {dsoUseNuc, dsoUseNonCod, dsoUse1stPos, dsoUse2ndPos, dsoUse3rdPos,
          dsoUseOnlyUnlabelledSites},
         0,
         {1, 2, 6, 7, 8, 10, 11},
         "ACGCATT"},
    };
    auto data = MakeData(SubsetData);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    for (const TSubsetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TD_InputSeqData::TSeqBuffers seqs;
        std::int32_t noOfSeqs = -1, noOfSites = -1;
        data->PrepareDataSubset(c.Options, seqs, otus, noOfSeqs, noOfSites, nullptr, "",
                                c.Coverage);
        EXPECT_EQ(data->IncludedSites, c.Included);
        EXPECT_EQ(noOfSeqs, 4);
        ASSERT_EQ(seqs.size(), 4u);
        const bool codons = c.Options.Contains(dsoUseCodon);
        EXPECT_EQ(noOfSites, static_cast<std::int32_t>(c.Included.size() / (codons ? 3 : 1)));
        if (!c.FirstRow.empty()) {
            EXPECT_EQ(std::string(seqs[0].get(), static_cast<std::size_t>(noOfSites)), c.FirstRow);
        }
        // Each row ends in zeros from its last site on, as far as the sites
        // the selection counted (those a deletion dropped too).
        const std::int32_t counted = data->CountSitesToUse(c.Options, nullptr);
        for (const auto& row : seqs)
            for (std::int32_t s = noOfSites; s <= counted; ++s)
                EXPECT_EQ(row[static_cast<std::size_t>(s)], '\0') << s;
    }
}

TEST_F(SeqDataTest, CodonSubsetHoldsCodonIndexes) {
    auto data = MakeData(SubsetData);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    TD_InputSeqData::TSeqBuffers seqs;
    std::int32_t noOfSeqs = 0, noOfSites = 0;
    data->PrepareDataSubset({dsoUseCodon}, seqs, otus, noOfSeqs, noOfSites, nullptr, "", 0);
    ASSERT_EQ(noOfSites, 2);
    EXPECT_EQ(static_cast<std::uint8_t>(seqs[0][0]), 35); // ATG: 16 x 2 + 4 x 0 + 3
    EXPECT_EQ(static_cast<std::uint8_t>(seqs[0][1]), 54); // GCA: 48 + 4 + 2
    EXPECT_GE(static_cast<std::uint8_t>(seqs[2][1]), 64); // GC? is no codon
}

TEST_F(SeqDataTest, LabelSelectionHoldsOnlyDuringTheBuild) {
    auto data = MakeData(SubsetData);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    const std::vector<std::string> labels{"a"};
    TD_InputSeqData::TSeqBuffers seqs;
    std::int32_t noOfSeqs = 0, noOfSites = 0;
    data->PrepareDataSubset(
        {dsoUseNuc, dsoUse1stPos, dsoUse2ndPos, dsoUse3rdPos, dsoUseOnlyLabelledSites}, seqs, otus,
        noOfSeqs, noOfSites, &labels, "", 0);
    EXPECT_EQ(data->IncludedSites, (std::vector<std::int32_t>{3, 4, 5}));
    EXPECT_FALSE(data->DomainMarks->IsLabelSelected('a'));
}

TEST_F(SeqDataTest, SubsetOfChosenTaxaAndTextVariant) {
    auto data = MakeData(SubsetData);
    const std::vector<TOtuInfo*> otus{data->OtuInfos->Otu(3), data->OtuInfos->Otu(0)};
    std::vector<std::string> strings{"old"};
    std::int32_t noOfSeqs = 0, noOfSites = 0;
    data->PrepareDataSubsetList({dsoUseNuc, dsoUseNonCod, dsoCompleteDeletion}, strings, otus,
                                noOfSeqs, noOfSites, nullptr, "", 0);
    // Site 0 holds N in taxon 3; site 1 is complete for these two taxa.
    EXPECT_EQ(strings, (std::vector<std::string>{"C", "C"}));
    EXPECT_EQ(noOfSeqs, 2);
    EXPECT_EQ(data->IncludedSites, std::vector<std::int32_t>{2});
}

// The value form gives what the output-parameter form gives, sites taken included.
TEST_F(SeqDataTest, TakenSubsetMatchesTheOutputParameterForm) {
    struct TCase {
        const char* Name;
        TDataSubsetOptions Options;
        std::vector<std::int32_t> Taxa;
        std::vector<std::string> Labels; // empty: no label list
        const char* Recode;
        double Coverage;
    };
    const TDataSubsetOptions all{dsoUseNuc, dsoUseNonCod, dsoUse1stPos, dsoUse2ndPos, dsoUse3rdPos};
    TDataSubsetOptions labelled = all;
    labelled.Include(dsoUseOnlyLabelledSites);
    TDataSubsetOptions partial = all;
    partial.Include(dsoPartialDeletion);
    const std::vector<TCase> cases{
        {"all sites", all, {0, 1, 2, 3}, {}, "", 0},
        {"chosen taxa in their order", all, {3, 0}, {}, "", 0},
        {"partial deletion", partial, {0, 1, 2, 3}, {}, "", 100},
        {"codons", {dsoUseCodon}, {0, 1, 2, 3}, {}, "", 0},
        {"labelled a", labelled, {0, 1, 2, 3}, {"a"}, "", 0},
        {"recoded", {dsoUseNuc, dsoUseNonCod, dsoRecodeBases}, {0, 1, 2, 3}, {}, "(AG|CT)", 0},
        {"no site qualifies", {dsoUseNuc}, {0, 1, 2, 3}, {}, "", 0},
    };
    auto data = MakeData(SubsetData);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TOtuInfo*> otus;
        for (const std::int32_t taxon : c.Taxa)
            otus.push_back(data->OtuInfos->Otu(taxon));
        const std::vector<std::string>* labels = c.Labels.empty() ? nullptr : &c.Labels;
        const TSeqSubset subset = data->TakeSubset(c.Options, otus, labels, c.Recode, c.Coverage);

        TD_InputSeqData::TSeqBuffers seqs;
        std::int32_t noOfSeqs = -1, noOfSites = -1;
        data->PrepareDataSubset(c.Options, seqs, otus, noOfSeqs, noOfSites, labels, c.Recode,
                                c.Coverage);
        EXPECT_EQ(subset.NoOfSeqs, noOfSeqs);
        EXPECT_EQ(subset.NoOfSubsetSites, noOfSites);
        EXPECT_EQ(subset.IncludedSites, data->IncludedSites);
        ASSERT_EQ(subset.Seqs.size(), seqs.size());
        for (std::size_t k = 0; k < seqs.size(); ++k)
            EXPECT_EQ(subset.Seqs[k],
                      std::string(seqs[k].get(), static_cast<std::size_t>(noOfSites)));
    }
}

// A taken subset is a snapshot: later edits, later builds and closing the
// active data do not reach it.
TEST_F(SeqDataTest, TakenSubsetIsUntouchedByLaterChangesToTheActiveData) {
    const TDataSubsetOptions nonCoding{dsoUseNuc, dsoUseNonCod};
    D_InputSeqData = MakeData(SubsetData);
    std::vector<TOtuInfo*> otus;
    D_InputSeqData->OtuInfos->GetUsedOtus(otus, false);
    const TSeqSubset snapshot = D_InputSeqData->TakeSubset(nonCoding, otus, nullptr, "", 0);
    ASSERT_EQ(snapshot.Seqs, (std::vector<std::string>{"AC", "A-", "AC", "NC"}));
    ASSERT_EQ(snapshot.IncludedSites, (std::vector<std::int32_t>{1, 2}));

    // The edit is real: a new subset sees it.
    static_cast<char*>(D_InputSeqData->OtuInfos->Otu(0)->Data)[0] = 'G';
    EXPECT_EQ(D_InputSeqData->TakeSubset(nonCoding, otus, nullptr, "", 0).Seqs[0], "GC");
    // Another build changes the sites the data set records.
    D_InputSeqData->TakeSubset({dsoUseNuc, dsoUse3rdPos}, otus, nullptr, "", 0);
    EXPECT_EQ(D_InputSeqData->IncludedSites, (std::vector<std::int32_t>{5, 8, 11}));
    ActiveData().CloseSeqData();

    EXPECT_EQ(snapshot.NoOfSeqs, 4);
    EXPECT_EQ(snapshot.NoOfSubsetSites, 2);
    EXPECT_EQ(snapshot.Seqs, (std::vector<std::string>{"AC", "A-", "AC", "NC"}));
    EXPECT_EQ(snapshot.IncludedSites, (std::vector<std::int32_t>{1, 2}));
}

TEST_F(SeqDataTest, DistanceCodesAndRecoding) {
    auto data = MakeData({{"AGCTRY", "AGCTAC"}});
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    std::vector<std::string> strings;
    std::int32_t noOfSeqs = 0, noOfSites = 0;
    // Groups AG and CT: A G C T become A A C C; R and Y become N.
    data->PrepareDataSubsetList({dsoUseNuc, dsoRecodeBases}, strings, otus, noOfSeqs, noOfSites,
                                nullptr, "(AG|CT)", 0);
    EXPECT_EQ(strings[0], "AACCNN");
    // Recoding comes before the missing-data test: R and Y join the groups.
    data->PrepareDataSubsetList({dsoUseNuc, dsoRecodeBases, dsoCompleteDeletion}, strings, otus,
                                noOfSeqs, noOfSites, nullptr, "(AGR|CTY)", 0);
    EXPECT_EQ(strings[0], "AACCAC");
    data->PrepareDataSubsetList({dsoUseNuc, dsoDistMap}, strings, otus, noOfSeqs, noOfSites,
                                nullptr, "", 0);
    EXPECT_EQ(strings[0], std::string("\0\3\2\1\4\4", 6));
}

TEST_F(SeqDataTest, NoQualifyingSiteGivesAnEmptyResult) {
    auto data = MakeData(SubsetData);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    TD_InputSeqData::TSeqBuffers seqs;
    std::int32_t noOfSeqs = 7, noOfSites = 7;
    data->PrepareDataSubset({dsoUseNuc}, seqs, otus, noOfSeqs, noOfSites, nullptr, "", 0);
    EXPECT_TRUE(seqs.empty());
    EXPECT_EQ(noOfSeqs, 0);
    EXPECT_EQ(noOfSites, 0);
}

TEST_F(SeqDataTest, FailedBuildKeepsItsOwnMessage) {
    auto data = MakeData(SubsetData);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    TD_InputSeqData::TSeqBuffers seqs;
    std::int32_t noOfSeqs = 0, noOfSites = 0;
    // Not a memory shortage: the failure is not reported as one.
    data->DomainMarks = std::make_unique<TAllSiteDomainMark>();
    data->DomainMarks->SetNoOfSites(2); // fewer sites than the data
    try {
        data->PrepareDataSubset({dsoUseNuc, dsoUseNonCod}, seqs, otus, noOfSeqs, noOfSites, nullptr,
                                "", 0);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Tried to get DomainInfo for site: 2");
    }
    EXPECT_TRUE(seqs.empty());
    EXPECT_TRUE(data->IncludedSites.empty());
}

// Four taxa, four sites (T0 AAAC, T1 AGAC, T2 GGCC, T3 GG-T):
//  s0 AAGG informative; s1 AGGG needs 1 change; s2 AAC- needs 1; s3 CCCT needs 1.
TEST_F(SeqDataTest, ParsimonyBuffers) {
    auto data = MakeData({{"AAAC", "AGAC", "GGCC", "GG-T"}});
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    TD_InputSeqData::TSeqBuffers seqs;
    std::int32_t noOfSeqs = 0, noOfSites = 0, info = -1;
    std::int64_t constant = -1;
    data->PrepareSubsetBuffers({dsoUseNuc, dsoParsimMap}, seqs, otus, noOfSeqs, noOfSites, info,
                               constant, nullptr, "", 0);
    EXPECT_EQ(noOfSites, 4);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(constant, 3);
    EXPECT_EQ(std::string(seqs[0].get(), 4), std::string("\1\1\1\4", 4));
    EXPECT_EQ(std::string(seqs[3].get(), 4), std::string("\x08\x08\xff\x02", 4));

    data->PrepareSubsetBuffers({dsoUseNuc}, seqs, otus, noOfSeqs, noOfSites, info, constant,
                               nullptr, "", 0);
    EXPECT_EQ(std::string(seqs[3].get(), 4), "GG-T");
}

TEST_F(SeqDataTest, AminoAcidParsimonyCodesTakeFourBytes) {
    auto data = MakeData({{"AC", "AD"}, false});
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    TD_InputSeqData::TSeqBuffers seqs;
    std::int32_t noOfSeqs = 0, noOfSites = 0, info = 0;
    std::int64_t constant = 0;
    data->PrepareSubsetBuffers({dsoUseAmino, dsoParsimMap}, seqs, otus, noOfSeqs, noOfSites, info,
                               constant, nullptr, "", 0);
    ASSERT_EQ(noOfSites, 2);
    EXPECT_EQ(std::string(seqs[1].get(), 8), std::string("\1\0\0\0\4\0\0\0", 8)); // A, D
    EXPECT_EQ(constant, 1);
}

// Two non-coding sites, then exon 1 (sites 2-5: 1 2 3 1), an intron (6-7) and
// exon 2 (8-9: 2 3): codons (2,3,4) and (5,8,9).
TEST_F(SeqDataTest, CodonsForSelectionReportTheirRealFirstSites) {
    const TDataSpec spec{
        {"AAATGTCCGG", "AAATGCCCAA", "AAATGACC--"},
        true,
        {{"e1", "g", true, 0, 2, 5}, {"intron", "", false, 0, 6, 7}, {"e2", "g", true, 2, 8, 9}}};
    auto data = MakeData(spec);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    TLongintList siteNumbers;
    siteNumbers.Add(99);
    TD_InputSeqData::TSeqBuffers seqs;
    std::int32_t noOfSeqs = 0, noOfSites = 0;
    data->PrepareCodonDataForSelection(siteNumbers, {dsoPairwiseDeletion}, seqs, otus, noOfSeqs,
                                       noOfSites, nullptr, 0);
    EXPECT_EQ(siteNumbers.Values(), (std::vector<std::int32_t>{3, 6}));
    EXPECT_EQ(noOfSites, 6);
    EXPECT_EQ(std::string(seqs[0].get(), 6), "ATGTGG"); // ATG, then T + GG across the intron
    // Under complete deletion the second codon (gaps in taxon 2) goes.
    data->PrepareCodonDataForSelection(siteNumbers, {dsoCompleteDeletion}, seqs, otus, noOfSeqs,
                                       noOfSites, nullptr, 0);
    EXPECT_EQ(siteNumbers.Values(), std::vector<std::int32_t>{3});
}

TEST_F(SeqDataTest, CodonsForSelectionDropStopsAndAllGapCodons) {
    const TDataSpec spec{{"ATGTAA---", "ATGCAA---"}, true, {{"cds", "", true, 0, 0, 8}}};
    auto data = MakeData(spec);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    TLongintList siteNumbers;
    TD_InputSeqData::TSeqBuffers seqs;
    std::int32_t noOfSeqs = 0, noOfSites = 0;
    data->PrepareCodonDataForSelection(siteNumbers, {}, seqs, otus, noOfSeqs, noOfSites, nullptr,
                                       0);
    EXPECT_EQ(siteNumbers.Values(), std::vector<std::int32_t>{1});
    EXPECT_EQ(noOfSeqs, 2);
}

TEST_F(SeqDataTest, SubsetsByDomain) {
    const TDataSpec spec{{"ACGTAC", "ACGTAG"},
                         true,
                         {{"d1", "", false, 0, 0, 2},
                          {"d2", "", false, 0, 3, 3, false},
                          {"d3", "", false, 0, 4, 5}}};
    auto data = MakeData(spec);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    TAList<std::vector<std::string>> subsets;
    std::int32_t noOfSeqs = 0, noOfSites = 0;
    data->PrepareDataSubsetByDomain({dsoUseNuc}, subsets, otus, noOfSeqs, noOfSites, nullptr, "",
                                    0);
    ASSERT_EQ(subsets.Count(), 2);
    EXPECT_EQ(*subsets.Items(0), (std::vector<std::string>{"ACG", "ACG"}));
    EXPECT_EQ(*subsets.Items(1), (std::vector<std::string>{"AC", "AG"}));
    EXPECT_EQ(noOfSites, 5);
}

} // namespace

} // namespace zelk
