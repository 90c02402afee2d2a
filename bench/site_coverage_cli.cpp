// A whole-process run of the data coverage, for timing side by side with R
// on the same file (bench/coverage_vs_r.sh):
//   site_coverage_cli FILE
// FILE holds a Newick tree on its first line and then one "name sequence"
// line per taxon. Prints the number of nodes and the sum of their coverages.
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "divtime/MSiteCoverage.h"
#include "trees/MTreeList.h"

using namespace zelk;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: site_coverage_cli FILE\n");
        return 2;
    }
    // The whole file at once; the sequences are views into it until copied
    // in the tree's taxon order.
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        std::fprintf(stderr, "cannot map %s\n", argv[1]);
        return 1;
    }
    const std::string_view all(static_cast<const char*>(mapped), size);
    std::size_t end = all.find('\n');
    const std::string newick(all.substr(0, end));
    std::map<std::string_view, std::string_view> byName;
    while (end != std::string_view::npos && end + 1 < all.size()) {
        const std::size_t start = end + 1;
        end = all.find('\n', start);
        const std::string_view line =
            all.substr(start, end == std::string_view::npos ? end : end - start);
        const std::size_t blank = line.find(' ');
        if (blank != std::string_view::npos)
            byName[line.substr(0, blank)] = line.substr(blank + 1);
    }
    TTreeList trees;
    if (!trees.ImportFromNewick(newick)) {
        std::fprintf(stderr, "%s\n", trees.NewickError().Message().c_str());
        return 1;
    }
    std::vector<std::string> seqs;
    for (const std::string& name : trees.GetOTUNameList())
        seqs.emplace_back(byName.at(name));
    TCoverageSites sites;
    sites.SeqStrings = &seqs;
    sites.NoOfSeqs = static_cast<std::int32_t>(seqs.size());
    sites.NoOfSites = static_cast<std::int32_t>(seqs.front().size());
    TSiteCoverageComputer computer;
    computer.ComputeCoverageOfTree(sites, trees, 0);
    double sum = 0;
    for (std::int32_t i = 0; i + 1 < sites.NoOfSeqs; ++i)
        sum += trees.Items(0).GetDataCoverage(i);
    std::printf("%d nodes, coverage sum %.6f\n", sites.NoOfSeqs - 1, sum);
    return 0;
}
