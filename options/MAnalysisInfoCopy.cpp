// Copies of an analysis-information object and its debug lines.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "core/EnumNames.h"
#include "core/MOtuInfo.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "options/MAnalysisInfo.h"
#include "options/MGeneDupsInfo.h"
#include "options/MProcessPack.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// The copy is built with the source's dimension and its Full() flag before the rows are filled,
// because the std::copy below writes straight into copy.Row(i) and does not grow it. Each target
// row must therefore already have room for the source row. A matrix of dimension 0 skips the loop
// and gives another matrix of dimension 0.
TSquareMatrix CopyOf(const TSquareMatrix& source) {
    TSquareMatrix copy(source.Dim(), source.Full());
    for (std::int32_t i = 0; i < source.Dim(); ++i)
        std::copy(source.Row(i).begin(), source.Row(i).end(), copy.Row(i).begin());
    return copy;
}

// Each row's first bytes into a new row of that size.
TD_InputSeqData::TSeqBuffers CopyOf(const TD_InputSeqData::TSeqBuffers& rows, std::size_t bytes) {
    // Every non-null source row must hold at least the given number of bytes, since memcpy reads
    // that many without asking the row for its length. The caller derives the size from the site
    // count.
    TD_InputSeqData::TSeqBuffers copy;
    copy.reserve(rows.size());
    for (const std::unique_ptr<char[]>& row : rows) {
        // The array form of make_unique fills the new buffer with zeros. A null source row
        // therefore becomes a row of zero bytes, not a null pointer, and the row count and the row
        // indexes stay the same as in the source.
        copy.push_back(std::make_unique<char[]>(bytes));
        if (row)
            std::memcpy(copy.back().get(), row.get(), bytes);
    }
    return copy;
}

// This overload serves types whose copy constructor is enough, here the analysis summary and the
// list of used labels. Null stays null, so a missing object is still missing in the copy.
template <class T> std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& source) {
    return source ? std::make_unique<T>(*source) : nullptr;
}

// The analyzer is copied in two steps: a new one is constructed around its own clone of the
// substitution model, then Assign brings over the rest. The clone comes first because the
// constructor takes ownership of the model, and two analyzers cannot own the same one.
std::unique_ptr<TMLTreeAnalyzer> CopyOf(const TMLTreeAnalyzer& source) {
    std::unique_ptr<TGammaRateVariationModel> model = CopySubstitutionModel(source.Model.get());
    // A null result means that no clone of the model was made. Throwing here, while CopyOwned is
    // still collecting, keeps TAnalysisInfo::Assign from starting to change its target.
    if (!model)
        throw Exception("The substitution model of the analysis cannot be copied.");
    auto copy = std::make_unique<TMLTreeAnalyzer>(source.Seqs, nullptr, std::move(model),
                                                  source.Settings());
    copy->Assign(source);
    return copy;
}

std::string TrueFalse(bool value) {
    return value ? "True" : "False";
}

// The objects an analysis owns, copied from a source before any field of the
// target changes.
struct TOwnedCopies {
    // Until Assign moves them out, these pointers are the sole owners of the new objects. If a
    // later copy throws, the ones already made are released with this struct.
    std::unique_ptr<TMLTreeAnalyzer> MLAnalyzer;
    std::unique_ptr<TRelTimeAnalyzer> RelTimeAnalyzer;
    std::unique_ptr<TTreeData> OriTree;
    std::unique_ptr<TTreeList> OriTreeList;
    std::unique_ptr<TPartitionList> BootPartitions;
    std::unique_ptr<TCalibrations> Calibrations;
    std::unique_ptr<TGeneDupsInfo> GeneDups;
    std::unique_ptr<TDistPack> DistPack;
    std::unique_ptr<TTreePack> TreePack;
    TD_InputSeqData::TSeqBuffers Seqs, ParsimSeqs;
    std::vector<std::unique_ptr<TOtuInfo>> OwnedOtus;
    // These pointers own nothing. Each one refers either to an element of OwnedOtus or to a taxon
    // that lives elsewhere, so the two lists must be handed to the target together.
    std::vector<TOtuInfo*> IncludedOtus;
    std::unique_ptr<TRuntimeProgress> Progress;
    TSquareMatrix ShowD, OriD, BootD;
    std::unique_ptr<TAnalysisSummary> Summary;
    std::unique_ptr<std::vector<std::string>> LabelsUsed;
};

