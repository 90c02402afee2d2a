// The aligner options road from the main window's alignment menu, on the
// real widgets: the dialog shows the option set of the aligner and data kind,
// an option is changed in its cell editor, and Save Settings writes the
// analysis-options file chosen in the save dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppOptionsDlg.h"
#include "app/MApplinkOptionsManager.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "tests/app/MainFormFixture.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

using TStep = std::function<void(TAppOptions&)>;

class AlignerOptionsTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Out = fs::path(Root) / "out";
        fs::create_directories(Out);
    }

    TAppOptions& Dialog() { return Form->ApplinkOptionsManager().OptionsForm(); }

    // Runs the steps, one per showing of the options dialog, while the menu
    // item's command runs; a dialog still open afterwards is closed with -1.
    void RunItem(const char* item, std::vector<TStep> steps) {
        TAppOptions& dialog = Dialog();
        const int run = ++Run;
        auto queue = std::make_shared<std::vector<TStep>>(std::move(steps));
        auto next = std::make_shared<std::function<void(std::size_t)>>();
        *next = [this, &dialog, queue, run, weak = std::weak_ptr(next)](std::size_t i) {
            QTimer::singleShot(10, &dialog, [this, &dialog, queue, run, weak, i] {
                const auto again = weak.lock();
                if (run != Run || !again)
                    return; // a timer of an earlier run
                if (!dialog.isVisible()) {
                    if (i < queue->size() && Waits++ < 500)
                        (*again)(i);
                    return;
                }
                if (i >= queue->size()) {
                    dialog.done(-1);
                    return;
                }
                (*queue)[i](dialog);
                (*again)(i + 1);
            });
        };
        Waits = 0;
        (*next)(0);
        Form->Action(item)->trigger();
        ++Run;
    }

    template <class T> static T* Child(TAppOptions& d, const char* name) {
        return d.findChild<T*>(name);
    }
    static int RowOf(TAppOptions& d, const std::string& name) {
        const auto& rows = d.Settings();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->Name() == name)
                return static_cast<int>(i) + 1;
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    // Opens the cell editor of a row as a click on its setting cell does.
    static void Select(TAppOptions& d, const std::string& name) {
        Child<QTableWidget>(d, "OptionsGrid")->setCurrentCell(RowOf(d, name), 1);
    }
    static void Choose(TAppOptions& d, const std::string& name, int item) {
        Select(d, name);
        auto* combo = Child<QComboBox>(d, "FPicklistComboBx");
        ASSERT_TRUE(combo->isVisible());
        combo->setCurrentIndex(item);
        emit combo->activated(item);
    }
    static void SetInteger(TAppOptions& d, const std::string& name, int value) {
        Select(d, name);
        auto* spin = Child<QSpinBox>(d, "IntegerSpinEdit");
        ASSERT_TRUE(spin->isVisible());
        spin->setValue(value); // taken when the dialog closes
    }
    static void SetFloat(TAppOptions& d, const std::string& name, double value) {
        Select(d, name);
        auto* spin = Child<QDoubleSpinBox>(d, "FloatSpinEdit");
        ASSERT_TRUE(spin->isVisible());
        spin->setValue(value);
    }
    static void Click(TAppOptions& d, const char* button) {
        Child<QPushButton>(d, button)->click();
    }
    static std::string ValueOf(TAppOptions& d, const std::string& name) {
        return d.GetSetting(name)->GetValueText();
    }

    std::string Golden(const std::string& name) const {
        return ReadFile(fs::path(ZELK_TEST_DATA_DIR) / "options" / "aligner" / name);
    }
    std::string JsonFile(const std::string& name) const {
        return VersionedFolder() + "Private/json/" + name;
    }

    fs::path Out;
    int Waits = 0;
    int Run = 0;
};

struct TRoadCase {
    const char* Item;
    int DataTypeItem;
    const char* FileName;
    std::size_t Rows;
    std::function<void(TAppOptions&)> Change;
};

} // namespace

