// A main window created under a temporary home and configuration folder, with
// the built-in files registered and message boxes answered by a script. The
// window is installed as the main-window state before its creation step runs,
// as the program's start-up does.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>

#include "app/ZelkForm.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

class MainFormTest : public PrivateFolderTest {
protected:
    void SetUp() override {
        PrivateFolderTest::SetUp();
        SavedCurrentFolder = std::filesystem::current_path();
        std::filesystem::create_directories(Root + "home");
        // No test asks the real update service: the window's check, once its
        // timer fires, finds every update ignored. The update tests write
        // their own settings and point the window at a loopback server.
        std::filesystem::create_directories(VersionedFolder() + "Private/Ini");
        WriteAll(VersionedFolder() + "Private/Ini/ignore_updates.ini",
                 "[settings]\r\nignore_all_updates=1\r\n");
    }

    void TearDown() override {
        FormInstalled.reset();
        Form.reset();
        std::filesystem::current_path(SavedCurrentFolder);
        PrivateFolderTest::TearDown();
    }

    TZelkForm& CreateForm() {
        FormInstalled.reset();
        Form = std::make_unique<TZelkForm>();
        FormInstalled.emplace(MainWindowStatePort(), *Form);
        Form->FormCreate();
        return *Form;
    }

    // Selects a data-type item as the user does, by clicking it.
    void ChooseDataType(int item) { Form->RadioGroup1Items()->button(item)->click(); }

    std::string PrototyperFile(const std::string& name) const {
        return VersionedFolder() + "Private/prototyper/" + name;
    }

    TRecordingUI UI;
    std::unique_ptr<TZelkForm> Form;
    std::optional<TPort<IMainWindowState>::TScoped> FormInstalled;
    std::filesystem::path SavedCurrentFolder;
};

} // namespace zelk
