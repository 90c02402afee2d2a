/*
 * Turns numbers, flags and texts into fixed-size byte sequences and back, independently of the
 * host's byte order. Multi-byte values are taken apart and rebuilt by one pair of shift helpers.
 * Reads end in ReadRaw, which checks the request against the bytes left, then the bytes delivered,
 * and lowers the remainder. Data has no tags, so it must be read in the order and with the types
 * it was written. The writers do not test the stream; a failed write shows only in its state.
 */
#include "core/BinaryStreamIO.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelk {

namespace {

// Takes at most 8 bytes, the size of the buffer. The value 258 in 4 bytes goes out as 02 01 00 00.
void WriteLE(std::ostream& stream, std::uint64_t bits, int bytes) {
    std::array<char, 8> buffer{};
    for (int i = 0; i < bytes; ++i)
        buffer[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
    stream.write(buffer.data(), bytes);
}

// The step through unsigned char keeps a byte such as 0xFF from being sign-extended, which would
// set all the higher bits.
std::uint64_t FromLE(const std::array<char, 8>& buffer, int bytes) {
    std::uint64_t bits = 0;
    for (int i = 0; i < bytes; ++i)
        bits |= static_cast<std::uint64_t>(
                    static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]))
                << (8 * i);
    return bits;
}

} // namespace

void WriteInt32(std::ostream& stream, std::int32_t value) {
    WriteLE(stream, static_cast<std::uint32_t>(value), 4);
}

void WriteDouble(std::ostream& stream, double value) {
    WriteLE(stream, std::bit_cast<std::uint64_t>(value), 8);
}

void WriteBool(std::ostream& stream, bool value) {
    stream.put(value ? '\1' : '\0');
}

void WriteBytes(std::ostream& stream, std::string_view bytes) {
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteCountedText(std::ostream& stream, std::string_view text) {
    // Checked before the count goes out, so a refused text leaves nothing half written.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Exception("A text is too long to be saved.");
    WriteInt32(stream, static_cast<std::int32_t>(text.size()));
    WriteBytes(stream, text);
}

void WriteExtended(std::ostream& stream, long double value) {
    std::uint64_t mantissa = 0;
    std::uint32_t exponent = 0;
    // Every NaN becomes this one quiet pattern; its payload is not kept.
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0.0L) {
        int e = 0;
        const long double m = std::frexp(std::fabs(value), &e); // |value| = m 2^e, m in [0.5, 1)
        // frexp gives m in [0.5, 1) while the format wants [1, 2), hence e - 1. For 1.0, m is 0.5
        // and e is 1, so biased is 16383 and the significand 2^63.
        const int biased = e - 1 + 16383;
        if (biased >= 0x7FFF) {
            exponent = 0x7FFF;
            mantissa = 0x8000000000000000ull;
        } else if (biased <= 0) {
            // Denormal: significand times 2^(1 - 16383 - 63).
            mantissa = static_cast<std::uint64_t>(std::ldexp(std::fabs(value), 16382 + 63));
        } else {
            exponent = static_cast<std::uint32_t>(biased);
            mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
        }
    }
    // signbit, unlike a test for value < 0, also keeps the sign of -0.0.
    if (std::signbit(value))
        exponent |= 0x8000u;
    WriteLE(stream, mantissa, 8);
    WriteLE(stream, exponent, 2);
}

void WriteUInt8(std::ostream& stream, std::uint8_t value) {
    stream.put(static_cast<char>(value));
}

TBinaryReader::TBinaryReader(std::istream& stream, std::string what)
    : FStream(stream), FWhat(std::move(what)) {
    const std::istream::pos_type here = FStream.tellg();
    // No position means no size: FRemaining stays -1, and the failbit is dropped so that reading
    // can still go on.
    if (here == std::istream::pos_type(-1)) {
        FStream.clear(FStream.rdstate() & ~std::ios::failbit);
        return;
    }
    // The size counts from the current position, so a reader may start in the middle of a stream.
    FStream.seekg(0, std::ios::end);
    const std::istream::pos_type end = FStream.tellg();
    FStream.seekg(here);
    if (end == std::istream::pos_type(-1) || !FStream) {
        FStream.clear();
        FStream.seekg(here);
        return;
    }
    FRemaining = static_cast<std::int64_t>(end - here);
}

void TBinaryReader::Damaged() const {
    throw EDamagedStream("The file is damaged: " + FWhat + " ends before the data it announces.");
}

// A negative count, as a damaged length field may give, is refused even when the size is unknown.
void TBinaryReader::Require(std::int64_t count) const {
    if (count < 0 || (FRemaining >= 0 && count > FRemaining))
        Damaged();
}

void TBinaryReader::ReadRaw(char* buffer, std::int64_t count) {
    Require(count);
    FStream.read(buffer, static_cast<std::streamsize>(count));
    // Catches a short read that Require could not foresee because the size is unknown.
    if (FStream.gcount() != static_cast<std::streamsize>(count))
        Damaged();
    if (FRemaining >= 0)
        FRemaining -= count;
}

std::int32_t TBinaryReader::ReadInt32() {
    std::array<char, 8> buffer{};
    ReadRaw(buffer.data(), 4);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(FromLE(buffer, 4)));
}

double TBinaryReader::ReadDouble() {
    std::array<char, 8> buffer{};
    ReadRaw(buffer.data(), 8);
    return std::bit_cast<double>(FromLE(buffer, 8));
}

bool TBinaryReader::ReadBool() {
    char c = 0;
    ReadRaw(&c, 1);
    return c == 1;
}

std::string TBinaryReader::ReadBytes(std::int64_t count) {
    Require(count);
    if (FRemaining >= 0) {
        std::string bytes(static_cast<std::size_t>(count), '\0');
        ReadRaw(bytes.data(), count);
        return bytes;
    }
    // The stream cannot tell its size: grow with what actually arrives.
    constexpr std::int64_t Chunk = 1 << 16;
    // A count of 150000 arrives as 65536, 65536 and 18928 bytes, so a false count fails at the
    // first short chunk instead of reserving it all.
    std::string bytes;
    while (count > 0) {
        const std::int64_t n = std::min(count, Chunk);
        const std::size_t at = bytes.size();
        bytes.resize(at + static_cast<std::size_t>(n));
        ReadRaw(bytes.data() + at, n);
        count -= n;
    }
    return bytes;
}

std::string TBinaryReader::ReadCountedText() {
    return ReadBytes(ReadInt32());
}

long double TBinaryReader::ReadExtended() {
    std::array<char, 8> buffer{};
    ReadRaw(buffer.data(), 8);
    const std::uint64_t mantissa = FromLE(buffer, 8);
    ReadRaw(buffer.data(), 2);
    // Only two bytes are decoded, so those left over from the significand do not matter.
    const auto top = static_cast<std::uint32_t>(FromLE(buffer, 2));
    const std::uint32_t exponent = top & 0x7FFFu;
    long double value = 0.0L;
    if (exponent == 0x7FFF)
        value = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                     : std::numeric_limits<long double>::quiet_NaN();
    else if (exponent == 0)
        value = std::ldexp(static_cast<long double>(mantissa), 1 - 16383 - 63);
    else
        value =
            std::ldexp(static_cast<long double>(mantissa), static_cast<int>(exponent) - 16383 - 63);
    // The sign is applied last, so it reaches zeros and infinities too.
    return (top & 0x8000u) != 0 ? -value : value;
}

std::uint8_t TBinaryReader::ReadUInt8() {
    char c = 0;
    ReadRaw(&c, 1);
    return static_cast<std::uint8_t>(c);
}

} // namespace zelk
