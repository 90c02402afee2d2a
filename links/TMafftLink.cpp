/*
 * Prepares an alignment run for the program found at construction and judges its result
 * afterwards. PrepareInput exports the selected data and settles InFile, which ProcessArguments
 * then places after the options, so it has to run first. CheckMafftOutput reads ErrorLines and
 * OutFile and leaves its verdict in ErrorCode.
 */
#include "links/TMafftLink.h"

#include <filesystem>

#include "core/IZelkUI.h"
#include "core/MD_Sequences.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

TMafftLink::TMafftLink(TLinkSetup setup, const std::string& configuredPath)
    : TAppLink(std::move(setup)) {
    Program = FindAndProbe("mafft", configuredPath, {"--version"});
    if (Program)
        ExecutablePath = Program->Path;
    LinkName = "TMafftLink";
    App_HC = 2009;
    KeepOutput = true;
}

void TMafftLink::PrepareInput() {
    IAlignEditor& editor = Editor();
    if (OptionsForm)
        OptionsForm->PrepareSettings();
    // The order counts: gaps go first, the chosen code table is set before the translation that
    // needs it, and stop codons are asked about last. Answering no there sets Cancelled and
    // returns before anything is exported.
    if (IscDNA) {
        if (UI().MessageDlg("Remove Gaps", "Would you like to remove gaps before alignment?",
                            mtConfirmation, mbYesNo, 0) == mrYes &&
            !editor.RemoveAllGaps())
            throw Exception("Error, ZELK was not able to remove gaps prior to cDNA alignment.");
        if (OptionsForm && !OptionsForm->GeneticCodeTableName().empty())
            editor.SetGeneticCodeTable(OptionsForm->GeneticCodeTableName());
        if (!editor.TranslateToProtein())
            throw Exception("Error, was not able to translate DNA to Protein.");
        if (!editor.ConfirmGoOnAfterStopCodons()) {
            Cancelled = true;
            return;
        }
    }
    const std::string file = TempDir + std::string(SelectedDataFileNameMafft);
    ExportedFile = editor.ExportSelectedData(file);
    // An InFile set by the caller is kept; the export is still written and remembered in
    // ExportedFile.
    if (InFile.empty())
        InFile = ExportedFile;
    if (OptionsForm)
        OptionsForm->OptionText() += " " + file;
}

std::vector<std::string> TMafftLink::ProcessArguments() {
    std::vector<std::string> flags;
    std::vector<std::string> args;
    if (!Options.empty()) {
        if (!BuildOptionFlags(Options, flags))
            throw Exception("unable to generate command-line arguments");
        for (const std::string& flag : flags) {
            // Splits at the first "=" only: "--op=1.53" becomes "--op" and "1.53", and a flag
            // without "=" is passed whole.
            const std::size_t eq = flag.find('=');
            args.push_back(flag.substr(0, eq));
            if (eq != std::string::npos)
                args.push_back(flag.substr(eq + 1));
        }
    }
    args.insert(args.end(), ExtraArgs.begin(), ExtraArgs.end());
    args.push_back(InFile);
    return args;
}

// An unknown option is looked for first and ends the check, so it outranks a missing or empty
// output file, which gives noLogFile. A file system error, such as a failing file_size, becomes
// UnknownErr.
void TMafftLink::CheckMafftOutput() {
    ErrorCode = noError;
    try {
        for (const std::string& line : ErrorLines)
            if (Trim(line).rfind("Unknown option", 0) == 0) {
                ErrorCode = UnknownOption;
                return;
            }
        if (!std::filesystem::exists(OutFile) || std::filesystem::file_size(OutFile) == 0)
            ErrorCode = noLogFile;
    } catch (const std::exception&) {
        ErrorCode = UnknownErr;
    }
}

} // namespace zelk
