// The reader of a pairwise distance matrix in the text data format: the
// header, the taxon labels, then one triangle of the matrix (lower-left or
// upper-right) as numbers in any arrangement over lines. The store copies the
// taxa and the distances into the active distance data set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/MTokenizer.h"

namespace zelk {

class TLexDist : public TTokenizer {
public:
    // The value stored for a missing (or negative) distance.
    static constexpr double MissingDistance = -214748364.0;

    explicit TLexDist(IReaderCallbacks& callbacks = HeadlessReaderCallbacks());

    // The header of the text data format; a "!" followed by another word ends
    // it with that word consumed.
    void ReadHeader();
    // Reads the body; true, or an exception (a parse error naming its line).
    bool ReadData();

    // The distance between taxa i and j (0-based); 0 when i = j.
    double GetDistance(std::int32_t i, std::int32_t j) const;

private:
    void HandleFormatOption(const std::string& name, const std::string& value);
    void ApplyDefaultFormat();
    void ReadBody();
    void ReadDistances(std::int32_t n);
    double TokenAsDistance() const;

    std::int32_t FDeclaredTaxa = 0;
    // The pairs in reading order of the file's layout (lower-left: row by row
    // below the diagonal; upper-right: row by row above it). Kept as read, so
    // memory grows with the input, never with a count the file claims.
    std::vector<double> FDistances;
};

} // namespace zelk
