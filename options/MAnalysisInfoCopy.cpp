// Copies of an analysis-information object and its debug lines.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "core/EnumNames.h"
#include "core/MOtuInfo.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/mruntimeprogressdlg.h"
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

TSquareMatrix CopyOf(const TSquareMatrix& source) {
    TSquareMatrix copy(source.Dim(), source.Full());
    for (std::int32_t i = 0; i < source.Dim(); ++i)
        std::copy(source.Row(i).begin(), source.Row(i).end(), copy.Row(i).begin());
    return copy;
}

// Each row's first bytes into a new row of that size.
TD_InputSeqData::TSeqBuffers CopyOf(const TD_InputSeqData::TSeqBuffers& rows, std::size_t bytes) {
    TD_InputSeqData::TSeqBuffers copy;
    copy.reserve(rows.size());
    for (const std::unique_ptr<char[]>& row : rows) {
        copy.push_back(std::make_unique<char[]>(bytes));
        if (row)
            std::memcpy(copy.back().get(), row.get(), bytes);
    }
    return copy;
}

template <class T> std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& source) {
    return source ? std::make_unique<T>(*source) : nullptr;
}

std::unique_ptr<TMLTreeAnalyzer> CopyOf(const TMLTreeAnalyzer& source) {
    std::unique_ptr<TGammaRateVariationModel> model = CopySubstitutionModel(source.Model.get());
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

} // namespace

void TAnalysisInfo::Assign(const TAnalysisInfo& s) {
    if (&s == this)
        return;

    // The owned objects are copied first: a copy that fails leaves this
    // object as it was.
    std::unique_ptr<TMLTreeAnalyzer> mlAnalyzer =
        s.MyMLAnalyzer ? CopyOf(*s.MyMLAnalyzer) : nullptr;
    std::unique_ptr<TRelTimeAnalyzer> relTimeAnalyzer;
    if (s.MyRelTimeAnalyzer) {
        relTimeAnalyzer = std::make_unique<TRelTimeAnalyzer>();
        relTimeAnalyzer->Assign(*s.MyRelTimeAnalyzer);
    }
    std::unique_ptr<TTreeData> oriTree = s.MyOriTree ? CopyTreeData(*s.MyOriTree) : nullptr;
    std::unique_ptr<TTreeList> oriTreeList;
    if (s.MyOriTreeList) {
        oriTreeList = std::make_unique<TTreeList>();
        oriTreeList->Assign(*s.MyOriTreeList);
    }
    std::unique_ptr<TPartitionList> bootPartitions =
        s.MyBootPartitionList ? std::make_unique<TPartitionList>(*s.MyBootPartitionList) : nullptr;
    std::unique_ptr<TCalibrations> calibrations;
    if (s.MyCalibrations) {
        calibrations = std::make_unique<TCalibrations>();
        calibrations->Assign(*s.MyCalibrations);
    }
    std::unique_ptr<TGeneDupsInfo> geneDups;
    if (s.GeneDupsInfo) {
        geneDups = std::make_unique<TGeneDupsInfo>();
        geneDups->Assign(*s.GeneDupsInfo);
    }
    std::unique_ptr<TDistPack> distPack;
    if (s.MyDistPack) {
        distPack = std::make_unique<TDistPack>();
        distPack->Assign(*s.MyDistPack);
    }
    std::unique_ptr<TTreePack> treePack;
    if (s.MyTreePack) {
        treePack = std::make_unique<TTreePack>();
        treePack->Assign(*s.MyTreePack);
    }
    const auto sites = static_cast<std::size_t>(std::max(s.MyNoOfSites, 0));
    TD_InputSeqData::TSeqBuffers seqs = CopyOf(s.MySeqs, sites + 1);
    const std::size_t parsimWidth =
        s.MySubsetOpt.Contains(dsoParsimMap) && s.MySubsetOpt.Contains(dsoUseAmino) ? 4 : 1;
    TD_InputSeqData::TSeqBuffers parsimSeqs = CopyOf(s.MyParsimSeqs, (sites + 1) * parsimWidth);
    // The source's own taxa are copied, and the analysis' taxa point to the
    // copies; taxa of the global list stay shared.
    std::vector<std::unique_ptr<TOtuInfo>> ownedOtus;
    std::map<const TOtuInfo*, TOtuInfo*> copied;
    for (const std::unique_ptr<TOtuInfo>& otu : s.OwnedOtuInfos) {
        ownedOtus.push_back(std::make_unique<TOtuInfo>(*otu));
        copied[otu.get()] = ownedOtus.back().get();
    }
    std::vector<TOtuInfo*> includedOtus = s.MyIncludedOtus;
    for (TOtuInfo*& otu : includedOtus)
        if (const auto it = copied.find(otu); it != copied.end())
            otu = it->second;
    std::unique_ptr<TRuntimeProgress> progress =
        s.RuntimeProgress ? std::make_unique<TRuntimeProgress>() : nullptr;
    TSquareMatrix showD = CopyOf(s.MyShowD), oriD = CopyOf(s.MyOriD), bootD = CopyOf(s.MyBootD);
    std::unique_ptr<TAnalysisSummary> summary = CopyOf(s.AnalysisSummary);
    std::unique_ptr<std::vector<std::string>> labelsUsed = CopyOf(s.MyLabelsUsed);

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
    AnalysisSummary = std::move(summary);
    GeneDupsInfo = std::move(geneDups);
    OutgroupMembers = s.OutgroupMembers;
    MyNoOfSeqs = s.MyNoOfSeqs;
    MyNoOfSites = s.MyNoOfSites;
    MySeqStrings = s.MySeqStrings;
    MySeqStringLists = s.MySeqStringLists;
    MySeqs = std::move(seqs);
    MyParsimSeqs = std::move(parsimSeqs);
    MyNoOfStates = s.MyNoOfStates;
    MyNoOfInfoSites = s.MyNoOfInfoSites;
    MyConstContribute = s.MyConstContribute;
    MyTvWeight = s.MyTvWeight;
    MyVoxSelection = s.MyVoxSelection;
    MyLabelsUsed = std::move(labelsUsed);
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
    MyIncludedOtus = std::move(includedOtus);
    OwnedOtuInfos = std::move(ownedOtus);
    OwnsOtuInfos = s.OwnsOtuInfos;
    MyOtuNames = s.MyOtuNames;
    MyGpNames = s.MyGpNames;
    MyDistPack = std::move(distPack);
    MyTreePack = std::move(treePack);
    MyProcessPack = s.MyProcessPack;
    MyMLAnalyzer = std::move(mlAnalyzer);
    MyRelTimeAnalyzer = std::move(relTimeAnalyzer);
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
    DistanceEstimator.reset();
    if (progress) {
        progress->SetAnalysisInfo(this);
        RuntimeProgress = progress.get();
        OwnedProgress = std::move(progress);
    } else {
        RuntimeProgress = nullptr;
        OwnedProgress.reset();
    }
    MyShowD = std::move(showD);
    MyOriD = std::move(oriD);
    MyBootD = std::move(bootD);
    MyOriTree = std::move(oriTree);
    MyOriTreeList = std::move(oriTreeList);
    MyBootPartitionList = std::move(bootPartitions);
    MyCalibrations = std::move(calibrations);
    LastUpdateTime = s.LastUpdateTime;
}

