/*
 * Builds the Qt windows that the program requests through TQtDataWindowFactory; the data windows
 * hold just an empty control or none, and the viewer and editor calls answer with a message. The
 * genetic-code and data-type dialogs do real work: each is filled from a record held by reference
 * and writes the answer back in done, on acceptance only. Windows returned as unique_ptr belong to
 * the caller. Tree viewers instead delete themselves on closing, and the factory follows them
 * through QPointer until ReleaseWindows frees those still open.
 */
#include "app/MPlaceholderWindows.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/MResultWindows.h"
#include "core/KeywordConsts.h"
#include "core/MInputDataOptionsDlg.h"
#include "core/MSelectGeneticCodeDlg.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"

namespace zelk {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Whatever is not Accepted becomes mrCancel, so Escape and the close box count as a cancel.
TModalResult ModalResultOf(int code) {
    return code == QDialog::Accepted ? mrOK : mrCancel;
}

// The box is a child of the dialog, which frees it. Its signals go to accept and reject, and both
// end in the virtual done, where the record dialogs store their answers.
QDialogButtonBox* OkCancel(QDialog* dlg) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

// The first character of an edit's text, or the given one when it is empty.
char FirstChar(const QLineEdit* edit, char otherwise) {
    const std::string text = edit->text().toStdString();
    return text.empty() ? otherwise : text[0];
}

} // namespace

// The dialog has no buttons, so a user can leave it only by closing it or with Escape, and
// ShowModal then gives mrCancel.
TTaxaGpsDlg::TTaxaGpsDlg() {
    setWindowTitle("TaxaGpsDlg");
    auto* layout = new QVBoxLayout(this);
    FTreeView = new QTreeWidget(this);
    layout->addWidget(FTreeView);
}

TModalResult TTaxaGpsDlg::ShowModal() {
    return ModalResultOf(exec());
}

TGeneDomainDlg::TGeneDomainDlg() {
    setWindowTitle("GeneDomainDlg");
    auto* layout = new QVBoxLayout(this);
    FTreeView = new QTreeWidget(this);
    layout->addWidget(FTreeView);
}

TV_SeqDataExplorer::TV_SeqDataExplorer() {
    setWindowTitle("V_SeqDataExplorer");
    FDataGrid = new QTableWidget(this);
    // The main window takes ownership of the grid here and stretches it over its central area.
    setCentralWidget(FDataGrid);
}

TV_DistDataExplorer::TV_DistDataExplorer() {
    setWindowTitle("V_DistDataExplorer");
    FDataGrid = new QTableWidget(this);
    setCentralWidget(FDataGrid);
}

TTreeViewForm::TTreeViewForm() {
    setWindowTitle("TreeViewForm");
    // Closing the window also deletes it, so a form must be created with new and must not be held
    // by a plain pointer or a unique_ptr that outlives the closing.
    setAttribute(Qt::WA_DeleteOnClose);
    FCaptionExpert = menuBar()->addAction("Caption");
    FCaptionExpert->setObjectName("miCaptionExpert");
}

// The analysis it owns goes with it; so does its calibration dialog.
TTreeViewForm::~TTreeViewForm() = default;

// The dialog is made on the first call and the same one is returned afterwards. The reference is
// valid only as long as this viewer lives.
ICalibrationDlg& TTreeViewForm::CalibrationDlg() {
    if (!FCalibrationDlg)
        FCalibrationDlg = std::make_unique<TCalibrationDlg>();
    return *FCalibrationDlg;
}

// The result is false for any file, so a caller can tell that no tree was loaded; the flag is
// ignored.
bool TTreeViewForm::OpenNewickFile(const std::string& fileName, bool) {
    ZelkUI().ShowMessage(NotInThisEdition("tree viewer", "\"" + fileName + "\" was not opened"));
    return false;
}

void TTreeViewForm::ShowResults() {
    ZelkUI().ShowMessage(NotInThisEdition("tree viewer", "the trees are not shown"));
}

TTreeInputForm::TTreeInputForm() {
    setWindowTitle("TreeInputForm");
}