// Builds the whole set of owned copies while only reading the source. Each optional object is
// tested first, so null gives null. Some types are default-constructed and then filled by their
// own Assign, others go through a copy constructor or a helper such as CopyTreeData. An owned
// object added to TAnalysisInfo needs a step here and a matching move in Assign.
TOwnedCopies CopyOwned(const TAnalysisInfo& s) {
    TOwnedCopies c;
    c.MLAnalyzer = s.MyMLAnalyzer ? CopyOf(*s.MyMLAnalyzer) : nullptr;
    if (s.MyRelTimeAnalyzer) {
        c.RelTimeAnalyzer = std::make_unique<TRelTimeAnalyzer>();
        c.RelTimeAnalyzer->Assign(*s.MyRelTimeAnalyzer);
    }
    c.OriTree = s.MyOriTree ? CopyTreeData(*s.MyOriTree) : nullptr;
    if (s.MyOriTreeList) {
        c.OriTreeList = std::make_unique<TTreeList>();
        c.OriTreeList->Assign(*s.MyOriTreeList);
    }
    c.BootPartitions =
        s.MyBootPartitionList ? std::make_unique<TPartitionList>(*s.MyBootPartitionList) : nullptr;
    if (s.MyCalibrations) {
        c.Calibrations = std::make_unique<TCalibrations>();
        c.Calibrations->Assign(*s.MyCalibrations);
    }
    if (s.GeneDupsInfo) {
        c.GeneDups = std::make_unique<TGeneDupsInfo>();
        c.GeneDups->Assign(*s.GeneDupsInfo);
    }
    if (s.MyDistPack) {
        c.DistPack = std::make_unique<TDistPack>();
        c.DistPack->Assign(*s.MyDistPack);
    }
    if (s.MyTreePack) {
        c.TreePack = std::make_unique<TTreePack>();
        c.TreePack->Assign(*s.MyTreePack);
    }
    // A negative site count is treated as zero, because the cast to an unsigned size would
    // otherwise turn it into a huge number. MyNoOfSites must agree with the buffers in MySeqs and
    // MyParsimSeqs, as it alone decides how many bytes are copied from them.
    const auto sites = static_cast<std::size_t>(std::max(s.MyNoOfSites, 0));
    // One extra byte per row takes the terminator along: 100 sites give rows of 101 bytes.
    c.Seqs = CopyOf(s.MySeqs, sites + 1);
    const std::size_t parsimWidth =
        s.MySubsetOpt.Contains(dsoParsimMap) && s.MySubsetOpt.Contains(dsoUseAmino) ? 4 : 1;
    // With both the parsimony map and the amino acid option set, a site takes four bytes instead
    // of one, and so does the extra element at the end. For 100 sites that makes (100 + 1) * 4 =
    // 404 bytes per row, otherwise 101. A width that is too small would cut the rows, one that is
    // too large would read past their end.
    c.ParsimSeqs = CopyOf(s.MyParsimSeqs, (sites + 1) * parsimWidth);
    // The source's own taxa are copied, and the analysis' taxa point to the
    // copies; taxa of the global list stay shared.
    std::map<const TOtuInfo*, TOtuInfo*> copied;
    // The map goes from the address of a source taxon to the address of its copy. The copies are
    // held by unique_ptr, so these addresses stay valid when the vector grows here and when Assign
    // later moves it.
    for (const std::unique_ptr<TOtuInfo>& otu : s.OwnedOtuInfos) {
        c.OwnedOtus.push_back(std::make_unique<TOtuInfo>(*otu));
        copied[otu.get()] = c.OwnedOtus.back().get();
    }
    // The list starts as the source's own pointers, and the loop swaps those found in the map. If
    // the source owns A and includes A and B, with B from the global list, the result is the copy
    // of A followed by the same B. Order and length are kept.
    c.IncludedOtus = s.MyIncludedOtus;
    for (TOtuInfo*& otu : c.IncludedOtus)
        if (const auto it = copied.find(otu); it != copied.end())
            otu = it->second;
    // The progress object is new and takes no state from the source's; the source only decides
    // whether there is one. It still lacks its link to an analysis, which Assign sets once the
    // target is known.
    c.Progress = s.RuntimeProgress ? std::make_unique<TRuntimeProgress>() : nullptr;
    c.ShowD = CopyOf(s.MyShowD);
    c.OriD = CopyOf(s.MyOriD);
    c.BootD = CopyOf(s.MyBootD);
    c.Summary = CopyOf(s.AnalysisSummary);
    c.LabelsUsed = CopyOf(s.MyLabelsUsed);
    return c;
}

} // namespace