std::vector<std::string> TAnalysisInfo::GetDebugStrings(const std::string& name,
                                                        const std::string& comment) const {
    std::vector<std::string> lines{"TAnalysisInfo=" + name};
    if (!comment.empty())
        lines.push_back("Comment=" + comment);
    const auto add = [&lines](const std::string& field, const std::string& value) {
        lines.push_back("TAnalysisInfo." + field + "=" + value);
    };
    const auto addInt = [&add](const std::string& field, std::int32_t value) {
        add(field, std::to_string(value));
    };
    const auto addList = [&add](const std::string& field, const auto& items, auto text) {
        for (std::size_t i = 0; i < items.size(); ++i)
            add(field + "[" + std::to_string(i) + "]", text(items[i]));
    };
    const auto same = [](const std::string& s) { return s; };
    const auto number = [](std::int32_t v) { return std::to_string(v); };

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
    for (const auto& [field, value] : {std::pair{"MyNoOfSeqs", MyNoOfSeqs},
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
        if (matrix->Empty()) {
            add(field, "nil");
            continue;
        }
        for (std::int32_t i = 0; i < matrix->Dim(); ++i) {
            std::string row;
            for (const double v : matrix->Row(i)) {
                if (!row.empty())
                    row += ' ';
                row += FloatToStrShortest(v);
            }
            add(std::string(field) + "[" + std::to_string(i) + "]", row);
        }
    }
    return lines;
}

std::vector<std::string> TAnalysisInfo::GetSubsetOptionsDebugStrings() const {
    std::vector<std::string> lines{"MyType=SubsetOptions"};
    for (int i = 0; i < EnumCount<dsoDataSubsetOption>(); ++i) {
        const auto option = static_cast<dsoDataSubsetOption>(i);
        if (option != dsoUseOnlyUnlabelledSites)
            lines.push_back("TAnalysisInfo." + EnumToName(option) + "=" +
                            TrueFalse(MySubsetOpt.Contains(option)));
    }
    return lines;
}

} // namespace zelk
