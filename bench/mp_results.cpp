// Every result of one parsimony search, printed in full so that two builds
// can be compared line by line (bench/mp_results_compare.sh):
//   mp_results METHOD FILE nuc|aa [reps=N] [level=N] [factor=N] [maxtrees=N]
//              [boot=N] [seed=N] [interleaved=1]
// METHOD is spr, tbr, bab (branch and bound), rba (random addition and
// close-neighbour interchange) or minimini (bounded min-mini and
// interchange); FILE holds "name<TAB>sequence" lines. With boot=N the
// search is the bootstrap of N replicates. The trees come out as their node
// pairs, Newick text with the support values, and length and frequency with
// 17 significant digits; then the bootstrap's partition list.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "parsimony/ParsimSearchThreads.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/ParsimonyCodes.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace {

using namespace zelk;

// Runs one parsimony search from the command line and prints what it found. The map of option
// values holds the defaults and also serves as the list of accepted keys. The main function fills
// it, turns each sequence into a row of codes and passes both to Run, which starts a search thread
// and blocks until its termination handler has handed over the result. Only then are the trees and
// any bootstrap partitions printed. Exceptions thrown on the way end in main, which prints the
// message and returns 1.
struct TRunArgs {
    std::string Method;
    bool Nuc = true;
    std::map<std::string, std::int32_t> Values{{"reps", 10},      {"level", 1}, {"factor", 0},
                                               {"maxtrees", 100}, {"boot", 0},  {"seed", -1},
                                               {"interleaved", 0}};
    std::vector<std::string> Names;
    // Uses at() because the map's own operator[] is not const and would insert a zero for a
    // misspelled key; at() throws instead.
    std::int32_t operator[](const std::string& key) const { return Values.at(key); }
};

void PrintTrees(TTreeList& list, const std::vector<std::string>& names) {
    // Name k goes to taxon k, in the order of the file's rows. The tree count in the condition
    // skips the naming when the search found no tree.
    for (std::size_t k = 0; k < names.size() && list.NoOfTrees() > 0; ++k)
        list.SetOTUName(static_cast<std::int32_t>(k), names[k]);
    std::printf("trees %d\n", list.NoOfTrees());
    for (std::int32_t i = 0; i < list.NoOfTrees(); ++i) {
        const TTreeData& tree = list.Items(i);
        std::printf("tree %d value %.17g freq %.17g stats %d\n  pairs", i, tree.Value(),
                    tree.Freq(), tree.isStats() ? 1 : 0);
        for (const TNodePair& p : tree.Nodes())
            std::printf(" %d,%d", p.des1, p.des2);
        std::printf("\n  supports");
        for (const double s : tree.StatsArray())
            std::printf(" %.17g", s);
        std::printf("\n  %s\n", list.OutputNewickTree(i, false, tree.isStats(), 0).c_str());
    }
}

void PrintPartitions(const TPartitionList& parts) {
    std::printf("partitions %d topologies %d total %.17g\n", parts.NoOfPartitions(),
                parts.NoOfTrees(), parts.TotalFrequency());
    for (std::int32_t i = 0; i < parts.NoOfPartitions(); ++i) {
        const TPartition* p = parts.GetPartition(i);
        std::printf("partition %d freq %.17g taxa", i, p->Freq);
        // Lists the zero-based positions of the set bits: a partition with bits 0 and 3 set prints
        // " 0 3".
        for (std::int32_t k = 0; k < p->Size(); ++k)
            if (p->GetBit(k))
                std::printf(" %d", k);
        std::printf("\n");
    }
    for (std::int32_t i = 0; i < parts.NoOfTrees(); ++i) {
        std::printf("topology %d freq %.17g value %.17g\n  pairs", i, parts.GetFreq(i),
                    parts.GetValue(i));
        // The tree may be absent; the line then ends after "pairs", so each topology still takes
        // two lines. Holding it in a variable keeps it alive while its nodes are read.
        if (const auto tree = parts.GetTree(i))
            for (const TNodePair& p : tree->Nodes())
                std::printf(" %d,%d", p.des1, p.des2);
        std::printf("\n");
    }
}

