#include "app/MAnalysisPrefDlg.h"

#include "app/ZelkForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "options/MProcessPack.h"
#include "options/SaveAnalysisOptions.h"

namespace zelk {

namespace {

constexpr int kRowHeight = 24;
const QColor kSilver(192, 192, 192);
const QColor kYellow(255, 255, 0);
const QColor kCurrentRowLine(255, 0, 0);

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A spin box for the grid's number cells that takes every keystroke as
// typed: the row decides whether the text is a number within its range when
// the cell is committed, so nothing is cut or corrected on the way. Losing
// the focus keeps the text the user can see.
template <class TBase> class TTypedSpinBox final : public TBase {
public:
    using TBase::TBase;
    // True while the base reacts to a focus loss (it would correct the text).
    bool InFocusOut() const { return FInFocusOut; }

protected:
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    void fixup(QString&) const override {}
    void focusOutEvent(QFocusEvent* event) override {
        const QString typed = this->lineEdit()->text();
        FInFocusOut = true;
        TBase::focusOutEvent(event);
        FInFocusOut = false;
        const QSignalBlocker block(this->lineEdit());
        this->lineEdit()->setText(typed);
    }

private:
    bool FInFocusOut = false;
};

using TTypedIntegerSpinBox = TTypedSpinBox<QSpinBox>;
using TTypedFloatSpinBox = TTypedSpinBox<QDoubleSpinBox>;

bool InFocusOut(const QAbstractSpinBox* editor) {
    if (const auto* i = dynamic_cast<const TTypedIntegerSpinBox*>(editor))
        return i->InFocusOut();
    if (const auto* f = dynamic_cast<const TTypedFloatSpinBox*>(editor))
        return f->InFocusOut();
    return false;
}

bool IsReturnKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The tree files the file chooser offers.
constexpr const char* kTreeFileFilter =
    "Newick tree files|*.nwk *.newick *.tre *.dnd *.ph *.phb|All files|*";

// Draws the grid's cells as the items say and a red line under the current
// row.
class TOptionsGridDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        // Selection and focus are shown by the red line, not by the style.
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
        const auto* view = qobject_cast<const QTableWidget*>(parent());
        if (view && index.row() > 0 && index.row() == view->currentRow()) {
            painter->save();
            painter->setPen(kCurrentRowLine);
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
    }
};

} // namespace

TAnalysisPrefDlg::TAnalysisPrefDlg(QWidget* parent)
    : TAnalysisPrefDlg(GetNoOfProcessors(), parent) {}

TAnalysisPrefDlg::TAnalysisPrefDlg(std::int32_t noOfProcessors, QWidget* parent)
    : QDialog(parent), FRows([noOfProcessors] {
          TPrefRowsEnvironment e;
          e.NoOfProcessors = noOfProcessors;
          return e;
      }()) {
    FormCreate();
}

TAnalysisPrefDlg::~TAnalysisPrefDlg() = default;

void TAnalysisPrefDlg::FormCreate() {
    setObjectName("AnalysisPrefDlg");
    setWindowTitle(Q(ZelkShortVersion() + ": Analysis Preferences"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(578, 375);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    OptionsPageControl = new QTabWidget(this);
    OptionsPageControl->setObjectName("OptionsPageControl");
    layout->addWidget(OptionsPageControl, 1);

    BuildSummaryPage();
    BuildCellEditors();
    BuildDataSettingsPage();
    BuildPreviousOptionsPage();
    const TPrefRowsEnvironment& env = FRows.Environment();
    OptionsPageControl->setTabVisible(1, env.IsPrototyper);
    OptionsPageControl->setTabVisible(2, env.IsDeveloperMode);
    OptionsPageControl->setCurrentIndex(0);

    BuildBottomPanel(*layout);
}

void TAnalysisPrefDlg::BuildSummaryPage() {
    // Options summary: the grid and its editors and panels.
    OptionsSummaryTab = new QWidget;
    OptionsSummaryTab->setObjectName("OptionsSummaryTab");
    auto* summaryLayout = new QVBoxLayout(OptionsSummaryTab);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    OptionsChosenGrid = new QTableWidget(0, 3, OptionsSummaryTab);
    OptionsChosenGrid->setObjectName("OptionsChosenGrid");
    OptionsChosenGrid->horizontalHeader()->hide();
    OptionsChosenGrid->verticalHeader()->hide();
    OptionsChosenGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    OptionsChosenGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OptionsChosenGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OptionsChosenGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    OptionsChosenGrid->setItemDelegate(new TOptionsGridDelegate(OptionsChosenGrid));
    OptionsChosenGrid->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: %1; }")
                                         .arg(palette().color(QPalette::Dark).name()));
    OptionsChosenGrid->setColumnWidth(0, 218);
    OptionsChosenGrid->setColumnWidth(1, 219);
    OptionsChosenGrid->setColumnWidth(2, 100);
    // The setting column takes the client width the other two leave.
    OptionsChosenGrid->horizontalHeader()->setMinimumSectionSize(1);
    OptionsChosenGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    summaryLayout->addWidget(OptionsChosenGrid);
    OptionsPageControl->addTab(OptionsSummaryTab, "Options Summary");
    connect(OptionsChosenGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { OptionsChosenGridSelectEditor(row, column); });
    // A click opens the editor of the cell it made current, and again that of
    // a current cell whose editor is closed; the tree-file chooser opens on
    // clicks only.
    connect(OptionsChosenGrid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (row == OptionsChosenGrid->currentRow() && column == OptionsChosenGrid->currentColumn())
            OptionsChosenGridSelectEditor(row, column, true);
    });
}

