// The distance-tree launchers from the request through a scripted options
// dialog answering OK, the pairwise distances, the tree thread and its
// completion (the headless dispatcher runs it at once) to the tree viewer:
// trees against R's on the example data and against the engine run directly,
// bootstrap reruns, and the refusals with nothing left behind.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/DistTreeThreads.h"
#include "launch/SeqDistSetup.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"
#include "tests/support/ActiveDistData.h"
#include "tests/support/FailingEstimators.h"
#include "tests/support/LaunchRunFixture.h"
#include "tests/support/StoppingDispatcher.h"
#include "tests/trees/TreeSplits.h"
#include "trees/MNeighborJoining.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

using TMatrix = std::vector<std::vector<double>>;

// The path length between every two taxa of a tree (node N + i joins the
// pair i; the branch above node j has length j).
TMatrix PathLengths(const TTreeData& tree) {
    // A tree of n taxa has 2n - 1 nodes: the taxa 0 to n - 1, then the n - 1 joins. With four
    // taxa, join 0 is node 4 and the root is node 6.
    const std::int32_t n = tree.NoOfOTUs();
    // The value -1 marks a node without a parent. After the loop the root alone keeps it, and the
    // climbs below end there.
    std::vector<std::int32_t> parent(static_cast<std::size_t>(2 * n - 1), -1);
    for (std::int32_t i = 0; i < n - 1; ++i) {
        const TNodePair pair = tree.GetNode(i);
        parent[static_cast<std::size_t>(pair.des1)] = n + i;
        parent[static_cast<std::size_t>(pair.des2)] = n + i;
    }
    // Distance from each leaf up to each of its ancestors.
    std::vector<std::map<std::int32_t, double>> up(static_cast<std::size_t>(n));
    for (std::int32_t leaf = 0; leaf < n; ++leaf) {
        double sum = 0.0;
        // A leaf counts as its own ancestor at distance 0, so the search below can start from the
        // leaf itself.
        up[leaf][leaf] = 0.0;
        for (std::int32_t v = leaf; parent[static_cast<std::size_t>(v)] >= 0;
             v = parent[static_cast<std::size_t>(v)]) {
            // The length above v is added before the parent is recorded, so the entry for a node
            // is the sum of the branches from the leaf up to it.
            sum += tree.GetBLen(v);
            up[leaf][parent[static_cast<std::size_t>(v)]] = sum;
        }
    }
    TMatrix d(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (std::int32_t a = 0; a < n; ++a)
        for (std::int32_t b = 0; b < a; ++b) {
            // The lowest common ancestor: the first ancestor of a that b has.
            double best = 0.0;
            bool found = false;
            // Climbs from a until it meets a node that is also above b. In ((0,1),2) with joins 3
            // and 4, the climb from 2 finds node 4, and the path to 0 is the branches of 2, 0 and
            // 3. The root is above both taxa, so a tree in one piece always gives a hit.
            for (std::int32_t v = a; v >= 0 && !found; v = parent[static_cast<std::size_t>(v)])
                if (const auto it = up[b].find(v); it != up[b].end()) {
                    best = up[a].at(v) + it->second;
                    found = true;
                }
            // Stored both ways, although the comparison with the references reads just the lower
            // triangle.
            d[a][b] = d[b][a] = best;
        }
    return d;
}

// Lower triangles of a reference file (oracle_trees.txt unless named) by
// their tag: row i (0-based) holds the i values of columns 0 to i - 1. Lines
// without a row number are left out.
std::map<std::string, TMatrix> TreeReferences(const std::string& file = "oracle_trees.txt") {
    std::map<std::string, TMatrix> refs;
    std::ifstream in(LaunchDataPath(file));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag;
        std::size_t row = 0;
        // A failed read of the row number leaves it 0. This skips blank lines and lines with text
        // in second place, such as the one with the Newick tree in oracle_ols.txt.
        if (!(words >> tag >> row) || row == 0)
            continue;
        // Makes an empty matrix when a tag is first seen, so triangles of several tags may be
        // mixed in one file.
        TMatrix& m = refs[tag];
        if (m.size() < row)
            m.resize(row);
        // Rows count from 1 in the file: row 1 has no values and row 3 has two, which go to index
        // 2. Reading ends with the line or at the first word that is no number.
        for (double v; words >> v;)
            m[row - 1].push_back(v);
    }
    return refs;
}

const std::vector<std::string> K2PRows = {"Substitutions Type=Nucleotide",
                                          "Model/Method=Kimura 2-parameter model"};

// Load makes a data set active, then Run scripts the dialog, starts the sequence launcher and
// waits for it. A null result means that no viewer opened, which is what the refusal and stop
// tests look for.
class TreeLauncherTest : public LaunchRunTest {
protected:
    // Makes a data set of tests/data/launch the active data.
    void Load(const std::string& name) { MakeActive(ReadExampleFasta(name, false)); }

