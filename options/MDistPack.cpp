/*
 * Holds the choices of a distance analysis as a small set of TDistType values plus a few numbers,
 * and answers questions about that set. SetupFromSettings resets the pack and fills it from a
 * dialog option and name=value rows, matching row texts against MethodTexts. Getters such as
 * DistModel and DistComponent return the first held value of a fixed list, and the name and
 * citation getters look those results up in text tables. Adding and reading values move the same
 * FCursor. The pack can also be written to and read from a binary stream.
 */
#include "options/MDistPack.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <mutex>
#include <random>
#include <utility>

#include "core/BinaryStreamIO.h"
#include "core/EnumNames.h"
#include "core/MainWindowState.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils.h"

namespace zelk {

namespace {

// A generator seeded from the system's random device, one for the process.
const TRandomSeedSource& SystemSeedSource() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. The reference handed out therefore stays usable after the function returns.
    static const TRandomSeedSource source = [](std::int32_t ABelow) {
        static std::mutex mutex;
        // The engine is seeded once, so later draws continue a single sequence instead of starting
        // a new one per call.
        static std::mt19937 engine{std::random_device{}()};
        // A draw changes the engine's state, so it is taken under the lock. Without it two threads
        // asking for a seed at the same time would race on the engine.
        const std::lock_guard<std::mutex> lock(mutex);
        // The distribution includes both of its ends, hence the minus one: an ABelow of 1000 gives
        // 0 to 999. ABelow must be at least 1, because the distribution requires its lower end not
        // to exceed its upper end.
        return std::uniform_int_distribution<std::int32_t>(0, ABelow - 1)(engine);
    };
    return source;
}

} // namespace

// The port starts with SystemSeedSource as its provider. It is returned by non-const reference and
// lives in a static, so callers all work on the same port.
TPort<const TRandomSeedSource>& RandomSeedSourcePort() {
    static TPort<const TRandomSeedSource> port(&SystemSeedSource);
    return port;
}

// The port is asked on each call and nothing is kept here, so a draw uses whatever source the port
// yields at that moment.
const TRandomSeedSource& RandomSeedSource() {
    return RandomSeedSourcePort().Get();
}

// Gives a number from 0 up to, but not including, ABelow when the system source is in use.
// SetupFromSettings calls it for the Monte Carlo and bootstrap seeds.
std::int32_t RandomSeedBelow(std::int32_t ABelow) {
    return RandomSeedSource()(ABelow);
}

