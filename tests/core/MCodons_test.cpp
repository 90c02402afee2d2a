#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/CodeTables.h"
#include "core/ExcelWrite.h"
#include "core/MCodons.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

std::uint8_t C(const char* codon) {
    return TCodons::CodonIndex(codon);
}

// The message of the exception a call raises; fails the test when it raises none.
template <typename F> std::string RaisedMessage(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

TEST(TCodons, CodonIndexAndString) {
    struct Case {
        const char* codon;
        int code;
    };
    for (const Case& c : std::vector<Case>{
             {"TTT", 0}, {"GGG", 63}, {"ACG", 39}, {"uuc", 1}, {"tCa", 6}, {"ATG", 35}}) {
        EXPECT_EQ(TCodons::CodonIndex(c.codon), c.code) << c.codon;
    }
    for (const char* bad : {"ANG", "A-G", "---", "NNN", "AC"})
        EXPECT_GE(TCodons::CodonIndex(bad), 192) << bad;
    EXPECT_EQ(TCodons::CodonString(0), "UUU");
    EXPECT_EQ(TCodons::CodonString(39), "ACG");
    EXPECT_EQ(TCodons::CodonString(63), "GGG");
}

TEST(TCodons, SetCodeTableStoresLettersAndRejectsWrongLength) {
    TCodons codons;
    EXPECT_FALSE(codons.IsCodeTableSet());
    std::string table = StandardCodeTable();
    table[0] = 'f'; // lower case is stored upper-cased
    table[1] = 'X'; // not one of the twenty letters
    codons.SetCodeTable(table);
    EXPECT_TRUE(codons.IsCodeTableSet());
    EXPECT_EQ(codons.GetAminoOfCodon(0), 'F');
    EXPECT_EQ(codons.GetAminoOfCodon(1), '*');
    EXPECT_EQ(codons.GetAminoOfCodon(C("ATG")), 'M');

    const std::string before(codons.CodeTable().begin(), codons.CodeTable().end());
    EXPECT_EQ(RaisedMessage([&] { codons.SetCodeTable("FFL"); }), "Invalid code table: FFL");
    EXPECT_EQ(std::string(codons.CodeTable().begin(), codons.CodeTable().end()), before);
}

TEST(TCodons, ErrorsCarryMessages) {
    TCodons empty;
    TCodons codons;
    codons.SetCodeTable(StandardCodeTable());
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"Codon table missing in TCodons.GetAminoOfCodon", [&] { empty.GetAminoOfCodon(0); }},
        {"Invalid codon in TCodons.GetAminoOfCodon", [&] { codons.GetAminoOfCodon(200); }},
        {"Invalid argument in TCodons.GetBase", [&] { codons.GetBase(0, 3); }},
        {"Invalid argument in TCodons.GetBase", [&] { codons.GetBase(64, 0); }},
        {"Invalid argument in TCodons.GetRedundancy", [&] { empty.GetRedundancy(0, 0); }},
        {"Invalid argument in TCodons.GetRedundancy", [&] { codons.GetRedundancy(0, -1); }},
        {"Invalid argument in TCodons.GetExtendedRedundancy",
         [&] { codons.GetExtendedRedundancy(64, 0); }},
        {"Codon table missing in TCodons.GetNoOfSynSites", [&] { empty.GetNoOfSynSites(0, 1.0); }},
    };
    for (const auto& [message, call] : cases)
        EXPECT_EQ(RaisedMessage(call), message);
}

TEST(TCodons, BaseArithmetic) {
    TCodons codons;
    const std::uint8_t acg = C("ACG");
    EXPECT_EQ(codons.GetBase(acg, 0), 2);
    EXPECT_EQ(codons.GetBase(acg, 1), 1);
    EXPECT_EQ(codons.GetBase(acg, 2), 3);
    EXPECT_EQ(codons.SubstituteBase(acg, C("TTT"), 1), C("ATG"));
    EXPECT_EQ(codons.NoOfDiffs(C("ACG"), C("ACG")), 0);
    EXPECT_EQ(codons.NoOfDiffs(C("ACG"), C("TCA")), 2);
    EXPECT_EQ(codons.NoOfDiffs(C("ACG"), C("TAC")), 3);

    struct Case {
        const char *a, *b;
        int compare, kind;
    };
    for (const Case& c : std::vector<Case>{{"AAA", "GAA", -1, 1},
                                           {"CAA", "TAA", -1, 1},
                                           {"AAA", "CAA", 1, 2},
                                           {"GAA", "TAA", 1, 2},
                                           {"AAA", "AAT", 0, 0}}) {
        EXPECT_EQ(codons.CompareAtPos(C(c.a), C(c.b), 0), c.compare) << c.a << c.b;
        EXPECT_EQ(codons.DiffKindAtPos(C(c.a), C(c.b), 0), c.kind) << c.a << c.b;
        EXPECT_EQ(codons.IsTransitionAtPos(C(c.a), C(c.b), 0), c.compare < 0);
        EXPECT_EQ(codons.IsTransversionAtPos(C(c.a), C(c.b), 0), c.compare > 0);
    }
}