// The editors and panels shown over a cell of the options grid, hidden
// until a cell asks for one.
void TAnalysisPrefDlg::BuildCellEditors() {
    QWidget* cells = OptionsChosenGrid->viewport();
    FPickListComboBx = new QComboBox(cells);
    FPickListComboBx->setObjectName("FPickListComboBx");
    FPickListComboBx->installEventFilter(this);
    connect(FPickListComboBx, &QComboBox::activated, this,
            &TAnalysisPrefDlg::FPickListComboBxChange);
    seIntegerSpinEdit = new TTypedIntegerSpinBox(cells);
    seIntegerSpinEdit->setObjectName("seIntegerSpinEdit");
    seFloatSpinEdit = new TTypedFloatSpinBox(cells);
    seFloatSpinEdit->setObjectName("seFloatSpinEdit");
    seFloatSpinEdit->setRange(0, 100);
    seFloatSpinEdit->setSingleStep(1);
    for (QAbstractSpinBox* spin : {static_cast<QAbstractSpinBox*>(seIntegerSpinEdit),
                                   static_cast<QAbstractSpinBox*>(seFloatSpinEdit)}) {
        // Numbers are locale-free, as everywhere in the program.
        spin->setLocale(QLocale::c());
        spin->setKeyboardTracking(false);
        spin->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        spin->installEventFilter(this);
        connect(spin, &QAbstractSpinBox::editingFinished, this, [this, spin] {
            // The focus loss keeps the typed text; the cell is committed
            // when the user moves on, saves or presses Return.
            if (!InFocusOut(spin))
                CommitNumber(spin);
        });
    }
    TreeFileNameEdit = new QLineEdit(cells);
    TreeFileNameEdit->setObjectName("TreeFileNameEdit");
    TreeFileNameEdit->installEventFilter(this);
    connect(TreeFileNameEdit, &QLineEdit::editingFinished, this,
            &TAnalysisPrefDlg::TreeFileNameEditExit);

    SelectCodonPosPanel = new QFrame(cells);
    SelectCodonPosPanel->setObjectName("SelectCodonPosPanel");
    SelectCodonPosPanel->setAutoFillBackground(true);
    auto* codonLayout = new QHBoxLayout(SelectCodonPosPanel);
    codonLayout->setContentsMargins(2, 0, 2, 0);
    const char* codonNames[] = {"Pos1ChkBx", "Pos2ChkBx", "Pos3ChkBx", "NoncodingChkBx"};
    const char* codonCaptions[] = {"1st", "2nd", "3rd", "Noncoding Sites"};
    QCheckBox** codonBoxes[] = {&Pos1ChkBx, &Pos2ChkBx, &Pos3ChkBx, &NoncodingChkBx};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(codonCaptions[i], SelectCodonPosPanel);
        box->setObjectName(codonNames[i]);
        box->setChecked(FRows.CodonPosChecked(i));
        codonLayout->addWidget(box);
        connect(box, &QCheckBox::clicked, this,
                [this, i](bool checked) { CodPosChkBxClick(i, checked); });
        *codonBoxes[i] = box;
    }

    SelectLabelsPanel = new QFrame(cells);
    SelectLabelsPanel->setObjectName("SelectLabelsPanel");
    auto* labelsLayout = new QHBoxLayout(SelectLabelsPanel);
    labelsLayout->setContentsMargins(0, 0, 0, 0);
    ChkLBx = new QListWidget(SelectLabelsPanel);
    ChkLBx->setObjectName("ChkLBx");
    ChkLBx->setFlow(QListView::LeftToRight);
    ChkLBx->setWrapping(true);
    labelsLayout->addWidget(ChkLBx);
    connect(ChkLBx, &QListWidget::itemChanged, this, &TAnalysisPrefDlg::ChkLBxClickCheck);

    MaxExecutionTimePanel = new QFrame(cells);
    MaxExecutionTimePanel->setObjectName("MaxExecutionTimePanel");
    MaxExecutionTimePanel->setAutoFillBackground(true);
    auto* timeLayout = new QHBoxLayout(MaxExecutionTimePanel);
    timeLayout->setContentsMargins(2, 0, 2, 0);
    MaxRuntimeCheckbox = new QCheckBox("Give up after", MaxExecutionTimePanel);
    MaxRuntimeCheckbox->setObjectName("MaxRuntimeCheckbox");
    // Hours are taken as typed and checked when saving.
    MaxExecutionTimeEdit = new TTypedIntegerSpinBox(MaxExecutionTimePanel);
    MaxExecutionTimeEdit->setLocale(QLocale::c());
    MaxExecutionTimeEdit->setObjectName("MaxExecutionTimeEdit");
    MaxExecutionTimeEdit->setRange(0, 10000);
    MaxExecutionTimeEdit->setSingleStep(1);
    MaxExecutionTimeEdit->setToolTip("Stop execution after this many hours");
    MaxExecutionTimeEdit->setEnabled(false);
    timeLayout->addWidget(MaxRuntimeCheckbox);
    timeLayout->addWidget(MaxExecutionTimeEdit);
    timeLayout->addWidget(new QLabel("hours", MaxExecutionTimePanel));
    connect(MaxRuntimeCheckbox, &QCheckBox::clicked, this,
            &TAnalysisPrefDlg::MaxRuntimeCheckboxClick);
    connect(MaxExecutionTimeEdit, &QSpinBox::valueChanged, this,
            [this](int hours) { FRows.SetMaxExecutionHours(hours); });
    HideEditors();
    for (QWidget* panel :
         {static_cast<QWidget*>(SelectCodonPosPanel), static_cast<QWidget*>(SelectLabelsPanel),
          static_cast<QWidget*>(MaxExecutionTimePanel)})
        panel->hide();
}

