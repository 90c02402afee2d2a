/*
 * Builds the Qt windows that show results or ask what to do with them. The factory makes browsers
 * and matrix windows on the heap; they delete themselves on close, and the factory keeps
 * QPointers, which turn null then, so it can free the ones still open. A matrix window is given
 * its model first, and Show turns the model into grid cells. The output and paths dialogs run
 * modally and pass their result through one shared translation, after which the caller reads the
 * choices from the widgets.
 */
#include "app/MResultWindows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <limits>

#include "core/MD_InputDistData.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// exec() returns whatever code the dialog was ended with. Accepted and mrAbort are told apart;
// every other code, such as the Rejected that Escape or the title bar gives, counts as mrCancel.
TModalResult ModalResultOf(int code) {
    return code == QDialog::Accepted ? mrOK : (code == mrAbort ? mrAbort : mrCancel);
}

// MissingDistance is an upper bound here, not an exact match: a value equal to it or below it
// reads "n/c". NaN fails the comparison and goes to the number formatter.
QString ValueText(double value) {
    return value <= MissingDistance ? QString("n/c") : Q(FloatToStrShortest(value));
}

} // namespace

// ---- Result browser ------------------------------------------------------------------

TChromiumBrowser::TChromiumBrowser(TBrowserMode mode) : FMode(mode) {
    setWindowTitle("ChromiumBrowser");
    // Closing deletes the object, so a plain pointer to the window must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setOpenExternalLinks(false);
    resize(720, 560);
}

void TChromiumBrowser::LoadHtml(const std::string& html) {
    setHtml(Q(html));
}

// ---- Output dialog ----------------------------------------------------------------------

TWriteOutputDlg::TWriteOutputDlg() {
    setWindowTitle("WriteOutputDlg");
    auto* layout = new QVBoxLayout(this);
    FExcel = new QRadioButton("Spreadsheet", this);
    FSaveToFile = new QCheckBox("Save the spreadsheet to a file", this);
    FText = new QRadioButton("Text", this);
    FCsv = new QRadioButton("Comma-separated file", this);
    FFileName = new QLineEdit(this);
    // The group makes the three formats exclusive: checking one unchecks the others, so at most
    // one of IsExcel, IsText and IsCsv is true.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* choice : {FExcel, FText, FCsv})
        group->addButton(choice);
    FText->setChecked(true);
    layout->addWidget(FExcel);
    layout->addWidget(FSaveToFile);
    layout->addWidget(FText);
    layout->addWidget(FCsv);
    auto* form = new QFormLayout();
    form->addRow("File name", FFileName);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The comma-separated choice stays hidden until SetExtraOption(true).
    FCsv->setVisible(false);
}

void TWriteOutputDlg::SetExtraOption(bool value) {
    FCsv->setVisible(value);
}

// Blocks until the dialog ends. The widgets are not reset here, so when the same dialog is shown
// again it starts with the format and file name left from last time.
TModalResult TWriteOutputDlg::ShowModal() {
    return ModalResultOf(exec());
}

bool TWriteOutputDlg::IsExcel() const {
    return FExcel->isChecked();
}
// The box is not tied to the spreadsheet choice and can be checked while Text is selected, so its
// answer has to be read together with IsExcel.
bool TWriteOutputDlg::IsSaveToFile() const {
    return FSaveToFile->isChecked();
}
bool TWriteOutputDlg::IsText() const {
    return FText->isChecked();
}
bool TWriteOutputDlg::IsCsv() const {
    return FCsv->isChecked();
}
std::string TWriteOutputDlg::GetOutputFileName() const {
    return FFileName->text().toStdString();
}

// ---- Matrix window --------------------------------------------------------------------------

TDisplayMatrixDlg::TDisplayMatrixDlg() {
    setWindowTitle("DisplayMatrixDlg");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    FGrid = new QTableWidget(this);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(FGrid);
    resize(640, 480);
}

// Takes ownership and frees the former model, which ends the life of any pointer got earlier from
// MatrixData. The grid keeps its old cells until the next Show.
void TDisplayMatrixDlg::SetMatrixData(std::unique_ptr<TD_DisplayMatrix> model) {
    FModel = std::move(model);
}

void TDisplayMatrixDlg::SetViewState(std::unique_ptr<TVS_DisplayMatrix> viewState) {
    FViewState = std::move(viewState);
}

void TDisplayMatrixDlg::SetCaption(const std::string& caption) {
    setWindowTitle(Q(caption));
}

std::string TDisplayMatrixDlg::Caption() const {
    return windowTitle().toStdString();
}

