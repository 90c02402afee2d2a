#include "app/AnalysisActionSlots.h"

#include <QAction>
#include <QWidget>

#include "app/ZelkApplication.h"

namespace zelk {

void ConnectAnalysisActions(QWidget& AWindow, IAnalysisActionHost& AHost) {
    for (const TAnalysisAction& row : AnalysisActions()) {
        QAction* action = AWindow.findChild<QAction*>(
            QString::fromUtf8(row.Name.data(), static_cast<qsizetype>(row.Name.size())));
        if (action == nullptr)
            continue;
        const TAnalysisAction* entry = &row;
        QObject::connect(action, &QAction::triggered, action, [entry, action, &AHost] {
            RunGuarded([entry, action, &AHost] {
                ExecuteAnalysisAction(*entry, action->text().toStdString(), AHost);
            });
        });
    }
}

} // namespace zelk