void TAnalysisPrefDlg::BuildDataSettingsPage() {
    // Data settings: the symbols of missing, identical and gap sites.
    DataSettingsPage = new QWidget;
    DataSettingsPage->setObjectName("DataSettingsPage");
    auto* dataLayout = new QGridLayout(DataSettingsPage);
    const auto symbolEdit = [this, dataLayout](int row, const char* name, const char* caption,
                                               const std::string& value) {
        dataLayout->addWidget(new QLabel(caption, DataSettingsPage), row, 0);
        auto* edit = new QLineEdit(Q(value), DataSettingsPage);
        edit->setObjectName(name);
        edit->setMaxLength(1);
        dataLayout->addWidget(edit, row, 1);
        return edit;
    };
    MissingSymbolEdit = symbolEdit(0, "MissingSymbolEdit", "Missing Base", FRows.MissingSymbol());
    IdenticalSymbolEdit =
        symbolEdit(1, "IdenticalSymbolEdit", "Identical Base", FRows.IdenticalSymbol());
    GapSymbolEdit = symbolEdit(2, "GapSymbolEdit", "Gap Symbol", FRows.GapSymbol());
    connect(MissingSymbolEdit, &QLineEdit::textChanged, this,
            [this](const QString& s) { FRows.SetMissingSymbol(s.toStdString()); });
    connect(IdenticalSymbolEdit, &QLineEdit::textChanged, this,
            [this](const QString& s) { FRows.SetIdenticalSymbol(s.toStdString()); });
    connect(GapSymbolEdit, &QLineEdit::textChanged, this,
            [this](const QString& s) { FRows.SetGapSymbol(s.toStdString()); });
    DataSettingsDefaultsBtn = new QPushButton("Restore Defaults", DataSettingsPage);
    DataSettingsDefaultsBtn->setObjectName("DataSettingsDefaultsBtn");
    DataSettingsDefaultsBtn->setAutoDefault(false);
    dataLayout->addWidget(DataSettingsDefaultsBtn, 3, 1);
    connect(DataSettingsDefaultsBtn, &QPushButton::clicked, this,
            &TAnalysisPrefDlg::DataSettingsDefaultsBtnClick);
    auto* label2 = new QLabel("Data Type:", DataSettingsPage);
    label2->setObjectName("Label2");
    dataLayout->addWidget(label2, 4, 0);
    DataTypeLabel = new QLabel(DataSettingsPage);
    DataTypeLabel->setObjectName("DataTypeLabel");
    dataLayout->addWidget(DataTypeLabel, 4, 1);
    auto* label3 = new QLabel("Please note that if missing, identical, or gap symbol options are "
                              "specified in the 'Format' command of a .zlk file, those options "
                              "will override the options specified",
                              DataSettingsPage);
    label3->setObjectName("Label3");
    label3->setWordWrap(true);
    dataLayout->addWidget(label3, 5, 0, 1, 2);
    dataLayout->setRowStretch(6, 1);
    OptionsPageControl->addTab(DataSettingsPage, "Gaps/Identical/Missing Data Treatment");
}

void TAnalysisPrefDlg::BuildPreviousOptionsPage() {
    // Previous options (developer builds only).
    PrevOptSheet = new QWidget;
    PrevOptSheet->setObjectName("PrevOptSheet");
    auto* prevLayout = new QVBoxLayout(PrevOptSheet);
    PrevOptionVListEditor = new QTableWidget(0, 2, PrevOptSheet);
    PrevOptionVListEditor->setObjectName("PrevOptionVListEditor");
    PrevOptionVListEditor->setHorizontalHeaderLabels({"Key", "Value"});
    prevLayout->addWidget(PrevOptionVListEditor);
    OptionsPageControl->addTab(PrevOptSheet, "PrevOptSheet");
}

void TAnalysisPrefDlg::BuildBottomPanel(QVBoxLayout& layout) {
    // Bottom panel.
    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName("BottomPanel");
    auto* buttons = new QHBoxLayout(BottomPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    HelpBtn = new QPushButton("Help", BottomPanel);
    HelpBtn->setObjectName("HelpBtn");
    HelpBtn->setAutoDefault(false);
    HelpBtn->setVisible(!FRows.Environment().IsPrototyper);
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    OkBtn = new QPushButton("OK", BottomPanel);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setAutoDefault(false);
    OkBtn->hide();
    buttons->addWidget(OkBtn);
    SaveOptionsToTextAnalysisTBtn = new QPushButton("&Save Settings...", BottomPanel);
    SaveOptionsToTextAnalysisTBtn->setObjectName("SaveOptionsToTextAnalysisTBtn");
    SaveOptionsToTextAnalysisTBtn->setDefault(true);
    buttons->addWidget(SaveOptionsToTextAnalysisTBtn);
    CancelBtn = new QPushButton("&Cancel", BottomPanel);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setAutoDefault(false);
    buttons->addWidget(CancelBtn);
    layout.addWidget(BottomPanel);

    connect(HelpBtn, &QPushButton::clicked, this, &TAnalysisPrefDlg::HelpBtnClick);
    connect(OkBtn, &QPushButton::clicked, this,
            [this] { CloseWith(mrOK, &TAnalysisPrefDlg::OkBtnClick); });
    connect(SaveOptionsToTextAnalysisTBtn, &QPushButton::clicked, this,
            [this] { CloseWith(mrOK, &TAnalysisPrefDlg::SaveOptionsToTextAnalysisTBtnClick); });
    // The Cancel button's own modal result is No; its handler makes it Cancel.
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { CloseWith(mrNo, &TAnalysisPrefDlg::CancelBtnClick); });
}

