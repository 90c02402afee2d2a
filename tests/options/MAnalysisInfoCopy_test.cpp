// Copies of an analysis-information object (new copies of everything it
// owns, a reporter of its own) and its two debug dumps.
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "core/MOtuInfo.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "options/MAnalysisInfo.h"
#include "options/MGeneDupsInfo.h"
#include "options/MProcessPack.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Four rows of ten bases. They set the model's parameters and are the analyzer's data, and the
// first copy test compares the copied analyzer with them after the source's analyzer has been
// destroyed.
const std::vector<std::string> Seqs = {"ACGTACGTAC", "ACGTACGAAC", "ACGAACGTTC", "TCGTACGTAG"};

// Copies exactly the bytes given and adds no terminator, so a caller that wants a C string must
// put the '\0' into the argument. The array carries no length; whoever reads it must know its
// size.
std::unique_ptr<char[]> Row(const std::string& bytes) {
    auto row = std::make_unique<char[]>(bytes.size());
    std::memcpy(row.get(), bytes.data(), bytes.size());
    return row;
}

// Each cell tells its own place: base + row + a quarter of the column, so with base 10 the cell
// [3][2] is 10 + 3 + 0.5 = 13.5. RowLength keeps the loop inside a lower triangle, where row i
// ends at the diagonal. Quarters are exact in binary, so the tests can compare with plain
// equality.
TSquareMatrix Matrix(std::int32_t n, bool full, double base) {
    TSquareMatrix m(n, full);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < m.RowLength(i); ++j)
            m[i][j] = base + i + 0.25 * j;
    return m;
}

// An analysis holding one of everything it can own.
struct TFilledInfo {
    // Info holds plain pointers to Request and Progress, so both are declared before it and
    // outlive it on destruction. For the same reason a filled object must stay where it was built:
    // a moved one would still point into the old one.
    TProcessPack Request;
    TRuntimeProgress Progress;
    TAnalysisInfo Info;