namespace {

using TDistNames = std::initializer_list<std::pair<TDistType, const char*>>;

// The text of t in a table; nullptr when the table has none.
const char* Lookup(TDistNames ATable, TDistType t) {
    // A plain scan from the top, so with a repeated key the first row wins. The tables have a few
    // dozen rows at most, and they need no particular order.
    for (const auto& [key, text] : ATable)
        if (key == t)
            return text;
    // A null result lets callers tell a missing row from an empty text. Checked and Plain differ
    // just in what they make of it.
    return nullptr;
}

// An unknown value in a name or citation table: an exception in developer
// builds, otherwise an information box; the name is then empty.
std::string ReportUnknown(const std::string& APrefix, TDistType t) {
    const std::string tech =
        APrefix + "; The value \"" + EnumToName(t) + "\" : TDistType was not found (missing case?)";
    // Getters that go through Checked, such as Name, SimpleName and MethodCitation, can therefore
    // throw or open a message box although they look like plain reads. Outside developer mode the
    // caller carries on with the empty text.
    if (IsDeveloperMode)
        throw Exception(tech);
    ZelkUI().MessageDlg("",
                        "ZELK has encountered an error in retrieving a citation for your caption.\n"
                        "Please report this to the authors by the bug report form on our webpage.\n"
                        "Technical Info: " +
                            tech,
                        mtInformation, mbOK, 0);
    return {};
}

// A table text; gdNone gives empty and any other missing value is reported.
std::string Checked(TDistNames ATable, TDistType t, const std::string& APrefix) {
    // gdNone is what the searching getters return when the pack holds nothing from their list.
    // That is an ordinary state, for example a codon method without a separate correction, so it
    // must not reach ReportUnknown.
    if (t == gdNone)
        return {};
    const char* text = Lookup(ATable, t);
    return text ? std::string(text) : ReportUnknown(APrefix, t);
}

// A table text, or empty for any value the table lacks.
std::string Plain(TDistNames ATable, TDistType t) {
    // Used where a gap in the table is expected, such as gdAll in ComponentNames. Checked would
    // report such a value as an error.
    const char* text = Lookup(ATable, t);
    return text ? std::string(text) : std::string();
}

// The long names, read through Checked by NameWithoutDistComponent. The array behind a
// namespace-scope constexpr initializer_list lasts for the whole program, so passing a table by
// value copies just a light handle to it.
constexpr TDistNames CorrectionNames = {
    {gdNoOfDiff, "Number of differences"},
    {gdPropDist, "p-distance"},
    {gdPoisson, "Poisson correction"},
    {gdEqualInput, "Equal Input "},
    {gdJones, "JTT matrix-based"},
    {gdJonesPi, "JTT+F freq."},
    {gdWAG, "Whelan And Goldman"},
    {gdWAGPi, "Whelan And Goldman + Freq."},
    {gdLG, "Le And Gascuel"},
    {gdLGPi, "Le And Gascuel + Freq."},
    {gdMtRev24, "General Reversible Mitochondrial"},
    {gdMtRev24Pi, "General Reversible Mitochondrial + Freq."},
    // The chloroplast and reverse-transcriptase models are dialog choices
    // too, so they are named here as in the short table.
    {gdCpRev, "General Reversible Chloroplast"},
    {gdCpRevPi, "General Reversible Chloroplast + Freq."},
    {gdRtRev, "General Reverse Transcriptase"},
    {gdRtRevPi, "General Reverse Transcriptase + Freq."},
    {gdDayhoff, "Dayhoff Matrix"},
    {gdDayhoffPi, "Dayhoff+F."},
    {gdJukesCantor, "Jukes-Cantor"},
    {gdKimura2para, "Kimura 2-parameter"},
    {gdTamura, "Tamura 3-parameter"},
    {gdTamuraNei, "Tamura-Nei"},
    {gdLogDet, "LogDet (Tamura-Kumar)"},
    {gdCML, "Maximum Composite Likelihood"},
    {gdREV, "Data specific"},
    {gdHKY, "Hasegawa-Kishino-Yano"},
    {gdTajimaNei, "Tajima-Nei"},
    {gdLWL, "Li-Wu-Luo"},
    {gdPBL, "Pamilo-Bianchi-Li"},
    {gdComeronKumar, "Kumar"},
    {gdTestRandom, "Test Randomness"},
    {gdGamma, "Gamma"},
    {gdHetero, "Heterogeneous"},
    {gdGlobalPara, "Global Parameters"},
    {gdAlleleFreqDist, "Allele Frequencies"},
};

// SimpleName reads this table. Some rows differ from CorrectionNames, for example gdJonesPi is
// "Jones et al. w/freq." here and "JTT+F freq." there, so a model added to one table needs a row
// in the other as well.
constexpr TDistNames ShortCorrectionNames = {
    {gdNoOfDiff, "Number of differences"},
    {gdPropDist, "p-distance"},
    {gdPoisson, "Poisson correction"},
    {gdEqualInput, "Equal Input"},
    {gdJones, "JTT matrix-based"},
    {gdJonesPi, "Jones et al. w/freq."},
    {gdWAG, "Whelan And Goldman"},
    {gdWAGPi, "Whelan And Goldman + Freq."},
    {gdLG, "Le And Gascuel"},
    {gdLGPi, "Le And Gascuel + Freq."},
    {gdMtRev24, "General Reversible Mitochondrial"},
    {gdMtRev24Pi, "General Reversible Mitochondrial + Freq."},
    {gdCpRev, "General Reversible Chloroplast"},
    {gdCpRevPi, "General Reversible Chloroplast + Freq."},
    {gdRtRev, "General Reverse Transcriptase"},
    {gdRtRevPi, "General Reverse Transcriptase + Freq."},
    {gdDayhoff, "Dayhoff matrix based"},
    {gdDayhoffPi, "Dayhoff w/freq."},
    {gdJukesCantor, "Jukes-Cantor"},
    {gdKimura2para, "Kimura 2-parameter"},
    {gdTamura, "Tamura 3-parameter"},
    {gdTamuraNei, "Tamura-Nei"},
    {gdLogDet, "LogDet (Tamura-Kumar)"},
    {gdCML, "Maximum Composite Likelihood"},
    {gdREV, "Data specific"},
    {gdHKY, "Hasegawa-Kishino-Yano"},
    {gdTajimaNei, "Tajima-Nei"},
    {gdLWL, "Li-Wu-Luo"},
    {gdPBL, "Pamilo-Bianchi-Li"},
    {gdComeronKumar, "Kumar"},
    {gdTestRandom, "Test Randomness"},
    {gdGamma, "Gamma"},
    {gdHetero, "Heterogeneous"},
    {gdGlobalPara, "Global Parameters"},
    {gdAlleleFreqDist, "Allele Frequency Distance"},
};

// Codon method names for NameWithoutDistComponent, looked up with the result of DistModel. The
// lookup uses Plain, so a model without a row gives empty text and no report.
constexpr TDistNames MethodNames = {
    {gdNeiGojobori, "Nei-Gojobori"}, {gdIna, "Modified Nei-Gojobori"}, {gdLWL, "Li-Wu-Luo"},
    {gdPBL, "Pamilo-Bianchi-Li"},    {gdComeronKumar, "Kumar"},        {gdGamma, "Gamma"},
    {gdHetero, "Heterogeneous"},
};

// SimpleName looks up DistModel here, for codon packs and for packs that hold gdREV. It calls
// gdREV "General Time Reversible", whereas the correction tables say "Data specific".
constexpr TDistNames SecondModelNames = {
    {gdNeiGojobori, "Nei-Gojobori"},
    {gdIna, "modified Nei-Gojobori"},
    {gdLWL, "Li-Wu-Luo"},
    {gdPBL, "Pamilo-Bianchi-Li"},
    {gdComeronKumar, "Kumar"},
    {gdGamma, "Gamma"},
    {gdHetero, "Heterogeneous"},
    {gdFelsenstein81, "Felsenstein 1981"},
    {gdHKY, "Hasegawa-Kishino-Yano"},
    {gdREV, "General Time Reversible"},
    {gdTamuraNei, "Tamura-Nei"},
};

// Name appends these texts after the method name. Values such as gdAll and gdNucSeparateTsTv have
// no row, and because the lookup uses Plain they yield empty text instead of a report.
constexpr TDistNames ComponentNames = {
    {gdNucTsOnly, "(transitional substitutions only)"},
    {gdNucTvOnly, "(transversional substitutions only)"},
    {gdNucRatioTsTv, "(transition/transversion)"},
    {gdCommonSites, "(Common valid pairwise sites)"},
    {gdSynOnly, "[synonymous substitutions]"},
    {gdNonsynOnly, "[nonsynonymous substitutions]"},
    {gdRatioSynNonsyn, "[syn/nonsyn ratio]"},
    {gdRatioNonsynSyn, "[nonsyn/syn ratio]"},
    {gdDiffSynNonsyn, "[syn-nonsyn difference]"},
    {gdDiffNonsynSyn, "[nonsyn-syn difference]"},
    {gdNonsyn0Fold, "(nonsynonymous subst. at 0-fold degenerate sites)"},
    {gdSyn4Fold, "(synonymous subst. at 4-fold degenerate sites)"},
    {gdNoOf0FoldSites, "(No. of 0-fold redundant sites)"},
    {gdNoOf4FoldSites, "(No. of 4-fold redundant sites)"},
    {gdExactTest, "(Exact test for positive selection)"},
};

// Literature keys of the caption system's references.
constexpr TDistNames CorrectionKeys = {
    {gdNoOfDiff, "Nei_and_Kumar_2000"},
    {gdPropDist, "Nei_and_Kumar_2000"},
    {gdPoisson, "Zuckerkandl_and_Pauling_1965"},
    {gdEqualInput, "Tajima_and_Nei_1984"},
    {gdJones, "Jones_et_al_1992"},
    {gdJonesPi, "Jones_et_al_1992"},
    {gdWAG, "Whelan_and_Goldman_2001"},
    {gdWAGPi, "Whelan_and_Goldman_2001"},
    {gdLG, "Le_and_Gascuel_2008"},
    {gdLGPi, "Le_and_Gascuel_2008"},
    {gdMtRev24, "Adachi_and_Hasegawa_1996"},
    {gdMtRev24Pi, "Adachi_and_Hasegawa_1996"},
    {gdCpRev, "Adachi_et_al_2000"},
    {gdCpRevPi, "Adachi_et_al_2000"},
    {gdRtRev, "Dimmic_et_al_2002"},
    {gdRtRevPi, "Dimmic_et_al_2002"},
    {gdDayhoff, "Dayhoff_et_al_1978"},
    {gdDayhoffPi, "Dayhoff_et_al_1978"},
    {gdJukesCantor, "Jukes_and_Cantor_1969"},
    {gdKimura2para, "Kimura_1980"},
    {gdTamura, "Tamura_1992"},
    {gdTamuraNei, "Tamura_and_Nei_1993"},
    {gdLogDet, "Tamura_and_Kumar_2002"},
    {gdCML, "Tamura_et_al_2004"},
    {gdREV, "Nei_and_Kumar_2000"},
    {gdHKY, "Hasegawa_et_al_1985"},
    {gdTajimaNei, "Tajima_and_Nei_1984"},
    {gdTestRandom, "Nei_and_Kumar_2000"},
    {gdGamma, "Yang_1994"},
    {gdHetero, "Tamura_and_Kumar_2002"},
    {gdGlobalPara, "Tamura_et_al_2004"},
    {gdAlleleFreqDist, "Nei_and_Kumar_2000"},
};

// Every value that DistModel can find for a gdSynNonSyn pack has a row here. MethodCitation reads
// the table through Checked, so a model added to that list without a key would be reported as
// unknown.
constexpr TDistNames MethodKeys = {
    {gdNeiGojobori, "Nei_and_Gojobori_1986"},
    {gdIna, "Zhang_et_al_1998"},
    {gdLWL, "Li_et_al_1985"},
    {gdPBL, "Pamilo_and_Bianchi_1993"},
    {gdComeronKumar, "Comeron_1995"},
    {gdTamuraNei, "Tamura_and_Nei_1993"},
    {gdFelsenstein81, "Felsenstein_1981"},
    {gdREV, "Nei_and_Kumar_2000"},
    {gdHKY, "Hasegawa_et_al_1985"},
};

// The one key MethodCitation returns for composition distance, disparity index and disparity index
// test, whatever model the pack also holds.
constexpr const char* DisparityKey = "Kumar_and_Gadagkar_2001";

// The dialog's texts and the values each adds, in the last group's order.
const std::vector<std::pair<const char*, std::vector<TDistType>>>& MethodTexts() {
    // Texts are compared exactly, so a change in a dialog text must be repeated here. A row with
    // two values stands for a codon method plus its correction: "Nei-Gojobori method
    // (Jukes-Cantor)" adds gdNeiGojobori, later found by DistModel, and gdJukesCantor, later found
    // by DistCorrection. SetDistComponentFromText searches the same table but accepts just rows
    // with a single component value.
    static const std::vector<std::pair<const char*, std::vector<TDistType>>> table = {
        {"No. of differences", {gdNoOfDiff}},
        {"p-distance", {gdPropDist}},
        {"Jukes-Cantor model", {gdJukesCantor}},
        {"Kimura 2-parameter model", {gdKimura2para}},
        {"Tajima-Nei model", {gdTajimaNei}},
        {"Felsenstein 1981 model", {gdFelsenstein81}},
        {"Tamura 3-parameter model", {gdTamura}},
        {"Tamura-Nei model", {gdTamuraNei}},
        {"Hasegawa-Kishino-Yano model", {gdHKY}},
        {"Maximum Composite Likelihood", {gdCML}},
        {"General Time Reversible model", {gdREV}},
        {"LogDet (Tamura-Kumar)", {gdLogDet}},
        {"Nei-Gojobori method (No. of Differences)", {gdNeiGojobori, gdNoOfDiff}},
        {"Nei-Gojobori method (Proportion)", {gdNeiGojobori, gdPropDist}},
        {"Nei-Gojobori method (Jukes-Cantor)", {gdNeiGojobori, gdJukesCantor}},
        {"Modified Nei-Gojobori method (Proportion)", {gdIna, gdPropDist}},
        {"Modified Nei-Gojobori method (Jukes-Cantor)", {gdIna, gdJukesCantor}},
        {"Li-Wu-Luo method (Kimura 2-para)", {gdLWL}},
        {"Pamilo-Bianchi-Li method (Kimura 2-para)", {gdPBL}},
        {"Kumar method (Kimura 2-para)", {gdComeronKumar}},
        {"Poisson model", {gdPoisson}},
        {"Equal input model", {gdEqualInput}},
        {"Dayhoff model", {gdDayhoff}},
        {"Dayhoff model with Freqs. (+F)", {gdDayhoffPi}},
        {"Jones-Taylor-Thornton (JTT) model", {gdJones}},
        {"JTT with Freqs. (+F) model", {gdJonesPi}},
        {"WAG model", {gdWAG}},
        {"WAG with Freqs. (+F) model", {gdWAGPi}},
        {"LG model", {gdLG}},
        {"LG with Freqs. (+F) model", {gdLGPi}},
        {"General Reversible Mitochondrial (mtREV)", {gdMtRev24}},
        {"mtREV with Freqs. (+F) model", {gdMtRev24Pi}},
        {"General Reversible Chloroplast (cpREV)", {gdCpRev}},
        {"cpREV with Freqs. (+F) model", {gdCpRevPi}},
        {"General Reverse Transcriptase model (rtREV)", {gdRtRev}},
        {"rtREV with Freqs. (+F) model", {gdRtRevPi}},
        {"Allele Frequency Distance", {gdAlleleFreqDist}},
        {"L: No. of Valid Common Sites", {gdCommonSites}},
        {"All", {gdAll}},
        {"s: Transitions only", {gdNucTsOnly}},
        {"v: Transversions only", {gdNucTvOnly}},
        {"Use s and v separately", {gdNucSeparateTsTv}},
        {"R = s/v", {gdNucRatioTsTv}},
        {"s: Synonymous only", {gdSynOnly}},
        {"n: Nonsynonymous only", {gdNonsynOnly}},
        {"S: No. of synonymous sites", {gdNoOfSynSites}},
        {"N: No. of nonsynonymous sites", {gdNoOfNonsynSites}},
        {"Difference (s - n)", {gdDiffSynNonsyn}},
        {"Difference (n - s)", {gdDiffNonsynSyn}},
        {"At 4-fold degenerate sites only", {gdSyn4Fold}},
        {"At 0-fold degenerate sites only", {gdNonsyn0Fold}},
        {"No. of 4-fold degenerate sites", {gdNoOf4FoldSites}},
        {"No. of 0-fold degenerate sites", {gdNoOf0FoldSites}},
        {"Bhattacharya Angular (1946) Distance", {gdBhattacharyaDist}},
        {"Provosti (1975) Distance", {gdProvostiDist}},
        {"Rogers (1972) Distance", {gdRogersDist}},
        {"Nei (1983)", {gdNei1983Dist}},
        {"Kumar-Gadagkar (2001) Distance", {gdKumarGadagkarDist}},
        {"Kumar-Gadagkar (2001) Disparity Index", {gdKumarGadagkarDisparityDist}},
    };
    return table;
}

// "name=value" rows as a lookup (the first "=" separates; the first row of a
// name wins).
} // namespace

