/*
 * Keeps running sums from which the spread of a clock tree's node heights and rates is computed.
 * Resample fills the site weights of one replicate, and Add takes a tree's values and their
 * squares into the sums. The variances are worked out on request, so no replicate tree is stored.
 */
#include "likelihood/MLClockBootstrap.h"

#include <algorithm>

#include "likelihood/MLSubstitutionModel.h"
#include "likelihood/MLTree.h"

namespace zelk {

namespace {

// The mean square less the squared mean: values 1, 2, 3 have sums 6 and 14, giving 14/3 - 4 = 2/3.
long double Variance(long double sum, long double sum2, std::int32_t count) {
    if (count <= 0)
        return 0.0L;
    const long double m = sum / count;
    return std::max(0.0L, sum2 / count - m * m);
}

} // namespace

TSiteWeightGuard::~TSiteWeightGuard() {
    FModel.SiteWeight = {};
}

// The vectors of squares are copied from the zeroed sums, so they must stay declared after them.
TClockBootstrap::TClockBootstrap(std::int32_t n, std::int32_t sites)
    : FN(n), FSites(sites), FWeights(static_cast<std::size_t>(sites) + 2, 0),
      FSumH(static_cast<std::size_t>(n), 0), FSumH2(FSumH),
      FSumR(static_cast<std::size_t>(2 * n - 1), 0), FSumR2(FSumR) {}

std::vector<std::int32_t>& TClockBootstrap::Resample(TRandomState& random) {
    // Entry 0 stays 0, and entries 1..S add up to S after the draws.
    std::fill(FWeights.begin(), FWeights.begin() + FSites + 1, 0);
    for (std::int32_t k = 0; k < FSites; ++k)
        ++FWeights[static_cast<std::size_t>(1 + RandomIndex(random, FSites))];
    return FWeights;
}

std::string TClockBootstrap::Status(std::int32_t r, std::int32_t reps) {
    return "Bootstrapping ML clock tree (" + std::to_string(r) + "/" + std::to_string(reps) + ")";
}

std::int32_t TClockBootstrap::Percent(std::int32_t r, std::int32_t reps) {
    return static_cast<std::int32_t>(static_cast<long double>(r) / reps * 100);
}

void TClockBootstrap::Add(const TMLTree& tree) {
    for (std::int32_t k = 0; k < FN - 1; ++k) {
        // Internal nodes follow the taxa: with 4 taxa, k = 0..2 reads nodes 4 to 6.
        const long double h = tree.Node[static_cast<std::size_t>(FN + k)]->height;
        FSumH[static_cast<std::size_t>(k)] += h;
        FSumH2[static_cast<std::size_t>(k)] += h * h;
    }
    for (std::size_t i = 0; i < FSumR.size(); ++i) {
        const long double v = tree.Node[i]->rate;
        FSumR[i] += v;
        FSumR2[i] += v * v;
    }
    ++FCount;
}

long double TClockBootstrap::HeightVariance(std::int32_t k) const {
    return Variance(FSumH[static_cast<std::size_t>(k)], FSumH2[static_cast<std::size_t>(k)],
                    FCount);
}

long double TClockBootstrap::RateVariance(std::int32_t i) const {
    return Variance(FSumR[static_cast<std::size_t>(i)], FSumR2[static_cast<std::size_t>(i)],
                    FCount);
}

} // namespace zelk
