// The main window.
#pragma once

#include <QMainWindow>

class TZelkForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TZelkForm(QWidget* parent = nullptr);
};
