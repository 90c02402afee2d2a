// Distance trees as a whole process, for timing side by side with other
// programs on the same PHYLIP distance matrix (bench/distance_trees_vs_peers.sh):
//   distance_tree_cli read FILE        only reads the matrix (the floor)
//   distance_tree_cli nj FILE          neighbour joining
//   distance_tree_cli upgma FILE       UPGMA
//   distance_tree_cli me FILE          neighbour joining, then the ME search
//   distance_tree_cli boot FILE REPS   NJ of FILE, NJ of every matrix in REPS
//                                      (concatenated PHYLIP matrices) and the
//                                      support of the first tree's branches
// Prints the tree length (or the sum of the support counts).
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "trees/MMinEvolution.h"
#include "trees/MNeighborJoining.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

using namespace zelk;

namespace {

// Whitespace-separated words of a file, read through a small buffer.
class TWords {
public:
    explicit TWords(const char* file) : FFile(std::fopen(file, "rb")), FBuf(1 << 16) {}
    ~TWords() {
        if (FFile)
            std::fclose(FFile);
    }
    TWords(const TWords&) = delete;
    TWords& operator=(const TWords&) = delete;

    // The next word; empty at the end.
    std::string_view Next() {
        for (;;) {
            while (FPos < FEnd && IsSpace(FBuf[FPos]))
                ++FPos;
            std::size_t end = FPos;
            while (end < FEnd && !IsSpace(FBuf[end]))
                ++end;
            if (end < FEnd || (FEof && end > FPos)) {
                const std::string_view word(FBuf.data() + FPos, end - FPos);
                FPos = end;
                return word;
            }
            if (FEof)
                return {};
            // Keep the partial word and read more.
            std::copy(FBuf.begin() + static_cast<std::ptrdiff_t>(FPos),
                      FBuf.begin() + static_cast<std::ptrdiff_t>(FEnd), FBuf.begin());
            FEnd -= FPos;
            FPos = 0;
            const std::size_t got =
                FFile ? std::fread(FBuf.data() + FEnd, 1, FBuf.size() - FEnd, FFile) : 0;
            FEnd += got;
            FEof = got == 0;
        }
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    std::FILE* FFile;
    std::vector<char> FBuf;
    std::size_t FPos = 0, FEnd = 0;
    bool FEof = false;
};

// The PHYLIP matrices of a file: a count, then one named row per taxon.
std::vector<TSquareMatrix> ReadMatrices(const char* file) {
    TWords words(file);
    std::vector<TSquareMatrix> mats;
    for (std::string_view w = words.Next(); !w.empty(); w = words.Next()) {
        int n = 0;
        std::from_chars(w.data(), w.data() + w.size(), n);
        TSquareMatrix d = NewSquareMatrix(n);
        for (int i = 0; i < n; ++i) {
            words.Next(); // the name
            // The lower triangle is converted and mirrored; the rest skipped.
            for (int j = 0; j < n; ++j) {
                const std::string_view v = words.Next();
                if (j < i) {
                    std::from_chars(v.data(), v.data() + v.size(), d[i][j]);
                    d[j][i] = d[i][j];
                }
            }
        }
        mats.push_back(std::move(d));
    }
    return mats;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode.empty()) {
        std::fprintf(stderr, "usage: distance_tree_cli nj|upgma|me FILE | boot FILE REPS\n");
        return 2;
    }
    auto mats = ReadMatrices(argv[2]);
    if (mats.empty())
        return 1;
    TSquareMatrix& d = mats[0];
    const std::int32_t n = d.Dim();
    TTreeData tree(n, true, false, false);
    if (mode == "read") {
        std::printf("%d taxa\n", n);
    } else if (mode == "nj" || mode == "upgma") {
        JoinClusters(tree, d, mode == "nj" ? TJoinMethod::NJ : TJoinMethod::UPGMA, false, nullptr);
        std::printf("%.6f\n", tree.SBL());
    } else if (mode == "me") {
        std::printf("%.6f\n", MakeMETree(tree, d));
    } else if (mode == "boot" && argc > 3) {
        MakeNJTree(tree, d);
        auto reps = ReadMatrices(argv[3]);
        TPartitionList list(n, 0);
        TTreeData rep(n, true, false, false);
        for (auto& m : reps) {
            MakeNJTree(rep, m);
            list.AddTreeWithFreq(rep, 0);
        }
        std::vector<double> freqs;
        list.GetFrequencies(tree, &freqs);
        double sum = 0;
        for (const double f : freqs)
            sum += f;
        std::printf("%.0f\n", sum);
    } else {
        return 2;
    }
    return 0;
}
