/*
 * Keeps one replaceable window factory and makes each tree-input window through it, turning a
 * failure to supply one into an exception.
 */
#include "app/options/ITreeInputForm.h"

#include <utility>

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {
// The local static is built on first use, so an install during static initialisation finds it
// ready.
TTreeInputFormFactory& Factory() {
    static TTreeInputFormFactory factory;
    return factory;
}
} // namespace

void InstallTreeInputFormFactory(TTreeInputFormFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<ITreeInputForm> CreateTreeInputForm(TRuntimeProgress* progress) {
    if (!Factory())
        throw Exception("not yet implemented");
    std::unique_ptr<ITreeInputForm> form = Factory()(progress);
    // A factory that answers null counts as no factory, so callers get a usable window or an
    // exception.
    if (!form)
        throw Exception("not yet implemented");
    return form;
}

} // namespace zelk
