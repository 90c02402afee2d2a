/*
 * Pins the ordinals and names of the option enumerations, since both are stored in files. Two
 * helpers do the work: one checks a single enumerator against its ordinal and identifier, the
 * other walks a whole enumeration and tries the values just outside it. Each test first fixes the
 * count and then samples ordinals along the list, so an enumerator inserted, removed or moved in
 * between shifts a later one and fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "core/MDistTreeDlgOption.h"
#include "core/MDistTypes.h"
#include "core/MProcessTypes.h"
#include "core/MSettingTypes.h"
#include "core/MTreeTypes.h"

namespace zelk {

namespace {

// The enumerator has the ordinal files store, and its stored name is its identifier.
template <typename E> void ExpectOrdinal(E value, int ordinal, const char* identifier) {
    EXPECT_EQ(static_cast<int>(value), ordinal) << identifier;
    EXPECT_EQ(EnumToName(value), identifier);
    EXPECT_EQ(NameToEnum<E>(identifier), value) << identifier;
}
// The identifier is made from the argument's own text, so the macro must be given the bare
// enumerator and not a variable or a cast.
#define EXPECT_ORDINAL(value, ordinal) ExpectOrdinal(value, ordinal, #value)

// Every ordinal has a distinct name that reads back to it.
template <typename E> void ExpectNamesRoundTrip(int count) {
    // A failure here leaves only this helper; the calling test goes on with its ordinals.
    ASSERT_EQ(EnumCount<E>(), count);
    for (int i = 0; i < count; ++i) {
        const std::string name = EnumToName(static_cast<E>(i));
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_EQ(NameToEnum<E>(name), static_cast<E>(i)) << name;
    }
    EXPECT_EQ(EnumOrdinalToName<E>(count), "");
    EXPECT_EQ(EnumOrdinalToName<E>(-1), "");
    // An enumeration of a fixed underlying type holds every value of that type,
    // so a value past the last name can be formed and must read as no name.
    if constexpr (requires { E{std::underlying_type_t<E>{}}; }) {
        // Enumerations without a fixed underlying type skip this, because forming a value outside
        // their range would be undefined behaviour.
        EXPECT_EQ(EnumToName(E{static_cast<std::underlying_type_t<E>>(count)}), "");
    }
}

TEST(OptionEnums, ByteSizedEnumerationsFitOneByte) {
    EXPECT_EQ(sizeof(TProcessType), 1u);
    EXPECT_EQ(sizeof(TDistType), 1u);
    EXPECT_EQ(sizeof(TDistTreeDlgOption), 1u);
    EXPECT_EQ(sizeof(TTreeType), 1u);
}

TEST(OptionEnums, ProcessTypes) {
    // 51 names cover ordinals 0 to 50, which makes ppCalTest the last one.
    ExpectNamesRoundTrip<TProcessType>(51);
    EXPECT_ORDINAL(ppNone, 0);
    EXPECT_ORDINAL(ppNJ, 2);
    EXPECT_ORDINAL(ppZtest, 7);
    EXPECT_ORDINAL(ppRelTimeLS, 16);
    EXPECT_ORDINAL(ppDistEst, 28);
    EXPECT_ORDINAL(ppQuorix, 36);
    EXPECT_ORDINAL(ppPorportionInterDiversity, 38);
    EXPECT_ORDINAL(ppAlign, 42);
    EXPECT_ORDINAL(ppMuscle, 45);
    EXPECT_ORDINAL(ppCalTest, 50);
    // Names are matched with case: ppNJ exists, but this spelling finds nothing.
    EXPECT_FALSE(NameToEnum<TProcessType>("ppnj").has_value());
}

TEST(OptionEnums, ProcessTypeTokens) {
    EXPECT_EQ(ProcessTypeTokens[ppNone], "none");
    EXPECT_EQ(ProcessTypeTokens[ppInfer], "infer");
    EXPECT_EQ(ProcessTypeTokens[ppNJ], "NJ");
    EXPECT_EQ(ProcessTypeTokens[ppZtest], "zTest");
    EXPECT_EQ(ProcessTypeTokens[ppTsTvML], "R_ratio_ml");
    // The token is spelled differently from the enumerator, whose own spelling is its stored name
    // and is pinned by the test above.
    EXPECT_EQ(ProcessTypeTokens[ppPorportionInterDiversity], "proportion_inter_pop_diversity");
    EXPECT_EQ(ProcessTypeTokens[ppInferGeneDups], "gene_dup_inference");
    // Two process types share this token, so a token alone does not always lead back to one type.
    EXPECT_EQ(ProcessTypeTokens[ppMyVoxAncestInfer], ProcessTypeTokens[ppAncSeq]);
    // Only the last two have no token.
    for (int i = 0; i < EnumCount<TProcessType>(); ++i)
        EXPECT_EQ(ProcessTypeTokens[i].empty(), i == ppCalcBlens || i == ppCalTest) << i;
}

TEST(OptionEnums, DistTypes) {
    ExpectNamesRoundTrip<TDistType>(111);
    EXPECT_ORDINAL(gdNone, 0);
    EXPECT_ORDINAL(gdSynNonSyn, 4);
    EXPECT_ORDINAL(gdIna, 6);
    EXPECT_ORDINAL(gdHetero, 12);
    EXPECT_ORDINAL(gdTamuraNei, 22);
    EXPECT_ORDINAL(gdModel, 29);
    EXPECT_ORDINAL(gdPoisson, 30);
    EXPECT_ORDINAL(gdUserSpecified, 49);
    EXPECT_ORDINAL(gdNucTsOnly, 51);
    // Checked together with its neighbour at 69, as are 80 and 81, so a shift between the two is
    // caught at the exact place.
    EXPECT_ORDINAL(gdNoOf4FoldSites, 68);
    EXPECT_ORDINAL(gdAlleleFreqDist, 69);
    EXPECT_ORDINAL(gdDeltaMuSqrDist, 80);
    EXPECT_ORDINAL(gdPairwise, 81);
    EXPECT_ORDINAL(gdPropOfInterPopDiversity, 90);
    EXPECT_ORDINAL(gdMonteCarloTest, 94);
    EXPECT_ORDINAL(gdDisparityIndexTest, 106);
    EXPECT_ORDINAL(gdMCLTsTvBias, 110);
}

TEST(OptionEnums, DistTreeDlgOptions) {
    ExpectNamesRoundTrip<TDistTreeDlgOption>(52);
    EXPECT_ORDINAL(dtdoPairwiseDist, 0);
    EXPECT_ORDINAL(dtdoSelectionZTest, 12);
    EXPECT_ORDINAL(dtdoMLClockTest, 15);
    EXPECT_ORDINAL(dtdoNJTree, 23);
    EXPECT_ORDINAL(dtdoUPGMATree, 26);
    EXPECT_ORDINAL(dtdoOLSComputeUserTreeBLens, 39);
    EXPECT_ORDINAL(dtdoRelTimeLS, 43);
    EXPECT_ORDINAL(dtdoQuorix, 44);
    EXPECT_ORDINAL(dtdoMLInferAncSeqMyVox, 48);
    // Not the end of the list: two more options follow it, up to ordinal 51, so it cannot serve as
    // a bound.
    EXPECT_ORDINAL(dtdoUnknown, 49);
    EXPECT_ORDINAL(dtdoCalTest, 51);
}

TEST(OptionEnums, TreeTypes) {
    ExpectNamesRoundTrip<TTreeType>(49);
    EXPECT_ORDINAL(ttNone, 0);
    EXPECT_ORDINAL(ttMCL, 7);
    EXPECT_ORDINAL(ttUserTree, 10);
    EXPECT_ORDINAL(ttDtSearch, 19);
    EXPECT_ORDINAL(ttSPRExtensive, 25);
    EXPECT_ORDINAL(ttBootstrap, 32);
    EXPECT_ORDINAL(ttAncState, 39);
    EXPECT_ORDINAL(ttKeepUserTreeBLens, 47);
    EXPECT_ORDINAL(tt46SpeciesTree, 48);
}

TEST(OptionEnums, SettingTypes) {
    ExpectNamesRoundTrip<TSettingType>(4);
    // The list is short enough for all four ordinals to be pinned.
    EXPECT_ORDINAL(stInteger, 0);
    EXPECT_ORDINAL(stFloat, 1);
    EXPECT_ORDINAL(stString, 2);
    EXPECT_ORDINAL(stPicklist, 3);
    // Differs from stPicklist only in the case of one letter and must not be found.
    EXPECT_FALSE(NameToEnum<TSettingType>("stPickList").has_value());
}

} // namespace

} // namespace zelk