TDistPack::TDistPack() = default;

// Emptying the slots and setting the cursor to 0 belong together: AddType writes at the cursor and
// relies on the slots from there on being free. The 1000 replications stay in force unless the
// settings name a resampling method, whose row then replaces them.
void TDistPack::Reset() {
    FDistTypes.fill(gdNone);
    FCursor = 0;
    FGammaParameter = 0.0;
    FBootReps = 1000;
}

// Adds a value unless it is already held, so repeated calls keep a single copy and still return
// true. False means that the value is not in the pack and no slot is left.
bool TDistPack::AddType(TDistType t) {
    // Free slots hold gdNone, so adding gdNone to a pack with room ends here and uses up no slot.
    if (HasDistType(t))
        return true;
    // The cursor equals MaxDistTypes when the last slot has been filled. The check keeps the write
    // below inside the array.
    if (FCursor < 0 || FCursor >= MaxDistTypes)
        return false;
    FDistTypes[static_cast<std::size_t>(FCursor)] = t;
    ++FCursor;
    return true;
}

// Scans all slots regardless of the cursor, so a value is found wherever reading or adding has got
// to. Asked about gdNone, it answers whether a slot is still free.
bool TDistPack::HasDistType(TDistType t) const {
    return std::find(FDistTypes.begin(), FDistTypes.end(), t) != FDistTypes.end();
}

// Swaps AOld for ANew in the same slot, which leaves the cursor and the other slots alone, and
// returns true. When AOld is gdNone or not held, ANew goes through AddType instead and the result
// is false.
bool TDistPack::ReplaceType(TDistType AOld, TDistType ANew) {
    // Without this test a gdNone would match the first free slot. The new value would then be
    // written there without moving the cursor, and the next AddType would overwrite it.
    if (AOld != gdNone) {
        const auto it = std::find(FDistTypes.begin(), FDistTypes.end(), AOld);
        if (it != FDistTypes.end()) {
            *it = ANew;
            return true;
        }
    }
    AddType(ANew);
    return false;
}

