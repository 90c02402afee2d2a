/*
 * Builds the callbacks through which the aligner asks, reports, waits and reads a guide tree. They
 * hold references to the UI and the window factory, not copies, and pass their calls on to them. A
 * guide tree goes through the input form, then a Newick import, before it reaches the caller's
 * tree.
 */
#include "alignment/gui/MAlnUserSeam.h"

#include <chrono>
#include <memory>
#include <thread>

#include "core/MDataWindows.h"
#include "core/ZelkUI.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

constexpr const char* NamesDoNotMatchText =
    "The sequence names in the Alignment Editor do not match the names in the Guide Tree you "
    "have supplied.\r\nWould you like to match the Alignment Names to the Guide Tree?  This is "
    "necessary to use the guide tree.";

bool ReadGuideTreeThroughForm(IZelkUI& ui, IDataWindowFactory& windows, const std::string& fileName,
                              const std::vector<std::string>& names, TTreeData& tree) {
    const std::unique_ptr<ITreeInputForm> form = windows.CreateTreeInputForm();
    if (form == nullptr)
        return false;
    form->SetOtuNames(names);
    if (!form->OpenTreeFile(fileName)) {
        if (ui.MessageDlg("", NamesDoNotMatchText, mtError, mbYesNo, 0) != mrYes)
            return false;
        if (form->ShowModal() != mrOK) // the form's name matching
            return false;
    }
    std::string newick, treeFile;
    form->GetTreeResult(newick, treeFile);
    TTreeList list;
    // The caller's tree must arrive with its OTU count set, since the first imported tree has to
    // match it. A failure here leaves the caller's tree unchanged.
    if (!list.ImportFromNewick(newick, &names, &ui) || list.NoOfTrees() == 0 ||
        list.Items(0).NoOfOTUs() != tree.NoOfOTUs())
        return false;
    tree.Assign(list.Items(0));
    return true;
}

} // namespace

TAlnUserSeam AlnUserSeamOf(IZelkUI& ui, IDataWindowFactory& windows) {
    TAlnUserSeam seam;
    seam.AskAbortIgnore = [&ui](const std::string& text) {
        // Only Ignore gives true; every other answer counts as an abort.
        return ui.MessageDlg("", text, mtError, mbAbort | mbIgnore, 0) == mrIgnore;
    };
    seam.ShowError = [&ui](const std::string& text) { ui.MessageDlg("", text, mtError, mbOK, 0); };
    seam.ShowMessage = [&ui](const std::string& text) { ui.ShowMessage(text); };
    seam.WaitUntil = [&ui](const std::function<bool()>& done) {
        while (!done()) {
            // Running pending calls here lets work queued for this thread finish while it waits,
            // and the short sleep keeps the loop from using a whole core.
            ui.ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    seam.ReadGuideTree = [&ui, &windows](const std::string& fileName,
                                         const std::vector<std::string>& names, TTreeData& tree) {
        return ReadGuideTreeThroughForm(ui, windows, fileName, names, tree);
    };
    return seam;
}

} // namespace zelk