// ---- The request ---------------------------------------------------------------------

void TAnalysisPrefDlg::SetAnalysisOption(TDistTreeDlgOption option) {
    FRows.SetAnalysisOption(option);
}

void TAnalysisPrefDlg::SetProcessPack(TProcessPack* request) {
    FRequest = request;
    FRows.MarkNewRequest();
}

int TAnalysisPrefDlg::ShowModal() {
    FormActivate();
    FModalResult = mrNone;
    return exec();
}

void TAnalysisPrefDlg::FormActivate() {
    HideEditors();
    FEditedSetting = -1;
    const TPrefRowsEnvironment& env = FRows.Environment();
    OptionsPageControl->setTabVisible(2, env.IsDeveloperMode);
    if (FRows.Activate()) {
        FillLabelList();
        ShowOtherControls();
    }
    if (env.IsPrototyper) {
        const IMainWindowState& state = MainWindowState();
        const TSnTokenCode kind = state.DataType();
        DataTypeLabel->setText(
            Q(DataTypeCaption(kind == snNucleotide && state.CodingFlag() ? snCoding : kind)));
        const bool symbols = kind != snDistance;
        for (QWidget* w :
             {static_cast<QWidget*>(MissingSymbolEdit), static_cast<QWidget*>(IdenticalSymbolEdit),
              static_cast<QWidget*>(GapSymbolEdit), static_cast<QWidget*>(DataSettingsDefaultsBtn)})
            w->setEnabled(symbols);
    }
    OptionsPageControl->setTabVisible(1, env.IsPrototyper);
    MaxExecutionTimeEdit->setEnabled(MaxRuntimeCheckbox->isChecked());
    FillGrid();
    LayoutGrid();
    {
        const QSignalBlocker block(OptionsChosenGrid);
        OptionsChosenGrid->setCurrentCell(-1, -1);
    }
    OptionsChosenGrid->viewport()->update();
}

void TAnalysisPrefDlg::ShowOtherControls() {
    QCheckBox* boxes[] = {Pos1ChkBx, Pos2ChkBx, Pos3ChkBx, NoncodingChkBx};
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker block(boxes[i]);
        boxes[i]->setChecked(FRows.CodonPosChecked(i));
    }
    {
        const QSignalBlocker block(MaxRuntimeCheckbox);
        MaxRuntimeCheckbox->setChecked(FRows.MaxRuntimeChecked());
    }
    MaxExecutionTimeEdit->setValue(FRows.MaxExecutionHours());
    MissingSymbolEdit->setText(Q(FRows.MissingSymbol()));
    IdenticalSymbolEdit->setText(Q(FRows.IdenticalSymbol()));
    GapSymbolEdit->setText(Q(FRows.GapSymbol()));
}

void TAnalysisPrefDlg::FillLabelList() {
    const QSignalBlocker block(ChkLBx);
    ChkLBx->clear();
    for (const auto& l : FRows.Labels()) {
        auto* item = new QListWidgetItem(QString(QChar(l.Label)), ChkLBx);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(l.Checked ? Qt::Checked : Qt::Unchecked);
    }
}

// ---- Grid ------------------------------------------------------------------------------

std::int32_t TAnalysisPrefDlg::SettingIndexOfRow(int gridRow) const {
    if (gridRow < 1 || static_cast<std::size_t>(gridRow) > FRows.Count())
        return -1;
    return gridRow - 1;
}

void TAnalysisPrefDlg::FillGrid() {
    const QSignalBlocker block(OptionsChosenGrid);
    OptionsChosenGrid->setRowCount(static_cast<int>(FRows.Count()) + 1);

    QLinearGradient title(0, 0, 0, 1);
    title.setCoordinateMode(QGradient::ObjectMode);
    title.setColorAt(0, kSilver);
    title.setColorAt(1, Qt::white);
    QFont bold = OptionsChosenGrid->font();
    bold.setBold(true);
    const char* titles[] = {"Option", "Setting", ""};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(titles[c]);
        item->setFont(bold);
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(QBrush(title));
        item->setFlags(Qt::ItemIsEnabled);
        OptionsChosenGrid->setItem(0, c, item);
    }

    for (std::size_t i = 0; i < FRows.Count(); ++i) {
        const TAnalysisSetting& s = FRows.Setting(i);
        const int row = static_cast<int>(i) + 1;
        const bool header = TAnalysisPrefRows::IsHeader(s);
        const std::string value = FRows.CellText(i);
        const bool greyed = s.GetValueText() == NotApplicableText;

        auto* name = new QTableWidgetItem(Q(s.GetIndentedDisplayName()));
        QFont nameFont = OptionsChosenGrid->font();
        nameFont.setBold(header || s.Name() == "Analysis");
        nameFont.setItalic(s.IndentLevel() == 2);
        name->setFont(nameFont);
        name->setBackground(Qt::white);
        name->setForeground(greyed ? kSilver : QColor(Qt::black));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        OptionsChosenGrid->setItem(row, 0, name);

        auto* setting = new QTableWidgetItem(Q(value));
        QFont valueFont = OptionsChosenGrid->font();
        const bool special = value == NotApplicableText || value == MultithreadingRestrictedText;
        valueFont.setItalic(special);
        setting->setFont(valueFont);
        setting->setForeground(special ? kSilver : QColor(Qt::black));
        setting->setBackground(header ? kSilver : !s.IsReadOnly() ? kYellow : QColor(Qt::white));
        setting->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        OptionsChosenGrid->setItem(row, 1, setting);

        auto* blank = new QTableWidgetItem;
        blank->setFlags(Qt::ItemIsEnabled);
        OptionsChosenGrid->setItem(row, 2, blank);
    }
    PlacePanels();
}

