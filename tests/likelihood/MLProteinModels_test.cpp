/*
 * Tests the amino-acid substitution models from their constant tables up to the likelihood they
 * give. The tables are compared with reference copies read through Oracle and with published
 * integers, after a common scale is divided out, since exchangeabilities matter only up to a
 * factor. The models built on them are then checked through LoadMatrix for the rate matrix and
 * ComputeProbMatrix for the probabilities over a time t. Further tests cover frequencies taken
 * from data, names, copying, the text block, and a fit of the exchangeabilities on a two-sequence
 * tree.
 */
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLModels.h"
#include "tests/likelihood/ModelTestSupport.h"

namespace zelk {
namespace {

using test::Oracle;
using test::TPairTree;

// The name labels failures and, in the comparison with R, is also part of the Oracle key, so it
// must match the spelling used in the reference data. The struct owns its model, so a list of
// these can be moved but not copied.
struct TNamedModel {
    std::string Name;
    std::unique_ptr<TProteinMatrixModel> Model;
};

// Builds fresh models on each call, so a test may change them without touching another test.
// GetInfoNames pairs this list with its expected names by position: a model added or moved here
// needs the same change there, or that loop indexes the wrong entry or runs past the end.
std::vector<TNamedModel> AllProteinModels(bool useInvar, bool useFreq, std::int32_t rates) {
    std::vector<TNamedModel> m;
    m.push_back({"Dayhoff", std::make_unique<TDayhoffModel>(useInvar, useFreq, rates, 0.0L)});
    m.push_back({"JTT", std::make_unique<TJTTModel>(useInvar, useFreq, rates, 0.0L)});
    m.push_back({"mtREV24", std::make_unique<TmtREV24Model>(useInvar, useFreq, rates, 0.0L)});
    m.push_back({"cpREV", std::make_unique<TcpREVModel>(useInvar, useFreq, rates, 0.0L)});
    m.push_back({"rtREV", std::make_unique<TrtREVModel>(useInvar, useFreq, rates, 0.0L)});
    m.push_back({"WAG", std::make_unique<TWAGModel>(useInvar, useFreq, rates, 0.0L)});
    m.push_back({"LG", std::make_unique<TLGModel>(useInvar, useFreq, rates, 0.0L)});
    m.push_back({"Poisson", std::make_unique<TPoissonModel>(useInvar, useFreq, rates, 0.0L)});
    return m;
}

TEST(MLProteinModels, PoissonGivesTheEqualRatesMatrix) {
    TPoissonModel poisson(false, false, 1, 0.0L);
    TExtendedMatrix p(20);
    for (const long double t : {0.05L, 0.5L, 2.0L}) {
        poisson.ComputeProbMatrix(p, t);
        // With equal frequencies and mean rate one, a state leaves at rate 1, which is 1/19 to
        // each other state, and the decay rate is 20/19. For t = 0.5 the exponential is about
        // 0.5908, so each off-diagonal cell is about 0.02046 and the diagonal 1 - 19 x 0.02046,
        // about 0.6112.
        const long double off = 0.05L * (1.0L - std::exp(-20.0L * t / 19.0L));
        for (std::int32_t i = 0; i < 20; ++i)
            for (std::int32_t j = 0; j < 20; ++j)
                EXPECT_NEAR(static_cast<double>(p[i][j]),
                            static_cast<double>(i == j ? 1.0L - 19.0L * off : off), 1e-16);
    }
}

TEST(MLProteinModels, RateMatricesHaveZeroRowsAndMeanRateOneAndPIsAProbabilityMatrix) {
    for (const auto& [name, model] : AllProteinModels(false, false, 1)) {
        TExtendedMatrix q(20);
        model->LoadMatrix(q);
        long double mean = 0.0L;
        for (std::int32_t i = 0; i < 20; ++i) {
            long double row = 0.0L;
            for (std::int32_t j = 0; j < 20; ++j)
                row += q[i][j];
            // The sum is kept in extended precision and converted only here. Close to zero a
            // double still resolves 1e-17, so this is a real bound on the rounding left in a row.
            EXPECT_NEAR(static_cast<double>(row), 0.0, 1e-17) << name;
            // A diagonal entry is minus the total rate of leaving that state, so subtracting its
            // frequency-weighted value adds up the mean rate. A mean of one makes t count expected
            // changes per site.
            mean -= model->GetFreq(i) * q[i][i];
        }
        // Doubles next to 1.0 are about 1.1e-16 or more away, so a tolerance of 1e-17 passes only
        // if the extended value rounds to exactly 1.0. The same holds for the row sums of the
        // probability matrix below.
        EXPECT_NEAR(static_cast<double>(mean), 1.0, 1e-17) << name;
        TExtendedMatrix p(20);
        for (const long double t : {0.0L, 0.3L, 3.0L}) {
            model->ComputeProbMatrix(p, t);
            for (std::int32_t i = 0; i < 20; ++i) {
                long double row = 0.0L;
                for (std::int32_t j = 0; j < 20; ++j) {
                    // No tolerance here: even a rounding residue of -1e-20 fails, so the model has
                    // to deliver entries that are zero or more, also at t = 0 where the
                    // off-diagonal ones should vanish.
                    EXPECT_GE(p[i][j], 0.0L) << name;
                    row += p[i][j];
                }
                EXPECT_NEAR(static_cast<double>(row), 1.0, 1e-17) << name;
                // At time zero nothing has changed, so the matrix must be the identity. Checking
                // the diagonal is enough: with no negative entry and a row sum of 1, a diagonal of
                // 1 leaves nothing for the other cells.
                if (t == 0.0L) {
                    EXPECT_NEAR(static_cast<double>(p[i][i]), 1.0, 1e-15) << name;
                }
            }
        }
    }
}

TEST(MLProteinModels, WAGAndLGTransitionMatricesMatchR) {
    std::vector<TNamedModel> models;
    models.push_back({"WAG", std::make_unique<TWAGModel>(false, false, 1, 0.0L)});
    models.push_back({"LG", std::make_unique<TLGModel>(false, false, 1, 0.0L)});
    for (const auto& [name, model] : models)
        for (const char* t : {"0.1", "0.7"}) {
            // The time is kept as text so that the key, for example p.WAG.0.1, matches exactly,
            // while stold gives the model the value in extended precision. The 400 reference
            // values are stored row by row, so cell (i, j) is at i * 20 + j.
            const auto& want = Oracle("p." + name + "." + t);
            TExtendedMatrix p(20);
            model->ComputeProbMatrix(p, std::stold(t));
            for (std::int32_t i = 0; i < 20; ++i)
                for (std::int32_t j = 0; j < 20; ++j)
                    EXPECT_NEAR(static_cast<double>(p[i][j]),
                                want[static_cast<std::size_t>(i * 20 + j)], 1e-12)
                        << name << " t " << t << " " << i << "," << j;
        }
}

// Largest relative difference of the table from an independent copy of its
// lower triangle, both scaled to their A-R entry.
double WorstRelativeDifference(const TAminoTable& table, const std::vector<double>& lower) {
    double worst = 0.0;
    // Runs through the copy's lower triangle in row order without the diagonal: (1,0), (2,0),
    // (2,1) and so on, ending at k = 189 for (19,18).
    std::size_t k = 0;
    for (std::size_t i = 1; i < 20; ++i)
        for (std::size_t j = 0; j < i; ++j, ++k) {
            // Entry (1,0) of the table and lower[0] are the same A-R cell, so the unknown factor
            // between the two scales cancels. That cell must not be zero in either.
            const double ours = static_cast<double>(table[i * 20 + j] / table[1 * 20 + 0]);
            const double theirs = lower[k] / lower[0];
            // Two zeros agree, and the division below would be 0/0. If only one is zero the
            // difference is 1, because it is divided by the larger of the two; such a mismatch is
            // far above any tolerance used here.
            if (theirs == 0.0 && ours == 0.0)
                continue;
            worst = std::max(worst, std::fabs(ours - theirs) / std::max(theirs, ours));
        }
    return worst;
}

TEST(MLProteinModels, TablesAgreeWithAnIndependentCopy) {
    // The tables are held by reference, so a case must name an object that outlives the list; the
    // constant tables do.
    struct Case {
        std::string name;
        const TAminoTable& table;
        double tol;
    };
    // Real-valued tables to their printed digits; the others to the copy's
    // rounding (identical integers here).
    const std::vector<Case> cases = {
        {"WAG", WAGTable, 1e-5},          {"LG", LGTable, 1e-5},
        {"JTT", JTTTable, 1e-12},         {"Dayhoff", DayhoffTable, 1e-12},
        {"mtREV24", mtREV24Table, 1e-12}, {"cpREV", cpREVTable, 1e-12},
        {"rtREV", rtREVTable, 1e-12}};
    for (const Case& c : cases)
        EXPECT_LE(WorstRelativeDifference(c.table, Oracle("table." + c.name)), c.tol) << c.name;
    // WAG and LG frequencies are those of the copy.
    for (const auto& [name, freqs] :
         {std::pair<std::string, const TAminoFreqs&>{"WAG", WAGFreqs}, {"LG", LGFreqs}}) {
        const auto& theirs = Oracle("freq." + name);
        for (std::size_t i = 0; i < 20; ++i)
            EXPECT_NEAR(static_cast<double>(freqs[i]), theirs[i], 1e-7) << name;
    }
}

TEST(MLProteinModels, FirstRowsAgreeWithThePublishedForms) {
    // Row A of WAG and LG as published (exchangeabilities).
    const std::vector<double> wag = {0.551571, 0.509848, 0.738998, 1.02704,  0.908598,
                                     1.58285,  1.41672,  0.316954, 0.193335, 0.397915,
                                     0.906265, 0.893496, 0.210494, 1.43855,  3.37079,
                                     2.12111,  0.113133, 0.240735, 2.00601};
    const std::vector<double> lg = {0.425093, 0.276818, 0.395144, 2.489084, 0.969894,
                                    1.038545, 2.06604,  0.358858, 0.14983,  0.395337,
                                    0.536518, 1.124035, 0.253701, 1.177651, 4.727182,
                                    2.139501, 0.180717, 0.218959, 2.54787};
    // Column 0 of row A is the diagonal, which the published rows leave out, so their entry j - 1
    // belongs to column j. Equality is exact: the table's extended value must round to the very
    // double the literal gives.
    for (std::size_t j = 1; j < 20; ++j) {
        EXPECT_EQ(static_cast<double>(WAGTable[j]), wag[j - 1]);
        EXPECT_EQ(static_cast<double>(LGTable[j]), lg[j - 1]);
    }
    // rtREV's integer exchangeabilities as published.
    const std::vector<double> rt = {34, 51,  10, 439, 32,  81,  135, 30, 1,  45,
                                    38, 235, 1,  97,  460, 258, 5,   55, 197};
    for (std::size_t j = 1; j < 20; ++j)
        EXPECT_EQ(static_cast<double>(rtREVTable[j]), rt[j - 1]);
}

// Relative difference of an implied value from a published integer beyond
// the rounding of both (half a unit of the integer and of our table's entry)
// and of the four-digit frequencies it was divided by.
struct TRowCheck {
    const char* Name;
    std::vector<double> Ours;     // our exchangeabilities, row (or column) A
    std::vector<double> Implied;  // the published form turned into exchangeabilities
    std::vector<double> Integers; // the published integers
    std::vector<double> FreqTol;  // relative rounding of the frequencies used
};

// Returns the worst relative difference left after each cell's own rounding is subtracted. A
// result of zero or less therefore means that the cells agree within their rounding, and a
// positive one is the part rounding cannot explain.
double WorstExcessOverRounding(const TRowCheck& c) {
    // The common scale is taken from the largest integer because its relative rounding is
    // smallest: half a unit of 2871 is about 0.02 %, but half a unit of 5 is 10 %. A scale from a
    // small cell would carry its error into every other comparison.
    std::size_t largest = 0;
    for (std::size_t j = 1; j < c.Integers.size(); ++j)
        if (c.Integers[j] > c.Integers[largest])
            largest = j;
    const double scale = c.Ours[largest] / c.Implied[largest];
    double worst = -1.0;
    for (std::size_t j = 0; j < c.Integers.size(); ++j) {
        // A published zero allows no relative difference, so the table must hold an exact zero
        // there. Dayhoff's A-W cell is such a case.
        if (c.Integers[j] == 0.0) {
            EXPECT_EQ(c.Ours[j], 0.0) << c.Name << " " << j;
            continue;
        }
        // Each source of rounding is taken relative to its value and the parts are added, the
        // worst case. An integer of 30 alone allows 0.5/30, about 1.7 %. Table entries below 1 add
        // no term, which also avoids a division by zero.
        const double rounding =
            0.5 / c.Integers[j] + (c.Ours[j] >= 1.0 ? 0.5 / c.Ours[j] : 0.0) + c.FreqTol[j];
        worst = std::max(
            worst, std::fabs(c.Ours[j] - scale * c.Implied[j]) / (scale * c.Implied[j]) - rounding);
    }
    return worst;
}

TEST(MLProteinModels, TablesAgreeWithThePublishedCountAndRateFormsWithinTheirRounding) {
    const std::vector<double> dayhoffA = {30, 109, 154, 33,  93,  266, 579, 21, 66, 95,
                                          57, 29,  20,  345, 772, 590, 0,   20, 365};
    const std::vector<double> cpRowA = {125, 180, 124, 115, 115,  469,  1061, 31, 228, 380,
                                        227, 78,  66,  402, 2871, 1381, 5,    33, 1211};
    const std::vector<double> cpColA = {152, 332, 253, 965, 228,  717,  958, 96, 214, 284,
                                        342, 267, 99,  706, 3491, 1924, 21,  82, 1387};
    const std::vector<double> mtRowA = {122, 142, 93, 315, 10,   51,   635, 73, 508, 134,
                                        44,  747, 34, 286, 2041, 2530, 10,  34, 1027};
    // Ours, Implied and FreqTol start empty and are filled together below, one entry per column,
    // so that index j - 1 means the same amino acid in them and in the integers.
    TRowCheck dayhoff{"Dayhoff", {}, {}, dayhoffA, {}};
    TRowCheck cpRow{"cpREV row", {}, {}, cpRowA, {}};
    TRowCheck cpCol{"cpREV column", {}, {}, cpColA, {}};
    TRowCheck mt{"mtREV24", {}, {}, mtRowA, {}};
    const double h = 0.5e-4; // half a unit of the frequencies' fourth digit
    for (std::size_t j = 1; j < 20; ++j) {
        const double sD = static_cast<double>(DayhoffFreqs[j]);
        const double sDA = static_cast<double>(DayhoffFreqs[0]);
        dayhoff.Ours.push_back(static_cast<double>(DayhoffTable[j]));
        // Counts are proportional to the exchangeability times both frequencies, so both are
        // divided out. The frequency of A is the same in each cell and cancels in the scale; the
        // other one shapes the row.
        dayhoff.Implied.push_back(dayhoffA[j - 1] / sDA / sD); // counts / s(i) / s(j)
        dayhoff.FreqTol.push_back(h / sDA + h / sD);
        const double sC = static_cast<double>(cpREVFreqs[j]);
        const double sCA = static_cast<double>(cpREVFreqs[0]);
        cpRow.Ours.push_back(static_cast<double>(cpREVTable[j]));
        // A rate from A to j is the exchangeability times the frequency of the target j, so only
        // that one is divided out. In the column form below the target is A, and the table is read
        // at j * 20, which is row j, column 0.
        cpRow.Implied.push_back(cpRowA[j - 1] / sC); // rate form / s(j)
        cpRow.FreqTol.push_back(h / sC);
        cpCol.Ours.push_back(static_cast<double>(cpREVTable[j * 20]));
        cpCol.Implied.push_back(cpColA[j - 1] / sCA);
        cpCol.FreqTol.push_back(h / sCA);
        mt.Ours.push_back(static_cast<double>(mtREV24Table[j]));
        // These integers are compared as exchangeabilities already, so no frequency is divided out
        // and none adds to the tolerance.
        mt.Implied.push_back(mtRowA[j - 1]);
        mt.FreqTol.push_back(0.0);
    }
    // Dayhoff and mtREV24 agree within their rounding (Dayhoff's cells of
    // about 100 to 0.34 %), cpREV within 2.5 % beyond it (its histidine cell:
    // another published variant of the integers). JTT's published count table
    // is another variant of its exchangeabilities (up to 18 % apart) and is
    // not compared.
    EXPECT_LE(WorstExcessOverRounding(dayhoff), 0.004);
    EXPECT_LE(WorstExcessOverRounding(mt), 0.0);
    EXPECT_LE(WorstExcessOverRounding(cpRow), 0.025);
    EXPECT_LE(WorstExcessOverRounding(cpCol), 0.025);
}

TEST(MLProteinModels, ObservedFrequenciesReplaceTheBuiltInOnesAndAbsentStatesGetOneOverN) {
    // No W in the data.
    const std::vector<std::string> seqs = {"ARNDCQEGHILKMFPSTYVA", "ARNDCQEGHILKMFPSTYVV",
                                           "ARNDCQEGHILKMFPSTYVL"};
    TDayhoffModel withF(false, true, 1, 0.0L);
    withF.SetParamsFromSeqs(seqs);
    long double sum = 0.0L;
    for (const long double f : withF.Freq)
        sum += f;
    EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-15);
    // Counts 60 + 1 for the absent W, renormalised.
    EXPECT_NEAR(static_cast<double>(withF.Freq[17]), 1.0 / 61.0, 1e-15);
    // A occurs twice in the first sequence and once in each of the others, 4 of 60 letters. The
    // absent W is given 1/60, which makes the sum 61/60, and dividing by that turns 4/60 into
    // 4/61.
    EXPECT_NEAR(static_cast<double>(withF.Freq[0]), 4.0 / 61.0, 1e-15);
    // Without the frequency option the same data must leave the built-in frequencies untouched, to
    // the last bit.
    TDayhoffModel withoutF(false, false, 1, 0.0L);
    withoutF.SetParamsFromSeqs(seqs);
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(withoutF.Freq[i], withoutF.StoredFreq[i]);
}

TEST(MLProteinModels, GetInfoNames) {
    struct Case {
        bool invar, freq;
        std::int32_t rates;
        std::string name, full;
    };
    // The short name adds its suffixes in the order +G, +I, +F, and a single rate category means
    // no +G. The full name abbreviates to +G only when gamma stands alone; in a combination it is
    // spelled +Gamma.
    const std::vector<Case> cases = {
        {true, true, 4, "WAG+G+I+F", "Whelan-Goldman (2001) WAG model (+Gamma +Invar +Freq)"},
        {false, false, 4, "WAG+G", "Whelan-Goldman (2001) WAG model (+G)"},
        {true, true, 1, "WAG+I+F", "Whelan-Goldman (2001) WAG model (+Invar +Freq)"},
        {false, true, 4, "WAG+G+F", "Whelan-Goldman (2001) WAG model (+Gamma +Freq)"},
        {false, true, 1, "WAG+F", "Whelan-Goldman (2001) WAG model (+Freq)"},
        {false, false, 1, "WAG", "Whelan-Goldman (2001) WAG model"}};
    for (const Case& c : cases) {
        TWAGModel wag(c.invar, c.freq, c.rates, 0.0L);
        TModelInfo info;
        wag.GetInfo(&info);
        EXPECT_EQ(info.ModelName, c.name);
        EXPECT_EQ(info.FullName, c.full);
        EXPECT_EQ(info.DataType, "Protein");
        EXPECT_EQ(info.NoOfParams, 0);
    }
    // Same order as AllProteinModels, since the loop below matches the two by index. The odd
    // spacing in "et al ." is part of the expected text.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Dayhoff", "Dayhoff (1978) model"},
        {"JTT", "Jones-Taylor-Thornton (1992) model"},
        {"mtREV24", "Adachi-Hasegawa (1996) mitochondrial DNA model"},
        {"cpREV", "Adachi et al . (2000) chloroplast DNA model"},
        {"rtREV", "Dimmic et al . (2002) reverse transcriptase model"},
        {"WAG", "Whelan-Goldman (2001) WAG model"},
        {"LG", "Le-Gascuel (2008) LG model"},
        {"Poisson", "Poisson model"}};
    auto models = AllProteinModels(false, false, 1);
    for (std::size_t k = 0; k < models.size(); ++k) {
        TModelInfo info;
        models[k].Model->GetInfo(&info);
        EXPECT_EQ(info.ModelName, names[k].first);
        EXPECT_EQ(info.FullName, names[k].second);
    }
}

