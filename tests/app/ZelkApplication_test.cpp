#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <string>

#include "app/ZelkApplication.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// An object whose event handler raises for its first event only.
class TThrowingObject : public QObject {
public:
    int Handled = 0;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++Handled;
        if (Handled == 1)
            throw Exception("The handler failed.");
        return true;
    }
};

TEST(ZelkApplication, AnExceptionInAnEventHandlerIsShownAndTheLoopGoesOn) {
    TRecordingUI ui;
    TThrowingObject object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(object.Handled, 2);
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_NE(ui.Dialogs[0].Text.find("The handler failed."), std::string::npos);
}

TEST(ZelkApplication, AGuardedSlotShowsItsExceptionInsteadOfRaising) {
    TRecordingUI ui;
    EXPECT_NO_THROW(RunGuarded([] { throw std::runtime_error("disk full"); }));
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_NE(ui.Dialogs[0].Text.find("disk full"), std::string::npos);
}

TEST(ZelkApplication, TheApplicationTitleIsTheProgramName) {
    EXPECT_EQ(QCoreApplication::applicationName(), "zelk-proto");
}

// The built-in files, by resource name and kind. The Windows archiver
// ("7za", "EXE") is not carried on Linux.
struct TBuiltIn {
    const char* Name;
    const char* Kind;
};
constexpr TBuiltIn builtInFiles[] = {
    {"cnuc", "ZLK"},
    {"nuc", "ZLK"},
    {"prot", "ZLK"},
    {"dist", "ZLK"},
    {"zas", "ICO"},
    {"zlk", "ICO"},
    {"zts", "ICO"},
    {"ZelkDataCollectPrefs", "TXT"},
    {"optedIn", "TXT"},
    {"optedOut", "TXT"},
    {"ignore_updates", "INI"},
    {"MCodetables", "INI"},
    {"ZELK50State", "INI"},
    {"MKeywords", "INI"},
    {"MLink", "INI"},
    {"MTemplateConstants", "INI"},
    {"MUserLink", "INI"},
    {"Settings", "INI"},
    {"PrototyperSettings", "INI"},
    {"muscle_dna", "JSON"},
    {"muscle_codons", "JSON"},
    {"muscle_amino", "JSON"},
    {"clustal_dna", "JSON"},
    {"clustal_codons", "JSON"},
    {"clustal_amino", "JSON"},
};

TEST(BuiltInFiles, EveryRecordIsRegisteredUnderItsNameAndKind) {
    RegisterBuiltInFiles();
    for (const TBuiltIn& file : builtInFiles) {
        const auto bytes = FindBuiltInFile(file.Name, file.Kind);
        ASSERT_TRUE(bytes.has_value()) << file.Name << "." << file.Kind;
        EXPECT_FALSE(bytes->empty()) << file.Name;
    }
    EXPECT_FALSE(FindBuiltInFile("nuc", "ZAS").has_value());
}

// Texts the defaults must hold exactly (CR LF line ends).
struct TExactText {
    const char* Name;
    const char* Kind;
    const char* Text;
};
constexpr TExactText exactTexts[] = {
    {"ZelkDataCollectPrefs", "TXT", "allowed\r\n"},
    {"optedIn", "TXT", "ok to collect anonymous usage data\r\n"},
    {"optedOut", "TXT", "not ok to collect anonymous usage data\r\n"},
    {"ignore_updates", "INI",
     "[settings]\r\nignore_all_updates=0  ; Change the 0 to a 1 to ignore all updates.\r\n"},
    {"PrototyperSettings", "INI",
     "[settings]\r\nAllow ZELK-PROTO to collect anonymous usage data.=-1\r\n"
     "[checked]\r\nAllow ZELK-PROTO to collect anonymous usage data.=0\r\n"},
};

TEST(BuiltInFiles, TheDefaultTextsAreExact) {
    RegisterBuiltInFiles();
    for (const TExactText& file : exactTexts)
        EXPECT_EQ(FindBuiltInFile(file.Name, file.Kind).value_or(""), file.Text) << file.Name;
}

TEST(BuiltInFiles, ThePreferencesHoldTheFiveCaptionsInBothSections) {
    RegisterBuiltInFiles();
    const std::string settings(FindBuiltInFile("Settings", "INI").value_or(""));
    const std::string keys = "Main Form: Don't ask for confirmation that I want to exit.=0\r\n"
                             "Main Form: Remember to reuse currently active data.=0\r\n"
                             "Alignment Explorer: Do not prompt to use currently selected genetic "
                             "code.=0\r\n"
                             "Text Editor: Do not display a warning when closing the text editor "
                             "with open files.=0\r\n"
                             "Global: Allow ZELK to collect anonymous usage data.=0\r\n";
    EXPECT_EQ(settings, "[settings]\r\n" + keys + "[checked]\r\n" + keys);
}

} // namespace

} // namespace zelk
