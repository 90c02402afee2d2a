// A main window created under a temporary home and configuration folder, with
// the built-in files registered and message boxes answered by a script.
#pragma once

#include <filesystem>
#include <memory>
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
    }

    void TearDown() override {
        Form.reset();
        std::filesystem::current_path(SavedCurrentFolder);
        PrivateFolderTest::TearDown();
    }

    TZelkForm& CreateForm() {
        Form = std::make_unique<TZelkForm>();
        return *Form;
    }

    // Selects a data-type item as the user does, by clicking it.
    void ChooseDataType(int item) { Form->RadioGroup1Items()->button(item)->click(); }

    std::string PrototyperFile(const std::string& name) const {
        return VersionedFolder() + "Private/prototyper/" + name;
    }

    TRecordingUI UI;
    std::unique_ptr<TZelkForm> Form;
    std::filesystem::path SavedCurrentFolder;
};

} // namespace zelk
