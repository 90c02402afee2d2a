#include "app/AppOptionsDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLinearGradient>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/ZelkApplication.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "options/AppOptionsFile.h"
#include "options/MAnalysisPrefRows.h"
#include "options/MProcessPack.h"

namespace zelk {

namespace {

constexpr int kRowHeight = 24;
constexpr int kPanelHeight = 35;
const QColor kSilver(192, 192, 192);
const QColor kYellow(255, 255, 0);

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

bool IsHeaderRow(const TAnalysisSetting& s) {
    return TAnalysisPrefRows::IsHeader(s);
}

} // namespace

TAppOptions::TAppOptions(QWidget* parent) : QDialog(parent) {
    setObjectName("AppOptions");
    setWindowTitle("AppOptions");
    FormCreate();
    resize(621, 372);
}

TAppOptions::~TAppOptions() = default;

void TAppOptions::FormCreate() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    OptionsGrid = new QTableWidget(1, 3, this);
    OptionsGrid->setObjectName("OptionsGrid");
    OptionsGrid->horizontalHeader()->hide();
    OptionsGrid->verticalHeader()->hide();
    OptionsGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    OptionsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OptionsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(OptionsGrid, 1);

    IntegerSpinEdit = new QSpinBox(OptionsGrid->viewport());
    IntegerSpinEdit->setObjectName("IntegerSpinEdit");
    FloatSpinEdit = new QDoubleSpinBox(OptionsGrid->viewport());
    FloatSpinEdit->setObjectName("FloatSpinEdit");
    FPicklistComboBx = new QComboBox(OptionsGrid->viewport());
    FPicklistComboBx->setObjectName("FPicklistComboBx");
    HideEditors();

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(kPanelHeight);
    layout->addWidget(Panel1);
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, Panel1);
        b->setObjectName(name);
        // Return in a cell editor must not press a button.
        b->setAutoDefault(false);
        return b;
    };
    HelpBtn = button("HelpBtn", "&Help");
    RestoreDefaultsBtn = button("RestoreDefaultsBtn", "&Reset Defaults");
    CancelBtn = button("CancelBtn", "C&ancel");
    SaveSettingsBtn = button("SaveSettingsBtn", "&Save Settings");
    ComputeBtn = button("ComputeBtn", "&Compute");

    auto action = [this](const char* name, const char* caption, const QKeySequence& key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    HelpAction = action("HelpAction", "&Help", QKeySequence(Qt::Key_F1));
    SaveSettingsAction =
        action("SaveSettingsAction", "&Save Settings...", QKeySequence(Qt::CTRL | Qt::Key_S));
    CancelAction = action("CancelAction", "&Cancel", QKeySequence());
    RestoreDefaultsAction =
        action("RestoreDefaultsAction", "&Restore Defaults", QKeySequence(Qt::Key_F5));
    ComputeAction = action("ComputeAction", "&Compute", QKeySequence(Qt::META | Qt::Key_C));

    connect(HelpAction, &QAction::triggered, this, [this] { HelpActionExecute(); });
    connect(SaveSettingsAction, &QAction::triggered, this, [this] { SaveSettingsActionExecute(); });
    connect(CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(); });
    connect(RestoreDefaultsAction, &QAction::triggered, this,
            [this] { RestoreDefaultsActionExecute(); });
    connect(ComputeAction, &QAction::triggered, this, [this] {
        ComputeActionExecute();
        CloseWith(mrYes);
    });
    connect(HelpBtn, &QPushButton::clicked, HelpAction, &QAction::trigger);
    connect(SaveSettingsBtn, &QPushButton::clicked, SaveSettingsAction, &QAction::trigger);
    connect(CancelBtn, &QPushButton::clicked, CancelAction, &QAction::trigger);
    connect(RestoreDefaultsBtn, &QPushButton::clicked, RestoreDefaultsAction, &QAction::trigger);
    connect(ComputeBtn, &QPushButton::clicked, ComputeAction, &QAction::trigger);

    connect(OptionsGrid, &QTableWidget::cellClicked, this,
            [this](int row, int column) { OptionsGridSelectEditor(row, column); });
    connect(OptionsGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { OptionsGridSelectEditor(row, column); });
    connect(FPicklistComboBx, &QComboBox::activated, this,
            [this](int item) { FPicklistComboBxChange(item); });
    connect(IntegerSpinEdit, &QSpinBox::editingFinished, this, [this] { IntegerSpinEditExit(); });
    connect(FloatSpinEdit, &QDoubleSpinBox::editingFinished, this, [this] { FloatSpinEditExit(); });

    FillGrid();
}

