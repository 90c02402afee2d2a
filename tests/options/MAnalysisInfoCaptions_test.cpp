#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/MainWindowState.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "divtime/MCalibrationData.h"
#include "options/MAnalysisInfo.h"
#include "options/MGeneDupsInfo.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

std::unique_ptr<TDistPack> Pack(std::initializer_list<TDistType> types, double gamma = 0) {
    auto pack = std::make_unique<TDistPack>();
    for (const TDistType t : types)
        pack->AddType(t);
    pack->SetGammaParameter(gamma);
    return pack;
}

// Little-endian bytes spelled field by field.
struct TBytes {
    std::string Data;
    TBytes& B(int v) {
        Data.push_back(static_cast<char>(v));
        return *this;
    }
    TBytes& I(std::int32_t v) {
        for (int k = 0; k < 4; ++k)
            Data.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF));
        return *this;
    }
    TBytes& T(const std::string& s) {
        I(static_cast<std::int32_t>(s.size()));
        Data += s;
        return *this;
    }
};

std::string Block(const TAnalysisInfo& info, std::int32_t version) {
    std::ostringstream out;
    info.WriteToSession(out, version);
    return out.str();
}

void Fill(TAnalysisInfo& info) {
    info.MergeRates = true;
    info.ClockType = ctLocal;
    info.ClockLevel = clTwoStdErr;
    info.MyUsrOperation = dtdoNJTree;
    info.MySiteCoverage = 95;
    info.MyExtraLines = {"x=1"};
    info.MyNoOfSeqs = 3;
    info.MyNoOfSites = 10;
    info.MyNoOfStates = 4;
    info.MyNoOfInfoSites = 5;
    info.MyConstContribute = 6;
    info.MyTvWeight = 7;
    info.MySearchFactor = 8;
    info.MySearchLevel = 9;
    info.MyNoOfGps = 2;
    info.MyGpIds = {0, 1, 1};
    info.MyNoOfClusters = 1;
    info.MyClusterIds = {7};
    info.MySubsetOpt.Include(dsoPartialDeletion);
    info.MySubsetOpt.Include(dsoUseNuc);
    info.MyOtuNames = {"a", "bb", "c"};
    info.MyGpNames = {"a=g1"};
    info.MySiteFreqs = {1, 2};
    info.MyBootReps = 100;
    info.MyNoOfReps = 50;
    info.MyValidReps = 49;
}

} // namespace

TEST(AnalysisCaptions, DistanceCaptionsByPack) {
    const struct {
        std::initializer_list<TDistType> Types;
        const char* Title;
        const char* Short;
        const char* Unit;
    } cases[] = {
        {{gdThreeNuc, gdOverallMean, gdSynNonSyn, gdPropDist, gdSyn4Fold},
         "Estimates of Average Codon-based Evolutionary Divergence over all Sequence Pairs",
         "averaging over all sequence pairs",
         "number of differences per site at the fourfold-denegrate codon positions"},
        {{gdThreeNuc, gdAmino, gdOverallMean, gdPoisson},
         "Estimates of Average Evolutionary Divergence over all Sequence Pairs",
         "averaging over all sequence pairs",
         "number of amino acid substitutions per site"},
        {{gdOneNuc, gdPairwise, gdNoOfDiff, gdNucTsOnly},
         "Estimates of Evolutionary Divergence between Sequences",
         "between sequences",
         "number of transitional differences per sequence"},
        {{gdOneNuc, gdNetGroupMean, gdKimura2para, gdNucRatioTsTv},
         "Estimates of Net Evolutionary Divergence between Groups of Sequences",
         "estimation of net average between groups of sequences",
         "ratio of transitional to transversional distances per site (R)"},
        {{gdOneNuc, gdPairwise, gdPropDist, gdCommonSites},
         "Numbers of Common Sites used",
         "between sequences",
         "number of comparable sites between sequences"},
        {{gdThreeNuc, gdSynNonSyn, gdPairwise, gdNoOfDiff, gdDiffSynNonsyn},
         "Estimates of Codon-based Evolutionary Divergence between Sequences",
         "between sequences",
         ""},
        {{gdThreeNuc, gdSynNonSyn, gdPropOfInterPopDiversity, gdJukesCantor, gdSyn4Fold},
         "Estimate of Codon-based Coefficient of Evolutionary Differentiation",
         "estimation of coefficient of evolutionary differentiation",
         "number of substitutions per site at the fourfold-degenerate codon positons"},
        {{gdAmino, gdWithinGroupMean, gdNoOfDiff},
         "Estimates of Average Evolutionary Divergence over Sequence Pairs within Groups",
         "averaging over all sequence pairs within each group",
         "number of amino acid differences per sequence"},
    };
    for (const auto& c : cases) {
        TAnalysisInfo info;
        info.MyDistPack = Pack(c.Types);
        EXPECT_EQ(info.DistComputationTypeTitleCaption(), c.Title);
        EXPECT_EQ(info.DistComputationTypeShortCaption(), c.Short);
        EXPECT_EQ(info.DistUnitCaption(), c.Unit) << c.Title;
    }
    TAnalysisInfo none;
    EXPECT_EQ(none.DistComputationTypeTitleCaption(), "");
    EXPECT_EQ(none.DistUnitCaption(), "");
    EXPECT_FALSE(none.HasDistPack());
}

