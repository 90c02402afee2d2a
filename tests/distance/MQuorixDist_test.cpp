// The query-placement routines: consecutive pairs against single-pair runs of
// the estimators, the deletion options, the extended matrix and the text
// lines, and the errors.
#include <clocale>
#include <cmath>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "distance/MAminoDist.h"
#include "distance/MQuorixDist.h"
#include "tests/distance/DistFixtures.h"

namespace zelk::test {
namespace {

// Names run s1, s2 and so on in list order. The length error in the Errors test quotes two of
// them, so the numbering has to start at one.
std::unique_ptr<TSequenceList> ListOf(const std::vector<std::string>& texts) {
    auto list = std::make_unique<TSequenceList>();
    for (std::size_t k = 0; k < texts.size(); ++k) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = Concat({"s", std::to_string(k + 1)});
        seq->SetSeqData(texts[k]);
        list->Add(std::move(seq));
    }
    return list;
}

// One pair through the nucleotide estimator itself.
double NucPair(const std::vector<std::string>& letters, const TDistPackValues& pack) {
    // The model gdCML goes through the whole-matrix call and the other models through the ordinary
    // one. Both leave the single pair's distance at row 1, column 0.
    TNucRun run(CodesOf(letters), pack);
    if (pack.HasDistType(gdCML))
        run.Dist.ComputeDistancesWholeMatrix();
    else
        run.Dist.ComputeDistances();
    return run.D[1][0];
}

// Poisson-corrected amino-acid distances with pairwise deletion, so a site drops out of a pair
// when either residue is missing.
TDistPackValues AminoPoisson() {
    TDistPackValues p;
    p.Types = {gdAmino, gdPoisson, gdPairwise};
    p.ComputationType = gdPairwise;
    p.DistModel = gdPoisson;
    p.DistCorrection = gdPoisson;
    return p;
}

// Six texts make three pairs. The second pair brings in a gap and an N. The third has lower case
// and a final u against the same bases in capitals with T, so both spellings must code alike.
const std::vector<std::string> NucTexts = {
    "ACGTACGTTAGGCTAACGTAGCTAGCTAGGATCCAT", "ACGTACCTTAGGCTTACGTAGCAAGCTAGGTTCCAT",
    "ACGTAC-TTAGGCTAACGNAGCTAGCTAGGATCCAT", "ACGAACGTTAGCCTAACGTAGCTAGGTAGGATCGAT",
    "acgtacgttaggctaacgtagctagctaggatccau", "ACGTACGTTAGGCTAACGTAGCTAGCTAGGATCCAT"};

TEST(QuorixDist, ConsecutivePairsEqualSinglePairRuns) {
    const auto list = ListOf(NucTexts);
    for (const TDistType model : {gdPropDist, gdKimura2para, gdTamuraNei, gdCML}) {
        const TDistPackValues pack = NucPack(model);
        std::vector<double> result;
        // Texts 0 and 1 give result 0, texts 2 and 3 result 1, and so on: n texts yield n/2
        // distances.
        ComputeConsecutivePairDistances(*list, result, pack, {});
        ASSERT_EQ(result.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(result[k], NucPair({NucTexts[2 * k], NucTexts[2 * k + 1]}, pack))
                << EnumToName(model) << " pair " << k;
    }
    // Amino-acid options: the residues are coded as residues.
    const std::vector<std::string> aa = {"MKVLAAGIW-", "MKVLSAGLWQ", "acdefghikl", "ACDEFGHIKM"};
    std::vector<double> result;
    ComputeConsecutivePairDistances(*ListOf(aa), result, AminoPoisson(), {});
    ASSERT_EQ(result.size(), 2u);
    // The gap at the end leaves nine shared sites, and A/S and I/L differ, so p = 2/9 and the
    // Poisson distance is -ln(1 - p).
    EXPECT_DOUBLE_EQ(result[0], -std::log(1.0 - 2.0 / 9.0));
    // All ten sites count here despite the lower case, and just the last one differs (l against
    // M).
    EXPECT_DOUBLE_EQ(result[1], -std::log(1.0 - 1.0 / 10.0));
}

TEST(QuorixDist, DeletionPassesOnlyPositionsOfBothNucleotides) {
    const auto list = ListOf({"AC-TGNAU", "ACGT-CAG"});
    std::int32_t count = 0;
    const auto whole = PrepareSequencePair(list->Items(0), list->Items(1), {}, false, count);
    EXPECT_EQ(count, 8);
    // The bases code as A 0, T or U 1, C 2 and G 3, while a gap and N both give 4. The explicit
    // length is needed because the leading zero byte would otherwise end the string at once.
    EXPECT_EQ(whole[0], std::string("\0\2\4\1\3\4\0\1", 8));
    EXPECT_EQ(whole[1], std::string("\0\2\3\1\4\2\0\3", 8));
    for (const dsoDataSubsetOption option : {dsoCompleteDeletion, dsoPairwiseDeletion}) {
        const auto kept =
            PrepareSequencePair(list->Items(0), list->Items(1), {option}, false, count);
        EXPECT_EQ(count, 5);
        // Positions 3, 5 and 6 go, since one of the two sequences has a gap or N there. A, C, T,
        // A, U remain from the first text and A, C, T, A, G from the second.
        EXPECT_EQ(kept[0], std::string("\0\2\1\0\1", 5));
        EXPECT_EQ(kept[1], std::string("\0\2\1\0\3", 5));
    }
    const auto aa = ListOf({"MK-Xw", "MKAAW"});
    const auto residues =
        PrepareSequencePair(aa->Items(0), aa->Items(1), {dsoPairwiseDeletion}, true, count);
    EXPECT_EQ(count, 3);
    // M, K and W stay and the columns with the gap and the X go. The escapes are octal, so the
    // codes are 10, 8 and 18.
    EXPECT_EQ(residues[0], std::string("\12\10\22", 3));
    // The estimator sees the same distance either way when gaps are the only
    // difference (pairwise deletion of its own).
    std::vector<double> a, b;
    ComputeConsecutivePairDistances(*list, a, NucPack(gdPropDist), {});
    ComputeConsecutivePairDistances(*list, b, NucPack(gdPropDist), {dsoPairwiseDeletion});
    EXPECT_DOUBLE_EQ(a[0], b[0]);
    // Of the five kept positions the last alone differs, U against G.
    EXPECT_DOUBLE_EQ(a[0], 1.0 / 5.0);
}

TEST(QuorixDist, Errors) {
    // The preset value shows that a failed call leaves the caller's result vector as it was.
    std::vector<double> result = {42.0};
    auto expectError = [&](const TSequenceList& list, const TDistPackValues& pack,
                           TDataSubsetOptions options, std::int32_t code,
                           const std::string& start) {
        try {
            ComputeConsecutivePairDistances(list, result, pack, options);
            ADD_FAILURE() << start << ": computed";
        } catch (const Exception& e) {
            // A help context of 0 stands for the general error code, so it is mapped before the
            // comparison.
            EXPECT_EQ(e.HelpContext() == 0 ? HC_Unexpected_Error : e.HelpContext(), code) << start;
            // rfind with position 0 matches at the very beginning or not at all, which makes this
            // a prefix test.
            EXPECT_EQ(e.Message().rfind(start, 0), 0u) << e.Message();
        }
        EXPECT_EQ(result, std::vector<double>{42.0}) << start;
    };
    expectError(*ListOf({"ACGT", "ACGT", "ACGT"}), NucPack(gdPropDist), {}, HC_Unexpected_Error,
                "Query distances need sequences in pairs; the last of the 3 sequences");
    TDistPackValues codon;
    codon.Types = {gdSynNonSyn, gdNeiGojobori};
    expectError(*ListOf({"ACGT", "ACGT"}), codon, {}, HC_Unexpected_Error,
                "Query distances need nucleotide or amino-acid distance options.");
    expectError(*ListOf({"ACGT", "ACG"}), NucPack(gdPropDist), {}, HC_Unexpected_Error,
                "The sequences \"s1\" and \"s2\" differ in length (4 and 3 sites).");
    // The first pair is computable, but the second shares no site. The whole call fails, the
    // result stays untouched, and the message numbers the sequences by their place in the full
    // list.
    expectError(*ListOf({"ACGT", "ACGT", "AC--", "--GT"}), NucPack(gdPropDist),
                {dsoPairwiseDeletion}, HC_No_Common_Sites,
                "No common sites were found for the sequence pair (4,3).");
    // The estimator's own failure: 4 differences in 4 sites.
    expectError(*ListOf({"AAAA", "CGTC"}), NucPack(gdJukesCantor), {},
                HC_Jukes_Cantor_Distance_Incalculable, "Jukes-Cantor distance incalculable.");
}

TEST(QuorixDist, ExtendedMatrix) {
    // With no distances at all the query still gets its own row, hence a single zero cell.
    const TSquareMatrix empty = ExtendDistMatrix(TSquareMatrix(), {});
    ASSERT_EQ(empty.Dim(), 1);
    EXPECT_EQ(empty[0][0], 0.0);
    TSquareMatrix d = NewSquareMatrix(2);
    d[0][1] = d[1][0] = 0.5;
    const std::vector<double> q = {0.25, 0.75};
    // The query becomes row and column 0 and the old matrix moves down and right by one, so q[k]
    // lands at [0][k + 1] and [k + 1][0].
    const TSquareMatrix m = ExtendDistMatrix(d, q);
    const std::vector<std::vector<double>> expected = {
        {0.0, 0.25, 0.75}, {0.25, 0.0, 0.5}, {0.75, 0.5, 0.0}};
    ASSERT_EQ(m.Dim(), 3);
    for (std::int32_t i = 0; i < 3; ++i)
        for (std::int32_t j = 0; j < 3; ++j)
            EXPECT_EQ(m[i][j], expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
    // A matrix of one sequence cannot take two query distances; the sizes must agree.
    EXPECT_THROW(ExtendDistMatrix(TSquareMatrix(1, true), q), Exception);
}

TEST(QuorixDist, TextLines) {
    TSquareMatrix d = NewSquareMatrix(2);
    d[0][1] = d[1][0] = 0.12345;
    const std::vector<std::string> golden = {"[0.000][0.123]=", "[0.123][0.000]="};
    EXPECT_EQ(DistMatrixToStringList(d, 2), golden);
    // The numbers keep their point under a locale with a decimal comma.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // Where this locale is not installed the check is skipped. EXPECT rather than ASSERT is used
    // inside, so the old locale is restored even after a mismatch.
    if (std::setlocale(LC_ALL, "de_DE.utf8") != nullptr) {
        EXPECT_EQ(DistMatrixToStringList(d, 2), golden);
        std::setlocale(LC_ALL, old.c_str());
    }
    TSquareMatrix e = NewSquareMatrix(2);
    // The double nearest to 1.0005 lies slightly below it, so three decimals give 1.000. The
    // matrix is not symmetric here, which shows that each cell is printed from its own entry.
    e[0][1] = 1.0005;
    e[1][0] = InvalidDistValue;
    EXPECT_EQ(DistMatrixToStringList(e, 2),
              (std::vector<std::string>{"[0.000][1.000]=", "[-214748364.000][0.000]="}));
    EXPECT_TRUE(DistMatrixToStringList(TSquareMatrix(), 0).empty());
}

} // namespace
} // namespace zelk::test
