/*
 * Builds the Qt progress window for one reporter and carries calls both ways between them. The
 * reporter pushes captions, gauge values, grid rows and output lines in through the window
 * interface, while button clicks and timer ticks go back to the reporter. Showing the window pulls
 * the options text and the choice of pages from the reporter and may start the status timer;
 * hiding it calls the reporter's ClearStdOut. A pane can be switched from the Details menu, which
 * also resizes the window, or by the reporter, which leaves the size alone.
 */
#include "core/gui/TRuntimeProgressDlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ZelkVerConsts.h"

namespace zelk {

const TRuntimeProgressWindowFactory& QtRuntimeProgressDlgFactory() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Each run of the factory makes a new window that belongs to the caller.
    static const TRuntimeProgressWindowFactory factory = [](TRuntimeProgress& reporter) {
        return std::make_unique<TRuntimeProgressDlg>(reporter);
    };
    return factory;
}

namespace {
// fromStdString reads the bytes as UTF-8, so texts handed to this window must be in that encoding.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

TRuntimeProgressDlg::TRuntimeProgressDlg(TRuntimeProgress& reporter) : FReporter(reporter) {
    // CustomizeWindowHint drops the default title bar buttons, so just the hints listed here
    // apply; a close button is not among them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setModal(false);
    setWindowTitle("Progress");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Gauge panel: label, progress bar and the three buttons.
    GaugePanel = new QFrame(this);
    GaugePanel->setObjectName("GaugePanel");
    GaugePanel->setFixedHeight(88);
    auto* gaugeLayout = new QVBoxLayout(GaugePanel);
    GaugeRzLabel = new QLabel("Progress", GaugePanel);
    PercentGauge = new QProgressBar(GaugePanel);
    PercentGauge->setRange(0, 100);
    auto* buttons = new QHBoxLayout;
    DetailsMenuBtn = new QPushButton("Details", GaugePanel);
    PauseBitBtn = new QPushButton("&Pause", GaugePanel);
    StopBitBtn = new QPushButton("&Stop", GaugePanel);
    buttons->addWidget(DetailsMenuBtn);
    buttons->addStretch();
    buttons->addWidget(PauseBitBtn);
    buttons->addWidget(StopBitBtn);
    gaugeLayout->addWidget(GaugeRzLabel);
    gaugeLayout->addWidget(PercentGauge);
    gaugeLayout->addLayout(buttons);
    layout->addWidget(GaugePanel);

    // Pages: status and options, command-line output.
    PageControl1 = new QTabWidget(this);
    StatusOptionsPage = new QWidget;
    auto* statusLayout = new QVBoxLayout(StatusOptionsPage);
    PanelRzSplit = new QSplitter(Qt::Vertical, StatusOptionsPage);
    RunStatusPane = new QWidget(PanelRzSplit);
    auto* runLayout = new QVBoxLayout(RunStatusPane);
    runLayout->setContentsMargins(0, 0, 0, 0);
    RunStatusLabelPanel = new QLabel("Run Status", RunStatusPane);
    RunStatusStrGrid = new QTableWidget(1, 2, RunStatusPane);
    RunStatusStrGrid->horizontalHeader()->hide();
    RunStatusStrGrid->verticalHeader()->hide();
    RunStatusStrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    runLayout->addWidget(RunStatusLabelPanel);
    runLayout->addWidget(RunStatusStrGrid);
    AnalysisOptPane = new QWidget(PanelRzSplit);
    auto* optLayout = new QVBoxLayout(AnalysisOptPane);
    optLayout->setContentsMargins(0, 0, 0, 0);
    AnalysisOptLabelPanel = new QLabel("Analysis Options", AnalysisOptPane);
    AnalysisOptRichEdit = new QPlainTextEdit(AnalysisOptPane);
    AnalysisOptRichEdit->setReadOnly(true);
    QFont mono("Monospace");
    mono.setStyleHint(QFont::Monospace);
    AnalysisOptRichEdit->setFont(mono);
    optLayout->addWidget(AnalysisOptLabelPanel);
    optLayout->addWidget(AnalysisOptRichEdit);
    // Both panes already have the splitter as parent; these two calls fix their order, run status
    // above options.
    PanelRzSplit->addWidget(RunStatusPane);
    PanelRzSplit->addWidget(AnalysisOptPane);
    statusLayout->addWidget(PanelRzSplit);
    PageControl1->addTab(StatusOptionsPage, "Status/Options");
    CommandLinePage = new QWidget;
    auto* cmdLayout = new QVBoxLayout(CommandLinePage);
    StdOut = new QListWidget(CommandLinePage);
    StdOut->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Makes a right click emit customContextMenuRequested, which leads to StdOutContextMenu.
    StdOut->setContextMenuPolicy(Qt::CustomContextMenu);
    cmdLayout->addWidget(StdOut);
    PageControl1->addTab(CommandLinePage, "Command Line Output");
    layout->addWidget(PageControl1, 1);
    StatusBar1 = new QStatusBar(this);
    layout->addWidget(StatusBar1);

    // Menus.
    DetailsPopupMenu = new QMenu(this);
    ShowRunStatusItem = DetailsPopupMenu->addAction("Show &Run Status");
    ShowRunStatusItem->setCheckable(true);
    // Checked before the toggled signals are connected below; otherwise this would run TogglePane
    // and make the window taller.
    ShowRunStatusItem->setChecked(true);
    ShowAnalysisOptsItem = DetailsPopupMenu->addAction("Show &Analysis Options");
    ShowAnalysisOptsItem->setCheckable(true);
    ShowAnalysisOptsItem->setChecked(true);
    Copy2 = new QMenu(this);
    Copy1 = Copy2->addAction("&Copy Selected");
    ScrollWithStatusUpdates1 = Copy2->addAction("Scroll With Status Updates");
    ScrollWithStatusUpdates1->setCheckable(true);

    // Neither timer runs yet: SetAnimationTimerEnabled starts this one, and showEvent starts the
    // status timer if the reporter wants it.
    AnimationTimer = new QTimer(this);
    AnimationTimer->setInterval(AnimationIntervalMs);
    StatusUpdateTimer = new QTimer(this);
    StatusUpdateTimer->setInterval(StatusUpdateIntervalMs);

    connect(AnimationTimer, &QTimer::timeout, this, [this] { FReporter.AnimationTimerTick(); });
    // The tick runs inside the event loop, so it does not process events
    // again (that could free this window under its own timer).
    connect(StatusUpdateTimer, &QTimer::timeout, this,
            [this] { FReporter.StatusUpdateTimerTick(); });
    // Stop opens a question, whose event loop may run the worker's completion
    // and free the reporter with this window; so the click is handled from
    // the application's queue, not from inside the button's own event.
    connect(StopBitBtn, &QPushButton::clicked, this, [this] {
        // The window may be gone by the time the queued call runs. The QPointer is null then, and
        // the reporter is not touched.
        const QPointer<TRuntimeProgressDlg> self(this);
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->FReporter.StopBitBtnClick();
            },
            Qt::QueuedConnection);
    });
    connect(PauseBitBtn, &QPushButton::clicked, this, [this] {
        PauseBitBtn->setIcon(QIcon());
        FReporter.PauseBitBtnClick();
    });
    connect(DetailsMenuBtn, &QPushButton::clicked, this, [this] {
        // popup returns at once; the menu opens at the lower left corner of the button.
        DetailsPopupMenu->popup(DetailsMenuBtn->mapToGlobal(QPoint(0, DetailsMenuBtn->height())));
    });
    connect(ShowRunStatusItem, &QAction::toggled, this,
            [this](bool on) { TogglePane(RunStatusPane, on, FRunStatusPaneHeight); });
    connect(ShowAnalysisOptsItem, &QAction::toggled, this,
            [this](bool on) { TogglePane(AnalysisOptPane, on, FOptionsPaneHeight); });
    connect(StdOut, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { StdOutContextMenu(pos); });
    connect(Copy1, &QAction::triggered, this, [this] { CopySelectedStdOut(); });

    // Form creation: size, place, gauge and caption.
    resize(616, 506);
    // Needs the size set just above. With a free area of 1920 x 1080 at the origin, the centres
    // are (959, 539) and (307, 252), so the window moves to (652, 287).
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    PercentGauge->setValue(0);
    setWindowTitle(Q(ZelkShortVersion() + ": Progress"));
    FitValueColumn();
}