// ---- Rows ---------------------------------------------------------------------------

bool TAppOptions::LoadSettingsFromJson(const std::string& fileName, TSnTokenCode dataType,
                                       const std::string& builtInName) {
    SetDataType(dataType);
    ClearSettings();
    try {
        FSettings = builtInName.empty() ? LoadAppOptionsDefinition(fileName)
                                        : LoadBuiltInOptionSet(builtInName, fileName);
    } catch (...) {
        FSettings.clear();
        FillGrid();
        ZelkUI().ShowMessage(
            "Oh no! Loading settings from JSON failed with the following message: " +
            DescribeException(std::current_exception()).Message);
        return false;
    }
    FillGrid();
    return true;
}

TAnalysisSetting* TAppOptions::GetSetting(const std::string& name) const {
    for (const auto& s : FSettings)
        if (s->Name() == name)
            return s.get();
    return nullptr;
}

void TAppOptions::ClearSettings() {
    HideEditors();
    FEditedSetting = -1;
    FSettings.clear();
    IntegerSpinEdit->setValue(0);
    FloatSpinEdit->setValue(0);
}

nlohmann::ordered_json TAppOptions::ToJson() const {
    return SettingsDefinitionToJson("", "", FSettings);
}

std::string TAppOptions::GeneticCodeTable() const {
    return AppOptionsGeneticCodeTable(FSettings);
}

void TAppOptions::WriteOptionsFile(std::vector<std::string>& lines,
                                   const TProcessPack& request) const {
    lines = BuildAppOptionsFileText(
        FSettings, FDataType,
        std::span<const TProcessType>(request.ProcessTypes.data(),
                                      static_cast<std::size_t>(request.NumProcessTypes())));
}

// ---- Grid ---------------------------------------------------------------------------

void TAppOptions::FillGrid() {
    const QSignalBlocker block(OptionsGrid);
    OptionsGrid->setRowCount(static_cast<int>(FSettings.size()) + 1);
    QLinearGradient title(0, 0, 0, 1);
    title.setCoordinateMode(QGradient::ObjectMode);
    title.setColorAt(0, kSilver);
    title.setColorAt(1, Qt::white);
    QFont bold = OptionsGrid->font();
    bold.setBold(true);
    const char* titles[] = {"Option", "Setting", ""};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(titles[c]);
        item->setFont(bold);
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(QBrush(title));
        item->setFlags(Qt::ItemIsEnabled);
        OptionsGrid->setItem(0, c, item);
    }
    for (std::size_t i = 0; i < FSettings.size(); ++i) {
        const TAnalysisSetting& s = *FSettings[i];
        const int row = static_cast<int>(i) + 1;
        const bool header = IsHeaderRow(s);
        auto* name = new QTableWidgetItem(Q(s.GetIndentedDisplayName()));
        QFont nameFont = OptionsGrid->font();
        nameFont.setBold(header);
        nameFont.setItalic(s.IndentLevel() == 2);
        name->setFont(nameFont);
        name->setForeground(s.IsApplicable() ? QColor(Qt::black) : kSilver);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        OptionsGrid->setItem(row, 0, name);

        auto* value = new QTableWidgetItem(header ? QString() : Q(s.GetValueText()));
        QFont valueFont = OptionsGrid->font();
        valueFont.setItalic(!s.IsApplicable());
        value->setFont(valueFont);
        value->setForeground(s.IsApplicable() ? QColor(Qt::black) : kSilver);
        value->setBackground(header ? kSilver : !s.IsReadOnly() ? kYellow : QColor(Qt::white));
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        OptionsGrid->setItem(row, 1, value);

        auto* blank = new QTableWidgetItem;
        blank->setFlags(Qt::ItemIsEnabled);
        OptionsGrid->setItem(row, 2, blank);
    }
}

