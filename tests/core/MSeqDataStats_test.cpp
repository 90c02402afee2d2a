/*
 * Runs the sequence statistics reports and checks their text. For the tests with fixture files,
 * report lines are split into words, or matched with a regular expression, and stored in a map
 * under caption and row name, which is then compared with a table of expected values. The other
 * tests build alignments small enough to count by hand. A report replaces what Out held, so one
 * test can run several; a refused report leaves Out as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/MSeqDataStats.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "tests/core/SeqDataFixture.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

const std::string DataDir = std::string(ZELK_TEST_DATA_DIR) + "/seqstats/";

// Splitting at white space makes the checks independent of column widths. A blank line gives an
// empty list, so the first word may be used only after a size check.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// Takes the words from from up to, but not including, to. A row that is too short gives a shorter
// text, which then fails the comparison instead of reading past the end.
std::string Join(const std::vector<std::string>& w, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to && i < w.size(); ++i)
        s += (s.empty() ? "" : " ") + w[i];
    return s;
}

// kind|key|expected values, as the generator wrote them.
std::map<std::string, std::string> Expected(const std::string& file, const std::string& kind) {
    // A file that cannot be opened gives an empty map; the callers therefore assert the number of
    // entries before they loop over them.
    std::map<std::string, std::string> out;
    std::ifstream in(DataDir + file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kind + "|", 0) != 0)
            continue;
        // The key runs from the first bar to the last, so it may hold a bar itself: comp|All|All|x
        // gives the key All|All.
        const auto a = line.find('|'), b = line.rfind('|');
        out[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
    return out;
}

bool IsCaption(const std::string& line) {
    return line.rfind("Domain: ", 0) == 0 || line == "Independent Sites" ||
           line == "Sites with no domain definition";
}

// Google Test builds a new fixture object for each test, so Options starts from its defaults and
// Out is empty.
class SeqStatsTest : public ::testing::Test {
protected:
    void SetUp() override { VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>(); }
    void TearDown() override { ActiveData().CloseSeqData(); }
    TSeqStatsOptions Options;
    std::vector<std::string> Out;
};

} // namespace

TEST_F(SeqStatsTest, NucleotideCompositionAgreesWithTheIndependentComputation) {
    auto data = MakeFixtureData(ReadFixtureFile(DataDir + "nuc_fixture.txt", true));
    data->ComputeNucleotideComposition(Out, "", Options);
    std::map<std::string, std::string> got;
    std::string caption;
    for (const std::string& line : Out) {
        if (IsCaption(line)) {
            caption = line;
            continue;
        }
        const auto w = Words(line);
        if (w.empty())
            continue;
        // The All row belongs to no domain and gets a key of its own; a line that begins with "All
        // frequencies" is text.
        if (w[0] == "All" && w[1] != "frequencies")
            got["All|All"] = Join(w, 1, w.size());
        else if (!caption.empty() && w.size() > 5 && w[0] != "T(U)")
            got[caption + "|" + w[0]] = Join(w, 1, w.size());
    }
    const auto expected = Expected("nuc_expected.txt", "comp");
    ASSERT_EQ(expected.size(), 22u);
    // A row the report lacks reads as an empty string in got and so fails here under its key.
    for (const auto& [key, values] : expected)
        EXPECT_EQ(got[key], values) << key;
    // The taxon with only gaps shows marked empty percentages, not a division by zero.
    EXPECT_NE(got["Independent Sites|eps"].find("n/a"), std::string::npos);
}

TEST_F(SeqStatsTest, PairFrequenciesAgreeWithTheIndependentComputation) {
    auto data = MakeFixtureData(ReadFixtureFile(DataDir + "nuc_fixture.txt", true));
    data->ComputeNucPairFrequencies(Out, "", Options, false);
    std::map<std::string, std::string> got;
    std::string domain; // "1." of the domain's first row; its position rows begin with "."
    for (const std::string& line : Out) {
        const auto w = Words(line);
        if (w.size() <= 17 || w[0].back() != '.')
            continue;
        if (w[0] != ".")
            domain = w[0];
        // The two label words form the key and the next 15 words the values; a row that starts
        // with a lone dot takes the domain from the last numbered row.
        got[domain + " " + w[1]] = Join(w, 2, 17);
    }
    const auto expected = Expected("nuc_expected.txt", "pair");
    ASSERT_EQ(expected.size(), 6u);
    for (const auto& [key, values] : expected)
        EXPECT_EQ(got[key], values) << key;
    // Ten unordered pair columns, sixteen ordered ones.
    const auto header = [&](bool directional) {
        data->ComputeNucPairFrequencies(Out, "", Options, directional);
        for (const std::string& line : Out)
            if (line.rfind("Domain   ", 0) == 0)
                return Words(line);
        return std::vector<std::string>{};
    };
    // Four bases give 4 pairs of equal and 6 of different bases without regard to order, and 4 x 4
    // with it.
    EXPECT_EQ(header(false).size(), 1u + 4 + 10 + 3);
    EXPECT_EQ(header(true).size(), 1u + 4 + 16 + 3);
}

TEST_F(SeqStatsTest, CodonUsageAndRscuAgreeWithTheIndependentComputation) {
    auto data = MakeFixtureData(ReadFixtureFile(DataDir + "nuc_fixture.txt", true));
    data->ComputeCodonUsage(Out, "", Options);
    std::map<std::string, std::string> got;
    std::string caption;
    // The groups are codon, amino acid letter, count and, in brackets, the relative usage. T is
    // written as U, and a line holds several cells, so it is searched repeatedly.
    const std::regex cell(R"(([UCAG]{3})\((.)\)\s*([0-9.]+)\(\s*([0-9.]+)\) \| )");
    for (const std::string& line : Out) {
        if (IsCaption(line))
            caption = line;
        for (std::sregex_iterator it(line.begin(), line.end(), cell), end; it != end; ++it)
            got[caption + "|" + (*it)[1].str()] =
                (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str();
    }
    const auto expected = Expected("nuc_expected.txt", "codon");
    ASSERT_EQ(expected.size(), 64u);
    for (const auto& [key, values] : expected)
        EXPECT_EQ(got[key], values) << key;
    // Met is a family of one codon: 1 whenever it occurs; an absent family is 0.
    EXPECT_EQ(got["Domain: geneA (Gene: g1)|AUG"].substr(0, 2), "M ");
    // The relative usage is the last part of the value, so the last four characters are compared.
    // It is the codon's count over the mean count of its family, for a single codon n / n = 1.
    EXPECT_EQ(
        got["Domain: geneA (Gene: g1)|AUG"].substr(got["Domain: geneA (Gene: g1)|AUG"].size() - 4),
        "1.00");
}

TEST_F(SeqStatsTest, AminoAcidCompositionAgreesWithTheIndependentComputation) {
    auto data = MakeFixtureData(ReadFixtureFile(DataDir + "amino_fixture.txt", false));
    data->ComputeAminoAcidComposition(Out, "", Options);
    std::map<std::string, std::string> got;
    for (const std::string& line : Out) {
        const auto w = Words(line);
        // A data row is a name and 21 values; the sentence on percentages has fewer words and is
        // passed over.
        if (w.size() == 22)
            got[w[0]] = Join(w, 1, w.size());
    }
    const auto expected = Expected("amino_expected.txt", "amino");
    ASSERT_EQ(expected.size(), 5u);
    for (const auto& [key, values] : expected)
        EXPECT_EQ(got[key], values) << key;
    EXPECT_NE(std::find(Out.begin(), Out.end(), "All frequencies are given in percent."),
              Out.end());
}

TEST_F(SeqStatsTest, OneTaxonInUseHasNoAverageRowAndItsSumsInAll) {
    TFixture f;
    f.Taxa = {{"only", "ACGTACGTAC"}, {"off", "TTTTTTTTTT", false}};
    f.Domains = {{"d1", "", false, 0, 4}, {"d2", "", false, 5, 9}};
    auto data = MakeFixtureData(f);
    data->ComputeNucleotideComposition(Out, "", Options);
    std::vector<std::string> rows;
    for (const std::string& line : Out)
        if (!Words(line).empty())
            rows.push_back(Words(line)[0]);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Avg."), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "off"), 0);
    const auto all = std::find_if(Out.begin(), Out.end(), [](const std::string& l) {
        return l.rfind("All ", 0) == 0 && l.find("frequencies") == std::string::npos;
    });
    ASSERT_NE(all, Out.end());
    // The row holds T, C, A, G and the number of bases: ACGTACGTAC has 2, 3, 3 and 2 of them,
    // summed over both domains of five sites.
    EXPECT_EQ(Join(Words(*all), 1, 6), "20.0 30.0 30.0 20.0 10");
    EXPECT_EQ(Out.back(), "");
    EXPECT_EQ(Out[Out.size() - 2], "");
}

// The "All" row counts every site in its first cells, but codon positions
// only over coding sites: non-coding sites are no first positions.
TEST_F(SeqStatsTest, AllRowCountsCodonPositionsOverCodingSitesOnly) {
    TFixture f;
    f.Taxa = {{"a", "ATGAAAGGGGCCCC"}, {"b", "ATGAAAGGGGCCCT"}};
    f.Domains = {{"gene", "", true, 0, 5}, {"spacer", "", false, 6, 13}};
    auto data = MakeFixtureData(f);
    data->ComputeNucleotideComposition(Out, "", Options);
    const auto all = std::find_if(Out.begin(), Out.end(), [](const std::string& l) {
        return l.rfind("All ", 0) == 0 && l.find("frequencies") == std::string::npos;
    });
    ASSERT_NE(all, Out.end());
    // After the label come four groups of five cells, each T, C, A, G and a count: all sites, then
    // first, second and third codon positions. The counts therefore stand at 5, 10, 15 and 20.
    const auto w = Words(*all);
    ASSERT_EQ(w.size(), 21u) << *all;
    EXPECT_EQ(w[5], "14");                          // every site
    EXPECT_EQ(w[10], "2");                          // the two first positions of the gene
    EXPECT_EQ(Join(w, 6, 10), "0.0 0.0 100.0 0.0"); // A of ATG and AAA
    EXPECT_EQ(w[15], "2");
    EXPECT_EQ(w[20], "2");
}

// "Codon Usage over all Domains" holds what its caption says: averages over
// the taxa, the sum of the domains' tables.
TEST_F(SeqStatsTest, CodonUsageOverAllDomainsAveragesOverTheTaxa) {
    TFixture f;
    f.Taxa = {{"a", "ATGAAAATGTTT"}, {"b", "ATGAAAATGTTC"}, {"c", "ATGAAGATGTTT"}};
    f.Domains = {{"g1", "", true, 0, 5}, {"g2", "", true, 6, 11}};
    auto data = MakeFixtureData(f);
    data->ComputeCodonUsage(Out, "", Options);
    const auto over = std::find(Out.begin(), Out.end(), "Codon Usage over all Domains");
    ASSERT_NE(over, Out.end());
    const std::regex cell(R"(([UCAG]{3})\((.)\)\s*([0-9.]+)\()");
    std::map<std::string, std::string> got;
    // Starts at the caption, because the tables of the single domains before it have cells of the
    // same form.
    for (auto line = over; line != Out.end(); ++line)
        for (std::sregex_iterator it(line->begin(), line->end(), cell), end; it != end; ++it)
            got[(*it)[1].str()] = (*it)[3].str();
    EXPECT_EQ(got["AUG"], "2.0"); // one per taxon in each gene
    EXPECT_EQ(got["AAA"], "0.7"); // 2 of 3 taxa
    EXPECT_EQ(got["UUU"], "0.7");
    EXPECT_EQ(got["UUC"], "0.3");
    const auto total = std::find_if(
        over, Out.end(), [](const std::string& l) { return l.rfind("Average# codons=", 0) == 0; });
    ASSERT_NE(total, Out.end());
    // Each taxon has 12 sites in the two genes, that is 4 codons.
    EXPECT_EQ(*total, "Average# codons=     4 ");
}

// A directional report says which sequence gives which base of a pair.
TEST_F(SeqStatsTest, DirectionalPairsStateTheOrderOfTheirBases) {
    TFixture f;
    f.Taxa = {{"first", "TTTT"}, {"second", "CCCC"}};
    auto data = MakeFixtureData(f);
    const std::string order = "In a pair XY, X is the base of the later sequence in the list and "
                              "Y that of the earlier one.";
    data->ComputeNucPairFrequencies(Out, "", Options, true);
    EXPECT_NE(std::find(Out.begin(), Out.end(), order), Out.end());
    // The later sequence has C where the earlier has T: all four pairs are CT.
    const auto row = std::find_if(
        Out.begin(), Out.end(), [](const std::string& l) { return l.rfind("   1. Avg", 0) == 0; });
    ASSERT_NE(row, Out.end());
    // "1." "Avg" ii si sv+R (sv 0 runs into "nc"), then TT TC TA TG CT ...
    const auto w = Words(*row);
    // Five words come before the pair columns, so TT is word 5 and CT word 9; the range ends
    // before 10.
    ASSERT_GE(w.size(), 21u);
    EXPECT_EQ(Join(w, 5, 10), "0 0 0 0 4") << *row;
    data->ComputeNucPairFrequencies(Out, "", Options, false);
    EXPECT_EQ(std::find(Out.begin(), Out.end(), order), Out.end());
}

// With no taxa in use, the reports say so instead of giving empty tables.
TEST_F(SeqStatsTest, ReportsWithoutTaxaInUseAreRefused) {
    TFixture f;
    f.Taxa = {{"off", "ATGAAA", false}};
    f.Domains = {{"g", "", true, 0, 5}};
    auto data = MakeFixtureData(f);
    using TReportCall = void (TD_InputSeqData::*)(std::vector<std::string>&, const std::string&,
                                                  const TSeqStatsOptions&);
    for (TReportCall report :
         {&TD_InputSeqData::ComputeNucleotideComposition,
          &TD_InputSeqData::ComputeAminoAcidComposition, &TD_InputSeqData::ComputeCodonUsage}) {
        // The marker shows that a refused report has not cleared or extended Out.
        Out = {"kept"};
        try {
            ((*data).*report)(Out, "", Options);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "You need to select at least one sequence.");
        }
        EXPECT_EQ(Out, std::vector<std::string>{"kept"});
    }
}

TEST_F(SeqStatsTest, PairFrequenciesNeedTwoTaxa) {
    TFixture f;
    // Two taxa are present but only one is in use; the limit applies to those in use.
    f.Taxa = {{"only", "ACGT"}, {"off", "ACGT", false}};
    auto data = MakeFixtureData(f);
    Out = {"kept"};
    try {
        data->ComputeNucPairFrequencies(Out, "", Options, true);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "You need to select at least two sequences.");
    }
    EXPECT_EQ(Out, std::vector<std::string>{"kept"});
}

TEST_F(SeqStatsTest, HighlightedSitesOnlyCountThoseSites) {
    TFixture f;
    f.Taxa = {{"a", "AAAA-CCCC"}, {"b", "AAAA-CCCC"}};
    auto data = MakeFixtureData(f);
    // Only site 4 has a gap, and there neither taxon has a base. The count is 0 and the
    // percentages have no divisor, hence n/a; without the restriction row a would count 8 bases.
    Options.HighlightedAttr = zlkGap;
    Options.HighlightedSitesOnly = true;
    Options.HighlightedSitesText = "gap sites";
    data->ComputeNucleotideComposition(Out, "", Options);
    EXPECT_NE(std::find(Out.begin(), Out.end(), "Sites Used: gap sites"), Out.end());
    const auto a = std::find_if(Out.begin(), Out.end(),
                                [](const std::string& l) { return l.rfind("a ", 0) == 0; });
    ASSERT_NE(a, Out.end());
    EXPECT_EQ(Join(Words(*a), 1, 6), "n/a n/a n/a n/a 0");
}

TEST_F(SeqStatsTest, AWorkbookIsWrittenAsCommaSeparatedTextOrRefused) {
    TFixture f;
    f.Taxa = {{"a", "ACGT"}, {"b", "ACGA"}};
    auto data = MakeFixtureData(f);
    const auto path = std::filesystem::path(::testing::TempDir()) / "zelk_stats_table.csv";
    // A file left by an earlier run could make the check below pass, so it is removed first.
    std::filesystem::remove(path);
    Options.Output = soWorkbook;
    data->ComputeNucleotideComposition(Out, path.string(), Options);
    const std::string bytes = ReadFile(path);
    EXPECT_NE(bytes.find("a,25,25,25,25,4,"), std::string::npos) << bytes;
    std::filesystem::remove(path);
    // A workbook needs a file to go to, so an empty path is refused.
    EXPECT_THROW(data->ComputeNucleotideComposition(Out, "", Options), Exception);

    Options.Output = soCsvRows;
    data->ComputeNucleotideComposition(Out, "", Options);
    // The CSV form goes to Out. ACGA has no T, one C, two A and one G of four: 0, 25, 50, 25 and
    // the count 4.
    EXPECT_NE(std::find(Out.begin(), Out.end(), "b,0,25,50,25,4,"), Out.end())
        << ::testing::PrintToString(Out);
}

} // namespace zelk
