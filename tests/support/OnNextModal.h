// Answers the next modal window of a type from a test: once the window is
// shown, the call gets it (to set its controls and close it).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace zelk {

template <class TWindow, class F> void OnNextModal(F call) {
    QTimer::singleShot(0, [call] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<TWindow*>(w); window && window->isVisible()) {
                call(*window);
                return;
            }
    });
}

} // namespace zelk
