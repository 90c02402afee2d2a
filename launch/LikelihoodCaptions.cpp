/*
 * Fills a legend generator with the named values of three likelihood results: the clock test, the
 * substitution pattern and the model selection. Each assigning function reads the analysis, its
 * analyzer and models that are already fitted, turns numbers into text with fixed decimals and
 * writes to the legend alone. The callers load the template first. Single values go in before the
 * property passes over the analysis and its packs, and a pack that is null is skipped.
 * LinesFromFirstNote is separate: it trims caption text that has already been generated.
 */
#include "launch/LikelihoodCaptions.h"

#include <algorithm>

#include "core/ZelkUtils_Text.h"
#include "launch/MLResultTables.h"
#include "launch/ResultDisplayFrame.h"
#include "likelihood/MLTreeAnalyzer.h"

namespace zelk {

namespace {

std::string Fixed(double value, std::int32_t decimals) {
    return FloatToStrFixed(value, 12, decimals);
}

// Takes a share, not a percentage: 0.2534 gives "25.34%".
std::string Percent(double share) {
    return Fixed(share * 100.0, 2) + "%";
}

const char* TreeUsedText(bool userTree) {
    return userTree ? UserTreeUsedText : ComputedTreeUsedText;
}

// The name and title of the pattern caption, by the first result type the
// tree pack asks for.
struct TPatternKind {
    TTreeType Type;
    const char* Name;
    const char* Title;
};
// The order is the precedence: the pattern caption stops at the first type the tree pack has, so a
// pack with both ttPattern and ttGamma is titled "Substitution Matrix".
constexpr TPatternKind PatternKinds[] = {
    {ttPattern, "Matrix", "Substitution Matrix"},
    {ttTsTvBias, "TsTvBias", "Transition/Transversion Bias"},
    {ttSiteRates, "SiteRates", "Evolutionary Rates at Sites"},
    {ttGamma, "Gamma", "Gamma Parameter for Site Rates"},
};

// A missing distance pack counts as asking for nothing, so the invariant share and the gamma
// values then read "N/A".
bool DistPackHas(const TAnalysisInfo& info, TDistType type) {
    return info.MyDistPack && info.MyDistPack->HasDistType(type);
}

} // namespace

void AssignClockTestCaption(TLegendGenerator& legend, const TAnalysisInfo& info,
                            const TMLTreeAnalyzer& analyzer, const TModelInfo& withoutClock,
                            const TModelInfo& withClock, std::int32_t taxa) {
    legend.AssignValue("LogLWithClock", info.FLogLWClock);
    legend.AssignValue("LogLWithoutClock", info.FLoglWoClock);
    // An unrooted tree of n taxa has 2n - 3 free branch lengths, while a clock tree has n - 1 node
    // heights, which is n - 2 fewer. With 10 taxa that is 17 against 9, so 8 is taken off the
    // clock model's count.
    legend.AssignValue("NoOfParamsWClock", std::to_string(withClock.NoOfParams - (taxa - 2)));
    legend.AssignValue("NoOfParamsWoClock", std::to_string(withoutClock.NoOfParams));
    legend.AssignValue("NoOfSeqs", std::to_string(analyzer.GetNoOfSeqs()));
    legend.AssignValue("MolClockTest", info.MolClockTest);
    legend.AssignValue("InvarWClock", info.InvarWClock);
    legend.AssignValue("InvarWoClock", info.InvarWoClock);
    legend.AssignValue("GammaWClock", info.GammaWClock);
    legend.AssignValue("GammaWoClock", info.GammaWoClock);
    legend.AssignValue("FullModelName", info.FullMdlName);
    legend.AssignValue("DegreesOfFreedom", info.DegreesOfFreedom);
    legend.AssignValue("ChiStatistic", Fixed(withoutClock.LnL - withClock.LnL, 3));
    if (info.MyDistPack)
        legend.AssignData(*info.MyDistPack);
    legend.AssignData(info);
    if (info.MyTreePack)
        legend.AssignData(*info.MyTreePack);
}

void AssignPatternCaption(TLegendGenerator& legend, const TAnalysisInfo& info,
                          const TMLTreeAnalyzer& analyzer, const TModelInfo& model) {
    // The test is for the exact text "DNA"; every other data type takes the amino acid states and
    // table.
    const bool isDna = model.DataType == "DNA";
    legend.AssignValue("LogL", Fixed(model.LnL, 3));
    legend.AssignValue("NoOfSeqs", std::to_string(analyzer.GetNoOfSeqs()));
    legend.AssignValue("NoOfSites", std::to_string(analyzer.GetNoOfSites()));
    legend.AssignValue("TreeUsedString", TreeUsedText(analyzer.GetIsUserSuppliedTree()));
    const std::string states = isDna ? DnaStates : AminoStates;
    // Each value is named "Freq" plus the state's letter, and its number comes from the same index
    // of model.Freq, so the order of the state string must match the order of the frequencies.
    for (std::size_t i = 0; i < states.size(); ++i)
        legend.AssignValue(std::string("Freq") + states[i], Percent(model.Freq[i]));
    legend.AssignValue("MatrixTable", PatternTableHtml(model, isDna));
    if (isDna) {
        legend.AssignValue("SVR", Fixed(model.TsTvRatio, 2));
        legend.AssignValue("Rassumed", model.TsTvRatio == 0.5 ? "True" : "False");
    }
    // When no entry matches, SubstitutionType and Title are not set here.
    for (const TPatternKind& kind : PatternKinds)
        if (TreePackHas(info, kind.Type)) {
            legend.AssignValue("SubstitutionType", kind.Name);
            legend.AssignValue("Title", kind.Title);
            break;
        }
    legend.AssignValue("DataType", model.DataType);
    legend.AssignValue("ModelName", model.FullName);
    // Given as a percentage without a sign: a share of 0.25 becomes "25.0000".
    legend.AssignValue("PropOfInvariant",
                       DistPackHas(info, gdInvar) ? Fixed(model.Invar * 100.0, 4) : "N/A");
    if (DistPackHas(info, gdGamma)) {
        legend.AssignValue("GammaPara", Fixed(model.Gamma, 4));
        legend.AssignValue("NoOfGCats", std::to_string(model.NoOfRates));
        std::string rates;
        // The clamp comes before the cast because a negative count would turn into a huge size,
        // and it keeps the index into Rate at 19 or below. NoOfGCats above still shows the
        // unclamped count.
        const auto n = static_cast<std::size_t>(std::clamp(model.NoOfRates, 0, 20));
        for (std::size_t k = 0; k < n; ++k)
            rates += (k > 0 ? ", " : "") + Fixed(model.Rate[k], 2);
        legend.AssignValue("CatRates", rates);
    } else {
        legend.AssignValue("GammaPara", "N/A");
    }
    legend.AssignData(info);
    if (info.MyDistPack)
        legend.AssignData(*info.MyDistPack);
}

void AssignModelSelectionCaption(TLegendGenerator& legend, const TAnalysisInfo& info,
                                 const TMLTreeAnalyzer& analyzer,
                                 std::span<const TModelInfo> models, bool isDna) {
    const std::int32_t n = analyzer.GetNoOfSeqs();
    legend.AssignValue("NoOfSeqs", std::to_string(n));
    // The number of branches in an unrooted, fully resolved tree: 10 sequences give 17.
    legend.AssignValue("NoOfBLenPara", std::to_string(2 * n - 3));
    legend.AssignValue("NoOfSites", std::to_string(analyzer.GetNoOfSites()));
    legend.AssignValue("NoOfGammaCat", std::to_string(analyzer.Settings().NoOfRates));
    legend.AssignValue("TreeUsedString", TreeUsedText(analyzer.HasInitTree()));
    legend.AssignValue("MatrixTable", ModelSelectionTableHtml(models, isDna));
    legend.AssignData(info);
    if (info.MyDistPack)
        legend.AssignData(*info.MyDistPack);
}

std::vector<std::string> LinesFromFirstNote(std::vector<std::string> lines) {
    const auto note = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("NOTE") != std::string::npos;
    });
    // Without this test a caption with no note would be erased up to its end, leaving no lines at
    // all.
    if (note != lines.end())
        lines.erase(lines.begin(), note);
    return lines;
}

} // namespace zelk