TEST_F(AlignerOptionsTest, EachAlignerAndDataKindSavesItsOptionsFile) {
    const TRoadCase cases[] = {
        {"MuscleNucAlignmentMenuItem", 0, "muscle_align_nucleotide.zao", 10,
         [](TAppOptions& d) { SetInteger(d, "Max Iterations", 8); }},
        {"MuscleCodonAlignmentMenuItem", 1, "muscle_align_coding.zao", 12,
         [](TAppOptions& d) { Choose(d, "Genetic Code", 1); }},
        {"MuscleProteinAlignmentMenuItem", 2, "muscle_align_protein.zao", 11,
         [](TAppOptions& d) { SetFloat(d, "Gap Open", -2.5); }},
        {"ClustalNucAlignmentMenuItem", 0, "clustal_align_nucleotide.zao", 12,
         [](TAppOptions& d) { Choose(d, "UseNegativeMatrix", 1); }},
        {"ClustalCodonAlignmentMenuItem", 1, "clustal_align_coding.zao", 16,
         [](TAppOptions& d) { SetInteger(d, "GapSeperationDistance", 6); }},
        {"ClustalProteinAlignmentMenuItem", 2, "clustal_align_protein.zao", 15,
         [](TAppOptions& d) { Choose(d, "ProteinWeightMatrix", 2); }},
    };
    CreateForm();
    for (const TRoadCase& c : cases) {
        SCOPED_TRACE(c.Item);
        ChooseDataType(c.DataTypeItem);
        ASSERT_TRUE(Form->Action(c.Item)->isEnabled());
        const fs::path target = Out / c.FileName;
        UI.SaveDialogs.clear();
        UI.SaveAnswers.push_back(target.string());
        std::size_t rows = 0;
        bool shown = false;
        RunItem(c.Item, {[&](TAppOptions& d) {
                    shown = d.isVisible();
                    rows = d.Settings().size();
                    c.Change(d);
                    Click(d, "SaveSettingsBtn");
                }});
        EXPECT_TRUE(shown);
        EXPECT_EQ(rows, c.Rows);
        ASSERT_EQ(UI.SaveDialogs.size(), 1u);
        EXPECT_EQ(UI.SaveDialogs[0].ProposedName, c.FileName);
        EXPECT_EQ(UI.SaveDialogs[0].Filter, "ZELK Analysis Options file|*.zao");
        EXPECT_EQ(ReadFile(target), Golden(c.FileName));
        EXPECT_TRUE(UI.Dialogs.empty());
    }
}

// Each ClustalW dialog shows the pairwise, multiple-alignment and global
// headings under their own names, so the two sets of gap penalties can be
// told apart.
TEST_F(AlignerOptionsTest, TheClustalDialogsNameTheirThreeHeadings) {
    CreateForm();
    const std::pair<const char*, int> items[] = {{"ClustalNucAlignmentMenuItem", 0},
                                                 {"ClustalCodonAlignmentMenuItem", 1},
                                                 {"ClustalProteinAlignmentMenuItem", 2}};
    for (const auto& [item, dataType] : items) {
        SCOPED_TRACE(item);
        ChooseDataType(dataType);
        std::vector<std::string> shown;
        RunItem(item, {[&](TAppOptions& d) {
                    auto* grid = Child<QTableWidget>(d, "OptionsGrid");
                    for (const char* heading :
                         {"Pairwise Alignment", "Multiple Alignment", "Global Options"})
                        shown.push_back(
                            grid->item(RowOf(d, heading), 0)->text().trimmed().toStdString());
                    Click(d, "CancelBtn");
                }});
        EXPECT_EQ(shown, (std::vector<std::string>{"Pairwise Alignment", "Multiple Alignment",
                                                   "Global Options"}));
    }
}