void TAnalysisPrefDlg::LayoutGrid() {
    const QFontMetrics plain(OptionsChosenGrid->font());
    QFont boldFont = OptionsChosenGrid->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    int nameWidth = bold.horizontalAdvance("Option");
    int valueWidth = bold.horizontalAdvance("Setting");
    for (std::size_t i = 0; i < FRows.Count(); ++i) {
        nameWidth = std::max(nameWidth,
                             bold.horizontalAdvance(Q(FRows.Setting(i).GetIndentedDisplayName())));
        valueWidth = std::max(valueWidth, plain.horizontalAdvance(Q(FRows.CellText(i))));
    }
    const int col0 = std::max(nameWidth + 10, 100);
    // A panel over a setting cell needs its own width.
    const TPrefPanels panels = FRows.Panels();
    if (panels.CodonPositions)
        valueWidth = std::max(valueWidth, SelectCodonPosPanel->sizeHint().width());
    if (panels.TimeLimit)
        valueWidth = std::max(valueWidth, MaxExecutionTimePanel->sizeHint().width());
    const int col1 = std::max(valueWidth + 10, 200);
    OptionsChosenGrid->setColumnWidth(0, col0);
    OptionsChosenGrid->setColumnWidth(2, 1);

    const int rows = static_cast<int>(FRows.Count()) + 1;
    // The tab bar and the page frame around the grid.
    const int pageFrame = OptionsPageControl->tabBar()->sizeHint().height() + 6;
    const int margins = layout()->contentsMargins().top() + layout()->contentsMargins().bottom() +
                        layout()->spacing();
    int height = rows * kRowHeight + BottomPanel->sizeHint().height() + pageFrame + margins +
                 2 * OptionsChosenGrid->frameWidth();
    int width = col0 + col1 + 1 + 8 + layout()->contentsMargins().left() +
                layout()->contentsMargins().right() + 2 * OptionsChosenGrid->frameWidth();
    // A short grid must still show the tab captions whole, the pages and the
    // buttons.
    const QMargins outer = layout()->contentsMargins();
    width = std::max(
        {width, minimumSizeHint().width(),
         OptionsPageControl->tabBar()->sizeHint().width() + outer.left() + outer.right() + 8});
    const int pageWidth = width - outer.left() - outer.right() - 8;
    const int pagesHeight = !OptionsPageControl->isTabVisible(1) ? 0
                            : DataSettingsPage->hasHeightForWidth()
                                ? DataSettingsPage->heightForWidth(pageWidth)
                                : DataSettingsPage->minimumSizeHint().height();
    height = std::max({height, minimumSizeHint().height(),
                       pagesHeight + pageFrame + BottomPanel->sizeHint().height() + margins});
    resize(width, height);
    PlacePanels();
}

void TAnalysisPrefDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The grid's viewport takes its new size after this event; re-place the
    // panels and the open editor once it has.
    QTimer::singleShot(0, this, [this] {
        PlacePanels();
        if (FEditedSetting >= 0)
            for (QWidget* editor :
                 {static_cast<QWidget*>(FPickListComboBx), static_cast<QWidget*>(seIntegerSpinEdit),
                  static_cast<QWidget*>(seFloatSpinEdit), static_cast<QWidget*>(TreeFileNameEdit)})
                if (editor->isVisible())
                    PlaceOver(editor, FEditedSetting);
    });
}

void TAnalysisPrefDlg::PlaceOver(QWidget* widget, std::int32_t settingIndex) {
    const QRect cell =
        OptionsChosenGrid->visualRect(OptionsChosenGrid->model()->index(settingIndex + 1, 1));
    widget->setGeometry(cell.left(), cell.top(), cell.width(), kRowHeight);
}

void TAnalysisPrefDlg::PlacePanels() {
    const TPrefPanels panels = FRows.Panels();
    const struct {
        QWidget* Panel;
        bool Visible;
        const char* Row;
    } placements[] = {
        {SelectCodonPosPanel, panels.CodonPositions, "Select Codon Positions"},
        {SelectLabelsPanel, panels.Labels, "Labels to Include"},
        {MaxExecutionTimePanel, panels.TimeLimit, "Maximum Execution Time"},
    };
    for (const auto& p : placements) {
        if (p.Visible) {
            PlaceOver(p.Panel, FRows.FindSettingIndex(p.Row));
            p.Panel->show();
            p.Panel->raise();
        } else {
            p.Panel->hide();
        }
    }
}

void TAnalysisPrefDlg::HideEditors() {
    for (QWidget* editor :
         {static_cast<QWidget*>(FPickListComboBx), static_cast<QWidget*>(seIntegerSpinEdit),
          static_cast<QWidget*>(seFloatSpinEdit), static_cast<QWidget*>(TreeFileNameEdit)}) {
        const QSignalBlocker block(editor);
        editor->hide();
    }
}

