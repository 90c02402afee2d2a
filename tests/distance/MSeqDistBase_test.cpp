/*
 * Checks how the distance base class turns single pair values into matrices, group means,
 * diversities and bootstrap variances, and how it reports bad input, failures and user stops. Two
 * estimators drive it: a nucleotide one that replays stored resamples, compared with reference
 * values from a data file, and one that looks its pair values up in a table, so expected results
 * can be worked out by hand. The run structs own the sequences and result arrays and hand the
 * estimator pointers or views to them. Options, sizes and arrays must therefore be in place before
 * ComputeDistances, after which the tests read the structs' own members.
 */
#include "distance/MSeqDistBase.h"

#include <map>

#include <gtest/gtest.h>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MNucDist.h"
#include "tests/distance/DistFixtures.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

using test::CodesOf;
using test::DistDataPath;
using test::NucPack;
using test::ReadLines;
using test::StopButtonProgress;

// ---- Group means and bootstrap variances against the R reference ---------------------------

// A nucleotide estimator whose resamples are the committed draws.
class TDrawnNucDist : public TNucDist {
public:
    // One vector of site weights for each bootstrap replicate; Next is the index of the draw to
    // hand out.
    std::vector<std::vector<std::int32_t>> Draws;
    std::size_t Next = 0;

protected:
    // Replaces random resampling, so the variances can be compared with the reference digit by
    // digit. The order of calls decides which replicate gets which weights, and asking for more
    // draws than the file holds throws from at().
    void DrawSiteWeights(std::span<std::int32_t> weights) override {
        const auto& d = Draws.at(Next++);
        std::copy(d.begin(), d.end(), weights.begin());
    }
};

struct TGroupFixture {
    // Sequences are kept as code strings, and Groups holds one zero-based group id for each of
    // them, in the same order.
    std::vector<std::string> Seqs;
    std::vector<std::int32_t> Groups;
    std::int32_t Reps = 0;
    std::vector<std::vector<std::int32_t>> Draws;
    std::map<std::string, std::pair<double, double>> Values; // key: estimate, variance
};

// The first word of a line selects what the rest means, and lines with an unknown first word are
// passed over. Sequences and draws are appended in file order, which ties them to the group ids
// and to the replicates.
TGroupFixture LoadGroups() {
    TGroupFixture f;
    for (const auto& line : ReadLines(DistDataPath("nuc_groups.txt"))) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "groups") {
            // Extraction fails at the end of the line and so ends the loop; the number of ids
            // needs no separate count.
            for (std::int32_t g; in >> g;)
                f.Groups.push_back(g);
        } else if (kind == "reps") {
            in >> f.Reps;
        } else if (kind == "seq") {
            std::string s;
            in >> s;
            f.Seqs.push_back(test::ToCodes(s));
        } else if (kind == "draw") {
            std::vector<std::int32_t> w;
            for (std::int32_t x; in >> x;)
                w.push_back(x);
            f.Draws.push_back(w);
        } else if (kind == "value") {
            std::string rest, a, b, c;
            std::getline(in, rest);
            std::istringstream r(rest);
            std::vector<std::string> tok;
            for (std::string t; r >> t;)
                tok.push_back(t);
            std::string key;
            // The last two words are estimate and variance, and the words before them form the
            // key, joined by single spaces. The words "pair 2 1 0.5 0.01" would give the key "pair
            // 2 1" with 0.5 and 0.01.
            for (std::size_t k = 0; k + 2 < tok.size(); ++k)
                key += (k ? " " : "") + tok[k];
            f.Values[key] = {std::stod(tok[tok.size() - 2]), std::stod(tok.back())};
        }
    }
    return f;
}

// The estimator keeps addresses of this object's members, so a copied or moved run would still
// point at the original. Build it in place and let it outlive the computation.
struct TGroupRun {
    TGroupFixture F = LoadGroups();
    TDrawnNucDist Dist;
    TSquareMatrix D, V, BD, BV;
    std::vector<double> WD, WV;
    double MD = 0, MV = 0;

