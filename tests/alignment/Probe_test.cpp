/*
 * Prints pairwise identities and the mean mismatch for the sequences in the file named by PROBE;
 * it checks nothing and is skipped when PROBE is unset.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include "alignment/MAlnPairwise.h"
#include "alignment/MAlnThread.h"
namespace zelk {
TEST(Probe, Pairs) {
    const char* path = std::getenv("PROBE");
    if (!path) GTEST_SKIP();
    std::ifstream in(path); std::string line; std::vector<std::string> lines;
    while (std::getline(in, line)) { if (line.empty()) continue; if (line[0]=='>') lines.emplace_back(); else lines.back()+=line; }
    TClustalWThread t(true);
    t.IsDNA = std::getenv("DNA") != nullptr; if (std::getenv("TW")) t.TransitionWeight = std::atof(std::getenv("TW"));
    t.SetSequences(lines);
    t.PWGapOpen = t.IsDNA ? 15 : 10; t.PWGapExtend = t.IsDNA ? 6.66 : 0.1;
    PairwiseAlign(t, 0, t.NumSeqs, 0, t.NumSeqs);
    // Distances are printed as percent identity with numbers from 1: 0.25 between the first two
    // sequences gives "1:2 75.000".
    for (int i = 0; i < t.NumSeqs; ++i) for (int j = i+1; j < t.NumSeqs; ++j) printf("%d:%d %.3f\n", i+1, j+1, 100*(1-t.DistMatrix[i][j]));
    printf("mm %d\n", t.MeanMismatch);
}
}
