// One profile-to-profile join of the progressive phase: the score and
// frequency profiles of two groups, their linear-space alignment with
// position-specific gap costs, and the gapped rows copied back.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class TClustalWThread;

// Aligns the group-1 sequences with the group-2 sequences (groups[i] for
// sequence i from 0; sequences not marked aligned count as group 0). Returns
// the score div 100, 0 when a group is empty, -1 when no score matrix could
// be built. Raises Exception("Error in aln_path") on a broken edit script.
std::int32_t ProfileAlign(TClustalWThread& thread, std::vector<std::int32_t>& groups,
                          const std::vector<bool>& aligned);

} // namespace zelk
