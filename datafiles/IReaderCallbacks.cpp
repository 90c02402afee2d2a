#include "IReaderCallbacks.h"

IReaderCallbacks& HeadlessReaderCallbacks() {
    static IReaderCallbacks headless;
    return headless;
}
