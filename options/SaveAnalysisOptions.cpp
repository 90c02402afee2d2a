#include "options/SaveAnalysisOptions.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

namespace fs = std::filesystem;

// The folder of the last options file written in this run.
std::string& LastSavedFolder() {
    static std::string folder;
    return folder;
}

// The folder the save dialog opens in: the current folder when new files can
// be made there, else the folder of the last file written when they still can,
// else the home folder; none (the dialog's own choice) when there is no
// current folder.
std::string InitialFolder() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    if (ec || !fs::is_directory(current, ec))
        return {};
    if (CanCreateFilesIn(current.string()))
        return current.string();
    if (CanCreateFilesIn(LastSavedFolder()))
        return LastSavedFolder();
    std::string home = GetHomeDir();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

} // namespace

TSaveAnalysisOptionsOutcome SaveAnalysisOptions(const TSaveAnalysisOptionsInputs& inputs) {
    using Result = TSaveAnalysisOptionsResult;
    const TOptionsFileInputs& file = inputs.File;
    const std::string problems = ValidateDataSymbols(file.GapSymbol, file.MissingSymbol,
                                                     file.IdenticalSymbol, file.DataType);
    if (problems.find_first_not_of(" \t\r\n") != std::string::npos) {
        if (inputs.ShowDataSettingsPage)
            inputs.ShowDataSettingsPage();
        ZelkUI().ShowMessage(problems);
        return {Result::InvalidSymbols, {}};
    }

    std::string fileName = inputs.ResultFileName + ".zao";
    if (!ZelkUI().SaveFileDialog(InitialFolder(), AnalysisOptionsFileFilter, fileName))
        return {Result::Cancelled, {}};
    std::error_code ec;
    // Absolute first, so that a relative answer still names the same file
    // once its folder is the current one.
    fileName = fs::absolute(fs::path(fileName), ec).string();
    ChangeDirToFileFolder(fileName);
    if (!HasExtension(fileName, ".zao"))
        fileName += ".zao";
    if (fs::exists(fs::path(fileName), ec) &&
        ZelkUI().MessageDlg("", OverwriteAnalysisOptionsQuestion, mtConfirmation, mbYes | mbNo, 0,
                            mbNo) != mrYes)
        return {Result::OverwriteDeclined, fileName};

    try {
        SaveOptionsFile(fileName, file);
    } catch (const Exception& e) {
        ShowErrorMessage(e);
        return {Result::WriteFailed, fileName};
    }
    LastSavedFolder() = fs::path(fileName).parent_path().string();
    return {Result::Saved, fileName};
}

} // namespace zelk
