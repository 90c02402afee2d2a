// A file name reaches a link's program as one argument, whatever it holds:
// blanks, quotes, a leading "-", shell text. The HyPhy link passes its
// batch file so (a name relative to the run's folder, where the program
// runs, so that the argument itself may begin with "-").
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "links/THyPhyLink.h"
#include "tests/support/LinkPrograms.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

const std::string EchoArgs = testing::LinkProgramsFolder() + "echo_args";

struct TNameCase {
    const char* Name;
    const char* File;
};

void PrintTo(const TNameCase& c, std::ostream* os) {
    *os << c.Name;
}

class LinkFileNames : public ::testing::TestWithParam<TNameCase> {};

TEST_P(LinkFileNames, ReachTheProgramAsOneArgument) {
    TRecordingUI ui;
    THyPhyLink link(ui, EchoArgs);
    ASSERT_EQ(link.ExecutablePath, EchoArgs);
    link.Command = GetParam().File;
    link.KeepOutput = true;
    link.CommandLine = "set"; // no preparation step
    bool finished = false;
    link.OnFinished = [&](TAppLink&) { finished = true; };
    link.Execute();
    EXPECT_TRUE(ui.Dialogs.empty()) << ui.Dialogs[0].Text;
    EXPECT_TRUE(finished);
    EXPECT_EQ(link.OutputLines, std::vector<std::string>{"[" + link.Command + "]"});
}

INSTANTIATE_TEST_SUITE_P(Table, LinkFileNames,
                         ::testing::Values(TNameCase{"Blanks", "a file name.bf"},
                                           TNameCase{"Quotes", "it's \"quoted\".bf"},
                                           TNameCase{"LeadingDash", "-starts with a dash.bf"},
                                           TNameCase{"ShellText", "$(touch x); `id` | cat > y.bf"},
                                           TNameCase{"Semicolons", "a;b&c.bf"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

} // namespace zelk
