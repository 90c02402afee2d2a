// Worker threads for the least-squares side of distance trees: the minimum-
// evolution search (keeping the best tree or several equally short ones), OLS
// branch lengths of a given tree, the placements of the last taxon on every
// branch, the minimum-evolution bootstrap and the interior-branch test.
//
// The input tree is the first tree of TreeList; every search empties the list
// (freeing that tree) and fills it with its results, sorted by length.
#pragma once

#include <cstdint>
#include <memory>

#include "trees/MMinEvolution.h"
#include "trees/MNJUPGMAThreads.h"

namespace zelk {

class TTreeList;
class TPartitionList;

class TMETreeSearchThread : public TNJTreeSearchThread {
public:
    // Raises Exception when the list holds no tree or fewer than 3 taxa.
    TMETreeSearchThread(TTreeList& treeList, TSquareMatrix& d);

    TTreeList* TreeList;
    std::int32_t MaxNoOfTrees = 100;
    bool MakeInitialTree = true;
    // Relative length tolerance for keeping a tree beside the best.
    double Tolerance = 1e-10;
    std::unique_ptr<TMEWorkTree> Nodes;
    std::int32_t NoOfOTUs;

protected:
    void Search() override;

    // Links Nodes from Tree's pairs (its root must be the last pair), clears
    // the flags, re-roots on taxon t and builds the clusters.
    void SetupNodes(std::int32_t t);
    // The tree of the records with length L: the list's only tree.
    void SetBestTree(double length);
    // Keeps the tree of the records when within Tolerance of the best.
    void AddCandidateTree(double length);
    double BestValue() const;

private:
    class TSink;
    void PairStep(std::int32_t x, std::int32_t y);
};

class TOLSBLenThread : public TMETreeSearchThread {
public:
    TOLSBLenThread(TTreeList& treeList, TSquareMatrix& d);

protected:
    void Search() override;
};

class TOLSSearchLastOTUPositionThread : public TMETreeSearchThread {
public:
    TOLSSearchLastOTUPositionThread(TTreeList& treeList, TSquareMatrix& d);

protected:
    void Search() override;
};

class TBootstrapMEThread : public TMETreeSearchThread {
public:
    using TMETreeSearchThread::TMETreeSearchThread;

    std::int32_t NoOfReps = 0;
    TPartitionList* PartitionList = nullptr;
    TResampleFunc ResampleFunc;

protected:
    void Search() override;
};

// The interior-branch test: standard errors of the OLS branch lengths over
// bootstrap replicates, and each branch's confidence probability.
class TBootstrapUserTreeDistThread : public TMETreeSearchThread {
public:
    using TMETreeSearchThread::TMETreeSearchThread;

    std::int32_t NoOfReps = 0;
    TResampleFunc ResampleFunc;
    // 0: the given tree; 1: a neighbour-joining tree; 2: a minimum-evolution
    // tree.
    std::uint8_t InitialTreeMethod = 0;

protected:
    void Search() override;
};

} // namespace zelk
