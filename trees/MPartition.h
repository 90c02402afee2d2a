// One bipartition of the taxa of a tree: the taxa on one side of an edge as
// a bit set (bit i for taxon i), with the bipartition's frequency in a set of
// trees and its mean branch length.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"

namespace zelk {

// Bit-set errors (nothing raises it).
class EBitsError : public Exception {
public:
    using Exception::Exception;
};

class TPartition {
public:
    std::int32_t Size() const { return FSize; }
    // Keeps the leading words; new words are zero.
    void SetSize(std::int32_t n);
    void SetBit(std::int32_t i, bool b);
    bool GetBit(std::int32_t i) const;
    // Freq := 0 and every bit cleared.
    void Reset();
    // Inverts bits 0..Size-1.
    void Complement();
    // Complements when bit i is set.
    void Orient(std::int32_t i);
    bool IsEqual(const TPartition& other) const { return FBits == other.FBits; }
    void UnionWith(const TPartition& other);
    void IntersectWith(const TPartition& other);
    void Subtract(const TPartition& other);
    void SymDiffWith(const TPartition& other);
    void AddFreq(double x) { Freq += x; }
    void Assign(const TPartition& other) { *this = other; }
    std::int32_t Count() const;
    std::string Dump() const;

    const std::vector<std::uint32_t>& Words() const { return FBits; }
    // Every bit from 64-bit words (bit i in word i / 64), as many as Size needs.
    void SetPacked(std::span<const std::uint64_t> words);
    double Freq = 0.0;
    double BLen = 0.0;

private:
    std::int32_t FSize = 0;
    std::vector<std::uint32_t> FBits;
};

} // namespace zelk
