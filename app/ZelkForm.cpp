/*
 * Builds the main window in code and runs it: choosing a data type loads an example, data rules
 * enable or hide the commands, and a timer starts the update check. The constructor makes actions,
 * menus, layout and connections in that order, because later steps look up by name what earlier
 * ones made; FormCreate then sets the starting state. FDataType, FCodingFlag and FLastDataTypeItem
 * are shared by loading, closing and the menus, so UpdateActionsForDataType has to run after they
 * change. Closing the window passes through closeEvent, which may refuse, and then cancels the
 * update check.
 */
#include "app/ZelkForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <string_view>

#include "app/AnalysisActionSlots.h"
#include "app/MApplinkOptionsManager.h"
#include "app/MUpdates.h"
#include "app/ZelkApplication.h"
#include "app/ZelkFormActions.h"
#include "core/MDataWindows.h"
#include "core/TActiveData.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MOpenDataFile.h"
#include "launch/MCalibrationWizard.h"
#include "options/MPreferences.h"

namespace zelk {

// Set by the constructor and cleared by the destructor, so it is null before the window exists and
// after it is gone.
TZelkForm* ZelkForm = nullptr;

namespace {

// The tool-bar colour (red 234, green 248, blue 251).
const QColor toolBarColour(234, 248, 251);
// The banner's text colour (red 166, green 202, blue 240).
const QColor bannerTextColour(166, 202, 240);

constexpr int topButtonHeight = 42;

// The data-type items of the radio group: caption, example file, data type,
// whether the item sets the coding flag (and to what), status text.
struct TDataTypeItem {
    const char* Caption;
    const char* ExampleFile;
    TSnTokenCode DataType;
    int Coding; // 0 or 1: the coding flag; -1: left unchanged
    const char* StatusText;
};

// The position in this table is also the radio button's id and the value kept in
// FLastDataTypeItem. BuildLayout numbers the buttons by walking the rows, so rows can be added or
// moved here without touching the ids, but the first row is the one ticked at start.
constexpr TDataTypeItem dataTypeItems[] = {
    {"Nucleotide alignment (non-coding)", "Private/prototyper/nuc.zlk", snNucleotide, 0,
     "Nucleotide (non-coding) data specified"},
    {"Nucleotide alignment (coding)", "Private/prototyper/cnuc.zlk", snNucleotide, 1,
     "Nucleotide (coding) data specified"},
    {"Protein alignment (amino acid)", "Private/prototyper/prot.zlk", snProtein, -1,
     "Protein (amino acid) data specified"},
    {"Distance matrix (ZELK format)", "Private/prototyper/dist.zlk", snDistance, -1,
     "Distance matrix (ZELK format) specified"},
};

// The alignment menu of this edition: item name and caption (nullptr name: separator).
struct TMenuItemDef {
    const char* Name;
    const char* Caption;
};
// The names are looked up again in UpdateActionsForDataType and ConnectOtherCommands. Rename an
// item in all three places, since the lookup gives null for an unknown name and the callers use
// the result unchecked.
constexpr TMenuItemDef alignProtoItems[] = {
    {"MuscleNucAlignmentMenuItem", "Muscle Nuc Alignment"},
    {"MuscleCodonAlignmentMenuItem", "Muscle Codon Alignment"},
    {"MuscleProteinAlignmentMenuItem", "Muscle Protein Alignment"},
    {nullptr, nullptr},
    {"ClustalNucAlignmentMenuItem", "Clustal Nuc Alignment"},
    {"ClustalCodonAlignmentMenuItem", "Clustal Codon Alignment"},
    {"ClustalProteinAlignmentMenuItem", "Clustal Protein Alignment"},
};

// Keeps what follows the last '/': "Private/prototyper/nuc.zlk" gives "nuc.zlk". A path without a
// slash comes back whole, and one that ends in a slash gives an empty string.
std::string FileNameWithoutFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A child widget normally lets its parent show through, so setting the palette colour is not
// enough: auto-fill has to be on for the Window colour to be painted.
void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Meant for catch blocks, which pass std::current_exception(). Taking a pointer to the exception
// lets one function serve both the typed and the catch-all handlers.
void ShowErrorWithPrefix(const char* prefix, std::exception_ptr error) {
    ZelkUI().ShowMessage(prefix + DescribeException(error).Message);
}

} // namespace

// A status-bar panel of a set width. Like the panels of a classic status bar,
// it never makes the window wider: it gives up its width when space is short.
class TStatusPanel : public QLabel {
public:
    explicit TStatusPanel(QWidget* parent) : QLabel(parent) {
        // Maximum makes the size hint the upper limit: the panel does not grow past FWidth but may
        // shrink below it.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
    void SetPanelWidth(int width) {
        FWidth = width;
        // The layout keeps the old hint until it is told of a change, so without this call a new
        // width would not show.
        updateGeometry();
    }
    int PanelWidth() const { return FWidth; }
    // The width comes from FWidth and not from the text, so a long file name does not move the
    // other panels. The height is still the label's own.
    QSize sizeHint() const override { return {FWidth, QLabel::sizeHint().height()}; }
    // A minimum width of 0 is what lets the window become narrower than the panels' widths
    // together.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int FWidth = 0;
};

// The banner: the product name written downwards on the tool-bar colour.
class TZelkLabel : public QWidget {
public:
    explicit TZelkLabel(QWidget* parent) : QWidget(parent) { setObjectName("ZelkLabel"); }

protected:
    // Draws ordinary horizontal text in a turned coordinate system. The font is set before the
    // metrics are taken, because the centring depends on the measured size.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, toolBarColour);
        QFont font = painter.font();
        font.setPointSize(28);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(bannerTextColour);
        const QString text = "ZELK-Proto";
        const QFontMetrics metrics(font);
        const int textWidth = metrics.horizontalAdvance(text);
        const int textHeight = metrics.height();
        // The text's top-left corner, with the text turned a quarter turn
        // clockwise (its top faces right).
        const int x = r.left() + (r.width() + textHeight) / 2;
        // Centres the text's length along the height: with a height of 300 and a text 200 long, y
        // is 50. A text longer than the widget gives a negative y and is cut equally at both ends.
        const int y = (height() - textWidth) / 2;
        // After the move and the quarter turn, the text runs down the widget and its height
        // reaches to the left of x. With a width of 88 and a text height of 40, x is 64 and the
        // text covers 24 to 64, which leaves 24 on each side. The move must come before the turn,
        // as x and y are in unturned coordinates.
        painter.translate(x, y);
        painter.rotate(90);
        // drawText takes the baseline, not the top, so the ascent is added to put the top of the
        // text at the origin.
        painter.drawText(QPoint(0, metrics.ascent()), text);
    }
};

// The order of the build steps matters: the menus take the actions by name, the buttons take the
// menus, and the last step connects both actions and buttons. No data is loaded here; that is left
// to FormCreate.
TZelkForm::TZelkForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("ZelkForm");
    setWindowTitle("ZELK7-Proto");
    ZelkForm = this;
    BuildActions();
    BuildMenus();
    BuildLayout();
    ConnectOtherCommands();
    // Comes after BuildLayout because resizeEvent uses the status panels made there.
    resize(931, 391);
}

