// The tree-inference options. The application's tree option pack holds an
// ordered list of them; tree searches and captions read it.
#pragma once

#include <cstdint>

#include "core/EnumNames.h"

namespace zelk {

// Stored in one byte. The first entry of a pack is the tree method.
enum TTreeType : std::uint8_t {
    ttNone,
    ttNJ,
    ttUPGMA,
    ttME,
    ttBioNJ,
    ttMP,
    ttML,
    ttMCL,
    ttInferTree,
    ttUseInitialTree,
    ttUserTree, // 10
    ttBranchBound,
    ttMPMinMini,
    ttRandomAddition,
    ttRzhetskyNei,
    ttPurdomKumar,
    ttLeadingTaxon,
    ttFixedSearchFactor,
    ttPropSearchFactor,
    ttDtSearch,
    ttCNI, // 20
    ttNNI,
    ttSPR,
    ttTBR,
    ttSPRFast,
    ttSPRExtensive,
    ttOptimizePreBLens,
    ttUseOLS,
    ttWtParsim,
    ttTvParsim,
    ttNucParsim, // 30
    ttAminoParsim,
    ttBootstrap,
    ttCPTest,
    ttFourCluster,
    ttClock,
    ttClockTest,
    ttModelTest,
    ttBLens,
    ttAncState,
    ttPattern, // 40
    ttTsTvBias,
    ttCodonOmega,
    ttSiteRates,
    ttGamma,
    ttEstimateVar,
    ttPredictLivingSeq,
    ttKeepUserTreeBLens,
    tt46SpeciesTree
};
ZELK_ENUM_NAMES(TTreeType, "ttNone", "ttNJ", "ttUPGMA", "ttME", "ttBioNJ", "ttMP", "ttML", "ttMCL",
                "ttInferTree", "ttUseInitialTree", "ttUserTree", "ttBranchBound", "ttMPMinMini",
                "ttRandomAddition", "ttRzhetskyNei", "ttPurdomKumar", "ttLeadingTaxon",
                "ttFixedSearchFactor", "ttPropSearchFactor", "ttDtSearch", "ttCNI", "ttNNI",
                "ttSPR", "ttTBR", "ttSPRFast", "ttSPRExtensive", "ttOptimizePreBLens", "ttUseOLS",
                "ttWtParsim", "ttTvParsim", "ttNucParsim", "ttAminoParsim", "ttBootstrap",
                "ttCPTest", "ttFourCluster", "ttClock", "ttClockTest", "ttModelTest", "ttBLens",
                "ttAncState", "ttPattern", "ttTsTvBias", "ttCodonOmega", "ttSiteRates", "ttGamma",
                "ttEstimateVar", "ttPredictLivingSeq", "ttKeepUserTreeBLens", "tt46SpeciesTree");

} // namespace zelk
