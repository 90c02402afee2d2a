/*
 * Builds the list of setting rows for one analysis and one kind of data, and keeps the rows
 * consistent as they are edited. The data flags and SetAnalysisOption come first; Activate then
 * resets the other controls, and BuildRows adds the rows section by section and runs the refresh
 * rules over them. FSettings and FDefaults run parallel by index, the second holding what the
 * rules restore. Many rules ask FDistPack, which is derived from the rows, so it must be refilled
 * after a row changes and before such a rule runs. Edits from the grid enter through
 * OnRowValueChanged, which picks the rules by row name.
 */
#include "options/MAnalysisPrefRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

using TOptions = std::initializer_list<TDistTreeDlgOption>;
using TTypes = std::initializer_list<TDistType>;
using TChoices = std::vector<std::string>;

bool OneOf(TDistTreeDlgOption AOption, TOptions AOptions) {
    return std::find(AOptions.begin(), AOptions.end(), AOption) != AOptions.end();
}

bool HoldsAny(const TDistPack& APack, TTypes ATypes) {
    return std::any_of(ATypes.begin(), ATypes.end(),
                       [&APack](TDistType t) { return APack.HasDistType(t); });
}

// ---- Row names used by more than one rule ------------------------------------------

constexpr const char* kAnalysis = "Analysis";
// These texts are look-up keys as well as labels. Rows are found by exact match, odd capitals such
// as "MP Search level" included, and MAnalysisPrefChoices.cpp spells several of them out again, so
// a change here has to be made there too.
constexpr const char* kScope = "Scope";
constexpr const char* kTestHypothesis = "Test Hypothesis (HA: alternative)";
constexpr const char* kTreeToUse = "Tree to Use";
constexpr const char* kUserTreeFile = "User Tree File";
constexpr const char* kKeepBLens = "Keep user tree branch lengths";
constexpr const char* kTestOfPhylogeny = "Test of Phylogeny";
constexpr const char* kBootReps = "No. of Bootstrap Replications";
constexpr const char* kVarianceMethod = "Variance Estimation Method";
constexpr const char* kSubstType = "Substitutions Type";
constexpr const char* kModel = "Model/Method";
constexpr const char* kSubstInclude = "Substitutions to Include";
constexpr const char* kCodeTable = "Genetic Code Table";
constexpr const char* kFixedRatio = "Fixed Transition/Transversion Ratio";
constexpr const char* kRates = "Rates among Sites";
constexpr const char* kGammaPara = "Gamma Parameter";
constexpr const char* kGammaCats = "No of Discrete Gamma Categories";
constexpr const char* kPattern = "Pattern among Lineages";
constexpr const char* kGaps = "Gaps/Missing Data Treatment";
constexpr const char* kCoverage = "Site Coverage Cutoff (%)";
constexpr const char* kCodonPos = "Select Codon Positions";
constexpr const char* kLabelledSites = "Labelled Sites";
constexpr const char* kLabels = "Labels to Include";
constexpr const char* kRecode = "Recode Bases";
constexpr const char* kMEMethod = "ME Heuristic Method";
constexpr const char* kMESearchLevel = "ME Search Level";
constexpr const char* kMPMethod = "MP Search Method";
constexpr const char* kMPSearchLevel = "MP Search level";
constexpr const char* kMPInitialTrees = "No. of Initial Trees (random addition)";
constexpr const char* kMPMaxTrees = "Max No. of Trees to Retain";
constexpr const char* kMLMethod = "ML Heuristic Method";
constexpr const char* kMLInitialTree = "Initial Tree for ML";
constexpr const char* kInitialTreeFile = "Initial Tree File";
constexpr const char* kSwapFilter = "Branch Swap Filter";
constexpr const char* kAssumeClock = "Assume Molecular Clock";
constexpr const char* kClockStringency = "Clock Stringency";
constexpr const char* kClockStringencyType = "Clock Stringency Type";
constexpr const char* kThreads = "Number of Threads";
constexpr const char* kMaxExecTime = "Maximum Execution Time";

// Choice texts that the rules compare with row values. This one has to equal UseTreeFromFile in
// MAnalysisPrefChoices.cpp; otherwise AcceptChosenOptions would no longer recognise the choice and
// would skip its file check.
constexpr const char* kUseTreeFile = "Use tree from file";
constexpr const char* kUniform = "Uniform Rates";
constexpr const char* kInvariant = "Has Invariant Sites (I)";
constexpr const char* kSPR = "Subtree-Pruning-Regrafting (SPR)";
constexpr const char* kTBR = "Tree-Bisection-Reconnection (TBR)";
constexpr const char* kMinMini = "Min-Mini Heuristic";
constexpr const char* kMaxMini = "Max-mini Branch-&-bound";
constexpr const char* kSelectedLabels = "Sites with Selected Labels";

// Uniform Rates has to stay in front, because WithoutFirst removes it by position for the analyses
// that estimate rate variation.
const TChoices& FourRateChoices() {
    static const TChoices c = {kUniform, "Gamma Distributed (G)", kInvariant,
                               "Gamma Distributed With Invariant Sites (G+I)"};
    return c;
}

// The list must not be empty: stepping past the beginning of an empty vector is undefined.
TChoices WithoutFirst(const TChoices& AChoices) {
    return TChoices(AChoices.begin() + 1, AChoices.end());
}

// The number-of-differences method has to stay first: the Z-test takes this list through
// WithoutFirst and offers the other seven.
const TChoices& SynNonsynModels() {
    static const TChoices c = {
        "Nei-Gojobori method (No. of Differences)",    "Nei-Gojobori method (Proportion)",
        "Nei-Gojobori method (Jukes-Cantor)",          "Modified Nei-Gojobori method (Proportion)",
        "Modified Nei-Gojobori method (Jukes-Cantor)", "Li-Wu-Luo method (Kimura 2-para)",
        "Pamilo-Bianchi-Li method (Kimura 2-para)",    "Kumar method (Kimura 2-para)"};
    return c;
}

// Leaves out Jukes-Cantor, which ApplyModelRule puts in front for the likelihood analyses other
// than the transition/transversion bias.
const TChoices& MLNucleotideModels() {
    static const TChoices c = {"Kimura 2-parameter model", "Tamura 3-parameter model",
                               "Hasegawa-Kishino-Yano model", "Tamura-Nei model",
                               "General Time Reversible model"};
    return c;
}

const TChoices& AlleleFrequencyChoices() {
    static const TChoices c = {"Kumar-Gadagkar (2001) Distance",        "Rogers (1972) Distance",
                               "Bhattacharya Angular (1946) Distance",  "Nei (1983)",
                               "Kumar-Gadagkar (2001) Disparity Index", "Provosti (1975) Distance"};
    return c;
}

// A choice text as the rows take it: each choice in double quotes, joined by
// commas.
std::string QuotedChoices(const TChoices& AChoices) {
    // The choices No and Yes become "No","Yes", with the comma between them and none at the ends.
    // Quotes inside a choice are not escaped, so a choice must not contain one.
    std::string text;
    for (const auto& c : AChoices) {
        if (!text.empty())
            text += ',';
        text += '"' + c + '"';
    }
    return text;
}

// ---- Indent levels, defaults and ranges -------------------------------------------

std::int32_t IndentLevelOf(const std::string& AName) {
    // Headers and the analysis row are at level 0, and rows that depend on the row above them are
    // at level 2. A name in neither list gets level 1, so a new header must be entered here to
    // stand at the margin.
    static const TChoices level0 = {"Analysis",
                                    "Clock Settings",
                                    "Choose Taxa Triplet",
                                    "Data Subset to Use",
                                    "Distance Estimation",
                                    "Estimate Variance",
                                    "Substitution Model",
                                    "Rates and Patterns",
                                    "Phylogeny Test",
                                    "Tree Inference Options",
                                    "System Resource Usage"};
    static const TChoices level2 = {kCodeTable,       kBootReps,  kGammaCats, kCoverage,
                                    kInitialTreeFile, kGammaPara, kLabels,    kUserTreeFile};
    if (std::find(level0.begin(), level0.end(), AName) != level0.end())
        return 0;
    if (std::find(level2.begin(), level2.end(), AName) != level2.end())
        return 2;
    return 1;
}

// One record serves several row types: Number for integer and float rows, Text for string rows.
// HasRange also marks a row as numeric for IsNumericRowName, so a numeric row without a range
// would lose its number editor.
struct TRowDefault {
    const char* Name;
    const char* Text;
    double Number; // the value of a numeric row
    bool HasRange;
    // The three range fields count only when HasRange is set. Integer rows cut them to whole
    // numbers, so fractions such as 0.05 belong to float rows.
    double Min;
    double Max;
    double Increment;
};

// The defaults table. "MP Search level" has its maximum by the search method
// (see MPSearchLevelMax).
const TRowDefault* FindRowDefault(const std::string& AName) {
    // The table is static, so a returned pointer stays valid for the whole run. Names without an
    // entry give null, and their rows keep their first value as the default.
    static const TRowDefault table[] = {
        {kCodonPos, "True", 0, false, 0, 0, 0},
        {kLabels, "True", 0, false, 0, 0, 0},
        {kCoverage, "95", 95, true, 5, 100, 5},
        {kGammaPara, "1", 1, true, 0.05, 999, 0.1},
        {kGammaCats, "5", 5, true, 2, 16, 1},
        {kBootReps, "500", 500, true, 50, 10000, 100},
        {"No. of Monte Carlo Replications", "500", 500, true, 50, 10000, 100},
        {kFixedRatio, "2", 2, true, 0.05, 100, 0.1},
        {"Search Factor (Min-mini)", "0", 0, true, 0, 100, 1},
        {kMESearchLevel, "1", 1, true, 1, 2, 1},
        {kMPSearchLevel, "1", 1, true, 1, 5, 1},
        {kMPInitialTrees, "10", 10, true, 1, 100000, 1},
        {kMPMaxTrees, "100", 100, true, 1, 10000, 100},
        {kTreeToUse, "Click here to pick a tree file", 0, false, 0, 0, 0},
        {kInitialTreeFile, "Click here to pick a tree file", 0, false, 0, 0, 0},
        {kMaxExecTime, "-1", -1, true, -1, 2147483647.0, 1},
        {kThreads, "1", 1, true, 1, 1000000, 1},
    };
    for (const auto& d : table)
        if (AName == d.Name)
            return &d;
    return nullptr;
}

// Both rearrangement methods go up to level 5. Everything else, including an empty text when there
// is no method row, is limited to 3.
std::int32_t MPSearchLevelMax(const std::string& AMethod) {
    return AMethod == kSPR || AMethod == kTBR ? 5 : 3;
}

} // namespace

const std::vector<std::string>& GeneticCodeNames() {
    static const TChoices c = {"Standard",
                               "Vertebrate Mitochondrial",
                               "Invertebrate Mitochondrial",
                               "Yeast Mitochondrial",
                               "Mold Mitochondrial",
                               "Protozoan Mitochondrial",
                               "Coelenterate Mitochondrial",
                               "Mycoplasma",
                               "Spiroplasma",
                               "Ciliate Nuclear",
                               "Dasycladacean Nuclear",
                               "Hexamita Nuclear",
                               "Echinoderm Mitochondrial",
                               "Euplotid Nuclear",
                               "Bacterial Plastid",
                               "Plant Plastid",
                               "Alternative Yeast Nuclear",
                               "Ascidian Mitochondrial",
                               "Flatworm Mitochondrial",
                               "Blepharisma Macronuclear",
                               "Chlorophycean Mitochondrial",
                               "Trematode Mitochondrial",
                               "Scenedesmus obliquus Mitochondrial",
                               "Thraustochytrium Mitochondrial"};
    return c;
}

// ---- Option classes ---------------------------------------------------------------