    TFilledInfo() {
        Request.AddProcessType(ppInfer);
        Request.AddProcessType(ppML);
        Request.CommonName = "Construct/Test Maximum Likelihood Tree...";
        TAnalysisInfo& a = Info;
        a.MyProcessPack = &Request;
        a.SetProgress(&Progress);
        // The link has two directions, and each is set by its own call; the copy test checks both
        // of them on the copy.
        Progress.SetAnalysisInfo(&a);
        a.DataFilename = "/data/primates.zlk";
        a.FLogLWClock = "-1234.5";
        a.GammaWoClock = "0.41";
        a.FullMdlName = "GTR+G";
        a.ClockType = ctLocal;
        a.ClockLevel = clOneStdErr;
        a.MergeRates = true;
        a.DegreesOfFreedom = "7";
        a.ResultTextTable = {"row 1", "row 2"};
        a.AnalysisSettings = {"Model=GTR"};
        a.SiteLabelsCaption = "ab";
        a.AnalysisSummary->AnalysisName = "ML tree";
        // This is also what makes IsGeneDupsTree true for the filled object.
        a.SetNumGeneDups(2);
        a.OutgroupMembers = {false, false, false, true};
        // The raw rows below carry no length, so these counts must agree with them: 3 sites and a
        // terminator make 4 bytes for a sequence row, and 4 * (3 + 1) = 16 bytes make an
        // amino-acid parsimony row. Changing a count without the rows would have a copy read past
        // their end or stop short.
        a.MyNoOfSeqs = 4;
        a.MyNoOfSites = 3;
        a.MySeqStrings = {"ACG", "ACT", "AGG", "TCG"};
        a.MySeqStringLists = {{"x", "y"}};
        a.MySubsetOpt.Include(dsoParsimMap);
        a.MySubsetOpt.Include(dsoUseAmino);
        // The terminator is added by hand because Row copies only what it gets; the copy test
        // later reads such a row as a C string.
        for (const char* s : {"ACG", "ACT", "AGG", "TCG"})
            a.MySeqs.push_back(Row(std::string(s) + '\0'));
        // Amino-acid parsimony rows: four bytes a site, and a fourth unit.
        for (int k = 0; k < 4; ++k)
            a.MyParsimSeqs.push_back(Row(std::string(16, static_cast<char>('a' + k))));
        a.MyLabelsUsed =
            std::make_unique<std::vector<std::string>>(std::vector<std::string>{"a", "b"});
        a.MyRecodeScheme = a.MyRecodeSchemeName = "RY";
        a.MySiteCoverage = 95;
        a.MyNoOfGps = 2;
        a.MyGpIds = {0, 0, 1, 1};
        a.MyNoOfClusters = 1;
        a.MyClusterIds = {3};
        for (const char* name : {"t1", "t2", "t3", "t4"}) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Name = name;
            // The plain pointer has to be taken before the move on the next line, which leaves otu
            // null. Both lists thus name the same objects in the same order, and only
            // OwnedOtuInfos frees them.
            a.MyIncludedOtus.push_back(otu.get());
            a.OwnedOtuInfos.push_back(std::move(otu));
        }
        a.OwnsOtuInfos = true;
        a.MyOtuNames = {"t1", "t2", "t3", "t4"};
        a.MyGpNames = {"t1=g", "t3=h"};
        a.MyDistPack = std::make_unique<TDistPack>();
        a.MyDistPack->AddType(gdOneNuc);
        a.MyDistPack->AddType(gdKimura2para);
        a.MyTreePack = std::make_unique<TTreePack>();
        a.MyTreePack->AddTreeType(ttML);
        auto model = std::make_unique<TGTRModel>(false, 4, 0.0L);
        model->SetParamsFromSeqs(Seqs);
        auto analyzer =
            std::make_unique<TMLTreeAnalyzer>(Seqs, nullptr, std::move(model), SettingsOf(2));
        // Needs MyOtuNames filled already; the copy test expects the copied analyzer's names to
        // equal that list.
        analyzer->SeqNames = a.MyOtuNames;
        a.MyMLAnalyzer = std::move(analyzer);
        a.SetRelTimeAnalyzer(std::make_unique<TRelTimeAnalyzer>());
        a.MyNumThreadsToUse = 3;
        a.ClockTypeSet = true;
        a.MySiteFreqs = {1, 2, 3};
        a.MyBootReps = 100;
        a.MyUserTreeFile = "/trees/user.nwk";
        a.MyUserNewickTree = "((t1,t2),(t3,t4));";
        a.MyExtraLines = {"extra"};
        a.MyCalibrationFile = "/data/calibrations.txt";
        a.MLBLensFilter = 3.5L;
        a.MyUsrOperation = dtdoMLTree;
        // One full matrix and one lower triangle, so that a copy losing the shape is noticed.
        // MyBootD is left empty on purpose of the checks: it must stay empty in a copy and appear
        // as nil in the dump.
        a.MyShowD = Matrix(4, true, 1);
        a.MyOriD = Matrix(4, false, 10);
        a.MyOriTree = std::make_unique<TTreeData>(4, true, false, false);
        a.MyOriTree->SetBLen(2, 0.5);
        a.MyOriTreeList = std::make_unique<TTreeList>();
        a.MyOriTreeList->OTUNames = a.MyOtuNames;
        a.MyOriTreeList->Add(std::make_unique<TTreeData>(4, true, false, false));
        a.MyBootPartitionList = std::make_unique<TPartitionList>(4, 0);
        a.MyBootPartitionList->OTUNames = a.MyOtuNames;
        a.MyCalibrations = std::make_unique<TCalibrations>();
        auto calibration = std::make_unique<TCalibrationTime>();
        calibration->SetTaxonA("t1");
        calibration->SetTaxonB("t2");
        calibration->MinTime = 5;
        a.MyCalibrations->Add(std::move(calibration));
    }
};

