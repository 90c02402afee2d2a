// A distance-tree thread's run on the caller's objects, made as the launcher
// and the completion object make it: the data go into the thread when it is
// made and come back, with the results, in its termination handler.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "tests/support/ThreadTestSupport.h"
#include "trees/DistTreeSearch.h"
#include "trees/MNJUPGMAThreads.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk::testing {

// Where a run's data come from and go back to: the caller's tree (the one
// tree of the list; it gets the list's last tree back) or list, its matrix
// and its partition list (each optional).
struct TDataHome {
    TTreeData* Tree = nullptr;
    TTreeList* List = nullptr;
    TSquareMatrix* D = nullptr;
    TPartitionList* Partitions = nullptr;
};

// The data of the caller's objects: the list and the matrix are moved in,
// the tree and the partition list copied.
inline TDistTreeData DataOf(const TDataHome& home) {
    TDistTreeData data;
    data.Trees = std::make_unique<TTreeList>();
    if (home.List != nullptr)
        *data.Trees = std::move(*home.List);
    if (home.Tree != nullptr)
        data.Trees->Add(std::make_unique<TTreeData>(*home.Tree));
    if (home.D != nullptr)
        data.D = std::move(*home.D);
    if (home.Partitions != nullptr)
        data.Partitions = std::make_unique<TPartitionList>(*home.Partitions);
    return data;
}

// Moves the data back home.
inline void GiveBack(TDistTreeData data, const TDataHome& home) {
    if (home.Tree != nullptr && data.Trees && data.Trees->NoOfTrees() > 0)
        *home.Tree = data.Trees->Items(data.Trees->NoOfTrees() - 1);
    if (home.List != nullptr && data.Trees)
        *home.List = std::move(*data.Trees);
    if (home.D != nullptr)
        *home.D = std::move(data.D);
    if (home.Partitions != nullptr && data.Partitions)
        *home.Partitions = *data.Partitions;
}

// RunToEnd, the data given back home in the termination handler.
inline TThreadOutcome RunHome(std::unique_ptr<TDistTreeThread> thread, const TDataHome& home,
                              const std::function<void()>& beforeStart = {}) {
    return RunToEnd(std::move(thread), beforeStart, [&home](TTreeSearchThread& t) {
        GiveBack(static_cast<TDistTreeThread&>(t).TakeData(), home);
    });
}

} // namespace zelk::testing