TEST(MLProteinModels, CopiesKeepTheClassAndBlocksRoundTrip) {
    const std::vector<std::string> seqs = {"ARNDCQEGHILKMFPSTWYV", "ARNDCQEGHILKMFPSTWYA",
                                           "ARNDCQEGHILKMFPSTWLV"};
    for (const auto& [name, model] : AllProteinModels(true, true, 4)) {
        model->SetParamsFromSeqs(seqs);
        const auto copy = CopySubstitutionModel(model.get());
        ASSERT_NE(copy, nullptr) << name;
        const TGammaRateVariationModel& copied = *copy;
        const TGammaRateVariationModel& original = *model;
        // typeid on a reference to a polymorphic class gives the class of the object itself, so a
        // copy cut down to a base class would fail here.
        EXPECT_EQ(typeid(copied), typeid(original)) << name;
        TExtendedMatrix a(20), b(20);
        model->ComputeProbMatrix(a, 0.4L);
        copy->ComputeProbMatrix(b, 0.4L);
        // Exact equality, not a tolerance: a copy must carry the whole numeric state, including
        // the frequencies just taken from the sequences.
        for (std::int32_t i = 0; i < 20; ++i)
            for (std::int32_t j = 0; j < 20; ++j)
                EXPECT_EQ(a[i][j], b[i][j]) << name;
        std::ostringstream out;
        model->WriteToFile(out);
        auto target = CopySubstitutionModel(model.get());
        std::istringstream in(out.str());
        EXPECT_TRUE(target->ReadFromFile(in)) << name;
        // With its last five characters gone the block is incomplete, and the reader must report
        // that by returning false.
        std::istringstream cut(out.str().substr(0, out.str().size() - 5));
        EXPECT_FALSE(target->ReadFromFile(cut)) << name;
    }
    // A protein block read into a nucleotide model, and the other way round.
    TWAGModel wag(false, false, 1, 0.0L);
    std::ostringstream out;
    wag.WriteToFile(out);
    TJCModel jc(false, 1, 0.0L);
    std::istringstream in(out.str());
    EXPECT_FALSE(jc.ReadFromFile(in));
    // After the refused protein block the nucleotide model must still have four frequencies, not
    // twenty.
    EXPECT_EQ(jc.Freq.size(), 4u);
}

