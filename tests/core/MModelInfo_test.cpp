/*
 * Checks the text forms of a substitution model's results against one fixed sample: key=value
 * lines, an aligned description and two saved files. Model() builds that sample anew for each
 * test, so a test may change its copy, for example to a protein model or a NaN likelihood. The
 * expected strings follow from the sample's numbers, so changing a value in Model() means changing
 * the strings that show it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/MModelInfo.h"
#include "core/ZelkUtils_NV.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

TModelInfo Model() {
    TModelInfo m;
    m.ModelName = "HKY+G";
    m.FullName = "Hasegawa-Kishino-Yano (+G)";
    m.DataType = "DNA";
    m.NoOfParams = 12;
    m.NoOfRates = 4;
    m.LnL = -1234.5678;
    m.AICc = 2493.25;
    m.BIC = 2550.1;
    m.Gamma = 0.3;
    m.Invar = 0.0;
    m.TsTvRatio = 2.5;
    // Within the first four rows and columns each cell has its own value, so an expected rate
    // tells which cell was read. With the states ordered A, T, C, G, r(TC) is row 1, column 2: (1
    // * 10 + 2) / 100 = 0.12.
    for (std::size_t i = 0; i < 20; ++i)
        for (std::size_t j = 0; j < 20; ++j)
            m.Matrix[i][j] = static_cast<double>(i * 10 + j) / 100.0;
    return m;
}

} // namespace

TEST(ModelInfoLines, AppendsTheTwentyKeyValueLinesAfterWhatTheListHolds) {
    std::vector<std::string> lines = {"kept"};
    WriteModelInfoLines(Model(), lines);
    const std::vector<std::string> expected = {
        "kept",           "Model=HKY+G", "Num of params=12", "AICc=2493.25", "BIC=2550.1",
        "LnL=-1234.5678", "Invar=0",     "Gamma=0.3",        "R=2.5",        "r(AT)=0.01",
        "r(AC)=0.02",     "r(AG)=0.03",  "r(TA)=0.1",        "r(TC)=0.12",   "r(TG)=0.13",
        "r(CA)=0.2",      "r(CT)=0.21",  "r(CG)=0.23",       "r(GA)=0.3",    "r(GT)=0.31",
        "r(GC)=0.32"};
    EXPECT_EQ(lines, expected);
}

TEST(ModelInfoLines, AProteinModelGetsTheNucleotideRatesOfItsFirstFourStates) {
    TModelInfo m = Model();
    m.DataType = "Protein";
    std::vector<std::string> lines;
    WriteModelInfoLines(m, lines);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[8], "r(AT)=0.01");
    EXPECT_EQ(lines[19], "r(GC)=0.32");
}

TEST(ModelInfoLines, TheDescriptionMarksUnusedRateShapesAndShowsTsTvOnlyForDna) {
    TModelInfo m = Model();
    std::vector<std::string> d = m.ToStringList();
    ASSERT_EQ(d.size(), 9u);
    // Names are padded to 40 columns and numbers right-aligned to 8, so 12 gets six extra spaces;
    // -1234.568 has nine characters and simply runs wider.
    EXPECT_EQ(d[0], std::string("Model") + std::string(35, ' ') + "= Hasegawa-Kishino-Yano (+G)");
    EXPECT_EQ(d[1], std::string("Num of params") + std::string(27, ' ') + "=       12");
    EXPECT_EQ(d[5], std::string("LnL") + std::string(37, ' ') + "= -1234.568");
    EXPECT_EQ(d[6], std::string("Invar") + std::string(35, ' ') + "= n/a");
    EXPECT_EQ(d[7], std::string("Gamma") + std::string(35, ' ') + "=    0.300");
    EXPECT_EQ(d[8], std::string("Ts/Tv") + std::string(35, ' ') + "=    2.500");
    m.DataType = "Protein";
    EXPECT_EQ(m.ToStringList().size(), 8u);
    m.LnL = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(m.ToStringList(), Exception);
}

TEST(ModelInfoLines, TheSaversPutTheirFirstLineAboveTheDescription) {
    const auto dir = std::filesystem::path(::testing::TempDir());
    const auto a = dir / "zelk_model_trees.txt", b = dir / "zelk_model_info.txt";
    SaveModelInfoWithTreeCount(Model(), a.string(), 17);
    SaveModelInfoFile(Model(), b.string());
    const std::string ta = ReadFile(a), tb = ReadFile(b);
    EXPECT_EQ(ta.substr(0, ta.find('\n')), "NumTreesExplored=17");
    EXPECT_EQ(tb.substr(0, tb.find('\n')), "[ modelInfo ]");
    // One heading and the nine description lines of a DNA model, each ended by a newline.
    EXPECT_EQ(std::count(tb.begin(), tb.end(), '\n'), 10);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

} // namespace zelk
