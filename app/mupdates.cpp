/*
 * Builds the update dialog under its parent and gives it an object name.
 */
#include "app/mupdates.h"

namespace zelk {

TUpdatesDlg::TUpdatesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("UpdatesDlg");
}

} // namespace zelk