TEST(TCodons, RedundancyOfTheStandardCode) {
    TCodons codons;
    codons.SetCodeTable(StandardCodeTable());
    struct Case {
        const char* codon;
        int pos, simple, extended;
    };
    const std::vector<Case> cases = {
        {"GGT", 2, 4, 4}, // glycine, four-fold
        {"TTT", 2, 2, 2}, // F: TTC by a transition
        {"ATG", 0, 0, 0}, {"ATG", 1, 0, 0},
        {"ATG", 2, 0, 0}, {"ATT", 2, 2, 3}, // I: ATC and ATA, three-fold (simple shows 2)
        {"TTA", 0, 2, 2},                   // L: CTA by a transition
        {"AGA", 0, 2, 1}, // R: CGA by a transversion, AGA->GGA (G) is not synonymous
        {"TAA", 2, 0, 0}, // stop codons have no synonymous changes
        {"CTT", 0, 0, 0}, // L: TTT is F
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codons.GetRedundancy(C(c.codon), c.pos), c.simple) << c.codon << c.pos;
        EXPECT_EQ(codons.GetExtendedRedundancy(C(c.codon), c.pos), c.extended) << c.codon << c.pos;
    }
    EXPECT_TRUE(codons.IsExtRedundancyComputed());
    EXPECT_FALSE(codons.IsRedundancyComputed());
}

TEST(TCodons, NewCodeTableResetsRedundancy) {
    TCodons codons;
    codons.SetCodeTable(StandardCodeTable());
    EXPECT_EQ(codons.GetExtendedRedundancy(C("ATT"), 2), 3);
    // In the vertebrate mitochondrial code ATA is M, so ATT keeps ATC only.
    std::string mito = StandardCodeTable();
    mito[C("ATA")] = 'M';
    codons.SetCodeTable(mito);
    EXPECT_FALSE(codons.IsExtRedundancyComputed());
    EXPECT_EQ(codons.GetExtendedRedundancy(C("ATT"), 2), 2);
    EXPECT_EQ(codons.GetRedundancy(C("ATG"), 2), 2);
}

// Synonymous sites worked out by hand with stop changes left out.
TEST(TCodons, SynonymousSites) {
    TCodons codons;
    codons.SetCodeTable(StandardCodeTable());
    struct Case {
        const char* codon;
        double weight, sites;
    };
    const std::vector<Case> cases = {
        {"TTT", 1.0, 1.0 / 3},       // 3rd: TTC of TTC, TTA, TTG
        {"ATG", 1.0, 0.0},           // no synonymous change
        {"TAA", 1.0, 0.0},           // a stop codon
        {"GGG", 1.0, 1.0},           // 3rd four-fold
        {"TTA", 1.0, 2.0 / 3},       // 1st CTA; 2nd TAA, TGA stop; 3rd TTG
        {"TTA", 2.0, 1.0},           // weighted: 1st 2/(2+1+1), 3rd 2/(2+1+1)
        {"TGG", 1.0, 0.0},           // W: TGA, TAG are stops and drop out
        {"CGA", 1.0, 1.0 + 1.0 / 2}, // 3rd four-fold; 1st AGA of TGA(stop) AGA GGA
        // 1st: CGA (tv, 1) of TGA (stop), CGA, GGA (ts, 2); 3rd: AGG (ts, 2) of 2 + 1 + 1
        {"AGA", 2.0, 1.0 / 3 + 2.0 / 4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(codons.GetNoOfSynSites(C(c.codon), c.weight), c.sites, 1e-12)
            << c.codon << " " << c.weight;
}

class TCodonInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        info.SetCodeTable(StandardCodeTable());
        info.GenerateDiffTable();
    }
    TCodonInfo info;
};