// The dump without its first line (which names the object).
std::vector<std::string> Fields(const TAnalysisInfo& info) {
    // Equal results prove equality only for what the dump prints, which is why the tests also
    // compare several members directly.
    std::vector<std::string> lines = info.GetDebugStrings("x");
    lines.erase(lines.begin());
    return lines;
}

} // namespace

TEST(AnalysisInfoAssign, CopiesEveryFieldIntoObjectsOfItsOwn) {
    TFilledInfo filled;
    const TAnalysisInfo& s = filled.Info;
    TAnalysisInfo copy;
    // The target starts out empty, so whatever the checks below find in it was put there by
    // Assign.
    copy.Assign(s);

    EXPECT_EQ(Fields(copy), Fields(s));
    EXPECT_EQ(copy.GetSubsetOptionsDebugStrings(), s.GetSubsetOptionsDebugStrings());
    EXPECT_EQ(copy.ResultTextTable, s.ResultTextTable);
    EXPECT_EQ(copy.MySeqStrings, s.MySeqStrings);
    EXPECT_EQ(copy.MySeqStringLists, s.MySeqStringLists);
    EXPECT_EQ(copy.MyUserNewickTree, s.MyUserNewickTree);

    // The request is shared; everything owned is a new object.
    EXPECT_EQ(copy.MyProcessPack, &filled.Request);
    // The ASSERT forms end the test at once on a null pointer, before the lines after them
    // dereference it.
    ASSERT_NE(copy.AnalysisSummary, nullptr);
    EXPECT_NE(copy.AnalysisSummary.get(), s.AnalysisSummary.get());
    EXPECT_EQ(copy.AnalysisSummary->AnalysisName, "ML tree");
    ASSERT_TRUE(copy.IsGeneDupsTree());
    EXPECT_NE(copy.GeneDupsInfo.get(), s.GeneDupsInfo.get());
    EXPECT_EQ(copy.NumGeneDups(), 2);
    ASSERT_NE(copy.MyDistPack, nullptr);
    EXPECT_NE(copy.MyDistPack.get(), s.MyDistPack.get());
    EXPECT_TRUE(copy.MyDistPack->HasDistType(gdKimura2para));
    ASSERT_NE(copy.MyTreePack, nullptr);
    EXPECT_NE(copy.MyTreePack.get(), s.MyTreePack.get());
    EXPECT_TRUE(copy.MyTreePack->HasTreeType(ttML));
    ASSERT_NE(copy.MyMLAnalyzer.get(), nullptr);
    EXPECT_NE(copy.MyMLAnalyzer.get(), s.MyMLAnalyzer.get());
    EXPECT_NE(copy.MyMLAnalyzer->Model.get(), s.MyMLAnalyzer->Model.get());
    // For a reference to a polymorphic class typeid gives the class of the object itself, so a
    // copy made as the base class would fail here although its fields might match.
    const TGammaRateVariationModel& model = *copy.MyMLAnalyzer->Model;
    EXPECT_EQ(typeid(model), typeid(TGTRModel));
    EXPECT_EQ(copy.MyMLAnalyzer->SeqNames, s.MyOtuNames);
    ASSERT_NE(copy.MyRelTimeAnalyzer.get(), nullptr);
    EXPECT_NE(copy.MyRelTimeAnalyzer.get(), s.MyRelTimeAnalyzer.get());
    ASSERT_NE(copy.MyOriTree.get(), nullptr);
    EXPECT_NE(copy.MyOriTree.get(), s.MyOriTree.get());
    EXPECT_EQ(copy.MyOriTree->GetBLen(2), 0.5);
    ASSERT_NE(copy.MyOriTreeList.get(), nullptr);
    EXPECT_NE(copy.MyOriTreeList.get(), s.MyOriTreeList.get());
    EXPECT_EQ(copy.MyOriTreeList->NoOfTrees(), 1);
    EXPECT_EQ(copy.MyOriTreeList->OTUNames, s.MyOtuNames);
    ASSERT_NE(copy.MyBootPartitionList.get(), nullptr);
    EXPECT_NE(copy.MyBootPartitionList.get(), s.MyBootPartitionList.get());
    EXPECT_EQ(copy.MyBootPartitionList->OTUNames, s.MyOtuNames);
    ASSERT_EQ(copy.NumCalibrations(), 1);
    EXPECT_NE(copy.MyCalibrations.get(), s.MyCalibrations.get());
    EXPECT_EQ(copy.MyCalibrations->GetItem(0).MinTime, 5);
    ASSERT_NE(copy.MyLabelsUsed, nullptr);
    EXPECT_NE(copy.MyLabelsUsed.get(), s.MyLabelsUsed.get());
    EXPECT_EQ(*copy.MyLabelsUsed, *s.MyLabelsUsed);

    // The matrices keep their shape (full or a lower triangle) and values.
    ASSERT_EQ(copy.MyShowD.Dim(), 4);
    EXPECT_TRUE(copy.MyShowD.Full());
    EXPECT_FALSE(copy.MyOriD.Full());
    // Compares where the rows are stored, not their numbers: the values are equal, but the storage
    // must differ.
    EXPECT_NE(copy.MyShowD[1], s.MyShowD[1]);
    // Row 3, column 2 of the triangle built on base 10: 10 + 3 + 2 * 0.25.
    EXPECT_EQ(copy.MyOriD[3][2], 13.5);
    EXPECT_TRUE(copy.MyBootD.Empty());

    // The sequence rows, at the sizes the subset builders give them.
    ASSERT_EQ(copy.MySeqs.size(), 4u);
    EXPECT_NE(copy.MySeqs[0].get(), s.MySeqs[0].get());
    // Reading up to the terminator also shows that the fourth byte of the row was copied.
    EXPECT_EQ(std::string(copy.MySeqs[3].get()), "TCG");
    ASSERT_EQ(copy.MyParsimSeqs.size(), 4u);
    // These rows have no terminator, so the length is given; all 16 bytes must have been copied,
    // not just the 12 of the three sites.
    EXPECT_EQ(std::string(copy.MyParsimSeqs[2].get(), 16), std::string(16, 'c'));

    // The source's own taxa are copied, and the copy's taxa are those copies.
    ASSERT_EQ(copy.OwnedOtuInfos.size(), 4u);
    ASSERT_EQ(copy.MyIncludedOtus.size(), 4u);
    // Copying the pointers alone would leave the copy looking at the source's taxa, which die with
    // the source. Entry i must therefore point to the copy's own object i.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(copy.MyIncludedOtus[i], copy.OwnedOtuInfos[i].get()) << i;
        EXPECT_NE(copy.MyIncludedOtus[i], s.MyIncludedOtus[i]) << i;
        EXPECT_EQ(copy.MyIncludedOtus[i]->Name, s.MyIncludedOtus[i]->Name) << i;
    }

    // A new reporter of the copy's own, linked both ways.
    ASSERT_NE(copy.Progress(), nullptr);
    EXPECT_NE(copy.Progress(), &filled.Progress);
    EXPECT_EQ(copy.Progress()->AnalysisInfo(), &copy);
    // Making a reporter for the copy must not redirect the source's reporter, which still reports
    // for the source.
    EXPECT_EQ(filled.Progress.AnalysisInfo(), &s);
    EXPECT_EQ(copy.OwnedProgress.get(), copy.Progress());

    // Changing the source leaves the copy as it was.
    const std::vector<std::string> before = Fields(copy);
    filled.Info.MyOtuNames.push_back("t5");
    filled.Info.MyDistPack->AddType(gdGamma);
    filled.Info.MyShowD[0][0] = -1;
    filled.Info.MyCalibrations->Clear();
    // Destroys the source's analyzer; the copy's sequences are read afterwards and must not depend
    // on it.
    filled.Info.MyMLAnalyzer.reset();
    EXPECT_EQ(Fields(copy), before);
    EXPECT_EQ(copy.MyMLAnalyzer->Seqs, Seqs);
}

