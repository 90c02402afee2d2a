// What the launchers of distance analyses share: the data subset of the
// analysis taken from the active sequence data, the estimator its distance
// options name, and the computation that estimator runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/TPort.h"
#include "core/TSeqSubset.h"
#include "core/ZelkUtils_Math.h"

namespace zelk {

class TAnalysisInfo;
class TDistPack;
class TSeqDistBase;
class TRuntimeProgress;

// What the refusals of a subset without enough sites (code 4511) advise.
inline constexpr const char* DeletionAdvice =
    "If you selected the complete deletion option then you might achieve better results using "
    "the pairwise deletion option, as complete deletion removes all sites containing a gap in "
    "any part of the alignment. If you selected the pairwise deletion option then ZELK was "
    "unable to calculate the distance between one and several of the sequence pairs in the "
    "alignment. To identify such pairs compute a pairwise distance matrix using the p-distance "
    "method and look for the word \"n/c\" in place of the pairwise distance value.";
// The box of a distance computation that ran out of memory.
inline constexpr const char* DistanceOutOfMemoryMessage =
    "Oops! ZELK cannot allocate enough memory for this analysis and is unable to complete the "
    "calculation. This is probably due to a very \r\nlarge number of taxa in the input data "
    "file.";
// The refusal of a subset without sites.
std::string NoCommonSitesMessage();
// The refusal of a subset of fewer than 10 sites.
std::string TooFewSitesMessage();

// The subset of the analysis' taxa with its subset options, site labels,
// recoding and site coverage; sets its NoOfSeqs and NoOfSites. Raises when
// there is no active sequence data.
TSeqSubset TakeAnalysisSubset(TAnalysisInfo& info);

// gdOneNuc: nucleotide distances; else gdSynNonSyn: synonymous and
// nonsynonymous distances with the active data's genetic code; else gdAmino:
// amino-acid distances. Raises for a pack that names none of them.
std::unique_ptr<TSeqDistBase> BuiltInSeqDistEstimator(const TDistPack& pack);

// Where the launchers get their estimators: BuiltInSeqDistEstimator unless
// another maker is installed (tests install estimators that fail on purpose,
// as a computation that runs out of memory does).
using TSeqDistEstimatorMaker = std::function<std::unique_ptr<TSeqDistBase>(const TDistPack&)>;
TPort<const TSeqDistEstimatorMaker>& SeqDistEstimatorMakerPort();
// The estimator of the installed maker.
std::unique_ptr<TSeqDistBase> CreateSeqDistEstimator(const TDistPack& pack);

// Whether the estimator computes the whole matrix at once: composite
// likelihood of nucleotides.
bool RunsOnWholeMatrix(const TSeqDistBase& estimator, const TDistPack& pack);
// The whole matrix at once (RunsOnWholeMatrix), pair by pair otherwise.
void RunSeqDistEstimator(TSeqDistBase& estimator, const TDistPack& pack);

// The estimator's set-up of the matrix launchers: the reporter (through
// CallerProgressFunc: the estimator runs on the reporter's thread), the
// options, the sequences and their count; a pair that cannot be estimated
// gets the invalid marker.
// An estimator that fills the given square matrix for a tree: stops at the
// first failing pair, reports to the progress window.
void SetUpTreeEstimator(TSeqDistBase& estimator, TRuntimeProgress& progress, const TDistPack& pack,
                        const std::vector<std::string>& seqs, TSquareMatrix& matrix,
                        std::int32_t noOfSites);
void SetUpMatrixEstimator(TSeqDistBase& estimator, TRuntimeProgress& progress,
                          const TDistPack& pack, const std::vector<std::string>& seqs);

// A full copy of a full matrix.
TSquareMatrix FullCopy(const TSquareMatrix& source);
// Zeroes the diagonal and copies the lower triangle into the upper one.
void MirrorLowerTriangle(TSquareMatrix& d);

// The rows of a lower triangle, for the matrix window.
std::vector<std::vector<double>> LowerTriangleRows(const TSquareMatrix& m);

} // namespace zelk