// Names down the side; a pairwise matrix in its lower left with the second
// values (when there are any) in the upper right, or one column of values
// and one of second values.
void TDisplayMatrixDlg::Fill() {
    // clear() drops cells and headers but keeps the row and column counts, so without a model an
    // empty grid of the former size remains.
    FGrid->clear();
    if (!FModel)
        return;
    const TD_DisplayMatrix& m = *FModel;
    // Group names are used when there are groups and either no taxa or a list of single values.
    // With 10 taxa, 3 groups and an empty Values, the rows get the taxon names.
    const bool byGroup = m.NoOfGroups() > 0 && (m.NoOfTaxa() == 0 || !m.Values.empty());
    const int rows = byGroup ? m.NoOfGroups() : m.NoOfTaxa();
    QStringList names;
    for (int i = 0; i < rows; ++i)
        names << Q(byGroup ? m.GroupName(i) : m.TaxonName(i));
    // A filled ValueMatrix takes precedence over Values. Column headers are not set in this
    // branch, so Qt shows its default column numbers.
    if (!m.ValueMatrix.empty()) {
        const int n = static_cast<int>(m.ValueMatrix.size());
        FGrid->setRowCount(n);
        FGrid->setColumnCount(n);
        // Only cells with j < i are read, so the diagonal stays blank and a row may be shorter
        // than n.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i && j < static_cast<int>(m.ValueMatrix[i].size()); ++j) {
                FGrid->setItem(i, j, new QTableWidgetItem(ValueText(m.ValueMatrix[i][j])));
                // The second value of a pair goes to the mirrored cell: for i = 2, j = 0 the value
                // lands in row 2, column 0 and the second value in row 0, column 2. The size
                // checks allow a SecondMatrix smaller than the first.
                if (static_cast<int>(m.SecondMatrix.size()) > i &&
                    static_cast<int>(m.SecondMatrix[i].size()) > j && !m.NoSecondValue)
                    FGrid->setItem(j, i, new QTableWidgetItem(ValueText(m.SecondMatrix[i][j])));
            }
    } else {
        FGrid->setRowCount(static_cast<int>(m.Values.size()));
        FGrid->setColumnCount(m.NoSecondValue || m.SecondValues.empty() ? 1 : 2);
        for (int i = 0; i < static_cast<int>(m.Values.size()); ++i) {
            FGrid->setItem(i, 0, new QTableWidgetItem(ValueText(m.Values[i])));
            if (FGrid->columnCount() > 1 && i < static_cast<int>(m.SecondValues.size()))
                FGrid->setItem(i, 1, new QTableWidgetItem(ValueText(m.SecondValues[i])));
        }
        // Qt labels only columns that exist, so the second caption is dropped when there is one
        // column.
        FGrid->setHorizontalHeaderLabels({Q(m.ValueCaption), Q(m.SecondCaption)});
    }
    // This has to follow setRowCount, because names for rows that do not exist yet would be lost.
    FGrid->setVerticalHeaderLabels(names);
}

// Refills on each call, so changes made to the model through MatrixData appear at the next Show.
void TDisplayMatrixDlg::Show() {
    Fill();
    show();
}

// ---- Paths dialog -----------------------------------------------------------------------------

TEvoPathsDlg::TEvoPathsDlg() {
    setWindowTitle("EvoPathsDlg");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        "Many equally parsimonious reconstructions were found at this site. How many more "
        "should be tried before asking again?",
        this));
    FMaxPaths = new QSpinBox(this);
    // The range must be set before SetMaxPaths: the spin box clamps to it, and Qt's default upper
    // limit is 99. A value of 0 becomes 1.
    FMaxPaths->setRange(1, std::numeric_limits<int>::max());
    FKeepChecking = new QCheckBox("Ask again when the limit is reached", this);
    FKeepChecking->setChecked(true);
    layout->addWidget(FMaxPaths);
    layout->addWidget(FKeepChecking);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Abort | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Qt gives the Abort button the reject role, so without a result code of its own it would look
    // like Cancel to ModalResultOf.
    connect(buttons->button(QDialogButtonBox::Abort), &QPushButton::clicked, this,
            [this] { done(mrAbort); });
    layout->addWidget(buttons);
}

void TEvoPathsDlg::SetMaxPaths(std::int32_t value) {
    FMaxPaths->setValue(value);
}

TModalResult TEvoPathsDlg::ShowModal() {
    return ModalResultOf(exec());
}

std::int32_t TEvoPathsDlg::MaxPaths() const {
    return FMaxPaths->value();
}

bool TEvoPathsDlg::KeepChecking() const {
    return FKeepChecking->isChecked();
}

// ---- Calibration dialog ------------------------------------------------------------------------

TCalibrationDlg::TCalibrationDlg() {
    setWindowTitle("CalibrationDlg");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Pick the calibration nodes in the tree explorer.", this));
    auto* done = new QPushButton("Done", this);
    // The button only notifies; it does not close the dialog. The handler is looked up at each
    // click, so it may be set after construction.
    connect(done, &QPushButton::clicked, this, [this] {
        if (OnWizardNotify)
            OnWizardNotify();
    });
    layout->addWidget(done);
}

void TCalibrationDlg::Prepare() {
    SetMode(cdmBefore);
}

// ---- Factory
// --------------------------------------------------------------------------------------

TQtResultWindowFactory::TQtResultWindowFactory()
    : FWriteOutputDlg(std::make_unique<TWriteOutputDlg>()) {}

// The windows have no parent, so those still open are deleted here. The output dialog goes
// afterwards, with the members.
TQtResultWindowFactory::~TQtResultWindowFactory() {
    for (const QPointer<TDisplayMatrixDlg>& window : FMatrixWindows)
        delete window.data(); // null when the window closed itself
    for (const QPointer<TChromiumBrowser>& browser : FBrowsers)
        delete browser.data();
}

// The browser is shown at once, still empty, and the caller loads the page through the returned
// pointer. The caller does not own it, and it is valid only until the window closes.
IResultBrowser* TQtResultWindowFactory::OpenBrowserWindow(TBrowserMode mode) {
    auto* browser = new TChromiumBrowser(mode); // frees itself when closed
    FBrowsers.emplace_back(browser);
    browser->show();
    return browser;
}

// The window is not shown yet: the caller sets the model and caption, then calls Show. One that is
// never shown is freed by the destructor.
IDisplayMatrixDlg* TQtResultWindowFactory::CreateDisplayMatrixDlg() {
    auto* window = new TDisplayMatrixDlg(); // freed when closed, or with the factory
    FMatrixWindows.emplace_back(window);
    return window;
}

} // namespace zelk