TEST(AnalysisCaptions, GammaHeterogeneityDisparityAndModelName) {
    TAnalysisInfo info;
    info.MyDistPack = Pack({gdOneNuc, gdHetero, gdDisparityIndex, gdNoOfDiff}, 0.5);
    EXPECT_EQ(info.DistGammaParaCaption(),
              "The rate variation among sites was modeled with a gamma distribution");
    EXPECT_EQ(info.DistHeteroPatternCaption(), "The differences in the composition bias among "
                                               "sequences were considered in evolutionary "
                                               "comparisons");
    EXPECT_EQ(info.KumarGadagkar2001InfoCaption(), "Disparity Index");
    EXPECT_EQ(info.DistModelName(), "");
    info.MyDistPack = Pack({gdThreeNuc, gdSynNonSyn, gdIna});
    info.MyDistPack->SetInaRValue(2.5);
    const std::string name = info.DistModelName();
    EXPECT_NE(name, "");
    EXPECT_TRUE(name.ends_with(" (assumed transition/transversion bias = 2.5)")) << name;
    EXPECT_EQ(info.DistGammaParaCaption(), "");
    EXPECT_EQ(info.KumarGadagkar2001InfoCaption(), "");
}

TEST(AnalysisCaptions, CoverageCodonPositionsAndTests) {
    TAnalysisInfo info;
    info.MySiteCoverage = 95;
    EXPECT_EQ(info.SiteCoverage(), -1);
    EXPECT_EQ(info.SiteCoverageReverse(), 101);
    info.MySubsetOpt.Include(dsoPartialDeletion);
    EXPECT_TRUE(info.IsPartialDeletion());
    EXPECT_FALSE(info.IsCompleteDeletion());
    EXPECT_EQ(info.SiteCoverage(), 95);
    EXPECT_EQ(info.SiteCoverageReverse(), 5);

    info.MySubsetOpt.Include(dsoUseNonCod);
    EXPECT_EQ(info.CodonPositions(), ""); // no coding data active
    D_InputSeqData = std::make_unique<TD_InputSeqData>();
    D_InputSeqData->IsNuc = true;
    D_InputSeqData->IsCoding = true;
    EXPECT_TRUE(info.IsCoding());
    EXPECT_EQ(info.CodonPositions(), "Noncoding");
    info.MySubsetOpt.Include(dsoUse1stPos);
    info.MySubsetOpt.Include(dsoUse3rdPos);
    EXPECT_EQ(info.CodonPositions(), "1st+3rd+Noncoding");
    D_InputSeqData.reset();

    EXPECT_THROW(info.isAminoAcid(), Exception);
    info.MyDistPack = Pack({gdAmino});
    EXPECT_TRUE(info.isAminoAcid());
    EXPECT_FALSE(info.HasCalibrations());
    EXPECT_EQ(info.NumCalibrations(), 0);

    const struct {
        TDistTreeDlgOption Option;
        bool Pairwise;
    } styles[] = {{dtdoPairwiseDist, true},     {dtdoNetGroupMean, true},
                  {dtdoMetagenomicDist, false}, {dtdoTajimaClockTest, true},
                  {dtdoMLClockTest, false},     {dtdoMCLTsTvBias, true},
                  {dtdoNJTree, true},           {dtdoMPTree, false},
                  {dtdoQuorix, true},           {dtdoMLTree, false}};
    for (const auto& s : styles) {
        info.MyUsrOperation = s.Option;
        EXPECT_EQ(info.IsPairwiseStyleAnalysis(), s.Pairwise) << static_cast<int>(s.Option);
    }
}

