/*
 * Builds the displayed tables and texts from fitted models, as HTML, as an export sheet or as
 * plain lines. The functions share no changing state, and the model tables keep the order they are
 * given, so a caller that wants a ranking sorts first. The state strings tie everything together:
 * a letter's position is its index in Freq and Matrix, and headings and cells must walk the states
 * in the same order. Whether a model shows its invariant and gamma values is read from its name.
 */
#include "launch/MLResultTables.h"

#include <algorithm>

#include "core/PrintfText.h"
#include "core/ZelkUtils_Text.h"
#include "likelihood/MLAnalysisRuns.h"

namespace zelk {

namespace {

// Each of these colors has three equal channels, so it reads the same whichever of red and blue
// comes first.
constexpr TCellColor Grey = 0x00D2D2D2; // RGB 210, 210, 210
constexpr TCellColor White = 0x00FFFFFF;
constexpr TCellColor DisclaimerGrey = 0x00646464; // RGB 100, 100, 100

std::string Fixed(double value, std::int32_t decimals) {
    return FloatToStrFixed(value, 12, decimals);
}

// Finds the text anywhere in the name, not just at its end: a name ending in "+G+I" answers yes to
// both "+G" and "+I". Letter case counts.
bool Has(const TModelInfo& model, const char* suffix) {
    return model.ModelName.find(suffix) != std::string::npos;
}

// For DNA this makes A index 0, T 1, C 2 and G 3. Changing the order of a state string without
// that of the model data would put values under the wrong headings.
std::string States(bool isDna) {
    return isDna ? DnaStates : AminoStates;
}

} // namespace

void SortModelsByBIC(std::vector<TModelInfo>& models) {
    // The comparison needs scores that are numbers: a NaN would break the strict ordering that the
    // sort relies on.
    std::stable_sort(models.begin(), models.end(),
                     [](const TModelInfo& a, const TModelInfo& b) { return a.BIC < b.BIC; });
}

void SortModelsByAICc(std::vector<TModelInfo>& models) {
    std::stable_sort(models.begin(), models.end(),
                     [](const TModelInfo& a, const TModelInfo& b) { return a.AICc < b.AICc; });
}

void SortModelsByName(std::vector<TModelInfo>& models) {
    std::stable_sort(models.begin(), models.end(), [](const TModelInfo& a, const TModelInfo& b) {
        // Both names are folded for the comparison only; the stored names keep their case.
        return UpperCase(a.ModelName) < UpperCase(b.ModelName);
    });
}

TMLClockTestResults ClockTestResultTexts(const TMLClockFits& fits) {
    const bool test = fits.Source == TMLClockFits::cfClockTest;
    TMLClockTestResults r;
    r.LogLikelihoodWithClock = FixedText12(fits.LnLWithClock, 3);
    r.LogLikelihoodWithoutClock = FixedText12(fits.LnLWithoutClock, 3);
    r.InvarWithClock = FloatToStrWidth(fits.InvarWithClock, 0, 2);
    r.GammaWithClock = FloatToStrWidth(fits.GammaWithClock, 0, test ? 3 : 2);
    r.InvarWithoutClock = FloatToStrWidth(fits.InvarWithoutClock, 0, 2);
    r.GammaWithoutClock = FloatToStrWidth(fits.GammaWithoutClock, 0, 2);
    r.FullModelName = fits.FullModelName;
    // For any other source these two texts stay the empty strings they were built as.
    if (test) {
        r.DegreesOfFreedom = std::to_string(fits.DegreesOfFreedom);
        r.MolecularClockTest = FloatToStrShortest(fits.P);
    }
    return r;
}

std::vector<std::string> ClockTestTableText(const TModelInfo& withoutClock,
                                            const TModelInfo& withClock, std::int32_t taxa,
                                            const std::string& fullModelName, double pValue,
                                            std::int32_t degreesOfFreedom) {
    // The pattern must take a double, an int and two strings, in that order. Gamma and the
    // invariant share are made into text first so that "n/a" can fill the same columns; 0.5
    // becomes 0.500 padded to 7. The two strings are locals, so their c_str pointers hold until
    // Printf returns.
    const auto row = [](const char* pattern, const TModelInfo& m, std::int32_t params) {
        const std::string gamma = Has(m, "+G") ? Printf("%7.3f", m.Gamma) : "n/a";
        const std::string invar = Has(m, "+I") ? Printf("%9.3f", m.Invar) : "n/a";
        return Printf(pattern, m.LnL, params, gamma.c_str(), invar.c_str());
    };
    std::string note = "NOTE.-- The molecular clock test was performed by comparing the ML value "
                       "for the given topology with and without the molecular clock constraints "
                       "under the " +
                       fullModelName + ".";
    // The wording goes by the name of the model without the clock, while each row tests the name
    // of its own model.
    if (Has(withoutClock, "+G"))
        note += " Differences in evolutionary rates among sites were modeled using a discrete "
                "Gamma (G) distribution (shape paramater shown)";
    if (Has(withoutClock, "+I"))
        note += " and allowed for invariant (I) sites to exist  (Estimate of invariant sites is "
                "shown";
    note += ". The null hypothesis of equal evolutionary rates throughout the tree was ";
    // A p-value of exactly 0.05 counts as not rejected. P prints in scientific form, 0.0123 as
    // 1.23000e-02.
    note += pValue >= 0.05 ? "not rejected " : "rejected ";
    note += "at a 5% significance level(P = " + Printf("%.5e", pValue) + ", " +
            "chi-square = " + Printf("%.5e", withoutClock.LnL - withClock.LnL) + ", " +
            "df = " + std::to_string(degreesOfFreedom) + ").";
    // With 10 taxa, a clock model passed in with 26 parameters shows 18. Its count must therefore
    // still include the 8 taken off here.
    return {Printf("               %9s %6s %7s %6s", "lnL", "Params", "Gamma", "Invariant"),
            row("With_Clock     %8.3f %6d %7s %9s", withClock, withClock.NoOfParams - (taxa - 2)),
            row("Without_Clock  %8.3f %6d %7s %9s", withoutClock, withoutClock.NoOfParams), note};
}

std::string ModelSelectionTableHtml(std::span<const TModelInfo> models, bool isDna) {
    const std::string states = States(isDna);
    const std::size_t n = states.size();
    std::string html = "<TABLE class=\"preventwrap\"><TR><TH>Model </TH><TH>Parameters </TH>"
                       "<TH>BIC </TH><TH>AICc </TH><TH><i>lnL</i> </TH><TH>(+<i>I</i>) </TH>"
                       "<TH>(+<i>G</i>) </TH>";
    if (isDna)
        html += "<TH><i>R</i> </TH>";
    for (const char s : states)
        html += std::string("<TH><i>f</i>(") + s + ") </TH>";
    // Ordered pairs without the diagonal, the from-state first: 12 columns for DNA, 380 for amino
    // acids. The rate cells of each row below must loop in the same order.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j)
                html += std::string("<TH><i>r</i>(") + states[i] + states[j] + ") </TH>";
    html += "</TR>";
    // About 16 characters a cell.
    html.reserve(html.size() + models.size() * (n * n + 2 * n + 8) * 16);
    for (std::size_t m = 0; m < models.size(); ++m) {
        const TModelInfo& model = models[m];
        // Comparing m + 1 avoids size() - 1, which would wrap on an empty span; such a table has
        // just its header row.
        html += m + 1 == models.size() ? "<TR class=\"lastRow\">" : "<TR>";
        html += "<TD>" + model.ModelName + "</TD>";
        html += "<TD>" + std::to_string(model.NoOfParams) + " </TD>";
        for (const double value : {model.BIC, model.AICc, model.LnL})
            html += "<TD>" + Fixed(value, 3) + " </TD>";
        // Without the part in its name a model shows "n/a", whatever number its field holds.
        html += Has(model, "+I") ? "<TD>" + Fixed(model.Invar, 2) + " </TD>" : "<TD>n/a </TD>";
        html += Has(model, "+G") ? "<TD>" + Fixed(model.Gamma, 2) + " </TD>" : "<TD>n/a </TD>";
        if (isDna)
            html += "<TD> " + Fixed(RoundToPlaces(model.TsTvRatio, 2), 2) + " </TD>";
        for (std::size_t i = 0; i < n; ++i)
            html += "<TD>" + Fixed(model.Freq[i], 3) + " </TD>";
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if (i != j)
                    html += "<td>" + Fixed(model.Matrix[i][j], 3) + " </td>";
        html += "</TR>";
    }
    html += "</TABLE>";
    return html;
}

TExcelWrite ModelSelectionSheet(std::span<const TModelInfo> models, bool isDna,
                                const std::vector<std::string>& captionLines) {
    const std::string states = States(isDna);
    const std::size_t n = states.size();
    TExcelWrite table("Info");
    for (const char* head : {"Model", "#Param", "BIC", "AICc", "lnL", "Invariant", "Gamma"})
        table.Add(head);
    if (isDna)
        table.Add("R");
    for (const char s : states)
        table.Add(std::string("Freq ") + s);
    // Amino acid rows stop at the frequencies; their 380 rates appear only in the block of the
    // model itself. The row code below makes the same test and must stay in step with this one.
    if (isDna)
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if (i != j)
                    table.Add(std::string(1, states[i]) + "=>" + states[j]);
    table.WriteLine();
    for (std::size_t m = 0; m < models.size(); ++m) {
        const TModelInfo& model = models[m];
        // The first model is grey, the second white. Every cell of the row gets the color, the
        // "n/a" ones too.
        const TCellColor back = m % 2 == 0 ? Grey : White;
        table.Add(model.ModelName, 0, back);
        table.Add(model.NoOfParams, 0, back);
        table.Add(model.BIC, 0, back);
        table.Add(model.AICc, 0, back);
        table.Add(model.LnL, 0, back);
        if (Has(model, "+I"))
            table.Add(model.Invar, 0, back);
        else
            table.Add("n/a", 0, back);
        if (Has(model, "+G"))
            table.Add(model.Gamma, 0, back);
        else
            table.Add("n/a", 0, back);
        if (isDna)
            table.Add(model.TsTvRatio, 0, back);
        for (std::size_t i = 0; i < n; ++i)
            table.Add(model.Freq[i], 0, back);
        // The rates are rounded to 2 places in this row, while the model's own block below gets
        // them unrounded.
        if (isDna)
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    if (i != j)
                        table.Add(RoundToPlaces(model.Matrix[i][j], 2), 0, back);
        // Ends the summary row. It must come before the rate block, whose cells would otherwise
        // join this row.
        table.WriteLineWithStyle(0, back);
        // The model's own sheet: its rates from each state to each other.
        table.NameSheet(model.ModelName);
        table.Add("From\\To");
        for (const char s : states)
            table.Add(std::string(1, s));
        table.WriteLine();
        for (std::size_t i = 0; i < n; ++i) {
            table.Add(std::string(1, states[i]));
            // The diagonal gets a "-" instead of being skipped, so each line has n + 1 cells and
            // stays under its headings.
            for (std::size_t j = 0; j < n; ++j) {
                if (i == j)
                    table.Add("-");
                else
                    table.Add(model.Matrix[i][j]);
            }
            table.WriteLine();
        }
    }
    table.NameSheet("Caption");
    table.SetColumnWidth(1, 600);
    for (const std::string& line : captionLines) {
        // Searching backwards from position 0 can match only at the start of the line, so a line
        // that mentions the word further on stays plain.
        if (line.rfind("Disclaimer:", 0) == 0) {
            table.Add(line, DisclaimerGrey);
            table.WriteLineWithStyle(DisclaimerGrey);
        } else {
            table.Add(line);
            table.WriteLine();
        }
    }
    return table;
}

std::string PatternTableHtml(const TModelInfo& model, bool isDna) {
    const std::string states = States(isDna);
    const std::size_t n = states.size();
    std::string html = "<TABLE><TR><TH>&nbsp;</TH>";
    if (isDna) {
        // These fixed headings must follow the order of DnaStates, since the cells below go by
        // index.
        html += "<TH>A</TH><TH>T/U</TH><TH>C</TH><TH>G</TH>";
    } else {
        for (const char s : states)
            html += std::string("<TH>") + s + "</TH>";
    }
    html += "</TR>";
    // The DNA test matters because T is also an amino acid letter, threonine, and must stay T
    // there.
    const auto label = [&](std::size_t i) {
        return isDna && states[i] == 'T' ? std::string("T/U") : std::string(1, states[i]);
    };
    for (std::size_t i = 0; i < n; ++i) {
        html += i + 1 == n ? "<TR class=\"lastRow\">" : "<TR>";
        html += "<TD class=\"rowHeader\">" + UpperCase(label(i)) + "</TD>";
        for (std::size_t j = 0; j < n; ++j) {
            html += "<TD align=\"center\" nowrap = \"nowrap\">";
            if (i == j) {
                html += "-";
            } else {
                // A rate of 0.1234 shows as 12.34.
                const std::string rate = Fixed(model.Matrix[i][j] * 100.0, 2);
                // With A 0, T 1, C 2 and G 3 the indexes add up to 3 for A-G and T-C alone, the
                // transitions. The other pairs give 1, 2, 4 or 5 and are transversions. This works
                // only for that order of the states.
                if (!isDna)
                    html += rate;
                else if (i + j == 3)
                    html += "<B>" + rate + "</B>";
                else
                    html += "<I>" + rate + "</I>";
            }
            html += "</TD>";
        }
        html += "</TR>";
    }
    html += "</TABLE>";
    return html;
}

} // namespace zelk
