/*
 * Produces an analysis-options file for MUSCLE or Clustal from a dialog the user fills in.
 * SaveOptions drives a request: it stores the data kind in FDataType, SetupOptions derives the
 * definition files from it and loads one into FOptionsForm, ShowOptions runs that form, and
 * BuildOptionsText turns its state into the lines to be written. Both aligners share the one form
 * and the two file-name fields, so a setup for the right aligner must come before the form is
 * shown or its text is built. Failures further down travel up as exceptions, which SaveOptions
 * catches and shows.
 */
#include "app/MApplinkOptionsManager.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "app/AppOptionsDlg.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "options/MProcessPack.h"
#include "options/OptionsSaveFolder.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

const char* AlignerWord(TAlignerKind aligner) {
    return aligner == TAlignerKind::akMuscle ? "MUSCLE" : "Clustal";
}

// Something is there, be it a file or not: the loader says what is wrong
// with anything that is no regular file.
bool Exists(const std::string& path) {
    // symlink_status does not follow links, so a dangling link counts as there. With an error code
    // it does not throw, and a path that cannot be examined gets a type other than not_found, so
    // it counts as there too.
    std::error_code ec;
    return !path.empty() && fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

} // namespace

// For akMuscle and snCoding the names are Private/json/muscle_codons.json and
// Private/json/muscle_codons_saved.json. Any kind outside the three leaves kindWord null and both
// names empty, so callers test for empty before asking for a path.
TAlignerDefinitionFiles AlignerDefinitionFiles(TAlignerKind aligner, TSnTokenCode kind) {
    const char* kindWord = kind == snNucleotide ? "dna"
                           : kind == snCoding   ? "codons"
                           : kind == snProtein  ? "amino"
                                                : nullptr;
    if (kindWord == nullptr)
        return {};
    const std::string base = std::string("Private/json/") +
                             (aligner == TAlignerKind::akMuscle ? "muscle_" : "clustal_") +
                             kindWord;
    return {base + ".json", base + "_saved.json"};
}

TApplinkOptionsManager::TApplinkOptionsManager(QWidget* dialogParent)
    : FOptionsForm(std::make_unique<TAppOptions>(dialogParent)) {}

// Defined here because unique_ptr needs the complete TAppOptions to delete it, and the header only
// forward-declares that type.
TApplinkOptionsManager::~TApplinkOptionsManager() = default;

// Works on FDataType, which must be set first: with its initial snNoToken both names stay empty
// and the call throws. The built-in file is demanded even when a saved copy would load, because it
// is the fallback. The result is false when neither file loads.
bool TApplinkOptionsManager::SetupOptions(TAlignerKind aligner) {
    const TAlignerDefinitionFiles files = AlignerDefinitionFiles(aligner, FDataType);
    FDefaultsFile = files.BuiltIn.empty() ? std::string() : GetPrivateFile(files.BuiltIn, true);
    FSavedFile = files.Saved.empty() ? std::string() : GetPrivateFile(files.Saved, false);
    if (!Exists(FDefaultsFile))
        throw Exception(std::string("Missing configuration file needed for ") +
                        AlignerWord(aligner) + ": " +
                        (FDefaultsFile.empty()
                             ? "no option set for the data type " + TokenCodeToKeyword(FDataType)
                             : FDefaultsFile));
    // A saved copy is used before the built-in set; a damaged one was
    // reported by the loader, and the built-in set is used instead (its
    // private copy, written anew from the program's when it is damaged too).
    bool loaded = false;
    if (Exists(FSavedFile))
        loaded = FOptionsForm->LoadSettingsFromJson(FSavedFile, FDataType);
    if (!loaded)
        loaded = FOptionsForm->LoadSettingsFromJson(FDefaultsFile, FDataType, files.BuiltIn);
    if (!loaded)
        return false;
    FOptionsForm->FitToGrid();
    // Set anew by each successful setup, so a reset uses the aligner of the current request, while
    // the data kind comes from the form. The captured this stays valid because the manager owns
    // the form and can be neither copied nor moved.
    FOptionsForm->OnRestoreDefaults = [this, aligner](TSnTokenCode kind) {
        RestoreDefaults(aligner, kind);
    };
    return true;
}