// Debian's copies of the tables (tools/likelihood/make_table_copies.py): the
// exchangeabilities of paml's data files and of HyPhy's empirical models, each
// on its own scale. Our tables, scaled the same way, agree with every copy to
// the copy's rounding.
TEST(MLProteinModels, TablesAgreeWithDebiansCopies) {
    struct Copy {
        const char* Model;
        const char* Source;
        const TAminoTable& Table;
        double Tol; // the worst seen, rounded up
    };
    const std::vector<Copy> copies = {{"Dayhoff", "paml", DayhoffTable, 0.0},
                                      {"JTT", "paml", JTTTable, 0.0},
                                      {"mtREV24", "paml", mtREV24Table, 0.0},
                                      {"WAG", "paml", WAGTable, 0.0},
                                      {"LG", "paml", LGTable, 0.0},
                                      {"Dayhoff", "hyphy", DayhoffTable, 1e-7},
                                      {"JTT", "hyphy", JTTTable, 1e-11},
                                      {"cpREV", "hyphy", cpREVTable, 1e-7},
                                      {"mtREV24", "hyphy", mtREV24Table, 1e-5},
                                      {"rtREV", "hyphy", rtREVTable, 1e-5},
                                      {"WAG", "hyphy", WAGTable, 1e-5},
                                      {"LG", "hyphy", LGTable, 1e-4}};
    for (const Copy& c : copies) {
        const auto& lower =
            Oracle(std::string("table.") + c.Model + "." + c.Source, "table_copies.txt");
        // 190 is 20 x 19 / 2, the cells below the diagonal. The check is an assertion that ends
        // the test, because the loops below index that many entries.
        ASSERT_EQ(lower.size(), 190u) << c.Model << " " << c.Source;
        // Both scaled by the copy's largest entry.
        std::size_t largest = 0;
        for (std::size_t k = 1; k < 190; ++k)
            if (lower[k] > lower[largest])
                largest = k;
        std::vector<double> ours;
        for (std::size_t i = 1; i < 20; ++i)
            for (std::size_t j = 0; j < i; ++j)
                ours.push_back(static_cast<double>(c.Table[i * 20 + j]));
        double worst = 0.0;
        for (std::size_t k = 0; k < 190; ++k) {
            // Both sides are divided at the copy's largest position, even if our own largest entry
            // were elsewhere; this keeps one common scale. Where the tolerance is 0.0 the two
            // ratios must be the same double.
            const double a = ours[k] / ours[largest];
            const double b = lower[k] / lower[largest];
            if (a != 0.0 || b != 0.0)
                worst = std::max(worst, std::fabs(a - b) / std::max(a, b));
        }
        EXPECT_LE(worst, c.Tol) << c.Model << " " << c.Source;
    }
}

