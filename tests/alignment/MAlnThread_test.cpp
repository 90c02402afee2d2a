#include <gtest/gtest.h>

#include "alignment/MAlnMatrices.h"
#include "alignment/MAlnThread.h"
#include "tests/alignment/AlnHelpers.h"

namespace zelk {
namespace {

TEST(AlnResidueCodes, LastMatchingLetterCaseInsensitive) {
    EXPECT_EQ(ResidueCode('A'), 0);
    EXPECT_EQ(ResidueCode('a'), 0);
    EXPECT_EQ(ResidueCode('U'), 18);
    EXPECT_EQ(ResidueCode('Z'), 23);
    EXPECT_EQ(ResidueCode('J'), UnknownResidue);
    EXPECT_EQ(ResidueCode('*'), UnknownResidue);
    EXPECT_EQ(ResidueCode(static_cast<char>(0xC3)), UnknownResidue);
}

TEST(AlnPipeline, TwoIdenticalProteins) {
    TClustalWThread thread(true);
    std::vector<std::string> lines = {"MKVLAAGIVGLLLAQ", "MKVLAAGIVGLLLAQ"};
    ASSERT_TRUE(test::RunAligner(thread, lines));
    EXPECT_EQ(lines[0], "MKVLAAGIVGLLLAQ");
    EXPECT_DOUBLE_EQ(thread.DistMatrix[0][1], 99.0); // similarity of the clipped tree distance
}

} // namespace
} // namespace zelk
