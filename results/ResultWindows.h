// The result windows as the result code sees them: the browser that shows an
// HTML caption, the matrix window, and the shared dialog that asks where a
// result table goes. The program's start-up installs a factory of its Qt
// windows; without one a headless factory gives windows that keep what they
// are given and show nothing, and an output dialog that answers Cancel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MPropertyReader.h"
#include "core/TPort.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "results/MDisplayMatrix.h"

namespace zelk {

class TMatrixExport;

enum TBrowserMode { bmBrowser, bmCaption, bmResults };

// A result browser window. It frees itself when the user closes it; nothing
// holds on to it after the HTML is loaded.
class IResultBrowser {
public:
    virtual ~IResultBrowser() = default;
    virtual void LoadHtml(const std::string& html) = 0;
};

// Where a result table goes: a spreadsheet (shown or saved), text, or a
// comma-separated file.
class IWriteOutputDlg {
public:
    virtual ~IWriteOutputDlg() = default;
    virtual void SetExtraOption(bool value) = 0;
    virtual TModalResult ShowModal() = 0;
    virtual bool IsExcel() const = 0;
    virtual bool IsSaveToFile() const = 0;
    virtual bool IsText() const = 0;
    virtual bool IsCsv() const = 0;
    virtual std::string GetOutputFileName() const = 0;
};

// The matrix window. It owns the model and the view state it is given. Its
// class name and caption are readable by name for the caption templates.
class IDisplayMatrixDlg : public IPropertyReader {
public:
    virtual void SetMatrixData(std::unique_ptr<TD_DisplayMatrix> model) = 0;
    virtual void SetViewState(std::unique_ptr<TVS_DisplayMatrix> viewState) = 0;
    virtual TD_DisplayMatrix* MatrixData() const = 0;
    virtual void SetDisplayKind(std::uint8_t kind) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string Caption() const = 0;
    // Shows the window, not modally.
    virtual void Show() = 0;

    std::string PropertyClassName() const override { return "TDisplayMatrixDlg"; }
    std::optional<TPropertyValue> ReadProperty(std::string_view name) const override {
        if (name == "Caption")
            return TPropertyValue::FromText(Caption());
        return std::nullopt;
    }
};

class IResultWindowFactory {
public:
    virtual ~IResultWindowFactory() = default;
    // A new browser window in the given mode; never null.
    virtual IResultBrowser* OpenBrowserWindow(TBrowserMode mode) = 0;
    // A new matrix window owned by the application; never null.
    virtual IDisplayMatrixDlg* CreateDisplayMatrixDlg() = 0;
    // The one output dialog of the run.
    virtual IWriteOutputDlg& WriteOutputDlg() = 0;
    // A result table that a display prepared and frees at once (this edition
    // has no window for it); nothing is done with it here.
    virtual void TablePrepared(const TMatrixExport& table) { static_cast<void>(table); }
};

// The port, and its installed factory (THeadlessResultWindowFactory when none
// is).
TPort<IResultWindowFactory>& ResultWindowFactoryPort();
IResultWindowFactory& ResultWindowFactory();

// Through the installed factory.
IResultBrowser* OpenBrowserWindow(TBrowserMode mode);
IWriteOutputDlg& WriteOutputDlg();

// The export a caller makes of the output dialog's answers: Cancel (any
// result but OK) is EXnone; a spreadsheet wins over text, text over a
// comma-separated file. A saved spreadsheet or file takes the dialog's file
// name into outputFileName, a shown spreadsheet empties it, text leaves it.
TExportType ExportTypeFromOutputDlg(IWriteOutputDlg& dialog, std::string& outputFileName);

// A matrix window that keeps what it is given and shows nothing.
class TStoredDisplayMatrixDlg : public IDisplayMatrixDlg {
public:
    void SetMatrixData(std::unique_ptr<TD_DisplayMatrix> model) override {
        FModel = std::move(model);
    }
    void SetViewState(std::unique_ptr<TVS_DisplayMatrix> viewState) override {
        FViewState = std::move(viewState);
    }
    TD_DisplayMatrix* MatrixData() const override { return FModel.get(); }
    TVS_DisplayMatrix* ViewState() const { return FViewState.get(); }
    void SetDisplayKind(std::uint8_t kind) override { FDisplayKind = kind; }
    std::uint8_t DisplayKind() const { return FDisplayKind; }
    void SetCaption(const std::string& caption) override { FCaption = caption; }
    std::string Caption() const override { return FCaption; }
    void Show() override { FShown = true; }
    bool Shown() const { return FShown; }

private:
    std::unique_ptr<TD_DisplayMatrix> FModel;
    std::unique_ptr<TVS_DisplayMatrix> FViewState;
    std::uint8_t FDisplayKind = 0;
    std::string FCaption;
    bool FShown = false;
};

// Browsers that drop what they are given, matrix windows that keep it until
// the factory goes, and an output dialog that answers Cancel.
class THeadlessResultWindowFactory : public IResultWindowFactory {
public:
    IResultBrowser* OpenBrowserWindow(TBrowserMode mode) override;
    IDisplayMatrixDlg* CreateDisplayMatrixDlg() override;
    IWriteOutputDlg& WriteOutputDlg() override;

private:
    std::vector<std::unique_ptr<IDisplayMatrixDlg>> FMatrixWindows;
};

} // namespace zelk
