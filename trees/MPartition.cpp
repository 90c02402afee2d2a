/*
 * Holds a set of taxa in 32-bit words, taxon i being bit i % 32 of word i / 32, and combines such
 * sets word by word. Complement clears the unused top bits of the last word, because IsEqual and
 * the word-wise operations see whole words. The binary operations stop at the shorter of the two
 * sets and leave the remaining words of the longer one alone. SetBit and GetBit do not check i, so
 * it has to lie in 0..Size-1.
 */
#include "trees/MPartition.h"

#include <bit>

#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

std::size_t WordsFor(std::int32_t n) {
    return n <= 0 ? 0 : static_cast<std::size_t>((n + 31) / 32);
}

} // namespace

void TPartition::SetSize(std::int32_t n) {
    if (n == FSize)
        return;
    FBits.resize(WordsFor(n), 0u);
    FSize = n;
}

// Even k takes the low half of word k / 2 and odd k the high half; words past the end of the input
// read as zero. Call SetSize first, since the number of words written comes from it.
void TPartition::SetPacked(std::span<const std::uint64_t> words) {
    for (std::size_t k = 0; k < FBits.size(); ++k) {
        const std::uint64_t w = k / 2 < words.size() ? words[k / 2] : 0u;
        FBits[k] = static_cast<std::uint32_t>(k % 2 == 0 ? w : w >> 32);
    }
}

void TPartition::SetBit(std::int32_t i, bool b) {
    std::uint32_t& w = FBits[static_cast<std::size_t>(i / 32)];
    const std::uint32_t mask = 1u << (i % 32);
    w = b ? (w | mask) : (w & ~mask);
}

bool TPartition::GetBit(std::int32_t i) const {
    return (FBits[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1u;
}

void TPartition::Reset() {
    Freq = 0.0;
    std::fill(FBits.begin(), FBits.end(), 0u);
}

void TPartition::Complement() {
    for (std::uint32_t& w : FBits)
        w = ~w;
    // With 35 taxa the last word uses 3 bits, so the mask is 7. A multiple of 32 fills the last
    // word and needs no mask.
    if (FSize % 32 > 0 && !FBits.empty())
        FBits.back() &= (1u << (FSize % 32)) - 1u;
}

void TPartition::Orient(std::int32_t i) {
    if (i >= 0 && i <= FSize - 1 && GetBit(i))
        Complement();
}

void TPartition::UnionWith(const TPartition& other) {
    for (std::size_t k = 0; k < FBits.size() && k < other.FBits.size(); ++k)
        FBits[k] |= other.FBits[k];
}

void TPartition::IntersectWith(const TPartition& other) {
    for (std::size_t k = 0; k < FBits.size() && k < other.FBits.size(); ++k)
        FBits[k] &= other.FBits[k];
}

void TPartition::Subtract(const TPartition& other) {
    for (std::size_t k = 0; k < FBits.size() && k < other.FBits.size(); ++k)
        FBits[k] &= ~other.FBits[k];
}

void TPartition::SymDiffWith(const TPartition& other) {
    for (std::size_t k = 0; k < FBits.size() && k < other.FBits.size(); ++k)
        FBits[k] ^= other.FBits[k];
}

std::int32_t TPartition::Count() const {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < FSize; ++i)
        count += GetBit(i) ? 1 : 0;
    return count;
}

std::string TPartition::Dump() const {
    return "[Size] " + std::to_string(FSize) + "\r\n[NoOfBits] " + std::to_string(Count()) +
           "\r\n[Freq] " + FloatToStrWidth(Freq, 5, 5) + "\r\n[BLen] " +
           FloatToStrWidth(BLen, 5, 5) + "\r\n";
}

} // namespace zelk