// The search thread of the method as the launcher starts it, run to its end.
void Run(const TRunArgs& a, std::vector<std::vector<std::uint32_t>> codes, std::int32_t sites) {
    static const std::map<std::string, TParsimSearchMethod> methods = {
        {"spr", TParsimSearchMethod::SPR},
        {"tbr", TParsimSearchMethod::TBR},
        {"bab", TParsimSearchMethod::BranchAndBound},
        {"rba", TParsimSearchMethod::RandomAdditionCNI},
        {"minimini", TParsimSearchMethod::MinMiniCNI}};
    // Checked first so that the error names the method; the at() below then cannot fail.
    if (!methods.contains(a.Method))
        throw Exception("unknown method " + a.Method);
    TParsimSearchSettings settings;
    settings.Method = methods.at(a.Method);
    settings.MaxNoOfTrees = a["maxtrees"];
    settings.NoOfReps = a["reps"];
    settings.SearchLevel = a["level"];
    settings.SearchFactor = a["factor"];
    settings.InterleavedOrder = a["interleaved"] != 0;
    // One option decides both whether to bootstrap and how often: the default 0 means a plain
    // search.
    settings.Bootstrap = a["boot"] > 0;
    settings.BootReps = a["boot"];
    settings.Seed = a["seed"];
    // The last value follows the same Nuc flag that chose the character coding in main, so the two
    // must be changed together.
    auto thread = MakeParsimSearchThread({std::move(codes), sites, a.Nuc ? 8 : 32}, settings);
    TParsimSearchResult result;
    std::int32_t examined = 0;
    std::promise<void> done;
    TParsimThread* raw = thread.get();
    // The handler writes to local variables of this function by reference, which works because the
    // function waits on the promise before it goes on.
    raw->SetOnTerminate([&](TZELKThread& t) {
        const TRunOutcome& o = t.Outcome();
        if (!o.Completed())
            std::printf("not completed: %s\n", o.HasFailure() ? o.Failure().Message.c_str() : "");
        examined = raw->NoOfTreesExamined;
        // The result is moved out here, while the thread object certainly exists; after release()
        // below nothing in this function owns it.
        result = raw->TakeResult();
        // Must stay last: it wakes the waiting function, which then reads examined and result.
        done.set_value();
    });
    thread.release()->Start();
    done.get_future().get();
    std::printf("examined %d\n", examined);
    PrintTrees(result.Trees, a.Names);
    if (result.BootPartitions)
        PrintPartitions(*result.BootPartitions);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: mp_results spr|tbr|bab|rba|minimini FILE nuc|aa "
                             "[reps=N] [level=N] [factor=N] [maxtrees=N] [boot=N] [seed=N] "
                             "[interleaved=1]\n");
        return 2;
    }
    try {
        TRunArgs a;
        a.Method = argv[1];
        // Anything other than "aa" is taken as nucleotide data.
        a.Nuc = std::string(argv[3]) != "aa";
        for (int i = 4; i < argc; ++i) {
            const std::string arg = argv[i];
            // Splits at the first equals sign: "reps=20" has it at position 4, giving the key
            // "reps" and the number read from position 5, 20. A repeated option overrides the
            // earlier one.
            const auto eq = arg.find('=');
            if (eq == std::string::npos || !a.Values.contains(arg.substr(0, eq)))
                throw Exception("unknown argument " + arg);
            a.Values[arg.substr(0, eq)] = std::atoi(arg.c_str() + eq + 1);
        }
        std::vector<std::vector<std::uint32_t>> codes;
        std::int32_t sites = 0;
        for (const auto& fields : testing::ReadTsvFixture(argv[2])) {
            // Short lines are skipped before either list grows, so Names and codes keep one entry
            // each per sequence.
            if (fields.size() < 2)
                continue;
            a.Names.push_back(fields[0]);
            codes.emplace_back();
            for (const char c : fields[1])
                codes.back().push_back(a.Nuc ? testing::NucByte(c) : testing::AminoCode(c));
            // Ends up as the length of the last row, so the rows must be aligned to one length.
            sites = static_cast<std::int32_t>(fields[1].size());
        }
        Run(a, std::move(codes), sites);
    } catch (const std::exception& e) {
        // Goes to standard output, where it becomes part of the compared text; a wrong argument
        // count uses standard error and returns 2.
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