// Takes a value still open in a spin or text editor into its row; false
// (after the message) when a typed number was refused.
bool TAnalysisPrefDlg::CommitEditors() {
    if (!CommitNumber(seIntegerSpinEdit) || !CommitNumber(seFloatSpinEdit))
        return false;
    return CommitText();
}

void TAnalysisPrefDlg::OptionsChosenGridSelectEditor(int row, int column, bool clicked) {
    if (!CommitEditors()) {
        // A refused number keeps its cell's editor open with the typed text.
        const QSignalBlocker block(OptionsChosenGrid);
        OptionsChosenGrid->setCurrentCell(FEditedSetting + 1, 1);
        OpenEditor()->setFocus();
        return;
    }
    HideEditors();
    FEditedSetting = -1;
    const std::int32_t index = SettingIndexOfRow(row);
    if (column != 1 || index < 0)
        return;
    TAnalysisSetting& s = FRows.Setting(static_cast<std::size_t>(index));
    if (s.IsReadOnly())
        return;
    // A tree-file row: a click opens the chooser; the path can also be typed
    // (the keyboard, or a chooser that was cancelled, opens the text editor).
    if (FRows.IsTreeFileRow(static_cast<std::size_t>(index)) && clicked &&
        ChooseTreeFile(static_cast<std::size_t>(index)))
        return;
    QWidget* editor = nullptr;
    if (auto* i = dynamic_cast<TIntegerAnalysisSetting*>(&s)) {
        const QSignalBlocker block(seIntegerSpinEdit);
        seIntegerSpinEdit->setRange(i->Min(), i->Max());
        seIntegerSpinEdit->setSingleStep(i->Increment());
        seIntegerSpinEdit->setValue(i->Value());
        editor = seIntegerSpinEdit;
    } else if (auto* f = dynamic_cast<TFloatAnalysisSetting*>(&s)) {
        const QSignalBlocker block(seFloatSpinEdit);
        seFloatSpinEdit->setDecimals(f->Precision());
        seFloatSpinEdit->setSingleStep(f->Increment());
        seFloatSpinEdit->setRange(f->Min(), f->Max());
        seFloatSpinEdit->setValue(f->Value());
        editor = seFloatSpinEdit;
    } else if (auto* t = dynamic_cast<TStringAnalysisSetting*>(&s)) {
        const QSignalBlocker block(TreeFileNameEdit);
        const QString value = Q(t->StringValue());
        TreeFileNameEdit->setText(QFileInfo(value).isFile() ? value : QString());
        FOpenedText = TreeFileNameEdit->text().toStdString();
        editor = TreeFileNameEdit;
    } else if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(&s)) {
        const QSignalBlocker block(FPickListComboBx);
        FPickListComboBx->clear();
        for (const auto& item : p->GetPickListItems())
            FPickListComboBx->addItem(Q(item));
        FPickListComboBx->setCurrentIndex(p->ItemIndex());
        editor = FPickListComboBx;
    }
    if (!editor)
        return;
    FEditedSetting = index;
    PlaceOver(editor, index);
    editor->show();
    editor->raise();
    editor->setFocus();
}

void TAnalysisPrefDlg::FPickListComboBxChange(int item) {
    if (FEditedSetting < 0 || item < 0)
        return;
    const auto index = static_cast<std::size_t>(FEditedSetting);
    OptionsChosenGrid->setUpdatesEnabled(false);
    FRows.ChooseItem(index, item);
    HideEditors();
    FEditedSetting = -1;
    FillGrid();
    OptionsChosenGrid->setUpdatesEnabled(true);
    OptionsChosenGrid->viewport()->update();
}

bool TAnalysisPrefDlg::CommitNumber(QAbstractSpinBox* editor) {
    if (FEditedSetting < 0 || !editor->isVisible())
        return true;
    const auto index = static_cast<std::size_t>(FEditedSetting);
    const std::string typed = editor->text().toStdString();
    const std::string problem = FRows.NumberProblem(index, typed);
    if (!problem.empty()) {
        ZelkUI().MessageDlg("", problem, mtError, mbOK, 0);
        editor->setFocus();
        return false;
    }
    FRows.SetNumberText(index, typed);
    FillGrid();
    return true;
}

bool TAnalysisPrefDlg::ChooseTreeFile(std::size_t index) {
    const std::string current = FRows.Setting(index).GetValueText();
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string folder;
    std::string fileName;
    if (!current.empty() && fs::is_regular_file(current, ec)) {
        folder = fs::path(current).parent_path().string();
        fileName = fs::path(current).filename().string();
    } else if (const fs::path cwd = fs::current_path(ec); !ec) {
        folder = cwd.string();
    }
    if (!ZelkUI().OpenFileDialog(folder, kTreeFileFilter, fileName))
        return false;
    FRows.SetTextValue(index, fs::absolute(fs::path(fileName), ec).string());
    FillGrid();
    LayoutGrid();
    return true;
}

QWidget* TAnalysisPrefDlg::OpenEditor() const {
    for (QWidget* editor :
         {static_cast<QWidget*>(FPickListComboBx), static_cast<QWidget*>(seIntegerSpinEdit),
          static_cast<QWidget*>(seFloatSpinEdit), static_cast<QWidget*>(TreeFileNameEdit)})
        if (editor->isVisible())
            return editor;
    return OptionsChosenGrid;
}

