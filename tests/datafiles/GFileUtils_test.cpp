/*
 * Checks the file name and folder helpers against a real folder tree. Each test gets its own
 * temporary folder, builds the files it needs there and compares names, counts and dates with what
 * it made. The tests of free names depend on order, since each file written takes a name that the
 * next call must step over.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "datafiles/GFileUtils.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

namespace fs = std::filesystem;

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "zelk-GFileUtils-XXXXXX").string();
        // mkdtemp writes the unique folder name over the X characters in name itself, so Root is
        // set only afterwards.
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        Root = name;
    }
    // remove_all deletes a symbolic link itself without following it, so the loop made by the scan
    // test does not trap it.
    void TearDown() override { fs::remove_all(Root); }
    std::string Root;
};

TEST_F(FileUtilsTest, CounterSuffixes) {
    // The two functions differ on purpose in these cases: only digits in the brackets count as a
    // counter, yet "a()" and "a(x)" lose their brackets too. Only the last group goes, so
    // "b(2)(3)" becomes "b(2)".
    const struct {
        const char* Name;
        bool Has;
        const char* Removed;
    } cases[] = {
        {"a(3)", true, "a"},       {"a(12)", true, "a"}, {"a()", false, "a"},
        {"a(x)", false, "a"},      {"a", false, "a"},    {"a(1).txt", false, "a(1).txt"},
        {"b(2)(3)", true, "b(2)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasCounterSuffix(c.Name), c.Has) << c.Name;
        std::string n = c.Name;
        RemoveCounterSuffix(n);
        EXPECT_EQ(n, c.Removed) << c.Name;
    }
}

TEST_F(FileUtilsTest, FreeNamesCountPastTakenFiles) {
    std::string result;
    FreeFileName(result, Root + "/", "r.txt");
    EXPECT_EQ(result, Root + "/r.txt");
    WriteFile(Root + "/r.txt", "x");
    WriteFile(Root + "/r(0).txt", "x");
    FreeFileName(result, Root, "r.txt");
    EXPECT_EQ(result, Root + "/r(1).txt");
    FreeFileName(result, Root, "r(0).txt"); // the counter is replaced, not stacked
    EXPECT_EQ(result, Root + "/r(1).txt");

    ASSERT_TRUE(FreeNameInFolder(result, Root + "/new", "f.csv", 3));
    EXPECT_TRUE(fs::is_directory(Root + "/new"));
    EXPECT_EQ(result, Root + "/new/f.csv");
    WriteFile(Root + "/new/f.csv", "x");
    // In this form the counter stands in front and starts at 2. With a limit of 3, (3)f.csv is the
    // last name to be had, and once it is taken the call fails.
    WriteFile(Root + "/new/(2)f.csv", "x");
    ASSERT_TRUE(FreeNameInFolder(result, Root + "/new", "f.csv", 3));
    EXPECT_EQ(result, Root + "/new/(3)f.csv");
    WriteFile(result, "x");
    EXPECT_FALSE(FreeNameInFolder(result, Root + "/new", "f.csv", 3));
}

TEST_F(FileUtilsTest, HomeFolderIsMadeWhenMissing) {
    const char* old = std::getenv("HOME");
    // Copied before setenv runs, because setenv may invalidate the text that getenv points to.
    const std::string saved = old ? old : "";
    ::setenv("HOME", (Root + "/home/u").c_str(), 1);
    std::string home;
    EXPECT_TRUE(GetHomeFolder(home));
    EXPECT_TRUE(fs::is_directory(Root + "/home/u"));
    std::string name = "n.txt";
    HomeFileName(name);
    EXPECT_EQ(name, Root + "/home/u/n.txt");
    ::setenv("HOME", "", 1);
    EXPECT_THROW(GetHomeFolder(home), std::exception);
    ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(FileUtilsTest, ScansCountEntriesAndDoNotFollowLinks) {
    fs::create_directories(Root + "/a/b");
    WriteFile(Root + "/f1", "x");
    WriteFile(Root + "/.hidden", "x");
    WriteFile(Root + "/a/f2", "x");
    WriteFile(Root + "/a/b/f3", "x");
    // A link back to the top: followed, it would never end.
    fs::create_directory_symlink(Root, Root + "/a/loop");
    // The seven are a, a/b, a/loop, f1, .hidden, a/f2 and a/b/f3: the link counts as an entry, but
    // nothing behind it does.
    EXPECT_EQ(CountFolderEntries(Root), 7);
    EXPECT_EQ(ListSubfolders(Root).size(), 2u);
    std::vector<std::string> files;
    EXPECT_TRUE(ListFiles(Root, files, false));
    EXPECT_EQ(files.size(), 2u);
    files.clear();
    EXPECT_TRUE(ListFiles(Root, files, true));
    EXPECT_EQ(files.size(), 4u);
    fs::file_time_type newest;
    std::int32_t fileCount = 0, folderCount = 0;
    // Here subfolders are entered and the hidden file is left out: f1, f2 and f3, in folders a and
    // a/b. The second scan stays at the top and counts f1 and .hidden.
    EXPECT_TRUE(ScanFolder(Root, newest, fileCount, folderCount, true, false));
    EXPECT_EQ(fileCount, 3);
    EXPECT_EQ(folderCount, 2);
    EXPECT_TRUE(ScanFolder(Root, newest, fileCount, folderCount, false, true));
    EXPECT_EQ(fileCount, 2);
    EXPECT_EQ(folderCount, 1);
    EXPECT_EQ(newest, fs::last_write_time(Root + "/.hidden") > fs::last_write_time(Root + "/f1")
                          ? fs::last_write_time(Root + "/.hidden")
                          : fs::last_write_time(Root + "/f1"));
    fs::file_time_type date;
    EXPECT_TRUE(GetFolderDate(Root + "/a", date));
    EXPECT_FALSE(GetFolderDate(Root + "/none", date));
    // A link to a folder is not accepted as a folder.
    EXPECT_FALSE(GetFolderDate(Root + "/a/loop", date));
    EXPECT_TRUE(SameFileName("a/b", "a/b"));
    EXPECT_FALSE(SameFileName("a/b", "a/B"));
}

} // namespace

} // namespace zelk