void TAppOptions::FitColumns() {
    const int col0 = OptionsGrid->columnWidth(0);
    const int col1 = std::max(OptionsGrid->viewport()->width() - col0 - 1, 50);
    OptionsGrid->setColumnWidth(1, col1);
    if (FEditedSetting >= 0)
        for (QWidget* editor :
             {static_cast<QWidget*>(IntegerSpinEdit), static_cast<QWidget*>(FloatSpinEdit),
              static_cast<QWidget*>(FPicklistComboBx)})
            if (editor->isVisible())
                PlaceEditor(editor, FEditedSetting);
}

void TAppOptions::FitToGrid() {
    // Buttons, left to right from x = 8 with gaps of 4.
    const bool prototyper = IsPrototyper;
    HelpBtn->setVisible(!prototyper);
    ComputeBtn->setVisible(!prototyper);
    SaveSettingsBtn->setVisible(prototyper);
    RestoreDefaultsBtn->setVisible(true);
    CancelBtn->setVisible(true);
    int x = 8;
    int buttonsWidth = 0;
    for (QPushButton* b : {HelpBtn, RestoreDefaultsBtn, CancelBtn, SaveSettingsBtn, ComputeBtn}) {
        if (b->isHidden())
            continue;
        const QSize size = b->sizeHint();
        b->setGeometry(x, (kPanelHeight - size.height()) / 2, size.width(), size.height());
        x += size.width() + 4;
        buttonsWidth += size.width();
    }
    FMinWidth = buttonsWidth + 28;

    const QFontMetrics plain(OptionsGrid->font());
    QFont boldFont = OptionsGrid->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    int nameWidth = 0;
    int valueWidth = 0;
    for (const auto& s : FSettings) {
        nameWidth = std::max(nameWidth, bold.horizontalAdvance(Q(s->GetIndentedDisplayName())));
        if (!IsHeaderRow(*s))
            valueWidth = std::max(valueWidth, plain.horizontalAdvance(Q(s->GetValueText())));
    }
    const int col0 = std::max(nameWidth + 10, 100);
    const int col1 = std::max(valueWidth + 10, 200);
    OptionsGrid->setColumnWidth(0, col0);
    OptionsGrid->setColumnWidth(1, col1);
    OptionsGrid->setColumnWidth(2, 1);
    const int rows = static_cast<int>(FSettings.size()) + 1;
    const int height = rows * kRowHeight + kPanelHeight + 26;
    const int width = std::max(col0 + col1 + 1 + 8, FMinWidth);
    setMinimumWidth(FMinWidth);
    resize(width, height);
    FitColumns();
}

void TAppOptions::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The grid's viewport takes its new size after this event.
    QTimer::singleShot(0, this, [this] { FitColumns(); });
}

// ---- Editing ------------------------------------------------------------------------

void TAppOptions::HideEditors() {
    for (QWidget* editor :
         {static_cast<QWidget*>(IntegerSpinEdit), static_cast<QWidget*>(FloatSpinEdit),
          static_cast<QWidget*>(FPicklistComboBx)}) {
        const QSignalBlocker block(editor);
        editor->hide();
    }
}

void TAppOptions::CommitEditors() {
    if (IntegerSpinEdit->isVisible())
        IntegerSpinEditExit();
    if (FloatSpinEdit->isVisible())
        FloatSpinEditExit();
}

void TAppOptions::PlaceEditor(QWidget* editor, int settingIndex) {
    const QRect cell = OptionsGrid->visualRect(OptionsGrid->model()->index(settingIndex + 1, 1));
    editor->setGeometry(cell.left(), cell.top(), cell.width(), kRowHeight);
}