// Returns the value at the cursor and steps on. An empty slot or the end of the array gives gdNone
// and leaves the cursor where it is, so further calls keep returning gdNone. AddType moves the
// same cursor, so directly after a Reset and some adds this stands behind the last value and
// returns gdNone.
TDistType TDistPack::NextType() {
    if (FCursor < 0 || FCursor >= MaxDistTypes)
        return gdNone;
    const TDistType t = FDistTypes[static_cast<std::size_t>(FCursor)];
    if (t != gdNone)
        ++FCursor;
    return t;
}

namespace {
TDistType FirstHeld(const TDistPack& APack, std::initializer_list<TDistType> AList) {
    // The order of AList is the priority, not the order in which values were added. With a list of
    // gdNoOfDiff, gdPropDist and a pack that holds both, gdNoOfDiff is returned even if gdPropDist
    // went in first.
    for (const TDistType t : AList)
        if (APack.HasDistType(t))
            return t;
    return gdNone;
}
} // namespace

// A pack can hold two of these, one from the dialog option and one from the "Scope" row. The list
// order settles it: with gdOverallMean from the option and gdPairwise from the scope, the result
// is gdPairwise. Tests such as gdTajimaClockTest are not listed and give gdNone.
TDistType TDistPack::ComputationType() const {
    return FirstHeld(*this,
                     {gdPairwise, gdOverallMean, gdWithinGroupMean, gdBetweenGroupMean,
                      gdNetGroupMean, gdAvgDiversityWithinSubPops, gdAvgDiversityForEntirePop,
                      gdInterPopDiversity, gdPropOfInterPopDiversity});
}

// AddTypeFromText adds gdThreeNuc along with gdSynNonSyn, and along with gdAmino for coding data.
// As gdThreeNuc stands before both in the list, such packs report gdThreeNuc. Code that needs the
// other value must ask HasDistType.
TDistType TDistPack::BasicAnalysisType() const {
    return FirstHeld(*this, {gdOneNuc, gdThreeNuc, gdAmino, gdSynNonSyn});
}

// The basic kind picks the list, because a value can mean different things by kind. For gdOneNuc,
// gdPropDist is the model itself; in a gdSynNonSyn pack it is just the correction used by a method
// such as gdNeiGojobori and is left to DistCorrection. Without a kind the result is gdNone, even
// if a model is held.
TDistType TDistPack::DistModel() const {
    if (HasDistType(gdOneNuc))
        return FirstHeld(*this, {gdNoOfDiff, gdPropDist, gdTestRandom, gdJukesCantor, gdTajimaNei,
                                 gdKimura2para, gdTamura, gdTamuraNei, gdCML, gdLogDet,
                                 gdGlobalPara, gdREV, gdHKY, gdEmbryoWhole, gdEmbryoExpression,
                                 gdEmbryoWtd, gdAlleleFreqDist});
    if (HasDistType(gdSynNonSyn))
        return FirstHeld(*this, {gdNeiGojobori, gdIna, gdLWL, gdPBL, gdComeronKumar, gdTamuraNei,
                                 gdFelsenstein81, gdREV, gdHKY});
    if (HasDistType(gdAmino))
        return FirstHeld(*this,
                         {gdNoOfDiff, gdPropDist, gdPoisson, gdEqualInput, gdTestRandom,
                          gdJones,    gdJonesPi,  gdDayhoff, gdDayhoffPi,  gdWAG,
                          gdWAGPi,    gdLG,       gdLGPi,    gdMtRev24,    gdMtRev24Pi,
                          gdCpRev,    gdCpRevPi,  gdRtRev,   gdRtRevPi,    gdAlleleFreqDist});
    return gdNone;
}

// Nucleotide and amino acid packs have one value that serves as both model and correction. Codon
// packs keep them apart: "Modified Nei-Gojobori method (Proportion)" adds gdIna and gdPropDist, so
// DistModel gives gdIna and this gives gdPropDist. A method such as gdLWL is added without a
// correction, and the result is then gdNone.
TDistType TDistPack::DistCorrection() const {
    if (HasDistType(gdOneNuc) || HasDistType(gdAmino))
        return DistModel();
    if (HasDistType(gdSynNonSyn))
        return FirstHeld(*this, {gdNoOfDiff, gdPropDist, gdJukesCantor, gdKimura2para});
    return gdNone;
}

namespace {
// The components of each basic kind, in the order DistComponent looks for them.
constexpr std::initializer_list<TDistType> AlleleComponents = {gdBhattacharyaDist,
                                                               gdManhattanDist,
                                                               gdProvostiDist,
                                                               gdRogersDist,
                                                               gdNei1983Dist,
                                                               gdKumarGadagkarDist,
                                                               gdKumarGadagkarDisparityDist};
// gdAll comes first, so a pack holding both gdAll and a narrower nucleotide component reports
// gdAll. SetDistComponentFromText therefore replaces the current component and does not simply add
// another.
constexpr std::initializer_list<TDistType> NucComponents = {
    gdAll, gdNucTsOnly, gdNucTvOnly, gdNucRatioTsTv, gdNucSeparateTsTv, gdCommonSites};
constexpr std::initializer_list<TDistType> SynNonsynComponents = {
    gdSynOnly,        gdNonsynOnly,     gdRatioSynNonsyn,  gdRatioNonsynSyn, gdDiffSynNonsyn,
    gdDiffNonsynSyn,  gdNonsyn0Fold,    gdSyn4Fold,        gdNoOfSynSites,   gdNoOfNonsynSites,
    gdNoOf0FoldSites, gdNoOf4FoldSites, gdNeutralEvolTest, gdPosSelTest,     gdPurifySelTest};
constexpr std::initializer_list<TDistType> AminoComponents = {gdCommonSites, gdAll};

// True for a component of whichever kind; the pack's own kind plays no part. A component value
// added to one of the four lists is accepted here without further change.
bool IsComponent(TDistType t) {
    for (const auto& list : {AlleleComponents, NucComponents, SynNonsynComponents, AminoComponents})
        if (std::find(list.begin(), list.end(), t) != list.end())
            return true;
    return false;
}
} // namespace

TDistType TDistPack::DistComponent() const {
    // Asked before the basic kinds because gdAlleleFreqDist is a model in both the nucleotide and
    // the amino acid list of DistModel, so such a pack can hold gdOneNuc or gdAmino too. Tested
    // later, it would get a component from the wrong list.
    if (HasDistType(gdAlleleFreqDist))
        return FirstHeld(*this, AlleleComponents);
    if (HasDistType(gdOneNuc))
        return FirstHeld(*this, NucComponents);
    if (HasDistType(gdSynNonSyn))
        return FirstHeld(*this, SynNonsynComponents);
    if (HasDistType(gdAmino))
        return FirstHeld(*this, AminoComponents);
    return gdNone;
}

// FullDescription uses this to decide on its closing text. Of the four values, SetupFromSettings
// can add bootstrap, analytical or Monte Carlo, and at most one of them per run.
TDistType TDistPack::VarType() const {
    return FirstHeld(*this, {gdBootstrapVar, gdAnalyticalVar, gdJacknifeVar, gdMonteCarloTest});
}

TDistType TDistPack::SelectionTestType() const {
    // Selection tests count just for codon packs. If gdExactTest is held without gdSynNonSyn, the
    // result is gdNone.
    if (!HasDistType(gdSynNonSyn))
        return gdNone;
    return FirstHeld(*this, {gdExactTest, gdZSelectionTest, gdMcdonaldKreitmanTest});
}

bool TDistPack::IsDiffSynNonsynTest() const {
    return HasDistType(gdDiffSynNonsyn) || HasDistType(gdDiffNonsynSyn) ||
           HasDistType(gdZSelectionTest);
}

