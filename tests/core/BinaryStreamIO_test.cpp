#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "core/BinaryStreamIO.h"

namespace zelk {
namespace {

// The 10-byte form is the x87 layout, byte for byte: significand with its
// integer bit, then sign and biased exponent, little-endian.
TEST(BinaryStreamIO, ExtendedValuesTakeTenBytesInTheX87Layout) {
    std::ostringstream out;
    WriteExtended(out, -2.0L);
    WriteExtended(out, 0.5L);
    EXPECT_EQ(out.str(), std::string("\0\0\0\0\0\0\0\x80\x00\xc0"
                                     "\0\0\0\0\0\0\0\x80\xfe\x3f",
                                     20));
    std::istringstream in(out.str());
    TBinaryReader reader(in, "values");
    EXPECT_EQ(reader.ReadExtended(), -2.0L);
    EXPECT_EQ(reader.ReadExtended(), 0.5L);
    EXPECT_EQ(reader.Remaining(), 0);
}

// An extended value cut short, or one beyond a limit set on the reader, is
// damage, not a value.
TEST(BinaryStreamIO, AShortExtendedValueOrOneBeyondTheLimitIsDamage) {
    std::ostringstream out;
    WriteExtended(out, 1.0L / 3);
    const std::string bytes = out.str();
    std::istringstream cut(bytes.substr(0, 9));
    TBinaryReader shortReader(cut, "the value");
    EXPECT_THROW(shortReader.ReadExtended(), EDamagedStream);

    std::istringstream whole(bytes + "tail");
    TBinaryReader limited(whole, "the value");
    limited.LimitTo(10);
    EXPECT_EQ(limited.ReadExtended(), 1.0L / 3);
    EXPECT_EQ(limited.Remaining(), 0);
    EXPECT_THROW(limited.ReadBytes(1), EDamagedStream);
}

} // namespace
} // namespace zelk
