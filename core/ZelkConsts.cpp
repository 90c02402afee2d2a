/*
 * Holds the run flag for Quorix analyses and maps a constraint status to its display text, empty
 * for a value outside the enumeration.
 */
#include "core/ZelkConsts.h"

namespace zelk {

bool IsQuorixRun = false;

std::string ConstraintStatusText(TConstraintConsistencyStatus status) {
    switch (status) {
    case ccsOk:
        return "Ok";
    case ccsOverestimated:
        return "Over Estimated";
    case ccsUnderestimated:
        return "Under Estimated";
    }
    return {};
}

} // namespace zelk