TRuntimeProgressDlg::~TRuntimeProgressDlg() = default;

void TRuntimeProgressDlg::SetCaption(const std::string& text) {
    setWindowTitle(Q(text));
}

void TRuntimeProgressDlg::ShowGauge(int min, int max, int position) {
    // The range goes first because QProgressBar ignores a value outside its range: with 0 to 100
    // still set, a position of 300 out of 500 would be lost. A range of 0 to 0 shows a busy bar
    // without a percentage.
    PercentGauge->setRange(min, max);
    PercentGauge->setValue(position);
}

void TRuntimeProgressDlg::SetGaugePanelVisible(bool visible) {
    GaugePanel->setVisible(visible);
}

void TRuntimeProgressDlg::SetGridRowCount(int rows) {
    // Rows cut off lose their cell items; added rows have none until SetGridRow fills them.
    RunStatusStrGrid->setRowCount(rows);
}

// The row must lie below the count given to SetGridRowCount.
void TRuntimeProgressDlg::SetGridRow(int row, const std::string& name, const std::string& value) {
    const std::string* texts[2] = {&name, &value};
    for (int col = 0; col < 2; ++col) {
        QTableWidgetItem* item = RunStatusStrGrid->item(row, col);
        // A cell has no item until it is first written. The table then owns the item, and later
        // updates just change its text.
        if (item == nullptr)
            RunStatusStrGrid->setItem(row, col, new QTableWidgetItem(Q(*texts[col])));
        else
            item->setText(Q(*texts[col]));
    }
}