TEST(AnalysisCaptions, TheBuiltInSpeciesTree) {
    TAnalysisInfo info;
    EXPECT_TRUE(info.SetBuiltInSpeciesTree());
    const std::string& tree = info.MyUserNewickTree;
    EXPECT_EQ(std::count(tree.begin(), tree.end(), ',') + 1, 46);
    EXPECT_NE(tree.find(")Primates:"), std::string::npos);
    EXPECT_NE(tree.find(")Mammals:"), std::string::npos);
    EXPECT_TRUE(tree.ends_with(",Petromyzon_marinus:608);"));
    EXPECT_EQ(tree.find(' '), std::string::npos);
}

TEST(GeneDups, TheRecordIsMadeByTheFirstSetter) {
    TAnalysisInfo info;
    EXPECT_EQ(info.NumGeneDups(), 0);
    EXPECT_FALSE(info.IsGeneDupsTree());
    info.SetIsGeneDupsTree(false);
    EXPECT_FALSE(info.IsGeneDupsTree());
    info.SetNumGeneDups(0);
    EXPECT_TRUE(info.IsGeneDupsTree());
    EXPECT_FALSE(info.GeneDupsFound());
    EXPECT_EQ(info.GeneDupsRootIndex(), -1);
    info.SetNumGeneDups(3);
    EXPECT_TRUE(info.GeneDupsFound());
}

TEST(GeneDups, TheBlockRoundTripsAndAShortOneIsRefused) {
    TRecordingUI ui;
    TGeneDupsInfo record;
    record.GeneTreeRooted = true;
    record.UsedSpeciesTree = true;
    record.NumConfigs = 2;
    record.NumGeneDups = 3;
    record.NumSpeciations = 4;
    record.NumSpecies = 5;
    record.GeneDupsRootIndex = 6;
    std::ostringstream out;
    ASSERT_TRUE(record.WriteToFile(out));
    EXPECT_EQ(out.str(), TBytes().B(1).B(0).B(1).I(2).I(3).I(4).I(5).I(6).Data);
    for (std::size_t cut = 0; cut < out.str().size(); ++cut) {
        std::istringstream in(out.str().substr(0, cut));
        TGeneDupsInfo read;
        EXPECT_FALSE(read.ReadFromFile(in)) << cut;
        EXPECT_EQ(read.NumGeneDups, 0);
        EXPECT_EQ(read.GeneDupsRootIndex, -1);
    }
    EXPECT_EQ(ui.Dialogs.size(), out.str().size());
    EXPECT_EQ(ui.Dialogs[0].Text.rfind("Oh no! An error has occurred: ", 0), 0u);
    std::istringstream in(out.str());
    TGeneDupsInfo read;
    ASSERT_TRUE(read.ReadFromFile(in));
    EXPECT_TRUE(read.GeneTreeRooted);
    EXPECT_FALSE(read.SpeciesTreeRooted);
    EXPECT_EQ(read.GeneDupsRootIndex, 6);
}

TEST(AnalysisSessionBlock, TheWrittenBytesFollowTheLayout) {
    TAnalysisInfo info;
    Fill(info);
    const TBytes tail = TBytes()
                            .I(2)
                            .I(3)
                            .I(10)
                            .I(0)
                            .I(0)
                            .I(4)
                            .I(5)
                            .I(6)
                            .I(7)
                            .I(8)
                            .I(9)
                            .I(2)
                            .I(3)
                            .I(0)
                            .I(1)
                            .I(1)
                            .I(1)
                            .I(1)
                            .I(7)
                            .I(static_cast<std::int32_t>(info.MySubsetOpt.Bits))
                            .I(3)
                            .T("a")
                            .T("bb")
                            .T("c")
                            .I(1)
                            .T("a=g1")
                            .I(2)
                            .I(1)
                            .I(2)
                            .I(100)
                            .I(50)
                            .I(49);
    const std::string head = TBytes()
                                 .B(1)
                                 .B(ctLocal)
                                 .B(clTwoStdErr)
                                 .B(dtdoNJTree)
                                 .I(95)
                                 .I(0) // calibrations
                                 .B(1)
                                 .I(1)
                                 .T("x=1")
                                 .Data;
    EXPECT_EQ(Block(info, 700), head + tail.Data);
    EXPECT_EQ(Block(info, 600), tail.Data);
    // Between the two versions: the clock part, but not the extra lines.
    EXPECT_EQ(Block(info, 603), head.substr(0, 12) + tail.Data);
}

