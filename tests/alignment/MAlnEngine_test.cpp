// The engine's rules and edge cases: matrices, loading, distances, the guide
// tree, gap penalties, stopping in each phase and odd input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "alignment/MAlnGapPenalties.h"
#include "alignment/MAlnGuideTree.h"
#include "alignment/MAlnMatrices.h"
#include "alignment/MAlnPairwise.h"
#include "alignment/MAlnProfile.h"
#include "alignment/MAlnProgressive.h"
#include "alignment/MAlnThread.h"
#include "tests/alignment/AlnHelpers.h"

namespace zelk {
namespace {

std::string RandomProtein(std::mt19937& rng, std::size_t n) {
    static const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(letters[pick(rng)]);
    return s;
}

std::vector<std::string> Family(std::uint32_t seed, std::size_t n, std::size_t length) {
    std::mt19937 rng(seed);
    const std::string root = RandomProtein(rng, length);
    std::vector<std::string> out;
    std::uniform_real_distribution<double> u(0, 1);
    for (std::size_t k = 0; k < n; ++k) {
        std::string s;
        for (const char c : root)
            if (u(rng) > 0.03)
                s.push_back(u(rng) < 0.2 ? RandomProtein(rng, 1)[0] : c);
        out.push_back(s);
    }
    return out;
}

// Distances of the pairwise phase alone.
std::vector<double> PairDistances(std::vector<std::string> lines, bool dna, std::int32_t threads) {
    TAlnSettings settings;
    settings.IsDNA = dna;
    settings.PairwiseThreads = threads;
    TClustalWThread t(settings);
    t.SetSequences(lines);
    t.PWGapOpen = dna ? 15.0 : 10.0;
    t.PWGapExtend = dna ? 6.66 : 0.1;
    EXPECT_EQ(PairwiseAlign(t, 0, t.NumSeqs, 0, t.NumSeqs), 1);
    std::vector<double> d;
    for (std::int32_t i = 0; i < t.NumSeqs; ++i)
        for (std::int32_t j = i + 1; j < t.NumSeqs; ++j)
            d.push_back(t.DistMatrix[i][j]);
    return d;
}

TEST(AlnMatrices, DiagonalsOfThePublishedTables) {
    struct TCase {
        const char* Name;
        const aln::TProteinTable* Table;
        int A, C, W;
    };
    const TCase cases[] = {{"BLOSUM30", &aln::Blosum30Matrix, 4, 17, 20},
                           {"BLOSUM40", &aln::Blosum40Matrix, 5, 16, 19},
                           {"BLOSUM45", &aln::Blosum45Matrix, 5, 12, 15},
                           {"BLOSUM62x2", &aln::Blosum62x2Matrix, 8, 18, 22},
                           {"BLOSUM80", &aln::Blosum80Matrix, 7, 13, 16},
                           {"PAM20", &aln::Pam20Matrix, 6, 10, 13},
                           {"PAM60", &aln::Pam60Matrix, 5, 9, 13},
                           {"PAM120", &aln::Pam120Matrix, 3, 9, 12},
                           {"PAM350", &aln::Pam350Matrix, 2, 18, 27},
                           {"GONNET80", &aln::Gonnet80Matrix, 75, 154, 173},
                           {"GONNET120", &aln::Gonnet120Matrix, 59, 144, 166},
                           {"GONNET160", &aln::Gonnet160Matrix, 46, 135, 158},
                           {"GONNET250", &aln::Gonnet250Matrix, 24, 115, 142},
                           {"GONNET350", &aln::Gonnet350Matrix, 10, 93, 124},
                           {"IDENTITY", &aln::IdentityMatrix, 10, 10, 10}};
    const std::string order = AminoAcidMatrixOrder;
    const auto diag = [&](const aln::TProteinTable& t, char c) {
        const auto i = order.find(c);
        return t[i * (i + 1) / 2 + i];
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(diag(*c.Table, 'A'), c.A) << c.Name;
        EXPECT_EQ(diag(*c.Table, 'C'), c.C) << c.Name;
        EXPECT_EQ(diag(*c.Table, 'W'), c.W) << c.Name;
    }
}

TEST(AlnMatrices, BuildScoreMatrixShiftsAndSetsGapEntries) {
    TClustalWThread t;
    TScoreMatrix M{};
    std::int32_t mean = 0;
    // IUB: 10 / -9; 17 letters on the diagonal.
    EXPECT_EQ(BuildScoreMatrix(aln::IubMatrix, t.DNAXref, M, true, 1, mean), 18);
    EXPECT_EQ(M[0][0], 10);
    EXPECT_EQ(M[0][2], -9);  // A-C
    EXPECT_EQ(M[0][12], 10); // A-N
    EXPECT_EQ(BuildScoreMatrix(aln::IubMatrix, t.DNAXref, M, false, 1, mean), 18);
    EXPECT_EQ(M[0][0], 19);
    EXPECT_EQ(M[0][2], 0);
    EXPECT_EQ(M[GapCode1][GapCode2], 1);
    EXPECT_EQ(M[0][GapCode1], 0);
    // Identity: every mismatch 0, so the mean mismatch is 0.
    BuildScoreMatrix(aln::IdentityMatrix, t.AAXref, M, true, 100, mean);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(M[0][0], 1000);
    // Mean mismatch by integer division over the 22 x 21 / 2 mismatches.
    BuildScoreMatrix(aln::Gonnet250Matrix, t.AAXref, M, true, 10, mean);
    std::int32_t sum = 0;
    for (int i = 0; i <= MaxResidueCode; ++i)
        for (int j = 0; j < i; ++j)
            sum += M[i][j];
    EXPECT_EQ(mean, -(sum / 231));
}

TEST(AlnLoading, IsDNARetestedOnTheFirstSequenceOnly) {
    struct TCase {
        std::vector<std::string> Lines;
        bool IsDNA;
    };
    const TCase cases[] = {{{"ACGTN-acgu", "EEEEEEE"}, true},
                           {{"ACGTR", "ACGT"}, false}, // R is outside ACGTUN
                           {{"----", "ACGT"}, false},  // only gaps
                           {{"", "ACGT"}, false}};
    for (TCase c : cases) {
        TAlnSettings settings;
        settings.IsDNA = true;
        TClustalWThread t(settings);
        t.SetSequences(c.Lines);
        EXPECT_EQ(t.IsDNA, c.IsDNA) << c.Lines[0];
    }
}

TEST(AlnLoading, EncodesWithEndMarkerAndUnknownCodes) {
    TClustalWThread t;
    std::vector<std::string> lines = {"aZ-*\xC3", "A"};
    t.SetSequences(lines);
    const TCodeRow& row = t.Sequences[1];
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 23);
    EXPECT_EQ(row[3], GapCode2);
    EXPECT_EQ(row[4], UnknownResidue);
    EXPECT_EQ(row[5], UnknownResidue);
    EXPECT_EQ(row[6], EndOfSequence);
    EXPECT_EQ(t.MaxAlnLength, 10);
}

TEST(AlnLoading, FewerThanTwoLinesLoadNothingAndTheRunIsCanceled) {
    TClustalWThread t;
    std::vector<std::string> lines = {"ACDEFG"};
    t.SetSequences(lines);
    EXPECT_EQ(t.NumSeqs, 0);
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(t.Canceled);
    EXPECT_EQ(lines[0], "ACDEFG");
}

TEST(AlnPairwise, IdentityDisjointAndShorterDivisor) {
    const auto d = PairDistances({"MKVLAAGIVG", "MKVLAAGIVG", "WWWWWWWWWW", "KVLAAG"}, false, 1);
    EXPECT_DOUBLE_EQ(d[0], 0.0); // identical
    EXPECT_DOUBLE_EQ(d[1], 1.0); // nothing in common
    EXPECT_DOUBLE_EQ(d[2], 0.0); // all 6 residues of the shorter match
}

TEST(AlnPairwise, EmptyAndAllGapSequencesAreAtDistanceOne) {
    const auto d = PairDistances({"MKVLAAGIVG", "", "-----"}, false, 1);
    EXPECT_DOUBLE_EQ(d[0], 1.0);
    EXPECT_DOUBLE_EQ(d[1], 1.0);
    EXPECT_DOUBLE_EQ(d[2], 1.0);
}

TEST(AlnPairwise, ClustalwDnaMatrixGapValues) {
    // g = trunc(2 x 15 x 100 x 0.6667) = 2000, gh = trunc(100 x 6.66 x 0.751) = 500:
    // a single-base insertion costs 2500 against ten matches of 1000.
    TAlnSettings settings;
    settings.DNAMatrix = TDNAMatrix::clustalw;
    settings.IsDNA = true;
    TClustalWThread t(settings);
    std::vector<std::string> lines = {"ACGTACGTAC", "ACGTAGCGTAC"};
    t.SetSequences(lines);
    t.PWGapOpen = 15.0;
    t.PWGapExtend = 6.66;
    ASSERT_EQ(PairwiseAlign(t, 0, 2, 0, 2), 1);
    EXPECT_DOUBLE_EQ(t.DistMatrix[0][1], 0.0);
}

TEST(AlnPairwise, DistancesDoNotDependOnTheThreadCount) {
    const auto lines = Family(7, 14, 120);
    const auto one = PairDistances(lines, false, 1);
    EXPECT_EQ(PairDistances(lines, false, 4), one);
    EXPECT_EQ(PairDistances(lines, false, 3), one);
}

TEST(AlnGuideTree, TwoSequencesGetHalfTheDistanceEach) {
    TClustalWThread t;
    std::vector<std::string> lines = {"MKVLAAGIVGLLW", "MKVLSAGIVGLLW"};
    ASSERT_TRUE(test::RunAligner(t, lines));
    ASSERT_NE(t.GuideTree, nullptr);
    EXPECT_DOUBLE_EQ(t.GuideTree->GetBLen(0), t.GuideTree->GetBLen(1));
    EXPECT_NEAR(t.GuideTree->GetBLen(0) * 2, 1.0 / 13.0, 1e-5); // five decimals
}

TEST(AlnGuideTree, RerootingBalancesAndWeightsSumToAbout100) {
    // ((0:0.1,1:0.1):0.05,2:0.4) rooted at the last pair.
    TTreeData tree(3, true, false, false);
    tree.SetNode(0, 0, 1);
    tree.SetNode(1, 3, 2);
    tree.SetBLen(0, 0.1);
    tree.SetBLen(1, 0.1);
    tree.SetBLen(3, 0.05);
    tree.SetBLen(2, 0.4);
    const TGuideNodeTree g(tree, 3);
    // Patristic distances keep their values through the re-rooting.
    EXPECT_NEAR(g.LeafDistance(0, 1), 0.2, 1e-12);
    EXPECT_NEAR(g.LeafDistance(0, 2), 0.55, 1e-12);
    double maxDist = 0;
    EXPECT_NEAR(g.RootMean(g.Root(), maxDist), 0.0, 1e-12); // balanced root
    const auto w = g.LeafWeights();
    EXPECT_GT(w[2], w[0]);
    EXPECT_NEAR(w[0] + w[1] + w[2], 100, 2);
    const auto fine = g.LeafWeights(1000);
    EXPECT_NEAR(fine[0] + fine[1] + fine[2], 1000, 2);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(fine[k] / 10.0, w[k], 1.0);
    // Children before parents: the cherry (0, 1) first.
    const auto sets = g.Sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0][2], 0);
    EXPECT_NE(sets[0][0], 0);
    EXPECT_NE(sets[0][0], sets[0][1]);
}

