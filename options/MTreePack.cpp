/*
 * Holds the tree options of an analysis as a fixed array of tree types plus a few numbers, and
 * derives names, citations and caption texts from them. SetupFromSettings fills the array from an
 * option code and the settings' rows; slot 0 receives the tree method, and the order of the later
 * slots counts too. Some naming methods read slots by position, others look for a type anywhere in
 * the array. One cursor serves both filling and stepping through the entries, and the read mode
 * decides which of the two is allowed. The pack can also be saved, restored and read by property
 * name.
 */
#include "options/MTreePack.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

#include "core/BinaryStreamIO.h"
#include "core/EnumNames.h"
#include "core/ZelkUtils.h"
#include "core/ZelkUtils_NV.h"
#include "options/MDistPack.h"
#include "options/TAnalysisCatalogue.h"

namespace zelk {

namespace {

// The first pair whose key equals t wins. AElse comes back unchanged and may be null, as in
// MPSearchName, so a caller that turns the result straight into a string must pass a real text.
const char* FirstEntryText(TTreeType t, std::initializer_list<std::pair<TTreeType, const char*>> A,
                           const char* AElse) {
    for (const auto& [key, text] : A)
        if (key == t)
            return text;
    return AElse;
}

} // namespace

TTreePack::TTreePack() {
    Reset();
}

// Empties the slots and puts the numbers back to their unset values, mostly -1; FMaxTrees starts
// at 1. The tree file, the global clock fields and the ML initial trees method are not touched and
// keep their values.
void TTreePack::Reset() {
    FReadMode = false;
    FCursor = 0;
    FTreeTypes.fill(ttNone);
    FBootReps = -1;
    FRandSeed = -1;
    FRandomAddReps = -1;
    FMaxTrees = 1;
    FSearchFactor = -1.0;
    FSearchLevel = -1;
    FTvWeight = -1;
}

// The cursor is the index of the next free slot. In read mode, or once MaxTreeTypes entries are
// stored, the entry is refused with false and the pack stays as it was.
bool TTreePack::AddTreeType(TTreeType t) {
    if (FReadMode || FCursor < 0 || FCursor >= MaxTreeTypes)
        return false;
    FTreeTypes[static_cast<std::size_t>(FCursor)] = t;
    ++FCursor;
    return true;
}

// Looks at all slots, used or not, so asking for ttNone answers true as long as one slot is free.
bool TTreePack::HasTreeType(TTreeType t) const {
    return std::find(FTreeTypes.begin(), FTreeTypes.end(), t) != FTreeTypes.end();
}

// Changes every occurrence in place: positions and cursor stay the same. Putting a new type into
// slot 0 this way also changes the method that the naming methods report.
void TTreePack::ReplaceTreeType(TTreeType AOld, TTreeType ANew) {
    std::replace(FTreeTypes.begin(), FTreeTypes.end(), AOld, ANew);
}

// Works in read mode only. The cursor does not move past a ttNone, so after the last entry further
// calls keep answering ttNone; an entry behind a gap would never be reached.
TTreeType TTreePack::NextTreeType() {
    if (!FReadMode || FCursor < 0 || FCursor >= MaxTreeTypes)
        return ttNone;
    const TTreeType t = FTreeTypes[static_cast<std::size_t>(FCursor)];
    if (t != ttNone)
        ++FCursor;
    return t;
}

void TTreePack::ResetCursor() {
    if (!FReadMode)
        FCursor = 0;
}

// Raises before storing, so a refused value leaves the field as it was. ReadFromStream accepts the
// same four values; a new one must be added in both places and given a text in
// MLInitialTreeCaption.
void TTreePack::SetMLInitialTreesMethod(std::int32_t v) {
    if (v != 0 && v != 1 && v != 3 && v != 4)
        throw Exception("Invalid value given for TTreePack.FMLInitialTreesMethod.");
    FMLInitialTreesMethod = v;
}

// The order of this list is the precedence: a pack with both ttBootstrap and ttCPTest answers
// ttBootstrap. TestAttributes checks in the same order.
TTreeType TTreePack::TestType() const {
    for (const TTreeType t : {ttBootstrap, ttCPTest, ttFourCluster})
        if (HasTreeType(t))
            return t;
    return ttNone;
}

// Only slot 0 counts, so a method added later as the source of an initial tree does not change the
// name: ttML in slot 0 with ttNJ further on gives "ML".
std::string TTreePack::NameAcronym() const {
    return FirstEntryText(FTreeTypes[0],
                          {{ttNJ, "NJ"},
                           {ttUPGMA, "UPGMA"},
                           {ttME, "ME"},
                           {ttMP, "MP"},
                           {ttML, "ML"},
                           {ttFourCluster, "4-C"}},
                          "None");
}

std::string TTreePack::TreeMethodName() const {
    return FirstEntryText(FTreeTypes[0],
                          {{ttNJ, "Neighbor-Joining"},
                           {ttUPGMA, "UPGMA"},
                           {ttME, "Minimum Evolution"},
                           {ttMP, "Maximum Parsimony"},
                           {ttML, "Maximum Likelihood"},
                           {ttUseOLS, "Least Squares"},
                           {ttFourCluster, "Four-cluster analysis"}},
                          "None");
}

// Literature keys of the caption system's references.
std::string TTreePack::TreeMethodCitation() const {
    return FirstEntryText(FTreeTypes[0],
                          {{ttNJ, "Saitou_and_Nei_1987"},
                           {ttUPGMA, "Sneath_and_Sokal_1973"},
                           {ttME, "Rzhetsky_and_Nei_1992"},
                           {ttMP, "Eck_and_Dayhoff_1966"},
                           {ttML, "Felsenstein_1981"},
                           {ttFourCluster, "Rzhetsky_et_al_1995"}},
                          "None");
}

std::string TTreePack::MyVoxTreeMethodCitation() const {
    return "Kumar_et_al_2012";
}

// Reads slots 1 and 2 by position, and a text found for slot 2 replaces that of slot 1. {ttMP,
// ttDtSearch, ttMPMinMini} gives "Min-Mini", while {ttMP, ttDtSearch, ttRandomAddition} keeps
// "CNI", because ttRandomAddition has no text here. FullName then makes "Maximum Parsimony (CNI)"
// of the latter.
std::string TTreePack::SearchName() const {
    if (FTreeTypes[0] != ttME && FTreeTypes[0] != ttMP)
        return {};
    std::string name = FirstEntryText(
        FTreeTypes[1],
        {{ttBranchBound, "Branch-&-Bound"}, {ttMPMinMini, "Min-Mini"}, {ttDtSearch, "CNI"}}, "");
    const std::string third = FirstEntryText(FTreeTypes[2],
                                             {{ttMPMinMini, "Min-Mini"},
                                              {ttRzhetskyNei, "CNI"},
                                              {ttLeadingTaxon, "Leading Taxon algorithm"}},
                                             "");
    if (!third.empty())
        name = third;
    return name;
}

std::string TTreePack::FullName() const {
    const std::string search = SearchName();
    return search.empty() ? TreeMethodName() : TreeMethodName() + " (" + search + ")";
}

std::string TTreePack::HeuristicMethod() const {
    static constexpr std::pair<TTreeType, const char*> methods[] = {
        {ttNNI, "Nearest-Neighbor-Interchange (NNI)"},
        {ttCNI, "Close-Neighbor-Interchange (CNI)"},
        {ttTBR, "Tree-Bisection-Reconnection (TBR)"},
        {ttSPR, "Subtree-Pruning-Regrafting (SPR)"},
    };
    // The order of the table decides, not that of the slots: with both ttNNI and ttSPR in the pack
    // the NNI text is returned.
    for (const auto& [t, text] : methods)
        if (HasTreeType(t))
            return text;
    return {};
}

std::string TTreePack::TestAttributes() const {
    std::string text;
    if (HasTreeType(ttBootstrap))
        text = "Felsenstein's Bootstrap";
    else if (HasTreeType(ttCPTest))
        text = "CP Test";
    else if (HasTreeType(ttFourCluster))
        text = "4-cluster analysis";
    return text + " (" + std::to_string(FBootReps) + " replications)";
}

// Depends on the position of the entry. For "Close-Neighbor-Interchange (CNI) on Random Trees"
// SetupFromSettings adds ttDtSearch and then ttRandomAddition, which reaches slot 2 when only ttMP
// stands before them.
std::string TTreePack::MPInitialTreesMethod() const {
    return FirstEntryText(FTreeTypes[2],
                          {{ttMPMinMini, "Min-Mini"}, {ttRandomAddition, "Random Addition"}}, "");
}

// Here the order of the slots decides. {ttMP, ttSPR, ttDtSearch} gives "SPR" because ttSPR comes
// before the general ttDtSearch; {ttMP, ttCNI, ttDtSearch} gives "CNI" through ttDtSearch, since
// ttCNI has no text of its own here.
std::string TTreePack::MPSearchName() const {
    for (const TTreeType t : FTreeTypes) {
        // Null marks a type without a text, so the loop goes on to the next slot.
        const char* text = FirstEntryText(t,
                                          {{ttBranchBound, "Branch-&-Bound"},
                                           {ttMPMinMini, "Min-Mini"},
                                           {ttDtSearch, "CNI"},
                                           {ttSPR, "SPR"},
                                           {ttTBR, "TBR"}},
                                          nullptr);
        if (text)
            return text;
    }
    return {};
}

// Flattens the setting objects to "name=value" lines, so that both overloads apply the same rules.
void TTreePack::SetupFromSettings(TDistTreeDlgOption AOption,
                                  const TAnalysisSettingList& ASettings) {
    std::vector<std::string> rows;
    rows.reserve(ASettings.size());
    for (const auto& s : ASettings)
        rows.push_back(s->GetNameValuePair());
    SetupFromSettings(AOption, rows);
}

// Rebuilds the pack in a fixed order: method, entries of the option code, initial tree, search,
// test, clock and parsimony type. The order decides the slots that SearchName and
// MPInitialTreesMethod read, so a step moved up or down can change their texts.
void TTreePack::SetupFromSettings(TDistTreeDlgOption AOption,
                                  const std::vector<std::string>& ASettings) {
    Reset();
    // The method and what the analysis does with the tree, by option code.
    const TOptionCodeInfo& code = TAnalysisCatalogue::OptionCode(AOption);
    // An option code without a tree method leaves the pack as Reset made it, whatever the settings
    // say.
    if (code.TreeMethod == ttNone)
        return;
    AddTreeType(code.TreeMethod);
    // Unused entries of the code are skipped because storing a ttNone would still advance the
    // cursor and leave a gap, at which NextTreeType stops.
    for (const TTreeType entry : code.TreeEntries)
        if (entry != ttNone)
            AddTreeType(entry);

    const auto rows = NameValueRows(ASettings);
    // Null means that the row is absent, which differs from a row with an empty value. The pointer
    // refers into rows and is good only while that map lives.
    const auto row = [&rows](const char* AName) -> const std::string* {
        const auto it = rows.find(AName);
        return it == rows.end() ? nullptr : &it->second;
    };
    // An absent row reads as -1, the value Reset gives to the counts that are not set.
    const auto intRow = [&](const char* AName) {
        const std::string* v = row(AName);
        return v ? StrToIntWithDefault(*v, -1) : -1;
    };
    const auto rowIs = [&](const char* AName, const char* AValue) {
        const std::string* v = row(AName);
        return v && *v == AValue;
    };

    // Holds the text chosen in the section at hand and is reused for the initial tree, the search
    // and the test. A section without a row sees the text of the one before; the texts compared in
    // the three sections differ, so such a leftover matches nothing there.
    std::string current;
    for (const char* name : {"Tree to Use", "Initial Tree for ME", "Initial Tree for ML"})
        if (const std::string* v = row(name)) {
            // Each of these rows adds its own ttUseInitialTree, and the last one present supplies
            // the text compared below.
            AddTreeType(ttUseInitialTree);
            current = *v;
        }
    if (rowIs("Keep user tree branch lengths", "Yes"))
        AddTreeType(ttKeepUserTreeBLens);
    // The method of the initial tree joins the same array as the main method. HasTreeType(ttME) or
    // HasTreeType(ttNJ) can therefore be true for a likelihood analysis; slot 0 tells which method
    // builds the final tree.
    if (current == "Obtain initial tree by ME")
        AddTreeType(ttME);
    else if (current == "Obtain initial tree by Neighbor-Joining" ||
             current == "Obtain by Neighbor-Joining Method" ||
             current == "Automatic (Neighbor-joining tree)" ||
             current == "Make initial tree automatically (Neighbor Joining)")
        AddTreeType(ttNJ);
    else if (current == "Use tree from file" || current == "Use Topology Editor")
        AddTreeType(ttUserTree);
    else if (current == "Make initial tree automatically (BioNJ)")
        AddTreeType(ttBioNJ);

    for (const char* name : {"User Tree File", "Initial Tree File"})
        if (const std::string* v = row(name))
            FTreeFile = *v;

    // When several of these rows are present the last in this list wins, so an ML method replaces
    // an MP one.
    for (const char* name : {"ME Heuristic Method", "MP Search Method", "ML Heuristic Method"})
        if (const std::string* v = row(name))
            current = *v;
    // The texts must match in full. The order of the types in a row is the order of their slots:
    // the specific type goes before ttDtSearch so that MPSearchName meets it first.
    const std::vector<std::pair<const char*, std::vector<TTreeType>>> searches = {
        {"Nearest-Neighbor-Interchange (NNI)", {ttNNI, ttDtSearch}},
        {"Subtree-Pruning-Regrafting - Fast (SPR level 3)", {ttSPRFast, ttDtSearch}},
        {"Subtree-Pruning-Regrafting - Extensive (SPR level 5)", {ttSPRExtensive, ttDtSearch}},
        {"Subtree-Pruning-Regrafting (SPR)", {ttSPR, ttDtSearch}},
        {"Tree-Bisection-Reconnection (TBR)", {ttTBR, ttDtSearch}},
        {"Min-Mini Heuristic", {ttMPMinMini}},
        {"Max-mini Branch-&-bound", {ttBranchBound}},
        {"Close-Neighbor-Interchange (CNI)", {ttCNI, ttDtSearch}},
        {"Close-Neighbor-Interchange (CNI) on Random Trees", {ttDtSearch, ttRandomAddition}},
    };
    for (const auto& [text, types] : searches)
        if (current == text) {
            for (const TTreeType t : types)
                AddTreeType(t);
            break;
        }

    // The ME level is kept in FSearchFactor, not in FSearchLevel: a row value of 2 gives a factor
    // of 2.0 while the level stays at -1.
    if (row("ME Search Level")) {
        FSearchFactor = intRow("ME Search Level");
        FMaxTrees = 1;
    }
    // Needs current to hold the search text still, so this block must stay above the reading of
    // "Test of Phylogeny". Min-Mini keeps its level as the search factor; the searches from random
    // initial trees use FSearchLevel and the number of additions. Other searches, such as
    // branch-and-bound, take none of these numbers.
    if (row("MP Search level")) {
        if (current == "Min-Mini Heuristic") {
            FSearchFactor = intRow("MP Search level");
            FMaxTrees = intRow("Max No. of Trees to Retain");
        } else if (current == "Subtree-Pruning-Regrafting (SPR)" ||
                   current == "Tree-Bisection-Reconnection (TBR)" ||
                   current == "Close-Neighbor-Interchange (CNI) on Random Trees") {
            FRandomAddReps = intRow("No. of Initial Trees (random addition)");
            FSearchLevel = intRow("MP Search level");
            FMaxTrees = intRow("Max No. of Trees to Retain");
        }
    }

    if (const std::string* v = row("Test of Phylogeny"))
        current = *v;
    if (current == "Interior-branch test")
        AddTreeType(ttCPTest);
    else if (current == "Bootstrap method")
        AddTreeType(ttBootstrap);
    // The replications row alone triggers this, whichever test was chosen. The seed is drawn here
    // and not read from the settings, so two packs made from the same rows may differ in it.
    if (row("No. of Bootstrap Replications")) {
        FBootReps = intRow("No. of Bootstrap Replications");
        FRandSeed = RandomSeedBelow(1000);
    }

    if (rowIs("Assume Molecular Clock", "Yes"))
        AddTreeType(ttClock);
    if (rowIs("Double Optimize Branch Lengths", "Yes (More accurate)"))
        AddTreeType(ttOptimizePreBLens);

    // Looks in all slots, not just the first. A substitutions type other than these two texts adds
    // no entry.
    if (HasTreeType(ttMP) || HasTreeType(ttMCL)) {
        if (rowIs("Substitutions Type", "Nucleotide"))
            AddTreeType(ttNucParsim);
        else if (rowIs("Substitutions Type", "Amino acid"))
            AddTreeType(ttAminoParsim);
    }
}

void TTreePack::Assign(const TTreePack& ASource) {
    *this = ASource;
}

// A user tree anywhere in the pack takes precedence over the stored method. AIsAmino changes only
// the distance wording, so it has no effect on the user tree and Maximum Parsimony texts.
std::string TTreePack::MLInitialTreeCaption(bool AIsAmino) const {
    if (HasTreeType(ttUserTree))
        return "A user-specified tree was used as an initial tree in the heuristic search.";
    const std::string d =
        AIsAmino ? "a JTT model" : "the Maximum Composite Likelihood (MCL) approach";
    switch (FMLInitialTreesMethod) {
    case 0:
        return "Initial tree(s) for the heuristic search were obtained by applying the "
               "Neighbor-Joining method to a matrix of pairwise distances estimated using " +
               d + ".";
    case 1:
        return "Initial tree(s) for the heuristic search were obtained by applying the BioNJ "
               "method to a matrix of pairwise distances estimated using " +
               d + ".";
    case 3:
        return "Initial tree(s) for the heuristic search were obtained automatically by applying "
               "the Maximum Parsimony method.";
    // Of the values the setter accepts only 4 arrives here.
    default:
        return "Initial tree(s) for the heuristic search were obtained automatically by applying "
               "Neighbor-Join and BioNJ algorithms to a matrix of pairwise distances estimated "
               "using " +
               d + ", and then selecting the topology with superior log likelihood value. ";
    }
}

// The order and widths of these writes are the format that ReadFromStream expects, so both must
// change together. Version 2 ends with the ML initial trees method. The tree file and the global
// clock fields are not written.
void TTreePack::WriteToStream(std::ostream& AStream) const {
    WriteInt32(AStream, 2);
    std::string bytes(FTreeTypes.size(), '\0');
    // Each slot takes one byte holding the ordinal of its type. Inserting a value in the middle of
    // TTreeType would therefore change the meaning of data already saved.
    for (std::size_t i = 0; i < FTreeTypes.size(); ++i)
        bytes[i] = static_cast<char>(FTreeTypes[i]);
    WriteBytes(AStream, bytes);
    WriteInt32(AStream, FBootReps);
    WriteInt32(AStream, FRandSeed);
    WriteInt32(AStream, FRandomAddReps);
    WriteBool(AStream, FReadMode);
    WriteInt32(AStream, FMaxTrees);
    WriteDouble(AStream, FSearchFactor);
    WriteInt32(AStream, FSearchLevel);
    WriteInt32(AStream, FTvWeight);
    WriteInt32(AStream, FCursor);
    WriteInt32(AStream, FMLInitialTreesMethod);
}

// Answers false for damaged or unreadable data and then leaves the pack unchanged, though the
// stream has moved on. Only errors derived from Exception are turned into false; others reach the
// caller.
bool TTreePack::ReadFromStream(std::istream& AStream) {
    try {
        TBinaryReader reader(AStream, "tree options");
        const std::int32_t version = reader.ReadInt32();
        const std::string bytes = reader.ReadBytes(MaxTreeTypes);
        // All values go into a copy that replaces the pack only at the very end. Starting from the
        // present pack also keeps the fields that the stream does not carry, such as the tree
        // file.
        TTreePack read = *this;
        for (std::size_t i = 0; i < read.FTreeTypes.size(); ++i) {
            // The unsigned cast matters where char is signed: a byte of 200 would otherwise be -56
            // and pass the upper limit.
            const auto b = static_cast<std::uint8_t>(bytes[i]);
            // A byte that is no TTreeType is damage, not an option.
            if (b > static_cast<std::uint8_t>(tt46SpeciesTree))
                return false;
            read.FTreeTypes[i] = static_cast<TTreeType>(b);
        }
        read.FBootReps = reader.ReadInt32();
        read.FRandSeed = reader.ReadInt32();
        read.FRandomAddReps = reader.ReadInt32();
        read.FReadMode = reader.ReadBool();
        read.FMaxTrees = reader.ReadInt32();
        read.FSearchFactor = reader.ReadDouble();
        read.FSearchLevel = reader.ReadInt32();
        read.FTvWeight = reader.ReadInt32();
        read.FCursor = reader.ReadInt32();
        // A cursor equal to MaxTreeTypes is valid: it is what AddTreeType leaves after filling the
        // last slot.
        if (read.FCursor < 0 || read.FCursor > MaxTreeTypes)
            return false;
        // Version 1 data ends before this value, so the pack keeps the method it had. The check
        // repeats that of SetMLInitialTreesMethod, but answers false where the setter raises.
        if (version > 1) {
            const std::int32_t m = reader.ReadInt32();
            if (m != 0 && m != 1 && m != 3 && m != 4)
                return false;
            read.FMLInitialTreesMethod = m;
        }
        *this = read;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Begins with a "TTreePack=" line carrying the given name, then the comment as a bare line if
// there is one, then one "key=value" line per property. The derived texts come from the same
// methods that callers use, so they show the state at the time of the call.
std::vector<std::string> TTreePack::GetDebugStrings(const std::string& AName,
                                                    const std::string& AComment) const {
    std::vector<std::string> lines{"TTreePack=" + AName};
    if (!AComment.empty())
        lines.push_back(AComment);
    const auto add = [&lines](const std::string& AKey, const std::string& AValue) {
        lines.push_back(AKey + "=" + AValue);
    };
    const auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
    add("IsValid", flag(IsValid()));
    add("IsInfered", flag(IsInfered()));
    add("IsAncesteral", flag(IsAncesteral()));
    add("IsDoubleOptimized", flag(IsDoubleOptimized()));
    add("KeepUserTreeBLens", flag(KeepUserTreeBLens()));
    add("GlobalClock", flag(FGlobalClock));
    add("MaxTrees", std::to_string(FMaxTrees));
    add("SearchLevel", std::to_string(FSearchLevel));
    add("RandomAddReps", std::to_string(FRandomAddReps));
    add("BootReps", std::to_string(FBootReps));
    add("RandSeed", std::to_string(FRandSeed));
    add("MLInitialTreesMethod", std::to_string(FMLInitialTreesMethod));
    add("TvWeight", std::to_string(FTvWeight));
    add("GlobalClockLevel", std::to_string(FGlobalClockLevel));
    add("TreeFile", FTreeFile);
    add("NameAcronym", NameAcronym());
    add("TreeMethodName", TreeMethodName());
    add("TreeMethodCitation", TreeMethodCitation());
    add("MyVoxTreeMethodCitation", MyVoxTreeMethodCitation());
    add("SearchName", SearchName());
    add("HeuristicMethod", HeuristicMethod());
    add("FullName", FullName());
    add("TestAttributes", TestAttributes());
    add("MPInitialTreesMethod", MPInitialTreesMethod());
    add("MPSearchName", MPSearchName());
    add("TestType", EnumToName(TestType()));
    add("SearchFactor", FloatToStrShortest(FSearchFactor));
    return lines;
}

// ---- Published properties ----------------------------------------------------------------

namespace {

using TTreePackProperty = TPropertyEntry<TTreePack>;
using V = TPropertyValue;

// Pairs each published name with a getter that wraps the value in its property kind. The names are
// the same as the keys of GetDebugStrings, so a property added or renamed here needs the same
// change there. The getters take a const pack, and derived values such as FullName are worked out
// anew at each read.
constexpr TTreePackProperty TreePackProperties[] = {
    {"IsValid", [](const TTreePack& p) { return V::FromBoolean(p.IsValid()); }},
    {"IsInfered", [](const TTreePack& p) { return V::FromBoolean(p.IsInfered()); }},
    {"IsAncesteral", [](const TTreePack& p) { return V::FromBoolean(p.IsAncesteral()); }},
    {"IsDoubleOptimized", [](const TTreePack& p) { return V::FromBoolean(p.IsDoubleOptimized()); }},
    {"MaxTrees", [](const TTreePack& p) { return V::FromInteger(p.MaxTrees()); }},
    {"SearchFactor", [](const TTreePack& p) { return V::FromFloat(p.SearchFactor()); }},
    {"SearchLevel", [](const TTreePack& p) { return V::FromInteger(p.SearchLevel()); }},
    {"RandomAddReps", [](const TTreePack& p) { return V::FromInteger(p.RandomAddReps()); }},
    {"BootReps", [](const TTreePack& p) { return V::FromInteger(p.BootReps()); }},
    {"RandSeed", [](const TTreePack& p) { return V::FromInteger(p.RandSeed()); }},
    {"TvWeight", [](const TTreePack& p) { return V::FromInteger(p.TvWeight()); }},
    {"TreeFile", [](const TTreePack& p) { return V::FromText(p.TreeFile()); }},
    {"NameAcronym", [](const TTreePack& p) { return V::FromText(p.NameAcronym()); }},
    {"TreeMethodName", [](const TTreePack& p) { return V::FromText(p.TreeMethodName()); }},
    {"TreeMethodCitation", [](const TTreePack& p) { return V::FromText(p.TreeMethodCitation()); }},
    {"MyVoxTreeMethodCitation",
     [](const TTreePack& p) { return V::FromText(p.MyVoxTreeMethodCitation()); }},
    {"SearchName", [](const TTreePack& p) { return V::FromText(p.SearchName()); }},
    {"HeuristicMethod", [](const TTreePack& p) { return V::FromText(p.HeuristicMethod()); }},
    {"FullName", [](const TTreePack& p) { return V::FromText(p.FullName()); }},
    {"TestAttributes", [](const TTreePack& p) { return V::FromText(p.TestAttributes()); }},
    {"TestType", [](const TTreePack& p) { return V::FromEnum(p.TestType()); }},
    {"MPInitialTreesMethod",
     [](const TTreePack& p) { return V::FromText(p.MPInitialTreesMethod()); }},
    {"MPSearchName", [](const TTreePack& p) { return V::FromText(p.MPSearchName()); }},
    {"MLInitialTreesMethod",
     [](const TTreePack& p) { return V::FromInteger(p.MLInitialTreesMethod()); }},
    {"GlobalClock", [](const TTreePack& p) { return V::FromBoolean(p.GlobalClock()); }},
    {"GlobalClockLevel", [](const TTreePack& p) { return V::FromInteger(p.GlobalClockLevel()); }},
    {"KeepUserTreeBLens", [](const TTreePack& p) { return V::FromBoolean(p.KeepUserTreeBLens()); }},
};

} // namespace

std::optional<TPropertyValue> TTreePack::ReadProperty(std::string_view AName) const {
    return ReadPropertyFrom<TTreePack>(*this, TreePackProperties, AName);
}

} // namespace zelk
