#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "tests/core/PrivateFolderFixture.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// The source of the built-in copy in the source tree.
const std::string KeywordsSource = std::string(ZELK_RESOURCES_DIR) + "/Private/Ini/MKeywords.ini";

using PrivateFile = PrivateFolderTest;

TEST(VersionTexts, MajorVersionAndFullVersionText) {
    EXPECT_EQ(ZelkMajorVersion(), 7);
    EXPECT_EQ(ZelkFullVersionText(), "ZELK 7.0.25(7170412-x86_64)");
}

TEST_F(PrivateFile, FirstUseWritesTheBuiltInCopyByteForByte) {
    const std::string path = GetPrivateFile("Private/Ini/MKeywords.ini", true);
    EXPECT_EQ(path, VersionedFolder() + "Private/Ini/MKeywords.ini");
    const std::string written = ReadAll(path);
    EXPECT_EQ(written, ReadAll(KeywordsSource));
    EXPECT_EQ(written.substr(0, 14), "datatype=,DNA,");
    EXPECT_NE(written.find("\r\nnotus=int\r\n"), std::string::npos);
}

TEST_F(PrivateFile, AnEditedFileIsLeftAloneAndADeletedOneRestored) {
    const std::string path = GetPrivateFile("Private/Ini/MKeywords.ini", true);
    WriteAll(path, "mykey=int\n");
    EXPECT_EQ(GetPrivateFile("Private/Ini/MKeywords.ini", true), path);
    EXPECT_EQ(ReadAll(path), "mykey=int\n");
    fs::remove(path);
    GetPrivateFile("Private/Ini/MKeywords.ini", true);
    EXPECT_EQ(ReadAll(path), ReadAll(KeywordsSource));
}

TEST_F(PrivateFile, WithoutExtractNothingIsWritten) {
    const std::string path = GetPrivateFile("Private/Ini/MKeywords.ini", false);
    EXPECT_EQ(path, VersionedFolder() + "Private/Ini/MKeywords.ini");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(PrivateFile, AFolderNameGivesTheFolderAndCreatesNoFile) {
    EXPECT_EQ(GetPrivateFile("Private/Ini/", true), VersionedFolder() + "Private/Ini/");
    EXPECT_FALSE(fs::exists(VersionedFolder() + "Private/Ini"));
}

TEST_F(PrivateFile, AMissingBuiltInFileIsReported) {
    try {
        GetPrivateFile("Private/Ini/NoSuchFile.ini", true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "A needed application resource is missing (Private/Ini/NoSuchFile.ini)");
    }
}

TEST_F(PrivateFile, FallsBackToTheExecutableFolderWhenTheConfigFolderCannotBeMade) {
    BlockConfigFolder();
    const std::string path = GetPrivateFile("Private/Ini/MKeywords.ini", true);
    EXPECT_EQ(path, Root + "exe/temp/Private/Ini/MKeywords.ini");
    EXPECT_EQ(ReadAll(path), ReadAll(KeywordsSource));
}

TEST_F(PrivateFile, FailsWhenNeitherFolderCanBeMade) {
    BlockConfigFolder();
    SetExecutableDirOverride(Root + "blocked/file/exe");
    try {
        GetPrivateFile("Private/Ini/MKeywords.ini", true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to extract necessary file Private/Ini/MKeywords.ini from "
                               "RES file, creation of %appdata% folders, and temp folders failed");
    }
    EXPECT_EQ(GetGlobalPrivateFile("Private/Ini/MKeywords.ini", true), "");
}

TEST_F(PrivateFile, ConfigFolderFollowsXdgThenHome) {
    EXPECT_EQ(GetUserConfigDir(), Root + "config/zelk-proto/");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetUserConfigDir(), Root + "home/.config/zelk-proto/");
    EXPECT_EQ(GetHomeDir(), Root + "home/");
}

