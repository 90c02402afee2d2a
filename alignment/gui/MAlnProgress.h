// The aligner's progress dialog: a pairwise and a multiple-alignment bar.
#pragma once

#include <QDialog>

#include "alignment/MClustalW.h"

class QProgressBar;

namespace zelk {

class TClustalWProgressDlg final : public QDialog, public IClustalWProgressDlg {
    Q_OBJECT
public:
    explicit TClustalWProgressDlg(QWidget* parent = nullptr);

    void SetThread(TClustalWThread* thread) override { FThread = thread; }
    void SetPairwiseBar(std::int32_t max, std::int32_t position) override;
    void SetMultipleBar(std::int32_t max, std::int32_t position) override;
    void Show() override;
    void Hide() override;

    QProgressBar* PairwiseProgressBar() const { return FPairwise; }
    QProgressBar* MultipleProgressBar() const { return FMultiple; }
    TClustalWThread* Thread() const { return FThread; }

private:
    QProgressBar* FPairwise;
    QProgressBar* FMultiple;
    TClustalWThread* FThread = nullptr;
};

// The factory the program's start-up installs in ClustalWProgressDlgFactoryPort.
const TClustalWProgressDlgFactory& QtClustalWProgressDlgFactory();

} // namespace zelk