TEST(MLProteinModels, ProteinGTRStartsAsWAGWithItsFrequenciesAndCopiesWhole) {
    TProteinGTRModel gtr(false, 4, 0.0L);
    TWAGModel wag(false, false, 4, 0.0L);
    EXPECT_TRUE(gtr.UseFreq);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(gtr.Freq[i], WAGFreqs[i]);
        EXPECT_EQ(gtr.StoredFreq[i], 0.0L);
    }
    // The largest exchangeability is 1, and the rate matrix is WAG's.
    long double largest = 0.0L;
    // Only cells with the row above the column in number are read, the lower triangle that the
    // changed entry [5][2] below also belongs to.
    for (std::int32_t i = 1; i < 20; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            largest = std::max(largest, gtr.Exchangeability[i][j]);
    EXPECT_EQ(largest, 1.0L);
    TExtendedMatrix a(20), b(20);
    gtr.LoadMatrix(a);
    wag.LoadMatrix(b);
    for (std::int32_t i = 0; i < 20; ++i)
        for (std::int32_t j = 0; j < 20; ++j)
            EXPECT_NEAR(static_cast<double>(a[i][j]), static_cast<double>(b[i][j]), 1e-15);
    // The factory copies it with its exchangeabilities (a changed one too).
    gtr.Exchangeability[5][2] = 0.25L;
    // The exchangeability was written straight into the field, so the decomposition is rebuilt
    // before any probabilities are asked for. The copy is taken afterwards and must reproduce them
    // exactly.
    gtr.SetupEigen();
    auto copy = CopySubstitutionModel(&gtr);
    ASSERT_NE(dynamic_cast<TProteinGTRModel*>(copy.get()), nullptr);
    TExtendedMatrix p(20), q(20);
    gtr.ComputeProbMatrix(p, 0.3L);
    copy->ComputeProbMatrix(q, 0.3L);
    for (std::int32_t i = 0; i < 20; ++i)
        for (std::int32_t j = 0; j < 20; ++j)
            EXPECT_EQ(p[i][j], q[i][j]);
    TModelInfo info;
    gtr.GetInfo(&info);
    EXPECT_EQ(info.ModelName, "+G+F");
    EXPECT_EQ(info.DataType, "Protein");
}

