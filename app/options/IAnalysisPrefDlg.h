// The port through which the analysis information fills and shows the
// analysis-preferences dialog. The dialog implements it; tests install a
// scripted one. The readers of the chosen options (the computing path) join
// this interface with the dialog's option reading.
#pragma once

#include <string>
#include <vector>

#include "MDistTreeDlgOption.h"

class TProcessPack;

class IAnalysisPrefDlg {
public:
    virtual ~IAnalysisPrefDlg() = default;

    // The option code and the request (not owned; null detaches it).
    virtual void SetAnalysisOption(TDistTreeDlgOption option) = 0;
    virtual void SetProcessPack(TProcessPack* request) = 0;
    // Data kind of the analysis.
    virtual void SetIsNucleotide(bool value) = 0;
    virtual void SetIsAmino(bool value) = 0;
    virtual void SetIsCoding(bool value) = 0;
    virtual void SetIsDistance(bool value) = 0;
    virtual void SetHasGroups(bool value) = 0;
    // Also clears the label list.
    virtual void SetHasLabels(bool value) = 0;
    virtual bool HasLabels() const = 0;
    // Adds one site-label character to the label list.
    virtual void AddLabel(char label) = 0;
    // Taxa to choose from for the three-taxa test.
    virtual void SetTaxaNames(const std::vector<std::string>& names) = 0;
    virtual void SetNoOfTaxa(int value) = 0;
    // Shows the dialog modally; answers the modal result (OK 1, Cancel 2,
    // Retry 4, Yes 6, No 7).
    virtual int ShowModal() = 0;
};

// The one dialog of the program; null while none is installed.
IAnalysisPrefDlg* AnalysisPrefDlgPort();
void InstallAnalysisPrefDlgPort(IAnalysisPrefDlg* dialog);
