// Readers of the text fixtures that the generators under tools/ write: FASTA
// records, tab-separated tables and square matrices of numbers. A file that
// cannot be opened, or a matrix that is not square or not all numbers, raises
// std::runtime_error naming the file (a test that meets it fails with that
// message). Lines may end in CR LF.
#pragma once

#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"

namespace zelk::testing {

inline std::ifstream OpenFixture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the fixture " + path.string());
    return in;
}

// The next line without its line end; false at the end of the file.
inline bool FixtureLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

struct TFastaRecords {
    std::vector<std::string> Names; // the text after '>'
    std::vector<std::string> Seqs;  // the record's lines joined
};

// Blank lines and lines before the first record are passed over.
inline TFastaRecords ReadFastaFixture(const std::filesystem::path& path) {
    std::ifstream in = OpenFixture(path);
    TFastaRecords f;
    for (std::string line; FixtureLine(in, line);) {
        if (line.empty())
            continue;
        if (line[0] == '>') {
            f.Names.push_back(line.substr(1));
            f.Seqs.emplace_back();
        } else if (!f.Seqs.empty()) {
            f.Seqs.back() += line;
        }
    }
    return f;
}

// The fields of every non-empty line, split at each tab (a trailing tab
// gives a last, empty field).
inline std::vector<std::vector<std::string>> ReadTsvFixture(const std::filesystem::path& path) {
    std::ifstream in = OpenFixture(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; FixtureLine(in, line);) {
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::size_t b = 0;
        for (std::size_t e; (e = line.find('\t', b)) != std::string::npos; b = e + 1)
            fields.push_back(line.substr(b, e - b));
        fields.push_back(line.substr(b));
        rows.push_back(std::move(fields));
    }
    return rows;
}

// A number field read whole (spaces around it allowed), without the user's
// locale.
inline double FixtureNumber(const std::string& field, const std::filesystem::path& path) {
    const std::size_t first = field.find_first_not_of(' ');
    const std::size_t last = field.find_last_not_of(' ');
    const char* const begin = field.data() + (first == std::string::npos ? 0 : first);
    const char* const end = field.data() + (last == std::string::npos ? 0 : last + 1);
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (begin == end || ec != std::errc() || ptr != end)
        throw std::runtime_error("not a number: \"" + field + "\" in " + path.string());
    return v;
}

// N rows of N tab-separated numbers.
inline TSquareMatrix ReadMatrixFixture(const std::filesystem::path& path) {
    const auto rows = ReadTsvFixture(path);
    const auto n = static_cast<std::int32_t>(rows.size());
    TSquareMatrix d = NewSquareMatrix(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        if (row.size() != rows.size())
            throw std::runtime_error("row " + std::to_string(i + 1) + " of " + path.string() +
                                     " has " + std::to_string(row.size()) + " fields, not " +
                                     std::to_string(n));
        for (std::int32_t j = 0; j < n; ++j)
            d[i][j] = FixtureNumber(row[static_cast<std::size_t>(j)], path);
    }
    return d;
}

} // namespace zelk::testing
