/*
 * Checks the HTML, spreadsheet and plain text made from fitted substitution models and from clock
 * tests, mostly against complete expected strings. JC() and HKY() supply small models with easily
 * traced numbers, which the tests pass to the table functions directly or after a change to some
 * fields. States run in the order A, T, C, G, and this order fixes the frequency columns, the rate
 * columns and the matrix rows alike. The sort functions reorder a vector in place, so a test that
 * needs the input order again works on a copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/MLResultTables.h"

namespace zelk {

namespace {

// Jukes-Cantor: every rate 1/12, equal frequencies, no +I or +G.
TModelInfo JC() {
    TModelInfo m;
    m.ModelName = "JC";
    m.DataType = "DNA";
    m.NoOfParams = 7;
    m.BIC = 1234.5678;
    m.AICc = 1200.1;
    m.LnL = -590.25;
    m.TsTvRatio = 0.5;
    for (int i = 0; i < 4; ++i) {
        m.Freq[i] = 0.25;
        for (int j = 0; j < 4; ++j)
            m.Matrix[i][j] = i == j ? 0.0 : 1.0 / 12;
    }
    return m;
}

// Transitions (A-G, T-C) at 0.1, transversions at 0.05.
TModelInfo HKY() {
    TModelInfo m;
    m.ModelName = "HKY+G+I";
    m.DataType = "DNA";
    m.NoOfParams = 11;
    m.BIC = 1100.0;
    m.AICc = 1080.4444;
    m.LnL = -530.123456;
    m.Invar = 0.2512;
    m.Gamma = 0.7349;
    m.TsTvRatio = 2.4567;
    m.Freq = {0.3, 0.2, 0.25, 0.25};
    // With A, T, C, G at 0 to 3, the indices of a transition add up to 3: A-G is 0 + 3 and T-C is
    // 1 + 2. No other pair off the diagonal does, so A-C, 0 + 2, gets 0.05.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.Matrix[i][j] = i == j ? 0.0 : (i + j == 3 ? 0.1 : 0.05);
    return m;
}

// Wraps each value in the same opening and closing text and joins the results without a separator,
// to keep long runs of equal cells readable in the expected rows.
std::string Cells(const char* open, const std::vector<std::string>& values, const char* close) {
    std::string text;
    for (const std::string& v : values)
        text += open + v + close;
    return text;
}

TEST(ModelSelectionTable, ListsTheModelsByBICWithTheirColumns) {
    std::vector<TModelInfo> models = {JC(), HKY()};
    // JC is put in first on purpose: its BIC of 1234.5678 is above the 1100 of HKY+G+I, so the
    // order must change.
    SortModelsByBIC(models);
    ASSERT_EQ(models[0].ModelName, "HKY+G+I");
    // Read row by row, from-state first and with the diagonal left out: three targets for each of
    // four states make twelve columns. The rate cells below follow the same order.
    const std::string pairs[] = {"AT", "AC", "AG", "TA", "TC", "TG",
                                 "CA", "CT", "CG", "GA", "GT", "GC"};
    std::string header =
        "<TABLE class=\"preventwrap\"><TR><TH>Model </TH><TH>Parameters </TH><TH>BIC </TH>"
        "<TH>AICc </TH><TH><i>lnL</i> </TH><TH>(+<i>I</i>) </TH><TH>(+<i>G</i>) </TH>"
        "<TH><i>R</i> </TH><TH><i>f</i>(A) </TH><TH><i>f</i>(T) </TH><TH><i>f</i>(C) </TH>"
        "<TH><i>f</i>(G) </TH>";
    for (const std::string& p : pairs)
        header += "<TH><i>r</i>(" + p + ") </TH>";
    header += "</TR>";
    // BIC, AICc and lnL are rounded to three decimals and +I, +G and R to two, so 0.7349 reads
    // 0.73. R is padded to five characters, hence the blank before 2.46.
    const std::string hky =
        "<TR><TD>HKY+G+I</TD><TD>11 </TD><TD>1100.000 </TD><TD>1080.444 </TD><TD>-530.123 </TD>"
        "<TD>0.25 </TD><TD>0.73 </TD><TD> 2.46 </TD><TD>0.300 </TD><TD>0.200 </TD>"
        "<TD>0.250 </TD><TD>0.250 </TD>" +
        Cells("<td>",
              {"0.050", "0.050", "0.100", "0.050", "0.100", "0.050", "0.050", "0.100", "0.050",
               "0.100", "0.050", "0.050"},
              " </td>") +
        "</TR>";
    // Only the final row carries the lastRow class. Frequencies stand in upper-case TD tags and
    // rates in lower-case td tags, a difference the protein test uses to count rate cells alone.
    const std::string jc = "<TR class=\"lastRow\"><TD>JC</TD><TD>7 </TD><TD>1234.568 </TD>"
                           "<TD>1200.100 </TD><TD>-590.250 </TD><TD>n/a </TD><TD>n/a </TD>"
                           "<TD> 0.50 </TD>" +
                           Cells("<TD>", std::vector<std::string>(4, "0.250"), " </TD>") +
                           Cells("<td>", std::vector<std::string>(12, "0.083"), " </td>") + "</TR>";
    EXPECT_EQ(ModelSelectionTableHtml(models, true), header + hky + jc + "</TABLE>");
}

TEST(ModelSelectionTable, ProteinModelsHaveTwentyStatesAndNoR) {
    TModelInfo m;
    m.ModelName = "JTT+G";
    m.Gamma = 1.5;
    // Three equal models are enough, as this test counts tags and a few cells and doesn't compare
    // the whole text.
    std::vector<TModelInfo> models(3, m);
    const std::string html = ModelSelectionTableHtml(models, false);
    // Counts the places where the text occurs. The search resumes one character after a hit, so
    // overlapping matches would count too.
    auto count = [&html](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = html.find(part); at != std::string::npos;
             at = html.find(part, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("<TH><i>f</i>("), 20u);
    // Twenty states with nineteen targets each give 380 rates, and the three models repeat that
    // number of cells.
    EXPECT_EQ(count("<TH><i>r</i>("), 380u);
    EXPECT_EQ(count("<td>"), 3u * 380u);
    EXPECT_EQ(count("<TH><i>R</i> </TH>"), 0u);
    EXPECT_EQ(count("<TD>1.50 </TD>"), 3u); // +G shown, +I not
    EXPECT_EQ(count("<TD>n/a </TD>"), 3u);
    EXPECT_EQ(count("<TR class=\"lastRow\">"), 1u);
}

TEST(ModelSelectionSheet, InfoRowsAlternateGreyAndWhiteAndEachModelHasItsBlock) {
    std::vector<TModelInfo> models = {HKY(), JC()};
    const TExcelWrite sheet =
        ModelSelectionSheet(models, true, {"A caption line", "Disclaimer: check it"});
    const std::vector<std::string> expected = {
        "Model,#Param,BIC,AICc,lnL,Invariant,Gamma,R,Freq A,Freq T,Freq C,Freq G,A=>T,A=>C,A=>G,"
        "T=>A,T=>C,T=>G,C=>A,C=>T,C=>G,G=>A,G=>T,G=>C,",
        "HKY+G+I,11,1100,1080.4444,-530.123456,0.2512,0.7349,2.4567,0.3,0.2,0.25,0.25,0.05,0.05,"
        "0.1,0.05,0.1,0.05,0.05,0.1,0.05,0.1,0.05,0.05,",
        "From\\To,A,T,C,G,",
        "A,-,0.05,0.05,0.1,",
        "T,0.05,-,0.1,0.05,",
        "C,0.05,0.1,-,0.05,",
        "G,0.1,0.05,0.05,-,",
        "JC,7,1234.5678,1200.1,-590.25,n/a,n/a,0.5,0.25,0.25,0.25,0.25,0.08,0.08,0.08,0.08,0.08,"
        "0.08,0.08,0.08,0.08,0.08,0.08,0.08,",
        "From\\To,A,T,C,G,",
        "A,-,0.0833333333333333,0.0833333333333333,0.0833333333333333,",
        "T,0.0833333333333333,-,0.0833333333333333,0.0833333333333333,",
        "C,0.0833333333333333,0.0833333333333333,-,0.0833333333333333,",
        "G,0.0833333333333333,0.0833333333333333,0.0833333333333333,-,",
        "A caption line,",
        "Disclaimer: check it,",
    };
    EXPECT_EQ(sheet.OutputList(), expected);
    const std::vector<TRowStyle>& styles = sheet.RowStyles();
    // Styles run parallel to the lines. The sizes must agree before the styles are read by line
    // number.
    ASSERT_EQ(styles.size(), expected.size());
    EXPECT_EQ(styles[1].BackColor, 0x00D2D2D2u);  // first model: grey
    EXPECT_EQ(styles[7].BackColor, 0x00FFFFFFu);  // second: white
    EXPECT_EQ(styles[14].FontColor, 0x00646464u); // the disclaimer line in grey
    EXPECT_EQ(styles[13].FontColor, 0u);
}

TEST(PatternTable, DnaTransitionsBoldTransversionsItalicDiagonalDash) {
    // The spaces around the equals sign in nowrap are part of the expected text, which is compared
    // character by character.
    const std::string cell = "<TD align=\"center\" nowrap = \"nowrap\">";
    // Matrix entries are shown as percentages with two decimals: 0.1 becomes 10.00 and 0.05
    // becomes 5.00.
    const std::string b = cell + "<B>10.00</B></TD>";
    const std::string i = cell + "<I>5.00</I></TD>";
    const std::string d = cell + "-</TD>";
    EXPECT_EQ(PatternTableHtml(HKY(), true),
              "<TABLE><TR><TH>&nbsp;</TH><TH>A</TH><TH>T/U</TH><TH>C</TH><TH>G</TH></TR>"
              "<TR><TD class=\"rowHeader\">A</TD>" +
                  d + i + i + b +
                  "</TR>"
                  "<TR><TD class=\"rowHeader\">T/U</TD>" +
                  i + d + b + i +
                  "</TR>"
                  "<TR><TD class=\"rowHeader\">C</TD>" +
                  i + b + d + i +
                  "</TR>"
                  "<TR class=\"lastRow\"><TD class=\"rowHeader\">G</TD>" +
                  b + i + i + d + "</TR></TABLE>");
}

TEST(PatternTable, AminoAcidsHaveTwentyRowsWithoutEmphasis) {
    TModelInfo m;
    // The same value fills the whole matrix; 0.0025 has to appear as 0.25 after the change to
    // percent.
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            m.Matrix[r][c] = 0.0025;
    const std::string html = PatternTableHtml(m, false);
    EXPECT_EQ(html.find("<B>"), std::string::npos);
    EXPECT_EQ(html.find("<I>"), std::string::npos);
    // V is the last of the twenty states, so it must close the header and also head the row with
    // the lastRow class.
    EXPECT_NE(html.find("<TH>V</TH></TR>"), std::string::npos);
    EXPECT_NE(html.find("<TR class=\"lastRow\"><TD class=\"rowHeader\">V</TD>"), std::string::npos);
    EXPECT_NE(html.find("nowrap\">0.25</TD>"), std::string::npos);
}

// Sets just the two fields that the orders under test depend on; the others keep their defaults.
TModelInfo Named(const char* name, double aicc) {
    TModelInfo m;
    m.ModelName = name;
    m.AICc = aicc;
    return m;
}

std::vector<std::string> Names(const std::vector<TModelInfo>& models) {
    std::vector<std::string> names;
    for (const TModelInfo& m : models)
        names.push_back(m.ModelName);
    return names;
}

// Two ties show that the sorts are stable. By AICc, "hky" and "GTR+G+I" share 10.0 and stay in
// input order. By name, "hky" and "HKY" are equal once case is ignored, so "hky" stays first; a
// plain character comparison would put "HKY" before it and "hky" after "T92+G".
TEST(ModelOrders, ByAICcAscendingAndByNameIgnoringCaseEqualOnesKeepTheirOrder) {
    const std::vector<TModelInfo> models = {Named("T92+G", 30.5), Named("hky", 10.0),
                                            Named("GTR+G+I", 10.0), Named("HKY", -2.25),
                                            Named("JC", 1e9)};
    std::vector<TModelInfo> byAICc = models;
    SortModelsByAICc(byAICc);
    EXPECT_EQ(Names(byAICc), (std::vector<std::string>{"HKY", "hky", "GTR+G+I", "T92+G", "JC"}));
    std::vector<TModelInfo> byName = models;
    SortModelsByName(byName);
    EXPECT_EQ(Names(byName), (std::vector<std::string>{"GTR+G+I", "hky", "HKY", "JC", "T92+G"}));
}

// Worked by hand from the row and note layouts.
TEST(ClockTestText, RejectedWithGammaAndInvariantSites) {
    TModelInfo without = HKY();
    without.LnL = -1234.5678;
    without.NoOfParams = 20;
    without.Gamma = 0.45678;
    without.Invar = 0.12345;
    // Starts as a copy so that the two fits differ only in the fields set below.
    TModelInfo with = without;
    with.LnL = -1240.25;
    with.NoOfParams = 25;
    with.Gamma = 0.5;
    with.Invar = 0.1;
    // The clock row prints 21 parameters and not the 25 stored in the model, which agrees with 25
    // - (6 - 2) for the third argument of 6. The p-value is the one passed in: 0.001 is below
    // 0.05, so the note says rejected.
    EXPECT_EQ(ClockTestTableText(without, with, 6, "Hasegawa-Kishino-Yano model (+G+I)", 0.001, 5),
              (std::vector<std::string>{
                  "                     lnL Params   Gamma Invariant",
                  "With_Clock     -1240.250     21   0.500     0.100",
                  "Without_Clock  -1234.568     20   0.457     0.123",
                  "NOTE.-- The molecular clock test was performed by comparing the ML value for "
                  "the given topology with and without the molecular clock constraints under the "
                  "Hasegawa-Kishino-Yano model (+G+I). Differences in evolutionary rates among "
                  "sites were modeled using a discrete Gamma (G) distribution (shape paramater "
                  "shown) and allowed for invariant (I) sites to exist  (Estimate of invariant "
                  "sites is shown. The null hypothesis of equal evolutionary rates throughout the "
                  "tree was rejected at a 5% significance level(P = 1.00000e-03, chi-square = "
                  "5.68220e+00, df = 5)."}));
}

// A p-value of exactly 0.05 doesn't reject, so the comparison with the 5% level is strict. With
// Gamma and Invar unset, both columns read "n/a" and the note leaves out its sentence on rate
// differences among sites. The parameter count again agrees with 13 - (4 - 2) = 11.
TEST(ClockTestText, NotRejectedAtPFiveHundredthsWithoutGammaOrInvariantSites) {
    TModelInfo without = JC();
    without.LnL = -100.0;
    without.NoOfParams = 10;
    TModelInfo with = without;
    with.LnL = -101.5;
    with.NoOfParams = 13;
    EXPECT_EQ(ClockTestTableText(without, with, 4, "Jukes-Cantor model", 0.05, 2),
              (std::vector<std::string>{
                  "                     lnL Params   Gamma Invariant",
                  "With_Clock     -101.500     11     n/a       n/a",
                  "Without_Clock  -100.000     10     n/a       n/a",
                  "NOTE.-- The molecular clock test was performed by comparing the ML value for "
                  "the given topology with and without the molecular clock constraints under the "
                  "Jukes-Cantor model.. The null hypothesis of equal evolutionary rates "
                  "throughout the tree was not rejected at a 5% significance level(P = "
                  "5.00000e-02, chi-square = 1.50000e+00, df = 2)."}));
}

// The figures' texts as the clock test and likelihood RelTime each write
// them: the clock test's gamma with the clock has 3 decimals, RelTime's 2,
// and only the clock test has degrees of freedom and a p-value.
TEST(ClockTestResultTexts, TheClockTestAndRelTimeKeepTheirOwnDecimals) {
    TMLClockFits fits;
    fits.LnLWithClock = -1234.56789;
    fits.LnLWithoutClock = -1200.5;
    fits.InvarWithClock = 0.25;
    // Chosen to tell the two formats apart: three decimals give 0.735 and two give 0.73.
    fits.GammaWithClock = 0.7349;
    fits.InvarWithoutClock = 0.126;
    fits.GammaWithoutClock = 1.2;
    fits.FullModelName = "Hasegawa-Kishino-Yano model (+G)";
    fits.DegreesOfFreedom = 7;
    fits.P = 0.0123;
    // Holds the expected texts that depend on the source; those checked against literals in the
    // loop are the same for both.
    struct TCase {
        TMLClockFits::TSource Source;
        const char* GammaWithClock;
        const char* DegreesOfFreedom;
        const char* P;
    };
    for (const TCase& c : {TCase{TMLClockFits::cfClockTest, "0.735", "7", "0.0123"},
                           TCase{TMLClockFits::cfRelTime, "0.73", "", ""}}) {
        // Only the source changes between the rounds. The record still holds 7 and 0.0123 in the
        // second one, so the empty texts must come from the source and not from absent values.
        fits.Source = c.Source;
        const TMLClockTestResults r = ClockTestResultTexts(fits);
        EXPECT_EQ(r.LogLikelihoodWithClock, "-1234.568") << c.Source;
        EXPECT_EQ(r.LogLikelihoodWithoutClock, "-1200.500") << c.Source;
        EXPECT_EQ(r.InvarWithClock, "0.25") << c.Source;
        EXPECT_EQ(r.GammaWithClock, c.GammaWithClock) << c.Source;
        // 0.126 has to round up to 0.13; cutting off the digits would give 0.12.
        EXPECT_EQ(r.InvarWithoutClock, "0.13") << c.Source;
        EXPECT_EQ(r.GammaWithoutClock, "1.20") << c.Source;
        EXPECT_EQ(r.FullModelName, fits.FullModelName) << c.Source;
        EXPECT_EQ(r.DegreesOfFreedom, c.DegreesOfFreedom) << c.Source;
        EXPECT_EQ(r.MolecularClockTest, c.P) << c.Source;
    }
}

} // namespace

} // namespace zelk
