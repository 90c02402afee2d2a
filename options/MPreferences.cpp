/*
 * Keeps the ticks of the preferences in an attached menu and their value texts in an INI file,
 * both reached through one shared state object. A menu has to be attached before a preference is
 * set or a file with both sections is loaded; closing drops the file but leaves the menu and its
 * ticks. The remaining functions keep small consent files in the global private folder and take an
 * empty path to mean that there is no such folder.
 */
#include "options/MPreferences.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "core/MIniFile.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "options/MUsageStatistics.h"

namespace zelk {

namespace {

struct TPreferencesState {
    TPreferencesMenu* Menu = nullptr;
    std::unique_ptr<TIniFile> File;
};

TPreferencesState& State() {
    static TPreferencesState state;
    return state;
}

// The error_code overload reports a failed lookup as false instead of throwing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own structure, so no static buffer is shared between calls.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

// The pointer leads into the Items vector, so it is good only until an item is added or removed.
// With equal captions the first one wins.
TPreferenceItem* TPreferencesMenu::Find(const std::string& caption) {
    for (TPreferenceItem& item : Items)
        if (item.Caption == caption)
            return &item;
    return nullptr;
}

void SetPreferencesMenu(TPreferencesMenu* menu) {
    State().Menu = menu;
}

void LoadPreferences(const std::string& fileName) {
    TPreferencesState& state = State();
    state.File = std::make_unique<TIniFile>(
        TIniFile::ReadPrivate(PreferencesFileName, fileName, PreferencesFileNoun));
    if (!state.File->SectionExists("settings") || !state.File->SectionExists("checked"))
        return;
    // This test comes after the section test, so a file lacking either section loads even with no
    // menu attached.
    if (state.Menu == nullptr)
        throw Exception("There is no preferences menu");
    for (const std::string& key : state.File->ReadSection("checked"))
        state.Menu->Items.push_back({key, state.File->ReadBool("checked", key, false), true});
}

void ClosePreferences() {
    State().File.reset();
}

bool GetPreference(const std::string& caption, bool& ticked, std::string& value) {
    try {
        TPreferencesState& state = State();
        TPreferenceItem* item = state.Menu ? state.Menu->Find(caption) : nullptr;
        if (item == nullptr)
            return false;
        ticked = item->Checked;
        // Without an open file the caller's default stays in value, and the result is still true
        // because the menu has the item.
        if (state.File)
            value = state.File->ReadString("settings", caption, value);
        return true;
    } catch (...) {
        value.clear();
        return false;
    }
}

void SetPreference(const std::string& caption, bool ticked, const std::string& value) {
    TPreferencesState& state = State();
    if (state.Menu == nullptr)
        throw Exception("There is no preferences menu");
    if (TPreferenceItem* item = state.Menu->Find(caption))
        item->Checked = ticked;
    else
        state.Menu->Items.push_back({caption, ticked, true});
    // The tick is kept in the menu only.
    try {
        if (state.File) {
            state.File->WriteString("settings", caption, value);
            state.File->UpdateFile();
        }
    } catch (...) {
    }
}

bool IsUsageDataAllowed() {
    TPreferencesMenu* menu = State().Menu;
    const TPreferenceItem* item = menu ? menu->Find(UsageDataPreference) : nullptr;
    return item != nullptr && item->Checked;
}

void WriteDataCollectChoice(bool allowed) {
    const std::string file = GetGlobalPrivateFile(DataCollectPrefsFileName, false);
    if (file.empty())
        throw Exception("Unable to write file " + std::string(DataCollectPrefsFileName));
    WriteFileReplacing(file, allowed ? "allowed\n" : "disallowed\n");
}

bool IsDataCollectChoiceMade() {
    try {
        const std::string file = GetGlobalPrivateFile(DataCollectPrefsFileName, false);
        if (file.empty())
            return true; // no folder to ask about
        if (!FileExists(file)) {
            // The placeholder is neither of the two accepted answers, so later calls also return
            // false until a choice is written.
            WriteFileReplacing(file, "not specified\n");
            return false;
        }
        const std::string text = ReadFileAsString(file);
        // Only the first line counts. Without a line break find returns npos, and substr then
        // takes the whole text.
        const std::string first = Trim(text.substr(0, text.find('\n')));
        return first == "allowed" || first == "disallowed";
    } catch (...) {
        return false;
    }
}

void EnsureConsentFiles() {
    const auto ensure = [](const char* name, const std::string& text) {
        const std::string file = GetGlobalPrivateFile(name, false);
        // An existing file is left alone, so a choice already recorded is not replaced by the
        // menu's tick.
        if (!file.empty() && !FileExists(file))
            WriteFileReplacing(file, text + "\n");
    };
    ensure(DataCollectPrefsFileName, IsUsageDataAllowed() ? "allowed" : "disallowed");
    ensure("lastDataUpload.txt", NowText());
    // The installation identifier's file, created with a new GUID when missing.
    GetInstallationGuid();
}

void StartConsentReporter() {
    const std::string file = GetGlobalPrivateFile("prefsSaved.txt", false);
    if (file.empty() || FileExists(file))
        return;
    TOptedInOrOutReporter reporter;
    reporter.Execute();
}

} // namespace zelk