// Makes this object an independent copy of the source, apart from what the two share by pointer.
// Plain fields are copied one by one and the owned objects are moved in from the finished set,
// which frees the ones held before. A field that is not named here keeps its old value, so a new
// member of the class has to be added to this list.
void TAnalysisInfo::Assign(const TAnalysisInfo& s) {
    // Without this test, assigning an object to itself would still drop its distance estimator and
    // replace its progress object.
    if (&s == this)
        return;

    // The owned objects are copied first: a copy that fails leaves this
    // object as it was.
    TOwnedCopies c = CopyOwned(s);

    DataFilename = s.DataFilename;
    FLogLWClock = s.FLogLWClock;
    FLoglWoClock = s.FLoglWoClock;
    MolClockTest = s.MolClockTest;
    InvarWClock = s.InvarWClock;
    GammaWClock = s.GammaWClock;
    InvarWoClock = s.InvarWoClock;
    GammaWoClock = s.GammaWoClock;
    FullMdlName = s.FullMdlName;
    codonsUsed = s.codonsUsed;
    ClockType = s.ClockType;
    ClockLevel = s.ClockLevel;
    MergeRates = s.MergeRates;
    DegreesOfFreedom = s.DegreesOfFreedom;
    ResultTextTable = s.ResultTextTable;
    IsMyVoxAnalysis = s.IsMyVoxAnalysis;
    AnalysisSettings = s.AnalysisSettings;
    QuorixTargetSequence = s.QuorixTargetSequence;
    QuorixTargetName = s.QuorixTargetName;
    SiteLabelsCaption = s.SiteLabelsCaption;
    AnalysisSummary = std::move(c.Summary);
    GeneDupsInfo = std::move(c.GeneDups);
    OutgroupMembers = s.OutgroupMembers;
    MyNoOfSeqs = s.MyNoOfSeqs;
    MyNoOfSites = s.MyNoOfSites;
    MySeqStrings = s.MySeqStrings;
    MySeqStringLists = s.MySeqStringLists;
    MySeqs = std::move(c.Seqs);
    MyParsimSeqs = std::move(c.ParsimSeqs);
    MyNoOfStates = s.MyNoOfStates;
    MyNoOfInfoSites = s.MyNoOfInfoSites;
    MyConstContribute = s.MyConstContribute;
    MyTvWeight = s.MyTvWeight;
    MyVoxSelection = s.MyVoxSelection;
    MyLabelsUsed = std::move(c.LabelsUsed);
    MyRecodeScheme = s.MyRecodeScheme;
    MyRecodeSchemeName = s.MyRecodeSchemeName;
    MyNoOfGammaCat = s.MyNoOfGammaCat;
    MySiteCoverage = s.MySiteCoverage;
    MySearchFactor = s.MySearchFactor;
    MySearchLevel = s.MySearchLevel;
    MaxNoOfTrees = s.MaxNoOfTrees;
    MyNoOfGps = s.MyNoOfGps;
    MyGpIds = s.MyGpIds;
    MyNoOfClusters = s.MyNoOfClusters;
    MyClusterIds = s.MyClusterIds;
    MySubsetOpt = s.MySubsetOpt;
    // The pointers are replaced before the owned taxa. The next line destroys the taxa owned so
    // far, and by then this list no longer refers to them.
    MyIncludedOtus = std::move(c.IncludedOtus);
    OwnedOtuInfos = std::move(c.OwnedOtus);
    OwnsOtuInfos = s.OwnsOtuInfos;
    MyOtuNames = s.MyOtuNames;
    MyGpNames = s.MyGpNames;
    MyDistPack = std::move(c.DistPack);
    MyTreePack = std::move(c.TreePack);
    // The process pack is held by a plain pointer, so after this line both analyses refer to the
    // same pack. It has to outlive both of them, and a change made through one is seen by the
    // other.
    MyProcessPack = s.MyProcessPack;
    MyMLAnalyzer = std::move(c.MLAnalyzer);
    MyRelTimeAnalyzer = std::move(c.RelTimeAnalyzer);
    MyNumThreadsToUse = s.MyNumThreadsToUse;
    MyInitialTreeMethod = s.MyInitialTreeMethod;
    MySiteFreqs = s.MySiteFreqs;
    MyBootReps = s.MyBootReps;
    MyNoOfReps = s.MyNoOfReps;
    MyValidReps = s.MyValidReps;
    MyUserTreeFile = s.MyUserTreeFile;
    MyUserNewickTree = s.MyUserNewickTree;
    GlobalClockType = s.GlobalClockType;
    ClockTypeSet = s.ClockTypeSet;
    MyExtraLines = s.MyExtraLines;
    MyCalibrationFile = s.MyCalibrationFile;
    MLBLensFilter = s.MLBLensFilter;
    MyUsrOperation = s.MyUsrOperation;
    // The estimator is the exception among the members: it is dropped and not copied, so the
    // target has none after the assignment, whatever either object had before.
    DistanceEstimator.reset();
    if (c.Progress) {
        // The new progress object must report on this analysis, not on the source. RuntimeProgress
        // is the plain pointer used for access and OwnedProgress keeps the object alive, so the
        // address is taken before the move empties c.Progress.
        c.Progress->SetAnalysisInfo(this);
        RuntimeProgress = c.Progress.get();
        OwnedProgress = std::move(c.Progress);
    } else {
        // Both members are cleared together. Resetting the owner alone could leave RuntimeProgress
        // pointing to a destroyed object.
        RuntimeProgress = nullptr;
        OwnedProgress.reset();
    }
    MyShowD = std::move(c.ShowD);
    MyOriD = std::move(c.OriD);
    MyBootD = std::move(c.BootD);
    MyOriTree = std::move(c.OriTree);
    MyOriTreeList = std::move(c.OriTreeList);
    MyBootPartitionList = std::move(c.BootPartitions);
    MyCalibrations = std::move(c.Calibrations);
    LastUpdateTime = s.LastUpdateTime;
}

