// The engine against clustalw 2.1 on realistic sets (tools/clustalw_fixtures/
// make_realistic.py): 5 to 100 sequences evolved along random trees, protein
// and DNA, close to divergent, with deletions and ambiguity codes, and 40 to
// 55 near-random or divergent ones, under the default settings and the
// changed ones of runs.txt. Each run's output must be
// clustalw's, byte for byte (upper case, input order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "alignment/MAlnGuideTree.h"
#include "alignment/MClustalW.h"
#include "tests/alignment/AlnHelpers.h"

namespace zelk {
namespace {

using namespace test;

const std::filesystem::path Root =
    std::filesystem::path(ZELK_TEST_DATA_DIR) / "alignment" / "realistic";

struct TRun {
    std::string Set, Name;
    std::map<std::string, std::string> Changed;
};

void PrintTo(const TRun& run, std::ostream* os) {
    *os << run.Set << "/" << run.Name;
}

std::vector<TRun> Runs() {
    std::vector<TRun> runs;
    std::ifstream in(Root / "runs.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find(" | ")));
        TRun run;
        words >> run.Set >> run.Name;
        std::string pair;
        while (words >> pair) {
            const auto eq = pair.find('=');
            run.Changed[pair.substr(0, eq)] = pair.substr(eq + 1);
        }
        if (!run.Name.empty())
            runs.push_back(run);
    }
    return runs;
}

// The settings of a run: the component's defaults for the data type, then
// the run's changes.
TAlnSettings SettingsOfRun(const TRun& run) {
    std::map<std::string, std::string> s = run.Changed;
    s["IsDNA"] = run.Set.rfind("dna", 0) == 0 ? "1" : "0";
    return SettingsOf(s);
}

// Runs that still differ from clustalw, each with its cause (none at present).
const std::map<std::string, std::string> KnownDifferences = {};

class ClustalWRealistic : public ::testing::TestWithParam<TRun> {};

// Runs of 40 and 100 sequences take seconds to a minute each in the sanitised
// debug build: it runs seven of them (protein defaults and negative matrices,
// divergent DNA whose pair scores hang on the transition weight, and the
// default runs of the sets make_realistic.py generates itself, where most
// sequences are held back as too divergent), an optimised tree with
// ZELK_ALN_REFERENCE_ALL=1 in the environment runs every one.
bool RunsHere(const TRun& run) {
    if (std::getenv("ZELK_ALN_REFERENCE_ALL") != nullptr)
        return true;
    const bool large =
        run.Set.find("_40_") != std::string::npos || run.Set.find("_100_") != std::string::npos;
    return !large || (run.Set == "prot_40_medium" && run.Name == "default") ||
           (run.Set == "prot_40_close" && run.Name == "negative") ||
           (run.Set == "dna_40_divergent" && run.Name == "default") ||
           (run.Name == "default" &&
            (run.Set.find("_nearrandom") != std::string::npos || run.Set == "prot_48_family"));
}

TEST_P(ClustalWRealistic, OutputIsClustalws) {
    const TRun& run = GetParam();
    if (!RunsHere(run))
        GTEST_SKIP() << "large set: ZELK_ALN_REFERENCE_ALL=1 runs it";
    const TFasta input = ReadFasta(Root / run.Set / "in.fa");
    const TFasta expected = ReadFasta(Root / run.Set / (run.Name + ".fa"));
    ASSERT_EQ(input.Seqs.size(), expected.Seqs.size());
    std::vector<std::string> aligned;
    ASSERT_TRUE(AlignAsClustalw(SettingsOfRun(run), input, aligned));
    std::size_t same = 0;
    for (std::size_t i = 0; i < expected.Seqs.size(); ++i)
        same += Upper(aligned[i]) == Upper(expected.Seqs[i]) ? 1 : 0;
    const auto known = KnownDifferences.find(run.Set + "/" + run.Name);
    if (known != KnownDifferences.end()) {
        RecordProperty("ExpectedDifference", known->second);
        EXPECT_LT(same, expected.Seqs.size()) << "now agrees with clustalw";
        return;
    }
    EXPECT_EQ(same, expected.Seqs.size()) << "rows identical to clustalw's";
}

INSTANTIATE_TEST_SUITE_P(Reference, ClustalWRealistic, ::testing::ValuesIn(Runs()),
                         [](const auto& info) {
                             std::string name = info.param.Set + "_" + info.param.Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

std::vector<TRun> DefaultRuns() {
    std::vector<TRun> runs = Runs();
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [](const TRun& run) { return run.Name != "default"; }),
               runs.end());
    return runs;
}

class ClustalWRealisticTree : public ::testing::TestWithParam<TRun> {};

// The guide tree of a set (its default run) is clustalw's tree file, digit
// for digit: the pairwise phase alone, the large sets as RunsHere has them.
TEST_P(ClustalWRealisticTree, GuideTreeIsClustalws) {
    const TRun& run = GetParam();
    if (!RunsHere(run))
        GTEST_SKIP() << "large set: ZELK_ALN_REFERENCE_ALL=1 runs it";
    const auto pairwise = RunPairwise(SettingsOfRun(run), ReadFasta(Root / run.Set / "in.fa"));
    ASSERT_TRUE(pairwise->Done);
    EXPECT_EQ(GuideTreeNewick(pairwise->Distances(), pairwise->Thread->NumSeqs),
              TreeFileText(Root / run.Set / "default.dnd"));
}

INSTANTIATE_TEST_SUITE_P(Reference, ClustalWRealisticTree, ::testing::ValuesIn(DefaultRuns()),
                         [](const auto& info) { return info.param.Set; });

} // namespace
} // namespace zelk