    // The pair model is fixed to Kimura with bootstrap variances; the tests choose the kind of
    // summary and the number of threads.
    explicit TGroupRun(TDistType computation, std::int32_t threads = 1) {
        TDistPackValues pack = NucPack(gdKimura2para, gdNone, computation, gdBootstrapVar);
        // The replicate count comes from the same file as the draws, so that the two match.
        pack.BootReps = F.Reps;
        Dist.SetDistPack(pack);
        Dist.Draws = F.Draws;
        Dist.FSequences = &F.Seqs;
        Dist.FNoOfSeqs = static_cast<std::int32_t>(F.Seqs.size());
        Dist.FNoOfSites = static_cast<std::int32_t>(F.Seqs[0].size());
        Dist.FStopOnError = false;
        Dist.FNoOfGps = 3;
        Dist.FGpId = F.Groups;
        Dist.SetNoOfThreads(threads);
        const auto n = Dist.FNoOfSeqs;
        D = TSquareMatrix(n, false);
        V = TSquareMatrix(n, false);
        BD = TSquareMatrix(3, false);
        BV = TSquareMatrix(3, false);
        // The arrays get their size before the estimator is given them, because resizing a vector
        // later could move its storage away from under the view.
        WD.assign(3, 0.0);
        WV.assign(3, 0.0);
        Dist.FD = &D;
        Dist.FV = &V;
        Dist.FBetweenGpD = &BD;
        Dist.FBetweenGpV = &BV;
        Dist.FWithinGpD = WD;
        Dist.FWithinGpV = WV;
        Dist.FMeanD = &MD;
        Dist.FMeanV = &MV;
    }
    // The tolerance is relative for values above 1 and absolute below: 5e-11 for an expected 50,
    // but 1e-12 for 0.2. A key absent from the file throws instead of passing unnoticed.
    void Expect(const std::string& key, double d, double v) const {
        const auto& [ed, ev] = F.Values.at(key);
        EXPECT_NEAR(d, ed, 1e-12 * std::max(1.0, std::fabs(ed))) << key;
        EXPECT_NEAR(v, ev, 1e-12 * std::max(1.0, std::fabs(ev))) << key;
    }
};

TEST(SeqDistBaseGroups, PairwiseBootstrapEqualsTheReference) {
    // One thread and four must give the same figures, so the split of work may not influence the
    // draws or the sums.
    for (const std::int32_t threads : {1, 4}) {
        TGroupRun run(gdPairwise, threads);
        ASSERT_TRUE(run.Dist.ComputeDistances());
        // Pairs are read from the lower triangle, row above column, which is also how the keys in
        // the file are written.
        for (int i = 1; i < 8; ++i)
            for (int j = 0; j < i; ++j)
                run.Expect("pair " + std::to_string(i) + " " + std::to_string(j), run.D[i][j],
                           run.V[i][j]);
        // The bootstrap puts site weights in place for its replicates and must clear them, or a
        // later run would be weighted by the last draw.
        EXPECT_TRUE(run.Dist.FreqTable.empty());
    }
}

TEST(SeqDistBaseGroups, WithinBetweenAndNetMeansEqualTheReference) {
    TGroupRun within(gdWithinGroupMean);
    within.Dist.ComputeDistances();
    for (int g = 0; g < 3; ++g)
        within.Expect("within " + std::to_string(g), within.WD[g], within.WV[g]);
    // Both kinds write to the same between-group matrix; the net means differ by having the
    // within-group means taken off.
    for (const TDistType type : {gdBetweenGroupMean, gdNetGroupMean}) {
        TGroupRun run(type);
        run.Dist.ComputeDistances();
        const std::string name = type == gdNetGroupMean ? "net " : "between ";
        for (int a = 1; a < 3; ++a)
            for (int b = 0; b < a; ++b)
                run.Expect(name + std::to_string(a) + " " + std::to_string(b), run.BD[a][b],
                           run.BV[a][b]);
    }
}

TEST(SeqDistBaseGroups, OverallMeanAndDiversityEqualTheReference) {
    // The overall mean and the diversity of the entire population are the same quantity, so both
    // are held against one reference entry.
    const std::pair<TDistType, const char*> types[] = {{gdOverallMean, "overall"},
                                                       {gdAvgDiversityForEntirePop, "overall"},
                                                       {gdAvgDiversityWithinSubPops, "subpops"},
                                                       {gdInterPopDiversity, "inter"},
                                                       {gdPropOfInterPopDiversity, "prop"}};
    for (const auto& [type, key] : types) {
        TGroupRun run(type, 3);
        run.Dist.ComputeDistances();
        run.Expect(key, run.MD, run.MV);
    }
}

// ---- Summaries on small hand cases -------------------------------------------------

