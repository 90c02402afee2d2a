// A fresh configuration folder (XDG_CONFIG_HOME) for the usage statistics,
// and the preferences menu that holds the user's usage-data agreement; both
// are put back, and the folder removed, when it goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/ZelkVerConsts.h"
#include "options/MPreferences.h"
#include "options/MUsageStatistics.h"

namespace zelk {

class TUsageStatisticsHome {
public:
    TUsageStatisticsHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-usage-XXXXXX").string();
        EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
        FRoot = tmpl;
        if (const char* v = std::getenv("XDG_CONFIG_HOME"))
            FSavedXdg = v;
        ::setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
    }
    ~TUsageStatisticsHome() {
        SetPreferencesMenu(nullptr);
        ClosePreferences();
        if (FSavedXdg)
            ::setenv("XDG_CONFIG_HOME", FSavedXdg->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(FRoot, ec);
    }
    TUsageStatisticsHome(const TUsageStatisticsHome&) = delete;
    TUsageStatisticsHome& operator=(const TUsageStatisticsHome&) = delete;

    // Attaches the menu with the agreement given or refused.
    void AllowUsageData(bool allowed) {
        Menu.Items = {{UsageDataPreference, allowed, true}};
        SetPreferencesMenu(&Menu);
    }
    std::string CountersFile() const {
        return GetGlobalPrivateFile(UsageStatisticsFileName(), false);
    }
    const std::filesystem::path& Root() const { return FRoot; }

    TPreferencesMenu Menu;

private:
    std::filesystem::path FRoot;
    std::optional<std::string> FSavedXdg;
};

} // namespace zelk
