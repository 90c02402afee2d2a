/*
 * Turns the way a piece of work ended into a TRunOutcome and reads the kept exception back.
 * RecordRun catches what the work raises; the other functions rethrow the stored exception to find
 * its type, since an exception_ptr can't be inspected directly.
 */
#include "core/TRunOutcome.h"

#include <new>

#include "core/ZelkUtils_NV.h"

namespace zelk {

// e must not be null, as rethrowing a null pointer is undefined; Failure() tests for that first.
// bad_alloc has to be caught before its base std::exception.
TExceptionInfo DescribeException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return {"Exception", ex.Message()};
    } catch (const std::bad_alloc&) {
        return {"EOutOfMemory", "Out of memory"};
    } catch (const std::exception& ex) {
        return {"Exception", ex.what()};
    } catch (...) {
        return {"Exception", "Unknown error"};
    }
}

bool IsQuietEnd(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message().empty();
    } catch (...) {
        return false;
    }
}

bool TRunOutcome::OutOfMemory() const {
    if (!Error)
        return false;
    try {
        std::rethrow_exception(Error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

TExceptionInfo TRunOutcome::Failure() const {
    return Error ? DescribeException(Error) : TExceptionInfo{};
}

TRunOutcome RecordRun(const std::function<void()>& work, const std::function<bool()>& stopRequested,
                      const std::function<bool(const std::exception_ptr&)>& showFailure) {
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    // stopRequested is asked only after a normal return, so an exception counts as a failure even
    // when a stop was requested. It must not be an empty function.
    if (!error)
        return {stopRequested() ? TRunEnd::Stopped : TRunEnd::Completed, nullptr};
    bool shown = false;
    if (showFailure) {
        try {
            shown = showFailure(error);
        } catch (...) {
            // Showing failed too: the failure stays the completion's to show.
        }
    }
    return TRunOutcome::Fail(error, shown || IsQuietEnd(error));
}

} // namespace zelk
