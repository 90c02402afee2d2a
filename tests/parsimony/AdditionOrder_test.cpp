/*
 * Checks the interleaved taxon order against lists written out in full. A pass takes every
 * Stride-th taxon from its start, and the starts move up by one and wrap at the stride: 7 taxa,
 * start 2, stride 3 give 2 5, then 0 3 6, then 1 4.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <vector>

#include "parsimony/AdditionOrder.h"

namespace zelk {
namespace {

struct TOrderCase {
    std::int32_t Taxa, Start, Stride;
    std::vector<std::int32_t> Order;
};

void PrintTo(const TOrderCase& c, std::ostream* os) {
    *os << c.Taxa << "taxa_start" << c.Start << "_stride" << c.Stride;
}

class InterleavedOrders : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(InterleavedOrders, TakeEveryStrideThTaxonFromEachStartInTurn) {
    const TOrderCase& c = GetParam();
    EXPECT_EQ(InterleavedOrder(c.Taxa, c.Start, c.Stride), c.Order);
}

INSTANTIATE_TEST_SUITE_P(Parsimony, InterleavedOrders,
                         ::testing::Values(TOrderCase{5, 0, 1, {0, 1, 2, 3, 4}},
                                           TOrderCase{6, 0, 2, {0, 2, 4, 1, 3, 5}},
                                           TOrderCase{6, 1, 2, {1, 3, 5, 0, 2, 4}},
                                           TOrderCase{7, 2, 3, {2, 5, 0, 3, 6, 1, 4}},
                                           // A stride beyond the taxa: one taxon a pass.
                                           TOrderCase{3, 1, 5, {1, 2, 0}}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // no name twice, so PrintTo keeps to them, as in
                             // 5taxa_start0_stride1.
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

} // namespace
} // namespace zelk