TModalResult TTreeInputForm::ShowModal() {
    return ModalResultOf(exec());
}

// Both outputs are emptied, so old text in the caller's strings cannot pass for a tree entered
// here.
void TTreeInputForm::GetTreeResult(std::string& tree, std::string& treeFileName) {
    tree.clear();
    treeFileName.clear();
}

TSelectGeneticCodeWindow::TSelectGeneticCodeWindow(TSelectGeneticCodeDlg& dlg) : FDlg(dlg) {
    setWindowTitle(Q(dlg.Caption()));
    auto* layout = new QVBoxLayout(this);
    FNames = new QListWidget(this);
    FCodes = new QListWidget(this);
    FCodeSel = new QSpinBox(this);
    // The selection is an index from 0, so 5 codes give the range 0 to 4. For an empty record the
    // upper limit would be -1, and max holds it at 0.
    FCodeSel->setRange(0, std::max(0, dlg.Count() - 1));
    // Names and tables are added in the same pass, so a row number means the same code in both
    // lists and in the spin box.
    for (std::int32_t i = 0; i < dlg.Count(); ++i) {
        auto* item = new QListWidgetItem(Q(dlg.CodeTableNames()[static_cast<std::size_t>(i)]));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(dlg.Checked(i) ? Qt::Checked : Qt::Unchecked);
        FNames->addItem(item);
        FCodes->addItem(Q(dlg.Codes()[static_cast<std::size_t>(i)]));
    }
    // The starting selection is set before the two signals are connected, so neither control
    // drives the other while the window is being filled.
    FCodeSel->setValue(dlg.CodeSelection());
    FNames->setCurrentRow(dlg.CodeSelection());
    // The name list and the spin box follow each other. This does not loop, because neither
    // control signals when it is given the value it already has: choosing row 3 sets the spin box
    // to 3, which sets row 3 again, and there it ends.
    connect(FNames, &QListWidget::currentRowChanged, FCodeSel, &QSpinBox::setValue);
    connect(FCodeSel, qOverload<int>(&QSpinBox::valueChanged), FNames,
            [this](int row) { FNames->setCurrentRow(row); });
    layout->addWidget(FNames);
    layout->addWidget(FCodes);
    layout->addWidget(FCodeSel);
    layout->addWidget(OkCancel(this));
}

// OK, Cancel and Escape all arrive here, so this is the one place to store the answer. It is read
// from the spin box before the base class ends the dialog.
void TSelectGeneticCodeWindow::done(int result) {
    if (result == QDialog::Accepted)
        FDlg.SetCodeSelection(FCodeSel->value());
    QDialog::done(result);
}

TInputDataOptionsWindow::TInputDataOptionsWindow(TInputDataOptionsDlg& dlg) : FDlg(dlg) {
    setWindowTitle("InputDataOptionsDlg");
    auto* layout = new QFormLayout(this);
    FDataType = new QComboBox(this);
    // Each entry carries its token code as item data, so done reads the code and does not depend
    // on the order of the entries. Nucleotide, added first, is the starting choice.
    FDataType->addItem("Nucleotide", static_cast<int>(snNucleotide));
    FDataType->addItem("Protein", static_cast<int>(snProtein));
    FDataType->addItem("Distance", static_cast<int>(snDistance));
    FMissing = new QLineEdit(QString(QChar(dlg.MissingSym())), this);
    FIdentical = new QLineEdit(QString(QChar(dlg.IdenticalSym())), this);
    FGap = new QLineEdit(QString(QChar(dlg.GapSym())), this);
    // One character at most, since the record keeps each symbol as a single char; an edit can
    // still be left empty.
    for (QLineEdit* edit : {FMissing, FIdentical, FGap})
        edit->setMaxLength(1);
    layout->addRow("Data type", FDataType);
    layout->addRow("Missing", FMissing);
    layout->addRow("Identical", FIdentical);
    layout->addRow("Gap", FGap);
    layout->addRow(OkCancel(this));
}

