// The aligner options manager: for MUSCLE or ClustalW and a data kind it loads
// the option-definition file (a saved copy before the built-in set) into the
// aligner options dialog, shows it (again after "&Reset Defaults") and, when
// the user saves, writes the analysis-options file under the name chosen in
// a save dialog. The main window creates one on first use and keeps it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"

class QWidget;

namespace zelk {

class TAppOptions;

enum class TAlignerKind { akMuscle, akClustal };

// The private-folder names of an aligner's definition file for a data kind
// (snNucleotide, snCoding or snProtein) and of its saved copy; empty names
// for any other kind.
struct TAlignerDefinitionFiles {
    std::string BuiltIn;
    std::string Saved;
};
TAlignerDefinitionFiles AlignerDefinitionFiles(TAlignerKind aligner, TSnTokenCode kind);

// The filter of the save dialog and the overwrite question.
inline constexpr const char* AlignerOptionsFileFilter = "ZELK Analysis Options file|*.zao";
inline constexpr const char* AlignerOverwriteCaption = "The specified file already exists.";
inline constexpr const char* AlignerOverwriteQuestion = "Are you sure you want to overwrite it?";

class TApplinkOptionsManager {
public:
    explicit TApplinkOptionsManager(QWidget* dialogParent = nullptr);
    ~TApplinkOptionsManager();
    TApplinkOptionsManager(const TApplinkOptionsManager&) = delete;
    TApplinkOptionsManager& operator=(const TApplinkOptionsManager&) = delete;

    // The whole road for one request; every error is shown ("Oh no! An error
    // has occurred: " + its message) and nothing is written then.
    void SaveMuscleOptions(TSnTokenCode kind);
    void SaveClustalOptions(TSnTokenCode kind);

    // Loads and shows the dialog, again while it answers retry; the last
    // modal result.
    int ShowMuscleOptions() { return ShowOptions(TAlignerKind::akMuscle); }
    int ShowClustalOptions() { return ShowOptions(TAlignerKind::akClustal); }
    bool SetupMuscleOptions() { return SetupOptions(TAlignerKind::akMuscle); }
    bool SetupClustalOptions() { return SetupOptions(TAlignerKind::akClustal); }
    void RestoreMuscleDefaults(TSnTokenCode kind) { RestoreDefaults(TAlignerKind::akMuscle, kind); }
    void RestoreClustalDefaults(TSnTokenCode kind) {
        RestoreDefaults(TAlignerKind::akClustal, kind);
    }
    void BuildMuscleOptionsText(std::vector<std::string>& lines) const {
        BuildOptionsText(TAlignerKind::akMuscle, lines);
    }
    void BuildClustalOptionsText(std::vector<std::string>& lines) const {
        BuildOptionsText(TAlignerKind::akClustal, lines);
    }

    TSnTokenCode DataType() const { return FDataType; }
    const std::string& DefaultsFile() const { return FDefaultsFile; }
    const std::string& SavedFile() const { return FSavedFile; }
    TAppOptions& OptionsForm() const { return *FOptionsForm; }

private:
    void SaveOptions(TAlignerKind aligner, TSnTokenCode kind);
    int ShowOptions(TAlignerKind aligner);
    bool SetupOptions(TAlignerKind aligner);
    void RestoreDefaults(TAlignerKind aligner, TSnTokenCode kind);
    void BuildOptionsText(TAlignerKind aligner, std::vector<std::string>& lines) const;

    TSnTokenCode FDataType = snNoToken;
    std::string FDefaultsFile;
    std::string FSavedFile;
    std::unique_ptr<TAppOptions> FOptionsForm;
};

} // namespace zelk