TEST(MLProteinModels, ProteinGTRFitRaisesTheLikelihoodOfItsOwnData) {
    // Two sequences that change A <-> R far more than WAG expects.
    std::string a, b;
    const std::string order = "ARNDCQEGHILKMFPSTWYV";
    // Each amino acid comes up 20 times. The changed positions k = 0, 5, 10, ... hold only A, Q, L
    // and S, and of these only A is replaced. So these 400 sites give 20 with A against R, and the
    // other 380 are identical.
    for (int k = 0; k < 400; ++k) {
        const char c = order[static_cast<std::size_t>(k % 20)];
        a += c;
        b += (k % 5 == 0) ? (c == 'A' ? 'R' : c == 'R' ? 'A' : c) : c;
    }
    // Adds 40 more A-R sites, which makes 60 of 440 sites differ, all of them between the same two
    // amino acids.
    for (int k = 0; k < 40; ++k) {
        a += 'A';
        b += 'R';
    }
    TProteinGTRModel gtr(false, 1, 0.0L);
    gtr.SetParamsFromSeqs(std::vector<std::string>{a, b});
    gtr.MaxIter = 2;
    TPairTree tree(gtr, a, b, 0.2L);
    // Both starting values must be read before OptimizeParameters, which changes the model and the
    // tree's likelihood.
    const long double before = tree.GetLogLikelihood();
    const long double arBefore = gtr.Exchangeability[1][0];
    gtr.OptimizeParameters(tree);
    EXPECT_GT(tree.GetLogLikelihood(), before + 1.0L);
    EXPECT_GT(gtr.Exchangeability[1][0], arBefore);
    // The tree holds the value of the model's final state.
    EXPECT_NEAR(static_cast<double>(tree.ComputeLogLikelihood()),
                static_cast<double>(tree.GetLogLikelihood()), 1e-9);
}

