// Trees of thousands of taxa, whose site likelihoods lie far below the
// extended range (ln L of a site below -11,400): the log likelihood against
// iqtree2 on the same data and fixed tree (tools/likelihood/
// make_large_tree_oracles.py, whose generator this file repeats), the sums
// at every node and branch, site rates and ancestral states against a
// reference that rescales every node's vector by its largest value, the same
// for two root clades whose partials peak in rate categories further apart
// than the extended range, and a branch-length fit and a clock-height fit
// that gain.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLClockHeightFit.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLProteinModels.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

// The generator's splitmix64.
struct TSplitMix64 {
    std::uint64_t State;
    std::uint64_t Next() {
        State += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = State;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

std::uint64_t Fnv1a(const std::string& bytes, std::uint64_t h = 0xCBF29CE484222325ULL) {
    for (const char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return h;
}

struct TLargeData {
    std::vector<std::string> Seqs;
    TTreeData Record{2, true, false, true};
    std::uint64_t Check = 0;
};

// The generator's data: taxa sequences of sites letters (of ACGT: "ACGT"[draw
// >> 62], as the generator; of another alphabet: draw % its size), then a
// balanced or caterpillar tree with lengths of 0.005 .. 0.050, nodes made
// children first.
TLargeData MakeLargeData(std::int32_t taxa, bool caterpillar, std::int32_t sites = 20,
                         const std::string& alphabet = "ACGT") {
    TSplitMix64 rng{static_cast<std::uint64_t>(taxa) * 2 + (caterpillar ? 1 : 0)};
    TLargeData d;
    d.Seqs.assign(static_cast<std::size_t>(taxa),
                  std::string(static_cast<std::size_t>(sites), ' '));
    for (std::string& seq : d.Seqs)
        for (char& c : seq)
            c = alphabet == "ACGT" ? alphabet[rng.Next() >> 62]
                                   : alphabet[rng.Next() % alphabet.size()];
    std::string all;
    for (const std::string& seq : d.Seqs)
        all += seq;
    d.Check = Fnv1a(all);
    d.Record = TTreeData(taxa, true, false, true);
    std::int32_t made = 0;
    auto join = [&](std::int32_t a, std::int32_t b) {
        d.Record.SetNode(made, TNodePair{a, b});
        for (const std::int32_t c : {a, b}) {
            const auto k = static_cast<std::int32_t>(5 + (rng.Next() >> 32) % 46);
            d.Record.SetBLen(c, k / 1000.0);
            d.Check = Fnv1a(std::to_string(k) + " ", d.Check);
        }
        return taxa + made++;
    };
    if (caterpillar) {
        std::int32_t top = join(0, 1);
        for (std::int32_t t = 2; t < taxa; ++t)
            top = join(top, t);
    } else {
        std::function<std::int32_t(std::int32_t, std::int32_t)> build = [&](std::int32_t lo,
                                                                            std::int32_t hi) {
            if (hi - lo == 1)
                return lo;
            const std::int32_t mid = lo + (hi - lo) / 2;
            const std::int32_t a = build(lo, mid);
            const std::int32_t b = build(mid, hi);
            return join(a, b);
        };
        build(0, taxa);
    }
    return d;
}

// ---- The iqtree2 table ----

struct TOracleCase {
    std::string name; // case of the fixture and model
    std::string fixture;
    bool gamma;
};
void PrintTo(const TOracleCase& c, std::ostream* os) {
    *os << c.name;
}

std::unique_ptr<TGammaRateVariationModel> OracleModel(const TLnLFixture& f, bool gamma,
                                                      const std::vector<std::string>& seqs) {
    if (!gamma) {
        auto jc = std::make_unique<TJCModel>(false, 1, 0.0L);
        jc->SetParamsFromSeqs(seqs);
        return jc;
    }
    const auto& r = f.values.at("gtr_AC_AG_AT_CG_CT_GT");
    const auto& q = f.values.at("freq_ACGT");
    auto gtr = std::make_unique<TGTRModel>(false, 4, 0.0L);
    gtr->SetParamsFromSeqs(seqs);
    gtr->SetFreqs(q[0], q[3], q[1], q[2]);
    gtr->SetRates(r[1], r[4], r[2], r[0], r[5], r[3]); // AG TC AT AC TG CG
    gtr->Rate = f.values.at("catrates");
    return gtr;
}

class LargeTreeOracle : public ::testing::TestWithParam<TOracleCase> {};

TEST_P(LargeTreeOracle, AgreesWithIqtreeOnAnyNumberOfThreads) {
    const TOracleCase& c = GetParam();
    const TLnLFixture& f = FixtureNamed("large_tree_oracles.txt", c.fixture);
    const auto taxa = static_cast<std::int32_t>(f.values.at("taxa")[0]);
    const TLargeData d = MakeLargeData(taxa, c.fixture.starts_with("caterpillar"));
    ASSERT_EQ(static_cast<long double>(d.Check), f.values.at("check")[0])
        << "not the generator's data";
    auto model = OracleModel(f, c.gamma, d.Seqs);
    const long double expected = f.values.at(c.gamma ? "lnl_iqtree_GTR_G4" : "lnl_iqtree_JC")[0];
    long double one = 0;
    for (const std::int32_t threads : {1, 4}) {
        TMLTree tree(d.Seqs, d.Record, *model, threads);
        tree.Initialize(false);
        EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / expected), 1.0, 1e-9)
            << threads << " threads: " << static_cast<double>(tree.LogLikelihood);
        if (threads == 1)
            one = tree.LogLikelihood;
        else
            EXPECT_EQ(tree.LogLikelihood, one);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Iqtree, LargeTreeOracle,
    ::testing::Values(TOracleCase{"Balanced6000JC", "balanced_6000", false},
                      TOracleCase{"Balanced6000GTRG4", "balanced_6000", true},
                      TOracleCase{"Balanced10000JC", "balanced_10000", false},
                      TOracleCase{"Balanced10000GTRG4", "balanced_10000", true},
                      TOracleCase{"Caterpillar6000JC", "caterpillar_6000", false},
                      TOracleCase{"Caterpillar6000GTRG4", "caterpillar_6000", true},
                      TOracleCase{"Caterpillar10000JC", "caterpillar_10000", false},
                      TOracleCase{"Caterpillar10000GTRG4", "caterpillar_10000", true}),
    [](const auto& info) { return info.param.name; });

// ---- A reference that rescales every node ----

// Per site and category, the pruning algorithm over the record with each
// node's vector divided by its largest value and the logs of the divisors
// added up (no powers of two, nothing shared with the engine but the model's
// matrices). Nodes are made children first, as MakeLargeData makes them.
class TScaledReference {
public:
    TScaledReference(const std::vector<std::string>& seqs, const TTreeData& tree,
                     TGammaRateVariationModel& model)
        : FModel(model), FN(tree.NoOfOTUs()), FQ(model.NoOfStates), FK(model.NoOfRates),
          FS(static_cast<std::int32_t>(seqs[0].size())) {
        const TNodePair top = tree.GetNode(FN - 2);
        FRootA = top.des1;
        FRootB = top.des2;
        const auto sites = static_cast<std::size_t>(FS) + 1;
        FLnCat.assign(sites, std::vector<long double>(static_cast<std::size_t>(FK)));
        FAnc.assign(sites, std::vector<long double>(static_cast<std::size_t>(FK * FQ)));
        FAncLn.assign(sites, std::vector<long double>(static_cast<std::size_t>(FK)));
        FCladeLn.assign(sites,
                        std::vector<std::array<long double, 2>>(static_cast<std::size_t>(FK)));
        const auto q = static_cast<std::size_t>(FQ);
        std::vector<TExtendedMatrix> P(static_cast<std::size_t>(2 * FN - 2), TExtendedMatrix(FQ));
        TExtendedMatrix joined(FQ);
        std::vector<std::vector<long double>> v(static_cast<std::size_t>(2 * FN - 1));
        std::vector<long double> ln(static_cast<std::size_t>(2 * FN - 1));
        for (std::int32_t k = 0; k < FK; ++k) {
            const long double factor = model.Rate[static_cast<std::size_t>(k)] / (1 - model.Invar);
            for (std::int32_t d = 0; d < 2 * FN - 2; ++d)
                model.ComputeProbMatrix(P[static_cast<std::size_t>(d)], tree.GetBLen(d) * factor);
            model.ComputeProbMatrix(joined, (tree.GetBLen(FRootA) + tree.GetBLen(FRootB)) * factor);
            for (std::int32_t s = 1; s <= FS; ++s) {
                for (std::int32_t i = 0; i < FN; ++i) {
                    v[static_cast<std::size_t>(i)] = ReferenceTipVector(
                        seqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(s - 1)], FQ);
                    ln[static_cast<std::size_t>(i)] = 0;
                }
                for (std::int32_t p = 0; p < FN - 1; ++p) {
                    const TNodePair pr = tree.GetNode(p);
                    std::vector<long double> out(q, 1.0L);
                    long double lnOut = 0;
                    for (const std::int32_t c : {pr.des1, pr.des2}) {
                        const auto& vc = v[static_cast<std::size_t>(c)];
                        for (std::size_t a = 0; a < q; ++a) {
                            long double sum = 0;
                            for (std::size_t b = 0; b < q; ++b)
                                sum += P[static_cast<std::size_t>(c)][a][b] * vc[b];
                            out[a] *= sum;
                        }
                        lnOut += ln[static_cast<std::size_t>(c)];
                    }
                    const long double top = *std::max_element(out.begin(), out.end());
                    for (long double& x : out)
                        x /= top;
                    v[static_cast<std::size_t>(FN + p)] = out;
                    ln[static_cast<std::size_t>(FN + p)] = lnOut + std::log(top);
                }
                long double sum = 0;
                for (std::size_t a = 0; a < q; ++a)
                    sum += model.GetFreq(static_cast<std::int32_t>(a)) *
                           v[static_cast<std::size_t>(2 * FN - 2)][a];
                FLnCat[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] =
                    ln[static_cast<std::size_t>(2 * FN - 2)] + std::log(sum);
                // The root's first child, seen with the root's two branches
                // joined: its children's product times the other side
                // through both branches.
                const auto& va = v[static_cast<std::size_t>(FRootA)];
                const auto& vb = v[static_cast<std::size_t>(FRootB)];
                for (std::size_t a = 0; a < q; ++a) {
                    long double through = 0;
                    for (std::size_t b = 0; b < q; ++b)
                        through += joined[a][b] * vb[b];
                    FAnc[static_cast<std::size_t>(s)][k * q + a] = va[a] * through;
                }
                FAncLn[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] =
                    ln[static_cast<std::size_t>(FRootA)] + ln[static_cast<std::size_t>(FRootB)];
                FCladeLn[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] = {
                    ln[static_cast<std::size_t>(FRootA)], ln[static_cast<std::size_t>(FRootB)]};
            }
        }
    }

    // The log likelihood: ln(share x sum of the categories (+ pi_u x I)) x
    // weight per site.
    long double LogLikelihood() const {
        long double total = 0;
        for (std::int32_t s = 1; s <= FS; ++s) {
            const std::int32_t w = FModel.Weight(s);
            if (w > 0)
                total += SiteLogLikelihood(s) * w;
        }
        return total;
    }

    // The posterior weight of each category and of the invariant class.
    std::vector<long double> CategoryProbs(std::int32_t s) const {
        std::vector<long double> ln(static_cast<std::size_t>(FK) + 1, -Inf);
        for (std::int32_t k = 0; k < FK; ++k)
            ln[static_cast<std::size_t>(k)] =
                std::log(Share()) + Cat(s)[static_cast<std::size_t>(k)];
        if (const long double inv = Invariant(s); inv > 0)
            ln[static_cast<std::size_t>(FK)] = std::log(inv);
        return Normalised(ln);
    }

    // The state probabilities at the root's first child.
    std::vector<long double> AncestralProbs(std::int32_t s) const {
        const auto& anc = FAnc[static_cast<std::size_t>(s)];
        const auto& lns = FAncLn[static_cast<std::size_t>(s)];
        const long double top = *std::max_element(lns.begin(), lns.end());
        std::vector<long double> ln(static_cast<std::size_t>(FQ));
        const std::int32_t u = ConstState(s);
        for (std::int32_t j = 0; j < FQ; ++j) {
            long double sum = 0;
            for (std::int32_t k = 0; k < FK; ++k)
                sum += std::exp(lns[static_cast<std::size_t>(k)] - top) *
                       anc[static_cast<std::size_t>(k * FQ + j)];
            long double l = std::log(Share() * FModel.GetFreq(j) * sum) + top;
            if (j == u && Invariant(s) > 0)
                l = LogSum(l, std::log(Invariant(s)));
            ln[static_cast<std::size_t>(j)] = l;
        }
        return Normalised(ln);
    }

private:
    static constexpr long double Inf = std::numeric_limits<long double>::infinity();
    static long double LogSum(long double a, long double b) {
        const long double m = std::max(a, b);
        return m + std::log(std::exp(a - m) + std::exp(b - m));
    }
    static std::vector<long double> Normalised(std::vector<long double> ln) {
        const long double top = *std::max_element(ln.begin(), ln.end());
        long double total = 0;
        for (long double& x : ln)
            total += (x = std::exp(x - top));
        for (long double& x : ln)
            x /= total;
        return ln;
    }
    const std::vector<long double>& Cat(std::int32_t s) const {
        return FLnCat[static_cast<std::size_t>(s)];
    }
    long double Share() const { return (1 - FModel.Invar) / FK; }
    std::int32_t ConstState(std::int32_t s) const {
        return FModel.UseInvar && FModel.NoOfConstSites > 0
                   ? FModel.ConstSiteState[static_cast<std::size_t>(s)]
                   : -1;
    }
    long double Invariant(std::int32_t s) const {
        const std::int32_t u = ConstState(s);
        return u >= 0 ? FModel.GetFreq(u) * FModel.Invar : 0;
    }

public:
    // How far apart, in natural logs, the categories of root child side
    // (0: the first) lie at site s: the largest value of the best category's
    // partial over that of the worst one.
    long double CladeCategorySpread(std::int32_t s, std::size_t side) const {
        long double lo = Inf, hi = -Inf;
        for (const auto& ln : FCladeLn[static_cast<std::size_t>(s)]) {
            lo = std::min(lo, ln[side]);
            hi = std::max(hi, ln[side]);
        }
        return hi - lo;
    }

    long double SiteLogLikelihood(std::int32_t s) const {
        const auto& cat = Cat(s);
        const long double top = *std::max_element(cat.begin(), cat.end());
        long double sum = 0;
        for (const long double l : cat)
            sum += std::exp(l - top);
        const long double variable = std::log(Share() * sum) + top;
        const long double inv = Invariant(s);
        return inv > 0 ? LogSum(variable, std::log(inv)) : variable;
    }

private:
    TGammaRateVariationModel& FModel;
    std::int32_t FN, FQ, FK, FS;
    std::int32_t FRootA = 0, FRootB = 0;
    std::vector<std::vector<long double>> FLnCat; // per site: ln L of each category
    std::vector<std::vector<long double>> FAnc;   // per site: K x Q at the root's first child
    std::vector<std::vector<long double>> FAncLn; // per site: their log scale per category
    // Per site and category: the log of the largest value of each root
    // child's partial.
    std::vector<std::vector<std::array<long double, 2>>> FCladeLn;
};

// ---- Every road on large trees ----

struct TRoadCase {
    const char* name;
    std::int32_t taxa;
    bool caterpillar;
    bool protein;
    std::int32_t rates;
    bool invar;
};
void PrintTo(const TRoadCase& c, std::ostream* os) {
    *os << c.name;
}

struct TRoadSetup {
    TLargeData Data;
    std::vector<std::int32_t> Weights; // the model reads them in place
    std::unique_ptr<TGammaRateVariationModel> Model;
    std::unique_ptr<TMLTree> Tree;
};

// The generator's data with four constant columns and site weights 0..3
// after the random ones, under JC, GTR or WAG with the case's categories.
TRoadSetup MakeRoadSetup(const TRoadCase& c) {
    TRoadSetup t;
    const std::string alphabet = c.protein ? "ARNDCQEGHILKMFPSTWYV" : "ACGT";
    t.Data = MakeLargeData(c.taxa, c.caterpillar, 16, alphabet);
    for (std::string& seq : t.Data.Seqs)
        seq += alphabet.substr(0, 4);
    if (c.protein)
        t.Model = std::make_unique<TWAGModel>(c.invar, false, c.rates, 0.0L);
    else if (c.rates > 1)
        t.Model = std::make_unique<TGTRModel>(c.invar, c.rates, 0.0L);
    else
        t.Model = std::make_unique<TJCModel>(c.invar, 1, 0.0L);
    t.Weights.assign(21, 1);
    for (std::size_t s = 1; s < t.Weights.size(); ++s)
        t.Weights[s] = static_cast<std::int32_t>(s % 4);
    t.Model->SiteWeight = t.Weights;
    t.Model->SetParamsFromSeqs(t.Data.Seqs);
    if (auto* gtr = dynamic_cast<TGTRModel*>(t.Model.get())) {
        gtr->SetFreqs(0.3L, 0.28L, 0.2L, 0.22L);
        gtr->SetRates(3.0L, 2.6L, 0.8L, 1.2L, 1.0L, 1.1L);
    }
    if (c.rates > 1) {
        t.Model->Gamma = 0.5L;
        t.Model->UpdateRates();
    }
    if (c.invar)
        t.Model->Invar = 0.2L;
    t.Tree = std::make_unique<TMLTree>(t.Data.Seqs, t.Data.Record, *t.Model, 4);
    t.Tree->Initialize(false);
    return t;
}

class LargeTreeRoads : public ::testing::TestWithParam<TRoadCase> {};

TEST_P(LargeTreeRoads, AgreeWithTheRescalingReference) {
    const TRoadCase& c = GetParam();
    TRoadSetup t = MakeRoadSetup(c);
    TMLTree& tree = *t.Tree;
    const TScaledReference ref(t.Data.Seqs, t.Data.Record, *t.Model);
    ASSERT_LT(ref.SiteLogLikelihood(1), -11400.0L) << "not beyond the extended range";
    const long double lnl = ref.LogLikelihood();
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / lnl), 1.0, 1e-13)
        << static_cast<double>(tree.LogLikelihood) << " vs " << static_cast<double>(lnl);
    // The sum at every node from its three sides, and a branch trial's sum
    // with one side changing (L1: the same products, so the same bits).
    tree.ComputeLUpAll();
    tree.UpdateSiteTerms();
    for (std::int32_t i = c.taxa; i < 2 * c.taxa - 1; i += 37) {
        TMLTreeNode& x = *tree.Node[static_cast<std::size_t>(i)];
        const long double node = tree.NodeLogLikelihood(x);
        ASSERT_NEAR(static_cast<double>(node / lnl), 1.0, 1e-13) << i;
        TBranchSum sum;
        tree.PrepareBranchSum(x, 1, sum);
        ASSERT_EQ(tree.BranchLogLikelihood(x, x.L1, sum), node) << i;
        if (x.anc == nullptr)
            continue;
        tree.PrepareBranchSum(x, 0, sum);
        ASSERT_NEAR(static_cast<double>(tree.BranchLogLikelihood(x, x.LUp, sum) / node), 1.0, 1e-15)
            << i;
    }
    // Site rates and the states at the root's first child, variable and
    // constant sites alike.
    const std::int32_t K = t.Model->NoOfRates;
    const std::int32_t Q = t.Model->NoOfStates;
    std::vector<long double> prob(static_cast<std::size_t>(K) + 1);
    std::vector<TAncStateRec> states(static_cast<std::size_t>(Q));
    for (std::int32_t s = 1; s <= tree.NoOfSites; ++s) {
        if (t.Model->Weight(s) == 0)
            continue;
        if (K > 1 || c.invar) {
            ASSERT_TRUE(tree.GetRateCategoryProbs(s, prob)) << s;
            const std::vector<long double> expected = ref.CategoryProbs(s);
            for (std::int32_t k = 0; k <= K; ++k)
                EXPECT_NEAR(static_cast<double>(prob[static_cast<std::size_t>(k)]),
                            static_cast<double>(expected[static_cast<std::size_t>(k)]), 1e-12)
                    << s << " " << k;
        }
        ASSERT_TRUE(tree.GetAncStateProbs(tree.Root->des1->index, s, states)) << s;
        const std::vector<long double> expected = ref.AncestralProbs(s);
        for (std::int32_t j = 0; j < Q; ++j)
            EXPECT_NEAR(states[static_cast<std::size_t>(j)].Prob,
                        static_cast<double>(expected[static_cast<std::size_t>(j)]), 1e-12)
                << s << " " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeTreeRoads,
    ::testing::Values(TRoadCase{"CaterpillarJCInvar", 6000, true, false, 1, true},
                      TRoadCase{"BalancedGTRG4Invar", 6000, false, false, 4, true},
                      TRoadCase{"BalancedWAGG4", 2500, false, true, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Clades that peak in different rate categories ----

// A balanced tree of taxa tips with lengths drawn from shortest .. 1.5 x
// shortest (nodes made children first), and sites sites: the first half random letters, the rest
// A in the root's first clade (the first half of the taxa) and random in the
// other. At those sites the first clade's partials peak in the slowest
// category and the second clade's in the fastest; under a model whose
// categories lie far apart, each clade's other categories are more than the
// extended range below its top, so a product of the two clades is
// representable only category by category.
TLargeData MakeSplitData(std::int32_t taxa, std::int32_t sites, double shortest) {
    TSplitMix64 rng{static_cast<std::uint64_t>(taxa) * 7 + 3};
    TLargeData d;
    d.Seqs.assign(static_cast<std::size_t>(taxa),
                  std::string(static_cast<std::size_t>(sites), ' '));
    for (std::int32_t i = 0; i < taxa; ++i)
        for (std::int32_t s = 0; s < sites; ++s)
            d.Seqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)] =
                2 * s >= sites && 2 * i < taxa ? 'A' : "ACGT"[rng.Next() >> 62];
    d.Record = TTreeData(taxa, true, false, true);
    std::int32_t made = 0;
    std::function<std::int32_t(std::int32_t, std::int32_t)> build = [&](std::int32_t lo,
                                                                        std::int32_t hi) {
        if (hi - lo == 1)
            return lo;
        const std::int32_t mid = lo + (hi - lo) / 2;
        const std::int32_t a = build(lo, mid);
        const std::int32_t b = build(mid, hi);
        d.Record.SetNode(made, TNodePair{a, b});
        for (const std::int32_t c : {a, b})
            d.Record.SetBLen(c, shortest *
                                    (1 + 0.5 * static_cast<double>(rng.Next() >> 11) * 0x1p-53));
        return taxa + made++;
    };
    build(0, taxa);
    return d;
}

struct TSplitCase {
    const char* name;
    std::int32_t taxa;
    double shortest;
    std::int32_t rates;
    long double gamma;
    long double freqA; // the rest in the proportions 0.28 : 0.18 : 0.22 (T, C, G)
};
void PrintTo(const TSplitCase& c, std::ostream* os) {
    *os << c.name;
}

class CladesInOtherCategories : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(CladesInOtherCategories, SumEverySiteAsEachCategoryAlone) {
    const TSplitCase& c = GetParam();
    const std::int32_t sites = 20;
    const TLargeData d = MakeSplitData(c.taxa, sites, c.shortest);
    THKYModel model(false, c.rates, c.gamma);
    model.SetParamsFromSeqs(d.Seqs);
    const long double rest = (1 - c.freqA) / 0.68L;
    model.SetFreqs(c.freqA, 0.28L * rest, 0.18L * rest, 0.22L * rest);
    model.SetKappa(3.7L);
    model.Gamma = c.gamma;
    model.UpdateRates();
    const TScaledReference ref(d.Seqs, d.Record, model);
    // At the split sites each clade's categories lie further apart than the
    // extended range (16,382 ln 2 = 11,355.5).
    for (const std::size_t side : {0U, 1U})
        ASSERT_GT(ref.CladeCategorySpread(sites, side), 12000.0L) << side;
    TMLTree tree(d.Seqs, d.Record, model, 4);
    tree.Initialize(false);
    const long double lnl = ref.LogLikelihood();
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / lnl), 1.0, 1e-13)
        << static_cast<double>(tree.LogLikelihood) << " vs " << static_cast<double>(lnl);
    // The sums at the nodes on the way to a tip of either clade, from their
    // three sides.
    tree.ComputeLUpAll();
    tree.UpdateSiteTerms();
    for (const std::int32_t tip : {0, c.taxa - 1})
        for (TMLTreeNode* x = tree.Node[static_cast<std::size_t>(tip)]->anc; x != nullptr;
             x = x->anc) {
            const long double node = tree.NodeLogLikelihood(*x);
            ASSERT_NEAR(static_cast<double>(node / lnl), 1.0, 1e-13) << x->index;
            TBranchSum sum;
            tree.PrepareBranchSum(*x, 1, sum);
            ASSERT_EQ(tree.BranchLogLikelihood(*x, x->L1, sum), node) << x->index;
            if (x->anc == nullptr)
                continue;
            tree.PrepareBranchSum(*x, 0, sum);
            ASSERT_NEAR(static_cast<double>(tree.BranchLogLikelihood(*x, x->LUp, sum) / node), 1.0,
                        1e-15)
                << x->index;
        }
    // The category weights at a split site, against each category's own.
    std::vector<long double> prob(static_cast<std::size_t>(c.rates) + 1);
    ASSERT_TRUE(tree.GetRateCategoryProbs(sites, prob));
    const std::vector<long double> expected = ref.CategoryProbs(sites);
    for (std::int32_t k = 0; k <= c.rates; ++k)
        EXPECT_NEAR(static_cast<double>(prob[static_cast<std::size_t>(k)]),
                    static_cast<double>(expected[static_cast<std::size_t>(k)]), 1e-12)
            << k;
    std::vector<TAncStateRec> states(4);
    ASSERT_TRUE(tree.GetAncStateProbs(tree.Root->des1->index, sites, states));
    const std::vector<long double> anc = ref.AncestralProbs(sites);
    for (std::size_t j = 0; j < 4; ++j)
        EXPECT_NEAR(states[j].Prob, static_cast<double>(anc[j]), 1e-12) << j;
}

