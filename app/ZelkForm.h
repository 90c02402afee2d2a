// The main window: two tool bars of drop-down menu buttons, the data-type
// radio group, the banner and a three-panel status bar. It owns the state the
// rest of the system asks about (data type, coding flag, data file name); the
// program's start-up installs it as the main-window state of the lower layers.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>
#include <string>

#include "core/MainWindowState.h"
#include "options/TAnalysisCatalogue.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

namespace zelk {

class IAnalysisActionHost;
class TApplinkOptionsManager;
class TCalibrationWizard;
class TUpdateThread;
class TUpdatesDlg;
class TStatusPanel;
class TZelkLabel;

class TZelkForm : public QMainWindow, public IMainWindowState {
    Q_OBJECT
public:
    explicit TZelkForm(QWidget* parent = nullptr);
    ~TZelkForm() override;
    // The window's creation step, run once the window is installed as the
    // main-window state (the readers of the first example report to it):
    // resets the state, sets up the window and, with the prototyper switch
    // on, loads the example data of the first data type.
    void FormCreate();

    // ---- Main-window state (IMainWindowState) ----
    bool MultithreadedMLIsRunning() const override { return FMultithreadedMLIsRunning; }
    void SetMultithreadedMLIsRunning(bool value) override { FMultithreadedMLIsRunning = value; }
    std::int32_t NumSingleThreadedMLAnalyses() const override {
        return FNumSingleThreadedMLAnalyses;
    }
    void SetNumSingleThreadedMLAnalyses(std::int32_t value) override {
        FNumSingleThreadedMLAnalyses = value;
    }
    // The genetic-code table and its name: empty in this edition.
    std::string CodeTableName() const override { return {}; }
    void SetCodeTableName(const std::string&) {}
    std::string CodeTable() const { return {}; }
    void SetCodeTable(const std::string&) {}

    TSnTokenCode DataType() const override { return FDataType; }
    void SetDataType(TSnTokenCode value) override { FDataType = value; }
    bool CodingFlag() const override { return FCodingFlag; }
    void SetCodingFlag(bool value) override { FCodingFlag = value; }
    std::string DataFileName() const override { return FDataFileName; }
    // Also shows the name without its folder in status panel 2.
    void SetDataFileName(const std::string& name) override;
    // Title and description of the active data: empty in this edition.
    std::string DataTitle() const override { return {}; }
    std::string DataDescription() const override { return {}; }
    // Hook told what was loaded or that data was closed (empty in this edition).
    void UpdateActiveDataInfo(const std::string& fileName, const std::string& title,
                              const std::string& description, TSnTokenCode kind) override;

    bool HasSequenceData() const override;
    bool HasDistanceData() const override;
    bool IsNucleotideData() const override;
    bool IsAminoAcidData() const override;
    bool IsCodingData() const override;

    // ---- Data types and example data ----
    // Applies the selected item of the data-type radio group.
    void RadioGroup1Click();
    // Loads the example data of the data-type item and records its data type
    // (a negative index does nothing).
    void SetDataType(int itemIndex);
    // Opens a data file by the given extension (with its dot).
    bool LoadDataFile(const std::string& fileName, const std::string& ext);
    void CloseDataBeforeOpening();
    // "Close Data" (Ctrl+W).
    void CloseDataActionExecute();
    // Frees the active data and its windows.
    void ClearActiveData();
    // Enables and shows the buttons, actions and menu items by data type.
    void UpdateActionsForDataType();
    // Asked before the data is closed (always yes in this edition).
    bool ConfirmCloseData();
    // Told the file after LoadDataFile with the prototyper switch off (empty).
    void DataFileOpened(const std::string& fileName);

    // ---- Layout ----
    // Shows the top tool-bar buttons ticked in the Toolbar menu (switch off only).
    void UpdateToolBarActionExecute();
    // Toggles the "Align" item of the Toolbar menu and the Align button together.
    void AlignToolMenuItemClick();

    // The calibration wizard, created on first use and kept until the window
    // is destroyed.
    TCalibrationWizard& CalibrationWizard();
    bool HasCalibrationWizard() const { return FCalibrationWizard != nullptr; }

    // ---- Analysis actions ----
    // Asked by the codon-based tests when the data is not coding (empty in
    // this edition).
    void RequestCodingData() {}

    // The QAction of an analysis of the catalogue.
    QAction* AnalysisAction(TAnalysisActionId id) const { return FAnalysisActions[id]; }

