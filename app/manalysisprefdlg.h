// The analysis-preferences dialog: the options of one analysis as a grid of
// rows. Created once at start-up and reused for every request.
#pragma once

#include <QDialog>

class TAnalysisPrefDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAnalysisPrefDlg(QWidget* parent = nullptr);
};
