// Distance trees as a whole process, for timing side by side with other
// programs on the same PHYLIP distance matrix (bench/distance_trees_vs_peers.sh):
//   distance_tree_cli read FILE        only reads the matrix (the floor)
//   distance_tree_cli nj FILE          neighbour joining
//   distance_tree_cli upgma FILE       UPGMA
//   distance_tree_cli me FILE          neighbour joining, then the ME search
//   distance_tree_cli boot FILE REPS [ROUNDS]
//                                      the NJ bootstrap thread: NJ of FILE, NJ
//                                      of every matrix in REPS (concatenated
//                                      PHYLIP matrices) and the support of the
//                                      first tree's branches, ROUNDS times
// Prints the tree length and a digest of the tree (or the sum of the support
// counts); the seconds spent reading and building (each round) go to stderr,
// from a steady clock.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ZelkUtils_Math.h"
#include "trees/MMinEvolution.h"
#include "trees/MNJUPGMAThreads.h"
#include "trees/MNeighborJoining.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

using namespace zelk;

namespace {

// Whitespace-separated words of a file, read through a small buffer (a
// large one costs more in fresh pages than the reading itself). Numbers are
// converted where they lie in the buffer, and words to be passed over are
// counted a vector of bytes at a time.
class TWords {
public:
    explicit TWords(const char* file) : FFile(std::fopen(file, "rb")), FBuf(Size + Pad) {}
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
            Refill();
        }
    }

    // The next word as a number (ToNumber of Next()).
    double Number();

    // Passes over the next k words.
    void Skip(std::size_t k);

private:
    static constexpr std::size_t Size = 1 << 16;
    // Bytes after the buffer's text, so that a vector load never reads past it.
    static constexpr std::size_t Pad = 16;
    // A number is converted in place when this many bytes follow its start.
    static constexpr std::size_t Ahead = 64;

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // Keeps the unread text, moved to the front, and reads more after it.
    void Refill() {
        std::copy(FBuf.begin() + static_cast<std::ptrdiff_t>(FPos),
                  FBuf.begin() + static_cast<std::ptrdiff_t>(FEnd), FBuf.begin());
        FEnd -= FPos;
        FPos = 0;
        const std::size_t got = FFile ? std::fread(FBuf.data() + FEnd, 1, Size - FEnd, FFile) : 0;
        FEnd += got;
        FEof = got == 0;
    }

    std::FILE* FFile;
    std::vector<char> FBuf;
    std::size_t FPos = 0, FEnd = 0;
    bool FEof = false;
};

// The digits of a number: up to 19 significant ones as an integer, and the
// decimal exponent that scales it. Scanning stops at the first byte that
// cannot continue the number.
struct TScan {
    std::uint64_t Digits = 0;
    int Count = 0, Exponent = 0;
    bool Negative = false, Any = false;
    const char* Stop = nullptr;
};

// Whether the eight bytes at p are all decimal digits; if so their value
// (as one eight-digit number) goes to value. All eight at once, in one word.
inline bool EightDigits(const char* p, std::uint64_t& value) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    // Each byte 0x30..0x39: high nibble 3, and adding 6 keeps it 3.
    if ((v & 0xF0F0F0F0F0F0F0F0u) != 0x3030303030303030u ||
        ((v + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) != 0x3030303030303030u)
        return false;
    v -= 0x3030303030303030u;
    // Pairs, then fours, then the eight (the first byte is the highest digit).
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
        32;
    value = v;
    return true;
}

TScan ScanNumber(const char* p, const char* const end) {
    TScan s;
    s.Negative = p < end && *p == '-';
    if (s.Negative)
        ++p;
    // Leading zeros are not significant.
    for (; p < end && *p == '0'; ++p)
        s.Any = true;
    for (std::uint64_t eight = 0; p + 8 <= end && EightDigits(p, eight); p += 8, s.Any = true) {
        s.Digits = s.Digits * 100000000 + eight;
        s.Count += 8;
    }
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, s.Any = true) {
        s.Digits = s.Digits * 10 + static_cast<unsigned>(*p - '0');
        ++s.Count;
    }
    if (p < end && *p == '.') {
        ++p;
        if (s.Count == 0)
            for (; p < end && *p == '0'; ++p, s.Any = true)
                --s.Exponent;
        for (std::uint64_t eight = 0; p + 8 <= end && EightDigits(p, eight); p += 8, s.Any = true) {
            s.Exponent -= 8;
            s.Digits = s.Digits * 100000000 + eight;
            s.Count += 8;
        }
        for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, s.Any = true) {
            --s.Exponent;
            s.Digits = s.Digits * 10 + static_cast<unsigned>(*p - '0');
            ++s.Count;
        }
    }
    if (s.Any && p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool down = q < end && *q == '-';
        if (q < end && (down || *q == '+'))
            ++q;
        int e = 0;
        const char* digitsAt = q;
        for (; q < end && *q >= '0' && *q <= '9' && e < 10000; ++q)
            e = e * 10 + (*q - '0');
        if (q > digitsAt) {
            s.Exponent += down ? -e : e;
            p = q;
        }
    }
    s.Stop = p;
    return s;
}