TEST(AnalysisSessionBlock, ReadingBackGivesTheSameObject) {
    TAnalysisInfo info;
    Fill(info);
    for (const std::int32_t version : {600, 603, 700}) {
        std::istringstream in(Block(info, version));
        TAnalysisInfo read;
        ASSERT_TRUE(read.ReadFromSession(in, version)) << version;
        EXPECT_EQ(Block(read, version), Block(info, version));
    }
    // Layout version 1 keeps the subset options in two bytes.
    TBytes old;
    old.I(1).I(3).I(10).I(0).I(0).I(0).I(0).I(0).I(0).I(0).I(0).I(0);
    old.I(0).I(0).I(0).B(0x34).B(0x12).I(0).I(0).I(0).I(0).I(0).I(0);
    std::istringstream in(old.Data);
    TAnalysisInfo read;
    ASSERT_TRUE(read.ReadFromSession(in, 600));
    EXPECT_EQ(read.MySubsetOpt.Bits, 0x1234u);
    EXPECT_EQ(read.MyNoOfSeqs, 3);
}

TEST(AnalysisSessionBlock, AShortOrDamagedBlockChangesNothing) {
    TAnalysisInfo info;
    Fill(info);
    const std::string block = Block(info, 700);
    TAnalysisInfo target;
    target.MyOtuNames = {"kept"};
    target.MyNoOfSeqs = 42;
    const std::string before = Block(target, 700);
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
        std::istringstream in(block.substr(0, cut));
        EXPECT_FALSE(target.ReadFromSession(in, 700)) << cut;
        ASSERT_EQ(Block(target, 700), before) << cut;
    }
    auto damaged = [&](std::size_t at, const std::string& bytes) {
        std::string b = block;
        b.replace(at, bytes.size(), bytes);
        std::istringstream in(b);
        const bool read = target.ReadFromSession(in, 700);
        EXPECT_EQ(Block(target, 700), before) << at;
        return read;
    };
    EXPECT_FALSE(damaged(1, "\x09"));                    // no such clock type
    EXPECT_FALSE(damaged(3, "\xF0"));                    // no such option code
    EXPECT_FALSE(damaged(8, TBytes().I(1).Data));        // a calibration block
    EXPECT_FALSE(damaged(13, TBytes().I(1 << 30).Data)); // more lines than bytes
    EXPECT_FALSE(damaged(24, TBytes().I(3).Data));       // unknown layout version
    EXPECT_FALSE(damaged(72, TBytes().I(-1).Data));      // a negative count
    // The same block undamaged is read.
    std::istringstream in(block);
    EXPECT_TRUE(target.ReadFromSession(in, 700));
    EXPECT_EQ(target.MyOtuNames, info.MyOtuNames);
}

// Two calibrations: a node between two taxa with both bounds, and a sampling
// time with a long name.
std::unique_ptr<TCalibrations> TwoCalibrations() {
    auto list = std::make_unique<TCalibrations>();
    auto node = std::make_unique<TCalibrationTime>();
    node->SetTaxonA("Homo sapiens");
    node->SetTaxonB("Pan");
    node->MinTime = 6;
    node->MaxTime = 8;
    node->SetNodeID(3);
    node->CalibrationIndex = 1;
    node->CalibrationName = "hominini";
    list->Add(std::move(node));
    auto tip = std::make_unique<TCalibrationTime>();
    tip->SetTaxonA(std::string(300, 'x'));
    tip->MinTime = tip->MaxTime = 0.25;
    tip->IsSelected = false;
    tip->SetExtraFlag(true);
    tip->StoredNodeIndex = 9;
    list->Add(std::move(tip));
    return list;
}

std::string CalibrationBlock(const TCalibrations& list) {
    std::ostringstream out;
    EXPECT_TRUE(list.WriteToFile(out));
    return out.str();
}

