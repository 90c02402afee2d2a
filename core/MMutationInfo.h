// One record of a mutation data file: an insertion, a deletion or a
// polymorphism at a site. At most one of the three kinds is set.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

class TMutationInfo {
public:
    std::int32_t Site = -1;   // 1-based site number
    std::string Change;       // polymorphism: the bases of the change as written
    std::int32_t Length = -1; // insertion or deletion: number of sites

    bool IsInsertion() const { return FIsInsertion; }
    bool IsDeletion() const { return FIsDeletion; }
    bool IsPolymorphism() const { return FIsPolymorphism; }
    // Each sets its own kind to value and clears the other two.
    void SetIsInsertion(bool value);
    void SetIsDeletion(bool value);
    void SetIsPolymorphism(bool value);

private:
    void SetKind(bool insertion, bool deletion, bool polymorphism);
    bool FIsInsertion = false;
    bool FIsDeletion = false;
    bool FIsPolymorphism = false;
};

} // namespace zelk