TEST_F(PrivateFile, GlobalFolderAndInstallationGuid) {
    const std::string global = GetGlobalPrivateFile("", true);
    EXPECT_EQ(global, Root + "config/zelk-proto/ZELK_Global/");
    EXPECT_TRUE(fs::is_directory(global));

    const std::string guid = GetInstallationGuid();
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), '{');
    EXPECT_EQ(guid.back(), '}');
    for (std::size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(guid[i], '-');
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(guid[i]))) << guid;
    }
    EXPECT_EQ(ReadAll(global + "guid.txt"), guid + "\n");
    EXPECT_EQ(GetInstallationGuid(), guid);

    WriteAll(global + "guid.txt", "");
    EXPECT_EQ(GetInstallationGuid(), "");
}

TEST_F(PrivateFile, GlobalFolderFallsBackWhenItCannotBeMade) {
    BlockConfigFolder();
    EXPECT_EQ(GetGlobalPrivateFile("", true), Root + "exe/temp/");
}

TEST_F(PrivateFile, MakeExecutableSetsThePermissionWithoutAShell) {
    const std::string path = MakePrivateFileExecutable("Private/Ini/MKeywords.ini", true);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

// The private folders and files are the user's alone whatever the mask.
TEST_F(PrivateFile, FoldersAndFilesArePrivateUnderAnyCreationMask) {
    const mode_t saved = ::umask(0);
    const std::string path = GetPrivateFile("Private/Ini/MKeywords.ini", true);
    ::umask(saved);
    const auto mode = [](const std::string& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(path), 0600u);
    for (const std::string& folder :
         {VersionedFolder() + "Private/Ini", VersionedFolder() + "Private", VersionedFolder(),
          Root + "config/zelk-proto"})
        EXPECT_EQ(mode(folder), 0700u) << folder;
}

TEST_F(PrivateFile, AFailedWriteNamesTheReason) {
    WriteAll(Root + "plain", "x");
    const struct {
        std::string Target;
        std::string Reason;
    } cases[] = {
        {Root + "plain/run.zao", "a part of the path is not a folder"},
        {Root + "missing/run.zao", "the folder does not exist"},
    };
    for (const auto& c : cases) {
        try {
            WriteFileReplacing(c.Target, "text");
            ADD_FAILURE() << c.Target;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write file " + c.Target + ": " + c.Reason);
        }
    }
}

// Under a file-size limit of 4 KiB, saves 100 KB over target; exits with 0
// when the save failed with the limit's reason, the old file stayed and no
// temporary file was left.
[[noreturn]] void SaveOverTheFileSizeLimit(const std::string& root, const std::string& target) {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int failures = 0;
    try {
        WriteFileReplacing(target, std::string(100'000, 'x'));
    } catch (const EFileWriteFailure& e) {
        failures += e.Message() == "Unable to write file " + target +
                                       ": the file would exceed the file-size limit";
    }
    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(root))
        leftovers += entry.path().filename().string().find(".zelk-tmp-") != std::string::npos;
    std::exit(failures == 1 && leftovers == 0 && PrivateFolderTest::ReadAll(target) == "old" ? 0
                                                                                             : 1);
}

// A save stopped by the file-size limit is a failed save: the program goes
// on, the message names the reason, the old file stays and no temporary file
// is left behind.
TEST_F(PrivateFile, ASaveStoppedByTheFileSizeLimitLeavesNoTemporaryFile) {
    const std::string target = Root + "limited.zao";
    WriteFileReplacing(target, "old");
    EXPECT_EXIT(SaveOverTheFileSizeLimit(Root, target), ::testing::ExitedWithCode(0), "");
}

// A file with a second name is written in place only once its new contents
// are whole: a save that fails on the way changes neither name.
TEST_F(PrivateFile, AFailedSaveOfAHardLinkedFileChangesNeitherName) {
    const std::string target = Root + "limited.zao";
    WriteFileReplacing(target, "old");
    fs::create_hard_link(target, Root + "other.zao");
    EXPECT_EXIT(SaveOverTheFileSizeLimit(Root, target), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(Root + "other.zao"), "old");
    EXPECT_EQ(fs::hard_link_count(target), 2u);
}

// A name near the file system's limit of 255 bytes still saves, and the
// temporary files an interrupted save left are removed by the next one.
TEST_F(PrivateFile, LongNamesSaveAndLeftoverTemporaryFilesGo) {
    const std::string name(250, 'n');
    const std::string target = Root + name;
    WriteFileReplacing(target, "one");
    EXPECT_EQ(ReadAll(target), "one");
    const std::string leftover = Root + "." + name.substr(0, 160) + ".zelk-tmp-Ab12Cd";
    const std::string other = Root + ".other.zelk-tmp-Ab12Cd";
    WriteAll(leftover, "half");
    WriteAll(other, "not ours");
    WriteFileReplacing(target, "two");
    EXPECT_EQ(ReadAll(target), "two");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(other)); // another target's
    std::size_t temporary = 0;
    for (const auto& entry : fs::directory_iterator(Root))
        temporary += entry.path().filename().string().find(".zelk-tmp-") != std::string::npos;
    EXPECT_EQ(temporary, 1u); // only the other target's
}

// What stands at the name a save is given, made under a test folder.
struct TSaveOverCase {
    std::string Label;
    // Makes the name "save" in the folder (with a trailing slash), and
    // whatever it leads to.
    std::function<void(const std::string&)> Make;
    // The file that must hold the new contents afterwards, relative to the
    // folder, and whether "save" is still a link then.
    std::string Written;
    bool StaysALink;
};

void PrintTo(const TSaveOverCase& c, std::ostream* os) {
    *os << c.Label;
}

class SaveOver : public PrivateFolderTest, public ::testing::WithParamInterface<TSaveOverCase> {};

// A save through a link writes the file the link leads to and keeps the link
// and that file's permissions; a file with a second name is written in place,
// so both names see the new contents; a link that leads to something other
// than a regular file is replaced as any other name is.
TEST_P(SaveOver, WritesTheFileTheNameLeadsTo) {
    const TSaveOverCase& c = GetParam();
    fs::create_directories(Root + "real");
    c.Make(Root);
    const std::string name = Root + "save";
    const std::string written = Root + c.Written;
    // The permissions of a file that is there to be written must stay.
    const bool existed = fs::is_regular_file(written);
    if (existed) {
        ASSERT_EQ(::chmod(written.c_str(), 0640), 0);
    }
    WriteFileReplacing(name, "new contents");
    EXPECT_EQ(ReadAll(written), "new contents");
    EXPECT_EQ(ReadAll(name), "new contents");
    EXPECT_EQ(fs::is_symlink(name), c.StaysALink);
    struct stat st {};
    ASSERT_EQ(::stat(written.c_str(), &st), 0);
    if (existed) {
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    for (const auto& entry : fs::recursive_directory_iterator(Root))
        EXPECT_EQ(entry.path().filename().string().find(".zelk-tmp-"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveOver,
    ::testing::Values(TSaveOverCase{"AbsoluteLink",
                                    [](const std::string& root) {
                                        PrivateFolderTest::WriteAll(root + "real/file.zao", "old");
                                        fs::create_symlink(root + "real/file.zao", root + "save");
                                    },
                                    "real/file.zao", true},
                      TSaveOverCase{"RelativeLinkToALink",
                                    [](const std::string& root) {
                                        PrivateFolderTest::WriteAll(root + "real/file.zao", "old");
                                        fs::create_symlink("file.zao", root + "real/second");
                                        fs::create_symlink("real/second", root + "save");
                                    },
                                    "real/file.zao", true},
                      TSaveOverCase{"LinkToAFileNotMadeYet",
                                    [](const std::string& root) {
                                        fs::create_symlink("real/file.zao", root + "save");
                                    },
                                    "real/file.zao", true},
                      TSaveOverCase{"SecondHardLink",
                                    [](const std::string& root) {
                                        PrivateFolderTest::WriteAll(root + "real/file.zao",
                                                                    "old and longer");
                                        fs::create_hard_link(root + "real/file.zao", root + "save");
                                    },
                                    "real/file.zao", false},
                      TSaveOverCase{"LinkToAHardLinkedFile",
                                    [](const std::string& root) {
                                        PrivateFolderTest::WriteAll(root + "real/file.zao", "old");
                                        fs::create_hard_link(root + "real/file.zao",
                                                             root + "real/other");
                                        fs::create_symlink(root + "real/other", root + "save");
                                    },
                                    "real/file.zao", true},
                      TSaveOverCase{"LinkToAFolder",
                                    [](const std::string& root) {
                                        fs::create_symlink(root + "real", root + "save");
                                    },
                                    "save", false}),
    [](const auto& info) { return info.param.Label; });

TEST_F(PrivateFile, ALinkLoopIsNamedAsTheReason) {
    fs::create_symlink(Root + "b", Root + "a");
    fs::create_symlink(Root + "a", Root + "b");
    try {
        WriteFileReplacing(Root + "a", "x");
        ADD_FAILURE() << "saved";
    } catch (const EFileWriteFailure& e) {
        EXPECT_EQ(e.Message(), "Unable to write file " + Root + "a: " + std::strerror(ELOOP));
    }
    EXPECT_TRUE(fs::is_symlink(Root + "a"));
}

// A save through a link that fails on the file the link leads to names that
// file: the reason (a missing folder, a folder that takes no new file) is its,
// not the link's, whose own folder is there.
TEST_F(PrivateFile, AFailedSaveThroughALinkNamesTheFileItLeadsTo) {
    const struct {
        std::string Label;
        // What the link holds, and the file it leads to.
        std::string Link;
        std::string LeadsTo;
        std::string Reason;
        bool SystemFolder = false;
    } cases[] = {
        {"into a missing folder", Root + "missing/file.zao", Root + "missing/file.zao",
         "the folder does not exist"},
        {"relative, into a missing folder", "missing/file.zao", Root + "missing/file.zao",
         "the folder does not exist"},
        {"into a folder that takes no new file", "/proc/run.zao", "/proc/run.zao",
         "files cannot be created in this folder", true},
        {"to a file whose folder takes no new file", "/proc/version", "/proc/version",
         "files cannot be created in this folder", true},
        {"into a system folder", "/sys/run.zao", "/sys/run.zao", "permission denied", true},
    };
    const std::string link = Root + "save.zao";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        if (c.SystemFolder && !fs::is_directory(fs::path(c.LeadsTo).parent_path()))
            continue; // not mounted here
        fs::remove(link);
        fs::create_symlink(c.Link, link);
        try {
            WriteFileReplacing(link, "new");
            ADD_FAILURE() << "saved";
        } catch (const EFileWriteFailure& e) {
            EXPECT_EQ(e.Message(), "Unable to write file " + link + ": " + c.Reason +
                                       " (the link leads to " + c.LeadsTo + ")");
        }
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// In a sticky folder all may write to, a link that neither the user nor the
// folder's owner made is not followed: the file it leads to is untouched.
TEST_F(PrivateFile, AStrangersLinkInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a link to another user";
    const std::string shared = Root + "shared/";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteAll(Root + "victim", "mine");
    fs::create_symlink(Root + "victim", shared + "save");
    ASSERT_EQ(::lchown((shared + "save").c_str(), 54321, 54321), 0);
    WriteFileReplacing(shared + "save", "planted");
    EXPECT_EQ(ReadAll(Root + "victim"), "mine");
    EXPECT_FALSE(fs::is_symlink(shared + "save"));
}

// Contents streamed past the writer's buffer arrive whole, a seek back patches what was
// written, and a writer that fails leaves the old file and no temporary one.
TEST_F(PrivateFile, StreamedContentsSeekBackAndAFailedWriterLeavesTheOldFile) {
    const std::string target = Root + "streamed.bin";
    std::string expected;
    for (int i = 0; i < 700'000; ++i)
        expected += static_cast<char>('a' + i % 26);
    WriteFileReplacingWith(target, [&](std::ostream& out) {
        out << "#BAD";
        out.write(expected.data() + 4, 300'000);
        for (std::size_t i = 300'004; i < expected.size(); ++i)
            out.put(expected[i]);
        out.seekp(0);
        out.write(expected.data(), 4);
    });
    EXPECT_EQ(ReadAll(target), expected);

    EXPECT_THROW(WriteFileReplacingWith(target,
                                        [](std::ostream& out) {
                                            out << std::string(400'000, 'x');
                                            throw Exception("the contents are wrong");
                                        }),
                 Exception);
    EXPECT_EQ(ReadAll(target), expected);
    for (const auto& entry : fs::directory_iterator(Root))
        EXPECT_EQ(entry.path().filename().string().find(".zelk-tmp-"), std::string::npos);
}

TEST(BuiltInFiles, NameAndTypeComeFromTheFileName) {
    EXPECT_EQ(BuiltInResourceName("Private/Ini/MCodetables.ini"), "MCodetables");
    EXPECT_EQ(BuiltInResourceType("Private/Ini/MCodetables.ini"), "INI");
    EXPECT_EQ(BuiltInResourceName("Private/prototyper/nuc.zlk"), "nuc");
    EXPECT_EQ(BuiltInResourceType("Private/prototyper/nuc.zlk"), "ZLK");
    EXPECT_EQ(BuiltInResourceName("Private/x/a.b.json"), "a");
    EXPECT_EQ(BuiltInResourceType("Private/x/a.b.json"), "JSON");
}

TEST(BuiltInFiles, TheProgramsFilesAreRegistered) {
    RegisterBuiltInResources();
    EXPECT_TRUE(FindBuiltInFile("MKeywords", "INI").has_value());
    EXPECT_TRUE(FindBuiltInFile("MCodetables", "INI").has_value());
    EXPECT_FALSE(FindBuiltInFile("MKeywords", "ZLK").has_value());
}

TEST(Crc32, StandardCheckValueAndSteps) {
    const char* digits = "123456789";
    std::uint32_t crc = 0xFFFFFFFFu;
    UpdateCrc32(digits, 9, crc);
    EXPECT_EQ(~crc, 0xCBF43926u);

    // Split into steps, with an empty step between: the same value.
    crc = 0xFFFFFFFFu;
    UpdateCrc32(digits, 4, crc);
    UpdateCrc32(digits + 4, 0, crc);
    UpdateCrc32(digits + 4, 5, crc);
    EXPECT_EQ(~crc, 0xCBF43926u);
}

class NextAvailable : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zelk-next-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl + "/";
    }
    void TearDown() override { fs::remove_all(Dir); }
    void Touch(const std::string& name) const { std::ofstream(Dir + name) << "x"; }
    std::string Dir;
};

TEST_F(NextAvailable, NumberedNames) {
    EXPECT_EQ(NextAvailableFileName(Dir + "a.txt"), Dir + "a.txt");
    EXPECT_EQ(NextAvailableFileSuffix(Dir + "a.txt"), "");
    Touch("a.txt");
    EXPECT_EQ(NextAvailableFileName(Dir + "a.txt"), Dir + "a-0.txt");
    EXPECT_EQ(NextAvailableFileSuffix(Dir + "a.txt"), "0");
    Touch("a-0.txt");
    Touch("a0.txt");
    EXPECT_EQ(NextAvailableFileName(Dir + "a.txt"), Dir + "a-1.txt");
    EXPECT_EQ(NextAvailableFileSuffix(Dir + "a.txt"), "1");
}

TEST_F(NextAvailable, AMissingFolderIsReported) {
    const std::string path = Dir + "nofolder/a.txt";
    for (const auto& call : {NextAvailableFileName, NextAvailableFileSuffix}) {
        try {
            call(path);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid file path provided to NextAvailableFileName().  "
                                   "Filename provided was: " +
                                       path);
        }
    }
}

TEST_F(NextAvailable, ProcessorCountFromCpuinfo) {
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += "processor\t: " + std::to_string(i) + "\nflags\t\t: fpu\n \t\n";
    const struct {
        const char* contents;
        int expected;
    } cases[] = {{eight.c_str(), 8},
                 {"", -1},
                 {"processor\t: 0\nflags: x\n", -1},
                 {"processor : 0\r\n\r\n", 1}};
    for (const auto& c : cases) {
        std::ofstream(Dir + "cpuinfo", std::ios::binary | std::ios::trunc) << c.contents;
        EXPECT_EQ(GetNoOfProcessors(Dir + "cpuinfo"), c.expected) << c.contents;
    }
    EXPECT_EQ(GetNoOfProcessors(Dir + "missing"), -1);
}

TEST_F(NextAvailable, FindFilesListsFilesThenSearchesFolders) {
    fs::create_directories(Dir + "sub/deeper");
    fs::create_directories(Dir + "pack.d");
    Touch("b.txt");
    Touch("a.txt");
    Touch("sub/c.txt");
    Touch("sub/deeper/d.txt");
    std::vector<std::string> flat, deep, filesOnly;
    FindFiles(Dir, faAnyFile, flat, false);
    EXPECT_EQ(flat, (std::vector<std::string>{Dir + "a.txt", Dir + "b.txt", Dir + "pack.d"}));
    FindFiles(Dir, faAnyFile, deep, true);
    EXPECT_EQ(deep, (std::vector<std::string>{Dir + "a.txt", Dir + "b.txt", Dir + "pack.d",
                                              Dir + "sub/c.txt", Dir + "sub/deeper/d.txt"}));
    FindFiles(Dir, 0, filesOnly, true);
    EXPECT_EQ(filesOnly, (std::vector<std::string>{Dir + "a.txt", Dir + "b.txt"}));
}

TEST_F(NextAvailable, ReadFileAsStringReadsEveryBlock) {
    std::string big(262144 * 2 + 17, 'a');
    big[262144] = '\r';
    big.back() = '\0';
    std::ofstream(Dir + "big", std::ios::binary) << big;
    EXPECT_EQ(ReadFileAsString(Dir + "big", true), big);
    EXPECT_EQ(ReadFileAsString(Dir + "missing", false), "");
}

TEST_F(NextAvailable, TempFolderIsPrivateAndFilesAreCreatedExclusively) {
    std::string folder;
    {
        TPrivateTempFolder temp;
        folder = temp.Folder();
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        const std::string name = TempFastaFileName();
        const std::string path = temp.CreateFile(name, ">a\nACGT\n");
        EXPECT_EQ(path, folder + name);
        EXPECT_EQ(PrivateFolderTest::ReadAll(path), ">a\nACGT\n");
        EXPECT_THROW(temp.CreateFile(name, "again"), Exception);

        // A planted link is never followed.
        const std::string victim = Dir + "victim";
        Touch("victim");
        fs::create_symlink(victim, temp.PathOf(TempFastaFileName2()));
        EXPECT_THROW(temp.CreateFile(TempFastaFileName2(), "evil"), Exception);
        EXPECT_EQ(PrivateFolderTest::ReadAll(victim), "x");
        EXPECT_THROW(temp.CreateFile("../escape", "x"), Exception);
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(FileNames, TempFastaNamesCarryTheProcessId) {
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(TempFastaFileName(), "SelectedDataFromZELK.txt" + pid + ".fas");
    EXPECT_EQ(TempFastaFileName2(), "MuscleResultForSelectedData.txt" + pid + ".fas");
}

TEST(OptionsFile, HeaderGoesOnTopWithTheCallersLayout) {
    std::vector<std::string> lines = {"[ DataSettings ]"};
    WriteOptionsFileHeader(lines, "%-27s = %-27s");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "; Please do not edit this file! If this file is modified, results are "
                        "unpredictable.");
    EXPECT_EQ(lines[1], "; Instead of modifying this file, simply create a new ZELK Analysis "
                        "Options file by using the ZELK Prototyper.");
    EXPECT_EQ(lines[2], "[ ZELKinfo ]");
    EXPECT_EQ(lines[3],
              "ver" + std::string(24, ' ') + " = 7170412-x86_64 Linux" + std::string(7, ' '));
    EXPECT_EQ(lines[4], "[ DataSettings ]");
}

TEST(DataTypes, CaptionsAndBack) {
    const struct {
        const char* text;
        TSnTokenCode expected;
    } cases[] = {
        {"Nucleotide (Non-coding)", snNucleotide},
        {"Nucleotide(Coding)", snNucleotide},
        {"Amino Acid", snProtein},
        {"Distance Matrix (Zelk format)", snDistance},
        {"DNA", snNucleotide},
        {"dNa", snNucleotide},
        {"RNA", snNucleotide},
        {"Nucleotide", snNucleotide},
        {"SNNUCLEOTIDE", snNucleotide},
        {"Protein", snProtein},
        {"snProtein", snProtein},
        {"DISTANCE", snDistance},
        {"snDistance", snDistance},
        {"amino acid", snNoToken},
        {"nucleotide (non-coding)", snNoToken},
        {"snCoding", snNoToken},
        {"", snNoToken},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataTypeFromCaption(c.text), c.expected) << c.text;

    EXPECT_EQ(DataTypeCaption(snNucleotide), "Nucleotide (Non-coding)");
    EXPECT_EQ(DataTypeCaption(snCoding), "Nucleotide(Coding)");
    EXPECT_EQ(DataTypeCaption(snProtein), "Amino Acid");
    EXPECT_EQ(DataTypeCaption(snDistance), "Distance Matrix (Zelk format)");
    EXPECT_EQ(DataTypeCaption(snTree), "");

    EXPECT_EQ(DataTypeFromIdentifier("snCoding"), snCoding);
    EXPECT_EQ(DataTypeFromIdentifier("snDistance"), snDistance);
    EXPECT_EQ(DataTypeFromIdentifier("sncoding"), snNoToken);
    EXPECT_EQ(DataTypeFromIdentifier("snTree"), snNoToken);
}

TEST(SessionFiles, ProductNames) {
    const struct {
        TSessionFileType kind;
        int version;
        const char* expected;
    } cases[] = {{sftZas, 110, "ZELK 4"}, {sftZas, 112, "ZELK 6"}, {sftZas, 113, ""},
                 {sftZsdx, 1, "ZELK 5"},  {sftZsdx, 2, "ZELK 6"},  {sftZsdx, 3, ""},
                 {sftZts, 500, "ZELK 4"}, {sftZts, 600, "ZELK 5"}, {sftZts, 7, "ZELK 6"}};
    for (const auto& c : cases)
        EXPECT_EQ(SessionVersionProductName(c.kind, c.version), c.expected) << c.version;
}

TEST(Extensions, ListsIgnoreCase) {
    EXPECT_TRUE(IsSequenceFileExtension(".FASTA"));
    EXPECT_TRUE(IsSequenceFileExtension(".zas"));
    EXPECT_FALSE(IsSequenceFileExtension(".nwk"));
    EXPECT_TRUE(IsTreeFileExtension(".Newick"));
    EXPECT_FALSE(IsTreeFileExtension("nwk"));
    EXPECT_TRUE(HasExtension("tree.nwk", ".nwk"));
    EXPECT_FALSE(HasExtension("tree.NWK", ".nwk"));
    EXPECT_FALSE(HasExtension("k", ".nwk"));
}

} // namespace

} // namespace zelk
