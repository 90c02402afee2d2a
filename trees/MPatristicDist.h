// Path lengths from one node of a tree down to every taxon below it, with
// their mean. Each simple tree node owns one such list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

struct TPatristicDist {
    std::int32_t AncestorIndex = -1; // the node whose list holds the entry
    std::int32_t OtuIndex = -1;      // the taxon at the end of the path
    std::string OtuName;
    double Distance = -1.0; // the path length
    void Assign(const TPatristicDist& source) { *this = source; }
};

class TPatristicDistances {
public:
    TPatristicDistances() = default;
    TPatristicDistances(const TPatristicDistances&) = delete;
    TPatristicDistances& operator=(const TPatristicDistances&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    const TPatristicDist& Items(std::int32_t i) const {
        return *FItems.at(static_cast<std::size_t>(i));
    }
    // An entry changed through this form counts in the mean from the next Add.
    TPatristicDist& Items(std::int32_t i) {
        FSumStale = true;
        return *FItems.at(static_cast<std::size_t>(i));
    }
    // Takes the entry, makes this list's node its ancestor and updates the
    // mean; returns its position.
    std::int32_t Add(std::unique_ptr<TPatristicDist> entry);
    double MeanDistance() const { return FMeanDistance; }
    double GetMeanDistance() const;
    // The distances the means kept at Add have summed over the list's life:
    // a measure of the work, for tests.
    std::int64_t SummedDistances() const { return FSummedDistances; }
    std::int32_t NodeIndex() const { return FNodeIndex; }
    void SetNodeIndex(std::int32_t index);
    void ClearAll() {
        FItems.clear();
        FSum = 0.0;
        FSumStale = false;
    }
    void Assign(const TPatristicDistances& source);
    // Copies of source's entries with the offset added to their distances.
    void AddAllWithOffset(double offset, const TPatristicDistances& source);

private:
    double Sum() const; // the distances added in list order
    std::vector<std::unique_ptr<TPatristicDist>> FItems;
    double FMeanDistance = 0.0;
    // The distances summed in list order, as GetMeanDistance adds them, so
    // that Add adds one term and the mean stays the same double.
    double FSum = 0.0;
    bool FSumStale = false; // an entry may have changed since FSum was made
    std::int64_t FSummedDistances = 0;
    std::int32_t FNodeIndex = 0;
};

} // namespace zelk
