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

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

std::string Join(const std::vector<std::string>& w, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to && i < w.size(); ++i)
        s += (s.empty() ? "" : " ") + w[i];
    return s;
}

// kind|key|expected values, as the generator wrote them.
std::map<std::string, std::string> Expected(const std::string& file, const std::string& kind) {
    std::map<std::string, std::string> out;
    std::ifstream in(DataDir + file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kind + "|", 0) != 0)
            continue;
        const auto a = line.find('|'), b = line.rfind('|');
        out[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
    return out;
}

bool IsCaption(const std::string& line) {
    return line.rfind("Domain: ", 0) == 0 || line == "Independent Sites" ||
           line == "Sites with no domain definition";
}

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
        if (w[0] == "All" && w[1] != "frequencies")
            got["All|All"] = Join(w, 1, w.size());
        else if (!caption.empty() && w.size() > 5 && w[0] != "T(U)")
            got[caption + "|" + w[0]] = Join(w, 1, w.size());
    }
    const auto expected = Expected("nuc_expected.txt", "comp");
    ASSERT_EQ(expected.size(), 22u);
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
    EXPECT_EQ(header(false).size(), 1u + 4 + 10 + 3);
    EXPECT_EQ(header(true).size(), 1u + 4 + 16 + 3);
}

TEST_F(SeqStatsTest, CodonUsageAndRscuAgreeWithTheIndependentComputation) {
    auto data = MakeFixtureData(ReadFixtureFile(DataDir + "nuc_fixture.txt", true));
    data->ComputeCodonUsage(Out, "", Options);
    std::map<std::string, std::string> got;
    std::string caption;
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
    EXPECT_EQ(Join(Words(*all), 1, 6), "20.0 30.0 30.0 20.0 10");
    EXPECT_EQ(Out.back(), "");
    EXPECT_EQ(Out[Out.size() - 2], "");
}

TEST_F(SeqStatsTest, PairFrequenciesNeedTwoTaxa) {
    TFixture f;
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
    std::filesystem::remove(path);
    Options.Output = soWorkbook;
    data->ComputeNucleotideComposition(Out, path.string(), Options);
    const std::string bytes = ReadFile(path);
    EXPECT_NE(bytes.find("a,25,25,25,25,4,"), std::string::npos) << bytes;
    std::filesystem::remove(path);
    EXPECT_THROW(data->ComputeNucleotideComposition(Out, "", Options), Exception);

    Options.Output = soCsvRows;
    data->ComputeNucleotideComposition(Out, "", Options);
    EXPECT_NE(std::find(Out.begin(), Out.end(), "b,0,25,50,25,4,"), Out.end())
        << ::testing::PrintToString(Out);
}

} // namespace zelk
