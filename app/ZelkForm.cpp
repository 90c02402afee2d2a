#include "ZelkForm.h"

TZelkForm::TZelkForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("ZelkForm");
    setWindowTitle("zelk-proto");
    resize(800, 500);
}