TEST(AnalysisSessionBlock, CalibrationsFollowTheirCountAndReadBackTheSame) {
    TAnalysisInfo info;
    Fill(info);
    info.MyCalibrations = TwoCalibrations();
    const std::string block = Block(info, 700);
    // The count at offset 8, then the calibration list's own block.
    const std::string own = CalibrationBlock(*info.MyCalibrations);
    EXPECT_EQ(block.substr(8, 4), TBytes().I(2).Data);
    EXPECT_EQ(block.substr(12, own.size()), own);
    TAnalysisInfo without;
    Fill(without);
    EXPECT_EQ(block.substr(12 + own.size()), Block(without, 700).substr(12));

    std::istringstream in(block);
    TAnalysisInfo read;
    ASSERT_TRUE(read.ReadFromSession(in, 700));
    EXPECT_EQ(Block(read, 700), block);
    ASSERT_EQ(read.NumCalibrations(), 2);
    EXPECT_TRUE(read.HasCalibrations());
    const TCalibrationTime& node = read.MyCalibrations->GetItem(0);
    EXPECT_EQ(node.TaxonA(), "Homo sapiens");
    EXPECT_EQ(node.TaxonB(), "Pan");
    EXPECT_EQ(node.MinTime, 6);
    EXPECT_EQ(node.MaxTime, 8);
    EXPECT_EQ(node.NodeID(), 3);
    EXPECT_EQ(node.CalibrationName, "hominini");
    const TCalibrationTime& tip = read.MyCalibrations->GetItem(1);
    EXPECT_EQ(tip.TaxonA(), std::string(300, 'x'));
    EXPECT_EQ(tip.MinTime, 0.25);
    EXPECT_FALSE(tip.IsSelected);
    EXPECT_TRUE(tip.ExtraFlag());
    EXPECT_EQ(tip.StoredNodeIndex, 9);

    // Before version 602 the block has no calibrations, and reading one
    // leaves the object's calibrations alone.
    EXPECT_EQ(Block(info, 601), Block(without, 601));
    std::istringstream old(Block(info, 601));
    ASSERT_TRUE(read.ReadFromSession(old, 601));
    EXPECT_EQ(read.NumCalibrations(), 2);
}

TEST(AnalysisSessionBlock, ABlockWithoutCalibrationsEmptiesTheList) {
    TAnalysisInfo info;
    Fill(info);
    std::istringstream in(Block(info, 700));
    TAnalysisInfo read;
    read.MyCalibrations = TwoCalibrations();
    ASSERT_TRUE(read.ReadFromSession(in, 700));
    EXPECT_EQ(read.NumCalibrations(), 0);
    EXPECT_EQ(Block(read, 700), Block(info, 700));
}

TEST(AnalysisSessionBlock, ADamagedCalibrationBlockIsRefusedWithNothingChanged) {
    TAnalysisInfo info;
    Fill(info);
    info.MyCalibrations = TwoCalibrations();
    const std::string block = Block(info, 700);
    const std::size_t ownEnd = 12 + CalibrationBlock(*info.MyCalibrations).size();

    TAnalysisInfo target;
    target.MyOtuNames = {"kept"};
    auto kept = std::make_unique<TCalibrations>();
    auto one = std::make_unique<TCalibrationTime>();
    one->SetTaxonA("k");
    one->SetTaxonB("l");
    one->MinTime = 1;
    kept->Add(std::move(one));
    target.MyCalibrations = std::move(kept);
    TCalibrations* const list = target.MyCalibrations.get();
    const std::string before = Block(target, 700);
    const auto unchanged = [&](const std::string& bytes, const std::string& what) {
        std::istringstream in(bytes);
        EXPECT_FALSE(target.ReadFromSession(in, 700)) << what;
        EXPECT_EQ(target.MyCalibrations.get(), list) << what;
        EXPECT_EQ(Block(target, 700), before) << what;
    };
    // Cut anywhere inside the calibrations, or in what follows them.
    for (std::size_t cut = 8; cut < ownEnd + 8; ++cut)
        unchanged(block.substr(0, cut), "cut at " + std::to_string(cut));
    // A negative count; more calibrations than the block holds.
    for (const std::int32_t count : {-1, 3, 1 << 30}) {
        std::string b = block;
        b.replace(8, 4, TBytes().I(count).Data);
        unchanged(b, "count " + std::to_string(count));
    }
    // A name longer than a calibration may hold: the length of the second
    // calibration's first name, after its 43 bytes of flags and numbers.
    std::ostringstream first;
    ASSERT_TRUE(info.MyCalibrations->GetItem(0).WriteToFile(first));
    std::string b = block;
    b.replace(12 + first.str().size() + 43, 4, TBytes().I(MaxCalibrationString + 1).Data);
    unchanged(b, "a name too long");
}

TEST(AnalysisSessionBlock, ACalibrationThatCannotBeStoredStopsTheWriterBeforeAnyByte) {
    TAnalysisInfo info;
    Fill(info);
    info.MyCalibrations = TwoCalibrations();
    info.MyCalibrations->GetItem(1).SetTaxonA(std::string(MaxCalibrationString + 1, 'y'));
    std::ostringstream out;
    try {
        info.WriteToSession(out, 700);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The calibrations of the analysis cannot be stored: a name is "
                               "longer than 4095 bytes.");
    }
    EXPECT_TRUE(out.str().empty());
    // Version 601 stores no calibrations, so nothing stops it.
    EXPECT_FALSE(Block(info, 601).empty());
}

