#include "core/CodeTables.h"

#include <array>
#include <string_view>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

constexpr std::string_view StandardCode =
    "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

struct TFallbackCode {
    std::string_view Name, Table;
};

// Used only when the file cannot be read; note the order of 2 and 3.
constexpr std::array<TFallbackCode, 4> FallbackCodes = {{
    {"Standard", StandardCode},
    {"Vertebrate_Mitochondrial",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG"},
    {"Yeast_Mitochondrial", "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},
    {"Invertebrate_Mitochondrial",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG"},
}};

// The file's lines (the first call writes the built-in file); raises the given
// message when the file has no line.
std::vector<std::string> LoadCodeTableLines(const char* emptyMessage) {
    const std::string text = ReadFileAsString(GetPrivateFile(CodeTablesFileName, true));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    if (lines.empty())
        throw Exception(emptyMessage);
    return lines;
}

std::string FallbackName(int index) {
    if (index < 0 || index >= static_cast<int>(FallbackCodes.size()))
        return {};
    return std::string(FallbackCodes[static_cast<std::size_t>(index)].Name);
}

std::string FallbackTable(int index) {
    if (index < 0 || index >= static_cast<int>(FallbackCodes.size()))
        return {};
    return std::string(FallbackCodes[static_cast<std::size_t>(index)].Table);
}

// One line of the file split at its first "="; nothing for an index beyond the
// file's lines.
bool LineParts(int index, const char* emptyMessage, std::string& name, std::string& table) {
    const auto lines = LoadCodeTableLines(emptyMessage);
    if (index < 0 || index >= static_cast<int>(lines.size()))
        return false;
    const std::string& line = lines[static_cast<std::size_t>(index)];
    const auto eq = line.find('=');
    name = line.substr(0, eq);
    table = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    return true;
}

} // namespace

int GetCodeTableCount() {
    try {
        return static_cast<int>(LoadCodeTableLines("codetables files missing").size());
    } catch (...) {
        return static_cast<int>(FallbackCodes.size());
    }
}

std::string GetCodeTableName(int index) {
    try {
        std::string name, table;
        if (LineParts(index, "Code Tables files missing", name, table))
            return name;
    } catch (...) {
    }
    return FallbackName(index);
}

std::string GetCodeTable(int index) {
    try {
        std::string name, table;
        if (LineParts(index, "Code Tables files missing", name, table))
            return table;
    } catch (...) {
    }
    return FallbackTable(index);
}

std::string StandardCodeTable() {
    return std::string(StandardCode);
}

} // namespace zelk
