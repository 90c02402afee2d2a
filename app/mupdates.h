// The update notice: the dialog that shows what the one update check of a
// run found. Created once by the main program; the update check fills it.
#pragma once

#include <QDialog>

namespace zelk {

class TUpdatesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TUpdatesDlg(QWidget* parent = nullptr);
};

} // namespace zelk