    // ---- Controls by name (actions, menus, buttons) ----
    QAction* Action(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    QToolButton* Button(const QString& name) const;
    // Whether a tool-bar button is shown in the layout (also while the window
    // itself is hidden).
    bool ButtonShown(const QString& name) const;
    QString StatusPanelText(int panel) const;
    int StatusPanelWidth(int panel) const;
    QGroupBox* RadioGroup1() const { return FRadioGroup1; }
    QButtonGroup* RadioGroup1Items() const { return FRadioGroupItems; }
    QTimer* CheckUpdatesTimer() const { return FCheckUpdatesTimer; }
    // The menu that a tool-bar button's click pops up.
    QMenu* ClickMenu(const QString& buttonName) const;

    // ---- Links, update notice, aligner options, other commands, closing ----
    // Opens the address with the desktop's URL opener; when none takes it,
    // shows the address for the user to copy.
    void OpenUrlInBrowser(const std::string& address);
    // The address of the last update notice (opened by UrlButton).
    const std::string& DownloadUrl() const { return FDownloadUrl; }
    // Starts the one update check of the run (the timer's tick calls it).
    void CheckForUpdates();
    // The completion of the update check, on the GUI thread.
    void UpdateCheckDone(TUpdateThread& check);
    // The check, while the window keeps one (null before the timer's tick).
    TUpdateThread* UpdateThread() const { return FUpdateThread.get(); }
    // The update service's base address and the check's deadline.
    void SetUpdateService(const std::string& base, int timeoutMs);
    // The aligner-options manager, created on first use of the alignment menu.
    TApplinkOptionsManager& ApplinkOptionsManager();
    bool HasApplinkOptionsManager() const { return FApplinkOptionsManager != nullptr; }
    // Enables the two ancestral-sequence actions again (after a cancelled
    // options dialog of the MyVox variants).
    void ReenableAncestorActions();
    // Whether the window may close now (with the prototyper switch on: yes).
    bool FormCloseQuery();
    // The closing road with the prototyper switch off: the exit question,
    // the text editors and tree viewers, the preferences and the data.
    bool CloseQueryWithSwitchOff();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildLayout();
    void InitMainForm();
    void SetupPrototyperUI();
    void SetStatusPanel(int panel, const QString& text);
    void SetButtonVisible(const QString& name, bool visible);
    void PopUpTopMenu(QToolButton* button, QMenu* menu);
    void PopUpBottomMenu(QToolButton* button, QMenu* menu);
    void CheckUpdatesTimerTimer();
    void ConnectOtherCommands();
    void AlignmentMenuItemClick(bool muscle, TSnTokenCode kind);
    TUpdatesDlg* UpdatesDialog();
    void DeleteTemporarySpreadsheets();
    QToolButton* AddBottomButton(const char* name, const char* caption, QMenu* dropDown);

    // State.
    TSnTokenCode FDataType = snNoToken;
    bool FCodingFlag = false;
    std::string FDataFileName;
    bool FMultithreadedMLIsRunning = false;
    std::int32_t FNumSingleThreadedMLAnalyses = 0;
    int FLastDataTypeItem = 0; // the last applied data-type item; -1: none
    std::unique_ptr<TCalibrationWizard> FCalibrationWizard;
    std::unique_ptr<IAnalysisActionHost> FAnalysisActionHost;
    std::unique_ptr<TApplinkOptionsManager> FApplinkOptionsManager;
    std::unique_ptr<TUpdateThread> FUpdateThread;
    std::string FDownloadUrl;
    std::string FUpdateServiceBase;
    int FUpdateTimeoutMs = 10000;

    // Controls (owned by the window through Qt's object tree).
    std::array<QAction*, AnalysisActionCount> FAnalysisActions{};
    QWidget* FTopToolBar = nullptr;
    QWidget* FToolBar2 = nullptr;
    QGroupBox* FRadioGroup1 = nullptr;
    QButtonGroup* FRadioGroupItems = nullptr;
    QPushButton* FMagicBtn = nullptr;
    TZelkLabel* FZelkLabel = nullptr;
    QWidget* FNotificationsPanel = nullptr;
    QPlainTextEdit* FMessagesMemo = nullptr;
    QPushButton* FUrlButton = nullptr;
    QLabel* FDeveloperLabel = nullptr;
    TStatusPanel* FStatusPanels[3] = {nullptr, nullptr, nullptr};
    QWidget* FMainMenu1 = nullptr;
    QTimer* FCheckUpdatesTimer = nullptr;
};

// The one main window of the program; null while none exists.
extern TZelkForm* ZelkForm;

} // namespace zelk