// An estimator whose pair values are given.
class TTableDist : public TSeqDistBase {
public:
    std::map<std::pair<int, int>, double> Values; // missing: the pair fails
    std::int32_t Calls = 0;
    // An estimator returns its result through FPairD and FPairV. Keys have the larger index first,
    // so a request with i below j would find nothing and fail.
    void ComputeDistance(std::int32_t i, std::int32_t j) override {
        ++Calls;
        const auto it = Values.find({i, j});
        // Erasing an entry is how the tests make a chosen pair fail.
        if (it == Values.end())
            RaiseErrorMessage(HC_Unexpected_Error, "pair " + PairText(i, j) + " fails");
        FPairD = it->second;
        FPairV = 0.0;
    }
    void ComputeAllDistances(TSquareMatrix&, bool) override {}
};

struct TTableRun {
    std::vector<std::string> Seqs;
    TTableDist Dist;
    TSquareMatrix D, V, BD;
    std::vector<double> WD;
    double MD = 0, MV = 0;
    TTableRun(std::int32_t n, TDistType type, std::vector<std::int32_t> groups = {}) {
        // The contents do not matter, as the distances come from the table. The strings just have
        // to satisfy the checks on number and length.
        Seqs.assign(static_cast<std::size_t>(n), std::string(4, '\0'));
        Dist.SetDistPack(NucPack(gdPropDist, gdNone, type));
        Dist.FSequences = &Seqs;
        Dist.FNoOfSeqs = n;
        Dist.FNoOfSites = 4;
        // Ids are zero-based, so the highest id plus one is the group count: {0, 0, 1, 1, 2} gives
        // 3. An empty list means no groups.
        Dist.FNoOfGps = groups.empty() ? 0 : *std::max_element(groups.begin(), groups.end()) + 1;
        Dist.FGpId = groups;
        D = TSquareMatrix(n, false);
        V = TSquareMatrix(n, false);
        // At least one cell is allocated, so a run without groups still has arrays to hand over.
        BD = TSquareMatrix(std::max(1, Dist.FNoOfGps), false);
        WD.assign(static_cast<std::size_t>(std::max(1, Dist.FNoOfGps)), 0.0);
        Dist.FD = &D;
        Dist.FV = &V;
        Dist.FBetweenGpD = &BD;
        Dist.FWithinGpD = WD;
        Dist.FMeanD = &MD;
        // Each value spells its pair, for example 32 for (3,2), so a mean that takes in a wrong
        // pair shows up in the result.
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                Dist.Values[{i, j}] = i * 10 + j;
    }
};

TEST(SeqDistBase, WithinMeanOfAGroupOfOneIsTheMarker) {
    TTableRun run(4, gdWithinGroupMean, {0, 0, 0, 1});
    run.Dist.ComputeDistances();
    // Sequences 0 to 2 form the first group, and their three pairs average 17. The other group has
    // no pair to average.
    EXPECT_DOUBLE_EQ(run.WD[0], (10 + 20 + 21) / 3.0);
    EXPECT_EQ(run.WD[1], InvalidDistValue);
    // Every pair is computed, also those the summary does not use.
    EXPECT_EQ(run.Dist.Calls, 6);
}

TEST(SeqDistBase, NetMeansSubtractOnlyMultiMemberGroups) {
    TTableRun run(5, gdNetGroupMean, {0, 0, 1, 1, 2});
    run.Dist.ComputeDistances();
    // Groups 0 and 1 have two members each, so their within means are the single values of pairs
    // (1,0) and (3,2).
    const double w0 = 10, w1 = 32;
    // The four cross pairs average 25.5; half of each within mean, 5 and 16, comes off, which
    // leaves 4.5.
    EXPECT_DOUBLE_EQ(run.BD[1][0], (20 + 21 + 30 + 31) / 4.0 - w0 / 2 - w1 / 2);
    EXPECT_DOUBLE_EQ(run.BD[2][0], (40 + 41) / 2.0 - w0 / 2); // the group of one subtracts nothing
    // A multi-member group with an invalid within mean makes its cells invalid.
    TTableRun bad(5, gdNetGroupMean, {0, 0, 1, 1, 2});
    // This is the sole pair inside group 1, so removing it leaves that group without a within
    // mean. Cell (2,0) does not involve group 1 and keeps its value of 35.5.
    bad.Dist.Values.erase({3, 2});
    bad.Dist.FStopOnError = false;
    bad.Dist.ComputeDistances();
    EXPECT_EQ(bad.BD[1][0], InvalidDistValue);
    EXPECT_EQ(bad.BD[2][1], InvalidDistValue);
    EXPECT_DOUBLE_EQ(bad.BD[2][0], (40 + 41) / 2.0 - w0 / 2);
    // The failing pair stays on record, with zero-based indices, even when the run goes on.
    EXPECT_EQ(bad.Dist.FErrorPairI, 3);
    EXPECT_EQ(bad.Dist.FErrorPairJ, 2);
}

