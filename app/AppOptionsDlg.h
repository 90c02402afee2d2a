// The aligner options dialog: the settings of an external aligner (MUSCLE or
// ClustalW) for one data kind, loaded from an option-definition file and shown
// as an "Option"/"Setting" grid with in-cell editors. Its manager loads it,
// shows it and asks it for the analysis-options text.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/KeywordConsts.h"
#include "options/MAnalysisSettings.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QWidget;

namespace zelk {

class TProcessPack;

class TAppOptions : public QDialog {
    Q_OBJECT
public:
    explicit TAppOptions(QWidget* parent = nullptr);
    ~TAppOptions() override;

    // Sets the data type and replaces the rows by those of the definition
    // file. On failure the message is shown ("Oh no! Loading settings from
    // JSON failed with the following message: " + the error), the dialog
    // holds no rows and the answer is false. With builtInName the file is
    // the private copy of that built-in set, written anew from the built-in
    // copy (and reported) when it does not load (LoadBuiltInOptionSet).
    bool LoadSettingsFromJson(const std::string& fileName, TSnTokenCode dataType,
                              const std::string& builtInName = std::string());
    // Replaces the lines by the analysis-options text for the request.
    void WriteOptionsFile(std::vector<std::string>& lines, const TProcessPack& request) const;
    // The code table of the "Genetic Code" row (see AppOptionsGeneticCodeTable).
    std::string GeneticCodeTable() const;

    void SetDataType(TSnTokenCode value) { FDataType = value; }
    TSnTokenCode DataType() const { return FDataType; }
    bool HasSetting(const std::string& name) const { return GetSetting(name) != nullptr; }
    // The first row of that name (case-sensitive); null when none.
    TAnalysisSetting* GetSetting(const std::string& name) const;
    const TAnalysisSettingList& Settings() const { return FSettings; }
    void ClearSettings();
    // "Count" and each row under "FSettings-" + its index.
    nlohmann::ordered_json ToJson() const;

    // Called with the data type after "&Reset Defaults" set the modal result
    // to retry; the manager reloads the built-in definitions.
    std::function<void(TSnTokenCode)> OnRestoreDefaults;

    // Lays out the buttons and fits the grid and the form to the rows.
    void FitToGrid();
    // Shows the dialog modally; answers the modal result.
    int ShowModal();

    // Escape and the window's close box: as Cancel.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void FillGrid();
    void FitColumns();
    void HideEditors();
    void CommitEditors();
    void PlaceEditor(QWidget* editor, int settingIndex);
    void OptionsGridSelectEditor(int row, int column);
    void FPicklistComboBxChange(int item);
    void IntegerSpinEditExit();
    void FloatSpinEditExit();
    void SaveSettingsActionExecute();
    void CancelActionExecute();
    void RestoreDefaultsActionExecute();
    void ComputeActionExecute() {}
    void HelpActionExecute() {}
    void CloseWith(int result);

    TAnalysisSettingList FSettings;
    TSnTokenCode FDataType = snNoToken;
    int FEditedSetting = -1;
    int FMinWidth = 0;

    QTableWidget* OptionsGrid = nullptr;
    QSpinBox* IntegerSpinEdit = nullptr;
    QDoubleSpinBox* FloatSpinEdit = nullptr;
    QComboBox* FPicklistComboBx = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* RestoreDefaultsBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* SaveSettingsBtn = nullptr;
    QPushButton* ComputeBtn = nullptr;
    QAction* HelpAction = nullptr;
    QAction* SaveSettingsAction = nullptr;
    QAction* CancelAction = nullptr;
    QAction* RestoreDefaultsAction = nullptr;
    QAction* ComputeAction = nullptr;
};

} // namespace zelk