void TRuntimeProgressDlg::FitNameColumn(const std::string& name) {
    // The column grows but never shrinks here, so it ends up fitting the widest name passed in. A
    // name 120 pixels wide asks for 125: a column of 100 is widened, one of 150 stays.
    const int width = RunStatusStrGrid->fontMetrics().horizontalAdvance(Q(name)) + 5;
    if (width > RunStatusStrGrid->columnWidth(0))
        RunStatusStrGrid->setColumnWidth(0, width);
    FitValueColumn();
}

void TRuntimeProgressDlg::FitValueColumn() {
    // The value column takes what the name column leaves, less three grid lines and 3 pixels. A
    // viewport of 600 with a name column of 125 and the grid shown gives 600 - 125 - 3 - 3 = 469;
    // the result is at least 10, however narrow the window.
    const int lineWidth = RunStatusStrGrid->showGrid() ? 1 : 0;
    const int width = RunStatusStrGrid->viewport()->width() - RunStatusStrGrid->columnWidth(0) -
                      3 * lineWidth - 3;
    RunStatusStrGrid->setColumnWidth(1, std::max(width, 10));
}

void TRuntimeProgressDlg::RepaintGrid() {
    // Paints at once instead of waiting for the event loop, so new values show even while the GUI
    // thread is busy. The cells are drawn on the viewport, not on the table widget itself.
    RunStatusStrGrid->viewport()->repaint();
}

void TRuntimeProgressDlg::ScrollToGridRow(int row) {
    // A row without an item, or outside the table, is ignored.
    if (QTableWidgetItem* item = RunStatusStrGrid->item(row, 0))
        RunStatusStrGrid->scrollToItem(item);
}

void TRuntimeProgressDlg::SetRunStatusPaneVisible(bool visible) {
    RunStatusPane->setVisible(visible);
    // The menu item must follow the pane, but its toggled signal would run TogglePane and change
    // the window height, so it is blocked until the end of this method.
    const QSignalBlocker block(ShowRunStatusItem);
    ShowRunStatusItem->setChecked(visible);
}

void TRuntimeProgressDlg::SetAnalysisOptionsPaneVisible(bool visible) {
    AnalysisOptPane->setVisible(visible);
    // Blocked for the same reason as in SetRunStatusPaneVisible.
    const QSignalBlocker block(ShowAnalysisOptsItem);
    ShowAnalysisOptsItem->setChecked(visible);
}

void TRuntimeProgressDlg::SetAnimationTimerEnabled(bool enabled, int intervalMs) {
    // The interval is stored even when the timer is being stopped. Enabling a timer that already
    // runs starts its interval afresh.
    AnimationTimer->setInterval(intervalMs);
    if (enabled)
        AnimationTimer->start();
    else
        AnimationTimer->stop();
}

void TRuntimeProgressDlg::StopStatusUpdateTimer() {
    StatusUpdateTimer->stop();
}

void TRuntimeProgressDlg::SetStopButtonEnabled(bool enabled) {
    StopBitBtn->setEnabled(enabled);
}

void TRuntimeProgressDlg::SetPauseButton(bool enabled, const std::string& caption) {
    PauseBitBtn->setEnabled(enabled);
    // An ampersand in the caption marks the shortcut key, as in the initial "&Pause".
    PauseBitBtn->setText(Q(caption));
}

