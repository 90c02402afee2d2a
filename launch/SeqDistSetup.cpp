/*
 * Gives the launchers of distance analyses their data, estimator and matrix helpers. A launcher
 * takes the subset, which also records its size in the analysis, creates an estimator for the
 * distance options, sets it up for a matrix or a tree, and runs it. Estimators come through a
 * replaceable maker. The set-up stores pointers to the caller's sequences and matrix, so both must
 * outlive the run.
 */
#include "launch/SeqDistSetup.h"

#include "core/MD_InputSeqData.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MAminoDist.h"
#include "distance/MNucDist.h"
#include "distance/MSynNonsynDist.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"

namespace zelk {

std::string NoCommonSitesMessage() {
    return std::string("No common sites were found. \r\n ") + DeletionAdvice;
}

std::string TooFewSitesMessage() {
    return std::string("Less than 10 common sites found!  ") + DeletionAdvice;
}

TSeqSubset TakeAnalysisSubset(TAnalysisInfo& info) {
    if (!D_InputSeqData)
        throw Exception("No sequence data is active");
    TSeqSubset subset =
        D_InputSeqData->TakeSubset(info.MySubsetOpt, info.MyIncludedOtus, info.MyLabelsUsed.get(),
                                   info.MyRecodeScheme, info.SiteCoverage());
    // The counts are recorded but not judged: a subset with few or no sites is returned like any
    // other, and refusing it is left to the caller.
    info.MyNoOfSeqs = subset.NoOfSeqs;
    info.MyNoOfSites = subset.NoOfSubsetSites;
    return subset;
}

// The order of the tests decides: a pack that names both gdOneNuc and gdSynNonSyn gets the
// nucleotide estimator.
std::unique_ptr<TSeqDistBase> BuiltInSeqDistEstimator(const TDistPack& pack) {
    if (pack.HasDistType(gdOneNuc))
        return std::make_unique<TNucDist>();
    if (pack.HasDistType(gdSynNonSyn)) {
        auto estimator = std::make_unique<TSynNonsynDist>();
        if (!D_InputSeqData)
            throw Exception("No sequence data is active");
        estimator->SetCodeTable(D_InputSeqData->GetCodeTable());
        return estimator;
    }
    if (pack.HasDistType(gdAmino))
        return std::make_unique<TAminoDist>();
    throw Exception("The distance options name neither nucleotide, codon nor amino-acid "
                    "distances");
}

namespace {

const TSeqDistEstimatorMaker& BuiltInMaker() {
    static const TSeqDistEstimatorMaker maker = BuiltInSeqDistEstimator;
    return maker;
}

} // namespace

TPort<const TSeqDistEstimatorMaker>& SeqDistEstimatorMakerPort() {
    // Built on first use, so it does not depend on the initialization order of other globals. The
    // maker is a static too, which keeps the returned reference valid.
    static TPort<const TSeqDistEstimatorMaker> port(&BuiltInMaker);
    return port;
}

std::unique_ptr<TSeqDistBase> CreateSeqDistEstimator(const TDistPack& pack) {
    // The maker is looked up at each call, so a newly installed one serves the next estimator.
    return SeqDistEstimatorMakerPort().Get()(pack);
}

bool RunsOnWholeMatrix(const TSeqDistBase& estimator, const TDistPack& pack) {
    // The type is tested as well as the option: with gdCML set, an estimator not derived from
    // TNucDist still runs pair by pair.
    return dynamic_cast<const TNucDist*>(&estimator) != nullptr && pack.HasDistType(gdCML);
}

void RunSeqDistEstimator(TSeqDistBase& estimator, const TDistPack& pack) {
    if (RunsOnWholeMatrix(estimator, pack))
        estimator.ComputeDistancesWholeMatrix();
    else
        estimator.ComputeDistances();
}

void SetUpMatrixEstimator(TSeqDistBase& estimator, TRuntimeProgress& progress,
                          const TDistPack& pack, const std::vector<std::string>& seqs) {
    estimator.SetProgress(CallerProgressFunc(progress));
    estimator.SetDistPack(DistPackValues(pack));
    estimator.FSequences = &seqs;
    estimator.FNoOfSeqs = static_cast<std::int32_t>(seqs.size());
    estimator.FStopOnError = false;
}

void SetUpTreeEstimator(TSeqDistBase& estimator, TRuntimeProgress& progress, const TDistPack& pack,
                        const std::vector<std::string>& seqs, TSquareMatrix& matrix,
                        std::int32_t noOfSites) {
    SetUpMatrixEstimator(estimator, progress, pack, seqs);
    // Must follow the shared set-up, which sets this flag to false.
    estimator.FStopOnError = true;
    estimator.FD = &matrix;
    estimator.FNoOfSites = noOfSites;
}

TSquareMatrix FullCopy(const TSquareMatrix& source) {
    TSquareMatrix copy = NewPointerMatrix(source.Dim(), true);
    CopySquareMatrixD(source.Dim(), copy, source, true);
    return copy;
}

void MirrorLowerTriangle(TSquareMatrix& d) {
    // Reads only below the diagonal and writes on or above it, so no value is read after being
    // changed: d[2][0] = 0.4 also becomes d[0][2]. The upper cells must exist, so the matrix has
    // to be full.
    for (std::int32_t i = 0; i < d.Dim(); ++i) {
        d[i][i] = 0.0;
        for (std::int32_t j = 0; j < i; ++j)
            d[j][i] = d[i][j];
    }
}

std::vector<std::vector<double>> LowerTriangleRows(const TSquareMatrix& m) {
    std::vector<std::vector<double>> rows;
    rows.reserve(static_cast<std::size_t>(m.Dim()));
    for (std::int32_t i = 0; i < m.Dim(); ++i) {
        // Row(i) sets the length of each copied row; a full matrix would give full rows.
        const std::span<const double> row = m.Row(i);
        rows.emplace_back(row.begin(), row.end());
    }
    return rows;
}

} // namespace zelk