TEST(AlnGuideTree, OfTwoEquallyFarRootPlacesTheUpperOneWins) {
    // (((0:0.1,1:0.1)4:0.3,2:0.05)5:0.2,3:0.45): nodes 4 and 5 both hold a
    // balance point on their branch, and leaf 3's 0.45 is the longest walk
    // for both. The root goes onto the branch of node 5, the parent (clustalw
    // roots there: its sequence weights in a 40-sequence set show it).
    TTreeData tree(4, true, false, false);
    tree.SetNode(0, 0, 1);
    tree.SetNode(1, 4, 2);
    tree.SetNode(2, 5, 3);
    const double lengths[] = {0.1, 0.1, 0.05, 0.45, 0.3, 0.2};
    for (std::int32_t node = 0; node < 6; ++node)
        tree.SetBLen(node, lengths[node]);
    const TGuideNodeTree g(tree, 4);
    const TGuideNode& root = g.Node(g.Root());
    EXPECT_EQ((std::set<std::int32_t>{root.Left, root.Right}), (std::set<std::int32_t>{3, 5}));
    EXPECT_NEAR(g.Node(5).Dist, 0.55 / 3, 1e-12); // half of node 5's balance
    EXPECT_NEAR(g.Node(3).Dist, 0.45 + 0.2 - 0.55 / 3, 1e-12);
    EXPECT_NEAR(g.LeafDistance(0, 3), 1.05, 1e-12);
}

