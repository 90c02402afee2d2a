/*
 * Forwards the question to the window factory and returns its modal result.
 */
#include "core/MInputDataOptionsDlg.h"

#include "core/MDataWindows.h"

namespace zelk {

TModalResult TInputDataOptionsDlg::ShowModal() {
    return DataWindowFactory().ShowInputDataOptionsDlg(*this);
}

} // namespace zelk