// Collects the state as text lines of the form TAnalysisInfo.field=value, after a header with the
// given name and, if it is not empty, a comment line. Small lambdas share the lines vector by
// reference and append to it, so the order of the calls is the order of the output. The sequence
// buffers are not among the lines.
std::vector<std::string> TAnalysisInfo::GetDebugStrings(const std::string& name,
                                                        const std::string& comment) const {
    std::vector<std::string> lines{"TAnalysisInfo=" + name};
    if (!comment.empty())
        lines.push_back("Comment=" + comment);
    const auto add = [&lines](const std::string& field, const std::string& value) {
        lines.push_back("TAnalysisInfo." + field + "=" + value);
    };
    const auto addInt = [&add](const std::string& field, std::int64_t value) {
        add(field, std::to_string(value));
    };
    // One line is added per element with its index from 0, so MyGpNames holding a and b gives
    // TAnalysisInfo.MyGpNames[0]=a and TAnalysisInfo.MyGpNames[1]=b. An empty list adds no line at
    // all, unlike a missing object, which is shown as nil.
    const auto addList = [&add](const std::string& field, const auto& items, auto text) {
        for (std::size_t i = 0; i < items.size(); ++i)
            add(field + "[" + std::to_string(i) + "]", text(items[i]));
    };
    const auto same = [](const std::string& s) { return s; };
    const auto number = [](std::int32_t v) { return std::to_string(v); };

    // The table stores addresses, so the strings are not copied to build it. Its first entry fixes
    // the pair type for the braced ones after it, which means that a field listed here must be a
    // std::string.
    for (const auto& [field, value] : {std::pair{"DataFilename", &DataFilename},
                                       {"FLogLWClock", &FLogLWClock},
                                       {"FLoglWoClock", &FLoglWoClock},
                                       {"MolClockTest", &MolClockTest},
                                       {"InvarWClock", &InvarWClock},
                                       {"GammaWClock", &GammaWClock},
                                       {"InvarWoClock", &InvarWoClock},
                                       {"GammaWoClock", &GammaWoClock},
                                       {"FullMdlName", &FullMdlName},
                                       {"codonsUsed", &codonsUsed},
                                       {"DegreesOfFreedom", &DegreesOfFreedom},
                                       {"SiteLabelsCaption", &SiteLabelsCaption},
                                       {"MyRecodeScheme", &MyRecodeScheme},
                                       {"MyRecodeSchemeName", &MyRecodeSchemeName},
                                       {"MyUserTreeFile", &MyUserTreeFile},
                                       {"MyCalibrationFile", &MyCalibrationFile}})
        add(field, *value);
    add("ClockType", EnumToName(ClockType));
    add("ClockLevel", EnumToName(ClockLevel));
    add("MergeRates", TrueFalse(MergeRates));
    add("IsMyVoxAnalysis", TrueFalse(IsMyVoxAnalysis));
    add("OwnsOtuInfos", TrueFalse(OwnsOtuInfos));
    add("ClockTypeSet", TrueFalse(ClockTypeSet));
    add("MyUsrOperation", EnumToName(MyUsrOperation));
    using TIntField = std::pair<const char*, std::int64_t>;
    // The values are widened to 64 bits, so one table can take the 32-bit counts together with
    // MyConstContribute, whose sum may need more than 32 bits.
    for (const auto& [field, value] : {TIntField{"MyNoOfSeqs", MyNoOfSeqs},
                                       {"MyNoOfSites", MyNoOfSites},
                                       {"MyNoOfStates", MyNoOfStates},
                                       {"MyNoOfInfoSites", MyNoOfInfoSites},
                                       {"MyConstContribute", MyConstContribute},
                                       {"MyTvWeight", MyTvWeight},
                                       {"MyVoxSelection", MyVoxSelection},
                                       {"MyNoOfGammaCat", MyNoOfGammaCat},
                                       {"MySiteCoverage", MySiteCoverage},
                                       {"MySearchFactor", MySearchFactor},
                                       {"MySearchLevel", MySearchLevel},
                                       {"MaxNoOfTrees", MaxNoOfTrees},
                                       {"MyNoOfGps", MyNoOfGps},
                                       {"MyNoOfClusters", MyNoOfClusters},
                                       {"MyNumThreadsToUse", MyNumThreadsToUse},
                                       {"MyInitialTreeMethod", MyInitialTreeMethod},
                                       {"MyBootReps", MyBootReps},
                                       {"MyNoOfReps", MyNoOfReps},
                                       {"MyValidReps", MyValidReps},
                                       {"GlobalClockType", GlobalClockType},
                                       {"NoOfCalibrations", NumCalibrations()}})
        addInt(field, value);
    add("MLBLensFilter", FloatToStrShortest(static_cast<double>(MLBLensFilter)));
    // The option set appears here as one decimal number. GetSubsetOptionsDebugStrings spells it
    // out option by option.
    add("MySubsetOpt", std::to_string(MySubsetOpt.Bits));

    addList("MyOtuNames", MyOtuNames, same);
    addList("MyGpNames", MyGpNames, same);
    addList("AnalysisSettings", AnalysisSettings, same);
    addList("MyExtraLines", MyExtraLines, same);
    addList("MyGpIds", MyGpIds, number);
    addList("MyClusterIds", MyClusterIds, number);
    addList("MySiteFreqs", MySiteFreqs, number);
    addList("OutgroupMembers", OutgroupMembers, [](bool b) { return TrueFalse(b); });
    if (MyLabelsUsed)
        addList("MyLabelsUsed", *MyLabelsUsed, same);
    else
        add("MyLabelsUsed", "nil");

    // An object's own debug lines, or nil.
    const auto addObject = [&](const std::string& field, const auto* object) {
        // A missing object gives a single nil line. One that exists writes its own lines, with the
        // field name passed as its name, and they are appended unchanged without the TAnalysisInfo
        // prefix being added here. The parameter takes plain pointers, hence the get() on the
        // owned packs below.
        if (!object) {
            add(field, "nil");
            return;
        }
        const std::vector<std::string> more = object->GetDebugStrings(field);
        lines.insert(lines.end(), more.begin(), more.end());
    };
    addObject("MyProcessPack", MyProcessPack);
    addObject("MyDistPack", MyDistPack.get());
    addObject("MyTreePack", MyTreePack.get());
    for (const auto& [field, matrix] :
         {std::pair{"MyShowD", &MyShowD}, {"MyOriD", &MyOriD}, {"MyBootD", &MyBootD}}) {
        // An empty matrix is shown as one nil line instead of no line, so the reader can tell that
        // it was looked at.
        if (matrix->Empty()) {
            add(field, "nil");
            continue;
        }
        for (std::int32_t i = 0; i < matrix->Dim(); ++i) {
            std::string row;
            for (const double v : matrix->Row(i)) {
                // The separator goes in front of every value but the first, so a row has no blank
                // at its end. The test works because the text is empty only until the first value
                // is appended.
                if (!row.empty())
                    row += ' ';
                row += FloatToStrShortest(v);
            }
            add(std::string(field) + "[" + std::to_string(i) + "]", row);
        }
    }
    return lines;
}

// Walks the enumeration by number from 0 up to its count, which relies on the enumerators being
// numbered without gaps. A new option shows up here by itself once the count includes it.
std::vector<std::string> TAnalysisInfo::GetSubsetOptionsDebugStrings() const {
    std::vector<std::string> lines{"MyType=SubsetOptions"};
    for (int i = 0; i < EnumCount<dsoDataSubsetOption>(); ++i) {
        const auto option = static_cast<dsoDataSubsetOption>(i);
        // This option gets no line, so a reader of the output cannot learn from it whether the
        // option is set.
        if (option != dsoUseOnlyUnlabelledSites)
            lines.push_back("TAnalysisInfo." + EnumToName(option) + "=" +
                            TrueFalse(MySubsetOpt.Contains(option)));
    }
    return lines;
}

} // namespace zelk