// The value of a scanned number when it is exact in one step: up to 19
// digits and a decimal exponent within +-22 are one exact integer times or
// over one exact power of ten, a single rounding, so the result is the
// correctly rounded value from_chars gives. False otherwise.
bool ExactValue(const TScan& s, double& v) {
    constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!s.Any || s.Count > 19 || s.Digits > (std::uint64_t{1} << 53) || s.Exponent < -22 ||
        s.Exponent > 22)
        return false;
    v = static_cast<double>(s.Digits);
    v = s.Exponent < 0 ? v / powers[-s.Exponent] : v * powers[s.Exponent];
    if (s.Negative)
        v = -v;
    return true;
}

// A word as a number: exact in one step where it can be, else from_chars.
double ToNumber(std::string_view w) {
    const char* const end = w.data() + w.size();
    const TScan s = ScanNumber(w.data(), end);
    double v = 0;
    if (s.Stop == end && ExactValue(s, v))
        return v;
    v = 0;
    std::from_chars(w.data(), end, v);
    return v;
}

double TWords::Number() {
    while (FPos < FEnd && IsSpace(FBuf[FPos]))
        ++FPos;
    if (FEnd - FPos < Ahead && !FEof)
        Refill();
    while (FPos < FEnd && IsSpace(FBuf[FPos]))
        ++FPos;
    const char* const at = FBuf.data() + FPos;
    const char* const end = FBuf.data() + FEnd;
    const TScan s = ScanNumber(at, end);
    // In place only when the whole word lies in the buffer and is a number.
    double v = 0;
    if (s.Stop > at && (s.Stop < end ? IsSpace(*s.Stop) : FEof) && ExactValue(s, v)) {
        FPos = static_cast<std::size_t>(s.Stop - FBuf.data());
        return v;
    }
    return ToNumber(Next());
}

// The number of set bits of each byte value.
constexpr auto Bits = [] {
    std::array<std::uint8_t, 256> bits{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned b = v; b != 0; b &= b - 1)
            ++bits[v];
    return bits;
}();

void TWords::Skip(std::size_t k) {
    // Stops at the start of the (k + 1)-th word from here (or at the end):
    // a word starts at a byte that is no space after one that is.
    bool afterSpace = true;
    for (;;) {
#if defined(__SSE2__)
        const __m128i sp = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
        const __m128i nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        for (; FPos + 16 <= FEnd; FPos += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FBuf.data() + FPos));
            const __m128i white =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, sp), _mm_cmpeq_epi8(x, tab)),
                             _mm_or_si128(_mm_cmpeq_epi8(x, nl), _mm_cmpeq_epi8(x, cr)));
            const auto space = static_cast<std::uint32_t>(_mm_movemask_epi8(white));
            std::uint32_t starts = ~space & ((space << 1) | (afterSpace ? 1u : 0u)) & 0xFFFFu;
            const auto count = static_cast<std::size_t>(Bits[starts & 0xFF] + Bits[starts >> 8]);
            if (count > k) {
                for (; k > 0; --k)
                    starts &= starts - 1;
                FPos += static_cast<std::size_t>(__builtin_ctz(starts));
                return;
            }
            k -= count;
            afterSpace = (space >> 15) != 0;
        }
#endif
        for (; FPos < FEnd; ++FPos) {
            const bool space = IsSpace(FBuf[FPos]);
            if (!space && afterSpace) {
                if (k == 0)
                    return;
                --k;
            }
            afterSpace = space;
        }
        if (FEof)
            return;
        Refill();
    }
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
        double* const row = d[i];
        for (int j = 0; j < i; ++j)
            row[j] = words.Number();
        words.Skip(static_cast<std::size_t>(n - i));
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

