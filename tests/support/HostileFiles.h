// What may stand where a reader expects a text file, for the tables of
// hostile-file cases: a pipe with no writer (an open would wait for ever), a
// link to /dev/zero (a read would never end), a folder; and a text with a
// UTF-8 byte-order mark, as UTF-16, cut short or with one byte flipped.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/FileBytes.h"

namespace zelk {

enum class THostileFile { Fifo, DevZero, Folder };

// Puts the thing in place of path (whatever was there goes).
inline bool MakeHostileFile(const std::string& path, THostileFile kind) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    switch (kind) {
    case THostileFile::Fifo:
        return ::mkfifo(path.c_str(), 0600) == 0;
    case THostileFile::DevZero:
        std::filesystem::create_symlink("/dev/zero", path, ec);
        return !ec;
    case THostileFile::Folder:
        return std::filesystem::create_directory(path, ec);
    }
    return false;
}

inline std::string WithUtf8Bom(const std::string& text) {
    return "\xEF\xBB\xBF" + text;
}

// ASCII text as UTF-16 (little-endian, with its byte-order mark).
inline std::string AsUtf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (const char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

inline std::string WithByteFlipped(std::string text, std::size_t at, unsigned char mask = 0x40) {
    text[at] = static_cast<char>(static_cast<unsigned char>(text[at]) ^ mask);
    return text;
}

// One case of a reader's table: what is planted where the file should be,
// and the part of the reader's message that follows the file's quoted name
// (empty: the file is read). NameFirst false: the reason comes first and the
// name after it.
struct THostileFileCase {
    const char* Name;
    std::function<void(const std::string& path)> Plant;
    std::string Reason;
    bool NameFirst = true;
};

inline void PrintTo(const THostileFileCase& c, std::ostream* os) {
    *os << c.Name;
}

// A table over a fresh folder per case.
class HostileFileTest : public ::testing::TestWithParam<THostileFileCase> {
protected:
    void SetUp() override {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "zelk-hostile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Folder = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }
    std::filesystem::path Folder;
};

} // namespace zelk
