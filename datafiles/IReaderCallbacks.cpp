/*
 * Holds the one headless callbacks object, built on first call.
 */
#include "datafiles/IReaderCallbacks.h"

namespace zelk {

IReaderCallbacks& HeadlessReaderCallbacks() {
    static IReaderCallbacks headless;
    return headless;
}

} // namespace zelk
