// One run of each program link on the files of one folder, as a process of
// its own (bench/link_runs_side_by_side.sh compares two builds of it):
//   FOLDER/in.fa          aligned by the MUSCLE link into FOLDER/muscle.fa and
//                         by the MAFFT link (--auto) into FOLDER/mafft.fa;
//   FOLDER/HyPhyNexus.nex run by the HyPhy link (its HYPHY block names the
//                         result file), the link's progress lines written to
//                         FOLDER/hyphy.lines.
// FOLDER/runs.txt gets each link's verdict: finished, cancelled, its error
// code and the program's exit status; the dialogs shown go to standard error.
// HYPHY is the HyPhy program to run (default: "hyphy" on PATH).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/ZelkUI.h"
#include "links/THyPhyLink.h"
#include "links/TMafftLink.h"
#include "links/TMuscleLink.h"
#include "tests/support/HeadlessLinkReport.h"

using namespace zelk;

namespace {

void Verdict(std::ofstream& runs, const char* name, const TAppLink& link) {
    runs << name << ": finished " << link.Finished << " cancelled " << link.Cancelled << " error "
         << link.ErrorCode << " exit " << link.ExitStatus() << "\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: link_runs FOLDER [HYPHY]\n");
        return 2;
    }
    const std::string folder = std::filesystem::absolute(argv[1]).string() + "/";
    std::ofstream runs(folder + "runs.txt");
    {
        THeadlessZelkUI ui;
        TMuscleLink link(ui);
        if (!link.Program) {
            std::fprintf(stderr, "MUSCLE is not installed\n");
            return 1;
        }
        link.InFile = folder + "in.fa";
        link.OutFile = folder + "muscle.fa";
        link.LogFile = link.TempDir + "log.txt";
        link.CommandLine = "muscle";
        link.OnFinished = [](TAppLink& l) { static_cast<TMuscleLink&>(l).CheckMuscleLog(); };
        link.Execute();
        Verdict(runs, "muscle", link);
    }
    {
        THeadlessZelkUI ui;
        TMafftLink link(ui);
        if (!link.Program) {
            std::fprintf(stderr, "MAFFT is not installed\n");
            return 1;
        }
        link.InFile = folder + "in.fa";
        link.OutFile = folder + "mafft.fa";
        link.CommandLine = "mafft";
        link.ExtraArgs = {"--auto"};
        link.Execute();
        link.CheckMafftOutput();
        Verdict(runs, "mafft", link);
    }
    {
        THeadlessZelkUI ui;
        THyPhyLink link(ui, argc == 3 ? argv[2] : "");
        if (link.ExecutablePath.empty()) {
            std::fprintf(stderr, "HyPhy is not installed\n");
            return 1;
        }
        link.Command = folder + "HyPhyNexus.nex";
        link.CommandLine = "hyphy";
        link.Execute();
        std::ofstream lines(folder + "hyphy.lines");
        const THeadlessLinkReport& report = HeadlessReport(link);
        for (const std::string& line : report.Lines)
            lines << line << "\n";
        lines << "percent " << report.Percent << "\n";
        Verdict(runs, "hyphy", link);
    }
    return 0;
}
