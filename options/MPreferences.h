// The preferences store: Boolean preferences mirrored by a menu of tickable
// items, with their value texts in an INI file ("settings": caption = value;
// "checked": caption = Boolean). One store per program, used on the GUI
// thread. In this edition nothing attaches a menu or loads the file, so every
// preference reads as not found and usage data counts as not allowed.
// Also the consent files of the usage statistics.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zelk {

// One menu item of the store: its caption and tick (items tick themselves
// when clicked).
struct TPreferenceItem {
    std::string Caption;
    bool Checked = false;
    bool AutoCheck = true;
};

// The preferences menu the store mirrors (owned by whoever attaches it).
struct TPreferencesMenu {
    std::vector<TPreferenceItem> Items;
    TPreferenceItem* Find(const std::string& caption);
};

// The caption of the usage-data agreement.
inline constexpr const char* UsageDataPreference =
    "Global: Allow ZELK to collect anonymous usage data.";

// Attaches the menu (not owned; null detaches it).
void SetPreferencesMenu(TPreferencesMenu* menu);
// The preferences file's built-in copy in the private folder, and what the
// messages call it.
inline constexpr const char* PreferencesFileName = "Private/Ini/Settings.ini";
inline constexpr const char* PreferencesFileNoun = "preferences file";
// Opens the INI file and adds one menu item per key of "checked" (when the
// file has both sections). Needs an attached menu. A file that is no regular
// file, UTF-16 or damaged (TIniFile) is reported once and written anew from
// the built-in preferences file (TIniFile::ReadPrivate); when even that
// fails, the Exception is raised and the store is left as it was.
void LoadPreferences(const std::string& fileName);
// Frees the INI file object (its save step is empty in this edition).
void ClosePreferences();
// True when the menu has an item of that caption: ticked is its tick and
// value the "settings" value (value's text in is the default). False when
// not found or on any error (value then empty).
bool GetPreference(const std::string& caption, bool& ticked, std::string& value);
// Ticks (or adds) the item and writes the value under "settings"; a failed
// write is ignored. Raises an Exception when no menu is attached.
void SetPreference(const std::string& caption, bool ticked, const std::string& value);
// The tick of the usage-data item; False without a menu or without that item.
bool IsUsageDataAllowed();

// The consent files in the global private folder.
inline constexpr const char* DataCollectPrefsFileName = "ZelkDataCollectPrefs.txt";
void WriteDataCollectChoice(bool allowed);
bool IsDataCollectChoiceMade();
void EnsureConsentFiles();
// Runs the opted-in-or-out report once when "prefsSaved.txt" is missing.
void StartConsentReporter();

} // namespace zelk