    // Runs the sequence launcher to the end of its thread; the analysis the
    // viewer got (null when none).
    TAnalysisInfo* Run(TDistTreeDlgOption option, const std::vector<std::string>& treeRows,
                       std::int32_t seed = 7) {
        // Set anew on every call, so a test may call Run more than once.
        Dialog.Results = {mrOK};
        Dialog.Dist.SetupFromSettings(option, K2PRows, false);
        Dialog.Tree.SetupFromSettings(option, treeRows);
        // The seed fixes the random replicates. Two runs with the same seed, data and options are
        // expected to give equal supports.
        Dialog.Tree.SetRandSeed(seed);
        // Counted beforehand because viewers of earlier calls in the same test stay in the list.
        const std::size_t before = Viewers.Viewers.size();
        ProcessSeqTreeCommand(option, Request, false, SystemProgressClock());
        // The tree is computed in a thread, so the windows and viewers may be looked at only after
        // it has ended.
        WaitForThreads();
        EXPECT_EQ(Windows.Live, 0);
        // Anything but exactly one new viewer gives null, and the caller decides whether that is
        // right.
        if (Viewers.Viewers.size() != before + 1)
            return nullptr;
        EXPECT_EQ(Viewers.Viewers.back()->Shown, 1);
        return Viewers.Viewers.back()->AnalysisInfo();
    }
};

// Compares trees by the path lengths between taxa, which depend neither on the numbering of the
// nodes nor on where the root divides its branch. The ASSERT macros leave just this function, so a
// caller goes on after a failure.
void ExpectSameTree(const TMatrix& ours, const TMatrix& reference, double tolerance) {
    ASSERT_EQ(ours.size(), reference.size());
    for (std::size_t i = 1; i < ours.size(); ++i) {
        // Checks that the reference row is complete before it is indexed: row i must hold i
        // values.
        ASSERT_EQ(reference[i].size(), i);
        for (std::size_t j = 0; j < i; ++j)
            ASSERT_NEAR(ours[i][j], reference[i][j], tolerance) << i << "," << j;
    }
}

// The trees of the K2P distances against R's: neighbour joining of the
// distinct example sequences and of the simulated set, UPGMA of the latter.
struct TTreeCase {
    const char* Name;
    const char* Data;
    // The data set given to Load; Reference below is the tag of its triangle in oracle_trees.txt.
    TDistTreeDlgOption Option;
    const char* Reference;
};

void PrintTo(const TTreeCase& c, std::ostream* os) {
    *os << c.Name;
}

class TreesAgainstR : public TreeLauncherTest, public ::testing::WithParamInterface<TTreeCase> {};

TEST_P(TreesAgainstR, AreRsTreesAndTheEnginesOwn) {
    const TTreeCase& c = GetParam();
    Load(c.Data);
    TAnalysisInfo* info = Run(c.Option, {});
    // The dialog list may be empty even when the analysis is null, so the message tests for that
    // before it takes the first text.
    ASSERT_NE(info, nullptr) << (UI.Dialogs.empty() ? "" : UI.Dialogs[0].Text);
    const TTreeData& tree = info->MyOriTreeList->Items(0);
    // An unknown tag makes at throw, which fails the test instead of comparing with an empty
    // matrix.
    ExpectSameTree(PathLengths(tree), TreeReferences().at(c.Reference), 1e-9);

    // The engine run directly on the distances the launcher showed, which
    // the trees took over from the analysis.
    const std::int32_t n = info->NoOfSeqs();
    const std::vector<std::vector<double>>& shown = info->MyOriTreeList->DistanceMatrix;
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(n));
    // The distances have moved to the tree list, so the analysis must no longer hold a copy.
    EXPECT_TRUE(info->MyShowD.Empty());
    // A working copy, as the matrix shown is const here and the engine takes its own matrix type.
    TSquareMatrix d = NewPointerMatrix(n, true);
    for (std::int32_t i = 0; i < n; ++i)
        std::copy(shown[static_cast<std::size_t>(i)].begin(),
                  shown[static_cast<std::size_t>(i)].end(), d[i]);
    TTreeData direct(n, true, false, false);
    JoinClusters(direct, d, c.Option == dtdoNJTree ? TJoinMethod::NJ : TJoinMethod::UPGMA, false,
                 nullptr);
    // Checked along with the lengths, since equal lengths by node number mean little if the nodes
    // join other taxa.
    EXPECT_TRUE(tree.IsSameTopology(direct));
    // The nodes 0 to 2n - 3 have a branch above them; the last, 2n - 2, is the root. The lengths
    // must be equal without a tolerance, as the same engine ran on the same distances.
    for (std::int32_t j = 0; j < 2 * n - 2; ++j)
        EXPECT_EQ(tree.GetBLen(j), direct.GetBLen(j)) << j;
}

