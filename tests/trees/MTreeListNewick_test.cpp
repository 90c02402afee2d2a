#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/BinaryStreamIO.h"
#include "core/TResidueTable.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUI.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// What a Newick text reads as: the answer to the "Semicolon Missing"
// question (when asked), whether it was asked, and the outcome.
struct TEndCase {
    const char* What;
    std::string Text;
    TModalResult Answer; // mrNone: the question must not be asked
    bool Ok;
    std::int32_t Trees;
    std::vector<std::string> Names; // of the first tree; checked when Ok
    std::string Reason;             // a part of the failure's reason
};

void PrintTo(const TEndCase& c, std::ostream* os) {
    *os << c.What;
}

class NewickTreeEnds : public ::testing::TestWithParam<TEndCase> {};

// No tree is lost while the read reports success: a last tree without its
// ";" is asked about, other trailing text is refused with where it starts,
// and quoted text is a name whatever it holds.
TEST_P(NewickTreeEnds, KeepEveryTreeOrSayWhy) {
    const TEndCase& c = GetParam();
    TRecordingUI ui;
    if (c.Answer != mrNone)
        ui.Answers.push_back(c.Answer);
    TTreeList list;
    const bool ok = list.ImportFromNewick(c.Text, nullptr, &ui);
    EXPECT_EQ(ok, c.Ok) << list.NewickError().Message();
    if (c.Answer == mrNone) {
        EXPECT_TRUE(ui.Dialogs.empty());
    } else {
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Caption, "Semicolon Missing");
    }
    EXPECT_EQ(list.NoOfTrees(), c.Trees);
    if (c.Ok)
        EXPECT_EQ(list.OTUNames, c.Names);
    else
        EXPECT_NE(list.NewickError().Message().find(c.Reason), std::string::npos)
            << list.NewickError().Message();
}

const std::string Two = "((a:1,b:2):1,c:3);((a:1,c:2):1,b:3)";
const std::vector<std::string> Abc{"a", "b", "c"};

INSTANTIATE_TEST_SUITE_P(
    Cases, NewickTreeEnds,
    ::testing::Values(TEndCase{"unterminated last tree, read on", Two, mrYes, true, 2, Abc, ""},
                      TEndCase{
                          "unterminated last tree, declined", Two, mrNo, false, 0, {}, "no ';'"},
                      TEndCase{"blanks and a comment after the last tree",
                               "((a,b),c);\r\n  [end] \n", mrNone, true, 1, Abc, ""},
                      TEndCase{"a word after the last tree",
                               "((a,b),c); trailing",
                               mrNone,
                               false,
                               0,
                               {},
                               "from character 12"},
                      TEndCase{"text after a comment after the last tree",
                               "((a,b),c);[c]x",
                               mrNone,
                               false,
                               0,
                               {},
                               "from character 14"},
                      TEndCase{"a ';' inside a quoted name",
                               "('a;b':0.1,c:0.2,(d:0.3,e:0.4):0.5);",
                               mrNone,
                               true,
                               1,
                               {"a;b", "c", "d", "e"},
                               ""},
                      TEndCase{"brackets inside a quoted name",
                               "('a[b]x',c,'[c]');",
                               mrNone,
                               true,
                               1,
                               {"a[b]x", "c", "[c]"},
                               ""},
                      TEndCase{"a ':' inside quoted names only",
                               "('a:1','b:2',c);",
                               mrNone,
                               true,
                               1,
                               {"a:1", "b:2", "c"},
                               ""},
                      TEndCase{"a comment beside a quoted name",
                               "('x'[note],y,z);",
                               mrNone,
                               true,
                               1,
                               {"x", "y", "z"},
                               ""},
                      TEndCase{"a control character in a quoted name",
                               "('a\x01',b,c);",
                               mrNone,
                               false,
                               0,
                               {},
                               "control character"}));

