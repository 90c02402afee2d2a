// The whole open of one data file as a process of its own, so that its time
// and peak memory can be set beside other readers of the same alignment:
//
//   open_data_file generate TAXA SITES OUT.zlk OUT.fas   writes one alignment twice
//   open_data_file open FILE                             read + store + site attributes
//   open_data_file fasta FILE.fas                        a nucleotide FASTA file read into
//                                                        the active data
//   open_data_file floor FILE [THREADS]                  reads the file's bytes from the page
//                                                        cache (the physical bound)
//   open_data_file export FORMAT FILE.fas OUT            the "fasta" read, then the export
//                                                        of every taxon and site to OUT
//                                                        (FORMAT fasta, phylip, nexus or text)
//
// "open" goes through OpenDataFile with no windows, into a private folder of
// its own (removed at the end), then computes every site attribute. "fasta"
// reads as the FASTA road does once the data type is answered (ParseFastaFile).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/ReadFasta.h"
#include "core/MD_InputSeqData.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MSeqDataExport.h"
#include "core/TActiveData.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MDataFileInfo.h"
#include "datafiles/MFastaFile.h"
#include "datafiles/MOpenDataFile.h"

using namespace zelk;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Interleaved blocks of 100 sites, one line per taxon and a blank line
// between blocks; a coding gene over all sites, so the degeneracy pass runs.
// The FASTA copy holds the same residues, 60 to a line.
int Generate(int taxa, int sites, const std::string& zlk, const std::string& fas) {
    std::string reference(static_cast<std::size_t>(sites), 'A');
    std::uint32_t x = 12345;
    const auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (char& c : reference)
        c = "ACGT"[(next() >> 24) & 3];
    std::vector<std::string> rows(static_cast<std::size_t>(taxa), reference);
    for (auto& row : rows)
        for (char& c : row)
            if ((next() >> 28) == 0)
                c = "ACGT"[(next() >> 24) & 3];
    std::ofstream out(zlk, std::ios::binary);
    out << "#ZELK\n!Title Bench;\n!Format DataType=DNA DataFormat=Interleaved NSeqs=" << taxa
        << " NSites=" << sites << " CodeTable=Standard;\n!Gene=g Property=Coding CodonStart=1;\n";
    constexpr int PerLine = 100;
    for (int start = 0; start < sites; start += PerLine) {
        const int n = std::min(PerLine, sites - start);
        for (int t = 0; t < taxa; ++t) {
            out << "#Taxon_" << t << "  ";
            const std::string& row = rows[static_cast<std::size_t>(t)];
            for (int s = start; s < start + n; ++s)
                out << (t > 0 &&
                                row[static_cast<std::size_t>(s)] ==
                                    rows[0][static_cast<std::size_t>(s)] &&
                                s % 7 == 0
                            ? '.'
                            : row[static_cast<std::size_t>(s)]);
            out << '\n';
        }
        out << '\n';
    }
    std::ofstream fasta(fas, std::ios::binary);
    for (int t = 0; t < taxa; ++t) {
        fasta << ">Taxon_" << t << '\n';
        const std::string& row = rows[static_cast<std::size_t>(t)];
        for (int s = 0; s < sites; s += 60)
            fasta << row.substr(static_cast<std::size_t>(s), 60) << '\n';
    }
    return out && fasta ? 0 : 1;
}

// The file's bytes read from the page cache through one reused buffer per
// thread, so no fresh memory is touched, and every byte looked at (line ends
// counted): no reader of the file can take less.
int Floor(const std::string& path, int threads) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    threads = std::max(threads, 1);
    const std::int64_t share = (size + threads - 1) / threads;
    std::atomic<std::int64_t> got{0};
    std::atomic<std::size_t> lines{0};
    std::vector<std::thread> readers;
    for (int k = 0; k < threads; ++k)
        readers.emplace_back([&, k] {
            auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t{1} << 20);
            std::size_t n = 0;
            const std::int64_t end = std::min(size, (k + 1) * share);
            for (std::int64_t at = k * share; at < end;) {
                const ssize_t r = ::pread(fd, buffer.get(),
                                          static_cast<std::size_t>(std::min<std::int64_t>(
                                              std::int64_t{1} << 20, end - at)),
                                          at);
                if (r <= 0)
                    break;
                for (const char *p = buffer.get(), *e = p + r;
                     (p = static_cast<const char*>(
                          std::memchr(p, '\n', static_cast<std::size_t>(e - p))));
                     ++p)
                    ++n;
                at += r;
                got += r;
            }
            lines += n;
        });
    for (std::thread& t : readers)
        t.join();
    ::close(fd);
    std::fprintf(stderr, "floor: %lld bytes, %zu lines, %d threads, %.3f s\n",
                 static_cast<long long>(got.load()), lines.load(), threads, Seconds(start));
    return got.load() == size ? 0 : 1;
}

int Open(const std::string& path) {
    std::string config = (std::filesystem::temp_directory_path() / "zelk-open-XXXXXX").string();
    if (!::mkdtemp(config.data()))
        return 1;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    RegisterBuiltInResources();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = OpenDataFile(path, false, false);
    const double read = Seconds(start);
    if (ok)
        D_InputSeqData->UpdateSiteAttributes();
    const double total = Seconds(start);
    if (ok)
        std::fprintf(stderr,
                     "open: %d taxa x %d sites, coding %d, read+store %.3f s, total %.3f s\n",
                     D_InputSeqData->NoOfTaxa, D_InputSeqData->NoOfSites,
                     static_cast<int>(D_InputSeqData->IsCoding), read, total);
    ActiveData().CloseAll();
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
    return ok ? 0 : 1;
}

int Fasta(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = ReadFastaIntoActiveData(path);
    if (ok)
        std::fprintf(stderr, "fasta: %d taxa x %d sites, %.3f s\n", D_InputSeqData->NoOfTaxa,
                     D_InputSeqData->NoOfSites, Seconds(start));
    ActiveData().CloseAll();
    return ok ? 0 : 1;
}

int Export(const std::string& format, const std::string& path, const std::string& out) {
    TSeqExportOptions o;
    if (format == "fasta")
        o.FormatFasta = true;
    else if (format == "phylip")
        o.FormatPhylip = true;
    else if (format == "nexus")
        o.FormatNexusData = true;
    else if (format == "text")
        o.FormatZelk = true;
    else
        return 2;
    const auto start = std::chrono::steady_clock::now();
    if (!ReadFastaIntoActiveData(path))
        return 1;
    const double read = Seconds(start);
    o.Title = "Bench";
    const bool ok = D_InputSeqData->ExportSequencesToFile(out, o, {});
    std::fprintf(stderr, "export %s: %d taxa x %d sites, read %.3f s, export %.6f s\n",
                 format.c_str(), D_InputSeqData->NoOfTaxa, D_InputSeqData->NoOfSites, read,
                 Seconds(start) - read);
    ActiveData().CloseAll();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 6)
        return Generate(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    if (mode == "open" && argc == 3)
        return Open(argv[2]);
    if (mode == "fasta" && argc == 3)
        return Fasta(argv[2]);
    if (mode == "floor" && (argc == 3 || argc == 4))
        return Floor(argv[2], argc == 4 ? std::atoi(argv[3]) : 1);
    if (mode == "export" && argc == 5)
        return Export(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: open_data_file generate TAXA SITES OUT.zlk OUT.fas | open FILE | "
                         "fasta FILE | floor FILE [THREADS] | export FORMAT FILE.fas OUT\n");
    return 2;
}
