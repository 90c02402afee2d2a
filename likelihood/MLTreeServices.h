// What the substitution models' optimisers use of a likelihood tree: its
// stored log likelihood, its site count, the recomputation of every branch's
// transition matrices and of the log likelihood, its non-root nodes' branch
// lengths and per-category transition matrices (for the models that fill node
// matrices from trial parameters), and whether to stop. The likelihood tree
// implements it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "likelihood/MLExtMatrix.h"

namespace zelk {

class TMLTreeServices {
public:
    virtual ~TMLTreeServices() = default;

    // The stored log likelihood of the current tree, model and branch lengths.
    virtual long double GetLogLikelihood() const = 0;
    virtual void SetLogLikelihood(long double value) = 0;
    // The alignment length S.
    virtual std::int32_t GetNoOfSites() const = 0;
    // Recomputes every branch's transition matrices from the model.
    virtual void UpdateProbMatrices() = 0;
    // Recomputes the partials and returns the log likelihood (not stored).
    virtual long double ComputeLogLikelihood() = 0;

    // Called once per node other than the root with the node's branch length
    // and its transition matrices (one per rate category). Visits of
    // different nodes may run at the same time on several threads: a visitor
    // writes nothing but the matrices it is given.
    using TNodeMatricesVisitor = std::function<void(long double blen, std::span<TExtendedMatrix>)>;
    virtual void ForEachNonRootNode(const TNodeMatricesVisitor& visit) = 0;

    // Asked between a parameter's steps: true once the fit that runs them
    // was asked to stop, and the optimiser then returns with the values it
    // has (they are consistent, but not fitted).
    virtual bool StopRequested() { return false; }
};

} // namespace zelk