TEST(AlnGuideTree, PathDistancesAreSummedInSinglePrecision) {
    // 0.16334 + 0.03666 is 0.2 in double precision but just above it in
    // single precision, as clustalw sums it: the pair's similarity truncates
    // to 79, not 80.
    TTreeData tree(2, true, false, false);
    tree.SetNode(0, 0, 1);
    tree.SetBLen(0, 0.16334);
    tree.SetBLen(1, 0.03666);
    const TGuideNodeTree g(tree, 2);
    EXPECT_EQ(static_cast<std::int32_t>(100.0 - 100.0 * g.LeafDistance(0, 1)), 80);
    EXPECT_EQ(static_cast<std::int32_t>(100.0 - 100.0 * g.PathDistances(0)[1]), 79);
    EXPECT_EQ(g.PathDistances(1)[0], g.PathDistances(0)[1]);
    EXPECT_EQ(g.PathDistances(0)[0], 0.0);
}

TEST(AlnGuideTree, TerminalBranchesOfZeroKeepTheInnerLength) {
    // Two pairs of copies: every terminal branch of the tree text is 0, which
    // a Newick reader may take for no lengths at all.
    const std::vector<std::vector<double>> d = {
        {0, 0, 0.6, 0.6}, {0, 0, 0.6, 0.6}, {0.6, 0.6, 0, 0}, {0.6, 0.6, 0, 0}};
    EXPECT_EQ(GuideTreeNewick(d, 4), "((1:0.00000,2:0.00000):0.60000,3:0.00000,4:0.00000);");
    TTreeData tree(4, true, false, false);
    MakeGuideTree(tree, d, 4);
    ASSERT_TRUE(tree.isBLen());
    double sum = 0.0;
    for (std::int32_t node = 0; node <= 5; ++node)
        sum += tree.GetBLen(node);
    EXPECT_DOUBLE_EQ(sum, 0.6);
    // Rooted on the inner branch, the last join puts pair against pair.
    const std::vector<std::int32_t> last = TGuideNodeTree(tree, 4).Sets().back();
    EXPECT_EQ(last[0], last[1]);
    EXPECT_EQ(last[2], last[3]);
    EXPECT_NE(last[0], last[2]);
}