// On acceptance the data type and the three symbols go to the record in one call. An emptied edit
// keeps the symbol the record already had: with '-' as the gap symbol, clearing the Gap field
// gives '-' again.
void TInputDataOptionsWindow::done(int result) {
    if (result == QDialog::Accepted)
        FDlg.SetAnswers(static_cast<TSnTokenCode>(FDataType->currentData().toInt()),
                        FirstChar(FMissing, FDlg.MissingSym()),
                        FirstChar(FIdentical, FDlg.IdenticalSym()), FirstChar(FGap, FDlg.GapSym()));
    QDialog::done(result);
}

std::unique_ptr<ITaxaGpsDlg> TQtDataWindowFactory::CreateTaxaGpsDlg() {
    return std::make_unique<TTaxaGpsDlg>();
}
std::unique_ptr<IGeneDomainDlg> TQtDataWindowFactory::CreateGeneDomainDlg() {
    return std::make_unique<TGeneDomainDlg>();
}
std::unique_ptr<ISeqDataExplorer> TQtDataWindowFactory::CreateSeqDataExplorer() {
    return std::make_unique<TV_SeqDataExplorer>();
}
std::unique_ptr<IDistDataExplorer> TQtDataWindowFactory::CreateDistDataExplorer() {
    return std::make_unique<TV_DistDataExplorer>();
}
// Returns a plain pointer that the caller must not delete. The QPointer stored beside it turns
// null when the form is deleted, so the list may hold null entries until ReleaseWindows clears it.
ITreeViewForm* TQtDataWindowFactory::CreateTreeViewForm() {
    auto* form = new TTreeViewForm(); // freed when closed, or by ReleaseWindows
    FTreeViews.emplace_back(form);
    return form;
}
std::unique_ptr<ITreeInputForm> TQtDataWindowFactory::CreateTreeInputForm() {
    return std::make_unique<TTreeInputForm>();
}
std::unique_ptr<IEvoPathsDlg> TQtDataWindowFactory::CreateEvoPathsDlg() {
    return std::make_unique<TEvoPathsDlg>();
}
std::unique_ptr<ICalibrationDlg> TQtDataWindowFactory::CreateCalibrationDlg() {
    return std::make_unique<TCalibrationDlg>();
}

void TQtDataWindowFactory::OpenFileInEditorAt(const std::string& fileName, std::int32_t,
                                              std::int32_t) {
    ZelkUI().ShowMessage(NotInThisEdition("text editor", "\"" + fileName + "\" was not opened"));
}

void TQtDataWindowFactory::ShowStringsInEditor(const std::vector<std::string>&,
                                               const std::string& caption, std::int32_t) {
    ZelkUI().ShowMessage(NotInThisEdition("text editor", "\"" + caption + "\" is not shown"));
}

// Sets a flag and closes nothing; viewers that are already gone are skipped as null entries.
void TQtDataWindowFactory::MarkTreeViewsClosing() {
    for (const QPointer<TTreeViewForm>& form : FTreeViews)
        if (form)
            form->Closing = true;
}

// The window lives on the stack for the length of exec, so the record it refers to outlasts it. By
// the time mrOK is returned, done has filled the record.
TModalResult TQtDataWindowFactory::ShowInputDataOptionsDlg(TInputDataOptionsDlg& dlg) {
    TInputDataOptionsWindow window(dlg);
    return ModalResultOf(window.exec());
}

TModalResult TQtDataWindowFactory::ShowSelectGeneticCodeDlg(TSelectGeneticCodeDlg& dlg) {
    TSelectGeneticCodeWindow window(dlg);
    return ModalResultOf(window.exec());
}

// The active data closes its windows first, then the remaining viewers are deleted at once. With
// three viewers opened and one closed by the user, two are freed and the third entry is null,
// which delete ignores. Clearing the list makes a second call find no viewers.
void TQtDataWindowFactory::ReleaseWindows() {
    ActiveData().CloseWindows();
    for (const QPointer<TTreeViewForm>& form : FTreeViews)
        delete form.data(); // null when the window closed itself
    FTreeViews.clear();
}

} // namespace zelk