TEST(MLProteinModels, SetFrequenciesRebuildsTheRateMatrix) {
    TWAGModel wag(false, false, 1, 0.0L);
    std::vector<long double> f(20, 0.05L);
    // The model was built without the frequency option, yet frequencies set explicitly must take
    // effect. The weights in the mean below are therefore the new 0.05, not WAG's own; a rate
    // matrix still scaled for the old ones would miss 1.
    wag.SetFrequencies(f);
    TExtendedMatrix q(20);
    wag.LoadMatrix(q);
    long double mean = 0.0L;
    for (std::int32_t i = 0; i < 20; ++i)
        mean -= 0.05L * q[i][i];
    EXPECT_NEAR(static_cast<double>(mean), 1.0, 1e-15);
    TExtendedMatrix p(20);
    wag.ComputeProbMatrix(p, 0.2L);
    TWAGModel fresh(false, false, 1, 0.0L);
    TExtendedMatrix p0(20);
    fresh.ComputeProbMatrix(p0, 0.2L);
    // The transition probabilities must follow the new frequencies too, so they may not equal
    // those of an untouched WAG model at the same t.
    EXPECT_NE(p[0][1], p0[0][1]);
    // A list of the wrong length, here 19 for 20 states, must be refused with an exception.
    EXPECT_THROW(wag.SetFrequencies(std::vector<long double>(19, 0.05L)), Exception);
}

} // namespace
} // namespace zelk
