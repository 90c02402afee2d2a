// The progress window: shows a reporter's rows, percentage and options and
// carries its Stop, Pause and Details buttons.
#pragma once

#include <QDialog>

#include "core/MRuntimeProgressDlg.h"

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;

namespace zelk {

// The factory that gives every new reporter this window (the program's
// start-up installs it in RuntimeProgressWindowFactoryPort).
const TRuntimeProgressWindowFactory& QtRuntimeProgressDlgFactory();

// Joins a Qt dialog to the window interface the reporter talks to. The constructor creates the
// controls and their Qt parents delete them, so the raw pointers below need no delete. As these
// are widgets, calls must come on the GUI thread.
class TRuntimeProgressDlg final : public QDialog, public IRuntimeProgressWindow {
    Q_OBJECT
public:
    // Keeps a reference to the reporter, which must stay alive as long as this window handles
    // events.
    explicit TRuntimeProgressDlg(TRuntimeProgress& reporter);
    ~TRuntimeProgressDlg() override;

    // IRuntimeProgressWindow
    void SetCaption(const std::string& text) override;
    void ShowGauge(int min, int max, int position) override;
    void SetGaugePanelVisible(bool visible) override;
    void SetGridRowCount(int rows) override;
    void SetGridRow(int row, const std::string& name, const std::string& value) override;
    // Widens the name column if the name needs it, then gives the remaining width to the values.
    void FitNameColumn(const std::string& name) override;
    void RepaintGrid() override;
    void ScrollToGridRow(int row) override;
    void SetRunStatusPaneVisible(bool visible) override;
    void SetAnalysisOptionsPaneVisible(bool visible) override;
    // Sets the interval in either case, then starts or stops the timer.
    void SetAnimationTimerEnabled(bool enabled, int intervalMs) override;
    // The timer is started again by the next showEvent if the reporter uses it.
    void StopStatusUpdateTimer() override;
    void SetStopButtonEnabled(bool enabled) override;
    void SetPauseButton(bool enabled, const std::string& caption) override;
    // Appends the line and scrolls to it if the user has switched that on.
    void AddStdOutLine(const std::string& line) override;
    void ClearStdOut() override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override;
    void Repaint() override;

    // The controls, by their names.
    QFrame* GaugePanel = nullptr;
    QLabel* GaugeRzLabel = nullptr;
    QProgressBar* PercentGauge = nullptr;
    QPushButton* DetailsMenuBtn = nullptr;
    QPushButton* PauseBitBtn = nullptr;
    QPushButton* StopBitBtn = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* StatusOptionsPage = nullptr;
    QWidget* RunStatusPane = nullptr;
    QLabel* RunStatusLabelPanel = nullptr;
    QTableWidget* RunStatusStrGrid = nullptr;
    QSplitter* PanelRzSplit = nullptr;
    QWidget* AnalysisOptPane = nullptr;
    QLabel* AnalysisOptLabelPanel = nullptr;
    QPlainTextEdit* AnalysisOptRichEdit = nullptr;
    QWidget* CommandLinePage = nullptr;
    QListWidget* StdOut = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* DetailsPopupMenu = nullptr;
    QAction* ShowRunStatusItem = nullptr;
    QAction* ShowAnalysisOptsItem = nullptr;
    QMenu* Copy2 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* ScrollWithStatusUpdates1 = nullptr;
    QTimer* AnimationTimer = nullptr;
    QTimer* StatusUpdateTimer = nullptr;

    // Copies the selected StdOut lines (or the one under the pointer).
    void CopySelectedStdOut();

protected:
    // The show and hide handlers act just on calls from the program, not on minimising and
    // restoring.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitValueColumn();
    // Shows or hides a pane and changes the window height by the same amount; rememberedHeight
    // carries the pane's height from a hide to the next show.
    void TogglePane(QWidget* pane, bool show, int& rememberedHeight);
    void StdOutContextMenu(const QPoint& pos);

    TRuntimeProgress& FReporter;
    int FWidestStdOutLine = 0;
    // Pane heights saved by TogglePane; 0 means not yet hidden through the menu.
    int FRunStatusPaneHeight = 0;
    int FOptionsPaneHeight = 0;
    // The line last right-clicked, or null. The list owns it, so ClearStdOut resets it before
    // deleting the items.
    QListWidgetItem* FItemUnderPointer = nullptr;
};

} // namespace zelk