// Names holding what means something in Newick survive the writer, the
// reader and the tree session byte for byte.
TEST(NewickNames, RoundTripThroughWriterReaderAndSession) {
    const std::vector<std::string> names{"a;b", "[c]", "x]y",       "O'Neil", "d,e",
                                         "p:q", "f(g", "two words", "plain"};
    std::string text = "(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string quoted = "'";
        for (const char ch : names[i])
            quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        text += (i ? "," : "") + quoted + "':" + std::to_string(i + 1);
    }
    text += ");";
    TTreeList first;
    ASSERT_TRUE(first.ImportFromNewick(text)) << first.NewickError().Message();
    ASSERT_EQ(first.OTUNames, names);

    const std::string written = first.OutputNewickTree(0, true, false, 0);
    TTreeList again;
    ASSERT_TRUE(again.ImportFromNewick(written)) << again.NewickError().Message();
    EXPECT_EQ(again.OTUNames, names);

    std::ostringstream out;
    again.WriteToFile(out);
    std::istringstream in(out.str());
    TTreeList session;
    session.ReadFromFile(in, 606);
    EXPECT_EQ(session.OTUNames, names);
    EXPECT_EQ(session.OutputNewickTree(0, true, false, 0), written);
}

// A name in a tree session with a control character was never written: the
// session is damaged, and the list is left as it was.
TEST(NewickNames, ASessionNameWithAControlCharacterIsDamage) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick("((a,b),c);"));
    std::ostringstream out;
    list.WriteToFile(out);
    std::string bytes = out.str();
    const std::size_t at = bytes.rfind('b');
    bytes[at] = '\x1F';
    std::istringstream in(bytes);
    TTreeList target;
    target.OTUNames = {"kept"};
    EXPECT_THROW(target.ReadFromFile(in, 606), EDamagedStream);
    EXPECT_EQ(target.OTUNames, std::vector<std::string>{"kept"});
}

} // namespace
} // namespace zelk

namespace zelk {
namespace {

// ---- The Newick file road and the tree-session block over hostile input ----------

enum TTreeInput { tiFifo, tiZero, tiFolder, tiByteOrderMark, tiUtf16, tiControlName };

struct TTreeRoadCase {
    const char* What;
    TTreeInput Input;
    bool Session;        // the tree-session block (from a stream) instead of a Newick file
    std::string Message; // a part of the failure's reason; empty: read
};

void PrintTo(const TTreeRoadCase& c, std::ostream* os) {
    *os << c.What;
}

class TreeRoads : public ::testing::TestWithParam<TTreeRoadCase> {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-roads-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Root = tmpl + "/";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    std::string Root;
};

const std::string Tree = "((a:1,b:2):1,c:3);\n";

std::string SessionBytes(const std::string& newick) {
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewick(newick));
    std::ostringstream out;
    list.WriteToFile(out);
    return out.str();
}

// Each input is refused with a reason that says what is wrong, and the list
// is left as it was; a byte-order mark is read past.
TEST_P(TreeRoads, RefuseClearlyOrRead) {
    namespace fs = std::filesystem;
    const TTreeRoadCase& c = GetParam();
    TTreeList list;
    list.OTUNames = {"kept"};
    if (c.Session) {
        std::string bytes = SessionBytes(Tree);
        if (c.Input == tiByteOrderMark)
            bytes = "\xEF\xBB\xBF" + bytes;
        else if (c.Input == tiUtf16)
            bytes = std::string("\xFF\xFE", 2) + bytes;
        else
            bytes[bytes.rfind('b')] = '\x01';
        std::istringstream in(bytes);
        try {
            list.ReadFromFile(in, 606);
            FAIL() << "read";
        } catch (const EDamagedStream& e) {
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(list.OTUNames, std::vector<std::string>{"kept"});
        return;
    }
    const std::string path = Root + "trees.nwk";
    switch (c.Input) {
    case tiFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case tiZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case tiFolder:
        fs::create_directory(path);
        break;
    case tiByteOrderMark:
        WriteFile(path, "\xEF\xBB\xBF" + Tree);
        break;
    case tiUtf16:
        WriteFile(path, std::string("\xFF\xFE(\0a\0", 6));
        break;
    case tiControlName:
        WriteFile(path, "(('a\x02':1,b:2):1,c:3);");
        break;
    }
    TRecordingUI ui;
    const bool ok = list.ImportFromNewickFile(path, nullptr, &ui);
    EXPECT_TRUE(ui.Dialogs.empty());
    if (c.Message.empty()) {
        ASSERT_TRUE(ok) << list.NewickError().Message();
        EXPECT_EQ(list.OTUNames, (std::vector<std::string>{"a", "b", "c"}));
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(list.NoOfTrees(), 0);
    EXPECT_NE(list.NewickError().Message().find(c.Message), std::string::npos)
        << list.NewickError().Message();
}

const std::string NotRegular = " is not a regular file (it is a pipe, socket or device)";

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeRoads,
    ::testing::Values(
        TTreeRoadCase{"Newick, FIFO", tiFifo, false, NotRegular},
        TTreeRoadCase{"Newick, link to /dev/zero", tiZero, false, NotRegular},
        TTreeRoadCase{"Newick, folder", tiFolder, false, " is a folder, not a data file."},
        TTreeRoadCase{"Newick, byte-order mark", tiByteOrderMark, false, ""},
        TTreeRoadCase{"Newick, UTF-16", tiUtf16, false, "The file is UTF-16 text"},
        TTreeRoadCase{"Newick, control byte in a name", tiControlName, false,
                      "a quoted name holds a control character"},
        TTreeRoadCase{"tree session, byte-order mark", tiByteOrderMark, true, "damaged"},
        TTreeRoadCase{"tree session, UTF-16", tiUtf16, true, "damaged"},
        TTreeRoadCase{"tree session, control byte in a name", tiControlName, true,
                      "holds a control character"}));

} // namespace
} // namespace zelk

