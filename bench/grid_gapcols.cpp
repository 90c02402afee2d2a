// The alignment grid's deletion of gap-only columns on one FASTA file, as a
// process of its own (bench/gapcols_vs_ape.sh): read, take into the grid,
// delete the columns, print the sites left.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "alignment/MAlignGrid.h"
#include "core/ZelkUI.h"

using namespace zelk;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: grid_gapcols FILE.fas\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    THeadlessZelkUI ui;
    TPlainAlignGridHost host(ui);
    TAlignGrid grid(host);
    TSequenceList list;
    grid.ParseFasta(lines, list, false);
    grid.SetSequences(list);
    grid.DeleteGapOnlyColumns();
    std::printf("%d sequences, %d sites left\n", grid.NoOfSeqs(), grid.MaxNoOfSites());
    return 0;
}