void TAppOptions::OptionsGridSelectEditor(int row, int column) {
    CommitEditors();
    HideEditors();
    FEditedSetting = -1;
    const int index = row - 1;
    if (column != 1 || index < 0 || index >= static_cast<int>(FSettings.size()))
        return;
    TAnalysisSetting& s = *FSettings[static_cast<std::size_t>(index)];
    if (s.IsReadOnly())
        return;
    QWidget* editor = nullptr;
    if (auto* i = dynamic_cast<TIntegerAnalysisSetting*>(&s)) {
        const QSignalBlocker block(IntegerSpinEdit);
        IntegerSpinEdit->setRange(i->Min(), i->Max());
        IntegerSpinEdit->setSingleStep(i->Increment());
        IntegerSpinEdit->setValue(i->Value());
        editor = IntegerSpinEdit;
    } else if (auto* f = dynamic_cast<TFloatAnalysisSetting*>(&s)) {
        const QSignalBlocker block(FloatSpinEdit);
        FloatSpinEdit->setDecimals(f->Precision());
        FloatSpinEdit->setSingleStep(f->Increment());
        FloatSpinEdit->setRange(f->Min(), f->Max());
        FloatSpinEdit->setValue(f->Value());
        editor = FloatSpinEdit;
    } else if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(&s)) {
        const QSignalBlocker block(FPicklistComboBx);
        FPicklistComboBx->clear();
        for (const auto& item : p->GetPickListItems())
            FPicklistComboBx->addItem(Q(item));
        FPicklistComboBx->setCurrentIndex(p->ItemIndex());
        FPicklistComboBx->setToolTip(Q(p->Description()));
        editor = FPicklistComboBx;
    }
    if (!editor)
        return;
    FEditedSetting = index;
    PlaceEditor(editor, index);
    editor->show();
    editor->raise();
    editor->setFocus();
}

void TAppOptions::FPicklistComboBxChange(int item) {
    if (FEditedSetting < 0 || item < 0)
        return;
    if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(
            FSettings[static_cast<std::size_t>(FEditedSetting)].get()))
        p->SetItemIndex(item);
    HideEditors();
    FEditedSetting = -1;
    FillGrid();
    OptionsGrid->viewport()->update();
}

void TAppOptions::IntegerSpinEditExit() {
    if (FEditedSetting < 0)
        return;
    if (auto* i = dynamic_cast<TIntegerAnalysisSetting*>(
            FSettings[static_cast<std::size_t>(FEditedSetting)].get()))
        i->SetValue(IntegerSpinEdit->value());
    FillGrid();
}

void TAppOptions::FloatSpinEditExit() {
    if (FEditedSetting < 0)
        return;
    if (auto* f = dynamic_cast<TFloatAnalysisSetting*>(
            FSettings[static_cast<std::size_t>(FEditedSetting)].get()))
        f->SetValue(FloatSpinEdit->value());
    FillGrid();
}

// ---- Showing and closing --------------------------------------------------------------

void TAppOptions::FormActivate() {
    HideEditors();
    FEditedSetting = -1;
    FitToGrid();
}

int TAppOptions::ShowModal() {
    FormActivate();
    setResult(mrNone);
    return exec();
}

void TAppOptions::CloseWith(int result) {
    CommitEditors();
    HideEditors();
    FEditedSetting = -1;
    done(result);
}

void TAppOptions::SaveSettingsActionExecute() {
    CloseWith(mrOK);
}

void TAppOptions::CancelActionExecute() {
    CloseWith(mrCancel);
}

void TAppOptions::RestoreDefaultsActionExecute() {
    CloseWith(mrRetry);
    if (OnRestoreDefaults)
        RunGuarded([this] { OnRestoreDefaults(FDataType); });
}

void TAppOptions::reject() {
    CancelActionExecute();
}

} // namespace zelk