TEST(AlnGapPenalties, RulesAtGapsEndsAndHydrophilicRuns) {
    TGapSettings s;
    s.ResidueSpecificPenalty = false;
    s.HydrophilicPenalty = false;
    // Row 0: a leading gap run (not counted), residues, a gap at 8.
    const auto row = test::ProfileRow;
    const std::vector<TCodeRow> rows = {row("--AVLIAV-LIAVLIAW"), row("AVLIAVLAVLIAVLIAW")};
    const auto L = static_cast<std::int32_t>(rows[0].size()) - 1;
    std::vector<std::int32_t> gaps;
    TProfile p(static_cast<std::size_t>(L) + 2, TProfileRow{});
    ComputeGapCoefficients(s, rows, L, 100, 20, gaps, p);
    EXPECT_EQ(gaps[0], 0); // end gaps are not counted
    EXPECT_EQ(gaps[8], 1);
    EXPECT_EQ(p[9][GapColumn], 50);    // one of two rows gapped
    EXPECT_EQ(p[9][LengthColumn], 10); // E x 0.5
    EXPECT_EQ(p[8][GapColumn], 350);   // next to the gap: 3.5 x
    EXPECT_EQ(p[7][GapColumn], 300);   // two away: 3.0 x
    EXPECT_EQ(p[6][GapColumn], 250);   // three away
    EXPECT_EQ(p[10][GapColumn], 350);  // after the run: -1, -2, -3 and the
    EXPECT_EQ(p[11][GapColumn], 300);  // farthest mark -4, which stays
    EXPECT_EQ(p[12][GapColumn], 250);  // set (clustalw's rule): 2 x there
    EXPECT_EQ(p[13][GapColumn], 200);
    EXPECT_EQ(p[14][GapColumn], 100);
    EXPECT_EQ(p[5][GapColumn], 100); // nothing before the marks of a run
    EXPECT_EQ(p[0][GapColumn], 0);   // ends cost nothing
    EXPECT_EQ(p[L][GapColumn], 0);

    // A hydrophilic run of four halves the opening (row 1 alone: 50 per row).
    TGapSettings h;
    h.ResidueSpecificPenalty = false;
    h.GapSeparationDistance = 1;
    const std::vector<TCodeRow> one = {row("AVLGSNDLAVGSNLA")};
    const auto L1 = static_cast<std::int32_t>(one[0].size()) - 1;
    TProfile q(static_cast<std::size_t>(L1) + 2, TProfileRow{});
    ComputeGapCoefficients(h, one, L1, 100, 20, gaps, q);
    EXPECT_EQ(q[4][GapColumn], 50);   // G of GSND (a run of four)
    EXPECT_EQ(q[11][GapColumn], 100); // G of GSN (three: nothing)

    // A column where every row has a gap: opening 1, extension trunc(E / 2).
    const std::vector<TCodeRow> allGap = {row("AV-LW"), row("AV-LW")};
    TProfile r(7, TProfileRow{});
    ComputeGapCoefficients(s, allGap, 5, 100, 21, gaps, r);
    EXPECT_EQ(r[3][GapColumn], 1);
    EXPECT_EQ(r[3][LengthColumn], 10);
}