bool TAnalysisPrefDlg::eventFilter(QObject* watched, QEvent* event) {
    // Return in a cell's editor commits the cell; it does not reach the
    // dialog's default button.
    if (IsReturnKey(event) && watched == OpenEditor()) {
        if (watched == seIntegerSpinEdit || watched == seFloatSpinEdit) {
            if (CommitNumber(static_cast<QAbstractSpinBox*>(watched))) {
                HideEditors();
                FEditedSetting = -1;
                OptionsChosenGrid->setFocus();
            }
        } else if (watched == TreeFileNameEdit) {
            if (CommitText()) {
                HideEditors();
                FEditedSetting = -1;
                OptionsChosenGrid->setFocus();
            }
        } else if (watched == FPickListComboBx) {
            // A choice runs the row's rules; the choice the row holds already
            // only closes the list.
            const auto* pick = dynamic_cast<const TPickListAnalysisSetting*>(
                &FRows.Setting(static_cast<std::size_t>(FEditedSetting)));
            if (pick && FPickListComboBx->currentIndex() != pick->ItemIndex()) {
                FPickListComboBxChange(FPickListComboBx->currentIndex());
            } else {
                HideEditors();
                FEditedSetting = -1;
            }
            OptionsChosenGrid->setFocus();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAnalysisPrefDlg::TreeFileNameEditExit() {
    if (FEditedSetting < 0 || FRows.IsTreeFileRow(static_cast<std::size_t>(FEditedSetting)))
        return;
    CommitText();
}

bool TAnalysisPrefDlg::CommitText() {
    if (FEditedSetting < 0 || !TreeFileNameEdit->isVisible())
        return true;
    const auto index = static_cast<std::size_t>(FEditedSetting);
    const std::string typed = TreeFileNameEdit->text().toStdString();
    if (!FRows.IsTreeFileRow(index)) {
        FRows.SetTextValue(index, typed);
    } else {
        // An editor left as it opened changes nothing.
        if (typed == FOpenedText)
            return true;
        const std::string problem = TAnalysisPrefRows::TreeFileProblem(typed);
        if (!problem.empty()) {
            ZelkUI().MessageDlg("", problem, mtError, mbOK, 0);
            TreeFileNameEdit->setFocus();
            return false;
        }
        FRows.SetTreeFileText(index, typed);
        FOpenedText = typed;
    }
    FillGrid();
    return true;
}

// ---- Panels and buttons -------------------------------------------------------------

void TAnalysisPrefDlg::CodPosChkBxClick(int position, bool checked) {
    QCheckBox* boxes[] = {Pos1ChkBx, Pos2ChkBx, Pos3ChkBx, NoncodingChkBx};
    if (!boxes[position]->isEnabled())
        return;
    if (!FRows.SetCodonPosChecked(position, checked)) {
        const QSignalBlocker block(boxes[position]);
        boxes[position]->setChecked(true);
    }
}

void TAnalysisPrefDlg::ChkLBxClickCheck(QListWidgetItem* item) {
    const QString text = item->text();
    if (text.isEmpty())
        return;
    const char label = text.at(0).toLatin1();
    if (!FRows.SetLabelChecked(label, item->checkState() == Qt::Checked)) {
        const QSignalBlocker block(ChkLBx);
        item->setCheckState(Qt::Checked);
    }
}

void TAnalysisPrefDlg::MaxRuntimeCheckboxClick(bool checked) {
    FRows.SetMaxRuntimeChecked(checked);
    MaxExecutionTimeEdit->setEnabled(checked);
}

void TAnalysisPrefDlg::DataSettingsDefaultsBtnClick() {
    FRows.RestoreDefaultSymbols();
    GapSymbolEdit->setText(Q(FRows.GapSymbol()));
    IdenticalSymbolEdit->setText(Q(FRows.IdenticalSymbol()));
    MissingSymbolEdit->setText(Q(FRows.MissingSymbol()));
}

void TAnalysisPrefDlg::CancelBtnClick() {
    OptionsChosenGrid->setColumnWidth(0, 218);
    // The MyVox variants disable the ancestral-sequence actions while their
    // options are prepared.
    const TDistTreeDlgOption option = FRows.AnalysisOption();
    if ((option == dtdoMPInferAncSeqMyVox || option == dtdoMLInferAncSeqMyVox) &&
        ZelkForm != nullptr)
        ZelkForm->ReenableAncestorActions();
    FModalResult = mrCancel;
}

void TAnalysisPrefDlg::OkBtnClick() {
    if (!FRows.AcceptChosenOptions())
        FModalResult = mrNone;
}

void TAnalysisPrefDlg::SaveOptionsToTextAnalysisTBtnClick() {
    // The dialog's own checks, whichever way the button was pressed.
    std::string problem = FRows.SaveProblem();
    const std::string hours = Trim(MaxExecutionTimeEdit->text().toStdString());
    if (problem.empty() && MaxRuntimeCheckbox->isChecked()) {
        int value = -1;
        const auto [end, ec] = std::from_chars(hours.data(), hours.data() + hours.size(), value);
        if (hours.empty() || ec != std::errc() || end != hours.data() + hours.size() ||
            value < MaxExecutionTimeEdit->minimum() || value > MaxExecutionTimeEdit->maximum())
            problem = "\"Give up after\" takes a whole number of hours from " +
                      std::to_string(MaxExecutionTimeEdit->minimum()) + " to " +
                      std::to_string(MaxExecutionTimeEdit->maximum()) + "; \"" + hours +
                      "\" was not taken.";
    }
    if (!problem.empty()) {
        ZelkUI().MessageDlg("", problem, mtError, mbOK, 0);
        FModalResult = mrNone;
        return;
    }
    const IMainWindowState& state = MainWindowState();
    if (FRequest == nullptr) {
        FOwnedRequest = std::make_unique<TProcessPack>();
        FRequest = FOwnedRequest.get();
    }
    TSaveAnalysisOptionsInputs inputs;
    TOptionsFileInputs& file = inputs.File;
    file.Rows = FRows.Settings();
    file.ProcessTypes = std::span<const TProcessType>(
        FRequest->ProcessTypes.data(), static_cast<std::size_t>(FRequest->NumProcessTypes()));
    file.MissingSymbol = MissingSymbolEdit->text().toStdString();
    file.IdenticalSymbol = IdenticalSymbolEdit->text().toStdString();
    file.GapSymbol = GapSymbolEdit->text().toStdString();
    file.CodonPositions = CodonPositionSet();
    file.HasTimeLimit = MaxRuntimeCheckbox->isChecked();
    file.MaxExecutionTime = hours;
    file.DataType = state.DataType();
    file.IsCoding = state.CodingFlag();
    inputs.ResultFileName = FRequest->DefaultResultFileName();
    inputs.ShowDataSettingsPage = [this] {
        OptionsPageControl->setCurrentWidget(DataSettingsPage);
    };

    switch (SaveAnalysisOptions(inputs).Result) {
    case TSaveAnalysisOptionsResult::InvalidSymbols:
        FModalResult = mrRetry; // the caller shows the dialog again
        break;
    case TSaveAnalysisOptionsResult::Cancelled:
    case TSaveAnalysisOptionsResult::OverwriteDeclined:
    case TSaveAnalysisOptionsResult::WriteFailed:
        // Nothing (new) written: the dialog stays open with its options.
        FModalResult = mrNone;
        break;
    case TSaveAnalysisOptionsResult::Saved:
        CancelBtnClick();
        break;
    }
}

// ---- The chosen options --------------------------------------------------------------

std::vector<std::string> TAnalysisPrefDlg::ChosenOptionsSummary() const {
    return TChosenOptions(FRows.Settings()).ChosenOptionsSummary();
}
bool TAnalysisPrefDlg::IsCompleteDeletion() const {
    return TChosenOptions(FRows.Settings()).IsCompleteDeletion();
}
bool TAnalysisPrefDlg::IsPartialDeletion() const {
    return TChosenOptions(FRows.Settings()).IsPartialDeletion();
}
bool TAnalysisPrefDlg::IsPairwiseDeletion() const {
    return TChosenOptions(FRows.Settings()).IsPairwiseDeletion();
}
std::int32_t TAnalysisPrefDlg::SiteCoverageCutoff() const {
    return TChosenOptions(FRows.Settings()).SiteCoverageCutoff();
}
std::int32_t TAnalysisPrefDlg::CodonPositionSet() const {
    return TChosenOptions(FRows.Settings()).CodonPositionSet(FRows.CodonPositionChoice());
}
bool TAnalysisPrefDlg::UseSelectedLabels() const {
    return TChosenOptions(FRows.Settings()).UseSelectedLabels();
}
bool TAnalysisPrefDlg::UseUnlabelledSites() const {
    return TChosenOptions(FRows.Settings()).UseUnlabelledSites();
}
std::int32_t TAnalysisPrefDlg::BootstrapReplicates() const {
    return TChosenOptions(FRows.Settings()).BootstrapReplicates();
}
std::int32_t TAnalysisPrefDlg::NumberOfThreads() const {
    return TChosenOptions(FRows.Settings()).NumberOfThreads();
}
std::int32_t TAnalysisPrefDlg::InitialTreeMethod() const {
    return TChosenOptions(FRows.Settings()).InitialTreeMethod();
}
std::int32_t TAnalysisPrefDlg::ClockStringencyLevel() const {
    return TChosenOptions(FRows.Settings()).ClockStringencyLevel();
}
bool TAnalysisPrefDlg::MergeClockRates() const {
    return TChosenOptions(FRows.Settings()).MergeClockRates();
}
long double TAnalysisPrefDlg::BranchSwapFilter() const {
    return TChosenOptions(FRows.Settings()).BranchSwapFilter();
}
bool TAnalysisPrefDlg::UseRecoding() const {
    return TChosenOptions(FRows.Settings()).UseRecoding();
}
std::string TAnalysisPrefDlg::RecodeSchemeName() const {
    return TChosenOptions(FRows.Settings()).RecodeSchemeName();
}

void TAnalysisPrefDlg::HelpBtnClick() {
    ZelkUI().ShowMessage("Oh no! Help has not yet been implemented");
}

void TAnalysisPrefDlg::CloseWith(int result, void (TAnalysisPrefDlg::*handler)()) {
    // Cancel drops an open edit; the other buttons take it, and a refused
    // number keeps the dialog open.
    if (handler == &TAnalysisPrefDlg::CancelBtnClick)
        HideEditors();
    else if (!CommitEditors())
        return;
    FModalResult = result;
    (this->*handler)();
    if (FModalResult != mrNone)
        done(FModalResult);
}

void TAnalysisPrefDlg::reject() {
    CloseWith(mrNo, &TAnalysisPrefDlg::CancelBtnClick);
}

} // namespace zelk
