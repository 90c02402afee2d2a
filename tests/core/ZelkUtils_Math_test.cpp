/*
 * Checks the numeric helpers: random streams, resampling, special functions, statistical tests,
 * sorting and matrices. Many random tests run two states from one seed, one through the function
 * under test and one through a simpler reference, and then draw once more from both to show that
 * they consumed the same amount. Numeric results are compared with fixed reference values or
 * closed forms, mostly through ExpectRelNear, while error cases go through RaisedMessage. Tests of
 * the functions without a state argument share one stream, so they seed it first.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <numeric>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/LargePageBlock.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Reference values below come from an independent implementation of the
// generator and from scipy / the C library's lgamma and erfc.

template <typename F> std::string RaisedMessage(F&& call) {
    try {
        call();
    } catch (const Exception& e) {
        // Checked here so that every message comparison also covers the help context.
        EXPECT_EQ(e.HelpContext(), 0);
        return e.Message();
    }
    // This text matches no expected message, so a call that raises nothing fails the caller's
    // comparison.
    return "<no exception>";
}

// The tolerance scales with the expected value: 0.04 at 3e-7 allows an error of 1.2e-8. An
// expected value of 0 would therefore demand exact equality.
void ExpectRelNear(double actual, double expected, double relTol) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * relTol) << "expected " << expected;
}

// ---- Random numbers ---------------------------------------------------------

TEST(Ran1, SeedGivesTheKnownStream) {
    TRandomState state;
    SetRandomSeed(state, 12345);
    EXPECT_EQ(GetRandomSeed(state), 12345);
    const double expected[] = {0.14444817251588843, 0.5430696868019425, 0.5110078163277242,
                               0.4379550479522605, 0.06016670651631779};
    for (const double e : expected)
        EXPECT_DOUBLE_EQ(Ran1(state), e);
    // The seed word becomes 1 once the generator is initialised.
    EXPECT_EQ(GetRandomSeed(state), 1);
}

TEST(Ran1, NegativeSeedIsTheSameAsPositive) {
    TRandomState a;
    TRandomState b;
    // The sign of the seed is dropped, so both states must give bit-identical draws.
    SetRandomSeed(a, -12345);
    SetRandomSeed(b, 12345);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Ran1(a), Ran1(b));
}

TEST(Ran1, ReseedingRestartsAndOtherSeedsDiffer) {
    TRandomState state;
    SetRandomSeed(state, 1);
    EXPECT_DOUBLE_EQ(Ran1(state), 0.3900425101203423);
    EXPECT_DOUBLE_EQ(Ran1(state), 0.17114841363267583);
    SetRandomSeed(state, 1);
    EXPECT_DOUBLE_EQ(Ran1(state), 0.3900425101203423);
}

TEST(Ran1, DrawsStayInsideTheOpenInterval) {
    TRandomState state;
    SetRandomSeed(state, 987654321);
    for (int i = 0; i < 100000; ++i) {
        const double r = Ran1(state);
        ASSERT_GT(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

TEST(Ran1, UnseededStateInitialisesItselfInsteadOfReturningZero) {
    TRandomState unseeded;
    TRandomState seededZero;
    SetRandomSeed(seededZero, 0);
    const double first = Ran1(unseeded);
    EXPECT_GT(first, 0.0);
    EXPECT_EQ(first, Ran1(seededZero));
}

TEST(Ran1, LargestSeedsDoNotOverflow) {
    TRandomState state;
    // The absolute value of the smallest 32-bit integer is 2147483648, one more than a 32-bit
    // integer can hold, so the seed word has to be wider than the seed argument.
    SetRandomSeed(state, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(GetRandomSeed(state), 2147483648LL);
    const double r = Ran1(state);
    EXPECT_GT(r, 0.0);
    EXPECT_LT(r, 1.0);
}

TEST(DrawUniforms, GivesTheRan1Stream) {
    // Batches of every kind of size, from a fresh seed, an unseeded state
    // and deep into the stream.
    for (const std::int32_t seed : {0, 1, 12345}) {
        TRandomState state, reference;
        // Seed 0 stands for two states that were never seeded, so the batch call itself has to
        // initialise its state.
        if (seed != 0) {
            SetRandomSeed(state, seed);
            SetRandomSeed(reference, seed);
        }
        std::vector<double> drawn;
        // The batches follow one another on the same state, so they start at different depths:
        // size 9 starts after 16 draws, size 127 after 41 and size 200000 after 1425.
        for (const std::size_t size : {0, 1, 7, 8, 9, 16, 127, 128, 129, 1000, 200000}) {
            // No draw can equal -1, so a slot the batch left unwritten fails the comparison.
            drawn.assign(size, -1.0);
            DrawUniforms(state, drawn);
            for (std::size_t k = 0; k < size; ++k)
                ASSERT_EQ(drawn[k], Ran1(reference)) << seed << " " << size << " " << k;
        }
        // One more draw from each state shows that the batches consumed exactly as many values as
        // they delivered.
        EXPECT_EQ(Ran1(state), Ran1(reference));
    }
}

TEST(RandomIndex, FollowsTheStream) {
    TRandomState state;
    SetRandomSeed(state, 12345);
    // From tools/core/make_index_stream.py, as below.
    const std::int32_t expected[] = {4, 1, 0, 2, 4};
    for (const std::int32_t e : expected)
        EXPECT_EQ(RandomIndex(state, 5), e);
}

TEST(RandomIndex, EmptyRangeIsRejectedInsteadOfLoopingForever) {
    TRandomState state;
    // No index lies in an empty range, so the call throws instead of returning a value.
    EXPECT_THROW(RandomIndex(state, 0), std::invalid_argument);
    std::vector<std::int32_t> none;
    DrawBootstrapCounts(state, none); // no sites: nothing to draw
}

TEST(ShuffleIndices, ExchangesEachPositionWithADrawnLaterOne) {
    for (const std::int32_t n : {0, 1, 2, 7, 100, 129, 300}) {
        TRandomState state, reference;
        SetRandomSeed(state, 987);
        SetRandomSeed(reference, 987);
        // The order starts as all -1, so the shuffle must write the positions 0 to n - 1 itself
        // rather than permute what it was given.
        std::vector<std::int32_t> order(static_cast<std::size_t>(n), -1);
        ShuffleIndices(state, order);
        std::vector<std::int32_t> expected(static_cast<std::size_t>(n));
        for (std::int32_t k = 0; k < n; ++k)
            expected[static_cast<std::size_t>(k)] = k;
        // Position k is exchanged with one of the n - k positions from k to the end. For n = 7 the
        // first draw is out of 7 and the last out of 1; that last draw can only give 0 but is
        // still made, which keeps the number of calls at n.
        for (std::int32_t k = 0; k < n; ++k)
            std::swap(expected[static_cast<std::size_t>(k)],
                      expected[static_cast<std::size_t>(k + RandomIndex(reference, n - k))]);
        EXPECT_EQ(order, expected) << n;
        // Exactly n draws were taken: both generators go on alike.
        EXPECT_EQ(Ran1(state), Ran1(reference)) << n;
        // An index draw can leave half a word for the next one, which a Ran1 draw need not reveal,
        // so an index is compared as well.
        EXPECT_EQ(RandomIndex(state, 1000000), RandomIndex(reference, 1000000)) << n;
    }
}

// The index streams against tools/core/make_index_stream.py, which computes
// them with an implementation of its own of the engine and of the mapping:
// words taken again, a high half left for the next call, the unseeded state,
// negative and the largest seeds.
TEST(IndexStreams, MatchAnIndependentImplementation) {
    std::ifstream in(std::string(ZELK_TEST_DATA_DIR) + "/core/index_stream.txt");
    std::int32_t cases = 0;
    for (std::string line; std::getline(in, line); ++cases) {
        // Each line holds a name, a seed and then groups of the form kind, n, a colon, the
        // expected values and a closing semicolon, all separated by blanks. The groups of one line
        // share one state, so whatever one call leaves behind affects the next.
        std::istringstream words(line);
        std::string name, seed;
        words >> name >> seed;
        SCOPED_TRACE(name);
        TRandomState state;
        // The word none leaves the state unseeded, which tests its own initialisation.
        if (seed != "none")
            SetRandomSeed(state, std::stoi(seed));
        for (std::string kind, colon; words >> kind;) {
            std::int32_t n = 0;
            words >> n >> colon;
            std::vector<std::int32_t> expected;
            for (std::string v; words >> v && v != ";";)
                expected.push_back(std::stoi(v));
            // For an index group n is the range and one value is drawn; for the other kinds n is
            // the length of the result.
            std::vector<std::int32_t> got(kind == "index" ? 1 : static_cast<std::size_t>(n));
            if (kind == "index")
                got[0] = RandomIndex(state, n);
            else if (kind == "counts")
                DrawBootstrapCounts(state, got);
            else
                ShuffleIndices(state, got);
            EXPECT_EQ(got, expected) << kind << " " << n;
        }
    }
    // If the data file cannot be opened the loop never runs and compares nothing, so the number of
    // lines read is checked too.
    EXPECT_EQ(cases, 9);
}

// An order too long for 32-bit positions, at 2^31 and past 2^32 (where a
// 32-bit count wraps to 3), is refused before a position is written. The
// spans lie in reserved address space that only its first page backs.
TEST(ShuffleIndices, AnOrderOf2To31PositionsOrMoreIsRefusedUntouched) {
    // Cut to 32 bits, the second size becomes 3, so a check made after narrowing would take it for
    // a short, valid order.
    constexpr std::size_t sizes[] = {std::size_t{1} << 31, (std::size_t{1} << 32) + 3};
    const std::size_t bytes = sizes[1] * sizeof(std::int32_t);
    void* const region =
        ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The pages after the first stay inaccessible, so a shuffle that did not refuse would fault
    // there instead of filling some 16 GiB.
    ASSERT_EQ(::mprotect(region, page, PROT_READ | PROT_WRITE), 0);
    auto* const first = static_cast<std::int32_t*>(region);
    for (const std::size_t size : sizes) {
        // The eight marks lie in the writable page and are renewed for each size, so even a write
        // to the first positions is noticed.
        std::fill(first, first + 8, -1);
        TRandomState state;
        SetRandomSeed(state, 5);
        EXPECT_THROW(ShuffleIndices(state, std::span<std::int32_t>(first, size)),
                     std::invalid_argument)
            << size;
        EXPECT_TRUE(std::all_of(first, first + 8, [](std::int32_t v) { return v == -1; })) << size;
    }
    ::munmap(region, bytes);
}

TEST(DrawBootstrapCounts, CountsAddUpToTheSiteCount) {
    TRandomState state;
    SetRandomSeed(state, 12345);
    // The counts start at 7 to show that the call overwrites them rather than adding to them.
    std::vector<std::int32_t> counts(5, 7);
    DrawBootstrapCounts(state, counts);
    // These are the draws 4, 1, 0, 2, 4 that RandomIndex gives for the same seed and range: sites
    // 0, 1 and 2 are hit once, site 3 never and site 4 twice.
    EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 1, 1, 0, 2}));
    std::vector<std::int32_t> big(1000);
    DrawBootstrapCounts(state, big);
    EXPECT_EQ(std::accumulate(big.begin(), big.end(), 0), 1000);
}

// Resamples of n sites, 2,000 of them from one seed. The mean of fixed
// per-site values over a resample has the standard deviation sd / sqrt(n)
// (sd over the sites, dividing by n); the sample's estimate of it lies within
// 5% (about three of its own standard errors). Replicates k = 1 .. 1,000
// apart draw independent sites: the correlation of their count vectors,
// averaged over the pairs (b, b + k) of the first replicates b, stays below
// 0.02 (such an average spreads by 1 / sqrt(n x bases), under 0.002).
struct TResampleCase {
    const char* Name;
    std::int32_t Sites;
};
// GoogleTest finds this by argument-dependent lookup and prints the name of a case instead of its
// raw bytes.
void PrintTo(const TResampleCase& c, std::ostream* os) {
    *os << c.Name;
}

// Each base replicate needs MaxLag replicates after it, so at most 2000 - 1000 = 1000 replicates
// can serve as bases.
constexpr std::int32_t Replicates = 2000, MaxLag = 1000;

// The statistics of the replicates, one after another.
class TResampleStats {
public:
    // The number of bases falls as n grows, which keeps n x Bases near 300000 and bounds both the
    // work and the noise of the averages. For n = 300 there are 1000 bases, for n = 64800 there
    // are 4, and for n = 1000000 the quotient 0 is raised to 1. LagSum has one extra entry so that
    // a lag can index it directly.
    explicit TResampleStats(std::int32_t n)
        : N(n), Bases(std::clamp(300000 / n, 1, Replicates - MaxLag)), LagSum(MaxLag + 1) {}

    // The value of site i: the leading 10 bits of (i + 1) / phi, spread
    // evenly over 0..1023.
    static std::int64_t Value(std::size_t i) {
        // The unsigned product wraps modulo 2^64 by design, and the shift by 54 leaves its top 10
        // bits. Site 0 gets 632, which is 0.618 x 1024 rounded down.
        return static_cast<std::int64_t>(((i + 1) * 0x9E3779B97F4A7C15ull) >> 54);
    }

    // The standard deviation of the sites' values (dividing by n).
    long double Spread() const {
        long double sum = 0, sumSq = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i) {
            sum += Value(i);
            sumSq += Value(i) * Value(i);
        }
        // This is the mean square minus the squared mean, written with sums. For the values 1 and
        // 3 it is (10 - 16 / 2) / 2 = 1.
        return std::sqrt((sumSq - sum * sum / N) / N);
    }

    // Takes in the next replicate: records its weighted sum, correlates it with the kept
    // replicates up to MaxLag before it, and keeps it if it is among the first Bases. The number
    // of sums stored so far gives its position, so calls must come in drawing order and must not
    // overlap.
    void Add(const std::vector<std::int32_t>& counts) {
        const auto r = static_cast<std::int32_t>(Weighted.size());
        const std::int32_t* const c = counts.data();
        // From position Bases + MaxLag on, no kept replicate is near enough to pair with, so the
        // squares are not needed.
        const bool paired = r < Bases + MaxLag;
        // The counts add up to N and so have mean 1, which makes the sum of (c - 1)^2 equal to the
        // sum of c^2 minus N. For the counts 1, 1, 1, 0, 2 that is 7 - 5 = 2. Starting at -N
        // avoids a subtraction for each site.
        std::int64_t weighted = 0, squares = -N;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            weighted += c[i] * Value(i);
            if (paired)
                squares += c[i] * c[i];
        }
        Weighted.push_back(weighted);
        // The range stops before r, so a replicate is never paired with itself and the lag r - b
        // is at least 1.
        for (std::int32_t b = std::max(0, r - MaxLag); b < std::min(r, Bases); ++b) {
            const std::int32_t* const o = Kept[static_cast<std::size_t>(b)].data();
            // As with the squares, starting at -N turns the sum of products into the sum of (c -
            // 1)(o - 1).
            std::int64_t dot = -N;
            for (std::size_t i = 0; i < counts.size(); ++i)
                dot += c[i] * o[i];
            // Dividing by the root of both sums of squares gives the correlation of the two count
            // vectors. If every count of a replicate were 1, this would be 0 / 0, and the
            // resulting NaN would stay in the sum for that lag.
            LagSum[static_cast<std::size_t>(r - b)] +=
                dot / std::sqrt(static_cast<long double>(squares) *
                                KeptSquares[static_cast<std::size_t>(b)]);
        }
        // Only the base replicates are stored, so at n = 1000000 a single count vector is kept
        // instead of 2000. Their squares are complete here because every r below Bases is also
        // paired.
        if (r < Bases) {
            Kept.push_back(counts);
            KeptSquares.push_back(squares);
        }
    }

    // The standard deviation of the resampled means.
    long double MeanSpread() const {
        long double mean = 0, devSq = 0;
        for (const long double w : Weighted)
            mean += w / static_cast<long double>(Weighted.size());
        for (const long double w : Weighted)
            devSq += (w - mean) * (w - mean);
        // The divisor is one less than the number of replicates because their mean is itself
        // estimated. The stored sums are n times the means, hence the final division by N.
        return std::sqrt(devSq / static_cast<long double>(Weighted.size() - 1)) / N;
    }

    // The mean correlation of the replicates k apart.
    double LagCorrelation(std::int32_t k) const {
        // Dividing by Bases is right only after all replicates were added: each lag from 1 to
        // MaxLag has then received one term from each base.
        return static_cast<double>(LagSum[static_cast<std::size_t>(k)] / Bases);
    }

private:
    std::int32_t N, Bases;
    std::vector<long double> Weighted;           // n x the resampled mean
    std::vector<std::vector<std::int32_t>> Kept; // the first replicates
    std::vector<std::int64_t> KeptSquares;       // their sums of (count - 1)^2
    // Indexed by lag; entry 0 stays unused.
    std::vector<long double> LagSum;
};

class BootstrapResamples : public ::testing::TestWithParam<TResampleCase> {};

TEST_P(BootstrapResamples, AreIndependentAndSpreadTheMeanAsTheyShould) {
    const std::int32_t n = GetParam().Sites;
    TResampleStats stats(n);
    TRandomState state;
    SetRandomSeed(state, 20250611);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(n)), next(counts.size());
    DrawBootstrapCounts(state, counts);
    // The first replicate is drawn before the loop, so pass r measures replicate r and draws the
    // one after it. The last pass only measures.
    for (std::int32_t r = 1; r <= Replicates; ++r) {
        // One replicate is measured while the next is drawn.
        std::future<void> measuring =
            std::async(std::launch::async, [&stats, &counts] { stats.Add(counts); });
        if (r < Replicates)
            DrawBootstrapCounts(state, next);
        // Waiting here before the swap keeps the measuring thread and the drawing thread on
        // different vectors and makes the calls of Add follow one another. It also rethrows
        // anything that Add threw.
        measuring.get();
        counts.swap(next);
    }
    EXPECT_NEAR(static_cast<double>(stats.MeanSpread() /
                                    (stats.Spread() / std::sqrt(static_cast<long double>(n)))),
                1.0, 0.05);
    std::int32_t failing = 0, first = 0;
    // Lags are visited from far to near, so first ends up as the smallest failing lag, which the
    // message reports.
    for (std::int32_t k = MaxLag; k >= 1; --k)
        if (!(std::fabs(stats.LagCorrelation(k)) < 0.02)) { // a number that is none fails too
            ++failing;
            first = k;
        }
    EXPECT_EQ(failing, 0) << "the nearest " << first
                          << " apart: " << (first > 0 ? stats.LagCorrelation(first) : 0.0);
}

// The sizes span the whole range of base counts, from 1000 at n = 300 down to 1. The names start
// with a letter and hold no punctuation because GoogleTest makes them part of the test name.
INSTANTIATE_TEST_SUITE_P(
    Sites, BootstrapResamples,
    ::testing::Values(TResampleCase{"n300", 300}, TResampleCase{"n3000", 3000},
                      TResampleCase{"n10000", 10000}, TResampleCase{"n64800", 64800},
                      TResampleCase{"n86400", 86400}, TResampleCase{"n129600", 129600},
                      TResampleCase{"n259200", 259200}, TResampleCase{"n300000", 300000},
                      TResampleCase{"n1000000", 1000000}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DefaultState, PlainFunctionsUseOneSharedStream) {
    SetRandomSeed(12345);
    EXPECT_EQ(GetRandomSeed(), 12345);
    // The shared stream starts with the same value as a separate state given this seed.
    EXPECT_DOUBLE_EQ(Ran1(), 0.14444817251588843);
    std::vector<std::int32_t> counts(4);
    DrawBootstrapCounts(counts);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 4);
}

// How the threads interleave is not fixed, so no particular value can be expected afterwards; the
// final draw only has to lie inside the open interval.
TEST(DefaultState, ConcurrentDrawsAreSafe) {
    SetRandomSeed(42);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([] {
            std::vector<std::int32_t> counts(50);
            for (int i = 0; i < 200; ++i)
                DrawBootstrapCounts(counts);
        });
    for (auto& w : workers)
        w.join();
    const double r = Ran1();
    EXPECT_GT(r, 0.0);
    EXPECT_LT(r, 1.0);
}

TEST(WorkerStates, SameSeedSameStreamOnEveryThread) {
    // Every call has a state of its own, so the threads share nothing and need no lock to
    // reproduce the reference stream.
    const auto draw = [](std::vector<double>& out) {
        TRandomState state;
        SetRandomSeed(state, 2024);
        for (auto& v : out)
            v = Ran1(state);
    };
    std::vector<double> a(500), b(500), reference(500);
    draw(reference);
    std::thread ta([&] { draw(a); });
    std::thread tb([&] { draw(b); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, reference);
    EXPECT_EQ(b, reference);
}

TEST(PoissonDeviate, MeansOfManyDrawsMatch) {
    TRandomState state;
    SetRandomSeed(state, 777);
    for (const double mean : {0.5, 4.0, 30.0}) {
        double sum = 0;
        const int draws = 20000;
        // The variance of a Poisson count equals its mean, which gives the bound below: for mean 4
        // it is 5 x sqrt(4 / 20000), about 0.07.
        for (int i = 0; i < draws; ++i) {
            const std::int32_t k = PoissonDeviate(state, mean);
            ASSERT_GE(k, 0);
            sum += k;
        }
        // Five standard errors of the sample mean.
        EXPECT_NEAR(sum / draws, mean, 5 * std::sqrt(mean / draws)) << "mean " << mean;
    }
}

// ---- Special functions ------------------------------------------------------

TEST(GammLn, MatchesLgamma) {
    // The bound is relative for large values but never below 2e-10, because lgamma(1) is 0 and a
    // purely relative bound would leave no room there.
    for (const double x : {0.5, 1.0, 3.7, 10.0, 101.0, 250.5})
        EXPECT_NEAR(GammLn(x), std::lgamma(x), 2e-10 * std::max(1.0, std::fabs(std::lgamma(x))))
            << x;
}

struct GammaQCase {
    double A, X, Q;
};

TEST(GammaQ, MatchesReferenceValues) {
    const GammaQCase cases[] = {{2, 0.5, 0.9097959895689501},    {2, 5, 0.04042768199451279},
                                {0.5, 0.1, 0.6547208460185768},  {5, 3, 0.8152632445237722},
                                {10, 20, 0.0049954123083075785}, {3.5, 3.5, 0.42887985755305486}};
    for (const auto& c : cases)
        ExpectRelNear(GammaQ(c.A, c.X), c.Q, 3e-7);
}

TEST(GammaQ, EdgeValues) {
    EXPECT_EQ(GammaQ(2, 0), 1.0);
    // Q(2, x) falls short of 1 by about x^2 / 2, here 1.25e-13. A double could show that
    // difference, yet exactly 1 is expected for so small an x.
    EXPECT_EQ(GammaQ(2, 5e-7), 1.0);
    // For a = 1 the function reduces to e^-x.
    EXPECT_NEAR(GammaQ(1, 1), std::exp(-1.0), 1e-7);
}

TEST(GammaSerAndCfn, ReturnLnGammaAndComplementaryValues) {
    double lnA = 0;
    // GammaSer returns the lower part P and GammaCfn the upper part Q, and both pass ln Gamma(a)
    // back through the first argument. Here Gamma(3) = 2.
    const double p = GammaSer(lnA, 3.0, 2.0);
    EXPECT_NEAR(lnA, std::log(2.0), 1e-12);
    double lnB = 0;
    const double q = GammaCfn(lnB, 3.0, 6.0);
    EXPECT_NEAR(lnB, std::log(2.0), 1e-12);
    // P(3, 2) = 1 - e^-2 (1 + 2 + 2); Q(3, 6) = e^-6 (1 + 6 + 18).
    ExpectRelNear(p, 1 - std::exp(-2.0) * 5, 3e-7);
    ExpectRelNear(q, std::exp(-6.0) * 25, 3e-7);
}

TEST(Factorials, TableAndLargeValues) {
    EXPECT_EQ(Factrl(0), 1.0);
    EXPECT_EQ(Factrl(5), 120.0);
    // 20! exceeds 2^53 but contains the factor 2^18, so a double holds it exactly and strict
    // equality is justified.
    EXPECT_EQ(Factrl(20), 2432902008176640000.0);
    ExpectRelNear(Factrl(40), std::tgamma(41.0), 1e-9);
    EXPECT_EQ(Factln(0), 0.0);
    EXPECT_EQ(Factln(1), 0.0);
    EXPECT_NEAR(Factln(10), std::log(3628800.0), 1e-9);
    // Factln(n) equals GammLn(n + 1) bit for bit at both 99 and 100.
    EXPECT_EQ(Factln(99), GammLn(100));
    EXPECT_EQ(Factln(100), GammLn(101));
}

TEST(Factorials, ConcurrentFirstUseIsSafe) {
    std::vector<std::thread> threads;
    std::vector<double> results(4);
    // Each thread writes only its own slot, so the threads share nothing but what the two
    // functions keep themselves.
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] { results[t] = Factln(50) + Factrl(30); });
    for (auto& th : threads)
        th.join();
    for (const double r : results)
        EXPECT_EQ(r, results[0]);
}

struct BetaCase {
    double A, B, X, I;
};

TEST(Betai, MatchesReferenceValues) {
    // The first value can be checked by hand: I(0.4; 2, 3) is the chance of at least 2 successes
    // in 4 trials, 0.3456 + 0.1536 + 0.0256 = 0.5248.
    const BetaCase cases[] = {{2, 3, 0.4, 0.5248},
                              {0.5, 0.5, 0.9, 0.7951672353008662},
                              {60, 0.5, 0.95, 0.013292852696159367},
                              {10, 4, 0.7, 0.42060564576099996},
                              {1, 1, 0.25, 0.25}};
    for (const auto& c : cases)
        ExpectRelNear(Betai(c.A, c.B, c.X), c.I, 3e-7);
    // The ends of the range give exactly 0 and 1, without rounding.
    EXPECT_EQ(Betai(2, 3, 0), 0.0);
    EXPECT_EQ(Betai(2, 3, 1), 1.0);
    // B(2, 3) = 1! x 2! / 4! = 1 / 12.
    ExpectRelNear(BetaFn(2, 3), 1.0 / 12, 1e-10);
}

// ---- Errors -----------------------------------------------------------------

struct ErrorCase {
    const char* Name;
    // Holding the call as a function lets the cases sit in a table and run later, inside
    // RaisedMessage.
    std::function<void()> Call;
    const char* Message;
};

TEST(NumericErrors, RaiseTheirMessagesWithoutHelpContext) {
    const TSingleList empty;
    double chi = 0;
    double lnG = 0;
    const std::vector<double> two = {1, 2};
    const std::vector<double> three = {1, 2, 3};
    const std::vector<double> withZero = {1, 0};
    TSingleList one;
    one.Add(1);
    TSingleList zero;
    zero.Add(0);
    // The lambdas capture the locals above by reference and run while those are still alive. The
    // cases without convergence put x close to a very large a, or at the centre of a very narrow
    // beta distribution, where the terms shrink too slowly for the iteration limit. The list form
    // of ChiSqTwoBins raises the same text as the vector form.
    const ErrorCase cases[] = {
        {"GammaSer x=0", [&] { GammaSer(lnG, 2, 0); }, "Error in GammaSer function"},
        {"GammaSer no convergence", [&] { GammaSer(lnG, 1e7, 1e7 - 10); },
         "Error in GammaSer function"},
        {"GammaCfn no convergence", [&] { GammaCfn(lnG, 1e7, 1e7 + 10); },
         "Error in GammaCfn function"},
        {"GammaQ x<0", [] { GammaQ(2, -1); }, "Error in GammaQ function"},
        {"GammaQ a=0", [] { GammaQ(0, 1); }, "Error in GammaQ function"},
        {"Factrl", [] { Factrl(-1); }, "Error in Factrl function"},
        {"Factln", [] { Factln(-1); }, "Error in Factln"},
        {"BetaCfn no convergence", [] { BetaCfn(1e9, 1e9, 0.5); }, "Error in BetaCfn function"},
        {"Betai x>1", [] { Betai(1, 1, 1.5); }, "Error in Betai function"},
        {"Betai x<0", [] { Betai(1, 1, -0.1); }, "Error in Betai function"},
        {"BinomialP", [] { BinomialP(1, 0, 0.5); }, "Zero trials in BinomialP function"},
        {"ChiSqObsExp lengths", [&] { ChiSqObsExp(two, three, chi); },
         "Error in ChiSqObsExp function"},
        {"ChiSqObsExp zero", [&] { ChiSqObsExp(two, withZero, chi); },
         "Expected value 0 in ChiSqObsExp function"},
        {"ChiSqObsExpForSingleList short", [&] { ChiSqObsExpForSingleList(one, empty, 1, chi); },
         "Error in ChiSqObsExpForSingleList function"},
        {"ChiSqObsExpForSingleList zero", [&] { ChiSqObsExpForSingleList(one, zero, 1, chi); },
         "Expected value is 0 in ChiSqObsExpForSingleList function"},
        {"ChiSqTwoBins lengths", [&] { ChiSqTwoBins(two, three, chi); },
         "Error in ChiSqTwoBins function"},
        {"ChiSqTwoBinsForSingleList lengths", [&] { ChiSqTwoBinsForSingleList(one, empty, chi); },
         "Error in ChiSqTwoBins function"},
        {"StatTableProb negative", [] { StatTableProb(-0.5); },
         "Calculation error - test statistic cannot be negative"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RaisedMessage(c.Call), c.Message) << c.Name;
}

// ---- Probabilities and tests ------------------------------------------------

TEST(TTestProb120, TwoTailedProbabilities) {
    // A statistic of 0 gives the constant MaxProbability, checked for exact equality.
    EXPECT_EQ(TTestProb120(0), MaxProbability);
    ExpectRelNear(TTestProb120(1.0), 0.3193227238644213, 3e-7);
    ExpectRelNear(TTestProb120(1.96), 0.05231367644582755, 3e-7);
    // The sign does not matter, since both tails are counted.
    ExpectRelNear(TTestProb120(-3.0), 0.0032839017202341615, 3e-7);
}

struct BinomialCase {
    // The count is a double because BinomialP also accepts values between whole counts.
    double K;
    std::int32_t N;
    double P, Tail;
};

TEST(BinomialP, UpperTails) {
    // Each tail is the chance of K or more successes: 1 of 5 at 0.3 gives 1 - 0.7^5 = 0.83193, and
    // 5 of 5 at 0.4 gives 0.4^5 = 0.01024. K = 0 yields MaxProbability and K above N yields 0; for
    // that last case the tolerance has a floor of 3e-10.
    const BinomialCase cases[] = {{3, 10, 0.2, 0.32220047360000015},
                                  {1, 5, 0.3, 0.83193},
                                  {5, 5, 0.4, 0.01024},
                                  {2, 2, 0.5, 0.25},
                                  {7, 20, 0.45, 0.8700662113986128},
                                  {1, 1, 0.3, 0.3},
                                  {0, 1, 0.3, MaxProbability},
                                  {0, 10, 0.3, MaxProbability},
                                  {11, 10, 0.3, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(BinomialP(c.K, c.N, c.P), c.Tail, 3e-7 * std::max(c.Tail, 1e-3))
            << c.K << " of " << c.N;
}

TEST(BinomialP, FractionalCountInterpolates) {
    const double at3 = BinomialP(3, 10, 0.2);
    const double at4 = BinomialP(4, 10, 0.2);
    // Between whole counts the tail is interpolated linearly, here a quarter of the way from 3 to
    // 4.
    EXPECT_NEAR(BinomialP(3.25, 10, 0.2), at3 - (at3 - at4) * 0.25, 1e-12);
    // A fraction as small as 0.00005 is dropped, so the result is exactly that of the whole count.
    EXPECT_EQ(BinomialP(3.00005, 10, 0.2), at3);
}

TEST(ChiSquare, ObservedAgainstExpected) {
    const std::vector<double> observed = {12, 8, 10, 10};
    const std::vector<double> expected = {10, 10, 10, 10};
    double chi = 0;
    const double p = ChiSqObsExp(observed, expected, chi);
    // Two entries differ from 10 by 2, which gives 4 / 10 + 4 / 10 = 0.8.
    EXPECT_DOUBLE_EQ(chi, 0.8);
    // Q(1.5, 0.4) is the chi-square tail at 0.8 with 3 degrees of freedom.
    ExpectRelNear(p, 0.8494670333918255, 3e-7);

    TSingleList o;
    TSingleList e;
    for (const double v : observed)
        o.Add(static_cast<float>(v));
    for (const double v : expected)
        e.Add(static_cast<float>(v));
    e.Add(99); // entries beyond n are not read
    double chiList = 0;
    // The counts are small whole numbers that a float holds exactly, so the list form must agree
    // to the last bit.
    EXPECT_EQ(ChiSqObsExpForSingleList(o, e, 4, chiList), p);
    EXPECT_EQ(chiList, chi);
}

TEST(ChiSquare, TwoBinsSkipsEmptyBinsAndReportsImpossibleTables) {
    const std::vector<double> a = {10, 0, 6, 4};
    const std::vector<double> b = {6, 0, 10, 4};
    double chi = 0;
    const double p = ChiSqTwoBins(a, b, chi);
    // Each bin adds (a - b)^2 / (a + b): 16 / 16 for the first, 16 / 16 for the third and 0 for
    // the last.
    EXPECT_DOUBLE_EQ(chi, 2.0);
    // df = 4 - 1 - 1 empty bin = 2: Q(1, 1) = e^-1.
    ExpectRelNear(p, std::exp(-1.0), 3e-7);

    const std::vector<double> none = {0, 0};
    // With no filled bin there is nothing to test; both the result and chi become -1, and no
    // exception is raised.
    EXPECT_EQ(ChiSqTwoBins(none, none, chi), -1);
    EXPECT_EQ(chi, -1);

    // One filled bin: df 0 is used as 1.
    const std::vector<double> x = {4, 0};
    const std::vector<double> y = {0, 0};
    // The filled bin gives chi = 16 / 4 = 4, and the expected value is the tail at 4 with one
    // degree of freedom.
    ExpectRelNear(ChiSqTwoBins(x, y, chi), 0.04550026389635842, 3e-7);

    TSingleList la;
    TSingleList lb;
    for (const double v : a)
        la.Add(static_cast<float>(v));
    for (const double v : b)
        lb.Add(static_cast<float>(v));
    EXPECT_EQ(ChiSqTwoBinsForSingleList(la, lb, chi), p);
}

struct FisherCase {
    std::int32_t X1, N1, X2, N2;
    double P;
};

TEST(FisherExactTest, OneTailedInTheObservedDirection) {
    // The first case is one table out of C(6, 3) = 20. In the last case the first group has the
    // lower share, so the tail runs downwards: (8 x 28 + 8) / 11440 = 0.02028.
    const FisherCase cases[] = {
        {3, 3, 0, 3, 0.05}, {5, 6, 1, 6, 0.04004329004329004}, {1, 8, 6, 8, 0.020279720279720283}};
    for (const auto& c : cases)
        EXPECT_NEAR(FisherExactTest(c.X1, c.N1, c.X2, c.N2), c.P, 1e-9) << c.X1 << "/" << c.N1;
}

TEST(NormalTable, RowsHoldRoundedPhi) {
    EXPECT_EQ(NormalTablePhi(0), 0.5);
    // Row numbers are hundredths of z, so row 100 stands for z = 1.
    EXPECT_EQ(NormalTablePhi(100), 0.8413);
    EXPECT_EQ(NormalTablePhi(200), 0.9772);
    EXPECT_EQ(NormalTablePhi(362), 0.9999);
    for (std::int32_t row = 0; row < NormalTableRows; ++row) {
        const double z = NormalTableZ(row);
        const double phi = 0.5 * std::erfc(-z / std::sqrt(2.0));
        // A table rounded to four decimals may be off by half a unit of the last one; the 1e-12
        // only allows for floating-point error.
        ASSERT_NEAR(NormalTablePhi(row), phi, 0.00005 + 1e-12) << "row " << row;
    }
}

struct TableProbCase {
    double Z, P;
};

TEST(StatTableProb, LooksUpTheRowAtOrBelowTheStatistic) {
    // In doubles 0.29 x 100 comes out just below 29, so plain truncation would pick row 28 with
    // 0.6103; the case expects row 29. By contrast 0.289 really belongs to row 28. Statistics
    // beyond the table, even infinity, give the same result as 3.62.
    const TableProbCase cases[] = {{0.0, 0.5},         {1.0, 1 - 0.8413},     {1.009, 1 - 0.8413},
                                   {0.29, 1 - 0.6141}, {0.289, 1 - 0.6103},   {3.62, 1 - 0.9999},
                                   {5.0, 1 - 0.9999},  {HUGE_VAL, 1 - 0.9999}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StatTableProb(c.Z), c.P) << c.Z;
    // NaN is passed through instead of raising the error for a negative statistic.
    EXPECT_TRUE(std::isnan(StatTableProb(std::nan(""))));
}

TEST(PercentDifference, FractionAndPercent) {
    double fraction = 0;
    double percent = 0;
    // The difference 2 divided by the mean 2 gives the fraction 1.
    PercentDifference(3, 1, fraction, percent);
    EXPECT_DOUBLE_EQ(fraction, 1.0);
    EXPECT_DOUBLE_EQ(percent, 100.0);
    // Two zeros would lead to 0 / 0; the result is defined as 0.
    PercentDifference(0, 0, fraction, percent);
    EXPECT_EQ(fraction, 0.0);
    EXPECT_EQ(percent, 0.0);
}

TEST(Statistics, SumsVarianceAndDeviation) {
    const std::vector<long double> values = {2, 4, 4, 4, 5, 5, 7, 9};
    long double sum = 0;
    long double sumSq = 0;
    SumAndSumSq(values, sum, sumSq);
    EXPECT_EQ(sum, 40.0L);
    EXPECT_EQ(sumSq, 232.0L);
    // This equals 232 - 40^2 / 8 = 32, and the variance divides it by n - 1 = 7.
    EXPECT_DOUBLE_EQ(SumSqDev(values), 32.0);
    EXPECT_DOUBLE_EQ(Variance(values), 32.0 / 7);
    EXPECT_DOUBLE_EQ(StdDev(values), std::sqrt(32.0 / 7));
    const std::vector<long double> single = {3};
    // One value leaves n - 1 = 0 as divisor, so the result is set to 0 rather than NaN.
    EXPECT_EQ(Variance(single), 0.0);
    EXPECT_EQ(StdDev(single), 0.0);
    EXPECT_EQ(SumSqDev(std::span<const long double>()), 0.0);
}

TEST(Bits, CountSetBits) {
    EXPECT_EQ(CountSetBits(0), 0);
    EXPECT_EQ(CountSetBits(1), 1);
    EXPECT_EQ(CountSetBits(0xFF00FF), 16);
    EXPECT_EQ(CountSetBits(std::numeric_limits<std::int64_t>::max()), 63);
}

TEST(QuickSortInts, SortsTheGivenRangeOnly) {
    std::vector<std::int32_t> v = {9, 5, 3, 8, 1, 3, 7, 0};
    // Both bounds are inclusive: the 9 at position 0 and the 0 at position 7 must stay where they
    // are.
    QuickSortInts(v, 1, 6);
    EXPECT_EQ(v, (std::vector<std::int32_t>{9, 1, 3, 3, 5, 7, 8, 0}));
    std::vector<std::int32_t> w(300);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<std::int32_t>((i * 7919) % 101);
    QuickSortInts(w, 0, static_cast<std::int32_t>(w.size()) - 1);
    EXPECT_TRUE(std::is_sorted(w.begin(), w.end()));
}

// ---- Matrices ---------------------------------------------------------------

// A full matrix whose element (r, c) is 10 r + c.
TSquareMatrix Numbered(std::int32_t n) {
    TSquareMatrix m = NewSquareMatrix(n);
    for (std::int32_t r = 0; r < n; ++r)
        for (std::int32_t c = 0; c < n; ++c)
            m[r][c] = 10 * r + c;
    return m;
}

TEST(Matrices, NewMatricesHaveTheirShape) {
    const TSquareMatrix full = NewSquareMatrix(3);
    EXPECT_EQ(full.Dim(), 3);
    for (std::int32_t r = 0; r < 3; ++r)
        for (const double v : full.Row(r))
            EXPECT_EQ(v, 0.0);
    // With false only the lower triangle is stored, so row r ends at the diagonal and has r + 1
    // elements.
    const TSquareMatrix lower = NewPointerMatrix(4, false);
    EXPECT_FALSE(lower.Full());
    for (std::int32_t r = 0; r < 4; ++r)
        EXPECT_EQ(lower.Row(r).size(), static_cast<std::size_t>(r + 1));
    EXPECT_EQ(NewPointerArray(5).size(), 5u);
}

// Full matrices of 4 MiB and more keep their rows in one block of fresh
// memory; on either side of that size a new matrix is all zeros, its rows
// are its own, and exchanging rows and moving the matrix keep them.
TEST(Matrices, LargeAndSmallMatricesBehaveAlike) {
    // 724 x 724 doubles take 4193408 bytes, just under 4 MiB, and 725 x 725 take 4205000, just
    // over it, so these sizes fall on both sides of the limit.
    for (const std::int32_t n : {3, 723, 724, 725, 1100}) {
        TSquareMatrix m = NewSquareMatrix(n);
        ASSERT_EQ(m.Dim(), n);
        bool zero = true;
        for (std::int32_t r = 0; r < n; ++r)
            for (const double v : m.Row(r))
                zero = zero && v == 0.0;
        EXPECT_TRUE(zero) << n;
        for (std::int32_t r = 0; r < n; ++r) {
            // Marking the first and last element of each row would reveal rows that overlap or
            // have the wrong length.
            m[r][0] = r;
            m[r][n - 1] = -r;
        }
        m.ExchangeRows(0, n - 1);
        // After the exchange row 0 holds what was written to row n - 1, and the other way round;
        // row 1 is untouched.
        EXPECT_EQ(m[0][0], n - 1) << n;
        EXPECT_EQ(m[n - 1][n - 1], 0) << n;
        EXPECT_EQ(m[1][n - 1], -1) << n;
        const TSquareMatrix moved = std::move(m);
        EXPECT_EQ(moved[0][n - 1], -(n - 1)) << n;
        EXPECT_EQ(moved[n / 2][0], n / 2) << n;
    }
    TSquareMatrix m = NewSquareMatrix(800);
    m[799][799] = 1;
    // Assigning a small matrix over a large one replaces one kind of row storage with the other;
    // nothing of the old contents may show through.
    m = NewSquareMatrix(2);
    EXPECT_EQ(m.Dim(), 2);
    EXPECT_EQ(m[1][1], 0.0);
}

TEST(LargePages, ZeroedBlocksAreZeroAndAligned) {
    // An empty block has no memory, and its start is null.
    const TZeroedBlock none(0);
    EXPECT_EQ(none.Start(), nullptr);
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, 2 * LargePageBytes - 1,
                                    2 * LargePageBytes, 5 * LargePageBytes + 17}) {
        TZeroedBlock block(bytes);
        ASSERT_NE(block.Start(), nullptr);
        EXPECT_TRUE(std::all_of(block.Start(), block.Start() + bytes, [](char c) {
            return c == 0;
        })) << bytes;
        // Alignment to a large page is required only from two large pages upwards; the size one
        // byte below that is tested just for its contents.
        if (bytes >= 2 * LargePageBytes) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Start()) % LargePageBytes, 0u)
                << bytes;
        }
        // Writing the very last byte shows that the block is usable to its full length, and the
        // value is then followed through the move.
        block.Start()[bytes - 1] = 7;
        TZeroedBlock other = std::move(block);
        // The move hands over the memory and leaves the source empty, so only one of the two owns
        // it.
        EXPECT_EQ(block.Start(), nullptr);
        EXPECT_EQ(other.Start()[bytes - 1], 7);
        // Move assignment replaces the block held so far, and the new one must be zero again.
        other = TZeroedBlock(16);
        EXPECT_EQ(other.Start()[15], 0);
    }
}

TEST(Matrices, CopyAllOrBelowTheDiagonal) {
    const TSquareMatrix source = Numbered(3);
    TSquareMatrix target = NewSquareMatrix(3);
    CopySquareMatrix(source, target, 3);
    EXPECT_EQ(target[2][1], 21);
    EXPECT_EQ(target[0][2], 2);

    TSquareMatrix lowerOnly = NewSquareMatrix(3);
    // The order of arguments differs from CopySquareMatrix: here the size comes first and the
    // target stands before the source. With false only elements strictly below the diagonal are
    // copied, so element (1, 1) stays 0.
    CopySquareMatrixD(3, lowerOnly, source, false);
    EXPECT_EQ(lowerOnly[2][0], 20);
    EXPECT_EQ(lowerOnly[1][1], 0);
    EXPECT_EQ(lowerOnly[0][1], 0);
}

TEST(Matrices, SwapRowAndColumnOfAFullMatrix) {
    TSquareMatrix m = Numbered(3);
    SwapMatrixRowCol(m, 3, 0, 2);
    // Element (r, c) is now the old (p r, p c) with p exchanging 0 and 2.
    const std::int32_t p[] = {2, 1, 0};
    for (std::int32_t r = 0; r < 3; ++r)
        for (std::int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(m[r][c], 10 * p[r] + p[c]) << r << "," << c;
}

TEST(Matrices, SwapInsideALowerTriangleMatchesTheFullSwap) {
    // Symmetric values d(r, c) = d(c, r), stored as a triangle and as a square.
    const std::int32_t n = 5;
    const auto d = [](std::int32_t r, std::int32_t c) {
        // Each pair of indices gets its own value, for example 401 for (4, 1) and (1, 4), so an
        // element moved to a wrong place cannot go unnoticed.
        return 100.0 * std::max(r, c) + std::min(r, c);
    };
    TSquareMatrix full = NewSquareMatrix(n);
    TSquareMatrix lower = NewPointerMatrix(n, false);
    for (std::int32_t r = 0; r < n; ++r)
        for (std::int32_t c = 0; c < n; ++c) {
            full[r][c] = d(r, c);
            if (c <= r)
                lower[r][c] = d(r, c);
        }
    // The pairs cover a larger index given first and an exchange of an index with itself. The
    // swaps add up on the same two matrices, so each comparison also depends on the earlier ones.
    for (const auto& [i, j] : {std::pair{1, 3}, std::pair{4, 0}, std::pair{2, 2}}) {
        SwapMatrixRowCol(full, n, i, j);
        SwapLowerTriangleRowCol(lower, n, i, j);
        for (std::int32_t r = 0; r < n; ++r)
            for (std::int32_t c = 0; c <= r; ++c)
                EXPECT_EQ(lower[r][c], full[r][c]) << i << "<->" << j << " at " << r << "," << c;
    }
}

TEST(Matrices, SqrtEntriesTurnVariancesIntoErrors) {
    TSquareMatrix m = NewSquareMatrix(3);
    m[0][0] = 4;
    m[1][0] = 9;
    m[2][0] = -4;
    m[2][1] = 0;
    m[0][1] = 16; // above the diagonal: only touched when full
    TSquareMatrix full = NewSquareMatrix(3);
    // The copy is taken first because the call below changes the matrix in place.
    CopySquareMatrix(m, full, 3);
    SqrtMatrixEntries(m, 3, false);
    // Diagonal entries become -1 whatever they held: the 4 here is not turned into 2.
    EXPECT_EQ(m[0][0], -1);
    EXPECT_EQ(m[1][1], -1);
    EXPECT_EQ(m[1][0], 3);
    // Negative and zero entries are kept as they are; only positive ones are replaced by their
    // roots.
    EXPECT_EQ(m[2][0], -4);
    EXPECT_EQ(m[2][1], 0);
    EXPECT_EQ(m[0][1], 16);
    SqrtMatrixEntries(full, 3, true);
    EXPECT_EQ(full[0][1], 4);
    EXPECT_EQ(full[0][0], -1);

    std::vector<double> values = {4, -1, 0, 2.25};
    SqrtArrayEntries(values);
    // The array form follows the same rule, so -1 and 0 survive; it has no diagonal to mark.
    EXPECT_EQ(values, (std::vector<double>{2, -1, 0, 1.5}));
}

} // namespace

} // namespace zelk