int TApplinkOptionsManager::ShowOptions(TAlignerKind aligner) {
    if (!SetupOptions(aligner))
        throw Exception(std::string("Failed to setup options dialog for ") + AlignerWord(aligner) +
                        " alignment");
    int result = FOptionsForm->ShowModal();
    // Setup is not repeated between showings; loading again would put the saved copy back over
    // defaults that were just restored.
    while (result == mrRetry)
        result = FOptionsForm->ShowModal();
    return result;
}

// Bypasses the saved copy and loads the built-in set for the kind passed in. FDataType,
// FDefaultsFile and FSavedFile stay as the last setup left them.
void TApplinkOptionsManager::RestoreDefaults(TAlignerKind aligner, TSnTokenCode kind) {
    const TAlignerDefinitionFiles files = AlignerDefinitionFiles(aligner, kind);
    const std::string defaults =
        files.BuiltIn.empty() ? std::string() : GetPrivateFile(files.BuiltIn, true);
    if (!Exists(defaults))
        throw Exception(std::string("Missing configuration file needed for ") +
                        AlignerWord(aligner) + ": " + defaults);
    FOptionsForm->LoadSettingsFromJson(defaults, kind, files.BuiltIn);
    FOptionsForm->FitToGrid();
}

void TApplinkOptionsManager::BuildOptionsText(TAlignerKind aligner,
                                              std::vector<std::string>& lines) const {
    // The request lives just for this call and holds ppAlign plus one aligner type; the option
    // values come from the form as it now stands.
    TProcessPack request;
    request.AddProcessType(ppAlign);
    request.AddProcessType(aligner == TAlignerKind::akMuscle ? ppMuscle : ppClustalW);
    FOptionsForm->WriteOptionsFile(lines, request);
}

void TApplinkOptionsManager::SaveMuscleOptions(TSnTokenCode kind) {
    SaveOptions(TAlignerKind::akMuscle, kind);
}

void TApplinkOptionsManager::SaveClustalOptions(TSnTokenCode kind) {
    SaveOptions(TAlignerKind::akClustal, kind);
}

void TApplinkOptionsManager::SaveOptions(TAlignerKind aligner, TSnTokenCode kind) {
    try {
        // Must precede ShowOptions, whose setup picks the definition files by this field.
        FDataType = kind;
        if (ShowOptions(aligner) != mrOK)
            return;
        std::vector<std::string> lines;
        BuildOptionsText(aligner, lines);

        std::error_code ec;
        const std::string initialDir = OptionsSaveFolder();
        std::string fileName =
            std::string(aligner == TAlignerKind::akMuscle ? "muscle_align_" : "clustal_align_") +
            TokenCodeToKeyword(kind) + ".zao";
        if (!ZelkUI().SaveFileDialog(initialDir, AlignerOptionsFileFilter, fileName))
            return;
        // Made absolute before the working folder can change below, so a relative name keeps
        // pointing at the same place.
        fileName = fs::absolute(fs::path(fileName), ec).string();
        // Comes before the existence test so that the overwrite question concerns the name really
        // written: run1 becomes run1.zao, and that is what is tested.
        if (!HasExtension(fileName, ".zao"))
            fileName += ".zao";
        if (aligner == TAlignerKind::akMuscle)
            ChangeDirToFileFolder(fileName);
        if (fs::exists(fs::path(fileName), ec) &&
            ZelkUI().MessageDlg(AlignerOverwriteCaption, AlignerOverwriteQuestion, mtConfirmation,
                                mbOKCancel, 0) != mrOK)
            return;
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        WriteFileReplacing(fileName, text);
        // Reached only once the write has returned, so a cancelled dialog, a declined overwrite or
        // an exception leaves the remembered folder alone.
        RememberOptionsSaveFolder(fileName);
    } catch (...) {
        ZelkUI().ShowMessage("Oh no! An error has occurred: " +
                             DescribeException(std::current_exception()).Message);
    }
}

} // namespace zelk
