// The aligner's user side in the program: its questions and messages go to
// the UI, a stopped run is waited for while the GUI thread's pending calls
// run, and a user guide tree is read through the tree-input form.
#pragma once

#include "alignment/TAlnUserSeam.h"

namespace zelk {

class IZelkUI;
class IDataWindowFactory;

// ui and windows must outlive every component given the seam.
TAlnUserSeam AlnUserSeamOf(IZelkUI& ui, IDataWindowFactory& windows);

} // namespace zelk
