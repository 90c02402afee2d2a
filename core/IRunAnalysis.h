// The analysis of a run as the engines' worker threads reach it through the
// run's progress reporter. Each engine declares the interface it needs,
// derived from this root, and the options layer's analysis implements them;
// a thread finds its engine's interface with dynamic_cast, so no engine needs
// the application's analysis class.
#pragma once

namespace zelk {

class IRunAnalysis {
public:
    virtual ~IRunAnalysis() = default;
};

} // namespace zelk
