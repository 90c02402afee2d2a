/*
 * Shows the aligner's two progress bars in a Qt dialog, and supplies a factory that makes such
 * dialogs without a parent, so whoever holds the returned pointer owns the dialog.
 */
#include "alignment/gui/MAlnProgress.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace zelk {

TClustalWProgressDlg::TClustalWProgressDlg(QWidget* parent)
    : QDialog(parent), FPairwise(new QProgressBar(this)), FMultiple(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("ClustalWProgressDlg"));
    FPairwise->setObjectName(QStringLiteral("PairwiseProgressBar"));
    FMultiple->setObjectName(QStringLiteral("MultipleProgressBar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPairwise);
    layout->addWidget(FMultiple);
    resize(320, 240);
}

void TClustalWProgressDlg::SetPairwiseBar(std::int32_t max, std::int32_t position) {
    // The range goes first because a QProgressBar ignores a value outside its range: with 0 to 10
    // still set, position 50 of 80 would be dropped.
    FPairwise->setRange(0, max);
    FPairwise->setValue(position);
}

void TClustalWProgressDlg::SetMultipleBar(std::int32_t max, std::int32_t position) {
    FMultiple->setRange(0, max);
    FMultiple->setValue(position);
}

void TClustalWProgressDlg::Show() {
    show();
}

void TClustalWProgressDlg::Hide() {
    hide();
}

const TClustalWProgressDlgFactory& QtClustalWProgressDlgFactory() {
    static const TClustalWProgressDlgFactory factory = [] {
        return std::unique_ptr<IClustalWProgressDlg>(std::make_unique<TClustalWProgressDlg>());
    };
    return factory;
}

} // namespace zelk
