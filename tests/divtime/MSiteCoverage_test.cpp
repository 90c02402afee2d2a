/*
 * Checks how TSiteCoverageComputer gives an internal node its data coverage: the share of sites
 * where both children have at least one taxon with data. Small helpers build a tree and a
 * TCoverageSites from texts, one-byte rows or four-byte rows; the computer writes its numbers into
 * the tree, and the tests read them back with GetDataCoverage(i), where i counts internal nodes
 * and node n + i is meant. The sites only point at the test's own data, so that data has to
 * outlive the call. Other tests cover refused input, a stop, progress reports, the agreement of
 * two counting rules and reference values read from a text file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "divtime/MSiteCoverage.h"
#include "tests/support/RandomTree.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

using TBuffers = TD_InputSeqData::TSeqBuffers;

// ((0,1),2) with lengths; node 3 = (0,1), node 4 = (3,2) the root.
TTreeData ThreeTaxa() {
    // SetNode counts internal nodes from 0, while its children are given by node number, taxa
    // first: index 0 is node 3, which index 1 then names as a child.
    TTreeData tree(3, true, false, false);
    tree.SetNode(0, 0, 1);
    tree.SetNode(1, 3, 2);
    // Nodes 0 to 3 get 0.1, 0.2, 0.3 and 0.4; the loop ends before node 4, the root, which has no
    // branch above it.
    for (std::int32_t j = 0; j < 4; ++j)
        tree.SetBLen(j, 0.1 * (j + 1));
    return tree;
}

// The smallest tree: its one internal node, index 0, is also the root.
TTreeData TwoTaxa() {
    TTreeData tree(2, true, false, false);
    tree.SetNode(0, 0, 1);
    tree.SetBLen(0, 0.5);
    tree.SetBLen(1, 0.25);
    return tree;
}

// Keeps a pointer to seqs, not a copy, so pass a named vector that lives until the computation is
// over. The number of sites comes from the first text alone; a shorter later text is left for the
// computer to refuse.
TCoverageSites Texts(const std::vector<std::string>& seqs) {
    TCoverageSites sites;
    sites.SeqStrings = &seqs;
    sites.NoOfSeqs = static_cast<std::int32_t>(seqs.size());
    sites.NoOfSites = seqs.empty() ? 0 : static_cast<std::int32_t>(seqs[0].size());
    return sites;
}

// One byte per site. The extra byte stays 0, since make_unique clears the array, and gives even an
// empty row a buffer.
TBuffers Bytes(const std::vector<std::vector<unsigned char>>& rows) {
    TBuffers buffers;
    for (const auto& row : rows) {
        buffers.push_back(std::make_unique<char[]>(row.size() + 1));
        std::memcpy(buffers.back().get(), row.data(), row.size());
    }
    return buffers;
}

// Four bytes per site, lowest byte first whatever the host's order: 0x80000 becomes 0, 0, 8, 0. As
// in Bytes, one cleared element follows the last site.
TBuffers FourBytes(const std::vector<std::vector<std::uint32_t>>& rows) {
    TBuffers buffers;
    for (const auto& row : rows) {
        buffers.push_back(std::make_unique<char[]>(row.size() * 4 + 4));
        for (std::size_t s = 0; s < row.size(); ++s)
            for (std::size_t b = 0; b < 4; ++b)
                buffers.back()[s * 4 + b] = static_cast<char>((row[s] >> (8 * b)) & 0xFFu);
    }
    return buffers;
}

// Only sites 1 and 4 have data in both taxa, so the coverage is 2 / 4 = 0.5. Both '-' and '?'
// count as no data.
TEST(SiteCoverage, AGapAndAMissingStateLeaveHalfTheSites) {
    const std::vector<std::string> seqs = {"AC-T", "A?GT"};
    TTreeData tree = TwoTaxa();
    TSiteCoverageComputer computer;
    computer.ComputeCoverage(Texts(seqs), tree);
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(0), 0.5);
    EXPECT_EQ(computer.CoveredSites(), 2);
    EXPECT_TRUE(computer.IsDone());
    EXPECT_FALSE(computer.UsesSeqList());
}

TEST(SiteCoverage, TheRootCountsSitesWithDataOnBothSides) {
    // Taxa 0 and 1 cover sites 1-3 between them, taxon 2 sites 3-4.
    const std::vector<std::string> seqs = {"A---", "-C?-", "??GT"};
    TTreeData tree = ThreeTaxa();
    TSiteCoverageComputer computer;
    computer.ComputeCoverage(Texts(seqs), tree);
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(0), 0.0); // (0,1) share no site
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(1), 0.0); // 0-1 hold sites 1, 2; taxon 2 sites 3, 4
    // Taxa 0 and 1 now hold sites 1, 2 and 3 between them and taxon 2 holds 3 and 4. Site 3 alone
    // is shared, so the root gets 1 / 4, though node (0,1) still has none. The same computer and
    // tree are used again, so the second run must not keep anything of the first.
    const std::vector<std::string> overlap = {"A---", "-CG-", "??GT"};
    computer.ComputeCoverage(Texts(overlap), tree);
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(0), 0.0);
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(1), 0.25);
}

// Full data in taxon 2 does not help the root: its other side has no site with data.
TEST(SiteCoverage, ASubtreeOfGapsHasNoCoverage) {
    const std::vector<std::string> seqs = {"----", "----", "ACGT"};
    TTreeData tree = ThreeTaxa();
    TSiteCoverageComputer computer;
    computer.ComputeCoverage(Texts(seqs), tree);
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(0), 0.0);
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(1), 0.0);
}

// The computation also changes branch lengths: -0.05 becomes 0, while a positive length stays as
// it was.
TEST(SiteCoverage, NegativeBranchLengthsComeBackAsZero) {
    const std::vector<std::string> seqs = {"ACGT", "ACGT", "ACGT"};
    TTreeData tree = ThreeTaxa();
    tree.SetBLen(1, -0.05);
    TSiteCoverageComputer computer;
    computer.ComputeCoverage(Texts(seqs), tree);
    EXPECT_EQ(tree.GetBLen(1), 0.0);
    EXPECT_DOUBLE_EQ(tree.GetBLen(0), 0.1);
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(1), 1.0);
}

TEST(SiteCoverage, TwoTaxaReportZeroForTheirOneNodeAndEndAt100) {
    const std::vector<std::string> seqs = {"AC", "AC"};
    TTreeData tree = TwoTaxa();
    TSiteCoverageComputer computer;
    // A clock a second further on at every look, so every node reports.
    auto now = TSiteCoverageComputer::TClock::time_point();
    // The lambda advances the one captured time point, so time moves on between any two looks and
    // no report is held back for coming too soon.
    computer.Now = [&now] { return now += std::chrono::seconds(1); };
    std::vector<std::pair<std::int32_t, std::string>> reports;
    // Returning false lets the run go on; true would ask it to stop. The expected order is 1, then
    // 0 for the only node, then 100, so the percentage is allowed to go down once.
    computer.Progress = [&reports](std::int32_t percent, const std::string& status) {
        reports.emplace_back(percent, status);
        return false;
    };
    computer.ComputeCoverage(Texts(seqs), tree);
    EXPECT_EQ(reports,
              (std::vector<std::pair<std::int32_t, std::string>>{
                  {1, CoverageStatusText}, {0, CoverageStatusText}, {100, CoverageStatusText}}));
    EXPECT_EQ(computer.NoOfInternalNodes(), 1);
}

TEST(SiteCoverage, NoSiteSourceIsAClearErrorAndTheTreeIsUnchanged) {
    TTreeData tree = ThreeTaxa();
    // A negative length shows whether the sources are checked first: had the computer begun its
    // work on the tree, this would come back as 0 and the comparison of all lengths below would
    // fail.
    tree.SetBLen(1, -0.05);
    const TTreeData before = tree;
    TCoverageSites sites;
    sites.NoOfSeqs = 3;
    sites.NoOfSites = 4;
    TSiteCoverageComputer computer;
    try {
        computer.ComputeCoverage(sites, tree);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The data coverage cannot be computed: the analysis holds no "
                               "sequence data (no sequences, data subset or site buffers)");
    }
    EXPECT_EQ(tree.BLens(), before.BLens());
    EXPECT_EQ(tree.GetDataCoverage(0), before.GetDataCoverage(0));
    EXPECT_FALSE(computer.IsDone());
}

TEST(SiteCoverage, SourcesThatDoNotFitTheTreeAreRefused) {
    TTreeData tree = ThreeTaxa();
    TSiteCoverageComputer computer;
    // Two sequences for a tree of three taxa.
    const std::vector<std::string> two = {"AC", "AC"};
    EXPECT_THROW(computer.ComputeCoverage(Texts(two), tree), Exception);
    // The right number of sequences, but the second has 2 sites where the first promises 4.
    const std::vector<std::string> shortOne = {"ACGT", "AC", "ACGT"};
    TCoverageSites sites = Texts(shortOne);
    EXPECT_THROW(computer.ComputeCoverage(sites, tree), Exception);
}

TEST(SiteCoverage, AStopLeavesTheTreeUnchanged) {
    const std::vector<std::string> seqs = {"ACGT", "ACGT", "ACGT"};
    TTreeData tree = ThreeTaxa();
    TSiteCoverageComputer computer;
    // Asks for a stop at the first report. It ends the call with an exception whose message is
    // empty, which tells a stop from a failure that has something to show.
    computer.Progress = [](std::int32_t, const std::string&) { return true; };
    try {
        computer.ComputeCoverage(Texts(seqs), tree);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().empty());
    }
    // A completed run would have set 1.0 here, as all three sequences are full.
    EXPECT_EQ(tree.GetDataCoverage(1), 0.0);
}

// One case of the buffer sources: the rows, read at their width.
struct TBufferCase {
    std::string Name;
    TCoverageDataKind Kind;
    // Chooses the source: true fills SiteBuffers, false fills SeqList.
    bool SiteBuffers;
    double Expected;
};

void PrintTo(const TBufferCase& c, std::ostream* out) {
    *out << c.Name;
}

class BufferSource : public ::testing::TestWithParam<TBufferCase> {};

// In every case site 1 is the only one with data in both taxa, so the result is 1 / 4. A wrong
// width or a wrong no-data code would change which sites count.
TEST_P(BufferSource, ReadsEachSourceAtItsWidthWithItsNoDataCode) {
    const TBufferCase& c = GetParam();
    // Taxon 0 lacks data at site 2, taxon 1 at sites 3 and 4.
    TBuffers buffers;
    if (!c.SiteBuffers) {
        // The no-data code depends on the kind: 4, 20 or 70, in rows of one byte per site.
        const unsigned char none = c.Kind == cdkNucleotide ? 4 : c.Kind == cdkAminoAcid ? 20 : 70;
        buffers = Bytes({{0, none, 2, 3}, {1, 2, none, none}});
    } else if (c.Kind == cdkNucleotide) {
        // Here 255 means no data and 4 is a state like the others, unlike in the one-byte rows
        // above.
        buffers = Bytes({{1, 255, 4, 8}, {2, 6, 255, 255}});
    } else if (c.Kind == cdkAminoAcid) {
        const std::uint32_t none = 0x0FFFFFFFu;
        // 0x100 and 0x80000 are single residues whose low bytes are 0.
        buffers = FourBytes({{0x100, none, 0x80000, 0x1}, {0xFF, 0x4000, none, none}});
    } else {
        // Codes from 64 up count as no data, 63 is still data. 0x10000 has to be read at full
        // width: its low bytes are 0, and a narrower read would take site 4 as covered and give
        // 0.5.
        buffers = FourBytes({{5, 64, 12, 1}, {63, 7, 64, 0x10000}});
    }
    TCoverageSites sites;
    (c.SiteBuffers ? sites.SiteBuffers : sites.SeqList) = &buffers;
    sites.NoOfSeqs = 2;
    sites.NoOfSites = 4;
    sites.Kind = c.Kind;
    TTreeData tree = TwoTaxa();
    TSiteCoverageComputer computer;
    computer.ComputeCoverage(sites, tree);
    EXPECT_DOUBLE_EQ(tree.GetDataCoverage(0), c.Expected);
    EXPECT_EQ(computer.UsesSiteBuffers(), c.SiteBuffers);
    EXPECT_EQ(computer.UsesSeqList(), !c.SiteBuffers);
}

const TBufferCase BufferCases[] = {
    {"NucleotideSubset", cdkNucleotide, false, 0.25},
    {"AminoAcidSubset", cdkAminoAcid, false, 0.25},
    {"CodonSubset", cdkCodon, false, 0.25},
    {"NucleotideStateSets", cdkNucleotide, true, 0.25},
    {"AminoAcidStateSets", cdkAminoAcid, true, 0.25},
    {"CodonStateSets", cdkCodon, true, 0.25},
};

// The case's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sources, BufferSource, ::testing::ValuesIn(BufferCases),
                         [](const auto& info) { return info.param.Name; });

// Runs both counting rules on the same random data and asks for exactly equal numbers, not close
// ones. The generator is seeded once and shared by all rounds, so a change to the sizes or rates
// changes the data of the later rounds too.
TEST(SiteCoverage, SiteBitSetsGiveThePairRulesNumbers) {
    std::mt19937 rng(7);
    for (const std::int32_t n : {2, 5, 37, 80}) {
        for (const double missing : {0.0, 0.3, 0.8, 0.97}) {
            // 133 is not a multiple of 8, 32 or 64, so sites packed as bits leave a last word
            // partly filled.
            const std::int32_t s = 133;
            std::vector<std::string> seqs(static_cast<std::size_t>(n), std::string(s, 'A'));
            std::bernoulli_distribution gap(missing);
            for (auto& seq : seqs)
                for (char& c : seq)
                    if (gap(rng))
                        c = gap(rng) ? '-' : '?';
            TTreeData fast = zelk::testing::RandomTree(n, rng);
            // A copy taken before either run, because each run writes its results into its own
            // tree.
            TTreeData plain = fast;
            TSiteCoverageComputer computer;
            computer.ComputeCoverage(Texts(seqs), fast, crSiteBitSets);
            computer.ComputeCoverage(Texts(seqs), plain, crTaxonPairs);
            for (std::int32_t i = 0; i < n - 1; ++i)
                ASSERT_EQ(fast.GetDataCoverage(i), plain.GetDataCoverage(i))
                    << n << " taxa, missing " << missing << ", node " << i;
        }
    }
}

TEST(SiteCoverage, TheTreeOfAListIsComputed) {
    const std::vector<std::string> seqs = {"AC-T", "A?GT"};
    TTreeList trees;
    // Add takes the tree over and must return nullptr here; the result is then read from the
    // list's own tree, not from a copy.
    ASSERT_EQ(trees.Add(std::make_unique<TTreeData>(TwoTaxa())), nullptr);
    TSiteCoverageComputer computer;
    computer.ComputeCoverageOfTree(Texts(seqs), trees, 0);
    EXPECT_DOUBLE_EQ(trees.Items(0).GetDataCoverage(0), 0.5);
}

// Progress reaches the reporter only through the GUI-thread dispatcher.
class TCountingDispatcher final : public ISyncDispatcher {
public:
    // Runs the call at once on the calling thread, here the worker. Calls is a plain int, so read
    // it only after that thread has been joined.
    void RunOnGuiThread(const std::function<void()>& call) override {
        ++Calls;
        call();
    }
    int Calls = 0;

private:
    // Declared after Calls, so the counter exists before the dispatcher is installed and until
    // after it is taken out.
    TPort<ISyncDispatcher>::TScoped FInstalled{SyncDispatcherPort(), *this};
};

TEST(SiteCoverage, ReportsToTheRunsReporterThroughTheDispatcher) {
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    const std::vector<std::string> seqs = {"ACGT", "ACGT", "ACGT"};
    TTreeData tree = ThreeTaxa();
    TSiteCoverageComputer computer;
    computer.Progress = WorkerProgressFunc(progress);
    std::thread worker([&] { computer.ComputeCoverage(Texts(seqs), tree); });
    // The reporter's rows, its percentage and the call count are read without a lock, so the
    // worker has to be finished first.
    worker.join();
    const auto& rows = progress.StatusRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        TRuntimeProgress::TRow{"Status", "Computing Data Coverage"}),
              rows.end());
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_GE(dispatcher.Calls, 4);
}

// ---- The reference values of ape and phangorn ----------------------------------------

struct TOracleCase {
    std::string Name;
    std::string Newick;
    std::map<std::string, std::string> Seqs;
    std::map<std::string, double> Coverage; // sorted taxon names -> coverage
};

// Reads lines of a key word and its values, split at blanks. A "case" line opens a new case and
// the lines after it fill that case, so it must come before any other key. Unknown keys are
// skipped. A file that cannot be opened gives an empty list, which the count check in the test
// below catches.
std::vector<TOracleCase> ReadOracle() {
    std::ifstream in(std::string(ZELK_TEST_DATA_DIR) + "/divtime/site_coverage.txt");
    std::vector<TOracleCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "case") {
            cases.emplace_back();
            words >> cases.back().Name;
        } else if (key == "tree") {
            words >> cases.back().Newick;
        } else if (key == "seq") {
            std::string name, seq;
            words >> name >> seq;
            cases.back().Seqs[name] = seq;
        } else if (key == "node") {
            std::string taxa, value;
            words >> taxa >> value;
            cases.back().Coverage[taxa] = std::stod(value);
        }
    }
    return cases;
}

// Compares nodes by the taxa below them, since the import may number the nodes differently from
// the reference.
TEST(SiteCoverage, MatchesApeAndPhangornByTaxonSets) {
    const std::vector<TOracleCase> cases = ReadOracle();
    ASSERT_EQ(cases.size(), 4u);
    std::size_t nodes = 0;
    for (const TOracleCase& c : cases) {
        TTreeList trees;
        ASSERT_TRUE(trees.ImportFromNewick(c.Newick)) << c.Name;
        TTreeData& tree = trees.Items(0);
        // Taxon k of the tree is names[k], so the sequences are put in this order; at() throws if
        // the case has no sequence for a name.
        const std::vector<std::string> names = trees.GetOTUNameList();
        std::vector<std::string> seqs;
        for (const std::string& name : names)
            seqs.push_back(c.Seqs.at(name));
        TSiteCoverageComputer computer;
        computer.ComputeCoverage(Texts(seqs), tree);
        // The taxa below every node, children first.
        const std::int32_t n = tree.NoOfOTUs();
        std::vector<std::vector<std::string>> below(static_cast<std::size_t>(2 * n - 1));
        for (std::int32_t k = 0; k < n; ++k)
            below[static_cast<std::size_t>(k)] = {names[static_cast<std::size_t>(k)]};
        std::vector<bool> done(static_cast<std::size_t>(2 * n - 1), false);
        for (std::int32_t k = 0; k < n; ++k)
            done[static_cast<std::size_t>(k)] = true;
        // A node may come before its children in the numbering, so the pass is repeated. Each pass
        // settles at least one open node, and n passes are enough for n - 1 nodes.
        for (std::int32_t round = 0; round < n; ++round)
            for (std::int32_t i = 0; i < n - 1; ++i) {
                const TNodePair p = tree.GetNode(i);
                const auto node = static_cast<std::size_t>(n + i);
                if (done[node] || !done[static_cast<std::size_t>(p.des1)] ||
                    !done[static_cast<std::size_t>(p.des2)])
                    continue;
                below[node] = below[static_cast<std::size_t>(p.des1)];
                below[node].insert(below[node].end(),
                                   below[static_cast<std::size_t>(p.des2)].begin(),
                                   below[static_cast<std::size_t>(p.des2)].end());
                done[node] = true;
            }
        for (std::int32_t i = 0; i < n - 1; ++i) {
            std::vector<std::string> taxa = below[static_cast<std::size_t>(n + i)];
            // The reference keys hold sorted names joined by commas: taxa b, a, c give "a,b,c".
            std::sort(taxa.begin(), taxa.end());
            std::string key;
            for (const std::string& t : taxa)
                key += (key.empty() ? "" : ",") + t;
            const auto expected = c.Coverage.find(key);
            ASSERT_NE(expected, c.Coverage.end()) << c.Name << " " << key;
            EXPECT_NEAR(tree.GetDataCoverage(i), expected->second, 1e-15) << c.Name << " " << key;
            ++nodes;
        }
    }
    // The total over the four cases, so that a shorter reference file or a skipped node cannot
    // pass unnoticed.
    EXPECT_EQ(nodes, 202u);
}

} // namespace

} // namespace zelk