bool IsDistanceOption(TDistTreeDlgOption AOption) {
    // This test and the ones below ask the catalogue, so an option's families are changed there.
    // The if chains that use them take the first family that fits, which makes the order of their
    // branches significant.
    return TAnalysisCatalogue::InFamily(AOption, ofDistance);
}

bool IsDistanceTreeOption(TDistTreeDlgOption AOption) {
    return TAnalysisCatalogue::InFamily(AOption, ofDistanceTree);
}

bool IsSelectionTestOption(TDistTreeDlgOption AOption) {
    return TAnalysisCatalogue::InFamily(AOption, ofSelectionTest);
}

bool IsLikelihoodOption(TDistTreeDlgOption AOption) {
    return TAnalysisCatalogue::InFamily(AOption, ofLikelihood);
}

bool IsCompositionOption(TDistTreeDlgOption AOption) {
    return TAnalysisCatalogue::InFamily(AOption, ofComposition);
}

bool IsParsimonyOption(TDistTreeDlgOption AOption) {
    return TAnalysisCatalogue::InFamily(AOption, ofParsimony);
}

bool IsUserTreeOption(TDistTreeDlgOption AOption) {
    return TAnalysisCatalogue::InFamily(AOption, ofUserTree);
}

bool IsAutomaticTreeOption(TDistTreeDlgOption AOption) {
    return TAnalysisCatalogue::InFamily(AOption, ofAutomaticTree);
}

// ---- Tests on the distance options --------------------------------------------------

bool ModelSeparatesTransitions(const TDistPack& APack) {
    // Works by exclusion: a model not listed here is taken to tell transitions from transversions,
    // and SubstitutionsToIncludeRefresh then offers them separately.
    return !HoldsAny(APack, {gdTajimaNei, gdJukesCantor, gdLogDet});
}

// The listed methods work with degenerate sites. The caller negates this answer to decide whether
// the 4-fold and 0-fold choices are offered.
bool SynNonsynWithoutDegenerateSites(const TDistPack& APack) {
    return !HoldsAny(APack, {gdLWL, gdPBL, gdComeronKumar});
}

// A data kind and one of its models must both be set in the pack. RatesRefresh asks this only
// after AdmitsInvariantSites has not settled the matter, since that test covers more models and
// leads to the longer list of rates.
bool AdmitsGammaRates(const TDistPack& APack) {
    return (APack.HasDistType(gdOneNuc) && HoldsAny(APack, {gdJukesCantor, gdKimura2para, gdTamura,
                                                            gdTajimaNei, gdTamuraNei, gdCML})) ||
           (APack.HasDistType(gdAmino) &&
            HoldsAny(APack, {gdPoisson, gdJones, gdEqualInput, gdDayhoff}));
}

bool AdmitsInvariantSites(const TDistPack& APack) {
    return (APack.HasDistType(gdOneNuc) &&
            HoldsAny(APack, {gdJukesCantor, gdKimura2para, gdTamura, gdHKY, gdTajimaNei,
                             gdTamuraNei, gdCML, gdREV})) ||
           (APack.HasDistType(gdAmino) &&
            HoldsAny(APack, {gdPoisson, gdEqualInput, gdDayhoff, gdDayhoffPi, gdJones, gdJonesPi,
                             gdWAG, gdWAGPi, gdLG, gdLGPi, gdMtRev24, gdMtRev24Pi, gdCpRev,
                             gdCpRevPi, gdRtRev, gdRtRevPi}));
}

bool AdmitsHeterogeneousPatterns(const TDistPack& APack) {
    // For nucleotides a transition/transversion ratio rules the choice out even when the model
    // would allow it. The exclusion of gdCommonSites below holds for both kinds of data.
    const bool nuc = APack.HasDistType(gdOneNuc) &&
                     HoldsAny(APack, {gdTajimaNei, gdTamura, gdTamuraNei, gdCML, gdLogDet}) &&
                     !APack.HasDistType(gdNucRatioTsTv);
    const bool amino = APack.HasDistType(gdAmino) && APack.HasDistType(gdEqualInput);
    return (nuc || amino) && !APack.HasDistType(gdCommonSites);
}

// With one of the listed types in the pack, VarianceRefresh marks both the variance method and the
// replications as not applicable.
bool AdmitsVariance(const TDistPack& APack) {
    return !HoldsAny(APack, {gdCommonSites, gdNoOfSynSites, gdNoOfNonsynSites, gdNonsyn0Fold,
                             gdSyn4Fold, gdNoOf0FoldSites, gdNoOf4FoldSites});
}

// A computation that is not pairwise is refused at once, so averages are left with the bootstrap.
// After that, a data kind must be paired with one of its own methods, and gdCommonSites or
// gdHetero overrules a match.
bool HasAnalyticalFormula(const TDistPack& APack) {
    if (APack.ComputationType() != gdPairwise)
        return false;
    const bool nuc = APack.HasDistType(gdOneNuc) &&
                     HoldsAny(APack, {gdNoOfDiff, gdPropDist, gdJukesCantor, gdTajimaNei,
                                      gdKimura2para, gdTamura, gdTamuraNei});
    // A suitable method is not enough here: ratios of the two kinds of change and counts of sites
    // are refused even under a method with a formula.
    const bool syn = APack.HasDistType(gdSynNonSyn) &&
                     HoldsAny(APack, {gdNeiGojobori, gdIna, gdLWL, gdPBL, gdComeronKumar}) &&
                     !HoldsAny(APack, {gdRatioSynNonsyn, gdRatioNonsynSyn, gdNoOfSynSites,
                                       gdNoOfNonsynSites, gdNoOf0FoldSites, gdNoOf4FoldSites});
    const bool amino = APack.HasDistType(gdAmino) &&
                       HoldsAny(APack, {gdNoOfDiff, gdPropDist, gdPoisson, gdEqualInput});
    return (nuc || syn || amino) && !HoldsAny(APack, {gdCommonSites, gdHetero});
}

// ---- TAnalysisPrefRows: request --------------------------------------------------------

TAnalysisPrefRows::TAnalysisPrefRows(TPrefRowsEnvironment AEnvironment)
    : FEnvironment(AEnvironment) {}

// Only marks the request. The old rows stay in place until Activate rebuilds them, so the data
// flags and labels can still be set after this call.
void TAnalysisPrefRows::SetAnalysisOption(TDistTreeDlgOption AOption) {
    FOption = AOption;
    FNewRequest = true;
}

// Nucleotide and amino acid are kept as opposites, so passing false turns amino acids on. For
// distance data call SetIsDistance(true) last, because this setter would switch one of the two on
// again.
void TAnalysisPrefRows::SetIsNucleotide(bool v) {
    FIsNucleotide = v;
    FIsAmino = !v;
}

void TAnalysisPrefRows::SetIsAmino(bool v) {
    FIsAmino = v;
    FIsNucleotide = !v;
}

// Passing false leaves the two sequence flags as they are; the caller then has to choose one of
// them itself.
void TAnalysisPrefRows::SetIsDistance(bool v) {
    FIsDistance = v;
    if (v) {
        FIsNucleotide = false;
        FIsAmino = false;
    }
}

// Empties the label list for either value, so the AddLabel calls must come after this one.
void TAnalysisPrefRows::SetHasLabels(bool v) {
    FHasLabels = v;
    FLabels.clear();
}

// A new label starts ticked. Duplicates are not filtered, and the look-ups would find the first of
// them.
void TAnalysisPrefRows::AddLabel(char ALabel) {
    FLabels.push_back({ALabel, true});
}

// ---- Row access ---------------------------------------------------------------------

std::int32_t TAnalysisPrefRows::FindSettingIndex(const std::string& AName) const {
    // The index also fits FDefaults, because Add appends to both lists together. If a name
    // occurred twice, the first row would be found.
    for (std::size_t i = 0; i < FSettings.size(); ++i)
        if (FSettings[i]->Name() == AName)
            return static_cast<std::int32_t>(i);
    return -1;
}

// Null when the analysis has no such row. The pointer dies when ReplaceChoices swaps the row for a
// pick list, so fetch it again after such a call.
TAnalysisSetting* TAnalysisPrefRows::GetSetting(const std::string& AName) const {
    const std::int32_t i = FindSettingIndex(AName);
    return i < 0 ? nullptr : FSettings[static_cast<std::size_t>(i)].get();
}

const TAnalysisSetting* TAnalysisPrefRows::GetDefaultSetting(const std::string& AName) const {
    for (const auto& d : FDefaults)
        if (d->Name() == AName)
            return d.get();
    return nullptr;
}

std::string TAnalysisPrefRows::DefaultValueText(const std::string& AName) const {
    const TAnalysisSetting* d = GetDefaultSetting(AName);
    return d ? d->GetValueText() : std::string();
}

// A missing row answers false for every text, the empty one included. The rules rely on this to
// name rows that an analysis may not have.
bool TAnalysisPrefRows::RowValueIs(const std::string& AName, const std::string& AText) const {
    const TAnalysisSetting* s = GetSetting(AName);
    return s && s->GetValueText() == AText;
}

std::string TAnalysisPrefRows::ValueOf(const std::string& AName) const {
    const TAnalysisSetting* s = GetSetting(AName);
    return s ? s->GetValueText() : std::string();
}

bool TAnalysisPrefRows::IsHeader(const TAnalysisSetting& ASetting) {
    return ASetting.GetSettingType() == stString && ASetting.GetRawValueText() == HeaderValueText;
}

// The restriction notice exists just in the displayed text. The threads row keeps its own value,
// which therefore still goes into the name=value lines.
std::string TAnalysisPrefRows::CellText(std::size_t AIndex) const {
    const TAnalysisSetting& s = Setting(AIndex);
    if (IsHeader(s))
        return {};
    if (FThreadsRestricted && s.Name() == kThreads)
        return MultithreadingRestrictedText;
    return s.GetValueText();
}

// Decides which extra controls are shown beside the grid. The codon boxes need a row that applies,
// while the time limit needs just the presence of its row.
TPrefPanels TAnalysisPrefRows::Panels() const {
    TPrefPanels p;
    const TAnalysisSetting* codon = GetSetting(kCodonPos);
    p.CodonPositions = codon && codon->IsApplicable();
    p.Labels = HasSetting(kLabels) && ValueOf(kLabels) != NotApplicableText;
    p.TimeLimit = HasSetting(kMaxExecTime);
    return p;
}

bool TAnalysisPrefRows::AcceptChosenOptions() {
    // The namespace has to be written out: inside this class the plain name finds the member of
    // the same name, which takes no arguments.
    return zelk::AcceptChosenOptions(FOption, FSettings, FIsCoding, FNameValues, FDistPack,
                                     FTreePack);
}

TCodonPositionChoice TAnalysisPrefRows::CodonPositionChoice() const {
    // Indices 0 to 3 stand for the first, second, third and non-coding positions, the same order
    // that SetCodonPosChecked takes.
    return {FCodonPos[0], FCodonPos[1], FCodonPos[2], FCodonPos[3]};
}

// ---- The other controls ---------------------------------------------------------------

bool TAnalysisPrefRows::SetCodonPosChecked(std::int32_t APos, bool AChecked) {
    // The change is made first and taken back if it leaves nothing selected. With just the third
    // box ticked, unticking it shows the message, ticks it again and answers false, so the caller
    // has to redraw the box. An index past the end throws.
    FCodonPos.at(static_cast<std::size_t>(APos)) = AChecked;
    if (!AChecked && FIsCoding &&
        std::none_of(FCodonPos.begin(), FCodonPos.end(), [](bool b) { return b; })) {
        ZelkUI().MessageDlg("", "Please select at least one type of position.", mtError, mbOK, 0);
        FCodonPos.at(static_cast<std::size_t>(APos)) = true;
        return false;
    }
    return true;
}