// Mean differences over the valid pathways, worked out by hand.
TEST_F(TCodonInfoTest, PathwayDifferences) {
    struct Case {
        const char *a, *b;
        double syn, nonsyn, synTs, nonsynTs, synTv, nonsynTv;
        int all;
    };
    const std::vector<Case> cases = {
        // one position
        {"TTT", "TTC", 1, 0, 1, 0, 0, 0, 1},
        {"TTT", "TTA", 0, 1, 0, 0, 0, 1, 1},
        {"TAA", "TGA", 1, 0, 1, 0, 0, 0, 1}, // two stops count as equal
        // two positions: via TTT (F) nonsyn ts + nonsyn tv, via CTA (L) syn tv + syn ts
        {"CTT", "TTA", 1, 1, 0.5, 0.5, 0.5, 0.5, 4},
        // via TGT (C) only; TAG is a stop
        {"TAT", "TGG", 0, 2, 0, 1, 0, 1, 2},
        // every pathway passes a stop (TAG or TGA)
        {"TAA", "TGG", 0, 0, 0, 0, 0, 0, 0},
        // three positions: CAA->CGA->CGG->TGG and CAA->CAG->CGG->TGG; TAA, TAG, TGA stops
        {"CAA", "TGG", 1, 2, 1, 2, 0, 0, 6},
        // three positions, all six pathways valid: 4 syn ts, 8 nonsyn ts, 6 nonsyn tv
        {"ATG", "TCA", 2.0 / 3, 7.0 / 3, 2.0 / 3, 4.0 / 3, 0, 1, 18},
        // identical codons
        {"ACG", "ACG", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool swap : {false, true}) {
            const std::uint8_t a = swap ? C(c.b) : C(c.a);
            const std::uint8_t b = swap ? C(c.a) : C(c.b);
            SCOPED_TRACE(std::string(c.a) + "-" + c.b + (swap ? " swapped" : ""));
            EXPECT_NEAR(info.GetSynDiffs(a, b), c.syn, 1e-12);
            EXPECT_NEAR(info.GetNonsynDiffs(a, b), c.nonsyn, 1e-12);
            EXPECT_NEAR(info.GetSynTsDiffs(a, b), c.synTs, 1e-12);
            EXPECT_NEAR(info.GetNonsynTsDiffs(a, b), c.nonsynTs, 1e-12);
            EXPECT_NEAR(info.GetSynTvDiffs(a, b), c.synTv, 1e-12);
            EXPECT_NEAR(info.GetNonsynTvDiffs(a, b), c.nonsynTv, 1e-12);
            EXPECT_EQ(info.AllPathwayChanges(a, b), c.all);
        }
    }
}

TEST_F(TCodonInfoTest, TableLayout) {
    // CTT-TTA: [larger][smaller] synonymous, [smaller][larger] nonsynonymous.
    const std::uint8_t hi = C("TTA") > C("CTT") ? C("TTA") : C("CTT");
    const std::uint8_t lo = C("TTA") > C("CTT") ? C("CTT") : C("TTA");
    EXPECT_EQ(info.TsChanges(hi, lo), 1);
    EXPECT_EQ(info.TvChanges(hi, lo), 1);
    EXPECT_EQ(info.TsChanges(lo, hi), 1);
    EXPECT_EQ(info.TvChanges(lo, hi), 1);
    for (std::uint8_t i = 0; i < 64; ++i)
        for (std::uint8_t j = 0; j < 64; ++j)
            ASSERT_GE(info.TsChanges(i, j), 0);
    EXPECT_TRUE(info.IsDiffTableGenerated());
}

TEST_F(TCodonInfoTest, InvalidCodesGiveZeroOrRaise) {
    EXPECT_EQ(info.GetSynDiffs(200, 0), 0.0);
    EXPECT_EQ(info.GetNonsynTvDiffs(0, 64), 0.0);
    EXPECT_EQ(RaisedMessage([&] { info.AllPathwayChanges(0, 64); }), "TCodonInfo");
}