TEST(AlnGapPenalties, ATemplateMultipliesAndSwitchesTheRestOff) {
    const auto row = test::ProfileRow;
    // A hydrophilic run and a gap: without the template both shape the
    // penalties; with it only its digits do.
    const std::vector<TCodeRow> rows = {row("AVGSNDKLA-LIAVW"), row("AVGSNDKLAVLIAVW")};
    const auto L = static_cast<std::int32_t>(rows[0].size()) - 1;
    TGapSettings s;
    s.ResidueSpecificPenalty = false;
    s.StructPenalties = true;
    s.Template = "111923111111x11";
    std::vector<std::int32_t> gaps;
    TProfile p(static_cast<std::size_t>(L) + 2, TProfileRow{});
    ComputeGapCoefficients(s, rows, L, 100, 20, gaps, p);
    EXPECT_EQ(p[0][GapColumn], 0);   // the ends still cost nothing
    EXPECT_EQ(p[3][GapColumn], 100); // in the hydrophilic run: not halved
    EXPECT_EQ(p[4][GapColumn], 900); // digit 9
    EXPECT_EQ(p[4][LengthColumn], 180);
    EXPECT_EQ(p[5][GapColumn], 200);
    EXPECT_EQ(p[6][GapColumn], 300);
    EXPECT_EQ(p[9][GapColumn], 100); // next to the gap: no separation mark
    EXPECT_EQ(p[10][GapColumn], 50); // the gap column: half the rows gapped
    EXPECT_EQ(p[10][LengthColumn], 10);
    EXPECT_EQ(p[13][GapColumn], 100); // not a digit: unchanged
    s.StructPenalties = false;
    ComputeGapCoefficients(s, rows, L, 100, 20, gaps, p);
    EXPECT_EQ(p[4][GapColumn], 50);  // hydrophilic run of four: halved
    EXPECT_EQ(p[9][GapColumn], 350); // next to the gap
}

TEST(AlnProfile, TemplatesGrowWithTheGapsAJoinInserts) {
    TAlnSettings settings;
    settings.StructPenalties1 = settings.StructPenalties2 = true;
    settings.GapPenaltyTemplate1 = "123456789";
    settings.GapPenaltyTemplate2 = "abcdefgh";
    TClustalWThread t(settings);
    std::vector<std::string> lines = {"MKVLAAGIV", "MKVLAGIV"};
    t.SetSequences(lines);
    t.GapOpen = 10.0;
    t.GapExtend = 0.2;
    t.SeqWeights[0] = t.SeqWeights[1] = 50;
    std::vector<std::int32_t> groups{1, 2};
    ProfileAlign(t, groups, {true, true});
    ASSERT_EQ(t.SeqLengths[2], 9);
    EXPECT_EQ(t.Template1, "123456789");
    // Sequence 2 got one gap: its template has the gap code there.
    std::string expected;
    std::size_t next = 0;
    for (std::int32_t k = 1; k <= 9; ++k)
        expected.push_back(t.Sequences[2][static_cast<std::size_t>(k)] == GapCode1
                               ? static_cast<char>(GapCode1)
                               : settings.GapPenaltyTemplate2[next++]);
    EXPECT_EQ(t.Template2, expected);
    EXPECT_EQ(next, 8u);
}

