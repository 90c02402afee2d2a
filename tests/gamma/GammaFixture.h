// Reads the whitespace-separated number tables of tests/data/gamma ('#' starts
// a comment line).
#pragma once

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {

// Returns one row per data line and does not check that rows have equal length, so callers must
// know the columns they index. A file that cannot be opened throws rather than yielding an empty
// table, which would let loops over the rows pass without testing anything.
inline std::vector<std::vector<double>> ReadGammaFixture(const std::string& name) {
    const std::string path = std::string(ZELK_TEST_DATA_DIR) + "/gamma/" + name;
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<double> row;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            double v = 0;
            const auto res = std::from_chars(word.data(), word.data() + word.size(), v);
            // The whole word has to be consumed, so 1.5x is an error and not 1.5.
            if (res.ec != std::errc() || res.ptr != word.data() + word.size())
                throw std::runtime_error("bad number '" + word + "' in " + path);
            row.push_back(v);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace zelk
