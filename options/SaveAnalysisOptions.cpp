/*
 * Takes one save request through the symbol check, name prompt, overwrite question and write,
 * returning at the first step that stops it. fileName is carried from step to step, so its
 * absolute path and extension are settled before the existence check. Problems and write errors
 * are shown here; the outcome only reports them.
 */
#include "options/SaveAnalysisOptions.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "options/OptionsSaveFolder.h"

namespace zelk {

namespace fs = std::filesystem;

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
    if (!ZelkUI().SaveFileDialog(OptionsSaveFolder(), AnalysisOptionsFileFilter, fileName))
        return {Result::Cancelled, {}};
    std::error_code ec;
    // Absolute first, so that a relative answer still names the same file
    // once its folder is the current one.
    fileName = fs::absolute(fs::path(fileName), ec).string();
    ChangeDirToFileFolder(fileName);
    // Done before the existence check, so that "run1" is both tested and written as "run1.zao".
    if (!HasExtension(fileName, ".zao"))
        fileName += ".zao";
    // With an error_code the check does not throw; on failure it yields false and no question is
    // asked.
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
    // Reached only when the write did not throw, so a failed folder is not remembered.
    RememberOptionsSaveFolder(fileName);
    return {Result::Saved, fileName};
}

} // namespace zelk