// Tests run from special to general: the measures that have their own symbol come before the basic
// kinds, since such a pack usually holds a kind as well. Without any of these values the text is
// empty.
std::string TDistPack::Acronym() const {
    if (HasDistType(gdTestRandom))
        return "Test Random";
    if (HasDistType(gdCompositionDistance))
        return "Dc";
    if (HasDistType(gdDisparityIndex) || HasDistType(gdDisparityIndexTest))
        return "ID";
    if (HasDistType(gdOneNuc)) {
        // Other nucleotide components, such as transitions only, share the plain "d" below.
        if (HasDistType(gdNucRatioTsTv))
            return "R";
        if (HasDistType(gdCommonSites))
            return "L";
        return "d";
    }
    if (HasDistType(gdSynNonSyn)) {
        static constexpr std::pair<TDistType, const char*> acronyms[] = {
            {gdSynOnly, "dS"},           {gdNonsynOnly, "dN"},
            {gdRatioSynNonsyn, "dS/dN"}, {gdRatioNonsynSyn, "dN/dS"},
            {gdDiffSynNonsyn, "dS-dN"},  {gdDiffNonsynSyn, "dN-dS"},
            {gdNoOfSynSites, "Lsyn"},    {gdNoOfNonsynSites, "Lnonsyn"},
            {gdNonsyn0Fold, "d0f"},      {gdSyn4Fold, "d4f"},
            {gdNoOf0FoldSites, "L0"},    {gdNoOf4FoldSites, "L4"},
        };
        // The first row whose value is held decides. A pack with gdSynNonSyn and gdDiffNonsynSyn
        // gives "dN-dS"; one with no listed component falls through to "d".
        for (const auto& [t, text] : acronyms)
            if (HasDistType(t))
                return text;
        return "d";
    }
    if (HasDistType(gdAmino))
        return HasDistType(gdCommonSites) ? "L" : "d";
    return {};
}

// Builds kind, model and rate suffix. A pack with gdOneNuc, gdKimura2para and gdGamma gives
// "Nucleotide: Kimura 2-parameter (Gamma)". The composition and disparity measures return a fixed
// text first, and a pack without a basic kind gives an empty one.
std::string TDistPack::NameWithoutDistComponent() const {
    if (HasDistType(gdCompositionDistance))
        return "Composition Distance per site";
    if (HasDistType(gdDisparityIndex))
        return "Disparity Index per site";
    if (HasDistType(gdDisparityIndexTest))
        return "Disparity Index Test";
    // The prefix goes into the technical text of ReportUnknown and tells which getter met the
    // missing value.
    const std::string prefix = "TDistPack.GetNameWithoutDistComponent.DistCorrectionName";
    std::string name;
    if (HasDistType(gdOneNuc)) {
        name = "Nucleotide: " + Checked(CorrectionNames, DistCorrection(), prefix);
    } else if (HasDistType(gdSynNonSyn)) {
        name = "Codon: " + Plain(MethodNames, DistModel());
        const std::string correction = Checked(CorrectionNames, DistCorrection(), prefix);
        // Packs with gdNeiGojobori and gdJukesCantor give "Codon: Nei-Gojobori (Jukes-Cantor)".
        // With gdLWL alone the correction is gdNone, so the brackets are left out and the text is
        // "Codon: Li-Wu-Luo".
        if (!correction.empty())
            name += " (" + correction + ")";
        // Returning here keeps the gamma and heterogeneity suffixes below to the nucleotide and
        // amino acid names.
        return name;
    } else if (HasDistType(gdAmino)) {
        name = "Amino: " + Checked(CorrectionNames, DistCorrection(), prefix);
    } else {
        return {};
    }
    const bool gamma = HasDistType(gdGamma);
    const bool hetero = HasDistType(gdHetero);
    if (gamma && hetero)
        name += " (Gamma,Heterogeneous)";
    else if (gamma)
        name += " (Gamma)";
    else if (hetero)
        name += " (Heterogeneous)";
    return name;
}

std::string TDistPack::Name() const {
    std::string name = NameWithoutDistComponent();
    // Amino acid packs are left out, so their component is not part of the name. Plain is used
    // because a usual component such as gdAll has no text of its own.
    if (HasDistType(gdOneNuc) || HasDistType(gdSynNonSyn))
        name += Concat({" ", Plain(ComponentNames, DistComponent())});
    return name;
}

std::string TDistPack::FullDescription() const {
    std::string text = Name();
    static constexpr std::pair<TDistType, const char*> scopes[] = {
        {gdCompositionDistance, " [Pairwise Composition Distance per site]"},
        {gdDisparityIndex, " [Pairwise Disparity Index per site]"},
        {gdDisparityIndexTest, " [Pairwise Disparity Index Test]"},
        {gdPairwise, " [Pairwise distances]"},
        {gdOverallMean, " [Overall average]"},
        {gdWithinGroupMean, " [Within group average]"},
        {gdBetweenGroupMean, " [Between group average]"},
        {gdNetGroupMean, " [Net between group average]"},
    };
    // Just the first held scope is added. The composition and disparity rows stand before
    // gdPairwise, so a pack that holds both gets the more exact text.
    for (const auto& [t, scope] : scopes)
        if (HasDistType(t)) {
            text += scope;
            break;
        }
    // With 500 replications and seed 42 this reads " (Replications = 500 and random number seed =
    // 42)". It is added for bootstrap and Monte Carlo alone; the analytical method uses neither
    // number.
    const std::string reps = " (Replications = " + std::to_string(FBootReps) + " and" +
                             " random number seed = " + std::to_string(FRandSeed) + ")";
    const TDistType var = VarType();
    if (var == gdBootstrapVar)
        text += " Standard Error estimated by bootstrap method" + reps;
    else if (var == gdMonteCarloTest)
        text += " Monte Carlo Test " + reps;
    return text;
}

std::string TDistPack::SimpleName() const {
    if (HasDistType(gdCompositionDistance))
        return "Composition Distance per site";
    if (HasDistType(gdDisparityIndex))
        return "Disparity Index per site";
    if (HasDistType(gdDisparityIndexTest))
        return "Disparity Index Test";
    // Must come before the test of the basic kind. A nucleotide pack with gdREV gets "General Time
    // Reversible" here, while the short table below would call it "Data specific".
    if (HasDistType(gdREV))
        return Plain(SecondModelNames, DistModel());
    if (HasDistType(gdOneNuc) || HasDistType(gdAmino))
        return Checked(ShortCorrectionNames, DistCorrection(),
                       "TDistPack.GetSimpleName.DistCorrectionName");
    if (HasDistType(gdSynNonSyn))
        return Plain(SecondModelNames, DistModel());
    return {};
}

std::string TDistPack::PatternAssumption() const {
    return HasDistType(gdHetero) ? "heterogeneous" : "homogeneous";
}

