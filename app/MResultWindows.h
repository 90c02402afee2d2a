// The Qt windows of result output: the result browser (an HTML view that
// frees itself when closed), the output dialog, the matrix window (a
// read-only grid of names and values), the paths dialog of the parsimony
// enumeration and the calibration dialog, and the factory that the start-up
// installs for the result code.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTextBrowser>
#include <memory>
#include <vector>

#include "core/MDataWindows.h"
#include "results/ResultWindows.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace zelk {

class TChromiumBrowser final : public QTextBrowser, public IResultBrowser {
    Q_OBJECT
public:
    explicit TChromiumBrowser(TBrowserMode mode);
    void LoadHtml(const std::string& html) override;
    TBrowserMode Mode() const { return FMode; }

private:
    TBrowserMode FMode;
};

// Where a result table goes; ExtraOption offers the comma-separated file.
class TWriteOutputDlg final : public QDialog, public IWriteOutputDlg {
    Q_OBJECT
public:
    TWriteOutputDlg();
    void SetExtraOption(bool value) override;
    TModalResult ShowModal() override;
    bool IsExcel() const override;
    bool IsSaveToFile() const override;
    bool IsText() const override;
    bool IsCsv() const override;
    std::string GetOutputFileName() const override;

    QRadioButton* ExcelChoice() const { return FExcel; }
    QCheckBox* SaveToFileBox() const { return FSaveToFile; }
    QRadioButton* TextChoice() const { return FText; }
    QRadioButton* CsvChoice() const { return FCsv; }
    QLineEdit* FileNameEdit() const { return FFileName; }

private:
    QRadioButton* FExcel;
    QCheckBox* FSaveToFile;
    QRadioButton* FText;
    QRadioButton* FCsv;
    QLineEdit* FFileName;
};

// The matrix window: taxon or group names and their values, read only.
class TDisplayMatrixDlg final : public QDialog, public IDisplayMatrixDlg {
    Q_OBJECT
public:
    TDisplayMatrixDlg();
    void SetMatrixData(std::unique_ptr<TD_DisplayMatrix> model) override;
    void SetViewState(std::unique_ptr<TVS_DisplayMatrix> viewState) override;
    TD_DisplayMatrix* MatrixData() const override { return FModel.get(); }
    void SetDisplayKind(std::uint8_t kind) override { FDisplayKind = kind; }
    void SetCaption(const std::string& caption) override;
    std::string Caption() const override;
    void Show() override;
    QTableWidget* Grid() const { return FGrid; }

private:
    void Fill();

    std::unique_ptr<TD_DisplayMatrix> FModel;
    std::unique_ptr<TVS_DisplayMatrix> FViewState;
    std::uint8_t FDisplayKind = 0;
    QTableWidget* FGrid;
};

// How far the enumeration of equally parsimonious reconstructions may go:
// OK takes the limit, Abort takes it and ends the site, Cancel goes on.
class TEvoPathsDlg final : public QDialog, public IEvoPathsDlg {
    Q_OBJECT
public:
    TEvoPathsDlg();
    void SetMaxPaths(std::int32_t value) override;
    TModalResult ShowModal() override;
    std::int32_t MaxPaths() const override;
    bool KeepChecking() const override;
    QSpinBox* MaxPathsEdit() const { return FMaxPaths; }
    QCheckBox* KeepCheckingBox() const { return FKeepChecking; }

private:
    QSpinBox* FMaxPaths;
    QCheckBox* FKeepChecking;
};

class TCalibrationDlg final : public QDialog, public ICalibrationDlg {
    Q_OBJECT
public:
    TCalibrationDlg();
    void Show() override { show(); }
    // Starts a round of picking; "Done" tells the wizard (OnWizardNotify).
    void Prepare() override;
};

// The factory of the result windows; it holds the run's one output dialog.
// Matrix windows belong to the application: they are freed when closed or,
// at the latest, when the factory goes.
class TQtResultWindowFactory final : public IResultWindowFactory {
public:
    TQtResultWindowFactory();
    ~TQtResultWindowFactory() override;
    IResultBrowser* OpenBrowserWindow(TBrowserMode mode) override;
    IDisplayMatrixDlg* CreateDisplayMatrixDlg() override;
    IWriteOutputDlg& WriteOutputDlg() override { return *FWriteOutputDlg; }

private:
    std::unique_ptr<TWriteOutputDlg> FWriteOutputDlg;
    std::vector<QPointer<TDisplayMatrixDlg>> FMatrixWindows;
    std::vector<QPointer<TChromiumBrowser>> FBrowsers;
};

} // namespace zelk