TEST(SeqDistBase, ProportionOfInterPopDiversityWithOverallMeanZeroIsTheMarker) {
    TTableRun run(4, gdPropOfInterPopDiversity, {0, 0, 1, 1});
    // All distances zero make the overall mean zero, and that mean is the divisor of the
    // proportion. The marker is expected in place of a division by zero.
    for (auto& [k, v] : run.Dist.Values)
        v = 0.0;
    run.Dist.ComputeDistances();
    EXPECT_EQ(run.MD, InvalidDistValue);
    TTableRun inter(4, gdInterPopDiversity, {0, 0, 1, 1});
    inter.Dist.ComputeDistances();
    // The overall mean is 144 / 6 = 24 and the average within mean is 21, so 3 remains between the
    // populations.
    EXPECT_DOUBLE_EQ(inter.MD, (10 + 20 + 21 + 30 + 31 + 32) / 6.0 - (10 + 32) / 2.0);
}

TEST(SeqDistBase, FailingPairStopsTheRunOrKeepsTheMarker) {
    TTableRun stop(3, gdPairwise);
    stop.Dist.Values.erase({2, 1});
    try {
        stop.Dist.ComputeDistances();
        FAIL();
    } catch (const Exception& e) {
        // The text counts sequences from one, so the table key (2,1) appears as (3,2).
        EXPECT_EQ(e.Message(), "pair (3,2) fails");
    }
    TTableRun keep(3, gdPairwise);
    keep.Dist.Values.erase({2, 1});
    // Stopping is the default, as the first half shows. With it off, the failed cell holds the
    // marker and the remaining pairs are still computed.
    keep.Dist.FStopOnError = false;
    keep.Dist.ComputeDistances();
    EXPECT_EQ(keep.D[2][1], InvalidDistValue);
    EXPECT_EQ(keep.D[2][0], 20.0);
}

TEST(SeqDistBase, DeveloperBuildOffersTenForInvalidDistances) {
    // Yes puts 10.0 in the failed cells and lets the run finish; No lets the error through.
    for (const TModalResult answer : {mrYes, mrNo}) {
        TRecordingUI ui;
        ui.Answers = {answer};
        TTableRun run(4, gdPairwise);
        run.Dist.FDeveloperBuild = true;
        run.Dist.SetUI(&ui);
        // Two failing pairs are needed to show that the first answer also covers the second
        // failure.
        run.Dist.Values.erase({2, 0});
        run.Dist.Values.erase({3, 1});
        if (answer == mrYes) {
            run.Dist.ComputeDistances();
            EXPECT_EQ(run.D[2][0], 10.0);
            EXPECT_EQ(run.D[3][1], 10.0);
        } else {
            EXPECT_THROW(run.Dist.ComputeDistances(), Exception);
        }
        ASSERT_EQ(ui.Dialogs.size(), 1u); // asked once
        EXPECT_EQ(ui.Dialogs[0].Text, "Do you want to set all invalid distances to 10.0?");
        EXPECT_EQ(ui.Dialogs[0].Buttons, mbYesNo);
    }
}

TEST(SeqDistBase, WithoutAGivenUIThePortIsNeverAsked) {
    TRecordingUI installed; // the program's UI port
    // The prepared Yes would turn the failure into 10.0 if this port were consulted, so the
    // exception and the empty dialog list both prove that it was not.
    installed.Answers = {mrYes};
    TTableRun run(4, gdPairwise);
    run.Dist.FDeveloperBuild = true;
    run.Dist.Values.erase({2, 0});
    EXPECT_THROW(run.Dist.ComputeDistances(), Exception);
    EXPECT_TRUE(installed.Dialogs.empty());
}

TEST(SeqDistBase, StopButtonEndsWithTheUserStop) {
    TStopButton stop;
    // The button is down before the run starts, so the stop must be noticed ahead of the first
    // pair; the zero call count below confirms it.
    stop.SetDown(true);
    for (const TDistType type : {gdPairwise, gdOverallMean}) {
        TTableRun run(3, type);
        run.Dist.SetProgress(StopButtonProgress(stop));
        try {
            run.Dist.ComputeDistances();
            FAIL();
        } catch (const Exception& e) {
            // An empty message with help context 0 is how a stop by the user is told apart from a
            // real error.
            EXPECT_EQ(e.Message(), "");
            EXPECT_EQ(e.HelpContext(), 0);
        }
        EXPECT_EQ(run.Dist.Calls, 0);
    }
}