// Returns literature keys, not finished citations. A nucleotide pack with gdTamuraNei and gdGamma
// gives "Tamura_and_Nei_1993 (Yang_1994)"; a codon pack with gdNeiGojobori and gdJukesCantor gives
// "Nei_and_Gojobori_1986 (Jukes_and_Cantor_1969)".
std::string TDistPack::MethodCitation() const {
    std::string text;
    if (HasDistType(gdCompositionDistance) || HasDistType(gdDisparityIndex) ||
        HasDistType(gdDisparityIndexTest))
        return DisparityKey;
    const std::string correctionPrefix = "TDistPack.GetMethodCitation.DistCorrectionName";
    if (HasDistType(gdOneNuc) || HasDistType(gdAmino)) {
        text = Checked(CorrectionKeys, DistCorrection(), correctionPrefix);
        const bool gamma = HasDistType(gdGamma);
        const bool hetero = HasDistType(gdHetero);
        const std::string gammaKey = Plain(CorrectionKeys, gdGamma);
        const std::string heteroKey = Plain(CorrectionKeys, gdHetero);
        if (gamma && hetero)
            text += " (" + gammaKey + "," + heteroKey + ")";
        else if (gamma)
            text += " (" + gammaKey + ")";
        else if (hetero)
            text += " (" + heteroKey + ")";
    } else if (HasDistType(gdSynNonSyn)) {
        text = Checked(MethodKeys, DistModel(), "TDistPack.GetMethodCitation.DistModelName");
        const std::string correction = Checked(CorrectionKeys, DistCorrection(), correctionPrefix);
        // Methods that carry no separate correction get their own key without brackets, for
        // example "Li_et_al_1985" for gdLWL.
        if (!correction.empty())
            text += " (" + correction + ")";
    }
    // Callers get the word "None" instead of an empty text, for example for a pack without a basic
    // kind.
    return text.empty() ? "None" : text;
}

// Tries the text as a basic kind, a test hypothesis, a scope and a row of MethodTexts. The result
// tells just whether MethodTexts has the text: "Nucleotide" adds gdOneNuc and still returns false.
// Unknown texts add nothing.
bool TDistPack::AddTypeFromText(const std::string& AText, bool AIsCoding) {
    // Amino acid analysis of coding data starts from codons, so it holds gdThreeNuc beside
    // gdAmino. With AIsCoding false, "Amino acid" adds gdAmino alone.
    if (AText == "Syn-Nonsynonymous" || (AText == "Amino acid" && AIsCoding))
        AddType(gdThreeNuc);
    if (AText == "Nucleotide")
        AddType(gdOneNuc);
    else if (AText == "Syn-Nonsynonymous")
        AddType(gdSynNonSyn);
    else if (AText == "Amino acid")
        AddType(gdAmino);

    if (AText == "Neutrality (HA: dN =/= dS)")
        AddType(gdNeutralEvolTest);
    else if (AText == "Positive selection (HA: dN  > dS)")
        AddType(gdPosSelTest);
    else if (AText == "Purifying selection (HA: dN < dS)")
        AddType(gdPurifySelTest);

    if (AText == "In Sequence Pairs")
        AddType(gdPairwise);
    else if (AText == "Average within Groups")
        AddType(gdWithinGroupMean);
    else if (AText == "Overall Average")
        AddType(gdOverallMean);

    // AText is a std::string, so the comparison is by content and not by pointer. It is exact,
    // including case and spaces.
    for (const auto& [text, types] : MethodTexts())
        if (AText == text) {
            for (const TDistType t : types)
                AddType(t);
            return true;
        }
    return false;
}

// Swaps the current component for the one named by the text. A nucleotide pack holding gdAll and
// given "v: Transversions only" ends with gdNucTvOnly in the slot of gdAll. Without a current
// component the new one is added.
bool TDistPack::SetDistComponentFromText(const std::string& AText) {
    for (const auto& [text, types] : MethodTexts())
        if (AText == text) {
            // Refuses texts that name a model: "p-distance" has one value, but that is no
            // component, and the two-value rows are codon methods. The pack is unchanged in that
            // case.
            if (types.size() != 1 || !IsComponent(types.front()))
                return false;
            ReplaceType(DistComponent(), types.front());
            return true;
        }
    return false;
}

// Turns each setting into its name=value text and hands over to the overload below, so both ways
// in follow the same rules.
void TDistPack::SetupFromSettings(TDistTreeDlgOption AOption, const TAnalysisSettingList& ASettings,
                                  bool AIsCoding) {
    std::vector<std::string> rows;
    rows.reserve(ASettings.size());
    for (const auto& s : ASettings)
        rows.push_back(s->GetNameValuePair());
    SetupFromSettings(AOption, rows, AIsCoding);
}

// Rebuilds the pack from scratch. The order of the steps matters where a later one asks what an
// earlier one added: the gdIna ratio needs the "Model/Method" row, and the gamma check needs the
// rates row. An exception from the gamma check leaves the pack reset and partly filled.
void TDistPack::SetupFromSettings(TDistTreeDlgOption AOption,
                                  const std::vector<std::string>& ASettings, bool AIsCoding) {
    Reset();
    const std::map<TDistTreeDlgOption, TDistType> computations = {
        {dtdoPairwiseDist, gdPairwise},
        {dtdoOverallMean, gdOverallMean},
        {dtdoWithinGroupMean, gdWithinGroupMean},
        {dtdoBetweenGroupMean, gdBetweenGroupMean},
        {dtdoNetGroupMean, gdNetGroupMean},
        {dtdoAvgDiversityWithinSubPops, gdAvgDiversityWithinSubPops},
        {dtdoAvgDiversityForEntirePop, gdAvgDiversityForEntirePop},
        {dtdoInterPopDiversity, gdInterPopDiversity},
        {dtdoPropOfInterPopDiversity, gdPropOfInterPopDiversity},
        {dtdoSelectionExactTest, gdExactTest},
        {dtdoSelectionZTest, gdZSelectionTest},
        {dtdoTajimaNeutralityTest, gdTajimaNeutralityTest},
        {dtdoTajimaClockTest, gdTajimaClockTest},
        {dtdoCompositionDistance, gdCompositionDistance},
        {dtdoDisparityIndex, gdDisparityIndex},
        {dtdoDisparityIndexTest, gdDisparityIndexTest},
        {dtdoMCLComputePattern, gdMCLComputePattern},
        {dtdoMCLTsTvBias, gdMCLTsTvBias},
    };
    // An option without an entry adds nothing; the "Scope" row may still supply the computation
    // type.
    if (const auto it = computations.find(AOption); it != computations.end())
        AddType(it->second);

    const auto rows = NameValueRows(ASettings);
    // Returns a pointer into rows, or nullptr when the name is absent. The pointers stay valid for
    // the rest of the method because rows is const and outlives them.
    const auto row = [&rows](const char* AName) -> const std::string* {
        const auto it = rows.find(AName);
        return it == rows.end() ? nullptr : &it->second;
    };
    const auto addFromRow = [&](const char* AName) {
        if (const std::string* v = row(AName))
            AddTypeFromText(*v, AIsCoding);
    };
    // A missing row and an unreadable number both come out as -1, so the callers below need no
    // separate test. The lambda for floating-point rows does the same with -1.0.
    const auto intRow = [&](const char* AName) {
        const std::string* v = row(AName);
        return v ? StrToIntWithDefault(*v, -1) : -1;
    };
    const auto floatRow = [&](const char* AName) {
        const std::string* v = row(AName);
        return v ? StrToFloatWithDefault(*v, -1.0) : -1.0;
    };

    addFromRow("Scope");
    addFromRow("Test Hypothesis (HA: alternative)");
    // gdNoOfDiff heads the nucleotide and amino acid lists in DistModel and the codon list in
    // DistCorrection. These measures are therefore reported with the number of differences even if
    // the "Model/Method" row adds another model.
    if (HasDistType(gdCompositionDistance) || HasDistType(gdDisparityIndex) ||
        HasDistType(gdDisparityIndexTest))
        AddType(gdNoOfDiff);
    addFromRow("Substitutions Type");
    addFromRow("Model/Method");
    addFromRow("Substitutions to Include");

    // Can be asked only now, as gdIna comes from the "Model/Method" row read above.
    if (HasDistType(gdIna))
        FInaRValue = floatRow("Fixed Transition/Transversion Ratio");
    if (const std::string* rates = row("Rates among Sites")) {
        if (*rates == "Gamma Distributed (G)" ||
            *rates == "Gamma Distributed With Invariant Sites (G+I)")
            AddType(gdGamma);
        if (*rates == "Has Invariant Sites (I)" ||
            *rates == "Gamma Distributed With Invariant Sites (G+I)")
            AddType(gdInvar);
        FGammaParameter = floatRow("Gamma Parameter");
        FNoOfGammaCategories = intRow("No of Discrete Gamma Categories");
        // Gamma rates need a shape; an unreadable or non-positive one would
        // reach the estimators as a number they use silently.
        const std::string* text = row("Gamma Parameter");
        // A shape of "2.5" passes; "0", a negative number or a text that is no number throws, with
        // the original text in the message. A missing row or NotApplicableText is let through. The
        // finite test is needed because infinity is above 0.
        if (HasDistType(gdGamma) && text != nullptr && *text != NotApplicableText &&
            !(std::isfinite(FGammaParameter) && FGammaParameter > 0.0)) {
            throw Exception("The \"Gamma Parameter\" must be a number above 0, not \"" + *text +
                                "\".",
                            HC_Unexpected_Error);
        }
    }
    if (const std::string* pattern = row("Pattern among Lineages");
        pattern && *pattern == "Different (Heterogeneous)")
        AddType(gdHetero);

    const std::string* variance = row("Variance Estimation Method");
    // Monte Carlo is recognised by its replication row, and just when there is no variance row. A
    // variance row with another text leaves all three branches unused, and the 1000 replications
    // set by Reset remain.
    if (!variance && row("No. of Monte Carlo Replications")) {
        AddType(gdMonteCarloTest);
        FBootReps = intRow("No. of Monte Carlo Replications");
        // Draws a seed from 0 to 999; the bootstrap branch draws from 0 to 99. The seed is kept in
        // the pack so that FullDescription can report it and WriteToStream can store it.
        FRandSeed = RandomSeedBelow(1000);
    } else if (variance && *variance == "Bootstrap method") {
        AddType(gdBootstrapVar);
        FBootReps = intRow("No. of Bootstrap Replications");
        FRandSeed = RandomSeedBelow(100);
    } else if (variance && *variance == "Analytical method") {
        AddType(gdAnalyticalVar);
    }

    const std::string* code = row("Genetic Code Table");
    // The settings win when they name a code table. With no row, or with NotApplicableText, the
    // table currently chosen in the main window is used.
    FGeneticCode = code && *code != NotApplicableText ? *code : MainWindowState().CodeTableName();
}

