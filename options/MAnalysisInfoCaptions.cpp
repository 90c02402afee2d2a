// The computed properties of an analysis-information object that captions
// and legends use, its gene-duplication record, and the Quorix target.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

#include "core/MainWindowState.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MQuorixDist.h"
#include "divtime/MCalibrationData.h"
#include "options/MAnalysisInfo.h"
#include "options/MGeneDupsInfo.h"
#include "options/MProcessPack.h"

namespace zelk {

namespace {

// A rooted timetree of 46 vertebrates, branch lengths in millions of years.
constexpr const char* builtInSpeciesTree =
    "(((((((((((((((((Homo_sapiens:6.4,Pan_troglodytes:6.4):2.2,Gorilla_gorilla:8.6):6.6,"
    "Pongo_abelii:15.2):5.1,Nomascus_leucogenys:20.3):8.7,(Macaca_mulatta:10,Papio_anubis:10):"
    "19):14,Callithrix_jacchus:43):31,(Microcebus_murinus:59,Otolemur_garnettii:59):15)"
    "Primates:6,Tupaia_belangeri:80):10,(((((Mus_musculus:21,Rattus_norvegicus:21):49,"
    "Dipodomys_ordii:70):5,Spermophilus_tridecemlineatus:75):3,Cavia_porcellus:78):4,"
    "(Oryctolagus_cuniculus:48,Ochotona_princeps:48):34):8):6,(((((Bos_taurus:62,Sus_scrofa:62)"
    ":2,Vicugna_pacos:64):14,(Equus_caballus:76,(Canis_familiaris:55,Felis_catus:55):21):2):4,"
    "(Myotis_lucifugus:62,Pteropus_vampyrus:62):20):3,(Erinaceus_europaeus:66,Sorex_araneus:66)"
    ":19):11):8,(((Loxodonta_africana:62,Procavia_capensis:62):8,Echinops_telfairi:70):30,"
    "(Dasypus_novemcinctus:65,Choloepus_hoffmanni:65):35):4):56,(Monodelphis_domestica:82,"
    "Macropus_eugenii:82):78):20,Ornithorhynchus_anatinus:180)Mammals:132,((Gallus_gallus:98,"
    "Taeniopygia_guttata:98):182,Anolis_carolinensis:280):32):40,Xenopus_tropicalis:352):83,"
    "((((Takifugu_rubripes:33,Tetraodon_nigroviridis:33):77,Gasterosteus_aculeatus:110):10,"
    "Oryzias_latipes:120):110,Danio_rerio:230):205):173,Petromyzon_marinus:608);";

// Prints up to 15 significant digits and drops trailing zeros, so 2.0 becomes "2" and 0.1 stays
// "0.1" instead of showing its binary rounding error. The longest result, with sign, point and
// exponent, is far shorter than the 64-byte buffer.
std::string GeneralFloat(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace

// The answer comes from the currently active data and not from a field of this object, so it can
// change between calls when the active data changes. CodonPositions depends on it.
bool TAnalysisInfo::IsCoding() const {
    return ActiveData().IsCodingData();
}

// An analysis with no calibration object reports zero, so callers need no null check before
// asking.
std::int32_t TAnalysisInfo::NumCalibrations() const {
    return MyCalibrations ? MyCalibrations->Count() : 0;
}

// The distance options take precedence: when both packs are present, the process pack is not
// consulted. With neither pack there is no basis for an answer and the call throws, which also
// applies to a lookup of the "isAminoAcid" property.
bool TAnalysisInfo::isAminoAcid() const {
    if (MyDistPack)
        return MyDistPack->HasDistType(gdAmino);
    if (MyProcessPack)
        return MyProcessPack->IsAminoAcidData();
    throw Exception("AnalysisInfo is missing packs");
}

bool TAnalysisInfo::IsPairwiseStyleAnalysis() const {
    const TDistTreeDlgOption o = MyUsrOperation;
    // The first three tests are inclusive ranges over the enumeration, so they rely on the order
    // in which TDistTreeDlgOption declares its values. Moving or inserting an enumerator inside a
    // range changes the result here without a compile error. Operations outside the ranges are
    // listed one by one.
    return (o >= dtdoPairwiseDist && o <= dtdoNetGroupMean) ||
           (o >= dtdoAvgDiversityWithinSubPops && o <= dtdoTajimaClockTest) ||
           (o >= dtdoCompositionDistance && o <= dtdoMCLTsTvBias) || o == dtdoNJTree ||
           o == dtdoMETree || o == dtdoUPGMATree || o == dtdoOLSInteriorBranchTest ||
           o == dtdoOLSComputeUserTreeBLens || o == dtdoQuorix;
}

// Builds a label such as "1st+2nd+Noncoding" from the site-subset flags, in a fixed order that
// does not depend on how the flags were set. For data that is not coding the result is empty even
// if position flags are set.
std::string TAnalysisInfo::CodonPositions() const {
    if (!IsCoding())
        return {};
    std::string text;
    // The separator goes in front of a word only when something is already there, so a single
    // selected position gives "3rd" with no stray plus sign.
    const auto add = [&text](const char* word) {
        if (!text.empty())
            text += "+";
        text += word;
    };
    if (MySubsetOpt.Contains(dsoUse1stPos))
        add("1st");
    if (MySubsetOpt.Contains(dsoUse2ndPos))
        add("2nd");
    if (MySubsetOpt.Contains(dsoUse3rdPos))
        add("3rd");
    if (MySubsetOpt.Contains(dsoUseNonCod))
        add("Noncoding");
    return text;
}

// Picks a title in two stages: quantities that count sites have their own fixed titles, and
// everything else is titled by the scope of the computation. An empty string means there are no
// distance options or no title fits.
std::string TAnalysisInfo::DistComputationTypeTitleCaption() const {
    if (!MyDistPack)
        return {};
    const TDistPack& p = *MyDistPack;
    // The site-count checks must come before the table lookup. Such a pack can also carry a scope
    // like gdPairwise, and the lookup would then call site counts "Evolutionary Divergence".
    if (p.HasDistType(gdCommonSites))
        return "Numbers of Common Sites used";
    if (p.HasDistType(gdNoOfSynSites))
        return "Estimates of the numbers of Synonymous Sites";
    if (p.HasDistType(gdNoOfNonsynSites))
        return "Estimates of the Numbers of Nonsynonymous Sites";
    if (p.HasDistType(gdNoOf0FoldSites))
        return "Estimates of the Numbers of Zerofold Degenerate Sites";
    if (p.HasDistType(gdNoOf4FoldSites))
        return "Estimates of the Numbers of Fourfold Degenerate Sites";
    // Codon data translated to amino acids can have both types set. Requiring gdAmino to be absent
    // keeps the "Codon-based" wording for distances computed on the codons themselves.
    const bool codon = p.HasDistType(gdThreeNuc) && !p.HasDistType(gdAmino);
    // Each row pairs one scope with its plain and codon wording, so a new scope needs both texts.
    // For example, gdOverallMean with codon true yields "Estimates of Average Codon-based
    // Evolutionary Divergence over all Sequence Pairs".
    static const struct {
        TDistType Type;
        const char* Plain;
        const char* Codon;
    } titles[] = {
        {gdPairwise, "Estimates of Evolutionary Divergence between Sequences",
         "Estimates of Codon-based Evolutionary Divergence between Sequences"},
        {gdOverallMean, "Estimates of Average Evolutionary Divergence over all Sequence Pairs",
         "Estimates of Average Codon-based Evolutionary Divergence over all Sequence Pairs"},
        {gdWithinGroupMean,
         "Estimates of Average Evolutionary Divergence over Sequence Pairs within Groups",
         "Estimates of Average Codon-based Evolutionary Divergence over Sequence Pairs within "
         "Groups"},
        {gdBetweenGroupMean,
         "Estimates of Evolutionary Divergence over Sequence Pairs between Groups",
         "Estimates of Codon-based Evolutionary Divergence over Sequence Pairs between Groups"},
        {gdNetGroupMean, "Estimates of Net Evolutionary Divergence between Groups of Sequences",
         "Estimates of Codon-based Net Evolutionary Divergence between Groups of Sequences"},
        {gdAvgDiversityWithinSubPops,
         "Estimates of the Mean Evolutionary Diversity within Subpopulations",
         "Estimates of Mean Codon-based Evolutionary Diversity within Subpopulations"},
        {gdAvgDiversityForEntirePop,
         "Estimate of the Mean Evolutionary Diversity for the Entire Population",
         "Estimate of the Mean Codon-based Evolutionary Diversity for the Entire Population"},
        {gdInterPopDiversity, "Estimates of the Mean Interpopulational Evolutionary Diversity",
         "Estimates of Mean Codon-based Interpopulational Evolutionary Diversity"},
        {gdPropOfInterPopDiversity, "Estimate of the Coefficient of Evolutionary Differentiation",
         "Estimate of Codon-based Coefficient of Evolutionary Differentiation"},
    };
    const TDistType type = p.ComputationType();
    for (const auto& t : titles)
        if (t.Type == type)
            return codon ? t.Codon : t.Plain;
    // A computation type with no row gives an empty title, not an error.
    return {};
}

// Gives the scope as a lower-case phrase that can sit inside a sentence. It switches on the same
// computation types as the title table but makes no codon distinction and no exception for site
// counts, so a new scope has to be added in both places.
std::string TAnalysisInfo::DistComputationTypeShortCaption() const {
    if (!MyDistPack)
        return {};
    switch (MyDistPack->ComputationType()) {
    case gdPairwise:
        return "between sequences";
    case gdOverallMean:
        return "averaging over all sequence pairs";
    case gdWithinGroupMean:
        return "averaging over all sequence pairs within each group";
    case gdBetweenGroupMean:
        return "averaging over all sequence pairs between groups";
    case gdNetGroupMean:
        return "estimation of net average between groups of sequences";
    case gdAvgDiversityWithinSubPops:
        return "mean diversity calculations within subpopulations";
    case gdAvgDiversityForEntirePop:
        return "mean diversity calculations for the entire population";
    case gdInterPopDiversity:
        return "mean interpopulational diversity calculations";
    case gdPropOfInterPopDiversity:
        return "estimation of coefficient of evolutionary differentiation";
    default:
        return {};
    }
}

// Names the unit of the distance values. The data type is tested first, in the order nucleotide,
// amino acid, then codon or synonymous-nonsynonymous, and the first match decides. Within a type,
// the model or correction selects between counts, proportions and estimated substitutions.
std::string TAnalysisInfo::DistUnitCaption() const {
    if (!MyDistPack)
        return {};
    const TDistPack& p = *MyDistPack;
    if (p.HasDistType(gdOneNuc)) {
        const TDistType model = p.DistModel();
        const TDistType component = p.DistComponent();
        // The index selects a column in the four text arrays below: 0 for raw difference counts
        // per sequence, 1 for differences per site, and 2 for any other model, which estimates
        // substitutions. For example, gdPropDist with gdNucTvOnly reads tv[1], "number of
        // transversional differences per site".
        const int form = model == gdNoOfDiff ? 0 : model == gdPropDist ? 1 : 2;
        static const char* const ts[] = {"number of transitional differences per sequence",
                                         "number of transitional differences per site",
                                         "number of transitional substitutions per site"};
        static const char* const tv[] = {"number of transversional differences per sequence",
                                         "number of transversional differences per site",
                                         "number of transversional substitutions per site"};
        // The first two entries are the same because the number of sites cancels out of a ratio: 6
        // transitions and 3 transversions over 100 sites give 2 whether they are counted per
        // sequence or per site. The duplicate keeps the array indexable by form.
        static const char* const ratio[] = {
            "ratio of transitional to transversional differences",
            "ratio of transitional to transversional differences",
            "ratio of transitional to transversional distances per site (R)"};
        static const char* const all[] = {"number of base differences per sequence",
                                          "number of base differences per site",
                                          "number of base substitutions per site"};
        if (component == gdNucTsOnly)
            return ts[form];
        if (component == gdNucTvOnly)
            return tv[form];
        if (component == gdNucRatioTsTv)
            return ratio[form];
        if (component == gdCommonSites)
            return "number of comparable sites between sequences";
        // Any component not singled out above is described as covering all base changes.
        return all[form];
    }
    if (p.HasDistType(gdAmino)) {
        // The correction is examined before the common-sites type, so the comparable-sites text is
        // reached only when the correction is neither a difference count nor a proportion.
        const TDistType correction = p.DistCorrection();
        if (correction == gdNoOfDiff)
            return "number of amino acid differences per sequence";
        if (correction == gdPropDist)
            return "number of amino acid differences per site";
        if (p.HasDistType(gdCommonSites))
            return "number of comparable sites between sequences";
        return "number of amino acid substitutions per site";
    }
    if (p.HasDistType(gdThreeNuc) || p.HasDistType(gdSynNonSyn)) {
        const TDistType correction = p.DistCorrection();
        // Uses the same three-way index as the nucleotide branch, but derives it from the
        // correction instead of the model.
        const int form = correction == gdNoOfDiff ? 0 : correction == gdPropDist ? 1 : 2;
        // One row per component, with Text indexed by form. Rows whose quantity does not depend on
        // the correction, such as numbers of sites, repeat one text three times. The two rows for
        // differences between synonymous and nonsynonymous values have an empty first entry, so a
        // raw count there produces no unit caption.
        static const struct {
            TDistType Component;
            const char* Text[3];
        } units[] = {
            {gdSynOnly,
             {"number of synonymous differences per sequence",
              "number of synonymous differences per synonymous site",
              "number of synonymous substitutions per synonymous site"}},
            {gdNonsynOnly,
             {"number of nonsynonymous differences per sequence",
              "number of nonsynonymous differences per nonsynonymous site",
              "number of nonsynonymous substitutions per nonsynonymous site"}},
            {gdDiffSynNonsyn,
             {"", "difference between the synonymous and nonsynonymous differences per site",
              "difference between the synonymous and nonsynonymous distances per site"}},
            {gdDiffNonsynSyn,
             {"", "difference between the nonsynonymous and synonymous differences per site",
              "difference between the nonsynonymous and synonymous distances per site"}},
            {gdNoOfSynSites,
             {"number of synonymous sites", "number of synonymous sites",
              "number of synonymous sites"}},
            {gdNoOfNonsynSites,
             {"number of nonsynonymous sites", "number of nonsynonymous sites",
              "number of nonsynonymous sites"}},
            {gdNonsyn0Fold,
             {"number of differences at the zerofold-degenerate codon positions",
              "number of differences per site at the zerofold-degenerate codon positions",
              "number of substitutions per site at the zerofold-degenerate codon positions"}},
            {gdSyn4Fold,
             {"number of differences at the fourfold-degenerate codon positions",
              "number of differences per site at the fourfold-denegrate codon positions",
              "number of substitutions per site at the fourfold-degenerate codon positons"}},
            {gdNoOf0FoldSites,
             {"number of zerofold-degenerate sites", "number of zerofold-degenerate sites",
              "number of zerofold-degenerate sites"}},
            {gdNoOf4FoldSites,
             {"number of fourfold-degenerate sites", "number of fourfold-degenerate sites",
              "number of fourfold-degenerate sites"}},
        };
        const TDistType component = p.DistComponent();
        for (const auto& u : units)
            if (u.Component == component)
                return u.Text[form];
        // A component with no row has no unit text; callers get the same empty string as for a
        // missing pack.
        return {};
    }
    return {};
}

// A gamma parameter of zero or below means no gamma sentence at all, so a caption can append the
// result without testing the model first.
std::string TAnalysisInfo::DistGammaParaCaption() const {
    if (MyDistPack && MyDistPack->GammaParameter() > 0)
        return "The rate variation among sites was modeled with a gamma distribution";
    return {};
}

// Produces the sentence only when the pack carries gdHetero; otherwise the empty result leaves the
// caption unchanged.
std::string TAnalysisInfo::DistHeteroPatternCaption() const {
    if (MyDistPack && MyDistPack->HasDistType(gdHetero))
        return "The differences in the composition bias among sequences were considered in "
               "evolutionary comparisons";
    return {};
}

std::string TAnalysisInfo::KumarGadagkar2001InfoCaption() const {
    if (!MyDistPack)
        return {};
    // The order decides when several of these types are set together: the test is named ahead of
    // the index, and the index ahead of the composition distance.
    if (MyDistPack->HasDistType(gdDisparityIndexTest))
        return "Disparity Index Test";
    if (MyDistPack->HasDistType(gdDisparityIndex))
        return "Disparity Index";
    if (MyDistPack->HasDistType(gdCompositionDistance))
        return "Composition Distance";
    return {};
}

// Returns an empty name for plain difference counts and proportions, as well as when there are no
// distance options. Other models use the pack's simple name.
std::string TAnalysisInfo::DistModelName() const {
    if (!MyDistPack)
        return {};
    const TDistType model = MyDistPack->DistModel();
    if (model == gdNoOfDiff || model == gdPropDist)
        return {};
    std::string name = MyDistPack->SimpleName();
    // For gdIna the transition/transversion value is an input assumption, so it is made part of
    // the name. A value of 2 adds " (assumed transition/transversion bias = 2)".
    if (MyDistPack->HasDistType(gdIna))
        name +=
            " (assumed transition/transversion bias = " + GeneralFloat(MyDistPack->InaRValue()) +
            ")";
    return name;
}

// Replaces any tree text already held in MyUserNewickTree and reports success unconditionally,
// since the tree is a constant in the program and no file is read.
bool TAnalysisInfo::SetBuiltInSpeciesTree() {
    // The text is Newick with branch lengths and two labelled inner nodes, Primates and Mammals,
    // so whatever parses it must accept both. Edited lengths should keep the tips level: human is
    // 6.4 + 2.2 = 8.6 below its ancestor with gorilla, which matches the gorilla branch of 8.6.
    MyUserNewickTree = builtInSpeciesTree;
    return true;
}

// ---- Gene-duplication information ------------------------------------------------

namespace {

// Creates the record on first use and returns it by reference. Only the setters go through here;
// the getters test the pointer themselves, so reading a value never brings a record into being.
TGeneDupsInfo& Record(TLateOwned<TGeneDupsInfo>& info) {
    if (!info)
        info = std::make_unique<TGeneDupsInfo>();
    return *info;
}

} // namespace

// Passing true creates an empty record if there is none and keeps the contents of an existing one.
// Passing false changes nothing.
void TAnalysisInfo::SetIsGeneDupsTree(bool value) {
    if (value)
        Record(GeneDupsInfo);
}

// Like the getters after it, this falls back to false or zero when no record exists. A caller
// therefore cannot tell an absent record from one that holds that same value.
bool TAnalysisInfo::GeneTreeRooted() const {
    return GeneDupsInfo && GeneDupsInfo->GeneTreeRooted;
}
bool TAnalysisInfo::SpeciesTreeRooted() const {
    return GeneDupsInfo && GeneDupsInfo->SpeciesTreeRooted;
}
bool TAnalysisInfo::UsedSpeciesTree() const {
    return GeneDupsInfo && GeneDupsInfo->UsedSpeciesTree;
}
std::int32_t TAnalysisInfo::NumConfigs() const {
    return GeneDupsInfo ? GeneDupsInfo->NumConfigs : 0;
}
std::int32_t TAnalysisInfo::NumGeneDups() const {
    return GeneDupsInfo ? GeneDupsInfo->NumGeneDups : 0;
}
std::int32_t TAnalysisInfo::NumSpeciations() const {
    return GeneDupsInfo ? GeneDupsInfo->NumSpeciations : 0;
}
std::int32_t TAnalysisInfo::NumSpecies() const {
    return GeneDupsInfo ? GeneDupsInfo->NumSpecies : 0;
}
// Zero is returned both for a missing record and for a stored index of zero, so the number alone
// does not show that a root was set.
std::int32_t TAnalysisInfo::GeneDupsRootIndex() const {
    return GeneDupsInfo ? GeneDupsInfo->GeneDupsRootIndex : 0;
}
// This and the setters below create the record when needed, even when the value stored is false or
// zero. They can be called in any order and without SetIsGeneDupsTree first.
void TAnalysisInfo::SetGeneTreeRooted(bool value) {
    Record(GeneDupsInfo).GeneTreeRooted = value;
}
void TAnalysisInfo::SetSpeciesTreeRooted(bool value) {
    Record(GeneDupsInfo).SpeciesTreeRooted = value;
}
void TAnalysisInfo::SetUsedSpeciesTree(bool value) {
    Record(GeneDupsInfo).UsedSpeciesTree = value;
}
void TAnalysisInfo::SetNumConfigs(std::int32_t value) {
    Record(GeneDupsInfo).NumConfigs = value;
}
void TAnalysisInfo::SetNumGeneDups(std::int32_t value) {
    Record(GeneDupsInfo).NumGeneDups = value;
}
void TAnalysisInfo::SetNumSpeciations(std::int32_t value) {
    Record(GeneDupsInfo).NumSpeciations = value;
}
void TAnalysisInfo::SetNumSpecies(std::int32_t value) {
    Record(GeneDupsInfo).NumSpecies = value;
}
void TAnalysisInfo::SetGeneDupsRootIndex(std::int32_t value) {
    Record(GeneDupsInfo).GeneDupsRootIndex = value;
}

// ---- Quorix ---------------------------------------------------------------------------

void TQuorixAnalysisInfo::ReadTargetSequence() {
    const std::string fileName = MainWindowState().DataFileName();
    // Binary mode turns off newline translation, so carriage returns reach the loop on every
    // platform and are removed there.
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw Exception("Unable to read the target sequence file " + fileName);
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends leave a carriage return after getline has removed the line
        // feed, and it would otherwise become part of the name or sequence. The empty test comes
        // first because back() on an empty string is undefined.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find('>') != std::string::npos)
            QuorixTargetName = line.substr(1);
        else
            QuorixTargetSequence = line;
    }
}

// Needs the pairwise alignments and the distance options in place and throws if either is missing.
// TargetDistances must hold one value per reference sequence by the time AddTargetToData runs, so
// this step comes before it.
void TQuorixAnalysisInfo::ComputeTargetDistances() {
    if (!PairWiseAlignments)
        throw Exception("The target has not been aligned to the reference sequences");
    if (!MyDistPack)
        throw Exception("The analysis has no distance options");
    ComputeConsecutivePairDistances(*PairWiseAlignments, TargetDistances,
                                    DistPackValues(*MyDistPack), MySubsetOpt);
}

// Grows the distance matrix and the name list by one entry for the target. MyNoOfSeqs and
// TargetDistances are left as they were, so calling this twice in a row fails the size check on
// the second call.
void TQuorixAnalysisInfo::AddTargetToData() {
    const std::int32_t n = MyNoOfSeqs;
    // A negative count is mapped to zero before the cast, because converting it directly to an
    // unsigned type would give a huge number. The check below still rejects it.
    const auto count = static_cast<std::size_t>(n < 0 ? 0 : n);
    // The loops below index all three containers by reference number without bounds checks, so
    // their sizes must agree with n before anything is changed.
    if (n < 0 || TargetDistances.size() != count || MyOriD.Dim() != n || MyOtuNames.size() != count)
        throw Exception("The target distances do not match the " + std::to_string(MyNoOfSeqs) +
                        " reference sequences");
    // Both halves of the old matrix are read when it is copied, so a triangular one will not do.
    // With no references nothing is copied and the test is skipped.
    if (n > 0 && !MyOriD.Full())
        throw Exception("The distance matrix is not square");
    TSquareMatrix extended(n + 1, true);
    // The copy loop writes every cell except [0][0], the target's distance to itself. Clearing the
    // matrix first makes that cell zero.
    for (std::int32_t i = 0; i <= n; ++i)
        std::fill_n(extended[i], n + 1, 0.0);
    // The target takes row and column 0 for now and reference i moves to i + 1. With references A
    // and B 3 apart and target distances 5 and 7, the rows are 0 5 7, then 5 0 3, then 7 3 0.
    for (std::int32_t i = 0; i < n; ++i) {
        extended[0][i + 1] = extended[i + 1][0] = TargetDistances[static_cast<std::size_t>(i)];
        for (std::int32_t j = 0; j < n; ++j)
            extended[i + 1][j + 1] = MyOriD[i][j];
    }
    // The target becomes the last taxon.
    extended.ExchangeRows(0, n);
    // Columns must be exchanged to match the rows, or the zero diagonal and the symmetry would be
    // lost. In the example the rows become 0 3 7, then 3 0 5, then 7 5 0, which is the order B, A,
    // target: the last reference moves to the front.
    for (std::int32_t i = 0; i <= n; ++i)
        std::swap(extended[i][0], extended[i][n]);
    // The old matrix is replaced only once the new one is complete, so a failure while building it
    // leaves the original distances intact.
    MyOriD = std::move(extended);
    // The names go through the same insert-and-exchange as the matrix. A, B becomes target, A, B
    // and then B, A, target, so name i still labels row i. Appending the target instead would
    // mislabel the references.
    MyOtuNames.insert(MyOtuNames.begin(), QuorixTargetName);
    std::swap(MyOtuNames.front(), MyOtuNames.back());
}

// ---- Published properties ----------------------------------------------------------------

namespace {

using TInfoProperty = TPropertyEntry<TAnalysisInfo>;
using V = TPropertyValue;
using A = const TAnalysisInfo&;

// Maps published names to readers that run at lookup time, so computed entries reflect the
// object's current state. The names are matched as text and need not equal the member they read:
// "FullModelName" reads FullMdlName and "CodonPositionsUsed" reads codonsUsed. Renaming a member
// is therefore harmless to users of the table, while renaming a key is not. The lambdas capture
// nothing, which lets the table be constexpr.
constexpr TInfoProperty AnalysisInfoProperties[] = {
    {"NumCalibrations", [](A a) { return V::FromInteger(a.NumCalibrations()); }},
    {"DataFilename", [](A a) { return V::FromText(a.DataFilename); }},
    {"OutgroupDefined", [](A a) { return V::FromBoolean(a.OutgroupDefined()); }},
    {"IngroupDefined", [](A a) { return V::FromBoolean(a.IngroupDefined()); }},
    {"IsGeneDupsTree", [](A a) { return V::FromBoolean(a.IsGeneDupsTree()); }},
    {"NumSpeciations", [](A a) { return V::FromInteger(a.NumSpeciations()); }},
    {"NumGeneDups", [](A a) { return V::FromInteger(a.NumGeneDups()); }},
    {"GeneDupsRootIndex", [](A a) { return V::FromInteger(a.GeneDupsRootIndex()); }},
    {"UsedSpeciesTree", [](A a) { return V::FromBoolean(a.UsedSpeciesTree()); }},
    {"GeneTreeRooted", [](A a) { return V::FromBoolean(a.GeneTreeRooted()); }},
    {"SpeciesTreeRooted", [](A a) { return V::FromBoolean(a.SpeciesTreeRooted()); }},
    {"NumSpecies", [](A a) { return V::FromInteger(a.NumSpecies()); }},
    {"NumConfigs", [](A a) { return V::FromInteger(a.NumConfigs()); }},
    {"GeneDupsFound", [](A a) { return V::FromBoolean(a.GeneDupsFound()); }},
    {"IsMyVoxAnalysis", [](A a) { return V::FromBoolean(a.IsMyVoxAnalysis); }},
    {"InitialUsrOperation", [](A a) { return V::FromEnum(a.InitialUsrOperation()); }},
    {"NoOfSeqs", [](A a) { return V::FromInteger(a.NoOfSeqs()); }},
    {"NoOfSites", [](A a) { return V::FromInteger(a.NoOfSites()); }},
    {"NoOfStates", [](A a) { return V::FromInteger(a.MyNoOfStates); }},
    {"NoOfInfoSites", [](A a) { return V::FromInteger(a.MyNoOfInfoSites); }},
    {"NoOfGammaCat", [](A a) { return V::FromInteger(a.MyNoOfGammaCat); }},
    {"ConstContribute", [](A a) { return V::FromInteger(a.MyConstContribute); }},
    {"TvWeight", [](A a) { return V::FromInteger(a.MyTvWeight); }},
    {"NoOfTaxa", [](A a) { return V::FromInteger(a.NoOfTaxa()); }},
    {"RecodeScheme", [](A a) { return V::FromText(a.RecodeScheme()); }},
    {"RecodeSchemeName", [](A a) { return V::FromText(a.RecodeSchemeName()); }},
    {"SearchFactor", [](A a) { return V::FromInteger(a.MySearchFactor); }},
    {"SearchLevel", [](A a) { return V::FromInteger(a.MySearchLevel); }},
    {"MaxNoOfTrees", [](A a) { return V::FromInteger(a.MaxNoOfTrees); }},
    {"NoOfGps", [](A a) { return V::FromInteger(a.NoOfGps()); }},
    {"BootReps", [](A a) { return V::FromInteger(a.BootReps()); }},
    {"NoOfReps", [](A a) { return V::FromInteger(a.MyNoOfReps); }},
    {"ValidReps", [](A a) { return V::FromInteger(a.MyValidReps); }},
    {"IsPairwiseStyleAnalysis", [](A a) { return V::FromBoolean(a.IsPairwiseStyleAnalysis()); }},
    {"IsCompleteDeletion", [](A a) { return V::FromBoolean(a.IsCompleteDeletion()); }},
    {"IsPairwiseDeletion", [](A a) { return V::FromBoolean(a.IsPairwiseDeletion()); }},
    {"IsPartialDeletion", [](A a) { return V::FromBoolean(a.IsPartialDeletion()); }},
    {"SiteCoverage", [](A a) { return V::FromInteger(a.SiteCoverage()); }},
    {"SiteCoverageReverse", [](A a) { return V::FromInteger(a.SiteCoverageReverse()); }},
    {"CodonPositions", [](A a) { return V::FromText(a.CodonPositions()); }},
    {"SiteLabelsCaption", [](A a) { return V::FromText(a.SiteLabelsCaption); }},
    {"IsCoding", [](A a) { return V::FromBoolean(a.IsCoding()); }},
    {"HasDistPack", [](A a) { return V::FromBoolean(a.HasDistPack()); }},
    {"HasCalibrations", [](A a) { return V::FromBoolean(a.HasCalibrations()); }},
    {"DistComputationTypeTitleCaption",
     [](A a) { return V::FromText(a.DistComputationTypeTitleCaption()); }},
    {"DistComputationTypeShortCaption",
     [](A a) { return V::FromText(a.DistComputationTypeShortCaption()); }},
    {"DistUnitCaption", [](A a) { return V::FromText(a.DistUnitCaption()); }},
    {"DistGammaParaCaption", [](A a) { return V::FromText(a.DistGammaParaCaption()); }},
    {"DistHeteroPatternCaption", [](A a) { return V::FromText(a.DistHeteroPatternCaption()); }},
    {"KumarGadagkar2001InfoCaption",
     [](A a) { return V::FromText(a.KumarGadagkar2001InfoCaption()); }},
    {"DistModelName", [](A a) { return V::FromText(a.DistModelName()); }},
    {"UserTreeFile", [](A a) { return V::FromText(a.UserTreeFile()); }},
    {"isAminoAcid", [](A a) { return V::FromBoolean(a.isAminoAcid()); }},
    {"LogLikelihoodWithClock", [](A a) { return V::FromText(a.FLogLWClock); }},
    {"LogLikelihoodWithoutClock", [](A a) { return V::FromText(a.FLoglWoClock); }},
    {"MolecularClockTest", [](A a) { return V::FromText(a.MolClockTest); }},
    {"InvarWithClock", [](A a) { return V::FromText(a.InvarWClock); }},
    {"GammaWithClock", [](A a) { return V::FromText(a.GammaWClock); }},
    {"InvarWithoutClock", [](A a) { return V::FromText(a.InvarWoClock); }},
    {"GammaWithoutClock", [](A a) { return V::FromText(a.GammaWoClock); }},
    {"DegreesOfFreedom", [](A a) { return V::FromText(a.DegreesOfFreedom); }},
    {"FullModelName", [](A a) { return V::FromText(a.FullMdlName); }},
    {"CodonPositionsUsed", [](A a) { return V::FromText(a.codonsUsed); }},
    {"MLBLensFilter", [](A a) { return V::FromFloat(static_cast<double>(a.MLBLensFilter)); }},
    {"ClockType", [](A a) { return V::FromEnum(a.ClockType); }},
    {"ClockLevel", [](A a) { return V::FromEnum(a.ClockLevel); }},
    {"MergeRates", [](A a) { return V::FromBoolean(a.MergeRates); }},
};

} // namespace

std::optional<TPropertyValue> TAnalysisInfo::ReadProperty(std::string_view name) const {
    return ReadPropertyFrom<TAnalysisInfo>(*this, AnalysisInfoProperties, name);
}

// The two target properties are answered here and any other name is passed to the base class, so
// the general properties stay available on this type. A name tested here would hide a base entry
// with the same key.
std::optional<TPropertyValue> TQuorixAnalysisInfo::ReadProperty(std::string_view name) const {
    if (name == "QuorixTargetSequence")
        return TPropertyValue::FromText(QuorixTargetSequence);
    if (name == "QuorixTargetName")
        return TPropertyValue::FromText(QuorixTargetName);
    return TAnalysisInfo::ReadProperty(name);
}

} // namespace zelk
