#include "MInputDataOptionsDlg.h"

#include "MDataWindows.h"

TModalResult TInputDataOptionsDlg::ShowModal() {
    return DataWindowFactory().ShowInputDataOptionsDlg(*this);
}