TEST(AnalysisInfoAssign, ReplacesWhatTheTargetHeldAndCopiesNoEstimator) {
    TAnalysisInfo empty;
    TFilledInfo filled;
    // The opposite direction: an empty source must clear a full target, not just skip the members
    // it lacks.
    filled.Info.Assign(empty);
    EXPECT_EQ(Fields(filled.Info), Fields(empty));
    EXPECT_EQ(filled.Info.MyDistPack, nullptr);
    EXPECT_EQ(filled.Info.MyMLAnalyzer.get(), nullptr);
    EXPECT_EQ(filled.Info.MyCalibrations.get(), nullptr);
    EXPECT_FALSE(filled.Info.IsGeneDupsTree());
    EXPECT_TRUE(filled.Info.MySeqs.empty());
    EXPECT_TRUE(filled.Info.OwnedOtuInfos.empty());
    // A copy gets a reporter only if the source has one. Here the target also lets go of the
    // reporter it was linked to.
    EXPECT_EQ(filled.Info.Progress(), nullptr);
    EXPECT_EQ(filled.Info.DistanceEstimator.get(), nullptr);
    // An object copied onto itself stays as it was.
    TFilledInfo self;
    const std::vector<std::string> before = Fields(self.Info);
    // Source and target are one object, so clearing the target before copying would lose
    // everything.
    self.Info.Assign(self.Info);
    EXPECT_EQ(Fields(self.Info), before);
    // The very same reporter remains; copying onto itself does not put a new one in its place.
    EXPECT_EQ(self.Info.Progress(), &self.Progress);
}