// Copies the cursor along with the slots, so the copy adds and reads from the same place as the
// source. A field added to the class has to be added here as well to be carried over.
void TDistPack::Assign(const TDistPack& ASource) {
    FDistTypes = ASource.FDistTypes;
    FGammaParameter = ASource.FGammaParameter;
    FNoOfGammaCategories = ASource.FNoOfGammaCategories;
    FInaRValue = ASource.FInaRValue;
    FBootReps = ASource.FBootReps;
    FRandSeed = ASource.FRandSeed;
    FCursor = ASource.FCursor;
    FGeneticCode = ASource.FGeneticCode;
}

// Writes the layout that ReadFromStream expects: version, one byte per slot, two doubles, then
// three 32-bit integers. The order, sizes and number of slots must change in both methods
// together.
void TDistPack::WriteToStream(std::ostream& AStream) const {
    WriteInt32(AStream, 1);
    std::string bytes(FDistTypes.size(), '\0');
    // Free slots are written too, which keeps the block at a fixed length. The bytes are the
    // numeric values of TDistType, so renumbering the enumeration would change the meaning of data
    // already stored.
    for (std::size_t i = 0; i < FDistTypes.size(); ++i)
        bytes[i] = static_cast<char>(FDistTypes[i]);
    WriteBytes(AStream, bytes);
    WriteDouble(AStream, FGammaParameter);
    WriteDouble(AStream, FInaRValue);
    WriteInt32(AStream, FBootReps);
    WriteInt32(AStream, FRandSeed);
    WriteInt32(AStream, FCursor);
}

// Reads everything into locals and checks it before touching a field. On false the pack is as it
// was, though the stream may have advanced.
bool TDistPack::ReadFromStream(std::istream& AStream) {
    try {
        TBinaryReader reader(AStream, "distance options");
        reader.ReadInt32(); // layout version
        const std::string bytes = reader.ReadBytes(MaxDistTypes);
        std::array<TDistType, MaxDistTypes> types{};
        for (std::size_t i = 0; i < types.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(bytes[i]);
            // A byte that is no TDistType is damage, not an option.
            if (b > static_cast<std::uint8_t>(gdMCLTsTvBias))
                return false;
            types[i] = static_cast<TDistType>(b);
        }
        const double gamma = reader.ReadDouble();
        const double ina = reader.ReadDouble();
        const std::int32_t reps = reader.ReadInt32();
        const std::int32_t seed = reader.ReadInt32();
        const std::int32_t cursor = reader.ReadInt32();
        // A cursor equal to MaxDistTypes is valid, since that is how a full pack looks.
        if (cursor < 0 || cursor > MaxDistTypes)
            return false;
        // With gamma rates a shape that is not a finite number of 0 or more
        // (0: no rate variation) is damage too.
        const bool hasGamma = std::find(types.begin(), types.end(), gdGamma) != types.end();
        // Without gdGamma the shape is not checked, because SetupFromSettings stores -1 when rates
        // are given but the shape is missing or unreadable.
        if (hasGamma && !(std::isfinite(gamma) && gamma >= 0.0))
            return false;
        FDistTypes = types;
        FGammaParameter = gamma;
        FInaRValue = ina;
        FBootReps = reps;
        FRandSeed = seed;
        FCursor = cursor;
        return true;
    } catch (const Exception&) {
        // Reading errors raised as Exception become a plain false for the caller. Exceptions of
        // unrelated types pass through.
        return false;
    }
}

