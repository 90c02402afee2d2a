// The analysis option codes. The application's analysis dispatch, launchers and
// option packs use them; the analysis threads and their completion handlers test them.
#pragma once

#include <cstdint>

#include "core/EnumNames.h"

namespace zelk {

// Stored in one byte; selects a launcher's variant and the rows of the
// analysis-preferences dialog.
enum TDistTreeDlgOption : std::uint8_t {
    // Values count up from 0 without gaps, so a zeroed variable reads as this option and not as
    // dtdoUnknown. The numbers noted beside some entries are their values and serve as checkpoints
    // when the list is edited.
    dtdoPairwiseDist,
    dtdoOverallMean,
    dtdoWithinGroupMean,
    dtdoBetweenGroupMean,
    dtdoNetGroupMean,
    dtdoMetagenomicDist,
    dtdoAvgDiversityWithinSubPops,
    dtdoAvgDiversityForEntirePop,
    dtdoInterPopDiversity,
    dtdoPropOfInterPopDiversity,
    dtdoSelectionExactTest, // 10
    dtdoSelectionZGpTest,
    dtdoSelectionZTest,
    dtdoTajimaNeutralityTest,
    dtdoTajimaClockTest,
    dtdoMLClockTest,
    dtdoMLClockTestLocal,
    dtdoMLModelTest,
    dtdoCompositionDistance,
    dtdoDisparityIndex,
    dtdoDisparityIndexTest, // 20
    dtdoMCLComputePattern,
    dtdoMCLTsTvBias,
    dtdoNJTree,
    dtdoMETree,
    dtdoMPTree,
    dtdoUPGMATree,
    dtdoMLTree,
    dtdoOLSInteriorBranchTest,
    dtdoMPInferAncSeq,
    dtdoMLInferAncSeq, // 30
    dtdoMPPredictLivingSeq,
    dtdoMLPredictLivingSeq,
    dtdoMLComputePattern,
    dtdoMLTsTvBias,
    dtdoMLGammRates,
    dtdoMLInferSiteBySiteRates,
    dtdoMLCodonOmega,
    dtdoMPComputeUserTreeBLens,
    dtdoOLSComputeUserTreeBLens,
    dtdoMLComputeUserTreeBLens, // 40
    dtdoRelTimeML,
    dtdoRelTimeBLens,
    dtdoRelTimeLS,
    dtdoQuorix,
    // Value 45, apart from the other user-tree branch length codes at 38 to 40, so a range test
    // over those three does not cover it.
    dtdoOLSComputeUserTreeBLensMetagenomics,
    dtdoAlign,
    // This and the next code are distinct from dtdoMPInferAncSeq (29) and dtdoMLInferAncSeq (30);
    // a comparison with those does not match them.
    dtdoMPInferAncSeqMyVox,
    dtdoMLInferAncSeqMyVox,
    // Value 49 and not the last entry: two real options follow, so a test for "below dtdoUnknown"
    // would leave them out.
    dtdoUnknown,
    dtdoGeneDupInference, // 50
    dtdoCalTest
};
// Only strings are given here, so each name belongs to an option by position alone: the first to
// 0, the last, "dtdoCalTest", to 51. An option added, removed or moved above needs the same change
// at the same place here, or later names shift onto the wrong options. Adding at the end keeps the
// existing values.
ZELK_ENUM_NAMES(TDistTreeDlgOption, "dtdoPairwiseDist", "dtdoOverallMean", "dtdoWithinGroupMean",
                "dtdoBetweenGroupMean", "dtdoNetGroupMean", "dtdoMetagenomicDist",
                "dtdoAvgDiversityWithinSubPops", "dtdoAvgDiversityForEntirePop",
                "dtdoInterPopDiversity", "dtdoPropOfInterPopDiversity", "dtdoSelectionExactTest",
                "dtdoSelectionZGpTest", "dtdoSelectionZTest", "dtdoTajimaNeutralityTest",
                "dtdoTajimaClockTest", "dtdoMLClockTest", "dtdoMLClockTestLocal", "dtdoMLModelTest",
                "dtdoCompositionDistance", "dtdoDisparityIndex", "dtdoDisparityIndexTest",
                "dtdoMCLComputePattern", "dtdoMCLTsTvBias", "dtdoNJTree", "dtdoMETree",
                "dtdoMPTree", "dtdoUPGMATree", "dtdoMLTree", "dtdoOLSInteriorBranchTest",
                "dtdoMPInferAncSeq", "dtdoMLInferAncSeq", "dtdoMPPredictLivingSeq",
                "dtdoMLPredictLivingSeq", "dtdoMLComputePattern", "dtdoMLTsTvBias",
                "dtdoMLGammRates", "dtdoMLInferSiteBySiteRates", "dtdoMLCodonOmega",
                "dtdoMPComputeUserTreeBLens", "dtdoOLSComputeUserTreeBLens",
                "dtdoMLComputeUserTreeBLens", "dtdoRelTimeML", "dtdoRelTimeBLens", "dtdoRelTimeLS",
                "dtdoQuorix", "dtdoOLSComputeUserTreeBLensMetagenomics", "dtdoAlign",
                "dtdoMPInferAncSeqMyVox", "dtdoMLInferAncSeqMyVox", "dtdoUnknown",
                "dtdoGeneDupInference", "dtdoCalTest");

} // namespace zelk
