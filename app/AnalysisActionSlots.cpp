#include "AnalysisActionSlots.h"

#include <QAction>
#include <QWidget>
#include <exception>

#include "MAnalysisActions.h"
#include "ZelkUtils_NV.h"

void ConnectAnalysisActions(QWidget& AWindow, IAnalysisActionHost& AHost) {
    for (const TAnalysisAction& row : AnalysisActions()) {
        QAction* action = AWindow.findChild<QAction*>(
            QString::fromUtf8(row.Name.data(), static_cast<qsizetype>(row.Name.size())));
        if (action == nullptr)
            continue;
        const TAnalysisAction* entry = &row;
        QObject::connect(action, &QAction::triggered, action, [entry, action, &AHost] {
            try {
                ExecuteAnalysisAction(*entry, action->text().toStdString(), AHost);
            } catch (const Exception& e) {
                ShowErrorMessage(e);
            } catch (...) {
                ShowErrorMessage(Exception(DescribeException(std::current_exception()).Message));
            }
        });
    }
}
