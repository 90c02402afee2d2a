// The aligner on one FASTA file as a process of its own, so its time and
// peak memory can be set beside clustalw 2.1 on the same file:
//
//   aln_file generate protein|dna N L SEED OUT.fa   seeded families of N sequences
//   aln_file align protein|dna THREADS IN.fa OUT.fa  the whole run (THREADS
//                                                   workers in the pairwise stage)
//   aln_file pair L                                  one pair of L residues (pairwise
//                                                   stage only), for its memory
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "alignment/MAlnPairwise.h"
#include "alignment/MClustalW.h"

using namespace zelk;

namespace {

// A copy of the sequence with random changes. Each residue is dropped with probability indel / 2;
// one that stays is redrawn with probability sub and may be followed by one inserted letter, again
// with probability indel / 2. With indel 0.03 that is 1.5% each way. A redraw can hit the same
// letter, so for DNA only three quarters of the redraws change anything.
std::string Mutated(std::mt19937& rng, const std::string& from, const std::string& letters,
                    double sub, double indel) {
    std::uniform_real_distribution<double> u(0, 1);
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string out;
    for (const char c : from) {
        if (u(rng) < indel / 2)
            continue;
        out.push_back(u(rng) < sub ? letters[pick(rng)] : c);
        if (u(rng) < indel / 2)
            out.push_back(letters[pick(rng)]);
    }
    return out;
}

// Two rounds of change give the file a family structure: five clades come from one root, and each
// sequence comes from clade k % 5. So s1 and s6 are close relatives, while s1 and s2 are related
// only through the root. The single generator makes the output depend on the seed and the sizes
// alone.
int Generate(bool dna, int n, int length, unsigned seed, const char* path) {
    const std::string letters = dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string root;
    for (int i = 0; i < length; ++i)
        root.push_back(letters[pick(rng)]);
    std::vector<std::string> clades;
    for (int k = 0; k < 5; ++k)
        clades.push_back(Mutated(rng, root, letters, 0.15, 0.03));
    std::ofstream out(path);
    for (int k = 0; k < n; ++k)
        out << ">s" << k + 1 << "\n"
            << Mutated(rng, clades[static_cast<std::size_t>(k % 5)], letters, 0.15, 0.03) << "\n";
    return 0;
}

int Align(bool dna, int threads, const char* in, const char* outPath) {
    std::ifstream file(in);
    std::vector<std::string> names, seqs;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty())
            continue;
        if (line[0] == '>') {
            names.push_back(line.substr(1));
            // Each header opens an empty sequence, so names and seqs stay the same length, and a
            // sequence wrapped over several lines is joined below. Text before the first header is
            // dropped.
            seqs.emplace_back();
        } else if (!seqs.empty()) {
            seqs.back() += line;
        }
    }
    TClustalW c;
    c.SetShowProgress(false);
    c.Settings.IsDNA = dna;
    c.Settings.PairwiseThreads = threads;
    c.SetSequences(seqs);
    c.SetNames(names);
    // The run frees itself once it has ended: its phase times are read in
    // its completion call.
    double pairwiseTime = 0.0, multipleTime = 0.0;
    c.OnTerminate = [&](TZELKThread& ended) {
        const auto& run = static_cast<const TClustalWThread&>(ended);
        pairwiseTime = run.PairwiseTime;
        multipleTime = run.MultipleTime;
    };
    const auto start = std::chrono::steady_clock::now();
    // Align starts the run and WaitForRun blocks until it has ended. The clock spans both, and
    // pairwiseTime and multipleTime are read only after the wait, once the completion call has
    // filled them.
    c.Align();
    c.WaitForRun();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!c.Succeeded())
        return 1;
    std::ofstream out(outPath);
    for (std::size_t i = 0; i < names.size(); ++i)
        out << ">" << names[i] << "\n" << c.SeqList()[i] << "\n";
    // The phase times are kept in days, so 86400 turns them into seconds: 0.0001 days print as
    // 8.640 s. The report goes to standard error, apart from the alignment in OUT.fa.
    std::fprintf(stderr, "aligned %zu sequences in %.3f s (pairwise %.3f s, progressive %.3f s)\n",
                 seqs.size(), seconds, pairwiseTime * 86400.0, multipleTime * 86400.0);
    return 0;
}

// Aligns a random protein with a changed copy of itself (10% redrawn, 1% inserted or deleted), so
// the second length is only close to L. The fixed seed gives the same pair for the same L.
int Pair(int length) {
    std::mt19937 rng(9);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string a;
    for (int i = 0; i < length; ++i)
        a.push_back(letters[pick(rng)]);
    std::vector<std::string> lines = {a, Mutated(rng, a, letters, 0.1, 0.01)};
    TClustalWThread t;
    t.SetSequences(lines);
    t.PWGapOpen = 10.0;
    t.PWGapExtend = 0.1;
    const auto start = std::chrono::steady_clock::now();
    // Calls the pairwise stage directly on this thread object, without starting a run, so no
    // progressive stage adds to the memory. A result other than 1 counts as failure.
    if (PairwiseAlign(t, 0, 2, 0, 2) != 1)
        return 1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("distance %.6f in %.3f s\n", t.DistMatrix[0][1], seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program name and the mode too, so the five values of generate make 7. A type
    // other than "dna" is taken as protein.
    if (mode == "generate" && argc == 7)
        return Generate(std::string(argv[2]) == "dna", std::atoi(argv[3]), std::atoi(argv[4]),
                        static_cast<unsigned>(std::atoi(argv[5])), argv[6]);
    if (mode == "align" && argc == 6)
        return Align(std::string(argv[2]) == "dna", std::atoi(argv[3]), argv[4], argv[5]);
    if (mode == "pair" && argc == 3)
        return Pair(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: aln_file generate protein|dna N L SEED OUT.fa\n"
                         "       aln_file align protein|dna THREADS IN.fa OUT.fa\n"
                         "       aln_file pair L\n");
    // Exit code 2 marks wrong usage, apart from the 1 of a run that failed.
    return 2;
}
