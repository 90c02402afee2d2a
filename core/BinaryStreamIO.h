// Little-endian binary data on standard streams, as the data sessions store it:
// 32-bit integers, 8-byte doubles, one-byte Booleans (read as true only when the
// byte is 1) and counted texts (an int32 byte count, then that many bytes).
// Extended reals take the 10-byte x87 layout: a 64-bit significand with an
// explicit integer bit, then the sign bit and a 15-bit exponent biased by 16383.
//
// The reader knows how many bytes remain in a seekable stream and refuses any
// count that asks for more as a damaged file (EDamagedStream), before anything
// is allocated for it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "core/ZelkUtils_NV.h"

namespace zelk {

class EDamagedStream : public Exception {
public:
    using Exception::Exception;
};

void WriteInt32(std::ostream& stream, std::int32_t value);
void WriteDouble(std::ostream& stream, double value);
void WriteBool(std::ostream& stream, bool value);
void WriteBytes(std::ostream& stream, std::string_view bytes);
// An int32 byte count, then the bytes; a text longer than an int32 can count
// raises an Exception.
void WriteCountedText(std::ostream& stream, std::string_view text);
// The 10-byte extended form of value.
void WriteExtended(std::ostream& stream, long double value);
// One byte.
void WriteUInt8(std::ostream& stream, std::uint8_t value);

class TBinaryReader {
public:
    // what names the data being read in the damaged-file message.
    TBinaryReader(std::istream& stream, std::string what);

    // Bytes left in the stream; -1 when the stream cannot tell (not seekable).
    std::int64_t Remaining() const { return FRemaining; }
    // Reads no further than count more bytes (trailing data that is not part
    // of what is read, such as a checksum).
    void LimitTo(std::int64_t count) {
        FRemaining = FRemaining < 0 ? count : std::min(FRemaining, count);
    }
    // Raises EDamagedStream unless count bytes (count >= 0) remain.
    void Require(std::int64_t count) const;

    std::int32_t ReadInt32();
    double ReadDouble();
    bool ReadBool();
    std::string ReadBytes(std::int64_t count);
    // count bytes into buffer (which holds them).
    void ReadInto(char* buffer, std::int64_t count) { ReadRaw(buffer, count); }
    std::string ReadCountedText();
    // A 10-byte extended real (a value too large for long double reads as
    // infinity, one too small as 0).
    long double ReadExtended();
    std::uint8_t ReadUInt8();

    // The damaged-file exception for the data being read.
    [[noreturn]] void Damaged() const;

private:
    void ReadRaw(char* buffer, std::int64_t count);

    std::istream& FStream;
    std::string FWhat;
    std::int64_t FRemaining = -1;
};

} // namespace zelk