// Each aligner's defaults for a data kind, written as its options text: the
// saved files of the road above, but for the rows the road changed there.
TEST_F(AlignerOptionsTest, EachAlignersDefaultsGiveItsOptionsText) {
    const struct {
        bool Muscle;
        TSnTokenCode Kind;
        const char* FileName;
        std::vector<std::string> Changed; // rows the road's file holds other values of
    } cases[] = {
        {true, snNucleotide, "muscle_align_nucleotide.zao", {"Max Iterations"}},
        {true, snCoding, "muscle_align_coding.zao", {"Genetic Code", "GeneticCodeTable"}},
        {true, snProtein, "muscle_align_protein.zao", {"Gap Open"}},
        {false, snNucleotide, "clustal_align_nucleotide.zao", {"UseNegativeMatrix"}},
        {false, snCoding, "clustal_align_coding.zao", {"GapSeperationDistance"}},
        {false, snProtein, "clustal_align_protein.zao", {"ProteinWeightMatrix"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FileName);
        TApplinkOptionsManager manager;
        std::vector<std::string> lines;
        if (c.Muscle) {
            manager.RestoreMuscleDefaults(c.Kind);
            manager.BuildMuscleOptionsText(lines);
        } else {
            manager.RestoreClustalDefaults(c.Kind);
            manager.BuildClustalOptionsText(lines);
        }
        std::vector<std::string> golden;
        std::istringstream in(Golden(c.FileName));
        for (std::string line; std::getline(in, line);)
            golden.push_back(line);
        ASSERT_EQ(lines.size(), golden.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string name = Trim(golden[i].substr(0, golden[i].find('=')));
            if (std::find(c.Changed.begin(), c.Changed.end(), name) != c.Changed.end()) {
                ++changed;
                EXPECT_EQ(lines[i].substr(0, lines[i].find('=')),
                          golden[i].substr(0, golden[i].find('=')));
                EXPECT_NE(lines[i], golden[i]);
            } else {
                EXPECT_EQ(lines[i], golden[i]);
            }
        }
        EXPECT_EQ(changed, c.Changed.size());
    }
}

// A manager not yet asked for a data kind has no option set to show.
TEST_F(AlignerOptionsTest, WithoutADataKindNoOptionSetIsShown) {
    TApplinkOptionsManager manager;
    const struct {
        std::function<void()> Call;
        const char* Prefix;
    } cases[] = {
        {[&] { manager.ShowMuscleOptions(); }, "Missing configuration file needed for MUSCLE: "},
        {[&] { manager.ShowClustalOptions(); }, "Missing configuration file needed for Clustal: "},
        {[&] { manager.SetupMuscleOptions(); }, "Missing configuration file needed for MUSCLE: "},
        {[&] { manager.SetupClustalOptions(); }, "Missing configuration file needed for Clustal: "},
        {[&] { manager.RestoreMuscleDefaults(snNoToken); },
         "Missing configuration file needed for MUSCLE: "},
        {[&] { manager.RestoreClustalDefaults(snNoToken); },
         "Missing configuration file needed for Clustal: "},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << "no error: " << c.Prefix;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().rfind(c.Prefix, 0), 0u) << e.Message();
        }
    }
    EXPECT_EQ(manager.DataType(), snNoToken);
}

TEST_F(AlignerOptionsTest, ResetDefaultsReloadsTheBuiltInSetAndShowsTheDialogAgain) {
    CreateForm();
    // A saved copy with 20 iterations is shown first.
    std::string saved = ReadFile(fs::path(ZELK_RESOURCES_DIR) / "Private/json/muscle_dna.json");
    const std::string from = "\"FValue\": 16";
    ASSERT_NE(saved.find(from), std::string::npos);
    saved.replace(saved.find(from), from.size(), "\"FValue\": 20");
    fs::create_directories(JsonFile(""));
    WriteFile(JsonFile("muscle_dna_saved.json"), saved);

    std::vector<std::string> values;
    const fs::path target = Out / "m.zao";
    UI.SaveAnswers.push_back(target.string());
    RunItem("MuscleNucAlignmentMenuItem", {[&](TAppOptions& d) {
                                               values.push_back(ValueOf(d, "Max Iterations"));
                                               SetInteger(d, "Max Iterations", 3);
                                               Click(d, "RestoreDefaultsBtn");
                                           },
                                           [&](TAppOptions& d) {
                                               values.push_back(ValueOf(d, "Max Iterations"));
                                               Click(d, "SaveSettingsBtn");
                                           }});
    EXPECT_EQ(values, (std::vector<std::string>{"20", "16"}));
    EXPECT_NE(ReadFile(target).find("Max Iterations                    = 16 "), std::string::npos);
    // The saved copy is the user's: the dialog never writes it.
    EXPECT_EQ(ReadFile(JsonFile("muscle_dna_saved.json")), saved);
}

TEST_F(AlignerOptionsTest, ASavedCopyIsUsedOnTheNextOpening) {
    CreateForm();
    ChooseDataType(2);
    std::string saved = ReadFile(fs::path(ZELK_RESOURCES_DIR) / "Private/json/clustal_amino.json");
    const std::string from = "\"FItemIndex\": 0";
    saved.replace(saved.find(from), from.size(), "\"FItemIndex\": 3"); // Protein Weight Matrix
    const std::string value = "\"FValue\": \"BLOSUM\"";
    saved.replace(saved.find(value), value.size(), "\"FValue\": \"Identity\"");
    std::string shown;
    RunItem("ClustalProteinAlignmentMenuItem", {[&](TAppOptions& d) {
                shown = ValueOf(d, "ProteinWeightMatrix");
                Click(d, "CancelBtn");
            }});
    EXPECT_EQ(shown, "BLOSUM");
    WriteFile(JsonFile("clustal_amino_saved.json"), saved);
    RunItem("ClustalProteinAlignmentMenuItem", {[&](TAppOptions& d) {
                shown = ValueOf(d, "ProteinWeightMatrix");
                Click(d, "CancelBtn");
            }});
    EXPECT_EQ(shown, "Identity");
    // Cancelling writes nothing and asks for no file.
    EXPECT_TRUE(UI.SaveDialogs.empty());
    EXPECT_TRUE(fs::is_empty(Out));
}

