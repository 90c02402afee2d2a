// The table scan's run lengths against a byte-at-a-time count: every byte
// value refused or taken at every offset of the 32-byte steps and of the
// shorter tail, for tables with and without accepted bytes from 0x80 on.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "datafiles/MByteScan.h"

namespace zelk {

namespace {

std::size_t CountAccepted(const std::array<bool, 256>& accept, const std::string& bytes) {
    std::size_t k = 0;
    while (k < bytes.size() && accept[static_cast<unsigned char>(bytes[k])])
        ++k;
    return k;
}

std::array<bool, 256> Accepting(const std::string& bytes) {
    std::array<bool, 256> accept{};
    for (const char c : bytes)
        accept[static_cast<unsigned char>(c)] = true;
    return accept;
}

struct TScanTable {
    const char* Name;
    std::array<bool, 256> Accept;
    char Filler; // an accepted byte the runs are made of
};

std::vector<TScanTable> Tables() {
    std::array<bool, 256> high = Accepting("ACGT");
    high[0xE9] = true;
    std::array<bool, 256> allButNul{};
    allButNul.fill(true);
    allButNul[0] = false;
    return {
        // Bytes sharing a half with an accepted one: 'a' beside 'A', '!' beside 'A' - 0x20 ...
        {"residues", Accepting("ACGTURYKMSWBDHVNacgturykmswbdhvn?-"), 'G'},
        {"one byte", Accepting("~"), '~'},
        {"with 0xE9", high, 'T'},
        {"all but 0", allButNul, 'x'},
    };
}

TEST(ByteScan, RunEndsAtEveryOffsetWithEveryByte) {
    for (const TScanTable& t : Tables()) {
        const TAcceptedBytes scan(t.Accept);
        for (const std::size_t n : {0, 1, 31, 32, 33, 63, 64, 65, 100}) {
            const std::string run(n, t.Filler);
            EXPECT_EQ(scan.RunLength(run.data(), n), n) << t.Name << " n " << n;
            for (std::size_t at = 0; at < n; ++at)
                for (int b = 0; b < 256; ++b) {
                    std::string bytes = run;
                    bytes[at] = static_cast<char>(b);
                    ASSERT_EQ(scan.RunLength(bytes.data(), n), CountAccepted(t.Accept, bytes))
                        << t.Name << " n " << n << " byte " << b << " at " << at;
                }
        }
    }
}

TEST(ByteScan, LengthLimitsTheRun) {
    // Accepted bytes past n are never counted, however the step falls.
    const TAcceptedBytes scan(Accepting("ACGT"));
    const std::string bytes(80, 'A');
    for (std::size_t n = 0; n <= bytes.size(); ++n)
        EXPECT_EQ(scan.RunLength(bytes.data(), n), n) << n;
}

} // namespace

} // namespace zelk
