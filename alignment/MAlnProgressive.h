// The aligner's second phase: the rooted guide tree, sequence weights,
// similarities, and the progressive joins (tree order first, the too
// divergent sequences one at a time afterwards), then the overall score.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class TClustalWThread;

// NumSeqs when done, 0 when stopped (terminated, aborted at the divergence
// question, or fewer than two sequences), -1 when a join failed.
std::int32_t ProgressiveAlign(TClustalWThread& thread, std::int32_t first);

// The number of gap openings between two aligned rows over positions 1..l-1.
std::int32_t CountGapOpenings(const std::vector<std::uint8_t>& s1,
                              const std::vector<std::uint8_t>& s2, std::int32_t l);

} // namespace zelk