bool TAnalysisPrefRows::IsLabelChecked(char ALabel) const {
    for (const auto& l : FLabels)
        if (l.Label == ALabel)
            return l.Checked;
    // An unknown label reads the same as one that is not ticked.
    return false;
}

bool TAnalysisPrefRows::SetLabelChecked(char ALabel, bool AChecked) {
    auto it = std::find_if(FLabels.begin(), FLabels.end(),
                           [ALabel](const TSiteLabelChoice& l) { return l.Label == ALabel; });
    // An unknown label is refused without a message, unlike the attempt below to untick the last
    // one, so a false answer has two possible meanings.
    if (it == FLabels.end())
        return false;
    it->Checked = AChecked;
    if (!AChecked && std::none_of(FLabels.begin(), FLabels.end(),
                                  [](const TSiteLabelChoice& l) { return l.Checked; })) {
        ZelkUI().ShowMessage("Unchecking all Labels will result in an empty dataset. Please select "
                             "at least one label");
        it->Checked = true;
        return false;
    }
    return true;
}

void TAnalysisPrefRows::RestoreDefaultSymbols() {
    FGapSymbol.assign(1, '-');
    FIdenticalSymbol.assign(1, '.');
    FMissingSymbol.assign(1, '?');
}

// ---- Row creation ---------------------------------------------------------------------

void TAnalysisPrefRows::Add(std::unique_ptr<TAnalysisSetting> ASetting) {
    // The copy, not the row, receives the default from the table. A row can thus start with one
    // value and be restored to another: "Gamma Parameter" starts without a value, while its copy
    // holds 1.
    auto def = ASetting->Clone();
    if (const TRowDefault* d = FindRowDefault(ASetting->Name())) {
        if (auto* i = dynamic_cast<TIntegerAnalysisSetting*>(def.get()))
            i->SetValue(static_cast<std::int32_t>(d->Number));
        else if (auto* f = dynamic_cast<TFloatAnalysisSetting*>(def.get()))
            f->SetValue(d->Number);
        else if (auto* t = dynamic_cast<TStringAnalysisSetting*>(def.get()))
            t->SetValue(d->Text);
    }
    // Both lists have to grow together, as ReplaceChoices uses one index for the two. New rows
    // should therefore be added through this method alone.
    FSettings.push_back(std::move(ASetting));
    FDefaults.push_back(std::move(def));
}

void TAnalysisPrefRows::AddText(const std::string& AName, const std::string& AValue, bool AReadOnly,
                                bool AApplicable) {
    auto s = std::make_unique<TStringAnalysisSetting>(IndentLevelOf(AName));
    s->Setup(AName, AValue);
    s->SetFlags(AReadOnly, AApplicable);
    Add(std::move(s));
}

// A header is an ordinary text row with a marker as its value. IsHeader recognises the marker, and
// CellText shows such a row as blank.
void TAnalysisPrefRows::AddHeader(const std::string& AName, bool AReadOnly, bool AApplicable) {
    AddText(AName, HeaderValueText, AReadOnly, AApplicable);
}

// The range comes from the table and is then narrowed for two rows. The maximum for threads is the
// number of processors held within the row's own range: 8 processors give 8, and a count of 0
// gives the minimum of 1.
void TAnalysisPrefRows::AddInteger(const std::string& AName, bool AReadOnly, bool AApplicable) {
    auto s = std::make_unique<TIntegerAnalysisSetting>(IndentLevelOf(AName));
    s->SetName(AName);
    s->SetFlags(AReadOnly, AApplicable);
    if (const TRowDefault* d = FindRowDefault(AName)) {
        if (d->HasRange) {
            s->SetMin(static_cast<std::int32_t>(d->Min));
            s->SetMax(static_cast<std::int32_t>(d->Max));
            s->SetIncrement(static_cast<std::int32_t>(d->Increment));
        }
        s->SetValue(static_cast<std::int32_t>(d->Number));
    }
    // Reads the search method from its row, so that row has to be added before this one; otherwise
    // the method reads as empty and the maximum becomes 3.
    if (AName == kMPSearchLevel)
        s->SetMax(MPSearchLevelMax(ValueOf(kMPMethod)));
    // No more threads than the machine has processors.
    if (AName == kThreads)
        s->SetMax(std::clamp(FEnvironment.NoOfProcessors, s->Min(), s->Max()));
    // Added once the range is set, so that the copy kept as the default has the same limits.
    Add(std::move(s));
}

void TAnalysisPrefRows::AddFloat(const std::string& AName, bool AReadOnly, bool AApplicable) {
    auto s = std::make_unique<TFloatAnalysisSetting>(IndentLevelOf(AName));
    s->SetName(AName);
    s->SetFlags(AReadOnly, AApplicable);
    // The precision also limits what can be typed: NumberProblem refuses a number with more than
    // two decimals.
    s->SetPrecision(2);
    if (const TRowDefault* d = FindRowDefault(AName)) {
        if (d->HasRange) {
            s->SetMin(d->Min);
            s->SetMax(d->Max);
            s->SetIncrement(d->Increment);
        }
        // A row that does not apply keeps no value until it is made to apply.
        if (AApplicable)
            s->SetValue(d->Number);
    }
    Add(std::move(s));
}

// Expects text that is already quoted and separated by commas, as QuotedChoices makes it.
void TAnalysisPrefRows::AddPickText(const std::string& AName, const std::string& AChoiceText) {
    auto s = std::make_unique<TPickListAnalysisSetting>(IndentLevelOf(AName));
    s->Setup(AName, AChoiceText);
    Add(std::move(s));
}

void TAnalysisPrefRows::AddPick(const std::string& AName,
                                const std::vector<std::string>& AChoices) {
    AddPickText(AName, QuotedChoices(AChoices));
}

// ---- Row changes ------------------------------------------------------------------------

void TAnalysisPrefRows::SetTo(const std::string& AName, const std::string& AValue) {
    // A missing row is passed over in silence, so a rule can name rows without first asking
    // whether this analysis has them. The result of the conversion is not reported either.
    if (TAnalysisSetting* s = GetSetting(AName))
        s->SetValueFromText(AValue);
}

// The notice goes in the same way as a typed value. Rules that also have to lock the row follow it
// with SetEditable and false.
void TAnalysisPrefRows::SetNotApplicable(const std::string& AName) {
    SetTo(AName, NotApplicableText);
}

// Uses the value text of the default, so a default row that does not apply brings back "Not
// Applicable". RestoreEditable is the one to use when the row has to come to life.
void TAnalysisPrefRows::Restore(const std::string& AName) {
    if (GetSetting(AName) && GetDefaultSetting(AName))
        SetTo(AName, DefaultValueText(AName));
}

void TAnalysisPrefRows::RestoreEditable(const std::string& AName) {
    TAnalysisSetting* s = GetSetting(AName);
    const TAnalysisSetting* d = GetDefaultSetting(AName);
    if (!s || !d)
        return;
    // The default row of a row created not applicable is not applicable
    // either; its stored value is the default all the same.
    s->SetFlags(false, true);
    // The raw text is needed because the value text of such a default would be "Not Applicable".
    // For "Gamma Parameter" this brings the stored 1 into a row that had no value.
    s->SetValueFromText(d->GetRawValueText());
}

void TAnalysisPrefRows::SetFlags(const std::string& AName, bool AReadOnly, bool AApplicable) {
    if (TAnalysisSetting* s = GetSetting(AName))
        s->SetFlags(AReadOnly, AApplicable);
}

// Moves both flags together: a row is either open and applicable or locked and not applicable. A
// row that is locked but still counts, such as the restricted threads row, needs SetFlags with
// true for both.
void TAnalysisPrefRows::SetEditable(const std::string& AName, bool AEditable) {
    SetFlags(AName, !AEditable, AEditable);
}

void TAnalysisPrefRows::ReplaceChoices(const std::string& AName,
                                       const std::vector<std::string>& AChoices) {
    const std::int32_t index = FindSettingIndex(AName);
    if (index < 0)
        return;
    const std::string text = QuotedChoices(AChoices);
    // The default row is changed along with the visible one. Otherwise a later Restore could bring
    // back a choice that the new list no longer holds.
    for (TAnalysisSettingList* list : {&FSettings, &FDefaults}) {
        auto& row = list->at(static_cast<std::size_t>(index));
        if (auto* pick = dynamic_cast<TPickListAnalysisSetting*>(row.get())) {
            // An unchanged list is left alone, so the user's selection survives the many refreshes
            // that come through here.
            if (pick->GetPickListItems() == AChoices)
                continue;
            // Read before the new list goes in. The position is carried over, not the text: item 3
            // of four choices becomes item 0 when just two remain, since 3 is not below 2.
            const std::int32_t item = pick->ItemIndex();
            pick->SetPickListString(text);
            // The selected position stays; its choice becomes the value, or
            // the first choice when the new list is shorter.
            const bool inRange = item >= 0 && static_cast<std::size_t>(item) < AChoices.size();
            pick->SetItemIndex(-1);
            pick->SetItemIndex(inRange ? item : 0);
        } else {
            // Rows created as plain text, such as "Substitutions to Include", become pick lists
            // here. The indent level and display name are carried over, and the old object is
            // destroyed, so earlier pointers to it must not be used.
            auto replacement = std::make_unique<TPickListAnalysisSetting>(row->IndentLevel());
            replacement->Setup(AName, text);
            replacement->SetDisplayName(row->DisplayName());
            row = std::move(replacement);
        }
    }
}

// ---- Building ---------------------------------------------------------------------------

bool TAnalysisPrefRows::Activate() {
    // Without a new request the rows stay as they are, so showing the dialog again keeps the
    // user's choices. The answer tells the caller whether the rows were rebuilt.
    if (!FNewRequest)
        return false;
    ResetOtherControls();
    BuildRows();
    return true;
}

// Ticks all four position boxes, in step with the text RatesRefresh gives the codon row. The site
// labels are not touched, since they arrive with the request.
void TAnalysisPrefRows::ResetOtherControls() {
    FCodonPos.assign(4, true);
    FMaxRuntimeChecked = false;
    FMaxExecutionHours = 0;
    RestoreDefaultSymbols();
}

void TAnalysisPrefRows::BuildRows() {
    FNewRequest = false;
    FSettings.clear();
    FDefaults.clear();
    FNameValues.clear();
    // Types left over from the previous analysis would otherwise mislead the rules that ask the
    // pack.
    FDistPack.Reset();
    FThreadsRestricted = false;
    // Lasts until the method returns. The refresh methods called below open passes of their own on
    // the same counter, so passes nest.
    const TUpdatePass pass(FUpdateCount);

    // The order of these calls is the order of the rows in the grid. It also matters for the code,
    // as some later rows are built from the value of earlier ones.
    AddAnalysisRows();
    AddScopeRows();
    AddStatisticalMethodRows();
    AddVarianceRows();
    AddSubstitutionModelRows();
    // Distance data have no sites to choose from, so they get no such section.
    if (FIsNucleotide || FIsAmino)
        AddDataSubsetRows();
    AddTreeInferenceRows();
    AddSystemResourceRows();

    // The rules start only when the rows are complete, because they reach across sections: the
    // model rules, for instance, also set the codon and variance rows.
    ScopeTaxaTreeRefresh();
    PhylogenyTestRefresh();
    DataSubsetRefresh();
    // Passes through the genetic code, model, rates and variance rules in one go. Distance data
    // have no substitution type row, and the call then does nothing.
    ModelCascade(kSubstType);
    TreeInferenceRefresh();
    ClockRefresh();
    ThreadsRefresh();

    if (FOption == dtdoSelectionZTest) {
        // The cascade can still change rows after it last filled the pack, and the variance of the
        // Z-test depends on the pack, so the pack is refilled before the variance is settled.
        RefreshNameValuesAndDistPack();
        VarianceRefresh();
    }
}

