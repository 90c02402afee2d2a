/*
 * Hands the parent to QDialog, which as a QObject child is deleted with it.
 */
#include "manalysisprefdlg.h"

TAnalysisPrefDlg::TAnalysisPrefDlg(QWidget* parent) : QDialog(parent) {}
