// A program link over the stand-in program of the link tests
// (tests/data/links/fake_program): it runs it with the arguments given,
// keeps its output, records each line it handles and counts its completions.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "links/AppLinker.h"
#include "tests/support/LinkPrograms.h"

namespace zelk {

class TFakeLink : public TAppLink {
public:
    TFakeLink(TLinkSetup setup, std::vector<std::string> args)
        : TAppLink(std::move(setup), true), FArgs(std::move(args)) {
        ExecutablePath = testing::LinkProgramsFolder() + "fake_program";
        CommandLine = "fake";
        KeepOutput = true;
        OnFinished = [this](TAppLink&) { ++Completions; };
    }
    std::vector<std::string> Handled;
    int Completions = 0;
    // Runs after each line is recorded (optional).
    std::function<void(const std::string&)> OnLine;
    void PrepareInput() override {}
    void HandleOutput(const std::string& line) override {
        Handled.push_back(line);
        if (OnLine)
            OnLine(line);
    }

protected:
    std::vector<std::string> ProcessArguments() override { return FArgs; }

private:
    std::vector<std::string> FArgs;
};

} // namespace zelk