// The block keeps the steps of the sites that are not informative in 32 bits:
// the largest sum it holds is stored and read back, a larger one is refused
// before any byte, never cut.
TEST(AnalysisSessionBlock, ConstantStepsBeyondTheFieldStopTheWriterBeforeAnyByte) {
    TAnalysisInfo info;
    Fill(info);
    info.MyConstContribute = 2'147'483'647;
    std::istringstream in(Block(info, 700));
    TAnalysisInfo read;
    ASSERT_TRUE(read.ReadFromSession(in, 700));
    EXPECT_EQ(read.MyConstContribute, 2'147'483'647);
    info.MyConstContribute = 2'148'000'000;
    for (const std::int32_t version : {600, 700}) {
        std::ostringstream out;
        try {
            info.WriteToSession(out, version);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "The analysis cannot be stored: the steps of its sites that are "
                                   "not parsimony-informative (2148000000) exceed the session's "
                                   "limit of 2147483647.");
        }
        EXPECT_TRUE(out.str().empty()) << version;
    }
}

TEST(QuorixInfo, TheTargetIsReadAndBecomesTheLastTaxon) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "zelk-quorix-target.fas";
    WriteFile(file, ">target one\r\nACGT\r\nACGTTT\n");
    TStoredMainWindowState state;
    state.SetDataFileName(file.string());
    TPort<IMainWindowState>::TScoped installed(MainWindowStatePort(), state);
    TQuorixAnalysisInfo info;
    info.ReadTargetSequence();
    EXPECT_EQ(info.QuorixTargetName, "target one");
    EXPECT_EQ(info.QuorixTargetSequence, "ACGTTT");
    std::filesystem::remove(file);

    info.MyNoOfSeqs = 2;
    info.MyOriD = TSquareMatrix(2, true);
    info.MyOriD[0][0] = info.MyOriD[1][1] = 0;
    info.MyOriD[0][1] = info.MyOriD[1][0] = 1;
    info.MyOtuNames = {"a", "b"};
    info.TargetDistances = {0.5, 0.7};
    info.AddTargetToData();
    // Rows and columns 0 and 2 exchanged: b, a, target.
    const std::vector<std::vector<double>> extended = {{0, 1, 0.7}, {1, 0, 0.5}, {0.7, 0.5, 0}};
    ASSERT_EQ(info.MyOriD.Dim(), 3);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<double>(info.MyOriD.Row(i).begin(), info.MyOriD.Row(i).end()),
                  extended[static_cast<std::size_t>(i)])
            << i;
    EXPECT_EQ(info.MyOtuNames, (std::vector<std::string>{"b", "a", "target one"}));
    EXPECT_EQ(info.MyNoOfSeqs, 2);
    info.TargetDistances = {0.1};
    EXPECT_THROW(info.AddTargetToData(), Exception);
    EXPECT_THROW(info.ComputeTargetDistances(), Exception);
}

TEST(QuorixInfo, TargetDistancesComeFromConsecutiveAlignedPairs) {
    TQuorixAnalysisInfo info;
    info.PairWiseAlignments = std::make_unique<TSequenceList>();
    // Target against reference 1 (1 of 8 differs), then against reference 2
    // (a gap and 2 of 7 differ; pairwise deletion drops the gap).
    const std::vector<std::string> texts = {"ACGTACGT", "ACGTACGA", "ACGT-CGT", "TCGTACGA"};
    for (const auto& text : texts) {
        auto seq = std::make_unique<TSequence>();
        seq->SetSeqData(text);
        info.PairWiseAlignments->Add(std::move(seq));
    }
    EXPECT_THROW(info.ComputeTargetDistances(), Exception); // no distance options yet
    info.MyDistPack = std::make_unique<TDistPack>();
    for (const TDistType t : {gdOneNuc, gdPairwise, gdPropDist})
        info.MyDistPack->AddType(t);
    info.MySubsetOpt.Include(dsoPairwiseDeletion);
    info.ComputeTargetDistances();
    ASSERT_EQ(info.TargetDistances.size(), 2u);
    EXPECT_DOUBLE_EQ(info.TargetDistances[0], 1.0 / 8.0);
    EXPECT_DOUBLE_EQ(info.TargetDistances[1], 2.0 / 7.0);
}

} // namespace zelk