TEST(TCodonInfo, SynSiteTable) {
    TCodonInfo info;
    EXPECT_EQ(RaisedMessage([&] { info.GetNoOfNonsynSites(0); }), "TCodonInfo");
    EXPECT_EQ(RaisedMessage([&] { info.GetNoOfSynSites(0); }),
              "Caller function must issue GenerateSynSiteTable command");
    EXPECT_FALSE(RaisedMessage([&] { info.GenerateSynSiteTable(); }).empty());
    EXPECT_FALSE(RaisedMessage([&] { info.GenerateDiffTable(); }).empty());

    info.SetCodeTable(StandardCodeTable());
    info.GenerateSynSiteTable();
    EXPECT_NEAR(info.GetNoOfSynSites(C("TTA")), 2.0 / 3, 1e-12);
    EXPECT_NEAR(info.GetNoOfNonsynSites(C("TTA")), 3 - 2.0 / 3, 1e-12);
    EXPECT_EQ(info.GetNoOfSynSites(C("TAG")), 0.0);
    EXPECT_EQ(RaisedMessage([&] { info.GetNoOfSynSites(64); }), "TCodonInfo");
}

TEST(TCodonInfo, DiffLookupBeforeGenerationRaises) {
    TCodonInfo info;
    info.SetCodeTable(StandardCodeTable());
    EXPECT_EQ(RaisedMessage([&] { info.GetSynDiffs(0, 1); }),
              "Caller function must issue GenerateDiffTable command");
}

// A new code must not leave tables of the old one behind.
TEST(TCodonInfo, NewCodeTableResetsDerivedTables) {
    TCodonInfo info;
    info.SetCodeTable(StandardCodeTable());
    info.GenerateSynSiteTable();
    info.GenerateDiffTable();
    EXPECT_EQ(info.GetSynDiffs(C("TGG"), C("TGA")), 0.0);
    EXPECT_NEAR(info.GetNoOfSynSites(C("TGG")), 0.0, 1e-12);

    std::string mito = StandardCodeTable();
    mito[C("TGA")] = 'W';
    info.SetCodeTable(mito);
    EXPECT_FALSE(info.IsSynSiteTableGenerated());
    EXPECT_FALSE(info.IsDiffTableGenerated());
    EXPECT_EQ(info.TsChanges(C("TGG"), C("TGA")), -1);
    EXPECT_THROW(info.GetNoOfSynSites(C("TGG")), Exception);

    info.GenerateSynSiteTable();
    info.GenerateDiffTable();
    EXPECT_EQ(info.GetSynDiffs(C("TGG"), C("TGA")), 1.0);
    EXPECT_NEAR(info.GetNoOfSynSites(C("TGG")), 1.0 / 3, 1e-12); // 3rd: TGA of TGA TGT TGC
}

TEST(TCodonInfo, Reports) {
    TCodonInfo info;
    info.SetCodeTable(StandardCodeTable());
    const std::vector<std::string> sites = info.SiteTableLines();
    ASSERT_EQ(sites.size(), 7u + 64u + 1u);
    EXPECT_EQ(sites[5], "Codon      S     N    1st 2nd 3rd");
    EXPECT_EQ(sites[7], "UUU (F)  0.333 2.667    0   0   2");
    EXPECT_EQ(sites.back(), std::string(33, '-'));

    const std::vector<std::string> changes = info.ChangeTableLines();
    EXPECT_EQ(changes[0], "Number of syn (lower) and nonsyn (upper) changes between codons");
    EXPECT_EQ(changes[1], "Note: All pathways going through a stop codon are discarded");
    // CTT (code 16) against TTA (code 2): 2 synonymous (lower), 2 nonsynonymous (upper)
    const std::string ctt = changes[3 + 1 + 16];
    EXPECT_EQ(ctt.substr(0, 5), "CUU  ");
    EXPECT_EQ(ctt.substr(5 + 4 * 2, 4), "  2 ");
    EXPECT_EQ(ctt.substr(5 + 4 * 16, 4), "    ");

    TExcelWrite xls;
    info.WriteSiteTable(xls);
    ASSERT_EQ(xls.OutputList().size(), 65u);
    EXPECT_EQ(xls.OutputList()[1], "UUU,F,0.333,2.667,0,0,2,");
    TExcelWrite pairs;
    info.WriteChangeTable(pairs);
    ASSERT_EQ(pairs.OutputList().size(), 65u);
    EXPECT_EQ(pairs.OutputList()[1].substr(0, 9), "UUU,,0,1,"); // TTC synonymous, TTA not
}

} // namespace

} // namespace zelk
