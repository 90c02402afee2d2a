#include "app/AnalysisActionSlots.h"

#include <QAction>

#include "app/ZelkApplication.h"

namespace zelk {

void ConnectAnalysisActions(const TAnalysisQActions& AActions, IAnalysisActionHost& AHost) {
    for (const TAnalysisAction& row : TAnalysisCatalogue::Actions()) {
        QAction* action = AActions[row.Id];
        const TAnalysisAction* entry = &row;
        QObject::connect(action, &QAction::triggered, action, [entry, action, &AHost] {
            RunGuarded([entry, action, &AHost] {
                ExecuteAnalysisAction(*entry, action->text().toStdString(), AHost);
            });
        });
    }
}

} // namespace zelk
