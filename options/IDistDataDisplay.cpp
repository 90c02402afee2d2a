/*
 * Hands out the installed distance data display or, while there is none, a fallback whose one
 * display method raises, so that asking for group means ends in an error.
 */
#include "options/IDistDataDisplay.h"

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

class TMissingDistDataDisplay final : public IDistDataDisplay {
public:
    void ShowGroupMeans(TDistType) override {
        throw Exception("The distance data display is not installed");
    }
};

IDistDataDisplay& MissingDisplay() {
    static TMissingDistDataDisplay display;
    return display;
}

} // namespace

TPort<IDistDataDisplay>& DistDataDisplayPort() {
    static TPort<IDistDataDisplay> port(&MissingDisplay);
    return port;
}

IDistDataDisplay& DistDataDisplay() {
    return DistDataDisplayPort().Get();
}

} // namespace zelk
