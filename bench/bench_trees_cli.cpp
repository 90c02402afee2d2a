// A whole-process run of the tree reader and the support count, for timing
// side by side with R's ape on the same files (bench/trees_vs_ape.sh):
//   bench_trees_cli read TREES.nwk            reads every tree
//   bench_trees_cli support REF.nwk TREES.nwk counts the support of REF's
//                                             bipartitions among TREES
// Prints a one-line summary (tree count, or the sum of the counts).
#include <cstdio>
#include <string>
#include <vector>

#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

using namespace zelk;

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "read" && argc == 3) {
        TTreeList list;
        if (!list.ImportFromNewickFile(argv[2])) {
            std::fprintf(stderr, "%s\n", list.NewickError().Message().c_str());
            return 1;
        }
        std::printf("%d trees of %d taxa\n", list.NoOfTrees(), list.NoOfOTUs());
        return 0;
    }
    if (mode == "support" && argc == 4) {
        TTreeList ref, trees;
        if (!ref.ImportFromNewickFile(argv[2]) ||
            !trees.ImportFromNewickFile(argv[3], &ref.OTUNames)) {
            std::fprintf(stderr, "cannot read the trees\n");
            return 1;
        }
        TPartitionList parts(ref.NoOfOTUs(), 0);
        for (int i = 0; i < trees.NoOfTrees(); ++i)
            parts.AddTree(0, 1, trees.Items(i));
        std::vector<double> freqs;
        parts.GetFrequencies(ref.Items(0), &freqs);
        double sum = 0;
        for (const double f : freqs)
            sum += f;
        std::printf("%d trees, support sum %.0f\n", trees.NoOfTrees(), sum);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_trees_cli read FILE | support REF TREES\n");
    return 2;
}