INSTANTIATE_TEST_SUITE_P(Cases, TreesAgainstR,
                         ::testing::Values(TTreeCase{"NJDistinctExamples", "examples/nuc_unique",
                                                     dtdoNJTree, "nj_unique"},
                                           TTreeCase{"NJSimulated", "sim60", dtdoNJTree, "nj_sim"},
                                           TTreeCase{"UPGMASimulated", "sim60", dtdoUPGMATree,
                                                     "upgma_sim"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A split of the taxa 0..n-1 as the side without taxon 0.
std::set<std::int32_t> SplitSide(std::set<std::int32_t> taxa, std::int32_t n) {
    // A branch divides the taxa in two, and either side may be the one below a node. Choosing the
    // side without taxon 0 gives both one key: with five taxa, {0, 1} becomes {2, 3, 4}, and {2,
    // 3, 4} stays.
    if (!taxa.contains(0))
        return taxa;
    std::set<std::int32_t> other;
    for (std::int32_t t = 0; t < n; ++t)
        if (!taxa.contains(t))
            other.insert(t);
    return other;
}

// The taxa below each node of a tree.
std::vector<std::set<std::int32_t>> TaxaBelow(const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    std::vector<std::set<std::int32_t>> below(static_cast<std::size_t>(2 * n - 1));
    for (std::int32_t t = 0; t < n; ++t)
        below[static_cast<std::size_t>(t)] = {t};
    // Joins are taken in ascending order because a join uses the sets of its two children, which
    // must have been filled by then. This relies on children having smaller numbers than their
    // parent.
    for (std::int32_t i = 0; i < n - 1; ++i) {
        const TNodePair pair = tree.GetNode(i);
        auto& set = below[static_cast<std::size_t>(n + i)];
        set = below[static_cast<std::size_t>(pair.des1)];
        set.insert(below[static_cast<std::size_t>(pair.des2)].begin(),
                   below[static_cast<std::size_t>(pair.des2)].end());
    }
    return below;
}

TEST_F(TreeLauncherTest, ABootstrapRepeatsItselfAndAgreesWithRsSupports) {
    Load("examples/nuc_unique");
    const std::vector<std::string> rows = {"Test of Phylogeny=Bootstrap method",
                                           "No. of Bootstrap Replications=500"};
    // The supports of the first run, by node number; they serve for the comparison of the two runs
    // and then for that with R.
    std::vector<double> first;
    std::vector<std::set<std::int32_t>> below;
    for (int run = 0; run < 2; ++run) {
        TAnalysisInfo* info = Run(dtdoNJTree, rows, 12345);
        ASSERT_NE(info, nullptr) << (UI.Dialogs.empty() ? "" : UI.Dialogs[0].Text);
        // All 500 replicates must have counted, since the frequencies below are divided by 500.
        EXPECT_EQ(info->MyValidReps, 500);
        const TTreeData& tree = info->MyOriTreeList->Items(0);
        std::vector<double> support;
        for (std::int32_t j = 0; j < 2 * tree.NoOfOTUs() - 2; ++j)
            support.push_back(tree.GetStats(j));
        if (run == 0) {
            first = support;
            // Taken once; the node numbers of this tree are those that first is indexed by.
            below = TaxaBelow(tree);
        } else {
            EXPECT_EQ(support, first);
        }
    }

    // R's counts of 1000 replicates by split.
    std::map<std::set<std::int32_t>, double> reference;
    std::ifstream in(LaunchDataPath("oracle_bootstrap.txt"));
    // The number of taxa in the data set. It must agree with the tree, because SplitSide builds
    // the other side of a split from it.
    const std::int32_t n = 26;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        // The count is read as text since it may be NA, which would stop a numeric read before the
        // taxa are reached.
        std::string tag, count;
        words >> tag >> count;
        std::set<std::int32_t> taxa;
        for (std::int32_t t; words >> t;)
            taxa.insert(t - 1);
        // Lines without a count are left out, so their splits are skipped in the comparison below.
        // The taxa count from 1 in the file, hence the t - 1 above.
        if (count != "NA")
            reference[SplitSide(taxa, n)] = std::stod(count) / 1000.0;
    }
    std::int32_t compared = 0;
    // Starts at the first join and stops before the root, as a single taxon's branch is in every
    // tree and says nothing about support. That leaves 24 nodes for 26 taxa.
    for (std::int32_t j = n; j < 2 * n - 2; ++j) {
        const auto it = reference.find(SplitSide(below[static_cast<std::size_t>(j)], n));
        if (it == reference.end())
            continue;
        const double ours = first[static_cast<std::size_t>(j)] / 500.0;
        // The frequency pooled over both samples, weighted by their replicates. With 400 of 500
        // here and 830 of 1000 in R, p is 1230 / 1500 = 0.82.
        const double p = (ours * 500 + it->second * 1000) / 1500;
        // The standard error of a difference between two independent frequencies. For p = 0.82 it
        // is about 0.021, so a difference of up to about 0.084 is accepted and the 0.03 of that
        // example passes.
        const double se = std::sqrt(p * (1 - p) * (1.0 / 500 + 1.0 / 1000));
        // The small constant matters when both frequencies are 1 or 0: the error is then 0, and
        // rounding alone could otherwise fail the test.
        EXPECT_LE(std::fabs(ours - it->second), 4 * se + 1e-12) << "branch " << j;
        ++compared;
    }
    // Without this, a reference file that is missing or has other splits would let the test pass
    // with nothing compared. At least 22 of the 24 nodes must be found.
    EXPECT_GE(compared, n - 4); // every interior branch but the root's
}

struct TRefusalCase {
    const char* Name;
    // At most five, the number of letter rows in the test.
    std::int32_t Taxa;  // taxa kept (the first ones)
    // Any other value leaves the twelve sites as they are; the number itself is not used to cut
    // the rows.
    std::int32_t Sites; // 0: every site has a gap somewhere
    std::vector<std::string> TreeRows;
    std::int32_t HelpContext;
    std::string Message; // its start
};

void PrintTo(const TRefusalCase& c, std::ostream* os) {
    *os << c.Name;
}

class TreeRefusals : public LaunchRunTest, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(TreeRefusals, ShowTheirMessageAndLeaveNothing) {
    const TRefusalCase& c = GetParam();
    std::vector<TTaxonSpec> taxa;
    std::vector<std::string> rows;
    // Five rows of twelve sites without gaps that differ in a few bases, so any refusal comes from
    // the number of taxa or from the gaps put in below.
    const std::vector<std::string> letters = {"ACGTACGTAAGG", "ACGTACGAAAGG", "ACGAACGTAAGC",
                                              "TCGTACGTAGGG", "ACCTACGTAAGG"};
    for (std::int32_t i = 0; i < c.Taxa; ++i) {
        taxa.emplace_back(("t" + std::to_string(i)).c_str());
        // With four taxa, row 0 gets gaps at sites 0, 4 and 8 and row 1 at 1, 5 and 9, so each of
        // the twelve sites has a gap in one row.
        std::string row = letters[static_cast<std::size_t>(i)];
        // No sites: row i has gaps at the sites s with s mod taxa = i, so
        // complete deletion keeps none.
        if (c.Sites == 0)
            for (std::size_t s = static_cast<std::size_t>(i); s < row.size();
                 s += static_cast<std::size_t>(c.Taxa))
                row[s] = '-';
        rows.push_back(row);
    }
    TActiveTaxa active(taxa);
    // The label string has one character for each of the twelve sites of the rows above.
    active.AddSites(rows, std::string(12, '_'), true);
    Dialog.Results = {mrOK};
    Dialog.Dist.SetupFromSettings(dtdoNJTree, K2PRows, false);
    Dialog.Tree.SetupFromSettings(dtdoNJTree, c.TreeRows);
    ProcessSeqTreeCommand(dtdoNJTree, Request, false, SystemProgressClock());
    WaitForThreads();
    // Exactly one box: a second one would mean that the launcher went on after the refusal or
    // reported it twice.
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].HelpContext, c.HelpContext);
    // Compares as much of the text as the case gives, so a case may hold the whole message or just
    // its start.
    EXPECT_EQ(UI.Dialogs[0].Text.substr(0, c.Message.size()), c.Message);
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(Windows.Live, 0);
}