TEST(SeqDistBase, ProgressOfTwoSequencesStaysAtZero) {
    TRuntimeProgress progress;
    // Starting from a nonzero percentage makes the zero below meaningful: it has to come from
    // connecting the progress, before anything is computed.
    progress.UpdatePercent(37);
    TTableRun run(2, gdPairwise);
    run.Dist.SetProgress(CallerProgressFunc(progress));
    EXPECT_EQ(progress.Percent(), 0);
    run.Dist.ComputeDistances();
    EXPECT_EQ(run.D[1][0], 10.0);
    EXPECT_EQ(progress.Percent(), 0);
    ASSERT_FALSE(progress.StatusRows().empty());
    EXPECT_EQ(progress.StatusRows().back().second, "Computing distances");
}

// ---- Input checks -----------------------------------------------------------------------

struct TCheckCase {
    // Name labels the case, Break spoils one aspect of an otherwise valid run, and Code and
    // Message are what the run must then raise.
    const char* Name;
    std::function<void(TTableRun&)> Break;
    std::int32_t Code;
    std::string Message;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const TCheckCase& c, std::ostream* os) {
    *os << c.Name;
}

class SeqDistBaseCheck : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(SeqDistBaseCheck, RaisesItsCodeAndMessage) {
    const auto& c = GetParam();
    // Four sequences in two groups of two pass the checks, so the error can be put down to what
    // Break changed.
    TTableRun run(4, gdWithinGroupMean, {0, 0, 1, 1});
    c.Break(run);
    try {
        run.Dist.ComputeDistances();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.Message);
        // The general error 4523 travels as help context 0; other codes are carried unchanged.
        EXPECT_EQ(e.HelpContext(), c.Code == 4523 ? 0 : c.Code);
    }
}

const std::string Basic = "Invalid basic information in distance computation.";
const std::string Weights =
    "Invalid bootstrap resample/site frequency information in distance computation.";

