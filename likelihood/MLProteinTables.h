// The built-in tables of the empirical amino-acid models: 20 x 20 relative
// rates row by row in the state order "ARNDCQEGHILKMFPSTWYV" (row = from
// state, zero diagonal), and each model's 20 equilibrium frequencies. The
// tables are the published exchangeabilities of each model (cpREV, rtREV and
// mtREV24 on their published scales); any positive scale gives the same model.
#pragma once

#include <array>
#include <cstddef>

namespace zelk {

using TAminoTable = std::array<long double, 400>;
using TAminoFreqs = std::array<long double, 20>;

// The symmetric table of a lower triangle given row by row (190 values).
constexpr TAminoTable MirrorLowerTriangle(const std::array<long double, 190>& lower) {
    TAminoTable table{};
    std::size_t k = 0;
    for (std::size_t i = 1; i < 20; ++i)
        for (std::size_t j = 0; j < i; ++j, ++k) {
            table[i * 20 + j] = lower[k];
            table[j * 20 + i] = lower[k];
        }
    return table;
}

extern const TAminoTable DayhoffTable;
extern const TAminoTable JTTTable;
extern const TAminoTable mtREV24Table;
extern const TAminoTable cpREVTable;
extern const TAminoTable rtREVTable;
extern const TAminoTable WAGTable;
extern const TAminoTable LGTable;

extern const TAminoFreqs DayhoffFreqs;
extern const TAminoFreqs JTTFreqs;
extern const TAminoFreqs mtREV24Freqs;
extern const TAminoFreqs cpREVFreqs;
extern const TAminoFreqs rtREVFreqs;
extern const TAminoFreqs WAGFreqs;
extern const TAminoFreqs LGFreqs;

} // namespace zelk