// The tests of phylogeny are refused for three taxa, as an unrooted tree has n - 3 interior
// branches and none is left to test. These cases keep their twelve sites, so the refusal for
// missing sites cannot come first.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeRefusals,
    ::testing::Values(
        TRefusalCase{"NoSites",
                     4,
                     0,
                     {},
                     4511,
                     "No common sites found for computing distances.  If you selected"},
        // The whole text: "n/c" quoted as the other launchers quote it.
        TRefusalCase{"NoSitesWholeMessage",
                     4,
                     0,
                     {},
                     4511,
                     "No common sites found for computing distances.  If you selected the "
                     "complete deletion option then you might achieve better results using the "
                     "pairwise deletion option, as complete deletion removes all sites containing "
                     "a gap in any part of the alignment. If you selected the pairwise deletion "
                     "option then ZELK was unable to calculate the distance between one and "
                     "several of the sequence pairs in the alignment. To identify such pairs "
                     "compute a pairwise distance matrix using the p-distance method and look for "
                     "the word \"n/c\" in place of the pairwise distance value."},
        TRefusalCase{"BootstrapOfThree",
                     3,
                     12,
                     {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=10"},
                     4513,
                     "At least four taxa are needed for bootstrapping."},
        TRefusalCase{"InteriorBranchTestOfThree",
                     3,
                     12,
                     {"Test of Phylogeny=Interior-branch test", "No. of Bootstrap Replications=10"},
                     4513,
                     "At least four taxa are needed for the CP Test."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TreeLauncherTest, StopDuringTheDistancesStartsNoThreadAndShowsNoError) {
    Load("examples/nuc");
    // Pressed while the options dialog is open, before the distances are computed, so the outcome
    // does not depend on how fast the machine is.
    Dialog.OnShow = [this] { Windows.Last->SetStopBtnDown(true); };
    EXPECT_EQ(Run(dtdoNJTree, {}), nullptr);
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
}

TEST_F(TreeLauncherTest, AUserTreeOfOtherTaxaEndsAsACancelledChoice) {
    Load("examples/nuc_unique");
    const std::string file = Root + "other.nwk";
    // None of these names is a taxon of the data set, so the tree cannot be matched to the active
    // sequences.
    WriteAll(file, "((x1,x2),(x3,x4));\n");
    Dialog.Results = {mrOK};
    Dialog.Dist.SetupFromSettings(dtdoOLSComputeUserTreeBLens, K2PRows, false);
    Dialog.Tree.SetupFromSettings(dtdoOLSComputeUserTreeBLens,
                                  {"Tree to Use=Use tree from file", "User Tree File=" + file});
    ProcessSeqTreeCommand(dtdoOLSComputeUserTreeBLens, Request, false, SystemProgressClock());
    WaitForThreads();
    // Must hold before back() is called, which is undefined on an empty list. Just the last box is
    // checked, so others may come before it.
    ASSERT_FALSE(UI.Dialogs.empty());
    EXPECT_EQ(UI.Dialogs.back().Text, "User cancelled the calculation");
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(Windows.Live, 0);
}

// The user tree of oracle_ols.txt, written to a file of the test's folder.
std::string WriteOLSUserTree(const std::string& root) {
    // The file begins with a tag and the Newick tree, and TreeReferences reads the triangle from
    // the same file. The tree must contain no blanks, as it is read as one word.
    std::ifstream in(LaunchDataPath("oracle_ols.txt"));
    std::string tag;
    std::string newick;
    in >> tag >> newick;
    const std::string file = root + "user.nwk";
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the launcher opens it.
    std::ofstream(file) << newick << "\n";
    return file;
}

TEST_F(TreeLauncherTest, OLSLengthsOfAUserTreeAreThoseOfRsDesignMatrix) {
    Load("sim60");
    const std::string file = WriteOLSUserTree(Root);
    TAnalysisInfo* info = Run(dtdoOLSComputeUserTreeBLens,
                              {"Tree to Use=Use tree from file", "User Tree File=" + file});
    ASSERT_NE(info, nullptr) << (UI.Dialogs.empty() ? "" : UI.Dialogs[0].Text);
    // The lengths are checked through the paths between taxa, so how the root's branch is divided
    // in two does not matter.
    ExpectSameTree(PathLengths(info->MyOriTreeList->Items(0)),
                   TreeReferences("oracle_ols.txt").at("ols"), 1e-9);
}

// The rows of the interior-branch test of the user tree in file.
std::vector<std::string> InteriorTestRows(const std::string& file, std::int32_t reps) {
    // These rows go to the tree pack; reps becomes the number in the last one.
    return {"Tree to Use=Use tree from file", "User Tree File=" + file,
            "Test of Phylogeny=Interior-branch test",
            "No. of Bootstrap Replications=" + std::to_string(reps)};
}

// The tree of the file with a length on every branch: 0.01 above each
// cluster, 0.01 to 0.09 above the taxa by their number.
std::string WriteWithLengths(const std::string& from, const std::string& to) {
    std::ifstream in(from);
    std::string newick;
    in >> newick;
    std::string out;
    for (std::size_t i = 0; i < newick.size(); ++i) {
        out += newick[i];
        // The character that follows decides: a comma or a closing bracket ends a taxon or a
        // cluster that has a branch above it. The outermost bracket is followed by the semicolon,
        // so the root gets no length.
        const char next = i + 1 < newick.size() ? newick[i + 1] : ';';
        if (next != ',' && next != ')')
            continue;
        // After a bracket the length is that of a cluster. Otherwise the character is the last
        // digit of a taxon's name: t7 gives 1 + 7 % 9 = 8, so 0.08, and a final 9 gives 0.01.
        // Names must therefore end in a digit.
        if (newick[i] == ')')
            out += ":0.01";
        else
            out += ":0.0" + std::to_string(1 + (newick[i] - '0') % 9);
    }
    TTreeList read;
    // Reads the result back, so that a faulty text fails here and not in the launcher. EXPECT is
    // used because ASSERT returns without a value, which a function with a result does not allow.
    EXPECT_TRUE(read.ImportFromNewick(out));
    EXPECT_TRUE(read.isBLen());
    std::ofstream(to) << out << "\n";
    return to;
}

TEST_F(TreeLauncherTest, TheInteriorBranchTestOfAUserTreeGivesItsErrorsAndConfidences) {
    Load("sim60");
    const std::string topology = WriteOLSUserTree(Root);
    const std::string withLengths = WriteWithLengths(topology, Root + "lengths.nwk");
    std::vector<double> first;
    // The first file has no lengths and the second has arbitrary ones. Both runs must give the
    // same results, which shows that the lengths of the file play no part.
    for (const std::string& file : {topology, withLengths}) {
        // Adds the file's name to any failure in this pass, as both passes run the same checks.
        SCOPED_TRACE(file);
        TAnalysisInfo* info = Run(dtdoOLSInteriorBranchTest, InteriorTestRows(file, 50), 321);
        ASSERT_NE(info, nullptr) << (UI.Dialogs.empty() ? "" : UI.Dialogs[0].Text);
        EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
        const TTreeList& trees = *info->MyOriTreeList;
        ASSERT_EQ(trees.NoOfTrees(), 1);
        EXPECT_EQ(trees.StatsName, "CP value");
        EXPECT_EQ(trees.MaxStats, 100);
        // The user tree itself, with the OLS lengths of the full distances
        // (not those of the file).
        const TTreeData& tree = trees.Items(0);
        ExpectSameTree(PathLengths(tree), TreeReferences("oracle_ols.txt").at("ols"), 1e-9);
        // The standard errors are read below, so the tree must say that it holds them.
        ASSERT_TRUE(tree.isSE());
        const std::int32_t n = tree.NoOfOTUs();
        std::int32_t confident = 0;
        std::vector<double> results;
        for (std::int32_t j = 0; j < 2 * n - 2; ++j) {
            // Every branch varies over 50 replicates of 1500 sites.
            EXPECT_TRUE(std::isfinite(tree.GetSE(j)) && tree.GetSE(j) > 0) << j;
            EXPECT_GE(tree.GetStats(j), 0) << j;
            EXPECT_LE(tree.GetStats(j), 100) << j;
            // The comparison adds 1 or 0, which counts the branches with a confidence of at least
            // 95.
            confident += tree.GetStats(j) >= 95;
            // Errors and confidences go into one list, two entries for each branch, so that one
            // comparison covers both.
            results.push_back(tree.GetSE(j));
            results.push_back(tree.GetStats(j));
        }
        // Most branches are long against their errors; the shortest are not.
        EXPECT_GT(confident, n);
        EXPECT_LT(confident, 2 * n - 2);
        // The same seed draws the same replicates.
        if (first.empty())
            first = results;
        else
            EXPECT_EQ(results, first);
    }
}

// The interior-branch test's standard errors at 5,000 replicates beside a
// bootstrap of the same data in R, with R's own generator and 200,000
// replicates (tools/launch_oracles/make_interior_branch_fixtures.R): within
// 3% on every branch, three times the spread of an estimate from 5,000.
TEST_F(TreeLauncherTest, TheInteriorBranchTestsErrorsAreThoseOfAnIndependentBootstrap) {
    Load("interior8");
    TAnalysisInfo* info =
        Run(dtdoOLSInteriorBranchTest, InteriorTestRows(LaunchDataPath("interior8.nwk"), 5000), 3);
    ASSERT_NE(info, nullptr) << (UI.Dialogs.empty() ? "" : UI.Dialogs[0].Text);
    const TTreeData& tree = info->MyOriTreeList->Items(0);
    // The keys mark the taxa on one side of a split with 1, the others with 0, in the form that
    // the reference file uses.
    const std::map<std::string, double> lengths = testing::UnrootedSplits(tree);
    // The error of a split: the root's two branches share theirs.
    const std::vector<std::string> below = testing::ClustersOf(tree);
    std::map<std::string, double> errors;
    for (std::int32_t v = 0; v < 2 * tree.NoOfOTUs() - 1; ++v) {
        // The root has no branch above it, so it has no error to record.
        if (v == tree.FindRoot())
            continue;
        std::string split = below[static_cast<std::size_t>(v)];
        // Turns a cluster that contains the first taxon into its complement: 1100 becomes 0011.
        // The two children of the root then fall on the same key.
        if (split[0] == '1')
            for (char& c : split)
                c = c == '1' ? '0' : '1';
        // A new key starts at 0, so the first error is taken as it is; for the two branches of the
        // root the larger one stays.
        errors[split] = std::max(errors[split], tree.GetSE(v));
    }
    std::ifstream in(LaunchDataPath("oracle_interior8.txt"));
    std::size_t rows = 0;
    for (std::string split; in >> split; ++rows) {
        double length = 0, error = 0;
        in >> length >> error;
        // Checked first, because at would otherwise throw on a split that the tree does not have.
        ASSERT_EQ(lengths.count(split), 1u) << split;
        EXPECT_NEAR(lengths.at(split), length, 1e-9) << split;
        // The quotient makes the limit relative: an error of 0.0100 in R allows 0.0097 to 0.0103
        // here.
        EXPECT_NEAR(errors.at(split) / error, 1.0, 0.03) << split;
    }
    // The loop above finds each line of the file in the tree; equal counts add that the tree has
    // no split beyond those in the file.
    EXPECT_EQ(rows, lengths.size());
}

TEST_F(TreeLauncherTest, StopDuringTheInteriorBranchTestShowsNothingAndLeavesNothing) {
    Load("sim60");
    const std::string file = WriteOLSUserTree(Root);
    // Must be alive while Run is working, so it is a named local object and comes before the call.
    TStoppingDispatcher dispatcher(Windows, UI);
    EXPECT_EQ(Run(dtdoOLSInteriorBranchTest, InteriorTestRows(file, 5000)), nullptr);
    // Shows that the stop really took place; a null result alone could also come from a refusal
    // before the thread started.
    EXPECT_TRUE(dispatcher.Pressed);
    ASSERT_EQ(UI.Dialogs.size(), 1u); // the question only
    EXPECT_EQ(UI.Dialogs[0].Text, StopQuestion);
    EXPECT_TRUE(Viewers.Viewers.empty());
}

TEST_F(TreeLauncherTest, UnreadableCalibrationsAreRefusedWithNothingLeft) {
    Load("sim60");
    const std::string file = WriteOLSUserTree(Root);
    // Set before Run, which hands Request to the launcher.
    Request.CalibrationFile = Root + "calibrations.txt";
    // The first line does not begin with an exclamation mark, which is the rule that the expected
    // message names.
    WriteAll(Request.CalibrationFile, "\x01\x02 this is no calibration\n=;=\n");
    EXPECT_EQ(Run(dtdoOLSComputeUserTreeBLens,
                  {"Tree to Use=Use tree from file", "User Tree File=" + file}),
              nullptr);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Calibration commands must start with '!'");
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

TEST_F(TreeLauncherTest, AMissingCalibrationFileIsNamed) {
    Load("sim60");
    const std::string file = WriteOLSUserTree(Root);
    // The name is never written to, so the launcher meets a path without a file.
    Request.CalibrationFile = Root + "no_calibrations.txt";
    EXPECT_EQ(Run(dtdoOLSComputeUserTreeBLens,
                  {"Tree to Use=Use tree from file", "User Tree File=" + file}),
              nullptr);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    // The message carries the full path, so the user can tell which file was meant.
    EXPECT_EQ(UI.Dialogs[0].Text, "Failed to load calibrations: the file \"" +
                                      Request.CalibrationFile + "\" does not exist.");
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

// A user tree file that a tree input form may accept but the launchers'
// tree list cannot read: the OLS tree with a branch length that is no number.
std::string WriteUnreadableUserTree(const std::string& root) {
    const std::string file = WriteOLSUserTree(root);
    std::ifstream in(file);
    // The text is in memory before the same file is opened again for writing below, which empties
    // it.
    std::string newick;
    in >> newick;
    const std::size_t at = newick.find("(t7,");
    // The replacement needs the place to exist: replace throws when it is given npos. If the
    // reference tree changes, another taxon has to be chosen here.
    EXPECT_NE(at, std::string::npos);
    newick.replace(at, 4, "(t7:abc,");
    std::ofstream(file) << newick << "\n";
    return file;
}

// The fixed start of the message; the reader's own reason follows it. The tests of both launchers
// use it.
const std::string UnreadableTreeMessage = "The user tree could not be read: ";

TEST_F(TreeLauncherTest, AnUnreadableUserTreeIsRefusedWithNothingLeft) {
    Load("sim60");
    // Lets the file get past the tree input form, so that the refusal comes from the launcher's
    // own reading of the tree.
    Viewers.AcceptAnyTree = true;
    const std::string file = WriteUnreadableUserTree(Root);
    EXPECT_EQ(Run(dtdoOLSComputeUserTreeBLens,
                  {"Tree to Use=Use tree from file", "User Tree File=" + file}),
              nullptr);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text.substr(0, UnreadableTreeMessage.size()), UnreadableTreeMessage);
    // The reader's reason says where: the first tree, the branch length of t7.
    EXPECT_NE(UI.Dialogs[0].Text.find("(tree 1, character "), std::string::npos)
        << UI.Dialogs[0].Text;
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

struct TEstimatorFailureCase {
    const char* Name;
    // Holds the exception itself, so one test body can throw different types through the
    // estimators.
    std::exception_ptr Failure;
    std::string Message;
};

void PrintTo(const TEstimatorFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class EstimatorFailures : public TreeLauncherTest,
                          public ::testing::WithParamInterface<TEstimatorFailureCase> {};

TEST_P(EstimatorFailures, ShowTheirOwnBoxAndLeaveNothing) {
    const TEstimatorFailureCase& c = GetParam();
    Load("sim60");
    // Created after the data are loaded and alive until the end of the test, so it is in force for
    // the whole run.
    const TFailingEstimators failing(c.Failure);
    EXPECT_EQ(
        Run(dtdoNJTree, {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=10"}),
        nullptr);
    // One box, although the failure happens inside the distances and a bootstrap was asked for
    // after them.
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, c.Message);
    EXPECT_EQ(UI.Dialogs[0].Kind, mtWarning);
    EXPECT_EQ(UI.Dialogs[0].Buttons, mbOK);
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

// Memory exhaustion has a fixed text of its own; any other error is shown with its own message
// joined directly to the general sentence, without a blank after the colon.
INSTANTIATE_TEST_SUITE_P(
    Cases, EstimatorFailures,
    ::testing::Values(
        TEstimatorFailureCase{"OutOfMemory", std::make_exception_ptr(std::bad_alloc()),
                              DistanceOutOfMemoryMessage},
        TEstimatorFailureCase{"AnyOtherError",
                              std::make_exception_ptr(Exception("the pair t3, t9 failed")),
                              "Oops! ZELK has encountered an error and cannot continue with this "
                              "analysis:the pair t3, t9 failed"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TreeLauncherTest, StopDuringTheTreeSearchShowsNothingAndLeavesNothing) {
    Load("sim60");
    TStoppingDispatcher dispatcher(Windows, UI);
    EXPECT_EQ(Run(dtdoNJTree,
                  {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=5000"}),
              nullptr);
    // Without this the test could pass although nothing was stopped. A search that had run to its
    // end would open a viewer instead.
    EXPECT_TRUE(dispatcher.Pressed);
    ASSERT_EQ(UI.Dialogs.size(), 1u); // the question only
    EXPECT_EQ(UI.Dialogs[0].Text, StopQuestion);
    EXPECT_TRUE(Viewers.Viewers.empty());
}

TEST(SlowDistances, AreMoreThanFiveWholeSeconds) {
    using std::chrono::milliseconds;
    EXPECT_FALSE(IsSlowDistanceComputation(milliseconds(5000)));
    // Whole seconds are compared, so 5999 ms counts as 5 and is not more than 5; the first slow
    // value is 6000 ms.
    EXPECT_FALSE(IsSlowDistanceComputation(milliseconds(5999)));
    EXPECT_TRUE(IsSlowDistanceComputation(milliseconds(6000)));
}

TEST(ValidReplicates, RoundTheMeanFrequencyHalvesToEven) {
    EXPECT_EQ(ValidBootstrapReplicates(98.0), 98);
    EXPECT_EQ(ValidBootstrapReplicates(97.5), 98);
    // Halves go to the even neighbour: 97.5 rises to 98 while 98.5 falls to 98. Rounding halves up
    // would give 99 here.
    EXPECT_EQ(ValidBootstrapReplicates(98.5), 98);
    EXPECT_EQ(ValidBootstrapReplicates(0.4), 0);
}

// ---- The matrix launcher ----

class DistTreeLauncherTest : public LaunchRunTest {
protected:
    void SetUp() override {
        LaunchRunTest::SetUp();
        // The active data of these tests are a distance matrix, not sequences, and the launch
        // state has to say so.
        State.Kind = snDistance;
    }

    // No distance options are set, because the distances are given and not computed. Nothing is
    // returned; the tests look at Viewers and UI themselves.
    void Run(TDistTreeDlgOption option, const std::vector<std::string>& treeRows = {}) {
        Dialog.Results = {mrOK};
        Dialog.Tree.SetupFromSettings(option, treeRows);
        ProcessDistTreeCommand(option, Request, false);
        WaitForThreads();
        EXPECT_EQ(Windows.Live, 0);
    }
};

TEST_F(DistTreeLauncherTest, NeighbourJoiningOfAGivenMatrixIsRsTree) {
    // Not used by name again, but it has to live through Run, as it provides the active matrix.
    const TActiveDistData data = TActiveDistData::FromPhylip(LaunchDataPath("sim60_k80.phy"));
    Run(dtdoNJTree);
    ASSERT_EQ(Viewers.Viewers.size(), 1u) << (UI.Dialogs.empty() ? "" : UI.Dialogs[0].Text);
    const TAnalysisInfo* info = Viewers.Viewers[0]->AnalysisInfo();
    // The same reference tree as in the simulated case of the sequence launcher, so both ways to
    // the tree must agree with R and thereby with each other.
    ExpectSameTree(PathLengths(info->MyOriTreeList->Items(0)), TreeReferences().at("nj_sim"), 1e-9);
}

TEST_F(DistTreeLauncherTest, AnUnreadableUserTreeIsRefusedWithNothingLeft) {
    const TActiveDistData data = TActiveDistData::FromPhylip(LaunchDataPath("sim60_k80.phy"));
    // As in the sequence launcher's test, the form accepts the file and the launcher's reader must
    // refuse it.
    Viewers.AcceptAnyTree = true;
    const std::string file = WriteUnreadableUserTree(Root);
    Run(dtdoOLSComputeUserTreeBLens, {"Tree to Use=Use tree from file", "User Tree File=" + file});
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text.substr(0, UnreadableTreeMessage.size()), UnreadableTreeMessage);
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

struct TCellCase {
    const char* Name;
    // Counted from 0. A row greater than the column means the lower triangle.
    std::size_t Row, Column;
    double Value;
    bool Refused;
};

void PrintTo(const TCellCase& c, std::ostream* os) {
    *os << c.Name;
}

class DistanceCells : public DistTreeLauncherTest,
                      public ::testing::WithParamInterface<TCellCase> {};

TEST_P(DistanceCells, ThatCannotBeUsedAreRefused) {
    const TCellCase& c = GetParam();
    TMatrix rows = {{0, 0.1, 0.2, 0.3}, {0.1, 0, 0.2, 0.3}, {0.2, 0.2, 0, 0.3}, {0.3, 0.3, 0.3, 0}};
    // Changes this one cell and leaves its mirror image valid, so the result shows which triangle
    // the launcher relies on.
    rows[c.Row][c.Column] = c.Value;
    TActiveDistData data({"a", "b", "c", "d"}, rows);
    Run(dtdoNJTree);
    // A refused cell must give the one box and no viewer; an accepted one the reverse, a viewer
    // and no box.
    if (c.Refused) {
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Text, "Missing data or invalid distances in the marix");
        EXPECT_EQ(UI.Dialogs[0].HelpContext, 4510);
        EXPECT_TRUE(Viewers.Viewers.empty());
    } else {
        EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
        EXPECT_EQ(Viewers.Viewers.size(), 1u);
    }
}

// The last case puts -0.2 above the diagonal at (1, 2) while (2, 1) keeps 0.2, and the tree must
// still be built. The same value at (2, 1) is refused in the first case.
INSTANTIATE_TEST_SUITE_P(Cases, DistanceCells,
                         ::testing::Values(TCellCase{"NegativeLower", 2, 1, -0.2, true},
                                           TCellCase{"NaNLower", 3, 0, std::nan(""), true},
                                           TCellCase{"InfiniteLower", 3, 2, HUGE_VAL, true},
                                           TCellCase{"NegativeUpperOnlyIsOverwritten", 1, 2, -0.2,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

} // namespace zelk