// The update thread goes first, because its OnTerminate callback holds this window's pointer and
// uses its widgets. The global pointer is cleared only if it still names this window, so a window
// made later keeps its own entry.
TZelkForm::~TZelkForm() {
    // A running update check is abandoned.
    FUpdateThread.reset();
    // FormDestroy: the owned objects go with the window.
    FCalibrationWizard.reset();
    FApplinkOptionsManager.reset();
    if (ZelkForm == this)
        ZelkForm = nullptr;
}

// ---- Building the window ------------------------------------------------------------

void TZelkForm::BuildActions() {
    // Makes one action with the window as parent. That gives the window ownership and also makes
    // the action findable, since Action() searches the window's direct children by object name.
    auto create = [this](std::string_view name, std::string_view caption, std::string_view hint,
                         std::string_view shortcut) {
        const auto text = [](std::string_view t) {
            // A string_view need not end in a zero byte, so the length is passed along with the
            // pointer.
            return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        };
        auto* action = new QAction(text(caption), this);
        action->setObjectName(text(name));
        action->setToolTip(text(hint));
        action->setStatusTip(text(hint));
        // An empty shortcut text means the command has none, and the action is left without a key.
        if (!shortcut.empty())
            action->setShortcut(QKeySequence(text(shortcut)));
        // Every action is the window's, so its shortcut works wherever the
        // focus is in the window.
        addAction(action);
        return action;
    };
    // Catalogue actions can be reached in two ways: by Id through FAnalysisActions and by name
    // through Action(). The other actions below have a name only.
    for (const TAnalysisAction& row : TAnalysisCatalogue::Actions())
        FAnalysisActions[row.Id] = create(row.Name, row.Caption, row.Hint, row.Shortcut);
    for (const TZelkActionDef& def : OtherActionDefs())
        create(def.Name, def.Caption, def.Hint, def.Shortcut);
    connect(Action("CloseDataAction"), &QAction::triggered, this,
            [this] { RunGuarded([this] { CloseDataActionExecute(); }); });
    // The host gets callbacks instead of the objects themselves, so the calibration wizard is made
    // when it is first asked for and not at start-up. The host must exist before the next call,
    // which takes a reference to it.
    FAnalysisActionHost = std::make_unique<TAnalysisActionHost>(
        [this] { RequestCodingData(); }, [this] { return &CalibrationWizard(); });
    ConnectAnalysisActions(FAnalysisActions, *FAnalysisActionHost);
}

void TZelkForm::BuildMenus() {
    // The menus share the action objects with the rest of the window, so enabling, disabling or
    // hiding an action once changes it in every menu that holds it. A null item name stands for a
    // separator.
    for (const TZelkMenuDef& def : ActionMenuDefs()) {
        auto* menu = new QMenu(this);
        menu->setObjectName(def.Name);
        for (const char* item : def.Items) {
            if (item == nullptr)
                menu->addSeparator();
            else
                menu->addAction(Action(item));
        }
    }

    // These items are actions of their own, not the AlignDna, AlignCodons and AlignProtein ones,
    // which is why UpdateActionsForDataType has to enable both sets.
    auto* alignProto = new QMenu(this);
    alignProto->setObjectName("AlignProtoPopupMenu");
    for (const TMenuItemDef& item : alignProtoItems) {
        if (item.Name == nullptr) {
            alignProto->addSeparator();
            continue;
        }
        auto* action = new QAction(item.Caption, this);
        action->setObjectName(item.Name);
        alignProto->addAction(action);
    }

    auto* links = new QMenu(this);
    links->setObjectName("LinksPopupMenu");
    links->addAction(Action("ZELKWebsiteAction"));
    links->addAction(Action("TimetreeWebsiteAction"));
    // A second action with the same text that passes its click on to ZELKBrowserAction. Being
    // separate, it can be hidden by SetupPrototyperUI without hiding the original wherever else it
    // is used.
    auto* browserItem = new QAction(Action("ZELKBrowserAction")->text(), this);
    browserItem->setObjectName("ShowZelkBrowserMenuItem");
    connect(browserItem, &QAction::triggered, Action("ZELKBrowserAction"), &QAction::trigger);
    links->addAction(browserItem);

    auto* toolbar = new QMenu(this);
    toolbar->setObjectName("ToolbarPopupMenu");
    for (const TZelkTopButtonDef& def : TopButtonDefs()) {
        auto* item = new QAction(def.ToolbarMenuItem, this);
        // The object name is the caption without spaces plus a suffix: "Data" becomes
        // "DataToolMenuItem". UpdateToolBarActionExecute builds the name in the same way to find
        // the item, so the two must stay alike.
        QString name = QString(def.ToolbarMenuItem).remove(' ') + "ToolMenuItem";
        item->setObjectName(name);
        item->setCheckable(true);
        item->setChecked(true);
        if (name == "AlignToolMenuItem") {
            // The Align item is ticked by its own handler, not automatically.
            connect(item, &QAction::triggered, this, [this, item] {
                // Qt flips a checkable item before it sends triggered, so this puts the old tick
                // back and the handler then makes the real change. For a ticked item: Qt unticks
                // it, this line ticks it, and the handler unticks it and hides the button. Without
                // this line the handler would undo the user's click. setChecked does not send
                // triggered, so there is no loop.
                item->setChecked(!item->isChecked());
                AlignToolMenuItemClick();
            });
        } else {
            // No item needs to be passed: the handler reads the ticks of all the items again, and
            // Qt has already changed the one that was clicked.
            connect(item, &QAction::triggered, this, [this] { UpdateToolBarActionExecute(); });
        }
        toolbar->addAction(item);
    }

    auto* preferences = new QMenu(this);
    preferences->setObjectName("PreferencesPopupMenu");
    for (const char* caption : PreferenceCaptions())
        preferences->addAction(new QAction(caption, this));
}

