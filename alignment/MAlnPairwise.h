// The aligner's first phase: every pair of loaded sequences aligned in linear
// space with affine gaps, each pair's identity turned into a distance.
#pragma once

#include <cstdint>

namespace zelk {

class TClustalWThread;

// Fills DistMatrix[i][j] and [j][i] for the pairs i < j of the given ranges
// (sequence numbers from 0). 1 when all pairs were done, 0 when the thread
// was terminated, -1 when the score matrix could not be built. The pairs run
// on thread.PairwiseThreads workers; the distances do not depend on it.
std::int32_t PairwiseAlign(TClustalWThread& thread, std::int32_t firstI, std::int32_t lastI,
                           std::int32_t firstJ, std::int32_t lastJ);

} // namespace zelk
