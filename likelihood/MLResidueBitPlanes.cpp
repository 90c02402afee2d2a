/*
 * Counts the sites at which two sequences both hold a residue and the letters differ, 64 sites to
 * a word instead of one by one. The constructor does all the writing: it numbers the letters seen,
 * then turns each sequence into a row of FStride words, group after group, with the residue plane
 * first in a group and the number planes behind it. Differences and PairDifferences only read
 * those rows and pass stretches of whole groups to one of three counters, picked once at
 * construction. The counters share the row layout and give equal counts, so a change of layout has
 * to reach each of them.
 */
#include "likelihood/MLResidueBitPlanes.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/ByteLanes.h"
#include "core/ZelkUtils_Text.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZELK_BIT_PLANES_X86 1
#include <immintrin.h>
#endif

namespace zelk {

namespace {

// Words of one plane in a group: 512 sites, one 512-bit vector.
constexpr std::size_t GroupWords = 8;

bool IsGapOrMissing(char c) {
    return c == '-' || c == '?';
}

// The sites of word `lane` of a group where both hold a residue and any
// number bit differs (plane 0 holds the residue bits).
inline std::uint64_t DifferingSites(const std::uint64_t* x, const std::uint64_t* y,
                                    std::size_t lane, std::size_t planes) {
    std::uint64_t differ = 0;
    for (std::size_t p = 1; p <= planes; ++p)
        differ |= x[p * GroupWords + lane] ^ y[p * GroupWords + lane];
    // The mask is essential, not a refinement: a gap is stored with number 0, the same as the
    // first letter numbered, so the XOR alone would miss gaps against that letter and count them
    // against others.
    return differ & x[lane] & y[lane];
}

// The number of set bits of each byte, in that byte.
std::uint64_t ByteBitCounts(std::uint64_t v) {
    // Leaves in each two-bit field the count of its own set bits: 11 becomes 11 - 01 = 10, that is
    // 2.
    v -= (v >> 1) & 0x5555555555555555ULL;
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    // A byte's count is at most 8 and fits in four bits, so the halves can be added before the
    // mask clears the upper ones.
    return (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
}

// Any processor: bit counts in byte lanes, summed every three groups (24
// words of at most 8 bits a byte stay below 256).
std::int64_t CountLanes(const std::uint64_t* x, const std::uint64_t* y, std::size_t groups,
                        std::size_t planes) {
    const std::size_t width = (planes + 1) * GroupWords;
    std::int64_t count = 0;
    for (std::size_t g = 0; g < groups;) {
        std::uint64_t lanes = 0;
        for (const std::size_t end = std::min(groups, g + 3); g < end; ++g, x += width, y += width)
            for (std::size_t lane = 0; lane < GroupWords; ++lane)
                lanes += ByteBitCounts(DifferingSites(x, y, lane, planes));
        // Byte lanes into 16-bit lanes, then their sum.
        lanes = (lanes & 0x00FF00FF00FF00FFULL) + ((lanes >> 8) & 0x00FF00FF00FF00FFULL);
        // The multiplication gathers the sum of the four 16-bit lanes in the top one, and the
        // shift brings it down. Three groups give at most 24 * 64 = 1536, so that lane cannot
        // overflow.
        count += static_cast<std::int64_t>((lanes * 0x0001000100010001ULL) >> 48);
    }
    return count;
}

// Adds the counts of row x against `count` rows, `stride` words apart, to out. Adding rather than
// storing lets PairDifferences build its totals block by block.
void AddRowLanes(const std::uint64_t* x, const std::uint64_t* rows, std::size_t stride,
                 std::size_t count, std::size_t groups, std::size_t planes, std::int32_t* out) {
    for (std::size_t j = 0; j < count; ++j)
        out[j] += static_cast<std::int32_t>(CountLanes(x, rows + j * stride, groups, planes));
}

#ifdef ZELK_BIT_PLANES_X86
// The target attribute allows the popcnt instruction in this function alone, while the rest of the
// file stays runnable on any x86-64 processor. Call it only where Supports(Popcount) holds.
__attribute__((target("popcnt"))) inline std::int64_t CountPopcount(const std::uint64_t* x,
                                                                    const std::uint64_t* y,
                                                                    std::size_t groups,
                                                                    std::size_t planes) {
    const std::size_t width = (planes + 1) * GroupWords;
    std::int64_t count = 0;
    for (std::size_t g = 0; g < groups; ++g, x += width, y += width)
        for (std::size_t lane = 0; lane < GroupWords; ++lane)
            count += std::popcount(DifferingSites(x, y, lane, planes));
    return count;
}

// Carries the same target as CountPopcount, since a compiler does not inline a function into a
// caller that lacks its instruction set.
__attribute__((target("popcnt"))) void AddRowPopcount(const std::uint64_t* x,
                                                      const std::uint64_t* rows, std::size_t stride,
                                                      std::size_t count, std::size_t groups,
                                                      std::size_t planes, std::int32_t* out) {
    for (std::size_t j = 0; j < count; ++j)
        out[j] += static_cast<std::int32_t>(CountPopcount(x, rows + j * stride, groups, planes));
}

// A group per step: the OR of the number planes' XORs (ternary logic
// a | (b ^ c)), masked by both residue planes (a & b & c), bit-counted.
__attribute__((target("avx512f,avx512vpopcntdq"))) inline std::int64_t
CountVector512(const std::uint64_t* x, const std::uint64_t* y, std::size_t groups,
               std::size_t planes) {
    const std::size_t width = (planes + 1) * GroupWords;
    __m512i sum = _mm512_setzero_si512();
    for (std::size_t g = 0; g < groups; ++g, x += width, y += width) {
        __m512i differ = _mm512_setzero_si512();
        // The constant is the truth table indexed by the bits a, b, c: 0xF6 sets entries 4 to 7 (a
        // is set) and entries 1 and 2 (b and c differ). With no number planes the loop is skipped
        // and the count is 0.
        for (std::size_t p = 1; p <= planes; ++p)
            differ = _mm512_ternarylogic_epi64(differ, _mm512_loadu_si512(x + p * GroupWords),
                                               _mm512_loadu_si512(y + p * GroupWords), 0xF6);
        // 0x80 sets entry 7 alone, where all three inputs are 1.
        differ =
            _mm512_ternarylogic_epi64(differ, _mm512_loadu_si512(x), _mm512_loadu_si512(y), 0x80);
        sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(differ));
    }
    // Summed through memory: gcc 12's reduction intrinsic warns on its own
    // undefined lanes.
    alignas(64) std::array<std::int64_t, GroupWords> lanes{};
    // This store needs a 64-byte aligned address, hence the alignas on the array.
    _mm512_store_si512(lanes.data(), sum);
    std::int64_t count = 0;
    for (const std::int64_t v : lanes)
        count += v;
    return count;
}

__attribute__((target("avx512f,avx512vpopcntdq"))) void
AddRowVector512(const std::uint64_t* x, const std::uint64_t* rows, std::size_t stride,
                std::size_t count, std::size_t groups, std::size_t planes, std::int32_t* out) {
    for (std::size_t j = 0; j < count; ++j)
        out[j] += static_cast<std::int32_t>(CountVector512(x, rows + j * stride, groups, planes));
}
#endif

// Tries the counters from widest to narrowest; Lanes needs no special instruction, so there is
// always an answer.
TBitCounter FastestCounter() {
    if (TResidueBitPlanes::Supports(TBitCounter::Vector512))
        return TBitCounter::Vector512;
    if (TResidueBitPlanes::Supports(TBitCounter::Popcount))
        return TBitCounter::Popcount;
    return TBitCounter::Lanes;
}

} // namespace

// On builds without the x86 block the two processor-specific counters drop to the default and are
// refused, matching the switches below that leave them out.
bool TResidueBitPlanes::Supports(TBitCounter counter) {
    switch (counter) {
    case TBitCounter::Lanes:
        return true;
#ifdef ZELK_BIT_PLANES_X86
    case TBitCounter::Popcount:
        return __builtin_cpu_supports("popcnt") != 0;
    case TBitCounter::Vector512:
        // Both features are required because CountVector512 is compiled for both.
        return __builtin_cpu_supports("avx512f") != 0 &&
               __builtin_cpu_supports("avx512vpopcntdq") != 0;
#endif
    default:
        return false;
    }
}

TResidueBitPlanes::TResidueBitPlanes(std::span<const std::string> seqs)
    : TResidueBitPlanes(seqs, FastestCounter()) {}

// FCounter ends up as a counter the processor supports whatever was asked for, which lets the
// later dispatches run without testing again. The first sequence sets the number of sites: longer
// ones are cut there, and the absent tail of shorter ones counts as missing.
TResidueBitPlanes::TResidueBitPlanes(std::span<const std::string> seqs, TBitCounter counter)
    : FSeqs(seqs.size()), FCounter(Supports(counter) ? counter : FastestCounter()) {
    const std::size_t sites = seqs.empty() ? 0 : seqs[0].size();
    // Rounds up to whole groups: 513 sites give (513 + 511) / 512 = 2.
    FGroups = (sites + 64 * GroupWords - 1) / (64 * GroupWords);
    // A residue letter's number plus 256 (the residue bit); 0 for a gap or
    // a missing site.
    std::array<std::uint32_t, 256> code{};
    // Numbering only the letters that occur keeps the planes few. At most 254 characters remain
    // once the two gap signs are skipped, so a number fits in a byte and in eight planes.
    std::array<bool, 256> seen{};
    for (const std::string& seq : seqs)
        for (std::size_t s = 0; s < std::min(sites, seq.size()); ++s)
            seen[static_cast<unsigned char>(seq[s])] = true;
    std::uint32_t letters = 0;
    for (std::size_t c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        if (!seen[c] || IsGapOrMissing(ch))
            continue;
        const auto upper = static_cast<unsigned char>(UpperChar(ch));
        // An assigned code is at least 256, even for letter number 0, so 0 can stand for "not
        // numbered yet". Both cases of a letter share the code of the upper one.
        if (code[upper] == 0)
            code[upper] = 256 + letters++;
        code[c] = code[upper];
    }
    // The smallest number of bits that tells the letters apart: 20 letters need 5, as 16 < 20 <=
    // 32. One letter or none needs no plane, and no site can then differ.
    while ((std::uint32_t{1} << FPlanes) < letters)
        ++FPlanes;
    const std::size_t width = (FPlanes + 1) * GroupWords;
    FStride = FGroups * width;
    // The zero fill matters: words past a sequence's end are never written, and their clear
    // residue bits keep them out of every count.
    FBits.assign(FSeqs * FStride, 0);
    for (std::size_t k = 0; k < FSeqs; ++k) {
        const std::string& seq = seqs[k];
        const std::size_t length = std::min(sites, seq.size());
        for (std::size_t begin = 0; begin < length; begin += 64) {
            const std::size_t end = std::min(length, begin + 64);
            // The word's residue flags and letter numbers a byte a site
            // (zeros past the end), then eight sites at a time into bits.
            std::array<std::uint8_t, 64> flags{};
            std::array<std::uint8_t, 64> numbers{};
            for (std::size_t s = begin; s < end; ++s) {
                const std::uint32_t c = code[static_cast<unsigned char>(seq[s])];
                flags[s - begin] = static_cast<std::uint8_t>(c >> 8);
                numbers[s - begin] = static_cast<std::uint8_t>(c);
            }
            std::array<std::uint64_t, 9> bits{}; // residue bits, then number bits
            for (std::size_t q = 0; q < 8; ++q) {
                const std::uint64_t r = EightBytes(flags.data() + 8 * q);
                const std::uint64_t v = EightBytes(numbers.data() + 8 * q);
                bits[0] |= LowBitsOfBytes(r) << (8 * q);
                // Shifting by p brings number bit p to the lowest place of each byte. Bits of the
                // neighbouring byte slide into the upper places, which is harmless as long as only
                // the lowest bit of a byte is gathered.
                for (std::size_t p = 0; p < FPlanes; ++p)
                    bits[p + 1] |= LowBitsOfBytes(v >> p) << (8 * q);
            }
            const std::size_t word = begin / 64;
            // Site 600 lies in word 9, so in group 1, lane 1. With 5 number planes width is 48,
            // and plane p of that word is at 48 + 8 * p + 1 from the row's start.
            std::uint64_t* group = FBits.data() + k * FStride + word / GroupWords * width;
            for (std::size_t p = 0; p <= FPlanes; ++p)
                group[p * GroupWords + word % GroupWords] = bits[p];
        }
    }
}

// Both pointers must stand at the start of a group, on its residue plane.
std::int64_t TResidueBitPlanes::CountGroups(const std::uint64_t* x, const std::uint64_t* y,
                                            std::size_t groups) const {
    switch (FCounter) {
#ifdef ZELK_BIT_PLANES_X86
    case TBitCounter::Vector512:
        return CountVector512(x, y, groups, FPlanes);
    case TBitCounter::Popcount:
        return CountPopcount(x, y, groups, FPlanes);
#endif
    default:
        return CountLanes(x, y, groups, FPlanes);
    }
}

std::int64_t TResidueBitPlanes::Differences(std::size_t a, std::size_t b,
                                            std::int64_t limit) const {
    // Four groups (2,048 sites) between looks at the limit.
    constexpr std::size_t Step = 4;
    const std::size_t width = (FPlanes + 1) * GroupWords;
    std::int64_t count = 0;
    for (std::size_t g = 0; g < FGroups; g += Step) {
        // The last step takes just the groups that are left, so the counter never reads beyond the
        // row.
        count += CountGroups(Row(a) + g * width, Row(b) + g * width, std::min(Step, FGroups - g));
        // Stopping early gives a partial count that already meets the limit: with limit 100 and
        // 130 differences in the first four groups the answer is 130. An answer below the limit is
        // therefore exact.
        if (limit >= 0 && count >= limit)
            break;
    }
    return count;
}

// The table grows with the square of the number of sequences, the planes only linearly. With 1000
// sequences and 5 number planes, 499,500 pairs take 1,998,000 bytes and a group of all sequences
// 384,000, so the table fits from 6 groups on.
bool TResidueBitPlanes::PairDifferencesFit() const {
    const std::size_t pairs = FSeqs < 2 ? 0 : FSeqs * (FSeqs - 1) / 2;
    return pairs * sizeof(std::int32_t) <= FBits.size() * sizeof(std::uint64_t);
}

std::vector<std::int32_t> TResidueBitPlanes::PairDifferences() const {
    std::vector<std::int32_t> table(FSeqs < 2 ? 0 : FSeqs * (FSeqs - 1) / 2, 0);
    const std::size_t width = (FPlanes + 1) * GroupWords;
    // Groups a block: every sequence's block together within 512 KiB.
    constexpr std::size_t CacheBytes = std::size_t{512} << 10;
    // 100 sequences of width 48 take 38,400 bytes a group, giving blocks of 13 groups. The inner
    // maximum avoids dividing by zero without sequences, and the outer one keeps the loop
    // advancing when a single group exceeds the cache size.
    const std::size_t block =
        std::max<std::size_t>(1, CacheBytes / std::max<std::size_t>(1, FSeqs * width * 8));
    for (std::size_t g = 0; g < FGroups; g += block) {
        const std::size_t groups = std::min(block, FGroups - g);
        // Points into sequence 0 at this block; adding i * FStride reaches the same sites of
        // sequence i.
        const std::uint64_t* rows = FBits.data() + g * width;
        for (std::size_t i = 1; i < FSeqs; ++i) {
            const std::uint64_t* x = rows + i * FStride;
            // Row i starts after the 0 + 1 + ... + (i - 1) entries of the rows before it: row 3
            // starts at 3 and holds columns 0 to 2.
            std::int32_t* out = table.data() + i * (i - 1) / 2;
            // Choosing the counter here costs one branch a row instead of one a pair.
            switch (FCounter) {
#ifdef ZELK_BIT_PLANES_X86
            case TBitCounter::Vector512:
                AddRowVector512(x, rows, FStride, i, groups, FPlanes, out);
                break;
            case TBitCounter::Popcount:
                AddRowPopcount(x, rows, FStride, i, groups, FPlanes, out);
                break;
#endif
            default:
                AddRowLanes(x, rows, FStride, i, groups, FPlanes, out);
                break;
            }
        }
    }
    return table;
}

} // namespace zelk
