// Where the save dialogs of options files (analysis and aligner options)
// open: never in a folder that takes no new files, such as /proc after a
// failed save there made it the current folder.
#pragma once

#include <string>

namespace zelk {

// The current folder when new files can be made there, else the folder of
// the last options file this run wrote when they still can, else the home
// folder; empty (the dialog's own choice) when there is no current folder.
std::string OptionsSaveFolder();
// Keeps the folder of an options file just written, for OptionsSaveFolder.
void RememberOptionsSaveFolder(const std::string& fileName);

} // namespace zelk
