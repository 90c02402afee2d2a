#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zelk {

// How the bit planes count set bits: in byte lanes (any processor), with
// the processor's bit-count instruction, or eight words at a time with its
// 512-bit vector bit count.
enum class TBitCounter { Lanes, Popcount, Vector512 };

// The sequences as bit planes, for counting the sites where two sequences
// both hold a residue (neither a gap '-' nor missing '?') and the residues
// differ, ASCII case ignored. Each residue letter the data show gets a
// number; a group of 512 sites of one sequence is eight words of "residue"
// bits and eight words per bit of those numbers, so a pair's differences in
// a word are the residue bits of both where any number bit differs. Made in
// one pass over the letters; counting is word-wide.
class TResidueBitPlanes {
public:
    // The fastest counter the processor has unless one is named (a counter
    // it lacks falls back to the fastest it has).
    explicit TResidueBitPlanes(std::span<const std::string> seqs);
    TResidueBitPlanes(std::span<const std::string> seqs, TBitCounter counter);

    static bool Supports(TBitCounter counter);
    TBitCounter Counter() const { return FCounter; }

    // The differences of sequences a and b; once the count reaches limit
    // (limit >= 0) it may stop and answer a number of at least limit.
    std::int64_t Differences(std::size_t a, std::size_t b, std::int64_t limit = -1) const;

    // The differences of every pair i > j at i * (i - 1) / 2 + j, counted in
    // blocks of sites small enough that every sequence's block stays in the
    // processor's cache.
    std::vector<std::int32_t> PairDifferences() const;
    // Whether PairDifferences' table takes no more memory than the planes.
    bool PairDifferencesFit() const;

private:
    std::int64_t CountGroups(const std::uint64_t* x, const std::uint64_t* y,
                             std::size_t groups) const;
    const std::uint64_t* Row(std::size_t k) const { return FBits.data() + k * FStride; }

    std::size_t FSeqs;
    std::size_t FGroups = 0; // groups of 512 sites
    std::size_t FPlanes = 0; // number bits
    std::size_t FStride = 0; // words of one sequence
    std::vector<std::uint64_t> FBits;
    TBitCounter FCounter;
};

} // namespace zelk
