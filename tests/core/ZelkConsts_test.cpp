/*
 * Pins down the values that the rest of the program takes from ZelkConsts: build switches,
 * enumeration names and ordinals, residue bit codes, status texts, and the behaviour of two small
 * helpers. The enumeration checks go both ways, from value to name and back, so reordering or
 * renaming an entry shows up here.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ZelkConsts.h"

namespace zelk {

namespace {

TEST(ZelkConsts, BuildSwitchesOfThisEdition) {
    EXPECT_TRUE(IsPrototyper);
    EXPECT_FALSE(IsDeveloperMode);
    EXPECT_FALSE(IsQuorixRun);
}

TEST(ZelkConsts, EnumerationNamesRoundTripAndKeepTheirOrdinals) {
    EXPECT_EQ(EnumCount<TDataFileFormat>(), 23);
    EXPECT_EQ(EnumCount<TSiteAttrType>(), 36);
    EXPECT_EQ(EnumCount<dsoDataSubsetOption>(), 19);
    EXPECT_EQ(EnumToName(dfHtml), "dfHtml");
    EXPECT_EQ(static_cast<int>(zlkCod4Fold), 34);
    EXPECT_EQ(EnumToName(zlkCod4Fold), "zlkCod4Fold");
    EXPECT_EQ(static_cast<int>(dsoRecodeBases), 18);
    EXPECT_EQ(NameToEnum<TSiteAttrType>("zlkNucLabelled"), zlkNucLabelled);
    // Name lookup is case-sensitive, and an unknown name gives an empty optional.
    EXPECT_FALSE(NameToEnum<TSiteAttrType>("zlknuclabelled").has_value());
    // An ordinal without a name gives an empty string.
    EXPECT_EQ(EnumOrdinalToName<TClockType>(9), "");
}

TEST(ZelkConsts, AmbiguityBitCodesAreUnionsOfTheirResidues) {
    EXPECT_EQ(gdResiB, gdResiD | gdResiN);
    // 0x804 has two bits set, one for each of the residues joined above.
    EXPECT_EQ(gdResiB, 0x804u);
    EXPECT_EQ(gdResiZ, 0x2008u);
    EXPECT_EQ(gdBaseR, gdBaseA | gdBaseG);
    EXPECT_EQ(gdBaseB, gdBaseC | gdBaseG | gdBaseT);
}

TEST(ZelkConsts, FreeMemAndNilLeavesNullAndClearsTheVariable) {
    int* p = nullptr;
    FreeMemAndNil(p, 4);
    EXPECT_EQ(p, nullptr);
    p = static_cast<int*>(std::malloc(sizeof(int)));
    // A size of -1 is accepted for a live block, and the caller's pointer is still cleared.
    FreeMemAndNil(p, -1);
    EXPECT_EQ(p, nullptr);
}

TEST(ZelkConsts, ConstraintStatusTexts) {
    EXPECT_EQ(ConstraintStatusText(ccsOk), "Ok");
    EXPECT_EQ(ConstraintStatusText(ccsOverestimated), "Over Estimated");
    EXPECT_EQ(ConstraintStatusText(ccsUnderestimated), "Under Estimated");
}

TEST(ZelkConsts, SearchResultAssignCopiesAllFields) {
    const TSearchResult a(3, 1, 9, "ACG", "ACG", "AC-G");
    TSearchResult b;
    EXPECT_EQ(b.StartSite, 0);
    EXPECT_TRUE(b.Query.empty());
    b.Assign(a);
    EXPECT_EQ(b.EndSite, 9);
    EXPECT_EQ(b.MatchedSegment, "AC-G");
}

} // namespace

} // namespace zelk