TEST_F(AlignerOptionsTest, ADamagedSavedCopyIsReportedAndTheBuiltInSetShown) {
    CreateForm();
    fs::create_directories(JsonFile(""));
    const std::string damaged[] = {
        "{\"Count\": 4000000000, \"FSettings-0\": {}}",
        "{\"Count\": 3, \"FSettings-0\": ",
        "[1, 2]",
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        WriteFile(JsonFile("muscle_dna_saved.json"), text);
        UI.Dialogs.clear();
        std::size_t rows = 0;
        RunItem("MuscleNucAlignmentMenuItem", {[&](TAppOptions& d) {
                    rows = d.Settings().size();
                    Click(d, "CancelBtn");
                }});
        EXPECT_EQ(rows, 10u);
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Text.rfind(
                      "Oh no! Loading settings from JSON failed with the following message: ", 0),
                  0u)
            << UI.Dialogs[0].Text;
    }
}

// A saved copy with a row out of its bounds is refused naming the row and
// the file, and the built-in set is shown: the value never reaches the
// options file.
TEST_F(AlignerOptionsTest, ASavedCopyWithARowOutOfItsBoundsIsRefusedNamingTheRow) {
    CreateForm();
    fs::create_directories(JsonFile(""));
    std::string saved = ReadFile(fs::path(ZELK_RESOURCES_DIR) / "Private/json/muscle_dna.json");
    const std::string from = "\"FValue\": -1.00000000000000E+000";
    ASSERT_NE(saved.find(from), std::string::npos);
    saved.replace(saved.find(from), from.size(), "\"FValue\": 1e308");
    WriteFile(JsonFile("muscle_dna_saved.json"), saved);
    std::string shown;
    RunItem("MuscleNucAlignmentMenuItem", {[&](TAppOptions& d) {
                shown = ValueOf(d, "Gap Open");
                Click(d, "CancelBtn");
            }});
    EXPECT_EQ(shown, "-1.00");
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "Oh no! Loading settings from JSON failed with the following message: FSettings-1 "
              "(\"Gap Open\"): its value 1e+308 is above its maximum 0.0 (in the set of aligner "
              "options \"" +
                  JsonFile("muscle_dna_saved.json") + "\")");
}

// The private copy of the built-in set is the program's: one that cannot be
// read is told once and written anew, and the set is shown.
TEST_F(AlignerOptionsTest, ADamagedBuiltInCopyIsToldOnceAndWrittenAnew) {
    CreateForm();
    std::size_t rows = 0;
    auto cancel = [&](TAppOptions& d) {
        rows = d.Settings().size();
        Click(d, "CancelBtn");
    };
    RunItem("MuscleNucAlignmentMenuItem", {cancel});
    const std::string copy = JsonFile("muscle_dna.json");
    const std::string builtIn = ReadFile(copy);
    fs::remove(copy);
    ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0);
    UI.Dialogs.clear();
    rows = 0;
    RunItem("MuscleNucAlignmentMenuItem", {cancel});
    EXPECT_EQ(rows, 10u);
    EXPECT_EQ(ReadFile(copy), builtIn);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Kind, mtWarning);
    EXPECT_EQ(
        UI.Dialogs[0].Text,
        "\"" + copy +
            "\" is not a regular file (it is a pipe, socket or device) and cannot be opened "
            "as a set of aligner options. ZELK has written the file anew from its built-in copy.");
}

