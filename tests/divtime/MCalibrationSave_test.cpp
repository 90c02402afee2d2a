// Saving a calibration file when the file system stops the save: a full
// disk, the file-size limit, and the program killed in the middle. Each time
// the old file stays whole or the new one is there whole.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "divtime/MCalibrationData.h"
#include "tests/divtime/DivTimeFixtures.h"

namespace zelk {
namespace {

// count calibrations of about 110 bytes a line; shift changes every time.
std::unique_ptr<TCalibrations> ListOf(std::int32_t count, double shift) {
    auto list = std::make_unique<TCalibrations>();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string a = "taxon_" + std::to_string(100000 + i);
        const std::string b = "taxon_" + std::to_string(200000 + i);
        AddCalibrations(*list, {{a, b, 1 + i + shift, 2 + i + shift}});
    }
    return list;
}

// The text SaveToFile writes for the list.
std::string FileText(const TCalibrations& list) {
    std::string text;
    for (const std::string& line : list.GetCommands())
        text += line + "\n";
    return text;
}

// The file's bytes, read in one piece (the files here are megabytes).
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in.seekg(0, std::ios::end); in)
        bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::size_t TemporaryFiles(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        n += entry.path().filename().string().find(".zelk-tmp-") != std::string::npos;
    return n;
}

// A tmpfs of 64 KiB mounted on a folder for the scope (root only).
class TSmallDisk {
public:
    explicit TSmallDisk(const std::filesystem::path& at) : FAt(at) {
        std::filesystem::create_directory(FAt);
        FMounted = ::mount("tmpfs", FAt.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~TSmallDisk() {
        if (FMounted)
            ::umount2(FAt.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return FMounted; }

private:
    std::filesystem::path FAt;
    bool FMounted = false;
};

TEST(CalibrationSave, OnAFullDiskKeepsTheOldFileAndSaysWhy) {
    TTestFolder folder;
    TSmallDisk disk(folder / "disk");
    if (!disk.Mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    const std::string target = folder / "disk" / "cal.txt";
    const auto small = ListOf(10, 0);
    ASSERT_TRUE(small->SaveToFile(target));
    const std::string old = ReadAll(target);
    ASSERT_EQ(old, FileText(*small));

    const auto large = ListOf(2000, 0.5); // about 200 KB
    std::string message;
    EXPECT_FALSE(large->SaveToFile(target, message));
    EXPECT_EQ(message, "Unable to write file " + target + ": the disk is full");
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(TemporaryFiles(folder / "disk"), 0u);
}

// Under a file-size limit of 64 KiB, saves about 200 KB over target; exits
// with 0 when the save failed with the limit's reason, the old file stayed
// and no temporary file was left.
[[noreturn]] void SaveOverTheFileSizeLimit(const std::filesystem::path& folder,
                                           const std::string& target, const std::string& old) {
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message;
    const bool saved = ListOf(2000, 0.5)->SaveToFile(target, message);
    const bool reason =
        message == "Unable to write file " + target + ": the file would exceed the file-size limit";
    std::exit(!saved && reason && ReadAll(target) == old && TemporaryFiles(folder) == 0 ? 0 : 1);
}

TEST(CalibrationSave, OverTheFileSizeLimitFailsAndTheProgramGoesOn) {
    TTestFolder folder;
    const std::string target = folder / "cal.txt";
    const auto small = ListOf(10, 0);
    ASSERT_TRUE(small->SaveToFile(target));
    EXPECT_EXIT(SaveOverTheFileSizeLimit(folder / "", target, FileText(*small)),
                ::testing::ExitedWithCode(0), "");
}

// Twenty saves of a 4 MB file, each killed with SIGKILL at a random moment
// of the save: the file is the old one or the new one, whole, every time.
TEST(CalibrationSave, KilledDuringTheSaveLeavesTheOldOrTheNewFileWhole) {
    TTestFolder folder;
    const std::string target = folder / "cal.txt";
    const std::unique_ptr<TCalibrations> lists[] = {ListOf(38000, 0), ListOf(38000, 0.25)};
    const std::string texts[] = {FileText(*lists[0]), FileText(*lists[1])};
    ASSERT_GT(texts[0].size(), 4'000'000u);
    ASSERT_TRUE(lists[0]->SaveToFile(target));

    // How long one save takes here, to kill within it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(lists[1]->SaveToFile(target));
    const auto saveTime = std::chrono::steady_clock::now() - start;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count();

    std::mt19937 random(60);
    int current = 1, killedDuring = 0, killedAfter = 0;
    for (int round = 0; round < 20; ++round) {
        int started[2], finished[2];
        ASSERT_EQ(::pipe(started), 0);
        ASSERT_EQ(::pipe(finished), 0);
        const int next = 1 - current;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const char byte = 1;
            [[maybe_unused]] ssize_t n = ::write(started[1], &byte, 1);
            lists[next]->SaveToFile(target);
            n = ::write(finished[1], &byte, 1);
            for (;;)
                ::pause();
        }
        ::close(started[1]);
        ::close(finished[1]);
        char byte = 0;
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, micros * 9 / 10)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool done = ::read(finished[0], &byte, 1) == 1;
        ::close(started[0]);
        ::close(finished[0]);
        (done ? killedAfter : killedDuring) += 1;

        const std::string now = ReadAll(target);
        const bool old = now == texts[current], whole = now == texts[next];
        EXPECT_TRUE(old || whole) << "round " << round << ": " << now.size() << " bytes";
        if (whole)
            current = next;
    }
    std::cout << "killed during the save " << killedDuring << ", after it " << killedAfter
              << " (a save takes " << micros << " us)\n";
    EXPECT_GT(killedDuring, 0);
    // The next save clears what the killed ones left.
    ASSERT_TRUE(lists[0]->SaveToFile(target));
    EXPECT_EQ(TemporaryFiles(folder / ""), 0u);
}

} // namespace
} // namespace zelk