TEST(AnalysisInfoAssign, AModelThatCannotBeCopiedLeavesTheTargetUnchanged) {
    TFilledInfo source;
    // A nucleotide model marked as protein data is of no protein model class.
    source.Info.MyMLAnalyzer->Model->DataType = TSeqDataType::Protein;
    TFilledInfo target;
    // Two filled objects print the same dump, so without this difference a target already
    // overwritten by the source would look untouched.
    target.Info.MyOtuNames = {"kept"};
    const std::vector<std::string> before = Fields(target.Info);
    // Kept as a plain pointer to compare identity: an equal analyzer newly made in its place would
    // not count as unchanged.
    TMLTreeAnalyzer* const analyzer = target.Info.MyMLAnalyzer.get();
    try {
        target.Info.Assign(source.Info);
        // Reached only if Assign returns normally. It records the failure without ending the test,
        // so the checks after the catch still run.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The substitution model of the analysis cannot be copied.");
    }
    // Everything that can throw must be done before Assign alters the target; a copy made member
    // by member in place would fail these three checks.
    EXPECT_EQ(Fields(target.Info), before);
    EXPECT_EQ(target.Info.MyMLAnalyzer.get(), analyzer);
    EXPECT_EQ(target.Info.Progress(), &target.Progress);
}

TEST(AnalysisInfoDebugDump, ListsTheFieldsInItsLineFormat) {
    TFilledInfo filled;
    const std::vector<std::string> lines = filled.Info.GetDebugStrings("MyInfo", "after the run");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "TAnalysisInfo=MyInfo");
    EXPECT_EQ(lines[1], "Comment=after the run");
    // Matches whole lines, so a name, an index or a number format that differs in one character
    // counts as missing.
    const auto has = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Indexes count from 0, and values are printed as they stand, even with an equals sign inside,
    // as in t3=h. A matrix gives one line per row: row 2 of the triangle on base 10 has three
    // cells, 12, 12.25 and 12.5.
    for (const char* line : {"TAnalysisInfo.FLogLWClock=-1234.5",
                             "TAnalysisInfo.FullMdlName=GTR+G",
                             "TAnalysisInfo.ClockType=ctLocal",
                             "TAnalysisInfo.ClockLevel=clOneStdErr",
                             "TAnalysisInfo.MergeRates=True",
                             "TAnalysisInfo.MyUsrOperation=dtdoMLTree",
                             "TAnalysisInfo.MyNoOfSeqs=4",
                             "TAnalysisInfo.MySiteCoverage=95",
                             "TAnalysisInfo.MLBLensFilter=3.5",
                             "TAnalysisInfo.MyOtuNames[0]=t1",
                             "TAnalysisInfo.MyOtuNames[3]=t4",
                             "TAnalysisInfo.MyGpNames[1]=t3=h",
                             "TAnalysisInfo.MyGpIds[2]=1",
                             "TAnalysisInfo.OutgroupMembers[3]=True",
                             "TAnalysisInfo.MyLabelsUsed[1]=b",
                             "TProcessPack=MyProcessPack",
                             "ProcessType[1]=ppML",
                             "CommonName=Construct/Test Maximum Likelihood Tree...",
                             "TDistPack=MyDistPack",
                             "TTreePack=MyTreePack",
                             "TAnalysisInfo.MyShowD[0]=1 1.25 1.5 1.75",
                             "TAnalysisInfo.MyOriD[2]=12 12.25 12.5",
                             "TAnalysisInfo.MyBootD=nil"})
        EXPECT_TRUE(has(line)) << line;
    // The request and the packs follow the fields, the matrices come last.
    const auto at = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_LT(at("TAnalysisInfo.MyLabelsUsed[1]=b"), at("TProcessPack=MyProcessPack"));
    EXPECT_LT(at("TProcessPack=MyProcessPack"), at("TDistPack=MyDistPack"));
    EXPECT_LT(at("TDistPack=MyDistPack"), at("TTreePack=MyTreePack"));
    EXPECT_LT(at("TTreePack=MyTreePack"), at("TAnalysisInfo.MyShowD[0]=1 1.25 1.5 1.75"));
    EXPECT_EQ(lines.back(), "TAnalysisInfo.MyBootD=nil");

    // Missing objects as nil; no comment line without a comment.
    const TAnalysisInfo empty;
    const std::vector<std::string> bare = empty.GetDebugStrings("Empty");
    EXPECT_EQ(bare[0], "TAnalysisInfo=Empty");
    // rfind from position 0 can match only at the start, so this tests for a prefix: the second
    // line is already a field, not a comment.
    EXPECT_EQ(bare[1].rfind("TAnalysisInfo.", 0), 0u);
    for (const char* line : {"TAnalysisInfo.MyLabelsUsed=nil", "TAnalysisInfo.MyProcessPack=nil",
                             "TAnalysisInfo.MyDistPack=nil", "TAnalysisInfo.MyTreePack=nil",
                             "TAnalysisInfo.MyShowD=nil", "TAnalysisInfo.MyOriD=nil"})
        EXPECT_NE(std::find(bare.begin(), bare.end(), line), bare.end()) << line;
}

