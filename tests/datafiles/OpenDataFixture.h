// Opening data files under test: a fresh private folder, a scripted UI, a
// stored main-window state and a window factory that records what it is
// asked for and answers the modal dialogs from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/MDataWindows.h"
#include "core/MInputDataOptionsDlg.h"
#include "core/MSelectGeneticCodeDlg.h"
#include "core/MainWindowState.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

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

private:
    TPort<IDataWindowFactory>::TScoped FInstalled{DataWindowFactoryPort(), *this};
};

// The stored main-window state that also records what it was told was loaded.
class TRecordingMainWindowState final : public IMainWindowState {
public:
    std::vector<std::string> Told; // "file|title|description|kind"

    bool MultithreadedMLIsRunning() const override { return S.MultithreadedMLIsRunning(); }
    void SetMultithreadedMLIsRunning(bool v) override { S.SetMultithreadedMLIsRunning(v); }
    std::int32_t NumSingleThreadedMLAnalyses() const override {
        return S.NumSingleThreadedMLAnalyses();
    }
    void SetNumSingleThreadedMLAnalyses(std::int32_t v) override {
        S.SetNumSingleThreadedMLAnalyses(v);
    }
    std::string CodeTableName() const override { return S.CodeTableName(); }
    TSnTokenCode DataType() const override { return S.DataType(); }
    void SetDataType(TSnTokenCode v) override { S.SetDataType(v); }
    bool CodingFlag() const override { return S.CodingFlag(); }
    void SetCodingFlag(bool v) override { S.SetCodingFlag(v); }
    std::string DataFileName() const override { return S.DataFileName(); }
    void SetDataFileName(const std::string& name) override { S.SetDataFileName(name); }
    std::string DataTitle() const override { return {}; }
    std::string DataDescription() const override { return {}; }
    void UpdateActiveDataInfo(const std::string& file, const std::string& title,
                              const std::string& description, TSnTokenCode kind) override {
        Told.push_back(file + "|" + title + "|" + description + "|" + EnumToName(kind));
    }
    bool HasSequenceData() const override { return S.HasSequenceData(); }
    bool HasDistanceData() const override { return S.HasDistanceData(); }
    bool IsNucleotideData() const override { return S.IsNucleotideData(); }
    bool IsAminoAcidData() const override { return S.IsAminoAcidData(); }
    bool IsCodingData() const override { return S.IsCodingData(); }

private:
    TStoredMainWindowState S;
};

class OpenDataTest : public PrivateFolderTest {
protected:
    void SetUp() override {
        PrivateFolderTest::SetUp();
        Data = Root + "data/";
        std::filesystem::create_directories(Data);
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
    TRecordingMainWindowState State;
    TPort<IMainWindowState>::TScoped StateInstalled{MainWindowStatePort(), State};
    std::string Data;
};

} // namespace zelk
