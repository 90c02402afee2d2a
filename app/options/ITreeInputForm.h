// The port to the tree-input window through which an analysis obtains the
// user's tree: the window is given the expected taxon names, loads a Newick
// file, tells whether the tree's taxa match, and is shown modally for the
// user to choose a tree when the file was not accepted. The application
// installs the window's factory; tests install a scripted one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

class TRuntimeProgress;

class ITreeInputForm {
public:
    virtual ~ITreeInputForm() = default;
    virtual void SetOtuNames(const std::vector<std::string>& names) = 0;
    // Loads the file's tree; true when its taxa match the expected names.
    virtual bool OpenTreeFile(const std::string& fileName) = 0;
    // Shows the window modally; answers the modal result (OK 1).
    virtual int ShowModal() = 0;
    // The file of the accepted tree and its Newick text.
    virtual std::string TreeFileName() const = 0;
    virtual std::string NewickTree() const = 0;
};

// Creates a tree-input window that reports to the given reporter (may be null).
using TTreeInputFormFactory = std::function<std::unique_ptr<ITreeInputForm>(TRuntimeProgress*)>;
// An empty factory removes the installed one.
void InstallTreeInputFormFactory(TTreeInputFormFactory factory);
// A new window; raises "not yet implemented" while no factory is installed.
std::unique_ptr<ITreeInputForm> CreateTreeInputForm(TRuntimeProgress* progress);

} // namespace zelk
