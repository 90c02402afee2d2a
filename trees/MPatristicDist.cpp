/*
 * Keeps the path lengths from one tree node together with a running sum, so that adding an entry
 * normally updates the mean without walking the list. Handing out an entry for editing marks the
 * sum stale, and the next Add then sums the whole list again. GetMeanDistance sums afresh on every
 * call.
 */
#include "trees/MPatristicDist.h"

namespace zelk {

std::int32_t TPatristicDistances::Add(std::unique_ptr<TPatristicDist> entry) {
    entry->AncestorIndex = FNodeIndex;
    FItems.push_back(std::move(entry));
    // The new entry is already in the list, so the full sum includes it: 1 and 2 plus a new 3 give
    // 6, mean 2, on either path.
    if (FSumStale) {
        FSum = Sum();
        FSumStale = false;
        FSummedDistances += Count();
    } else {
        FSum += FItems.back()->Distance;
        ++FSummedDistances;
    }
    FMeanDistance = FSum / static_cast<double>(FItems.size());
    return Count() - 1;
}

double TPatristicDistances::Sum() const {
    double sum = 0.0;
    for (const auto& e : FItems)
        sum += e->Distance;
    return sum;
}

double TPatristicDistances::GetMeanDistance() const {
    if (FItems.empty())
        return 0.0;
    return Sum() / static_cast<double>(FItems.size());
}

void TPatristicDistances::SetNodeIndex(std::int32_t index) {
    if (index == FNodeIndex)
        return;
    FNodeIndex = index;
    for (auto& e : FItems)
        e->AncestorIndex = index;
}

void TPatristicDistances::Assign(const TPatristicDistances& source) {
    if (&source == this)
        return;
    FMeanDistance = source.FMeanDistance;
    FNodeIndex = source.FNodeIndex;
    ClearAll();
    // ClearAll resets the sum and its stale mark, so both are copied after it.
    FSum = source.FSum;
    FSumStale = source.FSumStale;
    for (const auto& e : source.FItems)
        FItems.push_back(std::make_unique<TPatristicDist>(*e));
}

void TPatristicDistances::AddAllWithOffset(double offset, const TPatristicDistances& source) {
    const std::int32_t n = source.Count(); // source may be this list
    for (std::int32_t i = 0; i < n; ++i) {
        auto copy = std::make_unique<TPatristicDist>(source.Items(i));
        copy->Distance += offset;
        Add(std::move(copy));
    }
}

} // namespace zelk
