// Amino-acid and codon distances: the JTT maximum-likelihood matrix and its
// thread scaling, and the Nei-Gojobori matrix.
//
// Besides the Google Benchmark run the program has whole-process modes for
// timing against another program on one file (the peers are
// tools/distance/jtt_peer.R and tools/distance/ng_peer.py):
//   bench_aa_codon --write-aa FILE TAXA SITES       a generated protein alignment
//   bench_aa_codon --jtt FILE THREADS [REPEATS]     its JTT matrix (REPEATS times)
//   bench_aa_codon --write-codon FILE TAXA CODONS   a generated coding alignment
//   bench_aa_codon --ng FILE THREADS [TAXA]         its Nei-Gojobori dS matrix
// Each prints the distance of the last taxon to the first and the seconds the
// matrix took (reading the file left out).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "core/MCodons.h"
#include "core/TDistPackValues.h"
#include "core/ZelkUtils_Math.h"
#include "distance/MAminoDist.h"
#include "distance/MSynNonsynDist.h"
#include "distance/kernels/DistanceKernels.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/Ran1Index.h"

using namespace zelk;

namespace {

// Indexed by codon code: 16 x first base + 4 x second + third, with the bases in the order T, C,
// A, G. TGG is 16 x 0 + 4 x 3 + 3 = 15, the W; the stops '*' are the codes 10, 11 and 14.
const std::string StandardCode = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
// The position of a letter is its residue code, 0 to 19, as the alignments hold it. WriteFasta and
// ReadFasta both go through this string, so its order must stay the same for files to read back as
// they were written.
const std::string Residues = "ACDEFGHIKLMNPQRSTVWY";

// Relatives of one random root, each residue replaced with probability 0.25.
std::vector<std::string> AminoAlignment(std::int32_t taxa, std::int32_t sites) {
    // The fixed seed gives the same alignment on every run, so timings and printed distances can
    // be compared.
    TRandomState r;
    SetRandomSeed(r, 2025);
    std::string root(static_cast<std::size_t>(sites), 0);
    // The strings hold residue codes from 0, not letters, so they can contain zero bytes and must
    // not be handled as C strings.
    for (auto& c : root)
        c = static_cast<char>(zelk::testing::Ran1Index(r, 20));
    std::vector<std::string> seqs;
    for (std::int32_t k = 0; k < taxa; ++k) {
        std::string s = root;
        for (auto& c : s)
            if (Ran1(r) < 0.25)
                c = static_cast<char>(zelk::testing::Ran1Index(r, 20));
        seqs.push_back(std::move(s));
    }
    return seqs;
}

// Codon codes: a random sense root, each base changed with probability 0.06
// unless that makes a stop codon.
std::vector<std::string> CodonAlignment(std::int32_t taxa, std::int32_t codons) {
    TRandomState r;
    SetRandomSeed(r, 2026);
    // Draws among all 64 codes until one is not a stop, which leaves every sense codon equally
    // likely. Three of the codes are stops, so a second draw is rarely needed.
    auto sense = [&] {
        for (;;) {
            const auto c = static_cast<std::uint8_t>(zelk::testing::Ran1Index(r, 64));
            if (StandardCode[c] != '*')
                return c;
        }
    };
    std::string root(static_cast<std::size_t>(codons), 0);
    for (auto& c : root)
        c = static_cast<char>(sense());
    std::vector<std::string> seqs;
    for (std::int32_t k = 0; k < taxa; ++k) {
        std::string s = root;
        for (auto& c : s)
            for (int p = 0; p < 3; ++p)
                if (Ran1(r) < 0.06) {
                    // Each base takes two bits of the code: positions 0, 1 and 2 sit at shifts 4,
                    // 2 and 0.
                    const int shift = 4 - 2 * p;
                    // Clears the two bits of this base and puts a random base there. For code 15
                    // (TGG) at position 2, base 2 gives (15 & ~3) | 2 = 14, the stop TGA, so the
                    // codon stays TGG. Later positions work on the codon as already changed.
                    const auto m =
                        static_cast<std::uint8_t>((static_cast<std::uint8_t>(c) & ~(3 << shift)) |
                                                  (zelk::testing::Ran1Index(r, 4) << shift));
                    if (StandardCode[m] != '*')
                        c = static_cast<char>(m);
                }
        seqs.push_back(std::move(s));
    }
    return seqs;
}

// The choices stand both in the Types set and in the single fields. A change of model has to be
// made in both places so that they agree.
TDistPackValues AminoPack() {
    TDistPackValues p;
    p.Types = {gdAmino, gdJones, gdPairwise};
    p.ComputationType = gdPairwise;
    p.DistModel = gdJones;
    p.DistCorrection = gdJones;
    return p;
}

// Nei-Gojobori with the Jukes-Cantor correction, synonymous part only, so the matrix holds dS. As
// in AminoPack, Types repeats what the fields say.
TDistPackValues CodonPack() {
    TDistPackValues p;
    p.Types = {gdSynNonSyn, gdNeiGojobori, gdJukesCantor, gdSynOnly, gdPairwise};
    p.ComputationType = gdPairwise;
    p.DistModel = gdNeiGojobori;
    p.DistCorrection = gdJukesCantor;
    p.DistComponent = gdSynOnly;
    return p;
}

// The distance object gets pointers to seqs and d, so both must live until ComputeDistances
// returns. The caller provides d with room for every taxon, and seqs must not be empty: the number
// of sites is taken from the first sequence, so all need the same length. The returned corner,
// last taxon against first, gives one number to compare between runs.
double RunJtt(const std::vector<std::string>& seqs, std::int32_t threads, TSquareMatrix& d) {
    TAminoDist dist;
    dist.SetDistPack(AminoPack());
    dist.SetNoOfThreads(threads);
    dist.FSequences = &seqs;
    dist.FNoOfSeqs = static_cast<std::int32_t>(seqs.size());
    dist.FNoOfSites = static_cast<std::int32_t>(seqs[0].size());
    dist.FD = &d;
    dist.ComputeDistances();
    return d[dist.FNoOfSeqs - 1][0];
}

// Works as RunJtt does, with the genetic code added. One byte is one codon here, so FNoOfSites
// counts codons, not bases.
double RunNg(const std::vector<std::string>& seqs, std::int32_t threads, TSquareMatrix& d) {
    TSynNonsynDist dist;
    dist.SetCodeTable(StandardCode);
    dist.SetDistPack(CodonPack());
    dist.SetNoOfThreads(threads);
    dist.FSequences = &seqs;
    dist.FNoOfSeqs = static_cast<std::int32_t>(seqs.size());
    dist.FNoOfSites = static_cast<std::int32_t>(seqs[0].size());
    dist.FD = &d;
    dist.ComputeDistances();
    return d[dist.FNoOfSeqs - 1][0];
}

// The arguments are taxa, sites and threads. Alignment and matrix are made before the loop, so the
// timing covers only RunJtt, including the setup of its distance object.
void BM_JttMatrix(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto seqs = AminoAlignment(taxa, static_cast<std::int32_t>(state.range(1)));
    TSquareMatrix d(taxa, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunJtt(seqs, static_cast<std::int32_t>(state.range(2)), d));
}
// Wall time is needed for the thread scaling: by default the benchmark goes by the CPU time of the
// main thread, which leaves out the work of other threads.
BENCHMARK(BM_JttMatrix)
    ->ArgsProduct({{100}, {500}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One thread at each kernel level the processor has (0 plain, 1 AVX2, 2 AVX-512).
void BM_JttMatrixLevel(benchmark::State& state) {
    const auto level = static_cast<distkernels::TKernelLevel>(state.range(0));
    // A level above the processor's maximum is reported as skipped before it is set, since running
    // its instructions would crash the program.
    if (static_cast<int>(level) > static_cast<int>(distkernels::MaxKernelLevel())) {
        state.SkipWithError("the processor lacks this level");
        return;
    }
    // The kernel level is shared by the whole process. The previous one is kept and put back after
    // the loop, so that benchmarks run later are not timed at this level.
    const distkernels::TKernelLevel before = distkernels::SetKernelLevel(level);
    const auto seqs = AminoAlignment(100, 500);
    TSquareMatrix d(100, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunJtt(seqs, 1, d));
    state.SetLabel(distkernels::KernelLevelName(level));
    distkernels::SetKernelLevel(before);
}
BENCHMARK(BM_JttMatrixLevel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The arguments are taxa, codons and threads; 1000 codons stand for 3000 bases.
void BM_NeiGojoboriMatrix(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto seqs = CodonAlignment(taxa, static_cast<std::int32_t>(state.range(1)));
    TSquareMatrix d(taxa, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunNg(seqs, static_cast<std::int32_t>(state.range(2)), d));
}
BENCHMARK(BM_NeiGojoboriMatrix)
    ->ArgsProduct({{100}, {1000}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Turns codes back into letters: three bases for a codon, one letter for a residue. Records are
// named from t0 and each sequence is on one line. The result serves as the exit code of the
// program.
int WriteFasta(const char* path, const std::vector<std::string>& seqs, bool codons) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t k = 0; k < seqs.size(); ++k) {
        out << ">t" << k << "\n";
        std::string text;
        for (const char c : seqs[k])
            text += codons ? TCodons::CodonString(static_cast<std::uint8_t>(c))
                           : std::string(1, Residues[static_cast<std::size_t>(c)]);
        // Writes the codons as DNA. Protein text passes unchanged, because Residues has no U.
        for (auto& c : text)
            if (c == 'U')
                c = 'T';
        out << text << "\n";
    }
    return out.good() ? 0 : 1;
}

// The reverse of WriteFasta: letters become the codes the distance classes take. A negative
// maxTaxa keeps all sequences; otherwise only the first maxTaxa stay.
std::vector<std::string> ReadFasta(const char* path, bool codons, std::int32_t maxTaxa) {
    std::vector<std::string> texts = testing::ReadFastaFixture(path).Seqs;
    if (maxTaxa >= 0 && static_cast<std::int32_t>(texts.size()) > maxTaxa)
        texts.resize(static_cast<std::size_t>(maxTaxa));
    std::vector<std::string> seqs;
    for (const auto& t : texts) {
        std::string s;
        if (codons)
            for (std::size_t k = 0; k + 3 <= t.size(); k += 3)
                s.push_back(static_cast<char>(TCodons::CodonIndex(t.substr(k, 3))));
        else
            for (const char c : t) {
                // The search is case-sensitive. Gaps, X and lower-case letters are not found and
                // become AminoGap.
                const auto r = Residues.find(c);
                s.push_back(static_cast<char>(r == std::string::npos ? AminoGap : r));
            }
        seqs.push_back(std::move(s));
    }
    return seqs;
}

// The matrix `repeats` times over the same data, a line per run.
int TimeMatrix(const char* path, std::int32_t threads, bool codons, std::int32_t maxTaxa,
               std::int32_t repeats) {
    const auto seqs = ReadFasta(path, codons, maxTaxa);
    // One sequence has no pair to measure, and the size of an empty list would break the seqs[0]
    // used below.
    if (seqs.size() < 2)
        return 1;
    TSquareMatrix d(static_cast<std::int32_t>(seqs.size()), false);
    for (std::int32_t r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        // On POSIX systems std::clock adds up the CPU time of all threads, so with 4 busy threads
        // cpu can come near four times the wall seconds. Comparing the two shows how well the
        // threads are used.
        const std::clock_t cpuStart = std::clock();
        const double last = codons ? RunNg(seqs, threads, d) : RunJtt(seqs, threads, d);
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu taxa, %zu sites, d[n-1][0] = %.15g, cpu %.6f, matrix seconds %.6f\n",
                    seqs.size(), seqs[0].size(), last, cpu, seconds);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--write-aa") == 0)
        return WriteFasta(argv[2], AminoAlignment(std::atoi(argv[3]), std::atoi(argv[4])), false);
    if (argc == 5 && std::strcmp(argv[1], "--write-codon") == 0)
        return WriteFasta(argv[2], CodonAlignment(std::atoi(argv[3]), std::atoi(argv[4])), true);
    // REPEATS defaults to 1. A negative number or text that is not a number becomes 0, which reads
    // the file but prints no line. The -1 keeps all taxa.
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--jtt") == 0)
        return TimeMatrix(argv[2], std::atoi(argv[3]), false, -1,
                          argc == 5 ? std::max(0, std::atoi(argv[4])) : 1);
    // The optional last argument here limits the taxa, unlike the repeats of --jtt; the matrix is
    // computed once.
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--ng") == 0)
        return TimeMatrix(argv[2], std::atoi(argv[3]), true, argc == 5 ? std::atoi(argv[4]) : -1,
                          1);
    // Arguments that match no mode above, in name or in count, are left to Google Benchmark.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