// Cases that change the number of groups also enlarge the result array and hand it over again.
// Otherwise the array check could be the one to fail.
INSTANTIATE_TEST_SUITE_P(
    Checks, SeqDistBaseCheck,
    ::testing::Values(
        TCheckCase{"NoSequences", [](TTableRun& r) { r.Dist.FSequences = nullptr; }, 4523, Basic},
        TCheckCase{"OneSequence", [](TTableRun& r) { r.Dist.FNoOfSeqs = 1; }, 4523, Basic},
        TCheckCase{"NoSites", [](TTableRun& r) { r.Dist.FNoOfSites = 0; }, 4523, Basic},
        TCheckCase{"ShortSequence", [](TTableRun& r) { r.Seqs[2].resize(2); }, 4523, Basic},
        TCheckCase{"WeightsWithoutCount",
                   [](TTableRun& r) {
                       // The weights fit the four sites, but their count has not been set.
                       r.Dist.FreqTable = {1, 1, 1, 1};
                   },
                   4523, Weights},
        TCheckCase{"WeightsPastSites",
                   [](TTableRun& r) {
                       // Count and table agree on five entries, which is one more than the
                       // sequences have sites.
                       r.Dist.FreqTable = {1, 1, 1, 1, 1};
                       r.Dist.FNoOfFreqSites = 5;
                   },
                   4523, Weights},
        TCheckCase{"NegativeWeight",
                   [](TTableRun& r) {
                       r.Dist.FreqTable = {1, -1, 1, 1};
                       r.Dist.FNoOfFreqSites = 4;
                   },
                   4523, Weights},
        TCheckCase{"NoGroupIds", [](TTableRun& r) { r.Dist.FGpId.clear(); }, 4523,
                   "Group/cluster designation missing for sequences"},
        TCheckCase{"EmptyGroup",
                   [](TTableRun& r) {
                       // The ids name groups 0 and 1, so a count of three leaves group 2 without
                       // members.
                       r.Dist.FNoOfGps = 3;
                       r.WD.assign(3, 0.0);
                       r.Dist.FWithinGpD = r.WD;
                   },
                   4523, "At least one group/cluster contains 0 sequences."},
        TCheckCase{"NoMultiGroup",
                   [](TTableRun& r) {
                       // Every sequence is alone in its group, so no within-group pair exists
                       // anywhere.
                       r.Dist.FGpId = {0, 1, 2, 3};
                       r.Dist.FNoOfGps = 4;
                       r.WD.assign(4, 0.0);
                       r.Dist.FWithinGpD = r.WD;
                   },
                   4512, "No multi-sequence groups found."},
        TCheckCase{"NetOneMultiGroup",
                   [](TTableRun& r) {
                       r.Dist.SetDistPack(NucPack(gdPropDist, gdNone, gdNetGroupMean));
                       // Group 0 alone has two members, one group short of what net means ask for.
                       r.Dist.FGpId = {0, 0, 1, 2};
                       r.Dist.FNoOfGps = 3;
                       r.BD = TSquareMatrix(3, false);
                   },
                   4512, "At least two groups with two or more sequences needed."},
        TCheckCase{"DiversityOneMultiGroup",
                   [](TTableRun& r) {
                       r.Dist.SetDistPack(NucPack(gdPropDist, gdNone, gdInterPopDiversity));
                       r.Dist.FGpId = {0, 0, 0, 1};
                   },
                   4512, "At least two populations with two or more sequences needed."},
        TCheckCase{"NoResultArray", [](TTableRun& r) { r.Dist.FWithinGpD = {}; }, 4523,
                   "Distance computer doesn't have (was not provided with) enough memory."},
        TCheckCase{"NoVarianceArray",
                   [](TTableRun& r) {
                       // Variances are now requested for the overall mean, but the run struct
                       // supplies no place for that variance.
                       r.Dist.SetDistPack(
                           NucPack(gdPropDist, gdNone, gdOverallMean, gdBootstrapVar));
                   },
                   4523, "Distance computer doesn't have (was not provided with) enough memory."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SeqDistBase, NoGroupsSkipsTheGroupChecks) {
    TTableRun run(3, gdOverallMean);
    run.Dist.FGpId.clear();
    run.Dist.ComputeDistances();
    EXPECT_DOUBLE_EQ(run.MD, (10 + 20 + 21) / 3.0);
}

TEST(SeqDistBase, DeltaVarianceNeedsPairsAndTheSiteCount) {
    // The span holds coefficient and frequency pairs followed by the site count, here (2, 0.25),
    // (-1, 0.5) and 10. The variance is the mean of squares less the square of the mean, over the
    // count: (1.5 - 0) / 10 = 0.15.
    const double values[] = {2.0, 0.25, -1.0, 0.5, 10.0};
    EXPECT_DOUBLE_EQ(TSeqDistBase::DeltaVariance(values),
                     (4 * 0.25 + 1 * 0.5 - (0.5 - 0.5) * (0.5 - 0.5)) / 10.0);
    // Pairs plus one count make an odd length, so these even lengths, zero included, are rejected.
    for (const std::size_t n : {0u, 2u, 4u}) {
        try {
            TSeqDistBase::DeltaVariance(std::span<const double>(values, n));
            FAIL();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Delta function failed.");
        }
    }
}

TEST(SeqDistBase, BootstrapWithFewValidReplicatesGivesTheMarkerVariance) {
    // Pair (2,1) always fails, the others never: 30 replicates.
    TTableRun run(3, gdPairwise);
    TDistPackValues pack = NucPack(gdPropDist, gdNone, gdPairwise, gdBootstrapVar);
    // Thirty valid replicates are enough for a variance, while the 24 used further down are not.
    pack.BootReps = 30;
    run.Dist.SetDistPack(pack);
    run.Dist.Values.erase({2, 1});
    run.Dist.FStopOnError = false;
    run.Dist.ComputeDistances();
    EXPECT_EQ(run.D[1][0], 10.0);
    EXPECT_EQ(run.V[1][0], 0.0); // a constant value
    EXPECT_EQ(run.D[2][1], InvalidDistValue);
    EXPECT_EQ(run.V[2][1], InvalidDistValue);
    TTableRun few(3, gdPairwise);
    pack.BootReps = 24;
    few.Dist.SetDistPack(pack);
    few.Dist.ComputeDistances();
    // Too few replicates spoil the variance alone; the estimate itself does not depend on them.
    EXPECT_EQ(few.D[1][0], 10.0);
    EXPECT_EQ(few.V[1][0], InvalidDistValue);
}

} // namespace
} // namespace zelk
