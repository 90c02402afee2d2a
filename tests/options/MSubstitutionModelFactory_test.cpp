// The substitution model of a likelihood analysis from its distance options:
// the class, the data frequencies, the rate categories and invariant sites,
// the status row, and the frequencies taken from the example data.
#include "options/MSubstitutionModelFactory.h"

#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>
#include <typeindex>

#include <gtest/gtest.h>

#include "core/MRuntimeProgressDlg.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLProteinModels.h"
#include "options/MAnalysisInfo.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/ThreadTestSupport.h"

namespace zelk {
namespace {

// Four rows of 11 sites. The length matters: the model-test case further down expects NoOfSites to
// be 11, so a change here must be matched there. The equal row lengths matter too, since rows of
// unequal length make the factory throw.
const std::vector<std::string> NucRows = {"ACGTACGTAAC", "ACGTACGTAAT", "ACTTACGAAAC",
                                          "GCGTACGTTAC"};
const std::vector<std::string> ProtRows = {"ARNDCQEGHI", "ARNDCQEGHL", "ARNECQEGHI"};

struct TFactoryCase {
    const char* Name;
    TDistType Model;
    bool Amino;
    // A type_index rather than a type_info, because type_info can't be copied into a parameter
    // struct. It compares equal when two objects have the same dynamic type.
    std::type_index Class;
    bool UsesDataFreqs; // proteins only
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TFactoryCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TFactoryCase& c, std::ostream* out) {
    *out << c.Name;
}

// An analysis of the rows with a pack of the data kind and the model.
std::unique_ptr<TAnalysisInfo> AnalysisOf(TDistType model, bool amino) {
    auto analysis = std::make_unique<TAnalysisInfo>();
    analysis->MyDistPack = std::make_unique<TDistPack>();
    analysis->MyDistPack->AddType(amino ? gdAmino : gdOneNuc);
    // With gdNone the pack holds the data kind alone, which is how the ModelFactoryChoice tests
    // reach the path where no model is named.
    if (model != gdNone)
        analysis->MyDistPack->AddType(model);
    analysis->MyTreePack = std::make_unique<TTreePack>();
    analysis->MySeqStrings = amino ? ProtRows : NucRows;
    analysis->MyNumThreadsToUse = 3;
    return analysis;
}

class ModelFactory : public ::testing::TestWithParam<TFactoryCase> {};

TEST_P(ModelFactory, CreatesTheClassThePackNames) {
    const TFactoryCase& c = GetParam();
    auto analysis = AnalysisOf(c.Model, c.Amino);
    auto model = CreateSubstitutionModel(*analysis, false);
    // ASSERT, not EXPECT: the lines below dereference the pointer, so a null model has to end the
    // test here.
    ASSERT_NE(model, nullptr);
    // typeid needs the object, not the pointer, to give the dynamic class. Through this reference
    // to a polymorphic model it yields, for example, THKYModel rather than the base type.
    const auto& made = *model;
    EXPECT_EQ(std::type_index(typeid(made)), c.Class);
    EXPECT_EQ(model->NoOfThreads, 3);
    EXPECT_EQ(model->NoOfRates, 1);
    // The factory also writes the category count back into the analysis, so its argument is an
    // output as well as an input. A pack without a gamma setting must give 1 in both places.
    EXPECT_EQ(analysis->MyNoOfGammaCat, 1);
    EXPECT_FALSE(model->UseInvar);
    EXPECT_EQ(model->NoOfStates, c.Amino ? 20 : 4);
    if (c.Amino) {
        // The cast is to a reference, so a protein model that isn't a TProteinMatrixModel throws
        // std::bad_cast and fails the test instead of yielding a null pointer.
        EXPECT_EQ(dynamic_cast<TProteinMatrixModel&>(*model).UseFreq, c.UsesDataFreqs);
    }
}

// The protein models come in pairs that share a class and differ only in the last flag: Poisson
// and EqualInput both expect TPoissonModel, JTT and JTTF both TJTTModel. The class check can't
// tell such a pair apart, so UsesDataFreqs does. For nucleotide rows the flag is not read.
INSTANTIATE_TEST_SUITE_P(
    Packs, ModelFactory,
    ::testing::Values(TFactoryCase{"JC", gdJukesCantor, false, typeid(TJCModel), false},
                      TFactoryCase{"K2", gdKimura2para, false, typeid(TK2Model), false},
                      TFactoryCase{"T3", gdTamura, false, typeid(TT3Model), false},
                      TFactoryCase{"HKY", gdHKY, false, typeid(THKYModel), false},
                      TFactoryCase{"GTR", gdREV, false, typeid(TGTRModel), false},
                      TFactoryCase{"TN93", gdTamuraNei, false, typeid(TTN93Model), false},
                      TFactoryCase{"Poisson", gdPoisson, true, typeid(TPoissonModel), false},
                      TFactoryCase{"EqualInput", gdEqualInput, true, typeid(TPoissonModel), true},
                      TFactoryCase{"JTT", gdJones, true, typeid(TJTTModel), false},
                      TFactoryCase{"JTTF", gdJonesPi, true, typeid(TJTTModel), true},
                      TFactoryCase{"Dayhoff", gdDayhoff, true, typeid(TDayhoffModel), false},
                      TFactoryCase{"DayhoffF", gdDayhoffPi, true, typeid(TDayhoffModel), true},
                      TFactoryCase{"mtREV", gdMtRev24, true, typeid(TmtREV24Model), false},
                      TFactoryCase{"mtREVF", gdMtRev24Pi, true, typeid(TmtREV24Model), true},
                      TFactoryCase{"cpREV", gdCpRev, true, typeid(TcpREVModel), false},
                      TFactoryCase{"cpREVF", gdCpRevPi, true, typeid(TcpREVModel), true},
                      TFactoryCase{"rtREV", gdRtRev, true, typeid(TrtREVModel), false},
                      TFactoryCase{"rtREVF", gdRtRevPi, true, typeid(TrtREVModel), true},
                      TFactoryCase{"WAG", gdWAG, true, typeid(TWAGModel), false},
                      TFactoryCase{"WAGF", gdWAGPi, true, typeid(TWAGModel), true},
                      TFactoryCase{"LG", gdLG, true, typeid(TLGModel), false},
                      TFactoryCase{"LGF", gdLGPi, true, typeid(TLGModel), true}));

struct TRatesCase {
    const char* Rates; // the "Rates among Sites" row
    std::int32_t Categories;
    // Differs from Categories when the rates are not gamma distributed: the category setting is
    // then ignored and a single rate remains.
    std::int32_t ExpectedCategories;
    bool Invar;
};

void PrintTo(const TRatesCase& c, std::ostream* out) {
    *out << c.Rates << "/" << c.Categories;
}

class ModelRates : public ::testing::TestWithParam<TRatesCase> {};

TEST_P(ModelRates, GammaCategoriesAndInvariantSitesComeFromThePack) {
    const TRatesCase& c = GetParam();
    auto analysis = std::make_unique<TAnalysisInfo>();
    analysis->MyDistPack = std::make_unique<TDistPack>();
    analysis->MyDistPack->SetupFromSettings(
        dtdoMLTree,
        std::vector<std::string>{"Substitutions Type=Nucleotide",
                                 std::string("Rates among Sites=") + c.Rates,
                                 "Gamma Parameter=Not Applicable",
                                 "No of Discrete Gamma Categories=" + std::to_string(c.Categories)},
        false);
    // The settings rows above name the data kind and the rates but no model, so HKY is added
    // separately.
    analysis->MyDistPack->AddType(gdHKY);
    analysis->MySeqStrings = NucRows;
    auto model = CreateSubstitutionModel(*analysis, false);
    EXPECT_EQ(analysis->MyNoOfGammaCat, c.ExpectedCategories);
    EXPECT_EQ(model->NoOfRates, c.ExpectedCategories);
    EXPECT_EQ(model->UseInvar, c.Invar);
}

INSTANTIATE_TEST_SUITE_P(
    Packs, ModelRates,
    ::testing::Values(TRatesCase{"Gamma Distributed (G)", 4, 4, false},
                      TRatesCase{"Gamma Distributed With Invariant Sites (G+I)", 5, 5, true},
                      TRatesCase{"Has Invariant Sites (I)", 4, 1, true},
                      TRatesCase{"Uniform Rates", 4, 1, false}));

TEST(ModelFactoryChoice, AModelTestWithoutAModelGetsTamuraNeiOrJTT) {
    for (bool amino : {false, true}) {
        auto analysis = AnalysisOf(gdNone, amino);
        // This entry is the only difference in setup from a call that must fail: without it, a
        // pack with no model makes the factory throw, as the next test shows.
        analysis->MyTreePack->AddTreeType(ttModelTest);
        auto model = CreateSubstitutionModel(*analysis, false);
        const auto& made = *model;
        if (amino) {
            EXPECT_EQ(std::type_index(typeid(made)), std::type_index(typeid(TJTTModel)));
            EXPECT_FALSE(dynamic_cast<TProteinMatrixModel&>(*model).UseFreq);
        } else {
            EXPECT_EQ(std::type_index(typeid(made)), std::type_index(typeid(TTN93Model)));
            EXPECT_EQ(model->NoOfSites, 11);
        }
    }
}

TEST(ModelFactoryChoice, NoApplicableModelIsAProgrammingBug) {
    auto analysis = AnalysisOf(gdNone, false);
    analysis->MyNoOfGammaCat = 7;
    // A try block instead of EXPECT_THROW, since the message and the help context of the caught
    // exception are checked too. FAIL is reached only if the factory returns normally.
    try {
        CreateSubstitutionModel(*analysis, false);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Programming bug, as no applicable model is transmitted");
        EXPECT_EQ(e.HelpContext(), 0); // raised silently, without a help context
    }
}

TEST(ModelFactoryChoice, BadSequencesReachTheCallerAndLeaveNothingBehind) {
    // Rows of different lengths: the model's own error, and the half-made
    // model is freed (the sanitizer build checks for leaks).
    auto analysis = AnalysisOf(gdLGPi, true);
    analysis->MySeqStrings = {"ARND", "ARN"};
    EXPECT_THROW(CreateSubstitutionModel(*analysis, true), Exception);
}

TEST(ModelFactoryStatus, OnAWorkerTheStatusRowIsSetThroughTheDispatcher) {
    zelk::testing::TCountingDispatcher dispatcher;
    std::thread::id gui = std::this_thread::get_id();
    std::thread::id ranOn;
    // Records the thread on which the dispatched call runs, for the comparison after the loop.
    dispatcher.OnCall = [&ranOn](int) { ranOn = std::this_thread::get_id(); };
    for (bool showStatus : {false, true}) {
        TRuntimeProgress progress;
        auto analysis = AnalysisOf(gdHKY, false);
        analysis->SetProgress(&progress);
        // The dispatcher outlives both passes, so its counter is reset to make the expected 0 or 1
        // apply to one pass.
        dispatcher.Calls = 0;
        std::thread worker([&] { CreateSubstitutionModel(*analysis, showStatus); });
        // Joining first makes the worker's writes to the status rows and to ranOn visible here, so
        // they can be read without a lock.
        worker.join();
        const auto& rows = progress.StatusRows();
        const bool shown = std::any_of(rows.begin(), rows.end(), [](const auto& row) {
            return row.first == "Status" && row.second == "Setting model parameters";
        });
        EXPECT_EQ(shown, showStatus);
        EXPECT_EQ(dispatcher.Calls.load(), showStatus ? 1 : 0);
        // The analysis holds the address of a progress object local to this pass, so it is
        // detached before the two are destroyed.
        analysis->SetProgress(nullptr);
    }
    EXPECT_NE(ranOn, gui); // the counting dispatcher runs the call where it is made
}

// The examples' frequencies against the R reference (states the data shows,
// relative to their sum: the models give an unseen state a count of one).
std::vector<double> OracleFreqs(const std::string& kind) {
    std::ifstream in(LaunchDataPath("oracle_basefreq.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name != kind)
            continue;
        std::vector<double> values;
        for (double v; fields >> v;)
            values.push_back(v);
        return values;
    }
    return {};
}

TEST(ModelFactoryExamples, HKYAndLGFFrequenciesAreThoseOfTheData) {
    struct TExample {
        const char* File;
        const char* Kind;
        TDistType Model;
        bool Amino;
        std::vector<std::size_t> RToModel; // R's state order into the model's
    };
    // RToModel[r] is the model's index for R's state r. For nucleotides, R's C (1) maps to 2, G
    // (2) to 3 and T (3) to 1. The protein orders agree, so that map is the identity.
    const std::vector<TExample> examples = {
        {"examples/nuc", "nuc", gdHKY, false, {0, 2, 3, 1}}, // R: A C G T; model: A T C G
        {"examples/prot", "prot", gdLGPi, true, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}};
    for (const TExample& example : examples) {
        SCOPED_TRACE(example.Kind);
        auto analysis = AnalysisOf(example.Model, example.Amino);
        analysis->MySeqStrings = ReadExampleFasta(example.File, false).Rows;
        auto model = CreateSubstitutionModel(*analysis, false);
        const std::vector<double> oracle = OracleFreqs(example.Kind);
        // Must stop the test on a mismatch, because the loops below index RToModel by positions in
        // oracle.
        ASSERT_EQ(oracle.size(), example.RToModel.size());
        // Sums the model's frequencies over the states the data shows, to undo the share given to
        // unseen ones. With counts 5, 3, 2 and 0 the model would use 5/11, 3/11, 2/11 and 1/11;
        // seen is then 10/11, and the first state gives (5/11)/(10/11) = 0.5, the plain data
        // frequency.
        long double seen = 0;
        for (std::size_t r = 0; r < oracle.size(); ++r)
            if (oracle[r] > 0)
                seen += model->Freq[example.RToModel[r]];
        for (std::size_t r = 0; r < oracle.size(); ++r) {
            const long double f = model->Freq[example.RToModel[r]];
            // The tolerance is relative, so rare states are held to the same precision as common
            // ones: 0.05 allows 5e-14. For a reference of zero it would shrink to nothing, and the
            // model's value is deliberately positive there, so only its sign is checked.
            if (oracle[r] > 0)
                EXPECT_NEAR(static_cast<double>(f / seen), oracle[r], 1e-12 * oracle[r]) << r;
            else
                EXPECT_GT(f, 0.0L) << r;
        }
    }
}

} // namespace
} // namespace zelk
