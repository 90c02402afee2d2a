// Worker threads that build UPGMA and neighbour-joining trees, and their
// bootstrap variants, which rebuild the tree on resampled matrices and count
// for each internal branch of the first tree the replicates containing it.
//
// The tree and matrix belong to the launcher; the thread writes its results
// into them. Random tie-breaks draw from the thread's own generator, which the
// launcher seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/ZelkUtils_Math.h"
#include "trees/MNeighborJoining.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

class TTreeData;
class TPartitionList;

// Makes one bootstrap replicate's distance matrix in the thread's D (diagonal
// 0, both triangles); false when the distances could not be computed.
using TResampleFunc = std::function<bool(TRuntimeProgress* progress)>;

// Trunc(max - max * ((n-2)(n-1)/N) / (N-1)) after the join of n clusters.
std::int32_t JoinProgress(std::int32_t maxProgress, std::int32_t n, std::int32_t noOfOTUs);

// "Bootstrap Rep #" text: the replicate right-aligned to the width of the
// count, a slash and the count ("  7/100").
std::string ReplicateText(std::int32_t rep, std::int32_t noOfReps);

// A thread that joins clusters by a method (JoinClusters) into the
// launcher's tree; the UPGMA and NJ threads below are this class with their
// method.
class TJoiningTreeSearchThread : public TTreeSearchThread {
public:
    TJoiningTreeSearchThread(TJoinMethod method, TTreeData& tree, TSquareMatrix& d)
        : Tree(&tree), D(&d), FMethod(method) {}

    TTreeData* Tree;
    TSquareMatrix* D;
    bool RandomTieBreak = false;
    std::int32_t MaxProgress = 100;
    TRandomState Random;
    TJoinMethod Method() const { return FMethod; }

protected:
    void Search() override;

private:
    const TJoinMethod FMethod;
};

// The joining on the data, then NoOfReps joinings on resampled matrices
// whose trees go into PartitionList; the data's tree gets the replicates'
// support counts.
class TBootstrapJoiningThread : public TJoiningTreeSearchThread {
public:
    using TJoiningTreeSearchThread::TJoiningTreeSearchThread;

    std::int32_t CurRep = 0;
    std::int32_t NoOfReps = 0;
    TPartitionList* PartitionList = nullptr;
    TResampleFunc ResampleFunc;

protected:
    void DoOnProgress() override;
    void Search() override;
};

class TUPGMATreeSearchThread : public TJoiningTreeSearchThread {
public:
    TUPGMATreeSearchThread(TTreeData& tree, TSquareMatrix& d)
        : TJoiningTreeSearchThread(TJoinMethod::UPGMA, tree, d) {}
};

class TNJTreeSearchThread : public TJoiningTreeSearchThread {
public:
    TNJTreeSearchThread(TTreeData& tree, TSquareMatrix& d)
        : TJoiningTreeSearchThread(TJoinMethod::NJ, tree, d) {}
};

class TBootstrapUPGMAThread : public TBootstrapJoiningThread {
public:
    TBootstrapUPGMAThread(TTreeData& tree, TSquareMatrix& d)
        : TBootstrapJoiningThread(TJoinMethod::UPGMA, tree, d) {}
};

class TBootstrapNJThread : public TBootstrapJoiningThread {
public:
    TBootstrapNJThread(TTreeData& tree, TSquareMatrix& d)
        : TBootstrapJoiningThread(TJoinMethod::NJ, tree, d) {}
};

} // namespace zelk