// Seconds since start on the steady clock.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode.empty()) {
        std::fprintf(stderr, "usage: distance_tree_cli read|nj|upgma|me FILE | boot FILE REPS\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    TSquareMatrix d;
    {
        TWords words(argv[2]);
        if (!ReadMatrix(words, d))
            return 1;
    }
    const std::int32_t n = d.Dim();
    TTreeData tree(n, true, false, false);
    if (mode == "read") {
        const double read = Since(start);
        // A digest of the bits read, to compare readers.
        std::uint64_t h = 14695981039346656037u;
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < n; ++j) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &d[i][j], sizeof bits);
                h = (h ^ bits) * 1099511628211u;
            }
        std::printf("%d taxa, digest %016llx\n", n, static_cast<unsigned long long>(h));
        std::fprintf(stderr, "read %.6f s\n", read);
    } else if (mode == "nj" || mode == "upgma" || mode == "me") {
        const double read = Since(start);
        const auto built = std::chrono::steady_clock::now();
        double length = 0;
        if (mode == "me") {
            length = MakeMETree(tree, d);
        } else {
            JoinClusters(tree, d, mode == "nj" ? TJoinMethod::NJ : TJoinMethod::UPGMA, false,
                         nullptr);
            length = tree.SBL();
        }
        const double trees = Since(built);
        // A digest of the node pairs and the bits of the branch lengths, to
        // compare builds.
        std::uint64_t h = 14695981039346656037u;
        const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211u; };
        for (const TNodePair& p : tree.Nodes()) {
            mix(static_cast<std::uint64_t>(p.des1));
            mix(static_cast<std::uint64_t>(p.des2));
        }
        for (const double b : tree.BLens()) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &b, sizeof bits);
            mix(bits);
        }
        std::printf("%.6f %016llx\n", length, static_cast<unsigned long long>(h));
        std::fprintf(stderr, "read %.6f s, tree %.6f s\n", read, trees);
    } else if (mode == "boot" && argc > 3) {
        // Every replicate matrix first, so that the clock below sees only the
        // trees and their support.
        std::vector<TSquareMatrix> reps;
        {
            TWords words(argv[3]);
            for (TSquareMatrix m; ReadMatrix(words, m);)
                reps.push_back(std::move(m));
        }
        for (const TSquareMatrix& m : reps)
            if (m.Dim() != n)
                return 1;
        const double read = Since(start);
        std::fprintf(stderr, "read %.6f s\n", read);
        // The bootstrap thread as the analysis runs it: the tree of the
        // matrix, then one tree per replicate that the resampling step puts
        // into the same matrix (random tie-breaks as there), and the support
        // counted into the first tree's branches. Each round starts again
        // from the matrix read.
        const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
        TDistTreeData data;
        data.Trees = std::make_unique<TTreeList>();
        data.Trees->Add(std::make_unique<TTreeData>(n, true, false, false));
        data.D = NewSquareMatrix(n);
        double sum = 0;
        for (int round = 0; round < rounds; ++round) {
            const auto built = std::chrono::steady_clock::now();
            CopySquareMatrix(d, data.D, n);
            data.Partitions = std::make_unique<TPartitionList>(n, 0);
            std::size_t next = 0;
            TDistTreeSettings settings;
            settings.NoOfReps = static_cast<std::int32_t>(reps.size());
            settings.Resample = [&reps, &next, n](TSquareMatrix& m, const TProgressFunc&) {
                CopySquareMatrix(reps[next++], m, n);
                return true;
            };
            TBootstrapNJThread thread(std::move(data), std::move(settings));
            thread.SetFreeOnTerminate(false);
            SetRandomSeed(thread.Random, 1);
            thread.Start();
            thread.WaitFor();
            const double trees = Since(built);
            if (thread.Outcome().HasFailure())
                return 1;
            data = thread.TakeData();
            const TTreeData& tree = data.Trees->Items(0);
            sum = 0;
            for (std::int32_t x = n; x < 2 * n - 2; ++x)
                sum += tree.GetStats(x);
            std::fprintf(stderr, "trees %.6f s\n", trees);
        }
        std::printf("%.0f\n", sum);
    } else {
        return 2;
    }
    return 0;
}