INSTANTIATE_TEST_SUITE_P(Cases, CladesInOtherCategories,
                         ::testing::Values(TSplitCase{"Shape005", 6144, 1.0, 2, 0.05L, 0.005L},
                                           TSplitCase{"Shape003", 6144, 1.0, 2, 0.03L, 0.01L}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A fit ----

TEST(LargeTreeFit, BranchLengthsRiseAboveTheStartAndTheTreeSaysSo) {
    const TLargeData d = MakeLargeData(6000, false);
    TJCModel model(false, 1, 0.0L);
    model.SetParamsFromSeqs(d.Seqs);
    TMLTree tree(d.Seqs, d.Record, model, 4);
    tree.MaxIter = 2;
    tree.Initialize(false);
    const long double start = tree.LogLikelihood;
    tree.OptimizeBlens();
    EXPECT_GT(tree.LogLikelihood, start);
    // The value reached is the fitted tree's.
    TTreeData fitted = d.Record;
    ASSERT_TRUE(tree.GetTreeData(fitted));
    const long double ref = TScaledReference(d.Seqs, fitted, model).LogLikelihood();
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / ref), 1.0, 1e-12)
        << static_cast<double>(start) << " -> " << static_cast<double>(tree.LogLikelihood);
}

TEST(LargeTreeFit, ClockHeightsRiseAboveTheStartAndTheTreeSaysSo) {
    // A global clock from the heights the lengths imply, and the joint fit
    // of every height from there.
    const TLargeData d = MakeLargeData(6000, false);
    TJCModel model(false, 1, 0.0L);
    model.SetParamsFromSeqs(d.Seqs);
    TMLTree tree(d.Seqs, d.Record, model, 4);
    tree.Initialize(false);
    tree.MakeClockHeights({});
    tree.MergeClocks(true, 0.0L);
    tree.BlensFromHeights();
    tree.Initialize(false);
    const long double start = tree.LogLikelihood;
    const long double gain = TClockHeightFit(tree).Run(1e-4L, 3);
    EXPECT_GT(gain, 0.0L);
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood), static_cast<double>(start + gain), 1e-6);
    TTreeData fitted = d.Record;
    ASSERT_TRUE(tree.GetTreeData(fitted));
    const long double ref = TScaledReference(d.Seqs, fitted, model).LogLikelihood();
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / ref), 1.0, 1e-12)
        << static_cast<double>(start) << " -> " << static_cast<double>(tree.LogLikelihood);
}

} // namespace
} // namespace zelk::test