// Returns a heading, the comment if there is one, and then key=value lines. It runs the name and
// citation getters, so a value missing from their tables is reported from here as well.
std::vector<std::string> TDistPack::GetDebugStrings(const std::string& AName,
                                                    const std::string& AComment) const {
    std::vector<std::string> lines{"TDistPack=" + AName};
    if (!AComment.empty())
        lines.push_back(AComment);
    const auto add = [&lines](const std::string& AKey, const std::string& AValue) {
        lines.push_back(AKey + "=" + AValue);
    };
    const auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
    add("BootReps", std::to_string(FBootReps));
    add("RandSeed", std::to_string(FRandSeed));
    add("NoOfGammaCategories", std::to_string(FNoOfGammaCategories));
    add("Acronym", Acronym());
    add("Name", Name());
    add("NameWithoutDistComponent", NameWithoutDistComponent());
    add("SimpleName", SimpleName());
    add("FullDescription", FullDescription());
    add("MethodCitation", MethodCitation());
    add("PatternAssumption", PatternAssumption());
    add("GeneticCode", GeneticCode());
    add("GammaParameter", FloatToStrShortest(FGammaParameter));
    add("InaRValue", FloatToStrShortest(FInaRValue));
    add("IsValid", flag(IsValid()));
    add("ComputeGammaParameter", flag(ComputeGammaParameter()));
    add("ComputeInvarParameter", flag(ComputeInvarParameter()));
    add("ComputationType", EnumToName(ComputationType()));
    add("DistModel", EnumToName(DistModel()));
    add("DistCorrection", EnumToName(DistCorrection()));
    add("DistComponent", EnumToName(DistComponent()));
    add("VarType", EnumToName(VarType()));
    add("SelectionTestType", EnumToName(SelectionTestType()));
    add("BasicAnalysisType", EnumToName(BasicAnalysisType()));
    // Lists just the occupied slots but keeps their real index, so a gap in the numbers shows an
    // empty slot.
    for (std::size_t i = 0; i < FDistTypes.size(); ++i)
        if (FDistTypes[i] != gdNone)
            lines.push_back("DistType[" + std::to_string(i) + "]=" + EnumToName(FDistTypes[i]));
    return lines;
}

// Unlisted options, gdPairwise's dtdoPairwiseDist and dtdoOverallMean among them, give false. A
// new option that works on groups has to be added to this list.
bool IsGroupOption(TDistTreeDlgOption AOption) {
    switch (AOption) {
    case dtdoWithinGroupMean:
    case dtdoBetweenGroupMean:
    case dtdoNetGroupMean:
    case dtdoAvgDiversityWithinSubPops:
    case dtdoAvgDiversityForEntirePop:
    case dtdoInterPopDiversity:
    case dtdoPropOfInterPopDiversity:
    case dtdoSelectionZGpTest:
        return true;
    default:
        return false;
    }
}

// An option that is not listed gets 2, the least for which a pair exists. A new tree or test
// option that needs more must be added to one of the lists above the default.
std::int32_t MinNoOfTaxa(TDistTreeDlgOption AOption) {
    switch (AOption) {
    case dtdoMPTree:
    case dtdoMPComputeUserTreeBLens:
        return 4;
    case dtdoTajimaNeutralityTest:
    case dtdoTajimaClockTest:
    case dtdoMLClockTest:
    case dtdoMLClockTestLocal:
    case dtdoMLModelTest:
    case dtdoMCLComputePattern:
    case dtdoMCLTsTvBias:
    case dtdoNJTree:
    case dtdoMETree:
    case dtdoUPGMATree:
    case dtdoMLTree:
    case dtdoOLSInteriorBranchTest:
    case dtdoMPInferAncSeq:
    case dtdoMLInferAncSeq:
    case dtdoMPPredictLivingSeq:
    case dtdoMLPredictLivingSeq:
    case dtdoMLComputePattern:
    case dtdoMLInferSiteBySiteRates:
    case dtdoMLCodonOmega:
    case dtdoOLSComputeUserTreeBLens:
    case dtdoMLComputeUserTreeBLens:
    case dtdoRelTimeML:
    case dtdoQuorix:
    case dtdoMPInferAncSeqMyVox:
    case dtdoMLInferAncSeqMyVox:
        return 3;
    default:
        return 2;
    }
}

// Takes a snapshot as plain values, so later changes to the pack do not show in it. Types keeps
// the slot order and leaves out free slots, so its positions need not match slot numbers.
TDistPackValues DistPackValues(const TDistPack& APack) {
    TDistPackValues values;
    for (std::int32_t k = 0; k < TDistPack::MaxDistTypes; ++k)
        if (APack.DistType(k) != gdNone)
            values.Types.push_back(APack.DistType(k));
    values.ComputationType = APack.ComputationType();
    values.DistModel = APack.DistModel();
    values.DistCorrection = APack.DistCorrection();
    values.DistComponent = APack.DistComponent();
    values.VarType = APack.VarType();
    values.BootReps = APack.BootReps();
    values.RandSeed = APack.RandSeed();
    values.GammaParameter = APack.GammaParameter();
    values.InaRValue = APack.InaRValue();
    return values;
}

// ---- Published properties ----------------------------------------------------------------

namespace {

using TDistPackProperty = TPropertyEntry<TDistPack>;
using V = TPropertyValue;

// Ties a property name to the getter that computes it. The lambdas capture nothing and receive the
// pack as an argument, so one constant table serves all packs. A new property needs just a row
// here, and its value is worked out anew on each read.
constexpr TDistPackProperty DistPackProperties[] = {
    {"IsValid", [](const TDistPack& p) { return V::FromBoolean(p.IsValid()); }},
    {"Acronym", [](const TDistPack& p) { return V::FromText(p.Acronym()); }},
    {"Name", [](const TDistPack& p) { return V::FromText(p.Name()); }},
    {"NameWithoutDistComponent",
     [](const TDistPack& p) { return V::FromText(p.NameWithoutDistComponent()); }},
    {"SimpleName", [](const TDistPack& p) { return V::FromText(p.SimpleName()); }},
    {"FullDescription", [](const TDistPack& p) { return V::FromText(p.FullDescription()); }},
    {"MethodCitation", [](const TDistPack& p) { return V::FromText(p.MethodCitation()); }},
    {"PatternAssumption", [](const TDistPack& p) { return V::FromText(p.PatternAssumption()); }},
    {"BootReps", [](const TDistPack& p) { return V::FromInteger(p.BootReps()); }},
    {"RandSeed", [](const TDistPack& p) { return V::FromInteger(p.RandSeed()); }},
    {"ComputeGammaParameter",
     [](const TDistPack& p) { return V::FromBoolean(p.ComputeGammaParameter()); }},
    {"ComputeInvarParameter",
     [](const TDistPack& p) { return V::FromBoolean(p.ComputeInvarParameter()); }},
    {"NoOfGammaCategories",
     [](const TDistPack& p) { return V::FromInteger(p.NoOfGammaCategories()); }},
    {"GammaParameter", [](const TDistPack& p) { return V::FromFloat(p.GammaParameter()); }},
    {"InaRValue", [](const TDistPack& p) { return V::FromFloat(p.InaRValue()); }},
    {"GeneticCode", [](const TDistPack& p) { return V::FromText(p.GeneticCode()); }},
    {"ComputationType", [](const TDistPack& p) { return V::FromEnum(p.ComputationType()); }},
    {"DistModel", [](const TDistPack& p) { return V::FromEnum(p.DistModel()); }},
    {"DistCorrection", [](const TDistPack& p) { return V::FromEnum(p.DistCorrection()); }},
    {"DistComponent", [](const TDistPack& p) { return V::FromEnum(p.DistComponent()); }},
    {"VarType", [](const TDistPack& p) { return V::FromEnum(p.VarType()); }},
    {"SelectionTestType", [](const TDistPack& p) { return V::FromEnum(p.SelectionTestType()); }},
    {"BasicAnalysisType", [](const TDistPack& p) { return V::FromEnum(p.BasicAnalysisType()); }},
};

} // namespace

// Passes the pack, the table and the name to the shared lookup. Reading a text property runs its
// getter, so it can report a missing table value just as a direct call would.
std::optional<TPropertyValue> TDistPack::ReadProperty(std::string_view AName) const {
    return ReadPropertyFrom<TDistPack>(*this, DistPackProperties, AName);
}

} // namespace zelk
