#include "mupdates.h"

TUpdatesDlg::TUpdatesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("UpdatesDlg");
}