namespace zelk {
namespace {

// Every byte of a small tree session set to every other value: what reads
// has the same number of taxa and trees, names that differ from the
// original in at most one valid name, and trees that hold together; all else
// is refused as damage and the list is left as it was.
TEST(TreeSessionFlips, WhatReadsDiffersOnlyValidly) {
    TTreeList original;
    ASSERT_TRUE(original.ImportFromNewick("((a:1,bb:2)90:0.5,(c:3,'d e':4)80:0.25);"));
    std::ostringstream out;
    original.WriteToFile(out);
    const std::string bytes = out.str();
    int accepted = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at)
        for (int value = 0; value < 256; ++value) {
            if (static_cast<char>(value) == bytes[at])
                continue;
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(value);
            std::istringstream in(flipped);
            TTreeList list;
            list.OTUNames = {"kept"};
            try {
                list.ReadFromFile(in, 606);
            } catch (const EDamagedStream&) {
                ASSERT_EQ(list.OTUNames, std::vector<std::string>{"kept"}) << at << " " << value;
                continue;
            }
            ++accepted;
            ASSERT_EQ(list.NoOfTrees(), 1) << at << " " << value;
            ASSERT_EQ(list.OTUNames.size(), original.OTUNames.size()) << at << " " << value;
            int names = 0;
            for (std::size_t k = 0; k < list.OTUNames.size(); ++k)
                if (list.OTUNames[k] != original.OTUNames[k]) {
                    ++names;
                    EXPECT_FALSE(HasControlCharacter(list.OTUNames[k])) << at << " " << value;
                }
            EXPECT_LE(names, 1) << at << " " << value;
            EXPECT_TRUE(list.Items(0).IsWellFormed()) << at << " " << value;
        }
    EXPECT_GT(accepted, 0);
}

// The reader asks only the seam it is handed: without one the question is
// declined and nothing reaches the program's installed UI.
TEST(NewickSeam, WithoutASeamTheQuestionIsDeclinedAndNothingIsShown) {
    TRecordingUI installed; // the program's port, which the reader must not use
    TTreeList list;
    EXPECT_FALSE(list.ImportFromNewick("((a,b),c)"));
    EXPECT_NE(list.NewickError().Message().find("declined"), std::string::npos);
    std::istringstream damaged("\x05");
    EXPECT_FALSE(list.ReadSpeciesNames(damaged));
    EXPECT_TRUE(installed.Dialogs.empty());
}

} // namespace
} // namespace zelk
