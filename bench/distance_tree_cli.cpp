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
#include <algorithm>
#include <charconv>
#include <cstdint>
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

// Whitespace-separated words of a file, read through a small buffer (a
// large one costs more in fresh pages than the reading itself).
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

// A word as a number. Up to 19 digits and a decimal exponent within +-22 are
// converted as one exact integer times or over one exact power of ten: a
// single rounding, so the result is the correctly rounded value from_chars
// gives. Anything else goes to from_chars.
double ToNumber(std::string_view w) {
    const char* p = w.data();
    const char* const end = p + w.size();
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t digits = 0;
    int count = 0, exponent = 0;
    bool any = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, any = true)
        if (count > 0 || *p != '0') {
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
            ++count;
        }
    if (p < end && *p == '.')
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, any = true) {
            --exponent;
            if (count > 0 || *p != '0') {
                digits = digits * 10 + static_cast<unsigned>(*p - '0');
                ++count;
            }
        }
    if (any && p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool down = q < end && *q == '-';
        if (q < end && (down || *q == '+'))
            ++q;
        int e = 0;
        const char* digitsAt = q;
        for (; q < end && *q >= '0' && *q <= '9' && e < 10000; ++q)
            e = e * 10 + (*q - '0');
        if (q > digitsAt) {
            exponent += down ? -e : e;
            p = q;
        }
    }
    constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (any && p == end && count <= 19 && digits <= (std::uint64_t{1} << 53) && exponent >= -22 &&
        exponent <= 22) {
        double v = static_cast<double>(digits);
        v = exponent < 0 ? v / powers[-exponent] : v * powers[exponent];
        return negative ? -v : v;
    }
    double v = 0;
    std::from_chars(w.data(), end, v);
    return v;
}

// Reads the next PHYLIP matrix of the words (a count, then one named row per
// taxon) into d, reusing its rows when the size is the same. False at the end.
bool ReadMatrix(TWords& words, TSquareMatrix& d) {
    const std::string_view w = words.Next();
    if (w.empty())
        return false;
    int n = 0;
    std::from_chars(w.data(), w.data() + w.size(), n);
    if (d.Dim() != n)
        d = NewSquareMatrix(n);
    for (int i = 0; i < n; ++i) {
        words.Next(); // the name
        // The lower triangle is converted, the rest passed over.
        for (int j = 0; j < i; ++j)
            d[i][j] = ToNumber(words.Next());
        for (int j = i; j < n; ++j)
            words.Next();
    }
    // Mirrored in tiles, so that the column writes stay in cache.
    constexpr int T = 32;
    for (int i0 = 0; i0 < n; i0 += T)
        for (int j0 = 0; j0 <= i0; j0 += T)
            for (int i = i0; i < std::min(n, i0 + T); ++i)
                for (int j = j0; j < std::min(i, j0 + T); ++j)
                    d[j][i] = d[i][j];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode.empty()) {
        std::fprintf(stderr, "usage: distance_tree_cli nj|upgma|me FILE | boot FILE REPS\n");
        return 2;
    }
    TSquareMatrix d;
    {
        TWords words(argv[2]);
        if (!ReadMatrix(words, d))
            return 1;
    }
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
        // One replicate at a time, in one matrix and one tree.
        TWords words(argv[3]);
        TSquareMatrix m;
        TPartitionList list(n, 0);
        TTreeData rep(n, true, false, false);
        while (ReadMatrix(words, m)) {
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
