// One MUSCLE run through the MUSCLE link, as a process of its own
// (bench/muscle_link_vs_muscle.sh): the installed MUSCLE aligns the FASTA
// file into the output file and the link judges the log.
#include <cstdio>
#include <filesystem>

#include "core/ZelkUI.h"
#include "links/TMuscleLink.h"

using namespace zelk;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: muscle_link IN.fa OUT.fa\n");
        return 2;
    }
    THeadlessZelkUI ui;
    TMuscleLink link(ui);
    if (!link.Program) {
        std::fprintf(stderr, "MUSCLE is not installed\n");
        return 1;
    }
    link.InFile = std::filesystem::absolute(argv[1]).string();
    link.OutFile = std::filesystem::absolute(argv[2]).string();
    link.LogFile = link.TempDir + "log.txt";
    link.CommandLine = "muscle";
    link.OnFinished = [](TAppLink& l) { static_cast<TMuscleLink&>(l).CheckMuscleLog(); };
    link.Execute();
    return link.ErrorCode == noError && link.Finished ? 0 : 1;
}
