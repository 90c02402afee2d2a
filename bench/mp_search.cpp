// One parsimony search of an alignment file (name, tab, sequence per line) as
// a process of its own, for timing beside phangorn (bench/mp_vs_peers.sh):
//   mp_search spr|tbr FILE [REPS] [LEVEL]   the heuristic search
//   mp_search bab FILE                      branch and bound
// Prints the best length found.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "parsimony/MPTree.h"
#include "parsimony/ParsimSearches.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/ParsimonyCodes.h"

namespace {

// The sequences of a file of "name<TAB>sequence" lines.
std::vector<std::string> ReadRows(const char* file) {
    std::vector<std::string> rows;
    for (const auto& fields : zelk::testing::ReadTsvFixture(file))
        if (fields.size() > 1)
            rows.push_back(fields[1]);
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mp_search spr|tbr|bab FILE [REPS] [LEVEL]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::vector<std::string> rows = ReadRows(argv[2]);
    if (rows.size() < 4) {
        std::fprintf(stderr, "%s: fewer than four sequences\n", argv[2]);
        return 1;
    }
    if (mode == "bab") {
        std::vector<std::vector<std::uint32_t>> codes;
        for (const std::string& r : rows) {
            codes.emplace_back();
            for (const char c : r)
                codes.back().push_back(zelk::testing::NucByte(c));
        }
        zelk::TBranchBoundSearch search(
            {std::move(codes), static_cast<std::int32_t>(rows[0].size()), 8}, {});
        const zelk::TTreeList list = search.Run({}).Trees;
        std::printf("%lld\n", list.NoOfTrees() > 0 ? std::llround(list.Items(0).Value()) : -1LL);
        return 0;
    }
    zelk::TRandomState random;
    zelk::SetRandomSeed(random, 1);
    zelk::TMPTree engine(rows, 8, random);
    engine.SearchMethod = mode == "tbr" ? zelk::TSearchMethod::TBR : zelk::TSearchMethod::SPR;
    engine.SetNoOfReps(argc > 3 ? std::atoi(argv[3]) : 10);
    engine.SearchLevel = argc > 4 ? std::atoi(argv[4]) : 5;
    engine.SearchMPTree();
    std::printf("%lld\n", static_cast<long long>(engine.TreeLength()));
    return 0;
}