void TAnalysisPrefRows::AddAnalysisRows() {
    struct TName {
        TOptions Options;
        const char* Text;
    };
    static const TName names[] = {
        {{dtdoPairwiseDist, dtdoOverallMean, dtdoWithinGroupMean, dtdoBetweenGroupMean,
          dtdoNetGroupMean},
         "Distance Estimation"},
        {{dtdoAvgDiversityWithinSubPops, dtdoAvgDiversityForEntirePop, dtdoInterPopDiversity,
          dtdoPropOfInterPopDiversity},
         "Diversity Estimation"},
        {{dtdoSelectionExactTest}, "Fisher's Exact Test of Selection"},
        {{dtdoSelectionZTest}, "Z-test of Selection"},
        {{dtdoTajimaNeutralityTest}, "Tajima's Test of Neutrality"},
        {{dtdoTajimaClockTest}, "Tajima's Relative Rate Test"},
        {{dtdoMLClockTest}, "ML Clock Test"},
        {{dtdoMLClockTestLocal}, "ML Identify Local Clocks"},
        {{dtdoMLModelTest}, "Model Selection (ML)"},
        {{dtdoCompositionDistance}, "Estimate Composition Distance"},
        {{dtdoDisparityIndex}, "Estimate Disparity Index"},
        {{dtdoDisparityIndexTest}, "Disparity Index Test of Substitution Pattern Homogeneity"},
        {{dtdoMCLComputePattern}, "Substitution Pattern Estimation (MCL)"},
        {{dtdoMCLTsTvBias}, "Estimate Transition/Transversion Bias (MCL)"},
        {{dtdoNJTree, dtdoMETree, dtdoMPTree, dtdoUPGMATree, dtdoMLTree},
         "Phylogeny Reconstruction"},
        {{dtdoOLSInteriorBranchTest}, "Interior Branch Test of User Tree"},
        {{dtdoMPInferAncSeq, dtdoMLInferAncSeq, dtdoMPInferAncSeqMyVox, dtdoMLInferAncSeqMyVox},
         "Ancestral Sequence Inference"},
        {{dtdoMPPredictLivingSeq, dtdoMLPredictLivingSeq},
         "Ancestral Sequence Inference to Predict Living Sequences"},
        {{dtdoMLComputePattern}, "Substitution Pattern Estimation (ML)"},
        {{dtdoMLTsTvBias}, "Estimate Transition/Transversion Bias (ML)"},
        {{dtdoMLGammRates}, "Estimate Rate Variation among Sites (ML)"},
        {{dtdoMLInferSiteBySiteRates}, "Estimate Rate at Each Site (ML)"},
        {{dtdoMLCodonOmega}, "Estimate Selection at Codons (via HyPhy)"},
        {{dtdoMPComputeUserTreeBLens, dtdoOLSComputeUserTreeBLens, dtdoMLComputeUserTreeBLens},
         "Analyze a User Tree"},
        {{dtdoRelTimeML}, "Estimate Divergence Times (ML)"},
        {{dtdoRelTimeLS}, "Estimate Divergence Times (LS)"},
    };
    // An option in none of the lists leaves this empty, and the row is added all the same.
    std::string value;
    for (const auto& n : names)
        if (OneOf(FOption, n.Options)) {
            value = n.Text;
            break;
        }
    AddText(kAnalysis, value);
}

