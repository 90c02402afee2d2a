// Installs, while alive, an estimator maker for the launchers whose K2P
// estimators fail as given in their pass over the pairs (the pass is where an
// estimator takes its buffers), so a test can make a distance computation run
// out of memory or fail otherwise.
#pragma once

#include <exception>
#include <memory>
#include <utility>

#include "distance/MNucDist.h"
#include "launch/SeqDistSetup.h"

namespace zelk {

class TFailingEstimators final {
public:
    explicit TFailingEstimators(std::exception_ptr failure) : FFailure(std::move(failure)) {}
    TFailingEstimators(const TFailingEstimators&) = delete;
    TFailingEstimators& operator=(const TFailingEstimators&) = delete;

private:
    class TFailingNucDist final : public TNucDist {
    public:
        explicit TFailingNucDist(std::exception_ptr failure) : FFailure(std::move(failure)) {}

    protected:
        void PreparePairPass() override { std::rethrow_exception(FFailure); }

    private:
        std::exception_ptr FFailure;
    };

    std::exception_ptr FFailure;
    const TSeqDistEstimatorMaker FMaker = [this](const TDistPack&) {
        return std::unique_ptr<TSeqDistBase>(std::make_unique<TFailingNucDist>(FFailure));
    };
    TPort<const TSeqDistEstimatorMaker>::TScoped FInstalled{SeqDistEstimatorMakerPort(), FMaker};
};

} // namespace zelk
