// The least-squares distance-tree threads (adaptors of trees/DistTreeSearch.h,
// see MNJUPGMAThreads): the minimum-evolution search (keeping the best tree
// or several equally short ones), OLS branch lengths of a given tree, the
// placements of the last taxon on every branch, the minimum-evolution
// bootstrap and the interior-branch test.
//
// The input tree is the first tree of the data's list; every search empties
// the list (freeing that tree) and fills it with its results, sorted by
// length. The threads refuse, when they are made, a list without a tree or
// with fewer than 3 taxa.
#pragma once

#include <utility>

#include "trees/MNJUPGMAThreads.h"

namespace zelk {

class TMETreeSearchThread final : public TDistTreeThread {
public:
    explicit TMETreeSearchThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::ME, std::move(data), std::move(settings)) {}
};

class TOLSBLenThread final : public TDistTreeThread {
public:
    explicit TOLSBLenThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::OLSLengths, std::move(data), std::move(settings)) {}
};

class TOLSSearchLastOTUPositionThread final : public TDistTreeThread {
public:
    explicit TOLSSearchLastOTUPositionThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::LastOTUPlacements, std::move(data),
                          std::move(settings)) {}
};

class TBootstrapMEThread final : public TDistTreeThread {
public:
    explicit TBootstrapMEThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::BootstrapME, std::move(data), std::move(settings)) {}
};

// The interior-branch test: standard errors of the OLS branch lengths over
// bootstrap replicates, and each branch's confidence probability.
class TBootstrapUserTreeDistThread final : public TDistTreeThread {
public:
    explicit TBootstrapUserTreeDistThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::InteriorBranchTest, std::move(data),
                          std::move(settings)) {}
};

} // namespace zelk