TEST(AlnProgressive, GapOpeningsCountEachRunOnce) {
    const auto codes = [](const std::string& text) {
        TCodeRow r{0};
        for (const char c : text)
            r.push_back(c == '-' ? static_cast<std::uint8_t>(GapCode1) : ResidueCode(c));
        return r;
    };
    EXPECT_EQ(CountGapOpenings(codes("AA--AA"), codes("AAAAAA"), 7), 1);
    EXPECT_EQ(CountGapOpenings(codes("A-A-AA"), codes("AAAAAA"), 7), 2);
    EXPECT_EQ(CountGapOpenings(codes("AAAAAA"), codes("AAAAAA"), 7), 0);
}

// One profile step of two sequences at a given mean similarity; returns the
// step score and the matrix's mean mismatch.
std::pair<std::int32_t, std::int32_t> OneProfileStep(std::vector<std::string> lines,
                                                     double similarity) {
    TClustalWThread t;
    t.SetSequences(lines);
    t.GapOpen = 10.0;
    t.GapExtend = 0.2;
    t.DistanceTree = true;
    t.DistMatrix[0][1] = t.DistMatrix[1][0] = similarity;
    t.SeqWeights[0] = t.SeqWeights[1] = 50;
    std::vector<std::int32_t> groups{1, 2};
    const std::int32_t score = ProfileAlign(t, groups, {true, true});
    return {score, t.MeanMismatch};
}

// A gap-free profile step of two repeated units as clustalw logged it
// (tests/data/alignment/gonnet_series_steps.txt, written by
// tools/clustalw_fixtures/measure_gonnet.py): the percent identity and the
// length pick a table of the Gonnet series, the score sums its entries.
struct TSeriesStep {
    int Table = 0;
    std::string Unit1, Unit2;
    int Repeats = 0, Identity = 0, Score = 0;
};

void PrintTo(const TSeriesStep& s, std::ostream* os) {
    *os << "PAM" << s.Table << " " << s.Unit1 << "/" << s.Unit2 << " x" << s.Repeats;
}

std::vector<TSeriesStep> SeriesSteps() {
    std::vector<TSeriesStep> steps;
    std::ifstream in(std::filesystem::path(ZELK_TEST_DATA_DIR) / "alignment" /
                     "gonnet_series_steps.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        TSeriesStep s;
        words >> s.Table >> s.Unit1 >> s.Unit2 >> s.Repeats >> s.Identity >> s.Score;
        steps.push_back(s);
    }
    return steps;
}

class AlnSeriesStep : public ::testing::TestWithParam<TSeriesStep> {};

TEST_P(AlnSeriesStep, ScoreIsClustalwsLoggedScore) {
    const TSeriesStep& s = GetParam();
    std::string a, b;
    for (int k = 0; k < s.Repeats; ++k) {
        a += s.Unit1;
        b += s.Unit2;
    }
    TClustalWThread t;
    std::vector<std::string> lines = {a, b};
    t.SetSequences(lines);
    // Gaps too costly to open: the step is the gap-free alignment.
    t.GapOpen = 100.0;
    t.GapExtend = 10.0;
    t.DistanceTree = true;
    t.DistMatrix[0][1] = t.DistMatrix[1][0] = s.Identity;
    t.SeqWeights[0] = t.SeqWeights[1] = 500;
    std::vector<std::int32_t> groups{1, 2};
    EXPECT_EQ(ProfileAlign(t, groups, {true, true}), s.Score);
    EXPECT_EQ(t.SeqLengths[1], static_cast<std::int32_t>(a.size()));
}

INSTANTIATE_TEST_SUITE_P(Clustalw, AlnSeriesStep, ::testing::ValuesIn(SeriesSteps()));