void TAnalysisPrefRows::AddScopeRows() {
    struct TScope {
        TDistTreeDlgOption Option;
        const char* Text;
    };
    static const TScope scopes[] = {
        {dtdoPairwiseDist, "Pairs of taxa"},
        {dtdoOverallMean, "Overall Mean"},
        {dtdoWithinGroupMean, "Within group average"},
        {dtdoBetweenGroupMean, "Between group average"},
        {dtdoNetGroupMean, "Net between group average"},
        {dtdoAvgDiversityWithinSubPops, "Average within subpopulation"},
        {dtdoAvgDiversityForEntirePop, "Average for overall population"},
        {dtdoInterPopDiversity, "Interpopulation diversity"},
        {dtdoPropOfInterPopDiversity, "Proportion of Interpopulation diversity"},
    };
    // The options in this table have one fixed scope and need nothing further, hence the early
    // return.
    for (const auto& s : scopes)
        if (FOption == s.Option) {
            AddText(kScope, s.Text);
            return;
        }
    // Set outside the prototyper. There the tree file row is mostly locked and follows "Tree to
    // Use", while the prototyper lets the file be picked in the grid itself.
    const bool switchOff = !FEnvironment.IsPrototyper;
    if (FOption == dtdoSelectionExactTest || IsCompositionOption(FOption)) {
        AddText(kScope, "In Sequence Pairs");
    } else if (FOption == dtdoSelectionZTest) {
        AddPick(kScope, SelectionScopeChoices(FHasGroups));
        AddPick(kTestHypothesis, TestHypothesisChoices());
    } else if (OneOf(FOption, {dtdoTajimaNeutralityTest, dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
        AddText(kScope, "All Selected Taxa");
    } else if (FOption == dtdoTajimaClockTest) {
        AddText(kScope, "For 3 chosen sequences");
        AddHeader("Choose Taxa Triplet");
        AddText("Taxon A", "Ingroup - first sequence in data file");
        AddText("Taxon B", "Ingroup - second sequence in data file");
        AddText("Outgroup", "Outgroup - third sequence in data file");
    } else if (IsUserTreeOption(FOption)) {
        if (!switchOff) {
            AddText(kTreeToUse, kUseTreeFile);
            // The file is picked in the grid; RelTime starts from the file
            // the calibration wizard gave.
            AddText(kUserTreeFile, FTreeFileName, false);
        } else {
            // For the two RelTime options this row carries the file name itself and not a choice.
            // ScopeTaxaTreeRefresh therefore tests for these options before it looks at the chosen
            // tree source.
            if (OneOf(FOption, {dtdoRelTimeML, dtdoRelTimeLS}))
                AddText(kTreeToUse, FTreeFileName, false);
            else
                AddText(kTreeToUse, QuotedChoices({kUseTreeFile, "Use Topology Editor"}));
            AddText(kUserTreeFile, "", true, false);
        }
        if (FEnvironment.IsDeveloperMode)
            AddPick(kKeepBLens, {"Yes", "No"});
        AddClockRows();
    } else if (IsAutomaticTreeOption(FOption)) {
        if (switchOff) {
            AddPick(kTreeToUse,
                    {"Automatic (Neighbor-joining tree)", kUseTreeFile, "Use Topology Editor"});
            AddText(kUserTreeFile, "", true, false);
        } else {
            AddPick(kTreeToUse, {"Automatic (Neighbor-joining tree)", kUseTreeFile});
            AddText(kUserTreeFile, "", true, false);
        }
    } else if (OneOf(FOption, {dtdoNJTree, dtdoMETree, dtdoUPGMATree})) {
        // Groups can only be chosen for sequence data that has them; in the other cases the scope
        // is a fixed text.
        if ((FIsNucleotide || FIsAmino) && FHasGroups)
            AddPick(kScope, {"All Selected Taxa", "All Groups"});
        else
            AddText(kScope, "All Selected Taxa");
    }
}

// ML RelTime gets its variance and replication rows here and not from AddVarianceRows, which has
// no branch for it. VarianceRefresh leaves that option alone for the same reason.
void TAnalysisPrefRows::AddClockRows() {
    if (FOption == dtdoMLClockTest) {
        AddHeader("Clock Settings");
        AddText("Clock Type", "Global clocks");
    } else if (FOption == dtdoRelTimeML) {
        AddHeader("Clock Settings");
        AddText("Clock Type", "Local clocks");
        AddText(kVarianceMethod, "Analytical method");
        AddInteger(kBootReps, true, false);
    } else if (FOption == dtdoRelTimeLS) {
        AddHeader("Clock Settings");
        AddText("Clock Type", "Local clocks");
    }
}

void TAnalysisPrefRows::AddStatisticalMethodRows() {
    const bool sequenceData = FIsNucleotide || FIsAmino;
    // The replications row starts locked. PhylogenyTestRefresh and BootstrapRowRule open it once a
    // bootstrap is chosen.
    const auto phylogenyTest = [this](bool AHeaderApplies, const TChoices& ATests) {
        AddHeader("Phylogeny Test", true, AHeaderApplies);
        AddPick(kTestOfPhylogeny, ATests);
        AddInteger(kBootReps, true, false);
    };
    const TChoices threeTests = {"None", "Bootstrap method", "Interior-branch test"};
    const TChoices twoTests = {"None", "Bootstrap method"};
    constexpr const char* method = "Statistical Method";

    const TTreeType treeMethod = TAnalysisCatalogue::OptionCode(FOption).TreeMethod;
    // The likelihood tree is held back for its own branch further down, because it needs the test
    // rows as well as the name of the method.
    if (treeMethod == ttML && FOption != dtdoMLTree) {
        AddText(method, "Maximum Likelihood");
    } else if (treeMethod == ttMCL) {
        AddText(method, "Maximum Composite Likelihood");
    } else if (FOption == dtdoNJTree) {
        AddText(method, "Neighbor-joining");
        // A bootstrap resamples sites, and distance data have none, so the tests are offered for
        // sequences only.
        if (sequenceData)
            phylogenyTest(false, threeTests);
    } else if (FOption == dtdoMETree) {
        AddText(method, "Minimum Evolution method");
        if (sequenceData)
            phylogenyTest(true, threeTests);
    } else if (FOption == dtdoMPTree) {
        AddText(method, "Maximum Parsimony");
        phylogenyTest(true, twoTests);
    } else if (FOption == dtdoUPGMATree) {
        AddText(method, "UPGMA");
        if (sequenceData)
            phylogenyTest(true, twoTests);
    } else if (FOption == dtdoMLTree) {
        AddText(method, "Maximum Likelihood");
        phylogenyTest(true, twoTests);
    } else if (FOption == dtdoOLSInteriorBranchTest) {
        AddText(method, "Ordinary Least Squares");
        AddHeader("Phylogeny Test");
        AddText(kTestOfPhylogeny, "Interior-branch test", false);
        // Locked yet applicable, so the number of replications still counts for the
        // interior-branch test.
        AddInteger(kBootReps, true, true);
    } else if (OneOf(FOption,
                     {dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens, dtdoMPInferAncSeqMyVox})) {
        AddText(method, "Maximum Parsimony");
    } else if (OneOf(FOption, {dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS})) {
        AddText(method, "Ordinary Least Squares");
    }
}

void TAnalysisPrefRows::AddVarianceRows() {
    if (IsDistanceOption(FOption)) {
        AddHeader("Estimate Variance");
        // Starting choices that VarianceRefresh replaces. The rules compare with its longer texts,
        // "Bootstrap method" and "Analytical method".
        AddPick(kVarianceMethod, {"Bootstrap", "Analytical"});
        AddInteger(kBootReps, true, true);
    } else if (FOption == dtdoSelectionZTest) {
        AddHeader("Estimate Variance");
        AddText(kVarianceMethod, "Analytical method");
        AddInteger(kBootReps, true, false);
    } else if (FOption == dtdoDisparityIndexTest) {
        AddInteger("No. of Monte Carlo Replications", false, true);
    } else if (FEnvironment.IsDeveloperMode && FOption == dtdoRelTimeLS) {
        AddHeader("Estimate Variance", false);
        AddPick(kVarianceMethod, {"None", "Bootstrap", "Rates", "Sampling", "Rates and Sampling"});
        AddInteger(kBootReps, true, false);
    }
}

// Coding nucleotides can also be analysed as amino acids, so they alone get a choice. Distance
// data get no row, which turns ModelCascade into a no-op for them.
void TAnalysisPrefRows::AddTypeRows() {
    if (FIsNucleotide && FIsCoding)
        AddPick(kSubstType, {"Nucleotide", "Amino acid"});
    else if (FIsNucleotide)
        AddText(kSubstType, "Nucleotide");
    else if (FIsAmino)
        AddText(kSubstType, "Amino acid");
}

void TAnalysisPrefRows::AddCodeTableRow() {
    if (!(FIsNucleotide && FIsCoding))
        return;
    AddPick(kCodeTable, GeneticCodeNames());
    // Reads the substitution type, so that row has to exist by now. For plain nucleotides nothing
    // is translated, and the table starts locked.
    if (RowValueIs(kSubstType, "Nucleotide"))
        SetEditable(kCodeTable, false);
}

void TAnalysisPrefRows::AddSubstitutionModelRows() {
    // Distances that are already computed need no substitution model, so the whole section is left
    // out.
    if (FIsDistance)
        return;
    const auto ratesHeaderAndChoices = [this](const TChoices& ARates) {
        AddHeader("Rates and Patterns");
        AddPick(kRates, ARates);
    };
    const auto header = [this] { AddHeader("Substitution Model"); };

    // The order of the branches counts: the codon analysis and the transition/transversion bias
    // have a fixed substitution type and are taken before the general likelihood branch, which
    // would offer a choice.
    if (IsDistanceOption(FOption) || IsDistanceTreeOption(FOption)) {
        header();
        if (FIsNucleotide && FIsCoding) {
            AddPick(kSubstType, {"Nucleotide", "Syn-Nonsynonymous", "Amino acid"});
            AddCodeTableRow();
            // Comes after the type row because it reads the type to select the models. The call
            // also creates the model row, at this place in the grid.
            ApplyModelRule();
            AddFloat(kFixedRatio, true, true);
            // A placeholder in the right position; SubstitutionsToIncludeRefresh turns it into a
            // pick list once the model is known.
            AddText(kSubstInclude, "", false);
        } else if (FIsNucleotide) {
            AddText(kSubstType, "Nucleotide");
            AddCodeTableRow();
            ApplyModelRule();
            AddText(kSubstInclude, "", false);
        } else if (FIsAmino) {
            AddText(kSubstType, "Amino acid");
            AddCodeTableRow();
            ApplyModelRule();
        }
        ratesHeaderAndChoices({kUniform, "Gamma Distributed (G)"});
        AddFloat(kGammaPara, true, false);
        AddPick(kPattern, {"Same (Homogeneous)", "Different (Heterogeneous)"});
    } else if (FOption == dtdoMLCodonOmega) {
        header();
        AddText(kSubstType, "Syn-Nonsynonymous");
        AddCodeTableRow();
        ApplyModelRule();
    } else if (FOption == dtdoMLTsTvBias) {
        header();
        AddText(kSubstType, "Nucleotide");
        AddCodeTableRow();
        ApplyModelRule();
        ratesHeaderAndChoices(FourRateChoices());
        AddInteger(kGammaCats, true, false);
    } else if (IsLikelihoodOption(FOption)) {
        header();
        AddTypeRows();
        AddCodeTableRow();
        // Model selection compares the models itself, so it gets neither a model row nor rows for
        // rates.
        if (FOption != dtdoMLModelTest) {
            ApplyModelRule();
            // These two analyses estimate how rates vary among sites, so uniform rates are not
            // offered as a choice.
            const bool noUniform =
                FOption == dtdoMLGammRates || FOption == dtdoMLInferSiteBySiteRates;
            ratesHeaderAndChoices(noUniform ? WithoutFirst(FourRateChoices()) : FourRateChoices());
            AddInteger(kGammaCats, true, false);
            if (FOption == dtdoMLComputeUserTreeBLens) {
                AddPick(kAssumeClock, {"No", "Yes"});
                AddText(kClockStringencyType, "Global clocks");
            }
        }
    } else if (IsParsimonyOption(FOption) || IsCompositionOption(FOption)) {
        header();
        AddTypeRows();
        AddCodeTableRow();
    } else if (IsSelectionTestOption(FOption)) {
        header();
        AddText(kSubstType, "Syn-Nonsynonymous");
        ApplyModelRule();
        AddCodeTableRow();
        AddFloat(kFixedRatio, true, true);
    } else if (FOption == dtdoTajimaNeutralityTest) {
        header();
        AddTypeRows();
    } else if (FOption == dtdoTajimaClockTest) {
        header();
        AddTypeRows();
        AddCodeTableRow();
        AddText(kSubstInclude, "", false);
    } else if (OneOf(FOption, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
        header();
        AddText(kSubstType, "Nucleotide");
        AddCodeTableRow();
        ApplyModelRule();
    }
}

// Creates the model row on the first call and exchanges its choices on later ones. True means that
// a pick list was set, which tells ModelCascade to look at the model again; a fixed model or an
// empty list answers false.
bool TAnalysisPrefRows::ApplyModelRule() {
    const std::string type = ValueOf(kSubstType);
    TChoices models;
    if (IsDistanceOption(FOption) || IsDistanceTreeOption(FOption)) {
        if (type == "Nucleotide")
            models = {"No. of differences",   "p-distance",
                      "Jukes-Cantor model",   "Kimura 2-parameter model",
                      "Tajima-Nei model",     "Tamura 3-parameter model",
                      "Tamura-Nei model",     "Maximum Composite Likelihood",
                      "LogDet (Tamura-Kumar)"};
        else if (type == "Syn-Nonsynonymous")
            models = SynNonsynModels();
        else if (type == "Amino acid")
            models = {"No. of differences", "p-distance",    "Poisson model",
                      "Equal input model",  "Dayhoff model", "Jones-Taylor-Thornton (JTT) model"};
    } else if (FOption == dtdoSelectionExactTest) {
        models = {"Nei-Gojobori method (Proportion)", "Modified Nei-Gojobori method (Proportion)"};
    } else if (FOption == dtdoSelectionZTest) {
        models = WithoutFirst(SynNonsynModels());
    } else if (OneOf(FOption, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
        if (HasSetting(kModel))
            SetTo(kModel, "Tamura-Nei model");
        else
            AddText(kModel, "Tamura-Nei model");
        // The composite likelihood analyses have a single model, so no list is set and the answer
        // is false.
        return false;
    } else if (FOption == dtdoMLCodonOmega) {
        models = {"Felsenstein 1981 model", "Hasegawa-Kishino-Yano model", "Tamura-Nei model",
                  "General Time Reversible model"};
    } else if (IsLikelihoodOption(FOption) && FOption != dtdoMLModelTest) {
        if (type == "Nucleotide" && FOption == dtdoMLTsTvBias) {
            models = MLNucleotideModels();
        } else if (type == "Nucleotide") {
            // Jukes-Cantor gives every kind of change the same rate, so it is offered here but not
            // for the estimate of the transition/transversion bias.
            models = {"Jukes-Cantor model"};
            models.insert(models.end(), MLNucleotideModels().begin(), MLNucleotideModels().end());
        } else if (type == "Amino acid") {
            models = {"Poisson model",
                      "Equal input model",
                      "Dayhoff model",
                      "Dayhoff model with Freqs. (+F)",
                      "Jones-Taylor-Thornton (JTT) model",
                      "JTT with Freqs. (+F) model",
                      "WAG model",
                      "WAG with Freqs. (+F) model",
                      "LG model",
                      "LG with Freqs. (+F) model",
                      "General Reversible Mitochondrial (mtREV)",
                      "mtREV with Freqs. (+F) model",
                      "General Reversible Chloroplast (cpREV)",
                      "cpREV with Freqs. (+F) model",
                      "General Reverse Transcriptase model (rtREV)",
                      "rtREV with Freqs. (+F) model"};
        }
    }
    // An unknown or empty substitution type ends here, and an existing model row keeps its old
    // choices.
    if (models.empty())
        return false;
    if (HasSetting(kModel))
        ReplaceChoices(kModel, models);
    else
        AddPick(kModel, models);
    return true;
}

void TAnalysisPrefRows::AddDataSubsetRows() {
    AddHeader("Data Subset to Use");
    const bool coding = FIsNucleotide && FIsCoding;
    const TChoices deletions = {"Complete deletion", "Pairwise deletion", "Partial deletion"};
    const TChoices withAllSites = {"Complete deletion", "Use all sites", "Partial deletion"};
    if (IsDistanceOption(FOption) || IsDistanceTreeOption(FOption) ||
        OneOf(FOption, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
        AddPick(kGaps, deletions);
        // The cut-off has a meaning under partial deletion alone; DataSubsetRefresh and
        // OnRowValueChanged open and lock it with the choice above.
        AddInteger(kCoverage, true, false);
        if (coding)
            AddText(kCodonPos, "", false);
    } else if (IsSelectionTestOption(FOption)) {
        AddPick(kGaps, deletions);
        AddInteger(kCoverage, true, false);
    } else if (FOption == dtdoTajimaNeutralityTest) {
        AddPick(kGaps, deletions);
        AddInteger(kCoverage, true, false);
        if (coding)
            AddText(kCodonPos, "", true, false);
    } else if (FOption == dtdoTajimaClockTest) {
        // Just one treatment is possible for this test, so it is fixed text and no cut-off row is
        // added.
        AddText(kGaps, "Complete deletion");
        if (coding)
            AddText(kCodonPos, "", true, false);
    } else if (FOption == dtdoMLCodonOmega) {
        AddPick(kGaps, withAllSites);
        AddInteger(kCoverage, true, true);
    } else if (IsLikelihoodOption(FOption) || IsParsimonyOption(FOption) ||
               IsCompositionOption(FOption)) {
        if (OneOf(FOption, {dtdoMPInferAncSeqMyVox, dtdoMLInferAncSeqMyVox}))
            AddText(kGaps, "Use all sites");
        else
            AddPick(kGaps, withAllSites);
        AddInteger(kCoverage, true, true);
        if (coding)
            AddText(kCodonPos, "", true, false);
    }
    // The label rows need both the flag and at least one label. The list of labels starts locked,
    // because the first choice above it uses all sites.
    if (FHasLabels && !FLabels.empty()) {
        AddPick(kLabelledSites, {"All Sites", kSelectedLabels, "Unlabelled Sites"});
        AddText(kLabels, "", true, false);
    }
    // In these choices a bar separates two classes of residues: a binary scheme has one bar, a
    // multiallelic one has more.
    if (FIsAmino && FEnvironment.IsDeveloperMode)
        AddPick(kRecode, {"None", "Side-chain N-content: Binary (WQNKHR|ACDEFGILMPSTVY)",
                          "Side-chain S-content: Binary (MC|ADEFGHIKLNPQRSTVWY)",
                          "Side-chain O-content: Binary (STYQNDE|ACFGHIKLMPRWY)",
                          "Side-chain N-content: Multiallelic (WQN|KH|R|ACDEFGILMPSTVY)",
                          "Side-chain O-content: Multiallelic (STYQN|DE|ACFGHIKLMPRWY)",
                          "Side-chain ONS-content: Binary (WQNKHRMCSTYDE|AFGILPV)",
                          "Side-chain ONS-content: Multiallelic(W|KH|R|STY|QN|DE|MC|AFGILPV)"});
}

void TAnalysisPrefRows::AddTreeInferenceRows() {
    constexpr const char* header = "Tree Inference Options";
    if (FOption == dtdoMETree) {
        AddHeader(header);
        AddText(kMEMethod, "Close-Neighbor-Interchange (CNI)");
        AddText("Initial Tree for ME", "Obtain initial tree by Neighbor-Joining");
        AddInteger(kMESearchLevel, false, true);
    } else if (FOption == dtdoMPTree) {
        AddHeader(header);
        // Has to come before the search level, whose maximum AddInteger takes from the method in
        // this row.
        AddPick(kMPMethod, {kSPR, kTBR, kMinMini, kMaxMini});
        AddInteger(kMPInitialTrees, false, true);
        AddInteger(kMPSearchLevel, false, true);
        AddInteger(kMPMaxTrees, false, true);
        AddPickText("Calculate Branch Lengths", "\"No\", \"Yes\"");
    } else if (FOption == dtdoMLTree) {
        AddHeader(header);
        AddPick(kMLMethod, {"Nearest-Neighbor-Interchange (NNI)",
                            "Subtree-Pruning-Regrafting - Fast (SPR level 3)",
                            "Subtree-Pruning-Regrafting - Extensive (SPR level 5)"});
        // TChosenOptions::InitialTreeMethod compares with these texts, so they must be changed in
        // both places.
        TChoices initial = {"Make initial tree automatically (Default - NJ/BioNJ)",
                            "Make initial tree automatically (Maximum Parsimony)",
                            "Make initial tree automatically (Neighbor Joining)",
                            "Make initial tree automatically (BioNJ)", kUseTreeFile};
        if (!FEnvironment.IsPrototyper)
            initial.push_back("Use Topology Editor");
        AddPick(kMLInitialTree, initial);
        AddText(kInitialTreeFile, "", true, false);
    }
    // The likelihood analyses but the one on a user tree's branch lengths.
    if (IsLikelihoodOption(FOption) && FOption != dtdoMLComputeUserTreeBLens)
        AddPick(kSwapFilter, {"None", "Very Strong", "Strong", "Moderate", "Weak", "Very Weak"});
}

void TAnalysisPrefRows::AddSystemResourceRows() {
    if (OneOf(FOption, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLTree,
                        dtdoMLComputeUserTreeBLens, dtdoRelTimeML})) {
        AddHeader("System Resource Usage");
        // Locks the row when there is just one processor or when another multithreaded likelihood
        // run is under way. ThreadsRefresh later settles the value and the reason shown.
        const bool readOnly =
            FEnvironment.NoOfProcessors < 2 || MainWindowState().MultithreadedMLIsRunning();
        AddInteger(kThreads, readOnly, true);
    } else if (FOption == dtdoMPTree) {
        AddInteger(kMaxExecTime, false, true);
    }
}

// ---- Refresh pass and rules ---------------------------------------------------------------

void TAnalysisPrefRows::RefreshNameValuesAndDistPack() {
    // Rebuilds the lines from the rows and the pack from the lines, so call it after changing a
    // row and before asking the pack. The tree pack is not filled here; that happens in
    // AcceptChosenOptions.
    FNameValues.clear();
    for (const auto& s : FSettings)
        FNameValues.push_back(s->GetNameValuePair());
    FDistPack.SetupFromSettings(FOption, FNameValues, FIsCoding);
}

std::string TAnalysisPrefRows::ExistingFileDefault(const std::string& AName) const {
    const TAnalysisSetting* d = GetDefaultSetting(AName);
    if (!d)
        return {};
    // The stored default can be a prompt such as "Click here to pick a tree file". Only a text
    // that names an existing regular file is passed on; the others become empty, and the error
    // code keeps a bad path from throwing.
    const std::string file = d->GetRawValueText();
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec) ? file : std::string();
}

void TAnalysisPrefRows::ScopeTaxaTreeRefresh() {
    // A nested call returns at once while the rule is still setting rows.
    if (FInScopeRefresh)
        return;
    FInScopeRefresh = true;
    const TUpdatePass pass(FUpdateCount);
    const bool switchOff = !FEnvironment.IsPrototyper;
    // Read before the rows are touched, so the branches below decide on the choice as it was on
    // entry.
    const bool useFile = RowValueIs(kTreeToUse, kUseTreeFile);
    if (FOption == dtdoSelectionZTest) {
        Restore(kScope);
        Restore(kTestHypothesis);
    } else if (FOption == dtdoTajimaClockTest) {
        SetTo("Taxon A", "Ingroup - first sequence in data file");
        SetTo("Taxon B", "Ingroup - second sequence in data file");
        SetTo("Outgroup", "Outgroup - third sequence in data file");
    } else if (IsUserTreeOption(FOption)) {
        // Settled first, because "Tree to Use" holds a file name for these two options and would
        // be mistaken below for another tree source.
        if (switchOff && OneOf(FOption, {dtdoRelTimeML, dtdoRelTimeLS})) {
            SetTo(kUserTreeFile, FTreeFileName);
        } else if (!useFile) {
            SetNotApplicable(kUserTreeFile);
            SetEditable(kUserTreeFile, false);
            SetNotApplicable(kKeepBLens);
        } else if (switchOff) {
            // Shows the known file in a row that is locked but counts. The prototyper reaches none
            // of these branches when a file is chosen, so a file picked in its grid is kept.
            SetTo(kUserTreeFile, ExistingFileDefault(kUserTreeFile));
            SetFlags(kUserTreeFile, true, true);
            Restore(kKeepBLens);
        }
    } else if (IsAutomaticTreeOption(FOption)) {
        if (!useFile) {
            SetNotApplicable(kUserTreeFile);
            SetEditable(kUserTreeFile, false);
        } else {
            SetTo(kUserTreeFile, ExistingFileDefault(kUserTreeFile));
            // In the prototyper the file is picked in the grid.
            SetFlags(kUserTreeFile, switchOff, true);
        }
    } else if (OneOf(FOption, {dtdoNJTree, dtdoMETree, dtdoUPGMATree})) {
        Restore(kScope);
    }
    FInScopeRefresh = false;
}

void TAnalysisPrefRows::PhylogenyTestRefresh() {
    // "Interior-branch test" matches neither text, so the replications row then stays as it was
    // created.
    if (RowValueIs(kTestOfPhylogeny, "None"))
        SetEditable(kBootReps, false);
    else if (RowValueIs(kTestOfPhylogeny, "Bootstrap method"))
        SetEditable(kBootReps, true);
    Restore("Double Optimize Branch Lengths");
}

void TAnalysisPrefRows::DataSubsetRefresh() {
    SetEditable(kCoverage, RowValueIs(kGaps, "Partial deletion"));
    if (HasSetting(kLabels)) {
        if (RowValueIs(kLabelledSites, kSelectedLabels)) {
            // The row held "Not Applicable" while it was locked; that text is cleared so it is not
            // read as a list of labels.
            SetTo(kLabels, "");
            SetEditable(kLabels, true);
        } else {
            SetNotApplicable(kLabels);
            SetEditable(kLabels, false);
        }
    }
    Restore(kRecode);
}

void TAnalysisPrefRows::UpdateGeneticCodeRow() {
    if (!HasSetting(kCodeTable))
        return;
    const std::string type = ValueOf(kSubstType);
    // The table is needed when codons are translated. Coding data analysed as "Nucleotide"
    // therefore has it locked, except in the codon selection analysis.
    SetEditable(kCodeTable,
                type == "Amino acid" || type == "Syn-Nonsynonymous" || FOption == dtdoMLCodonOmega);
}

// Brings the dependent rows in line after a change of the substitution type, the model or the
// substitutions to include. A missing or empty row ends it at once. The rates rules come after the
// second filling of the pack because they ask it about the model.
void TAnalysisPrefRows::ModelCascade(const std::string& AName) {
    const TAnalysisSetting* row = GetSetting(AName);
    if (!row || row->GetValueText().empty())
        return;
    const TUpdatePass pass(FUpdateCount);
    RefreshNameValuesAndDistPack();
    bool modelStep = AName == kModel;
    if (AName == kSubstType) {
        UpdateGeneticCodeRow();
        // A new type can replace the list of models, and the model then has to be examined as if
        // the user had chosen it.
        modelStep = ApplyModelRule();
    }
    if (modelStep) {
        const std::string model = ValueOf(kModel);
        // Opens the ratio for the two modified Nei-Gojobori methods. RatesRefresh, called further
        // down, sets the state of this row again from gdIna in the pack.
        SetEditable(kFixedRatio, model == "Modified Nei-Gojobori method (Proportion)" ||
                                     model == "Modified Nei-Gojobori method (Jukes-Cantor)");
    }
    // ApplyModelRule may have put another model in place since the first filling, and the rates
    // rules must see that one.
    RefreshNameValuesAndDistPack();
    RatesRefresh();
    if (HasSetting(kAssumeClock)) {
        Restore(kAssumeClock);
        ClockRefresh();
    }
}

void TAnalysisPrefRows::SubstitutionsToIncludeRefresh() {
    TAnalysisSetting* row = GetSetting(kSubstInclude);
    if (!row)
        return;
    const std::string type = ValueOf(kSubstType);
    const bool allele = FDistPack.HasDistType(gdAlleleFreqDist);
    TChoices choices;
    if (FOption == dtdoTajimaClockTest) {
        if (type == "Nucleotide")
            choices = {"All", "s: Transitions only", "v: Transversions only",
                       "Use s and v separately"};
        else if (type == "Amino acid") {
            SetNotApplicable(kSubstInclude);
            SetEditable(kSubstInclude, false);
        }
    } else if (IsDistanceOption(FOption) || IsDistanceTreeOption(FOption)) {
        const bool tree = IsDistanceTreeOption(FOption);
        // Distances by the listed methods can be limited to 4-fold or 0-fold degenerate sites,
        // hence the extra choices below.
        const bool degenerate = !SynNonsynWithoutDegenerateSites(FDistPack);
        if (type == "Nucleotide") {
            if (allele)
                choices = AlleleFrequencyChoices();
            else if (ModelSeparatesTransitions(FDistPack)) {
                // With the Kimura model, pairwise distances get these three and "R = s/v". For a
                // tree the ratio is left out, so three choices remain.
                choices = {"d: Transitions + Transversions", "s: Transitions only",
                           "v: Transversions only"};
                if (!tree)
                    choices.push_back("R = s/v");
            } else
                choices = {"All"};
        } else if (type == "Syn-Nonsynonymous") {
            // The list grows by case: a Li-Wu-Luo pairwise distance gets 2 + 2 + 2 = 6 choices,
            // and the same method for a tree gets 4, because the differences are not offered
            // there.
            choices = {"s: Synonymous only", "n: Nonsynonymous only"};
            if (degenerate)
                choices.insert(choices.end(), {"At 4-fold degenerate sites only",
                                               "At 0-fold degenerate sites only"});
            if (!tree && !FDistPack.HasDistType(gdNoOfDiff))
                choices.insert(choices.end(), {"Difference (s - n)", "Difference (n - s)"});
        } else if (type == "Amino acid") {
            choices = allele ? AlleleFrequencyChoices() : TChoices{"All"};
        }
    }
    // No list means that the row stays as it is, which is also the way out for amino acids in the
    // clock test.
    if (choices.empty())
        return;
    // The value goes back to its default only when the choices changed, so a
    // choice the user made in this row is kept.
    const auto* pick = dynamic_cast<const TPickListAnalysisSetting*>(row);
    // Compared before ReplaceChoices runs, because that call can destroy the object behind both
    // pointers. A row that is still plain text counts as changed.
    const bool changed = !pick || pick->GetPickListItems() != choices;
    ReplaceChoices(kSubstInclude, choices);
    if (changed)
        Restore(kSubstInclude);
}

// Follows a choice of rates made in the grid. It keeps a gamma value that is within range, whereas
// RatesRefresh puts the defaults back.
void TAnalysisPrefRows::GammaRowsRule(const std::string& ARates) {
    const bool off = ARates == kUniform || ARates == kInvariant;
    for (const char* name : {kGammaPara, kGammaCats}) {
        SetEditable(name, !off);
        if (off)
            continue;
        // A value outside the range (the row had none) takes the default.
        if (auto* f = dynamic_cast<TFloatAnalysisSetting*>(GetSetting(name))) {
            // The parameter row is created without a value, so on first use it can lie outside its
            // range. It then takes the default, 1 for "Gamma Parameter", or the minimum if the
            // table has no entry.
            if (f->Value() < f->Min() || f->Value() > f->Max()) {
                const auto* d = dynamic_cast<const TFloatAnalysisSetting*>(GetDefaultSetting(name));
                f->SetValue(d && FindRowDefault(name) ? d->Value() : f->Min());
            }
        } else if (auto* i = dynamic_cast<TIntegerAnalysisSetting*>(GetSetting(name))) {
            if (i->Value() < i->Min() || i->Value() > i->Max()) {
                const auto* d =
                    dynamic_cast<const TIntegerAnalysisSetting*>(GetDefaultSetting(name));
                i->SetValue(d && FindRowDefault(name) ? d->Value() : i->Min());
            }
        }
    }
}

void TAnalysisPrefRows::RatesRefresh() {
    const TUpdatePass pass(FUpdateCount);
    // Comes first and brings the list of substitutions in line with the pack; the variance rule
    // closes the method.
    SubstitutionsToIncludeRefresh();

    if (HasSetting(kRates)) {
        // Likelihood analyses with a suitable model get the list with invariant sites; without
        // that, a model that admits gamma rates gets two choices.
        if (IsLikelihoodOption(FOption) && AdmitsInvariantSites(FDistPack)) {
            const bool noUniform =
                FOption == dtdoMLGammRates || FOption == dtdoMLInferSiteBySiteRates;
            ReplaceChoices(kRates, noUniform ? WithoutFirst(FourRateChoices()) : FourRateChoices());
            Restore(kRates);
        } else if (AdmitsGammaRates(FDistPack)) {
            ReplaceChoices(kRates, {kUniform, "Gamma Distributed (G)"});
            Restore(kRates);
        } else {
            ReplaceChoices(kRates, FourRateChoices());
        }
        const std::string rates = ValueOf(kRates);
        // Neither of these choices uses a gamma distribution, so both gamma rows are switched off.
        // An analysis has the parameter or the number of categories, and the call for the absent
        // row does nothing.
        if (rates == kUniform || rates == kInvariant) {
            SetNotApplicable(kGammaPara);
            SetNotApplicable(kGammaCats);
        } else {
            RestoreEditable(kGammaPara);
            RestoreEditable(kGammaCats);
        }
    }

    if (HasSetting(kPattern)) {
        // When the model does not admit different patterns, a single choice is left and the
        // carried position falls back to it.
        if (AdmitsHeterogeneousPatterns(FDistPack)) {
            ReplaceChoices(kPattern, {"Same (Homogeneous)", "Different (Heterogeneous)"});
            Restore(kPattern);
        } else {
            ReplaceChoices(kPattern, {"Same (Homogeneous)"});
        }
    }

    SetEditable(kFixedRatio, FDistPack.HasDistType(gdIna));

    if (HasSetting(kCodonPos)) {
        if (RowValueIs(kSubstType, "Nucleotide")) {
            SetEditable(kCodonPos, true);
            // The text names the four positions whatever is ticked; the actual selection is kept
            // in FCodonPos.
            SetTo(kCodonPos, "1st,2nd,3rd,Non-Coding");
        } else {
            SetTo(kCodonPos, NotApplicableText);
            SetEditable(kCodonPos, false);
        }
    }

    VarianceRefresh();
}

void TAnalysisPrefRows::VarianceRefresh() {
    // The developer variant has its own five sources of variance and must not run into the general
    // rules, which would replace them.
    if (FEnvironment.IsDeveloperMode && FOption == dtdoRelTimeLS) {
        if (!HasSetting(kVarianceMethod))
            return;
        ReplaceChoices(kVarianceMethod,
                       {"None", "Bootstrap", "Rates", "Sampling", "Rates and Sampling"});
        if (RowValueIs(kVarianceMethod, "Bootstrap"))
            RestoreEditable(kBootReps);
        else
            SetNotApplicable(kBootReps);
        return;
    }
    if (!HasSetting(kVarianceMethod) || FOption == dtdoRelTimeML)
        return;
    if (!AdmitsVariance(FDistPack)) {
        SetNotApplicable(kVarianceMethod);
        SetNotApplicable(kBootReps);
        return;
    }
    if (FOption == dtdoSelectionZTest) {
        // The formula needs pairwise distances, so a group or overall average falls back to the
        // bootstrap and opens the number of replications. The method is plain text here and not a
        // choice for the user.
        if (FDistPack.HasDistType(gdPairwise) && HasAnalyticalFormula(FDistPack)) {
            SetTo(kVarianceMethod, "Analytical method");
            SetEditable(kBootReps, false);
        } else {
            SetTo(kVarianceMethod, "Bootstrap method");
            SetEditable(kBootReps, true);
        }
    } else {
        // Just pairwise distances with a known formula get the analytical method; averages are
        // offered none or the bootstrap.
        if (FOption == dtdoPairwiseDist && HasAnalyticalFormula(FDistPack))
            ReplaceChoices(kVarianceMethod, {"None", "Bootstrap method", "Analytical method"});
        else
            ReplaceChoices(kVarianceMethod, {"None", "Bootstrap method"});
        Restore(kVarianceMethod);
    }
    // Neither choice resamples anything, so the number of replications is locked.
    if (RowValueIs(kVarianceMethod, "None") || RowValueIs(kVarianceMethod, "Analytical method"))
        SetEditable(kBootReps, false);
}

void TAnalysisPrefRows::UpdateMPSearchLevelRange() {
    const std::int32_t max = MPSearchLevelMax(ValueOf(kMPMethod));
    // The range is changed in the row and in its default alike, so a restored value is held to the
    // same limit. Going from TBR to Min-Mini lowers the maximum from 5 to 3.
    if (auto* s = dynamic_cast<TIntegerAnalysisSetting*>(GetSetting(kMPSearchLevel)))
        s->SetMax(max);
    for (auto& d : FDefaults)
        if (d->Name() == kMPSearchLevel)
            if (auto* s = dynamic_cast<TIntegerAnalysisSetting*>(d.get()))
                s->SetMax(max);
}

void TAnalysisPrefRows::TreeInferenceRefresh() {
    const TUpdatePass pass(FUpdateCount);
    Restore(kMESearchLevel);
    if (HasSetting(kMPMethod)) {
        const std::string method = ValueOf(kMPMethod);
        // The new range has to be in place before the level is restored below.
        UpdateMPSearchLevelRange();
        // Branch-and-bound is an exact search, so it has neither a search level nor random
        // starting trees. Min-Mini has a level but no such trees, and SPR and TBR have both.
        if (method == kMaxMini) {
            SetNotApplicable(kMPSearchLevel);
            SetNotApplicable(kMPInitialTrees);
        } else if (method == kMinMini) {
            RestoreEditable(kMPSearchLevel);
            SetNotApplicable(kMPInitialTrees);
        } else if (method == kSPR || method == kTBR) {
            RestoreEditable(kMPSearchLevel);
            RestoreEditable(kMPInitialTrees);
        }
        Restore(kMPMaxTrees);
    }
    if (HasSetting(kMLInitialTree)) {
        // The choice goes back to its default first, and the file row is then set to match it. A
        // change of the ML method comes through here too and so resets the initial tree.
        Restore(kMLInitialTree);
        InitialTreeRefresh();
    }
    Restore(kSwapFilter);
}

void TAnalysisPrefRows::InitialTreeRefresh() {
    if (!HasSetting(kInitialTreeFile))
        return;
    if (RowValueIs(kMLInitialTree, kUseTreeFile)) {
        SetTo(kInitialTreeFile, ExistingFileDefault(kInitialTreeFile));
        // In the prototyper the file is picked in the grid.
        SetFlags(kInitialTreeFile, !FEnvironment.IsPrototyper, true);
    } else {
        // The notice replaces an old path, so a file from an earlier choice does not remain in the
        // options.
        SetNotApplicable(kInitialTreeFile);
        SetEditable(kInitialTreeFile, false);
    }
}

void TAnalysisPrefRows::ClockRefresh() {
    Restore(kClockStringency);
    if (HasSetting(kClockStringencyType)) {
        // Without a clock the type has no meaning and is switched off. With one, a user tree keeps
        // it locked but applicable, so it is still counted.
        if (RowValueIs(kAssumeClock, "No"))
            SetEditable(kClockStringencyType, false);
        else if (FOption == dtdoMLComputeUserTreeBLens)
            SetFlags(kClockStringencyType, true, true);
        else
            Restore(kClockStringencyType);
    }
    if (FOption == dtdoRelTimeML) {
        // RelTime by likelihood uses the analytical variance it was created with, so no
        // replications are needed.
        Restore(kVarianceMethod);
        SetNotApplicable(kBootReps);
    }
}

void TAnalysisPrefRows::ThreadsRefresh() {
    FThreadsRestricted = false;
    if (!HasSetting(kThreads))
        return;
    // A single processor leaves nothing to choose, so the row does not apply; the prototyper is
    // exempt and goes on to the other cases.
    if (FEnvironment.NoOfProcessors < 2 && !FEnvironment.IsPrototyper) {
        SetNotApplicable(kThreads);
    } else if (MainWindowState().MultithreadedMLIsRunning()) {
        // Another run is using the threads. The row stays applicable and locked, and CellText
        // shows the reason in place of the value.
        SetFlags(kThreads, true, true);
        FThreadsRestricted = true;
    } else {
        RestoreEditable(kThreads);
    }
}

void TAnalysisPrefRows::BootstrapRowRule() {
    const std::string test = ValueOf(kTestOfPhylogeny);
    const std::string variance = ValueOf(kVarianceMethod);
    const bool relTimeNoBoot = FEnvironment.IsDeveloperMode && FOption == dtdoRelTimeLS &&
                               (variance == "None" || variance == "Rates" ||
                                variance == "Sampling" || variance == "Rates and Sampling");
    // A missing row reads as empty and does not switch anything off. A distance analysis without a
    // test row therefore depends on the variance method alone.
    const bool off =
        test == "None" || variance == "None" || test == "Analytical method" || relTimeNoBoot;
    SetEditable(kBootReps, !off);
    // An analytical variance is not covered by the condition above, so the row is locked again
    // here.
    if (variance == "None" || variance == "Analytical method")
        SetEditable(kBootReps, false);
}

// ---- Changes from the grid ---------------------------------------------------------------

void TAnalysisPrefRows::ChooseItem(std::size_t AIndex, std::int32_t AItem) {
    // An index that does not belong to a pick list is ignored. The rules run right after the
    // choice and can replace rows, so the caller should read the grid's texts again.
    auto* pick = dynamic_cast<TPickListAnalysisSetting*>(&Setting(AIndex));
    if (!pick)
        return;
    pick->SetItemIndex(AItem);
    OnRowValueChanged(AIndex);
}

// Runs no rules, since OnRowValueChanged reacts to no numeric row. Typed text should come through
// SetNumberText, which checks the range.
void TAnalysisPrefRows::SetIntegerValue(std::size_t AIndex, std::int32_t AValue) {
    if (auto* s = dynamic_cast<TIntegerAnalysisSetting*>(&Setting(AIndex)))
        s->SetValue(AValue);
}

void TAnalysisPrefRows::SetFloatValue(std::size_t AIndex, double AValue) {
    if (auto* s = dynamic_cast<TFloatAnalysisSetting*>(&Setting(AIndex)))
        s->SetValue(AValue);
}

void TAnalysisPrefRows::SetTextValue(std::size_t AIndex, const std::string& AValue) {
    if (auto* s = dynamic_cast<TStringAnalysisSetting*>(&Setting(AIndex)))
        s->SetValue(AValue);
}

namespace {

// A plain decimal number: an optional sign, digits and, when decimals are
// allowed, one point followed by digits. Answers the number of decimals, or
// -1 when the text is not such a number.
int DecimalPlaces(std::string_view AText, bool AAllowPoint) {
    std::size_t i = 0;
    if (i < AText.size() && (AText[i] == '-' || AText[i] == '+'))
        ++i;
    std::size_t digits = 0;
    while (i < AText.size() && AText[i] >= '0' && AText[i] <= '9')
        ++i, ++digits;
    int decimals = 0;
    if (AAllowPoint && i < AText.size() && AText[i] == '.') {
        ++i;
        while (i < AText.size() && AText[i] >= '0' && AText[i] <= '9')
            ++i, ++decimals, ++digits;
    }
    // Requires that the whole text was used and that it had a digit: "-0.25" gives 2, "5." gives
    // 0, while "." and "1e3" give -1.
    return i == AText.size() && digits > 0 ? decimals : -1;
}

std::string NumberText(double AValue) {
    char buffer[32];
    // Gives the shortest text that reads back as the same number, so 0.05 appears as "0.05". The
    // longest such text fits in the 32 characters.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, AValue).ptr;
    return std::string(buffer, end);
}

} // namespace

// Empty text means that the number can be taken. The message names the range and quotes what was
// typed, blanks included, although the check itself uses the trimmed text.
std::string TAnalysisPrefRows::NumberProblem(std::size_t AIndex, const std::string& AText) const {
    const TAnalysisSetting& row = Setting(AIndex);
    const std::string text = Trim(AText);
    const std::string refused = "; \"" + AText + "\" was not taken.";
    if (const auto* i = dynamic_cast<const TIntegerAnalysisSetting*>(&row)) {
        const std::string range = "\"" + row.Name() + "\" takes a whole number from " +
                                  std::to_string(i->Min()) + " to " + std::to_string(i->Max());
        // Wider than the row's own type, so a number such as 3000000000 is parsed and then refused
        // by the range and does not overflow.
        std::int64_t value = 0;
        // The parser accepts no plus sign, so one is skipped here. "+-5" would then read as -5;
        // DecimalPlaces refuses it, as it allows one sign.
        const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
        const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
        if (DecimalPlaces(text, false) < 0 || ec != std::errc() ||
            end != text.data() + text.size() || value < i->Min() || value > i->Max())
            return range + refused;
        return {};
    }
    if (const auto* f = dynamic_cast<const TFloatAnalysisSetting*>(&row)) {
        const std::string range = "\"" + row.Name() + "\" takes a number from " +
                                  NumberText(f->Min()) + " to " + NumberText(f->Max()) +
                                  " with at most " + std::to_string(f->Precision()) + " decimals";
        const int decimals = DecimalPlaces(text, true);
        double value = 0;
        const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
        const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
        // The precision counts the decimals as typed: with a precision of 2, "0.125" is refused,
        // and so is "0.500".
        if (decimals < 0 || decimals > f->Precision() || ec != std::errc() ||
            end != text.data() + text.size() || !std::isfinite(value) || value < f->Min() ||
            value > f->Max())
            return range + refused;
        return {};
    }
    return "\"" + row.Name() + "\" takes no number.";
}

bool TAnalysisPrefRows::SetNumberText(std::size_t AIndex, const std::string& AText) {
    if (!NumberProblem(AIndex, AText).empty())
        return false;
    std::string text = Trim(AText);
    // Looking at the first character is valid because NumberProblem has already refused an empty
    // text. The plus sign goes, as it did for the check.
    if (text.front() == '+')
        text.erase(0, 1);
    return Setting(AIndex).SetValueFromText(text);
}

std::string TAnalysisPrefRows::TreeFileProblem(const std::string& ATyped) {
    const std::string path = Trim(ATyped);
    // An empty path is no problem here, which lets the user clear the row; SaveProblem asks for a
    // file later if one is needed.
    if (path.empty())
        return {};
    switch (const TTreeFileState state = TreeFileStateOf(path); state.Kind) {
    case TTreeFileState::Missing:
        return "The tree file \"" + path + "\" does not exist.";
    case TTreeFileState::NotRegular:
        return "\"" + path + "\" is not a tree file: it is not a regular file.";
    case TTreeFileState::Unreadable:
        return "The tree file \"" + path + "\" cannot be read (" + state.Reason + ").";
    case TTreeFileState::Readable:
        break;
    }
    return {};
}

bool TAnalysisPrefRows::SetTreeFileText(std::size_t AIndex, const std::string& ATyped) {
    if (!IsTreeFileRow(AIndex) || !TreeFileProblem(ATyped).empty())
        return false;
    namespace fs = std::filesystem;
    const std::string path = Trim(ATyped);
    std::error_code ec;
    // An absolute path still names the same file if the working folder changes. An empty text is
    // kept empty and not resolved, and if the conversion fails the path is stored as typed.
    const fs::path absolute = path.empty() ? fs::path() : fs::absolute(path, ec);
    SetTextValue(AIndex, ec ? path : absolute.string());
    return true;
}

bool TAnalysisPrefRows::SetUseSelectedLabels() {
    return ChooseLabelledSites(kSelectedLabels);
}

bool TAnalysisPrefRows::SetUseUnlabelledSites() {
    return ChooseLabelledSites("Unlabelled Sites");
}

// Selects by text and goes through ChooseItem, so the labels row follows as it would after a
// choice in the grid. False means that the data has no label rows or that the choice is not in the
// list.
bool TAnalysisPrefRows::ChooseLabelledSites(const std::string& AChoice) {
    const std::int32_t index = FindSettingIndex(kLabelledSites);
    if (index < 0 || !HasSetting(kLabels))
        return false;
    const auto* pick = dynamic_cast<const TPickListAnalysisSetting*>(&Setting(index));
    if (!pick)
        return false;
    const std::vector<std::string> items = pick->GetPickListItems();
    const auto item = std::find(items.begin(), items.end(), AChoice);
    if (item == items.end())
        return false;
    ChooseItem(static_cast<std::size_t>(index),
               static_cast<std::int32_t>(std::distance(items.begin(), item)));
    return true;
}

bool TAnalysisPrefRows::IsNumericRowName(const std::string& AName) {
    const TRowDefault* d = FindRowDefault(AName);
    // The range is the mark of a number: "Select Codon Positions" has a default too, but no range,
    // and answers false.
    return d != nullptr && d->HasRange;
}

bool TAnalysisPrefRows::HasOwnEditor(const std::string& AName) {
    static const TChoices names = {
        kCodonPos,  kLabels, kUserTreeFile, kInitialTreeFile, "Calibrations File (optional)",
        kCodeTable, kThreads};
    return IsNumericRowName(AName) || std::find(names.begin(), names.end(), AName) != names.end();
}

bool TAnalysisPrefRows::IsTreeToUseRow(std::size_t AIndex) const {
    return AIndex < Count() && Setting(AIndex).Name() == kTreeToUse;
}

// Starts in the folder of the known tree file, else in the working folder. An empty text means
// that the working folder could not be had.
std::string TAnalysisPrefRows::TreeFileEditFolder() const {
    const std::string file = ExistingFileDefault(kInitialTreeFile);
    std::error_code ec;
    if (!file.empty())
        return std::filesystem::absolute(file, ec).parent_path().string();
    const std::filesystem::path current = std::filesystem::current_path(ec);
    return ec ? std::string() : current.string();
}

std::vector<std::string> TAnalysisPrefRows::SelectionScopeChoices(bool AHasGroups) {
    if (AHasGroups)
        return {"In Sequence Pairs", "Average within Groups", "Overall Average"};
    return {"In Sequence Pairs", "Overall Average"};
}

const std::vector<std::string>& TAnalysisPrefRows::TestHypothesisChoices() {
    // The two blanks in the second text are part of the value, so a comparison has to repeat them.
    static const TChoices c = {"Neutrality (HA: dN =/= dS)", "Positive selection (HA: dN  > dS)",
                               "Purifying selection (HA: dN < dS)"};
    return c;
}

bool TAnalysisPrefRows::IsTreeFileRow(std::size_t AIndex) const {
    const std::string& name = Setting(AIndex).Name();
    return name == kUserTreeFile || name == kInitialTreeFile;
}

// Finds the first reason not to save and returns it without showing it. AcceptChosenOptions, in
// contrast, shows its message itself and fills the packs.
std::string TAnalysisPrefRows::SaveProblem() const {
    const TAnalysisSetting* codon = GetSetting(kCodonPos);
    if (codon && codon->IsApplicable() &&
        std::none_of(FCodonPos.begin(), FCodonPos.end(), [](bool b) { return b; }))
        return "Please select at least one type of position.";
    const struct {
        const char* Choice;
        const char* File;
    } treeRows[] = {{kTreeToUse, kUserTreeFile}, {kMLInitialTree, kInitialTreeFile}};
    for (const auto& r : treeRows) {
        // A tree source other than a file needs no path, and an analysis without the file row is
        // passed over.
        if (!RowValueIs(r.Choice, kUseTreeFile) || !HasSetting(r.File))
            continue;
        const std::string file = Trim(ValueOf(r.File));
        // A row that was switched off reads "Not Applicable", which must not be taken for the name
        // of a file.
        if (file.empty() || file == NotApplicableText)
            return "You need to specify a Tree file.";
        if (std::string problem = UserTreeFileProblem(file); !problem.empty())
            return problem;
    }
    return {};
}

void TAnalysisPrefRows::OnRowValueChanged(std::size_t AIndex) {
    if (AIndex >= FSettings.size())
        return;
    // Name and value are copied because the rules below can replace the row's object, and a
    // reference into it would then be left hanging.
    const std::string name = Setting(AIndex).Name();
    const std::string value = Setting(AIndex).GetValueText();
    if (name.empty())
        return;
    const TUpdatePass pass(FUpdateCount);
    if (name == kGaps) {
        SetEditable(kCoverage, value == "Partial deletion");
    } else if (name == kRates) {
        GammaRowsRule(value);
    } else if (name == kTestOfPhylogeny || name == kVarianceMethod) {
        BootstrapRowRule();
    } else if (name == kSubstType) {
        // Changes of the type go furthest: the data subset, the genetic code and then the cascade
        // for model, rates and variance.
        DataSubsetRefresh();
        UpdateGeneticCodeRow();
        ModelCascade(kSubstType);
        // The cascade ends with rates rules that can change rows again, so the pack is refilled
        // and those rules are run once more on the new state.
        RefreshNameValuesAndDistPack();
        RatesRefresh();
    } else if (name == kModel || name == kSubstInclude) {
        ModelCascade(name);
        RefreshNameValuesAndDistPack();
        RatesRefresh();
    } else if (name == kMEMethod || name == kMPMethod || name == kMLMethod) {
        TreeInferenceRefresh();
    } else if (name == kMLInitialTree) {
        InitialTreeRefresh();
    } else if (name == kTreeToUse) {
        ScopeTaxaTreeRefresh();
    } else if (name == kLabelledSites) {
        if (value == kSelectedLabels) {
            // Sets just the labels row. DataSubsetRefresh would do the same but would also put the
            // recoding scheme back to its default.
            SetEditable(kLabels, true);
            SetTo(kLabels, "");
        } else {
            SetNotApplicable(kLabels);
            SetEditable(kLabels, false);
        }
    } else if (name == kScope) {
        // The scope decides whether distances are pairwise or averaged. The pack has to learn this
        // first, as the variance rule allows the analytical method for pairwise distances alone.
        RefreshNameValuesAndDistPack();
        VarianceRefresh();
    } else if (name == kAssumeClock) {
        ClockRefresh();
    }
}

} // namespace zelk
