// The process types of an analysis request and their file-name tokens. The
// application's analysis requests and option packs use them; lower layers test them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/EnumNames.h"

namespace zelk {

// Stored in one byte. The first entry of a request names the analysis, the
// second its method or scope, a third a variant.
enum TProcessType : std::uint8_t {
    ppNone,
    ppInfer,
    ppNJ,
    ppME,
    ppUPGMA,
    ppMP,
    ppML,
    ppZtest,
    ppFisherExact,
    ppTajimaNeutrality,
    ppEstimateSelectionCodons,
    ppTajimaRelativeRate,
    ppMLClock,
    ppMLClockLocal,
    ppRelTimeML,
    ppRelTimeBLens,
    ppRelTimeLS,
    ppAncSeq,
    ppModelSelML,
    ppSubPatternEstML,
    ppTsTvML,
    ppEstRateVarAmongSitesML,
    ppSubPatternEstMCL,
    ppTsTvMCL,
    ppEstRateBySite,
    ppDistTestPatternHomo,
    ppEstCompDist,
    ppEstDispIndex,
    ppDistEst,
    ppPairTaxa,
    ppWithinGpAvg,
    ppBetweenGpAvg,
    ppNetBetweenGpAvg,
    ppOverallMean,
    ppAvgInSubPops,
    ppAvgOverallPops,
    ppQuorix,
    ppInterPopDiversity,
    ppPorportionInterDiversity,
    ppAnalyzeUserTree,
    ppLeastSquares,
    ppOLSInteriorBranchTest,
    ppAlign,
    ppProfileAlignment,
    ppClustalW,
    ppMuscle,
    ppPredictLivingSeq,
    ppMyVoxAncestInfer,
    ppInferGeneDups,
    ppCalcBlens,
    ppCalTest
};
ZELK_ENUM_NAMES(TProcessType, "ppNone", "ppInfer", "ppNJ", "ppME", "ppUPGMA", "ppMP", "ppML",
                "ppZtest", "ppFisherExact", "ppTajimaNeutrality", "ppEstimateSelectionCodons",
                "ppTajimaRelativeRate", "ppMLClock", "ppMLClockLocal", "ppRelTimeML",
                "ppRelTimeBLens", "ppRelTimeLS", "ppAncSeq", "ppModelSelML", "ppSubPatternEstML",
                "ppTsTvML", "ppEstRateVarAmongSitesML", "ppSubPatternEstMCL", "ppTsTvMCL",
                "ppEstRateBySite", "ppDistTestPatternHomo", "ppEstCompDist", "ppEstDispIndex",
                "ppDistEst", "ppPairTaxa", "ppWithinGpAvg", "ppBetweenGpAvg", "ppNetBetweenGpAvg",
                "ppOverallMean", "ppAvgInSubPops", "ppAvgOverallPops", "ppQuorix",
                "ppInterPopDiversity", "ppPorportionInterDiversity", "ppAnalyzeUserTree",
                "ppLeastSquares", "ppOLSInteriorBranchTest", "ppAlign", "ppProfileAlignment",
                "ppClustalW", "ppMuscle", "ppPredictLivingSeq", "ppMyVoxAncestInfer",
                "ppInferGeneDups", "ppCalcBlens", "ppCalTest");

// The word that stands for each process type in file names, by ordinal.
// ppMyVoxAncestInfer shares the token of ppAncSeq; ppCalcBlens and ppCalTest
// have none (empty).
inline constexpr std::array<std::string_view, 51> ProcessTypeTokens = {
    "none",                           // ppNone
    "infer",                          // ppInfer
    "NJ",                             // ppNJ
    "ME",                             // ppME
    "UPGMA",                          // ppUPGMA
    "MP",                             // ppMP
    "ML",                             // ppML
    "zTest",                          // ppZtest
    "fisher_exact_test",              // ppFisherExact
    "tajima_neutrality_test",         // ppTajimaNeutrality
    "estimate_selection_codons",      // ppEstimateSelectionCodons
    "tajima_rel_rate_test",           // ppTajimaRelativeRate
    "ML_clock_test",                  // ppMLClock
    "local_clocks",                   // ppMLClockLocal
    "reltime_ml",                     // ppRelTimeML
    "reltime_blens",                  // ppRelTimeBLens
    "reltime",                        // ppRelTimeLS
    "ancestral_seqs",                 // ppAncSeq
    "model_sel_ml",                   // ppModelSelML
    "substitution_pattern_ml",        // ppSubPatternEstML
    "R_ratio_ml",                     // ppTsTvML
    "rate_var_among_sites_ml",        // ppEstRateVarAmongSitesML
    "est_substitute_pattern_mcl",     // ppSubPatternEstMCL
    "R_ratio_MCL",                    // ppTsTvMCL
    "site_by_site_rates",             // ppEstRateBySite
    "pattern_homogeneity_test",       // ppDistTestPatternHomo
    "composition_distance",           // ppEstCompDist
    "est_disparity_index",            // ppEstDispIndex
    "distance_estimation",            // ppDistEst
    "pairwise",                       // ppPairTaxa
    "within_grp_avg",                 // ppWithinGpAvg
    "between_grp_avg",                // ppBetweenGpAvg
    "net_between_grp_avg",            // ppNetBetweenGpAvg
    "overall_mean",                   // ppOverallMean
    "avg_in_sub_pops",                // ppAvgInSubPops
    "avg_overall_pops",               // ppAvgOverallPops
    "quorix",                         // ppQuorix
    "inter_pop_diversity",            // ppInterPopDiversity
    "proportion_inter_pop_diversity", // ppPorportionInterDiversity
    "analyze_user_tree",              // ppAnalyzeUserTree
    "least_squares",                  // ppLeastSquares
    "ols_interior_branch_test",       // ppOLSInteriorBranchTest
    "align",                          // ppAlign
    "profile_alignment",              // ppProfileAlignment
    "clustal",                        // ppClustalW
    "muscle",                         // ppMuscle
    "predict_living_seqs",            // ppPredictLivingSeq
    "ancestral_seqs",                 // ppMyVoxAncestInfer
    "gene_dup_inference",             // ppInferGeneDups
    "",                               // ppCalcBlens
    "",                               // ppCalTest
};
static_assert(static_cast<int>(ProcessTypeTokens.size()) == EnumCount<TProcessType>());

} // namespace zelk
