// Fits of branch lengths and model parameters on fixed topologies reach the
// log likelihood of iqtree2 on the same data (tools/likelihood/
// make_fit_oracles.R: 60 x 3,000 and 100 x 5,000 sites, close and divergent
// trees, invariant sites and gaps), from the models' own starting values and
// from deliberately poor ones.
#include <gtest/gtest.h>

#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

// The values index the name table in StartName, so a new start needs its name at the same position
// there.
enum class TStart { Default, Kappa05, Kappa20, RatesOne, Alpha5 };

struct TFitCase {
    std::string Set;
    std::string Model;
    TStart Start;
};

const char* StartName(TStart s) {
    static const char* names[] = {"default", "kappa05", "kappa20", "rates1", "alpha5"};
    return names[static_cast<int>(s)];
}

void PrintTo(const TFitCase& c, std::ostream* os) {
    *os << c.Set << " " << c.Model << " " << StartName(c.Start);
}

const TLnLFixture& Set(const std::string& name) {
    return FixtureNamed("fit_oracles.txt", name);
}

// The start of the name picks the model and the suffixes its options: "TN93+G4+I" gives TN93 with
// four rate categories and invariant sites. Without "+G4" there is one category. A name that
// matches no prefix becomes GTR, so a misspelt one is not noticed here.
std::unique_ptr<TGammaRateVariationModel> MakeModel(const std::string& name) {
    const bool g = name.find("+G4") != std::string::npos;
    const bool i = name.find("+I") != std::string::npos;
    const std::int32_t k = g ? 4 : 1;
    if (name.rfind("JC", 0) == 0)
        return std::make_unique<TJCModel>(i, k, 0.0L);
    if (name.rfind("K2", 0) == 0)
        return std::make_unique<TK2Model>(i, k, 0.0L);
    if (name.rfind("HKY", 0) == 0)
        return std::make_unique<THKYModel>(i, k, 0.0L);
    if (name.rfind("TN93", 0) == 0)
        return std::make_unique<TTN93Model>(i, k, 0.0L);
    return std::make_unique<TGTRModel>(i, k, 0.0L);
}

void ApplyStart(TGammaRateVariationModel& m, TStart start) {
    // Holds 20 for every start but Kappa05; only the two kappa cases read it.
    const long double kappa = start == TStart::Kappa05 ? 0.5L : 20.0L;
    switch (start) {
    case TStart::Default:
        break;
    case TStart::Kappa05:
    case TStart::Kappa20:
        // A model without a kappa passes through both casts unchanged, so a kappa start on it
        // would quietly test the default. The reference cast for RatesOne throws instead.
        if (auto* hky = dynamic_cast<THKYModel*>(&m))
            hky->SetKappa(kappa);
        if (auto* tn = dynamic_cast<TTN93Model*>(&m))
            tn->SetKappas(kappa, kappa);
        break;
    case TStart::RatesOne:
        dynamic_cast<TGTRModel&>(m).SetRates(1, 1, 1, 1, 1, 1);
        break;
    case TStart::Alpha5:
        // The start that Initialize restores too.
        m.Gamma = m.InitialGamma = 5.0L;
        // Gamma was assigned directly, so the category rates still belong to the old shape until
        // this call.
        m.UpdateRates();
        break;
    }
}

class FitReachesIqtree : public ::testing::TestWithParam<TFitCase> {};

TEST_P(FitReachesIqtree, FromTheStartGiven) {
    const TFitCase& c = GetParam();
    const TLnLFixture& set = Set(c.Set);
    auto model = MakeModel(c.Model);
    model->SetParamsFromSeqs(set.seqs);
    // Applied after the parameters are taken from the sequences, so that those estimates do not
    // replace the chosen start.
    ApplyStart(*model, c.Start);
    const TTreeData rec = set.Record();
    TMLTree tree(set.seqs, rec, *model);
    tree.NoOfThreads = 4;
    ASSERT_TRUE(tree.Optimize({}, ""));
    const double lnl = static_cast<double>(tree.LogLikelihood);
    // The stored value is looked up by the full model name, as in "lnl_iqtree_HKY+G4". The check
    // is one-sided: against -10000 a fit passes from -10000.01 upwards.
    const double iq = static_cast<double>(set.values.at("lnl_iqtree_" + c.Model)[0]);
    // Equal within 1e-6 (relative) or better.
    EXPECT_GE(lnl, iq - 1e-6 * std::fabs(iq)) << lnl << " against " << iq;
    // Computes the value afresh from the final lengths and parameters, which shows that the stored
    // one belongs to them and not to an earlier step.
    EXPECT_NEAR(static_cast<double>(tree.ComputeLogLikelihood()), lnl, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Oracle, FitReachesIqtree,
                         ::testing::Values(TFitCase{"close60", "HKY+G4", TStart::Default},
                                           TFitCase{"close60", "HKY+G4", TStart::Kappa20},
                                           TFitCase{"close60", "GTR+G4", TStart::RatesOne},
                                           TFitCase{"close60", "JC+G4", TStart::Alpha5},
                                           TFitCase{"divergent60", "TN93+G4+I", TStart::Kappa20},
                                           TFitCase{"divergent60", "GTR+G4+I", TStart::Alpha5},
                                           TFitCase{"gapped60", "TN93+G4", TStart::Kappa05},
                                           TFitCase{"gapped60", "GTR+G4", TStart::Default},
                                           TFitCase{"wide100", "GTR+G4", TStart::RatesOne}),
                         [](const auto& info) {
                             // A plus sign is not allowed in a gtest name, so the joined text goes
                             // through TestNameOf.
                             return TestNameOf(info.param.Set + "_" + info.param.Model + "_" +
                                               StartName(info.param.Start));
                         });

} // namespace
} // namespace zelk::test
