// Opening data files under test: a fresh private folder, a scripted UI, a
// stored main-window state and a window factory that records what it is
// asked for and answers the modal dialogs from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "../core/PrivateFolderFixture.h"
#include "MDataWindows.h"
#include "MInputDataOptionsDlg.h"
#include "MSelectGeneticCodeDlg.h"
#include "MainWindowState.h"
#include "RecordingUI.h"

class TRecordingWindowFactory final : public THeadlessDataWindowFactory {
public:
    struct TEditorCall {
        std::string FileName;
        std::int32_t Line, Column;
    };
    std::vector<TEditorCall> EditorCalls;
    int DataTypeQuestions = 0;
    int GeneticCodeDialogs = 0;
    // The data-type question: answered OK with these values unless Cancel.
    TModalResult DataTypeAnswer = mrCancel;
    TSnTokenCode AnsweredType = snNucleotide;
    // The genetic-code dialog: the result and the index chosen on OK.
    TModalResult GeneticCodeAnswer = mrCancel;
    std::int32_t GeneticCodeIndex = 0;

    TRecordingWindowFactory() { InstallDataWindowFactory(this); }
    ~TRecordingWindowFactory() override { InstallDataWindowFactory(nullptr); }

    void OpenFileInEditorAt(const std::string& fileName, std::int32_t line,
                            std::int32_t column) override {
        EditorCalls.push_back({fileName, line, column});
    }
    TModalResult ShowInputDataOptionsDlg(TInputDataOptionsDlg& dlg) override {
        ++DataTypeQuestions;
        if (DataTypeAnswer == mrOK)
            dlg.SetAnswers(AnsweredType, '?', '.', '-');
        return DataTypeAnswer;
    }
    TModalResult ShowSelectGeneticCodeDlg(TSelectGeneticCodeDlg& dlg) override {
        ++GeneticCodeDialogs;
        if (GeneticCodeAnswer == mrOK)
            dlg.SetCodeSelection(GeneticCodeIndex);
        return GeneticCodeAnswer;
    }
};

class OpenDataTest : public PrivateFolderTest {
protected:
    void SetUp() override {
        PrivateFolderTest::SetUp();
        InstallMainWindowState(&State);
        Data = Root + "data/";
        std::filesystem::create_directories(Data);
    }
    void TearDown() override {
        InstallMainWindowState(nullptr);
        PrivateFolderTest::TearDown();
    }

    // Writes a file in the test's data folder and gives its path.
    std::string File(const std::string& name, const std::string& text) const {
        WriteAll(Data + name, text);
        return Data + name;
    }

    // The texts of the error dialogs shown so far.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& d : UI.Dialogs)
            texts.push_back(d.Text);
        return texts;
    }

    TRecordingUI UI;
    TRecordingWindowFactory Windows;
    TStoredMainWindowState State;
    std::string Data;
};