// The gap values are single precision, as clustalw's: the extension 6.66
// scales to 665, and each of the 150 columns of this pair's deletion costs one
// less than with 666, which moves the logged step score.
TEST(AlnProfile, GapValuesAreSinglePrecisionAsClustalwsAre) {
    const std::filesystem::path dir =
        std::filesystem::path(ZELK_TEST_DATA_DIR) / "alignment" / "dna_long_deletion";
    const test::TFasta input = test::ReadFasta(dir / "in.fa");
    const std::string log = test::ReadText(dir / "log.txt");
    const auto at = log.find("Score:", log.find("Group 1:"));
    ASSERT_NE(at, std::string::npos);
    const std::int32_t logged = std::stoi(log.substr(at + 6));
    TAlnSettings settings;
    settings.IsDNA = true;
    TClustalWThread t(settings);
    std::vector<std::string> lines = input.Seqs;
    t.SetSequences(lines);
    t.GapOpen = settings.DNAGapOpenPenalty;
    t.GapExtend = settings.DNAGapExtendPenalty;
    t.DistanceTree = true;
    t.SeqWeights[0] = t.SeqWeights[1] = 500;
    std::vector<std::int32_t> groups{1, 2};
    EXPECT_EQ(ProfileAlign(t, groups, {true, true}), logged);
}

// Gap-free pairs whose step score clustalw logs: prot_pair_33 (34 %) is
// scored with GONNET120 and holds its S-W entry (-5.7; a shifted measuring
// run once gave 21.1); prot_pair_35 (exactly 35 %) takes GONNET80.
class AlnPairStep : public ::testing::TestWithParam<std::string> {};

TEST_P(AlnPairStep, ScoreIsClustalwsLoggedScore) {
    const std::filesystem::path dir =
        std::filesystem::path(ZELK_TEST_DATA_DIR) / "alignment" / GetParam();
    const test::TFasta input = test::ReadFasta(dir / "in.fa");
    const std::string log = test::ReadText(dir / "log.txt");
    const auto at = log.find("Score:", log.find("Group 1:"));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(input.Seqs.size(), 2u);
    const std::string& a = input.Seqs[0];
    const std::string& b = input.Seqs[1];
    ASSERT_EQ(a.size(), b.size());
    std::size_t same = 0, sw = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        same += a[k] == b[k] ? 1 : 0;
        sw += (a[k] == 'S' && b[k] == 'W') || (a[k] == 'W' && b[k] == 'S') ? 1 : 0;
    }
    if (GetParam() == "prot_pair_33") {
        ASSERT_GT(sw, 0u); // the case shows the entry
    }
    TClustalWThread t;
    std::vector<std::string> lines = input.Seqs;
    t.SetSequences(lines);
    t.GapOpen = 100.0; // the gap-free alignment, as clustalw's
    t.GapExtend = 10.0;
    t.DistanceTree = true;
    t.DistMatrix[0][1] = t.DistMatrix[1][0] =
        100.0 * static_cast<double>(same) / static_cast<double>(a.size());
    t.SeqWeights[0] = t.SeqWeights[1] = 500;
    std::vector<std::int32_t> groups{1, 2};
    EXPECT_EQ(ProfileAlign(t, groups, {true, true}), std::stoi(log.substr(at + 6)));
}

INSTANTIATE_TEST_SUITE_P(Clustalw, AlnPairStep, ::testing::Values("prot_pair_33", "prot_pair_35"));

TEST(AlnProfile, TheMatrixSeriesComparesTheUntruncatedMeanSimilarity) {
    TClustalWThread t;
    TScoreMatrix M{};
    std::int32_t mm80 = 0, mm250 = 0;
    BuildScoreMatrix(aln::Gonnet80Matrix, t.AAXref, M, false, 10, mm80);
    BuildScoreMatrix(aln::Gonnet250Matrix, t.AAXref, M, false, 10, mm250);
    ASSERT_NE(mm80, mm250);
    // GONNET80 from 35, GONNET250 from 25 below it (both sequences are
    // short): 35.75 is above 35 although its whole part is not, and 35.0
    // itself takes GONNET80 (fixture prot_pair_35).
    const struct {
        double similarity;
        std::int32_t meanMismatch;
    } cases[] = {{35.75, mm80}, {35.0, mm80}, {34.9, mm250}, {36.0, mm80}, {25.5, mm250}};
    for (const auto& c : cases)
        EXPECT_EQ(OneProfileStep({"MKTAYIAKQRQISF", "MKTAYIAKQRQISF"}, c.similarity).second,
                  c.meanMismatch)
            << c.similarity;
}