TEST(AnalysisInfoDebugDump, TheSubsetOptionsOneLineEachButUnlabelledSites) {
    TAnalysisInfo info;
    info.MySubsetOpt.Include(dsoUseNuc);
    info.MySubsetOpt.Include(dsoRecodeBases);
    // Switched on, so that its absence from the dump cannot be put down to its being off.
    info.MySubsetOpt.Include(dsoUseOnlyUnlabelledSites);
    const std::vector<std::string> lines = info.GetSubsetOptionsDebugStrings();
    ASSERT_EQ(lines.size(), 19u); // the title and 18 of the 19 options
    EXPECT_EQ(lines[0], "MyType=SubsetOptions");
    EXPECT_EQ(lines[1], "TAnalysisInfo.dsoUseNuc=True");
    EXPECT_EQ(lines[2], "TAnalysisInfo.dsoUseAmino=False");
    EXPECT_EQ(lines[7], "TAnalysisInfo.dsoUseOnlyLabelledSites=False");
    EXPECT_EQ(lines[8], "TAnalysisInfo.dsoUseNonCod=False");
    EXPECT_EQ(lines.back(), "TAnalysisInfo.dsoRecodeBases=True");
    // The search is case-sensitive, so the line of dsoUseOnlyLabelledSites, which belongs in the
    // dump, does not match.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Unlabelled"), std::string::npos) << line;
}

} // namespace zelk
