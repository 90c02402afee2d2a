// The HyPhy link: runs the HyPhy batch interpreter with one argument, the
// batch file, and turns its "STATUS:", "LogL:" and "Progress:" lines into
// progress reports.
#pragma once

#include <string>
#include <vector>

#include "links/AppLinker.h"

namespace zelk {

class THyPhyLink : public TAppLink {
public:
    // The program: the configured path, else "hyphy" on PATH.
    explicit THyPhyLink(TLinkSetup setup, const std::string& configuredPath = "");
    ~THyPhyLink() override;

    // Kept for the launcher.
    std::string Text;
    std::vector<std::int32_t> Values;

    void PrepareInput() override {}
    void HandleOutput(const std::string& line) override;

protected:
    // One argument: Command, the batch or input file.
    std::vector<std::string> ProcessArguments() override { return {Command}; }
};

} // namespace zelk
