// A fixture that points the configuration folder and the executable's folder
// at a fresh temporary folder, with the built-in files registered.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/ZelkVerConsts.h"

namespace zelk {

class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Root = tmpl + "/";
        Save("HOME", SavedHome);
        Save("XDG_CONFIG_HOME", SavedXdg);
        ::setenv("HOME", (Root + "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Root + "config").c_str(), 1);
        std::filesystem::create_directories(Root + "exe");
        SetExecutableDirOverride(Root + "exe");
        RegisterBuiltInResources();
    }

    void TearDown() override {
        SetExecutableDirOverride("");
        Restore("HOME", SavedHome);
        Restore("XDG_CONFIG_HOME", SavedXdg);
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }

    // The versioned private folder under the temporary configuration home.
    std::string VersionedFolder() const { return Root + "config/zelk-proto/ZELK7_7170412-x86_64/"; }

public:
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void WriteAll(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

protected:
    // A regular file in the way of a folder: nothing can be created below it.
    void BlockConfigFolder() const {
        std::filesystem::create_directories(Root + "blocked");
        WriteAll(Root + "blocked/file", "x");
        ::setenv("XDG_CONFIG_HOME", (Root + "blocked/file/config").c_str(), 1);
    }

    std::string Root;

private:
    static void Save(const char* name, std::optional<std::string>& saved) {
        if (const char* v = std::getenv(name))
            saved = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& saved) {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> SavedHome, SavedXdg;
};

} // namespace zelk
