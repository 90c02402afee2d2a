// Reading and writing a whole file as bytes, for tests that check what was
// written or plant a file. A missing file reads as an empty text.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zelk {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace zelk
