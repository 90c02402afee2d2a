// Shared helpers of the aligner tests: running the thread on lines in the
// calling thread and reading the committed fixtures.
#pragma once

#include <string>
#include <vector>

#include "alignment/MAlnThread.h"

namespace zelk::test {

// Runs the whole pipeline on lines (aligned in place); false when it gave no
// result.
inline bool RunAligner(TClustalWThread& thread, std::vector<std::string>& lines) {
    thread.SetSequences(lines);
    return thread.RunPipeline();
}

} // namespace zelk::test
