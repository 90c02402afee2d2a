/*
 * Sets up the domains of sequence data and settles whether the data are coding and with which
 * genetic code. BuildSingleDomain makes the marks, AskCodingQuestion may flag the first site's
 * domain, and ChooseGeneticCode then acts on that flag, so they run in this order.
 */
#include "datafiles/MStoreActiveData.h"

#include "core/MDomainInfo.h"
#include "core/MSelectGeneticCodeDlg.h"
#include "core/ZelkUI.h"

namespace zelk {

void BuildSingleDomain(std::int32_t noOfSites, std::unique_ptr<TAllSiteDomainMark>& marks,
                       std::unique_ptr<TAllDomainInfo>& domains) {
    domains = std::make_unique<TAllDomainInfo>();
    marks = std::make_unique<TAllSiteDomainMark>();
    marks->SetNoOfSites(noOfSites);
    auto data = std::make_unique<TDomainInfo>();
    data->Name = "Data";
    data->FromSite = 0;
    // Both ends are inclusive: 10 sites give 0 to 9.
    data->ToSite = noOfSites - 1;
    // The list takes ownership and the marks keep only the plain pointer, so the list has to live
    // as long as the marks.
    TDomainInfo* domain = domains->Add(std::move(data));
    if (domain->IsDomain() && domain->FromSite >= 0)
        for (std::int32_t site = domain->FromSite; site <= domain->ToSite; ++site)
            marks->SetItems(site, domain);
}

void AskCodingQuestion(TAllSiteDomainMark& marks) {
    if (marks.NoOfSites() <= 0 || !marks.Items(0))
        return;
    if (ZelkUI().MessageDlg("", "Protein-coding nucleotide sequence data?", mtConfirmation, mbYesNo,
                            0) == mrYes) {
        marks.Items(0)->IsCoding = true;
        marks.Items(0)->CodonStart = 0;
    }
}

TGeneticCodeChoice ChooseGeneticCode(bool isNuc, TAllSiteDomainMark& marks, TAllDomainInfo& domains,
                                     const std::string& headerTableName, bool clearOnCancel) {
    TGeneticCodeChoice choice;
    if (!isNuc || !marks.HasCodingDomain())
        return choice; // not coding
    choice.IsCoding = true;
    TSelectGeneticCodeDlg dlg;
    bool taken = false;
    if (!headerTableName.empty()) {
        try {
            dlg.SetCodeTableName(headerTableName);
            taken = true;
        } catch (const Exception& e) {
            ZelkUI().ShowMessage(e.Message());
        }
    }
    // A known header table skips the dialog altogether. Cancelling without clearOnCancel leaves
    // the data coding, with the table the dialog object holds at that point.
    if (!taken && dlg.ShowModal() != mrOK && clearOnCancel) {
        if (marks.NoOfSites() > 0 && marks.Items(0))
            marks.Items(0)->CodonStart = -1;
        // The data set is non-coding, so no domain stays coding.
        for (std::int32_t i = 0; i < domains.Count(); ++i)
            domains.Items(i)->IsCoding = false;
        choice.IsCoding = false;
    }
    // Tested again because the cancel branch may just have cleared the coding flags.
    if (marks.HasCodingDomain()) {
        choice.CodeTableName = dlg.CodeTableName();
        choice.CodeTable = dlg.CodeTable();
    }
    return choice;
}

} // namespace zelk