// Adds a button to the bottom bar, so FToolBar2 and its layout must exist first. The button is
// returned for callers that connect its click.
QToolButton* TZelkForm::AddBottomButton(const char* name, const char* caption, QMenu* dropDown) {
    auto* button = new QToolButton(FToolBar2);
    button->setObjectName(name);
    button->setText(caption);
    if (dropDown != nullptr) {
        button->setMenu(dropDown);
        // Splits the button in two: the arrow opens the menu, while the main part sends clicked,
        // which is connected elsewhere to its own action.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    FToolBar2->layout()->addWidget(button);
    return button;
}

// The window is a vertical stack: the top tool bar, then Panel1, which takes the spare height and
// holds the data types, the banner and the bottom bar. Widgets get a parent as they are made or
// when they join a layout, so Qt frees them with the window.
void TZelkForm::BuildLayout() {
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    setCentralWidget(central);

    // The analyses: twelve drop-down menu buttons.
    FTopToolBar = new QWidget(central);
    FTopToolBar->setObjectName("TopToolBar");
    SetBackground(FTopToolBar, toolBarColour);
    auto* topLayout = new QHBoxLayout(FTopToolBar);
    topLayout->setContentsMargins(2, 2, 2, 2);
    topLayout->setSpacing(1);
    for (const TZelkTopButtonDef& def : TopButtonDefs()) {
        auto* button = new QToolButton(FTopToolBar);
        button->setObjectName(def.Name);
        button->setText(def.Caption);
        button->setMinimumHeight(topButtonHeight);
        button->setMenu(Menu(def.DropDownMenu));
        button->setPopupMode(QToolButton::MenuButtonPopup);
        // Copied into a QString that the click handler keeps, and looked up at each click. The
        // click may open a different menu from the one behind the arrow, as the table has a name
        // for each.
        const QString clickMenu = def.ClickMenu;
        connect(button, &QToolButton::clicked, this,
                [this, button, clickMenu] { PopUpTopMenu(button, Menu(clickMenu)); });
        topLayout->addWidget(button);
    }
    // The stretch takes the left-over width, which keeps the buttons together at the left.
    topLayout->addStretch(1);
    centralLayout->addWidget(FTopToolBar);

    auto* panel1 = new QWidget(central);
    panel1->setObjectName("Panel1");
    SetBackground(panel1, toolBarColour);
    auto* panel1Layout = new QVBoxLayout(panel1);
    panel1Layout->setContentsMargins(4, 4, 0, 0);
    auto* body = new QHBoxLayout();
    auto* left = new QVBoxLayout();

    FRadioGroup1 = new QGroupBox("Data Type to Analyze", panel1);
    FRadioGroup1->setObjectName("RadioGroup1");
    FRadioGroupItems = new QButtonGroup(FRadioGroup1);
    auto* radioLayout = new QVBoxLayout(FRadioGroup1);
    int id = 0;
    for (const TDataTypeItem& item : dataTypeItems) {
        auto* radio = new QRadioButton(item.Caption, FRadioGroup1);
        // The id is the row's index in dataTypeItems. RadioGroup1Click reads it back through
        // checkedId and hands it to SetDataType.
        FRadioGroupItems->addButton(radio, id);
        radioLayout->addWidget(radio);
        ++id;
    }
    // Ticking from code loads nothing, because idClicked is sent for user clicks only. The first
    // load is asked for explicitly in SetupPrototyperUI.
    FRadioGroupItems->button(0)->setChecked(true);
    connect(FRadioGroupItems, &QButtonGroup::idClicked, this,
            [this](int) { RunGuarded([this] { RadioGroup1Click(); }); });
    left->addWidget(FRadioGroup1);

    FMagicBtn = new QPushButton("Magic Button", panel1);
    FMagicBtn->setObjectName("MagicBtn");
    FMagicBtn->setDefault(true);
    left->addWidget(FMagicBtn);

    FNotificationsPanel = new QWidget(panel1);
    FNotificationsPanel->setObjectName("NotificationsPanel");
    auto* notifications = new QVBoxLayout(FNotificationsPanel);
    FMessagesMemo = new QPlainTextEdit(FNotificationsPanel);
    FMessagesMemo->setObjectName("MessagesMemo");
    FMessagesMemo->setReadOnly(true);
    FUrlButton = new QPushButton(FNotificationsPanel);
    FUrlButton->setObjectName("UrlButton");
    FUrlButton->setFlat(true);
    FUrlButton->setStyleSheet("color: blue;");
    notifications->addWidget(FMessagesMemo);
    notifications->addWidget(FUrlButton);
    FNotificationsPanel->hide();
    left->addWidget(FNotificationsPanel);

    FDeveloperLabel = new QLabel("TOP SECRET: This version is for in-house use only. Please DO NOT "
                                 "distribute this version to unauthorized personnel.",
                                 panel1);
    FDeveloperLabel->setObjectName("DeveloperLabel");
    FDeveloperLabel->setWordWrap(true);
    FDeveloperLabel->setStyleSheet("color: red; font-weight: bold;");
    left->addWidget(FDeveloperLabel);
    left->addStretch(1);
    // The left column has stretch 1 and the banner panel none, so widening the window widens the
    // column while the banner keeps its 88 pixels.
    body->addLayout(left, 1);

    auto* panel2 = new QWidget(panel1);
    panel2->setObjectName("Panel2");
    panel2->setFixedWidth(88);
    auto* panel2Layout = new QVBoxLayout(panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    FZelkLabel = new TZelkLabel(panel2);
    panel2Layout->addWidget(FZelkLabel);
    body->addWidget(panel2);
    panel1Layout->addLayout(body, 1);

    // Help, links and settings.
    FToolBar2 = new QWidget(panel1);
    FToolBar2->setObjectName("ToolBar2");
    auto* bottomLayout = new QHBoxLayout(FToolBar2);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    // This button's click is not in the loop below, because ConnectOtherCommands makes it open the
    // tutorial page; its arrow still opens the Help Docs menu.
    AddBottomButton("FirstTimeUserBtn", "Help Docs", Menu("HelpDocsPopupMenu"));
    AddBottomButton("ExamplesBtn", "Examples", nullptr);
    AddBottomButton("CitationBtn", "Citation", nullptr);
    AddBottomButton("BugReportBtn", "Report a Bug", nullptr);
    AddBottomButton("UpdatesBtn", "Updates?", nullptr);
    QToolButton* links = AddBottomButton("LinksBtn", "ZELK Links", Menu("LinksPopupMenu"));
    QToolButton* toolbar = AddBottomButton("ToolBarBtn", "Toolbar", Menu("ToolbarPopupMenu"));
    QToolButton* preferences =
        AddBottomButton("PreferencesBtn", "Preferences", Menu("PreferencesPopupMenu"));
    bottomLayout->addStretch(1);
    // Here a click on the main part opens the button's own drop-down menu too, but placed above
    // the bar by PopUpBottomMenu.
    for (QToolButton* button : {links, toolbar, preferences})
        connect(button, &QToolButton::clicked, this,
                [this, button] { PopUpBottomMenu(button, button->menu()); });
    panel1Layout->addWidget(FToolBar2);
    centralLayout->addWidget(panel1, 1);

    // Three status panels: build, data kind, file name.
    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar");
    // Starting values until the first resize event, which sets widths that follow the window.
    const int initialWidths[3] = {275, 500, 50};
    for (int i = 0; i < 3; ++i) {
        FStatusPanels[i] = new TStatusPanel(status);
        FStatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        FStatusPanels[i]->SetPanelWidth(initialWidths[i]);
        status->addWidget(FStatusPanels[i]);
    }
    FStatusPanels[1]->setAlignment(Qt::AlignCenter);
    setStatusBar(status);

    auto* mainMenu = new QMenuBar(this);
    mainMenu->setObjectName("MainMenu1");
    mainMenu->addMenu("&File");
    mainMenu->addMenu("&Analysis");
    mainMenu->addMenu("&Help");
    setMenuBar(mainMenu);
    FMainMenu1 = mainMenu;

    FCheckUpdatesTimer = new QTimer(this);
    FCheckUpdatesTimer->setObjectName("CheckUpdatesTimer");
    // The timer is set up but not started here: InitMainForm starts it, so the update check begins
    // about 1.5 seconds after the window's start-up.
    FCheckUpdatesTimer->setInterval(1500);
    connect(FCheckUpdatesTimer, &QTimer::timeout, this,
            [this] { RunGuarded([this] { CheckUpdatesTimerTimer(); }); });
}

// ---- Creation ---------------------------------------------------------------------

void TZelkForm::FormCreate() {
    FCalibrationWizard.reset();
    FMultithreadedMLIsRunning = false;
    FNumSingleThreadedMLAnalyses = 0;
    // snNoToken is the mark for "nothing loaded": ClearActiveData returns at once when it sees it.
    FDataType = snNoToken;
    // The save dialogs start in the current folder: the user's home folder.
    std::error_code ec;
    const std::filesystem::path home = GetHomeDir();
    // The error_code forms do not throw for a file system failure, so a missing or unreadable home
    // folder leaves the current folder as it was and start-up goes on.
    if (std::filesystem::is_directory(home, ec))
        std::filesystem::current_path(home, ec);
    InitMainForm();
}

void TZelkForm::InitMainForm() {
    SetStatusPanel(0, QString::fromStdString("Build #" + ZelkBuildText() + " Linux"));
    SetStatusPanel(1, "No data is loaded yet");
    SetStatusPanel(2, "");
    UpdateToolBarActionExecute();
    // Matches the button ticked in BuildLayout, so a click on it would count as no change. The
    // Prototyper edition overwrites this with -1 to force a load.
    FLastDataTypeItem = 0;
    SetupPrototyperUI();
    setWindowTitle(
        QString::fromStdString(ZelkMajorVersionText() + ZelkMinorReleaseText2() + "-Proto"));
    // Started last, after the texts, the buttons and any example data are in place.
    FCheckUpdatesTimer->start();
}

// Fits the window to the edition. IsPrototyper is a compile-time constant, so one branch runs in a
// given build; the steps after the branches are for both.
void TZelkForm::SetupPrototyperUI() {
    if constexpr (!IsPrototyper) {
        FRadioGroup1->hide();
        AnalysisAction(aaComputeTimetreeLS)->setVisible(false);
    } else {
        Action("ShowZelkBrowserMenuItem")->setVisible(false);
        for (const char* name : {"UpdatesBtn", "ExamplesBtn", "ToolBarBtn", "PreferencesBtn"})
            SetButtonVisible(name, false);
        // No menu bar in this edition.
        FMainMenu1->hide();
        FMainMenu1->setEnabled(false);
        SetButtonVisible("DataMenuBtn", false);
        SetButtonVisible("DiagnoseMenuBtn", false);
        for (const char* name :
             {"EditTreeAction", "DisplayNewickTreeAction", "OpenTreeSessionAction"})
            Action(name)->setVisible(false);
        // Replaces the drop-down given in BuildLayout. This changes the arrow's menu only; a click
        // on the main part still opens the menu named in the button table.
        Button("AlignMenuBtn")->setMenu(Menu("AlignProtoPopupMenu"));
        // No radio button has the id -1, so RadioGroup1Click sees the ticked item 0 as a change
        // and SetDataType(0) loads nuc.zlk.
        FLastDataTypeItem = -1;
        FRadioGroup1->show();
        // An example that cannot be extracted is shown and start-up goes on.
        RunGuarded([this] { RadioGroup1Click(); });
        AnalysisAction(aaComputeTimetreeLS)->setVisible(IsDeveloperMode);
        FDeveloperLabel->setVisible(IsDeveloperMode);
    }
    FMagicBtn->hide();
    // Runs after any load, so that the enabled and visible states follow the final FDataType, also
    // when the example could not be loaded.
    UpdateActionsForDataType();
}

// Makes the top buttons match the ticks of the Toolbar menu. In the Prototyper edition it does
// nothing, because SetupPrototyperUI decides there which buttons are shown.
void TZelkForm::UpdateToolBarActionExecute() {
    if constexpr (IsPrototyper)
        return;
    for (const TZelkTopButtonDef& def : TopButtonDefs()) {
        const QString item = QString(def.ToolbarMenuItem).remove(' ') + "ToolMenuItem";
        // The "Data" item controls no button.
        if (item == "DataToolMenuItem")
            continue;
        SetButtonVisible(def.Name, Action(item)->isChecked());
    }
}

void TZelkForm::AlignToolMenuItemClick() {
    QAction* item = Action("AlignToolMenuItem");
    // Works out the new state as the opposite of the present tick, so it expects an item that has
    // not been flipped yet. The connection in BuildMenus restores the old tick before calling.
    const bool show = !item->isChecked();
    item->setChecked(show);
    SetButtonVisible("AlignMenuBtn", show);
}

void TZelkForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // FormResize.
    FStatusPanels[0]->SetPanelWidth(275);
    // The middle panel gets what the fixed ones leave: 350 is 275 plus 75. At the starting width
    // of 931 it is 581 wide, and the three add up to 931 again. The lower bound of 0 keeps the
    // width from going negative in a window narrower than 350.
    FStatusPanels[1]->SetPanelWidth(std::max(0, width() - 350));
    FStatusPanels[2]->SetPanelWidth(75);
}

void TZelkForm::CheckUpdatesTimerTimer() {
    // The timer repeats by default, so it is stopped to make this a single check.
    FCheckUpdatesTimer->stop();
    CheckForUpdates();
}

void TZelkForm::CheckForUpdates() {
    // A check that cannot be started is silent.
    try {
        // The thread object is kept after it ends, until the window is destroyed, so a window
        // starts at most one check and later calls return here.
        if (FUpdateThread)
            return;
        FUpdateThread = std::make_unique<TUpdateThread>();
        // With no base set, the thread keeps its own setting.
        if (!FUpdateServiceBase.empty())
            FUpdateThread->SetServiceBase(FUpdateServiceBase);
        FUpdateThread->SetTimeoutMs(FUpdateTimeoutMs);
        // The callback is set before Start, so that even a check that ends very quickly is
        // reported.
        FUpdateThread->OnTerminate = [this](TUpdateThread& check) { UpdateCheckDone(check); };
        FUpdateThread->Start();
    } catch (...) {
    }
}

// Only stores the values; they are read when the thread is made. Call it before the timer fires,
// as a check already made is not changed.
void TZelkForm::SetUpdateService(const std::string& base, int timeoutMs) {
    FUpdateServiceBase = base;
    FUpdateTimeoutMs = timeoutMs;
}

// Reuses a child dialog with this name if there is one and otherwise makes a new one owned by the
// window. A reused dialog still holds its old text, which is why UpdateCheckDone clears the memo.
TUpdatesDlg* TZelkForm::UpdatesDialog() {
    auto* dialog = findChild<TUpdatesDlg*>("UpdatesDlg", Qt::FindDirectChildrenOnly);
    if (dialog == nullptr)
        dialog = new TUpdatesDlg(this);
    return dialog;
}

void TZelkForm::UpdateCheckDone(TUpdateThread& check) {
    try {
        // Tested before the failure case, so an ignored update also stays silent when the check
        // did not succeed.
        if (check.IgnoreUpdate)
            return;
        if (!check.CheckSucceeded) {
            ZelkUI().ShowMessage(
                "Notice: ZELK tried checking for updates but the operation failed");
            return;
        }
        const TUpdateReply& reply = check.Reply;
        if (!reply.HasUpdate && !reply.HasNewVersion)
            return;
        TUpdatesDlg* dialog = UpdatesDialog();
        const std::string v = check.GetVersionString();
        const std::string& t = reply.ReleaseType;
        const std::string p = "   ";
        dialog->MessagesMemo->clear();
        // A new version wins when both flags are set. With version "8.0" and type "beta" the texts
        // read "A new version (8.0 beta) of ZELK is now available" and "Update 8.0 (beta) is now
        // available".
        dialog->HeaderLbl->setText(QString::fromStdString(
            reply.HasNewVersion ? "A new version (" + v + " " + t + ") of ZELK is now available"
                                : "Update " + v + " (" + t + ") is now available"));
        for (const std::string& line :
             {p + "It can be downloaded at: ", p + "\t" + reply.UpdateUrl,
              p + "using your web browser or by clicking the button below.", std::string(" "),
              p + "Notes:", p + reply.UpdateMessage})
            dialog->MessagesMemo->appendPlainText(QString::fromStdString(line));
        // Kept in the window and not just in this call, because the URL button opens the same
        // address later.
        FDownloadUrl = reply.UpdateUrl;
        // Centres the dialog over the window: with the window at x 100 and 931 wide, and a dialog
        // 400 wide, the left edge is 100 + 465 - 200 = 365.
        dialog->move(x() + width() / 2 - dialog->width() / 2,
                     y() + height() / 2 - dialog->height() / 2);
        if (dialog->ShowModal() == mrOK) {
            // The reply's address was checked to be an https: address.
            if (!FDownloadUrl.empty())
                OpenUrlInBrowser(FDownloadUrl);
        } else if (dialog->IgnoreUpdateCheckBox->isChecked()) {
            // Reached only when the dialog was not confirmed, so ticking the box and then choosing
            // the download does not ignore the build.
            check.IgnoreThisBuild();
        }
    } catch (...) {
        ZelkUI().ShowMessage("Notice: ZELK tried checking for updates but encountered an error: " +
                             DescribeException(std::current_exception()).Message);
    }
}

// Makes the wizard on first use. FormCreate and the destructor reset the pointer, so callers
// should ask again and not keep the reference across those calls.
TCalibrationWizard& TZelkForm::CalibrationWizard() {
    if (!FCalibrationWizard)
        FCalibrationWizard = std::make_unique<TCalibrationWizard>();
    return *FCalibrationWizard;
}

// ---- Menus ----------------------------------------------------------------------------

void TZelkForm::PopUpTopMenu(QToolButton* button, QMenu* menu) {
    if (menu == nullptr)
        return;
    // The button's position is relative to its parent, so the point is mapped through the parent.
    // It is the button's lower left corner: a button at (2, 2) that is 42 high gives (2, 44).
    const QPoint point(button->x(), button->y() + button->height());
    menu->popup(button->parentWidget()->mapToGlobal(point));
}

void TZelkForm::PopUpBottomMenu(QToolButton* button, QMenu* menu) {
    if (menu == nullptr)
        return;
    // One text line per action is taken as an estimate of the menu's height, so that the menu can
    // open upwards without being laid out first.
    const int h = button->fontMetrics().height();
    // Both positions are taken relative to the window because the button's own x and y are
    // relative to the bottom bar, and the two must share one origin.
    const QPoint buttonInForm = button->mapTo(this, QPoint(0, 0));
    const QPoint toolBarInForm = FToolBar2->mapTo(this, QPoint(0, 0));
    // The menu starts at the button's left edge and its estimated height above the bar: for a bar
    // at y 330, three actions and a line height of 16, the top is at 330 - 48 = 282.
    const QPoint point(buttonInForm.x(),
                       toolBarInForm.y() - static_cast<int>(menu->actions().size()) * h);
    menu->popup(mapToGlobal(point));
}

// ---- Controls by name ----------------------------------------------------------------

QAction* TZelkForm::Action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

QMenu* TZelkForm::Menu(const QString& name) const {
    return findChild<QMenu*>(name, Qt::FindDirectChildrenOnly);
}

// Searches at all depths, unlike Action and Menu, because the buttons sit inside the tool bars and
// not directly under the window.
QToolButton* TZelkForm::Button(const QString& name) const {
    return findChild<QToolButton*>(name);
}

bool TZelkForm::ButtonShown(const QString& name) const {
    const QToolButton* button = Button(name);
    // isVisibleTo asks whether the button would show if the window did, so the answer is right
    // even while the window itself is hidden.
    return button != nullptr && button->isVisibleTo(this);
}

QMenu* TZelkForm::ClickMenu(const QString& buttonName) const {
    for (const TZelkTopButtonDef& def : TopButtonDefs())
        if (buttonName == def.Name)
            return Menu(def.ClickMenu);
    return nullptr;
}

// The name must exist: the button is used without a null check.
void TZelkForm::SetButtonVisible(const QString& name, bool visible) {
    Button(name)->setVisible(visible);
}

QString TZelkForm::StatusPanelText(int panel) const {
    return FStatusPanels[panel]->text();
}

int TZelkForm::StatusPanelWidth(int panel) const {
    return FStatusPanels[panel]->PanelWidth();
}

void TZelkForm::SetStatusPanel(int panel, const QString& text) {
    FStatusPanels[panel]->setText(text);
}

// ---- Data types and example data ----------------------------------------------------

void TZelkForm::SetDataFileName(const std::string& name) {
    FDataFileName = name;
    SetStatusPanel(2, QString::fromStdString(FileNameWithoutFolder(name) + "     "));
}

void TZelkForm::UpdateActiveDataInfo(const std::string&, const std::string&, const std::string&,
                                     TSnTokenCode) {}

bool TZelkForm::ConfirmCloseData() {
    return true;
}

void TZelkForm::DataFileOpened(const std::string&) {}

bool TZelkForm::HasSequenceData() const {
    return ActiveData().HasSequenceData();
}

// The data and the window's chosen type must agree. ClearActiveData resets FDataType first, so
// this turns false before the data itself has been closed.
bool TZelkForm::HasDistanceData() const {
    return ActiveData().HasDistanceData() && FDataType == snDistance;
}

bool TZelkForm::IsNucleotideData() const {
    return ActiveData().IsNucleotideData();
}

bool TZelkForm::IsAminoAcidData() const {
    return ActiveData().IsAminoAcidData();
}

bool TZelkForm::IsCodingData() const {
    return ActiveData().IsCodingData();
}

// Choosing the item that is already loaded does not load it again. After data has been closed
// FLastDataTypeItem is -1, so any choice then counts as new. The commands are brought up to date
// in either case.
void TZelkForm::RadioGroup1Click() {
    const int selected = FRadioGroupItems->checkedId();
    if (selected != FLastDataTypeItem) {
        FTopToolBar->setEnabled(true);
        SetDataType(selected);
    }
    UpdateActionsForDataType();
}

void TZelkForm::SetDataType(int itemIndex) {
    // An index outside the table, such as -1 for no ticked button, changes nothing.
    if (itemIndex < 0 || itemIndex >= static_cast<int>(std::size(dataTypeItems)))
        return;
    const TDataTypeItem& item = dataTypeItems[itemIndex];
    // Fetched before any state is changed: if this throws, the old data and the old data type stay
    // in place, and the caller's guard shows the error.
    const std::string file = GetPrivateFile(item.ExampleFile, true);
    LoadDataFile(file, ".zlk");
    // These fields are set after LoadDataFile on purpose. Loading first closes the old data, which
    // resets FDataType, FLastDataTypeItem and status panel 1, so values set earlier would be wiped
    // out.
    FDataType = item.DataType;
    // Rows with -1 keep the flag from the previous choice: going from the coding row to the
    // protein row leaves FCodingFlag true.
    if (item.Coding >= 0)
        FCodingFlag = item.Coding == 1;
    SetStatusPanel(1, item.StatusText);
    FLastDataTypeItem = itemIndex;
}

// Chooses what to do with a file from its extension, given with the dot, by looking for it as a
// piece of text in the lists. The first match wins: ".ph" is also part of "*.phylip" in the editor
// list, but the tree list is tested earlier. Only OpenDataFile can make the result true; the
// viewer and editor branches return false.
bool TZelkForm::LoadDataFile(const std::string& fileName, const std::string& ext) {
    static constexpr const char* zelkList = "*.zlk;*.zdsx;*.zelk";
    static constexpr const char* fastaList = "*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa";
    static constexpr const char* nexusList = "*.nexus;*.nex;*.nexorg";
    static constexpr const char* treeList = "*.nwk;*.tre;*.dnd;*.ph;*.phb;*.newick";
    static constexpr const char* editorList =
        "*.nexus;*.nex;*.nexorg*.aln*.phylip;*.phylip2*.gcg*.pir*.nbrf;*.nbr*.msf*.ig*.txt;*.seq";
    auto occursIn = [&ext](const char* list) { return ContainsText(list, ext); };
    // A plain search that takes upper and lower case as different.
    auto posFinds = [&ext](const char* list) {
        return std::string_view(list).find(ext) != std::string_view::npos;
    };

    if (occursIn(zelkList) || occursIn("*.zas") || occursIn(fastaList)) {
        CloseDataBeforeOpening();
        // Data that is still active means it was not closed, for example because the user answered
        // No, so the new file is not opened.
        if (HasActiveData())
            return false;
    }
    bool result = false;
    try {
        bool opened = false;
        if (occursIn(zelkList) || occursIn(nexusList)) {
            // For ZELK files the close above has already been done, and this finds nothing to
            // close. For NEXUS files, which the first test does not cover, it is the actual close.
            CloseDataBeforeOpening();
            if (HasActiveData())
                return false;
            // The data views are wanted.
            result = OpenDataFile(fileName, false, true);
            opened = true;
        } else if (posFinds("*.zts") || posFinds(treeList)) {
            // The viewer this edition lacks says so.
            if (ITreeViewForm* viewer = OpenTreeSessionFile(fileName))
                viewer->OpenNewickFile(fileName, false);
        } else if (posFinds("*.zas") || occursIn(fastaList)) {
            // Alignment sessions and FASTA files: nothing is opened here.
        } else if (occursIn(editorList)) {
            OpenFileInEditorAt(fileName, 0, 0);
        } else if (ZelkUI().MessageDlg("", "Would you like to view the file in Text editor?",
                                       mtConfirmation, mbYesNo, 0) == mrYes) {
            OpenFileInEditorAt(fileName, 0, 0);
        }
        if constexpr (!IsPrototyper) {
            DataFileOpened(fileName);
            if (opened)
                SetStatusPanel(2,
                               QString::fromStdString(FileNameWithoutFolder(fileName) + "     "));
        }
    } catch (const Exception&) {
        // Handles the program's own exception type here; other exceptions go on to the caller.
        ShowErrorWithPrefix("Oh no! An error has occurred: ", std::current_exception());
        result = false;
    }
    return result;
}

// Gives no result: the caller finds out with HasActiveData whether the data is gone. Errors are
// shown here and do not reach the caller.
void TZelkForm::CloseDataBeforeOpening() {
    try {
        // The Prototyper edition closes without asking. The question below then appears only if
        // data is still active, while in the other edition it is the normal path and No keeps the
        // data.
        if constexpr (IsPrototyper)
            CloseDataActionExecute();
        if (HasActiveData() &&
            ZelkUI().MessageDlg("",
                                "A file is already activated for analysis. Would you like to use "
                                "another?",
                                mtConfirmation, mbYesNo, 0) == mrYes)
            CloseDataActionExecute();
    } catch (...) {
        ShowErrorWithPrefix("Oh no! An error has occurred: ", std::current_exception());
    }
}

void TZelkForm::CloseDataActionExecute() {
    try {
        // With nothing loaded the status texts and FLastDataTypeItem are left alone, so calling
        // this twice does no harm.
        if (!HasActiveData())
            return;
        ConfirmCloseData();
        ClearActiveData();
        SetStatusPanel(2, "");
        UpdateActiveDataInfo("", "", "", snNucleotide);
        // The window shows that no data is loaded, and choosing any data
        // type (the same one too) loads its example again.
        SetStatusPanel(1, "No data is loaded yet");
        FLastDataTypeItem = -1;
        // Must follow ClearActiveData, as the rules read FDataType and should see that there is no
        // data.
        UpdateActionsForDataType();
    } catch (...) {
        ShowErrorWithPrefix("Oh no! An error has occurred: ", std::current_exception());
    }
}

void TZelkForm::ClearActiveData() {
    if (FDataType == snNoToken)
        return;
    // Reset before CloseAll, so that a further call made while the data is closing returns at the
    // test above and does not close it again.
    FDataType = snNoToken;
    ActiveData().CloseAll();
    SetStatusPanel(2, "");
}

// Sets buttons, aligner commands and analysis actions from FDataType and FCodingFlag. It depends
// on nothing else in the window's data state, so it can be called again at any time once the
// controls exist.
void TZelkForm::UpdateActionsForDataType() {
    const TWindowDataKind kind{FDataType, FCodingFlag};
    const TBuildSwitches switches;
    const TSnTokenCode dt = FDataType;
    // Looks up each name and uses the result unchecked, so a misspelt name in the lists below
    // would be a null pointer.
    auto enable = [this](std::initializer_list<const char*> names, bool value) {
        for (const char* name : names)
            Action(name)->setEnabled(value);
    };

    for (const TZelkTopButtonDef& def : TopButtonDefs())
        if (def.EnableRule != arUntouched)
            Button(def.Name)->setEnabled(RuleHolds(def.EnableRule, kind, switches));

    enable({"AlignDnaMuscleAction", "AlignDnaClustalAction", "MuscleNucAlignmentMenuItem",
            "ClustalNucAlignmentMenuItem"},
           dt == snNucleotide);
    // Protein is excluded by name because its row leaves the coding flag unchanged: after coding
    // nucleotides the flag is still true when protein data is chosen.
    enable({"AlignCodonsMuscleAction", "AlignCodonsClustalAction", "MuscleCodonAlignmentMenuItem",
            "ClustalCodonAlignmentMenuItem"},
           FCodingFlag && dt != snProtein);
    enable({"AlignProteinMuscleAction", "AlignProteinClustalAction",
            "MuscleProteinAlignmentMenuItem", "ClustalProteinAlignmentMenuItem"},
           dt == snProtein);
    for (const char* name : {"AminoAcidCompAction", "NucleotideCompAction", "CodonUsageAction"})
        Action(name)->setVisible(!IsPrototyper);

    for (const TAnalysisAction& row : TAnalysisCatalogue::Actions()) {
        // Both parts of the state are optional: an empty one means the rule has no say, and the
        // action keeps its present setting. This is how a visibility set in SetupPrototyperUI can
        // remain.
        const TActionState state = AnalysisActionState(row, kind, switches);
        QAction* action = FAnalysisActions[row.Id];
        if (state.Enabled)
            action->setEnabled(*state.Enabled);
        if (state.Visible)
            action->setVisible(*state.Visible);
    }
}

// ---- Links, aligner options, other commands and closing ------------------------------

namespace {

// The home page of the outside time-tree resource.
constexpr const char* timeTreeWebSiteUrl = "https://www.timetree.org";

// The commands this edition answers with "Hello " + a name + ".".
constexpr std::pair<const char*, const char*> helloCommands[] = {
    {"BuildAlignmentAction", "BuildAlignment"},
    {"EditSequencerAction", "EditSequencer"},
    {"OpenAlignmentAction", "OpenAlignment"},
    {"ShowBrowserAction", "ShowBrowser"},
    {"QueryDatabankAction", "QueryDatabank"},
    {"BLASTAction", "BLAST"},
    {"OpenFileAction", "OpenFile"},
    {"ExploreDataAction", "ExploreData"},
    {"ExportDataAction", "ExportData"},
    {"SaveDataAction", "SaveData"},
    {"SelectGeneticCodeAction", "SelectGeneticCode"},
    {"SelectGeneDomainAction", "SelectGeneDomain"},
    {"SelectTaxaGroupAction", "SelectTaxaGroup"},
    {"DiagnoseMutationAction", "DiagnoseMutation"},
    {"ZELKBrowserAction", "ZELKBrowser"},
};

// The commands that raise an exception with this message.
constexpr std::pair<const char*, const char*> missingCommands[] = {
    {"OpenTreeSessionAction", "not implemented yet"},
    {"EditTreeAction", "not implemented yet"},
    {"DisplayNewickTreeAction", "not implemented yet"},
    {"CodonUsageAction", "not yet implemented"},
    {"AminoAcidCompAction", "not yet implemented"},
    {"NucleotideCompAction", "not yet implemented"},
};

// The web links of actions and buttons: the path after the web site's address.
constexpr std::pair<const char*, const char*> linkActions[] = {
    {"ZelkCCOnlineManualAction", "/zelkcc_tutorial"},
    {"OnlineManualAction", "/webhelp7/helpfile.htm"},
    {"ZELKWebsiteAction", ""},
};
// These paths belong to buttons and are connected through Button() and clicked, while the table
// above is for actions.
constexpr std::pair<const char*, const char*> linkButtons[] = {
    {"CitationBtn", "/citations"},
    {"FirstTimeUserBtn", "/tutorial"},
};

// The temporary spreadsheets the program writes, in its private folder.
constexpr const char* spreadsheetTempFolder = "Private/temp/";

} // namespace

// Connects the commands listed in the tables. It needs the actions, the alignment menu and the
// buttons, so it is the last build step; a table name that matches no control would give connect a
// null sender.
void TZelkForm::ConnectOtherCommands() {
    for (const auto& [name, word] : helloCommands) {
        // Built once and copied into the handler: the row for "BLASTAction" gives "Hello BLAST.".
        const std::string message = std::string("Hello ") + word + ".";
        connect(Action(name), &QAction::triggered, this,
                [message] { ZelkUI().ShowMessage(message); });
    }
    for (const auto& [name, message] : missingCommands) {
        const std::string text = message;
        // The exception is thrown inside RunGuarded, so it is shown as an error message and does
        // not leave the slot.
        connect(Action(name), &QAction::triggered, this,
                [text] { RunGuarded([&text] { throw Exception(text); }); });
    }
    for (const auto& [name, path] : linkActions) {
        // The handler keeps its own copy of the path. The site address is fetched at each click,
        // and an empty path opens the site's start page.
        const std::string suffix = path;
        connect(Action(name), &QAction::triggered, this,
                [this, suffix] { OpenUrlInBrowser(ZelkWebSiteUrl() + suffix); });
    }
    connect(Action("TimetreeWebsiteAction"), &QAction::triggered, this,
            [this] { OpenUrlInBrowser(timeTreeWebSiteUrl); });
    for (const auto& [name, path] : linkButtons) {
        const std::string suffix = path;
        connect(Button(name), &QToolButton::clicked, this,
                [this, suffix] { OpenUrlInBrowser(ZelkWebSiteUrl() + suffix); });
    }
    // BugReportBtnClick.
    connect(Button("BugReportBtn"), &QToolButton::clicked, this, [this] {
        // OpenUrlInBrowser deals with its own errors; this handler catches a failure while the
        // address is being put together, before that function is entered.
        try {
            OpenUrlInBrowser(ZelkWebSiteUrl() + "/bugs");
        } catch (const Exception&) {
            ZelkUI().ShowMessage(
                "Oh no! An error occurred so that the requested operation could not be completed");
        }
    });
    // UrlButtonClick: the address of the update notice.
    connect(FUrlButton, &QPushButton::clicked, this, [this] {
        // The address is empty until UpdateCheckDone has stored one, and until then a click does
        // nothing.
        if (!FDownloadUrl.empty())
            OpenUrlInBrowser(FDownloadUrl);
    });

    const struct {
        const char* Item;
        bool Muscle;
        bool Codons;
    } alignmentItems[] = {
        {"MuscleNucAlignmentMenuItem", true, false},
        {"MuscleCodonAlignmentMenuItem", true, true},
        {"MuscleProteinAlignmentMenuItem", true, false},
        {"ClustalNucAlignmentMenuItem", false, false},
        {"ClustalCodonAlignmentMenuItem", false, true},
        {"ClustalProteinAlignmentMenuItem", false, false},
    };
    for (const auto& item : alignmentItems) {
        const bool muscle = item.Muscle;
        const bool codons = item.Codons;
        // Codon items pass snCoding, since FDataType is snNucleotide for coding data as well. The
        // others pass FDataType as it is at the click: the nucleotide and protein items are
        // enabled only for their own type, so it fits the item. The two flags are copied because
        // the table is gone when this function returns.
        connect(Action(item.Item), &QAction::triggered, this, [this, muscle, codons] {
            AlignmentMenuItemClick(muscle, codons ? snCoding : FDataType);
        });
    }
    // MagicBtnClick and the six aligner actions in no menu do nothing.
}

// Opens an address and, if that fails, shows it for the user to copy. The fallback holds its own
// copy of the address because it may be called after this function has returned.
void TZelkForm::OpenUrlInBrowser(const std::string& address) {
    try {
        // Also when the browser, once started, ends with a failure.
        const auto showAddress = [address] {
            ZelkUI().ShowMessage("A default browser was not detected. Please access the requested "
                                 "resources by pasting the address below into your browser's "
                                 "address bar:\n" +
                                 address);
        };
        // A false result means the browser could not be started, and the address is shown at once;
        // a failure after the start is reported through the callback.
        if (!ZelkUI().OpenUrl(address, showAddress))
            showAddress();
    } catch (...) {
        ZelkUI().ShowMessage("Oh no! an error has occurred: " +
                             DescribeException(std::current_exception()).Message);
    }
}

// Made on first use with the window passed in, and kept until the destructor, so later calls use
// the same manager.
TApplinkOptionsManager& TZelkForm::ApplinkOptionsManager() {
    if (!FApplinkOptionsManager)
        FApplinkOptionsManager = std::make_unique<TApplinkOptionsManager>(this);
    return *FApplinkOptionsManager;
}

void TZelkForm::AlignmentMenuItemClick(bool muscle, TSnTokenCode kind) {
    try {
        // Fetched inside the try, so that an error while the manager is first made is shown in the
        // same way as one from the options.
        TApplinkOptionsManager& manager = ApplinkOptionsManager();
        if (muscle)
            manager.SaveMuscleOptions(kind);
        else
            manager.SaveClustalOptions(kind);
    } catch (...) {
        ShowErrorWithPrefix("Oh no! An error occurred and the requested operation could not be "
                            "completed: ",
                            std::current_exception());
    }
}

// Enables both actions directly, without the data rules. The next UpdateActionsForDataType may set
// them differently.
void TZelkForm::ReenableAncestorActions() {
    AnalysisAction(aaAncestralSeqsML)->setEnabled(true);
    AnalysisAction(aaAncestralSeqsMP)->setEnabled(true);
}

void TZelkForm::closeEvent(QCloseEvent* event) {
    // Starts as true so that an exception in the query does not trap the user: the guard shows the
    // error, canClose keeps its value and the window closes.
    bool canClose = true;
    RunGuarded([this, &canClose] { canClose = FormCloseQuery(); });
    if (!canClose) {
        event->ignore();
        return;
    }
    // The update check is not waited for.
    if (FUpdateThread)
        FUpdateThread->Cancel();
    QMainWindow::closeEvent(event);
}

// The Prototyper edition closes without a question and without the clean-up below.
bool TZelkForm::FormCloseQuery() {
    if constexpr (IsPrototyper)
        return true;
    else
        return CloseQueryWithSwitchOff();
}

// Asks first and cleans up afterwards: the user, then the text editors, may refuse before the tree
// views, the preferences or the data are touched. A false result keeps the window open.
bool TZelkForm::CloseQueryWithSwitchOff() {
    // The text is the key of the stored preference and is used for both reading and writing;
    // changing it would lose the user's earlier choice.
    static const std::string exitPreference =
        "Main Form: Don't ask for confirmation that I want to exit.";
    // With no active data the question is skipped and closing goes straight on to the editors.
    if (HasActiveData()) {
        try {
            bool ticked = false;
            std::string value;
            const bool found = GetPreference(exitPreference, ticked, value);
            // The preference must be stored and ticked to close without asking; otherwise the
            // question is shown.
            if (found && ticked) {
                SetPreference(exitPreference, true, "True");
            } else {
                bool dontAsk = false;
                const TModalResult answer = ZelkUI().MessageDlgWithCheckBox(
                    "Are you sure you want to close ZELK?" + std::string(16, ' '), "",
                    "Do not ask me when closing ZELK again.", dontAsk, mtConfirmation, mbYesNo, 0);
                if (answer != mrYes) {
                    // The tick in the box is stored for No as well as for Yes, with the text
                    // saying whether closing was agreed.
                    SetPreference(exitPreference, dontAsk, "False");
                    return false;
                }
                SetPreference(exitPreference, dontAsk, "True");
            }
        } catch (...) {
            // Closing goes on.
        }
    }
    // Each text editor may keep the window open; tree viewers close too.
    if (!DataWindowFactory().CloseTextEditors())
        return false;
    // Done after the editors have agreed, since a refusal there keeps the window open and the tree
    // views should then stay as they are.
    DataWindowFactory().MarkTreeViewsClosing();
    ClosePreferences();
    if (HasActiveData()) {
        if (!ConfirmCloseData())
            return false;
        ClearActiveData();
        UpdateActiveDataInfo("", "", "", snNucleotide);
        // Belongs to the active data's clean-up, so it does not run when the window closes with
        // nothing loaded.
        DeleteTemporarySpreadsheets();
    }
    return true;
}

void TZelkForm::DeleteTemporarySpreadsheets() {
    // Only the numbered spreadsheets in the program's own folder, and never
    // through a link.
    namespace fs = std::filesystem;
    std::string folder;
    try {
        folder = GetPrivateFile(spreadsheetTempFolder, false);
    } catch (...) {
        // Without the folder there is nothing to delete, and a failure here should not stop the
        // window from closing.
        return;
    }
    // Counts up from 0.xls and stops at the first number that is missing: with 0.xls, 1.xls and
    // 3.xls, the first two are deleted and 3.xls stays.
    for (int n = 0;; ++n) {
        const fs::path file = fs::path(folder) / (std::to_string(n) + ".xls");
        std::error_code ec;
        // symlink_status looks at the entry itself and not at what it points to, so a link is not
        // a regular file and ends the loop. An error gives no regular file either.
        if (!fs::is_regular_file(fs::symlink_status(file, ec)))
            break;
        // A failed delete is ignored. The loop still ends, because it moves on to the next number
        // and does not try the same file again.
        fs::remove(file, ec);
    }
}

} // namespace zelk