TEST_F(AlignerOptionsTest, AMissingBuiltInSetIsExtractedAgain) {
    CreateForm();
    ChooseDataType(1);
    std::size_t rows = 0;
    auto cancel = [&](TAppOptions& d) {
        rows = d.Settings().size();
        Click(d, "CancelBtn");
    };
    RunItem("MuscleCodonAlignmentMenuItem", {cancel});
    ASSERT_TRUE(fs::exists(JsonFile("muscle_codons.json")));
    fs::remove(JsonFile("muscle_codons.json"));
    rows = 0;
    RunItem("MuscleCodonAlignmentMenuItem", {cancel});
    EXPECT_EQ(rows, 12u);
    EXPECT_TRUE(fs::exists(JsonFile("muscle_codons.json")));
}

TEST_F(AlignerOptionsTest, AnExistingFileIsReplacedOnlyAfterOK) {
    CreateForm();
    const fs::path target = Out / "muscle_align_nucleotide.zao";
    WriteFile(target, "old");
    auto save = [](TAppOptions& d) { Click(d, "SaveSettingsBtn"); };

    UI.SaveAnswers.push_back(target.string());
    UI.Answers.push_back(mrCancel);
    RunItem("MuscleNucAlignmentMenuItem", {save});
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Caption, "The specified file already exists.");
    EXPECT_EQ(UI.Dialogs[0].Text, "Are you sure you want to overwrite it?");
    EXPECT_EQ(UI.Dialogs[0].Buttons, mbOK | mbCancel);
    EXPECT_EQ(ReadFile(target), "old");

    UI.SaveAnswers.push_back(target.string());
    UI.Answers.push_back(mrOK);
    RunItem("MuscleNucAlignmentMenuItem", {save});
    EXPECT_NE(ReadFile(target), "old");
    EXPECT_EQ(ReadFile(target).rfind("; Please do not edit", 0), 0u);
}

TEST_F(AlignerOptionsTest, AMuscleSaveMovesTheCurrentFolderAndAClustalSaveDoesNot) {
    CreateForm();
    auto save = [](TAppOptions& d) { Click(d, "SaveSettingsBtn"); };
    fs::create_directories(Out / "a");
    fs::create_directories(Out / "b");
    const fs::path before = fs::current_path();
    UI.SaveAnswers.push_back((Out / "a" / "c.zao").string());
    RunItem("ClustalNucAlignmentMenuItem", {save});
    EXPECT_TRUE(fs::exists(Out / "a" / "c.zao"));
    EXPECT_EQ(fs::current_path(), before);
    // A name without the extension gets it.
    UI.SaveAnswers.push_back((Out / "b" / "m").string());
    RunItem("MuscleNucAlignmentMenuItem", {save});
    EXPECT_TRUE(fs::exists(Out / "b" / "m.zao"));
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(Out / "b"));
}

// A MUSCLE save that fails in /proc makes it the current folder; the next
// save dialog opens in the folder of the last file written instead, where
// files can be made (a dialog listing /proc would read /proc/kmsg).
TEST_F(AlignerOptionsTest, AfterAFailedSaveTheDialogOpensWhereFilesCanBeMade) {
    if (!fs::is_directory("/proc"))
        GTEST_SKIP() << "no /proc here";
    CreateForm();
    auto save = [](TAppOptions& d) { Click(d, "SaveSettingsBtn"); };
    UI.SaveAnswers.push_back((Out / "first.zao").string());
    RunItem("MuscleNucAlignmentMenuItem", {save});
    ASSERT_TRUE(fs::exists(Out / "first.zao"));
    UI.SaveAnswers.push_back("/proc/x.zao");
    RunItem("MuscleNucAlignmentMenuItem", {save});
    ASSERT_EQ(fs::current_path(), "/proc");
    ASSERT_EQ(UI.Dialogs.size(), 1u); // the failure is told
    UI.SaveDialogs.clear();
    UI.SaveAnswers.push_back(std::nullopt);
    RunItem("ClustalNucAlignmentMenuItem", {save});
    ASSERT_EQ(UI.SaveDialogs.size(), 1u);
    EXPECT_EQ(UI.SaveDialogs[0].InitialDir, Out.string());
}

TEST_F(AlignerOptionsTest, ReturnInACellEditorKeepsTheDialogOpen) {
    CreateForm();
    bool stillOpen = false;
    RunItem("MuscleNucAlignmentMenuItem", {[&](TAppOptions& d) {
                SetInteger(d, "Max Iterations", 5);
                auto* spin = Child<QSpinBox>(d, "IntegerSpinEdit");
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(spin, &press);
                stillOpen = d.isVisible();
                Click(d, "CancelBtn");
            }});
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(UI.SaveDialogs.empty());
}

} // namespace zelk
