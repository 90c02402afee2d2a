// The scheduling of the model test's candidate fits: each job starts once the
// jobs it starts from are done, side by side with the others on the
// processors, which are shared among the jobs that run or could and shared
// again between a fit's rounds as jobs end; the results are recorded, and
// the progress reported, on the calling thread in list order, up to a Stop or
// a job that raises. What a job fits is not the scheduler's concern: it
// reaches the jobs through IModelTestFits, so fake jobs can stand in for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"

namespace zelk {

// A job as the scheduler sees it.
struct TModelTestJob {
    std::string Status;              // reported before the job's result is recorded
    std::int32_t Weight = 0;         // what its record adds to the percent reported
    std::vector<std::int32_t> Needs; // the earlier jobs (lower indices) it starts from
};

// The jobs' work.
class IModelTestFits {
public:
    virtual ~IModelTestFits() = default;
    // Fits job k on threads processors; may raise. Run beside other jobs (on
    // a worker thread), stop answers true once the test ends and reshare,
    // asked between the fit's rounds, gives the processors the job has now;
    // both are empty when the jobs run one after another.
    virtual void Fit(std::size_t k, std::int32_t threads, const TProgressFunc& stop,
                     const std::function<std::int32_t()>& reshare) = 0;
    // Takes job k's result, on the calling thread, in list order.
    virtual void Record(std::size_t k) = 0;
};

// Runs the jobs on processors (at least 1). Before a job's result is recorded
// report gets the percent of the jobs recorded so far and the job's status;
// its true answer ends the test once that job is recorded. On more than one
// processor report is also asked for Stop alone (StopAsked) before each
// report and while the job it announced runs: a Stop then ends the test at
// once, the running fits told to stop and nothing more recorded. The first
// error in list order (a job's, or one raised by report or Record) ends the
// test and is raised again here once every running job has returned. Raises
// an Exception, running nothing, when a job needs itself or a later job.
void RunModelTestJobs(std::span<const TModelTestJob> jobs, IModelTestFits& fits,
                      std::int32_t processors, const TProgressFunc& report);

} // namespace zelk