void TRuntimeProgressDlg::AddStdOutLine(const std::string& line) {
    // Giving the list as parent appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(Q(line), StdOut);
    FWidestStdOutLine =
        std::max(FWidestStdOutLine, StdOut->fontMetrics().horizontalAdvance(item->text()));
    // Unless the menu item is checked, the view stays put, so a user reading earlier lines is not
    // moved away.
    if (ScrollWithStatusUpdates1->isChecked())
        StdOut->scrollToItem(item);
}

void TRuntimeProgressDlg::ClearStdOut() {
    // clear() deletes the items, so the remembered one must be dropped or CopySelectedStdOut could
    // read a deleted item.
    FItemUnderPointer = nullptr;
    StdOut->clear();
}

void TRuntimeProgressDlg::Show() {
    show();
}

void TRuntimeProgressDlg::Hide() {
    hide();
}

bool TRuntimeProgressDlg::IsVisible() const {
    return isVisible();
}

void TRuntimeProgressDlg::Repaint() {
    repaint();
}

void TRuntimeProgressDlg::TogglePane(QWidget* pane, bool show, int& rememberedHeight) {
    if (show) {
        pane->show();
        // The window grows by what hiding took away, so the other pane keeps its room. Hiding a
        // pane 180 high takes a window from 506 to 326, and showing it again brings back 506. With
        // no height remembered yet, 200 is used.
        resize(width(), height() + (rememberedHeight > 0 ? rememberedHeight : 200));
    } else {
        // Read before the pane is hidden; the caller's field keeps it for the next show.
        rememberedHeight = pane->height();
        pane->hide();
        resize(width(), height() - rememberedHeight);
    }
}

void TRuntimeProgressDlg::StdOutContextMenu(const QPoint& pos) {
    // Null when the click falls below the last line.
    FItemUnderPointer = StdOut->itemAt(pos);
    // A right click on an unselected line selects that line alone; on a selected line it keeps the
    // whole selection, so several lines can be copied.
    if (FItemUnderPointer != nullptr && !FItemUnderPointer->isSelected()) {
        StdOut->clearSelection();
        FItemUnderPointer->setSelected(true);
    }
    Copy2->popup(StdOut->viewport()->mapToGlobal(pos));
}

void TRuntimeProgressDlg::CopySelectedStdOut() {
    QStringList lines;
    // Walking the list by index copies the lines in the order they appear, whatever order they
    // were selected in.
    for (int i = 0; i < StdOut->count(); ++i)
        if (StdOut->item(i)->isSelected())
            lines << StdOut->item(i)->text();
    if (lines.isEmpty() && FItemUnderPointer != nullptr)
        lines << FItemUnderPointer->text();
    // With nothing to copy, the clipboard keeps its old content.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join('\n'));
}

void TRuntimeProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimising. They
    // must not refill the options or jump back to the first page.
    if (event->spontaneous())
        return;
    if (FReporter.UseStatusUpdateTimer())
        StatusUpdateTimer->start();
    PageControl1->setTabVisible(PageControl1->indexOf(CommandLinePage),
                                FReporter.ShowCommandLineOutput());
    PageControl1->setCurrentIndex(0);
    // The window can be shown more than once, so the text of the last showing goes first.
    AnalysisOptRichEdit->clear();
    for (const std::string& line : FReporter.AnalysisOptionsMemoLines())
        AnalysisOptRichEdit->appendPlainText(Q(line));
    // isHidden tells whether the pane itself was hidden, whatever the state of its parents. The
    // signal is blocked so that syncing the menu item does not resize the window.
    if (!AnalysisOptPane->isHidden()) {
        const QSignalBlocker block(ShowAnalysisOptsItem);
        ShowAnalysisOptsItem->setChecked(true);
    }
    if (FReporter.AnalysisOptions().empty())
        AnalysisOptPane->hide();
    if (RunStatusStrGrid->rowCount() < 2 && ShowRunStatusItem->isChecked())
        RunStatusPane->show();
    FitValueColumn();
}

void TRuntimeProgressDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Minimising keeps the output; a hide made by the program goes to the reporter, not straight
    // to the list.
    if (!event->spontaneous())
        FReporter.ClearStdOut();
}

void TRuntimeProgressDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Keeps the value column filling the grid as the window changes width.
    FitValueColumn();
}

} // namespace zelk
