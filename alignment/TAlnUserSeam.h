// How the aligner asks and tells its user, and the GUI side of its
// component: given by the owner (the program builds it from its UI in
// alignment/gui/), never read from a global. Every member is called on the GUI
// thread; an unset member has the headless answer noted beside it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelk {

class TTreeData;

struct TAlnUserSeam {
    // An error box with Abort and Ignore; true for Ignore. Unset: Abort.
    std::function<bool(const std::string& text)> AskAbortIgnore;
    // An error box with OK. Unset: not shown.
    std::function<void(const std::string& text)> ShowError;
    // A plain message box. Unset: not shown.
    std::function<void(const std::string& text)> ShowMessage;
    // Waits until done() holds, letting the GUI thread's pending calls run
    // meanwhile (a run may be waiting for one: its progress, its completion
    // handler). Unset: a plain polling wait, right where calls to the GUI
    // thread run directly.
    std::function<void(const std::function<bool()>& done)> WaitUntil;
    // Reads a guide tree from a Newick file for the given sequence names
    // through the tree-input form, matching names with the user; true with
    // the tree in tree. Unset: no tree.
    std::function<bool(const std::string& fileName, const std::vector<std::string>& names,
                       TTreeData& tree)>
        ReadGuideTree;
};

} // namespace zelk
