/*
 * Routes each public kind setter through SetKind, which writes all three flags together; a setter
 * given false therefore leaves the record with no kind.
 */
#include "core/MMutationInfo.h"

namespace zelk {

void TMutationInfo::SetKind(bool insertion, bool deletion, bool polymorphism) {
    FIsInsertion = insertion;
    FIsDeletion = deletion;
    FIsPolymorphism = polymorphism;
}

void TMutationInfo::SetIsInsertion(bool value) {
    SetKind(value, false, false);
}
void TMutationInfo::SetIsDeletion(bool value) {
    SetKind(false, value, false);
}
void TMutationInfo::SetIsPolymorphism(bool value) {
    SetKind(false, false, value);
}

} // namespace zelk
