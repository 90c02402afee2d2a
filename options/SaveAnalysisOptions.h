// The "&Save Settings..." step of the analysis-preferences dialog: checks the
// data symbols, asks for the file name (proposing the request's result name),
// asks before overwriting, writes the analysis-options file and makes the
// file's folder the current folder. It talks to the user only through the UI
// seam (ZelkUI()), so it runs without a dialog; the dialog maps the outcome
// to its modal result.
#pragma once

#include <functional>
#include <string>

#include "options/MAnalysisOptionsFile.h"

namespace zelk {

// What the save step needs from the dialog.
struct TSaveAnalysisOptionsInputs {
    // The rows and the other controls' state; its symbols and data type are
    // also what the symbol check reads.
    TOptionsFileInputs File;
    // The request's default result name; ".zao" is appended to propose it.
    std::string ResultFileName;
    // Turns the dialog to its data-symbol page; called (when set) before the
    // symbol problems are shown, so the message appears over that page.
    std::function<void()> ShowDataSettingsPage;
};

enum class TSaveAnalysisOptionsResult {
    Saved,             // the file was written
    Cancelled,         // the user cancelled the save dialog
    OverwriteDeclined, // the file exists and the user kept it
    InvalidSymbols,    // the symbol problems were shown on the data-symbol page
    WriteFailed,       // the error was shown; an earlier file is untouched
};

struct TSaveAnalysisOptionsOutcome {
    TSaveAnalysisOptionsResult Result = TSaveAnalysisOptionsResult::Cancelled;
    // The absolute file name with its extension once a name was chosen (the
    // file written for Saved); empty otherwise.
    std::string FileName;
};

// The file dialog's filter.
inline constexpr const char* AnalysisOptionsFileFilter = "ZELK Analysis Options (.zao) | *.zao";
// The question before an existing file is replaced.
inline constexpr const char* OverwriteAnalysisOptionsQuestion =
    "A file by this name already exists.\nWould you like to overwrite it?";

// Runs the save step. The dialog opens in the current folder when new files
// can be made there, else in the folder of the last file this run wrote when
// they still can, else in the home folder. The current folder becomes the
// chosen file's folder as soon as a name is chosen, also when the overwrite is
// declined or the write fails.
TSaveAnalysisOptionsOutcome SaveAnalysisOptions(const TSaveAnalysisOptionsInputs& inputs);

} // namespace zelk