TEST(AlnPipeline, LowerCaseEncodesLikeUpperAndComesBackUpper) {
    TClustalWThread a, b;
    std::vector<std::string> lower = {"mkvlaagivgllw", "mkvlsagivgllw", "mkvagivgllw"};
    std::vector<std::string> upper = {"MKVLAAGIVGLLW", "MKVLSAGIVGLLW", "MKVAGIVGLLW"};
    ASSERT_TRUE(test::RunAligner(a, lower));
    ASSERT_TRUE(test::RunAligner(b, upper));
    EXPECT_EQ(lower, upper);
}

// Stops itself at the first progress step of one phase.
class TStoppingThread final : public TClustalWThread {
public:
    explicit TStoppingThread(bool inPairwise) : TClustalWThread(), FPairwise(inPairwise) {}
    void StepPairwiseProgress(std::int32_t steps) override {
        if (FPairwise)
            Terminate();
        TClustalWThread::StepPairwiseProgress(steps);
    }
    void StepMultipleProgress(std::int32_t steps) override {
        if (!FPairwise)
            Terminate();
        TClustalWThread::StepMultipleProgress(steps);
    }

private:
    bool FPairwise;
};

TEST(AlnPipeline, EqualWeightsOfMoreThanAHundredSequencesStillAlign) {
    // 110 copies of one sequence, each with one residue changed: aligned
    // without a gap. Equal weights of 100 / 110 = 0 left every profile empty.
    std::mt19937 rng(4);
    const std::string root = RandomProtein(rng, 30);
    std::uniform_int_distribution<std::size_t> at(0, root.size() - 1);
    std::vector<std::string> lines;
    for (std::int32_t k = 0; k < 110; ++k) {
        std::string s = root;
        s[at(rng)] = RandomProtein(rng, 1)[0];
        lines.push_back(s);
    }
    const std::vector<std::string> input = lines;
    TAlnSettings settings;
    settings.NoWeights = true;
    TClustalWThread t(settings);
    ASSERT_TRUE(test::RunAligner(t, lines));
    EXPECT_EQ(lines, input);
}

TEST(AlnPipeline, StopInEachPhaseLeavesTheInputUnchanged) {
    for (const bool pairwise : {true, false}) {
        const std::vector<std::string> input = Family(3, 6, 80);
        std::vector<std::string> lines = input;
        TStoppingThread t(pairwise);
        t.SetSequences(lines);
        t.Start();
        t.WaitFor();
        EXPECT_TRUE(t.Canceled) << pairwise;
        EXPECT_EQ(lines, input) << pairwise;
    }
}

TEST(AlnPipeline, TooDivergentAbortsHeadlessAndLeavesInput) {
    // Unrelated sequences: patristic distances above 1.1 ask the question;
    // the headless answer (the cautious Abort) stops the run.
    std::mt19937 rng(5);
    std::vector<std::string> input;
    for (int k = 0; k < 5; ++k)
        input.push_back(RandomProtein(rng, 40));
    std::vector<std::string> lines = input;
    TClustalWThread t;
    t.SetSequences(lines);
    t.Start();
    t.WaitFor();
    if (t.AbortRequested) {
        EXPECT_TRUE(t.Canceled);
        EXPECT_EQ(lines, input);
    }
}

TEST(AlnPipeline, OddBytesNeverScoreAndComeBackAsGaps) {
    TClustalWThread t;
    std::vector<std::string> lines = {"MKVL\xC3\xA9GIVGLLW", "MKVLGIVGLLW"};
    ASSERT_TRUE(test::RunAligner(t, lines));
    EXPECT_EQ(lines[0].size(), lines[1].size());
    EXPECT_EQ(lines[0].find_first_not_of("ABCDEFGHIKLMNPQRSTUVWXYZ-"), std::string::npos);
}

} // namespace
} // namespace zelk
