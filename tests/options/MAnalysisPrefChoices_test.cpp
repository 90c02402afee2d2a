/*
 * Tests what happens once the user accepts the analysis options: the rows become name=value lines,
 * a tree file that is to be used is checked, and the distance and tree packs are filled. MakeRows
 * turns short literals into setting rows, which go either to AcceptChosenOptions or to a
 * TChosenOptions that answers questions about them. Refusals come back as a false result and one
 * recorded dialog, so the fixture clears its recorder between cases. The query tests mostly run
 * through tables of rows and expected answers, with stress on what a missing, inapplicable or
 * unreadable row yields.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/ZelkUtils_NV.h"
#include "options/MAnalysisPrefChoices.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

struct TRow {
    std::string Name;
    std::string Value;
    // Defaults to true so that most literals need only a name and a value; with false the readers
    // see "Not Applicable" in place of Value.
    bool Applicable = true;
};

// Text rows with the given values; a pick-list row keeps its value as text
// just the same, which is all the readers look at.
TAnalysisSettingList MakeRows(const std::vector<TRow>& rows) {
    TAnalysisSettingList list;
    for (const TRow& r : rows) {
        auto s = std::make_unique<TStringAnalysisSetting>(0);
        s->Setup(r.Name, r.Value);
        s->SetDisplayName(r.Name);
        s->SetIsApplicable(r.Applicable);
        // The list takes ownership of the row, so s is empty from here on.
        list.push_back(std::move(s));
    }
    return list;
}

TEST(BuildNameValueLines, OneLinePerRowWithNotApplicableValues) {
    const auto rows = MakeRows({{"Gaps/Missing Data Treatment", "Complete deletion"},
                                {"Site Coverage Cutoff (%)", "95", false}});
    // Rows keep their order, and one that does not apply still gets a line; only its stored 95
    // gives way to "Not Applicable".
    EXPECT_EQ(BuildNameValueLines(rows),
              (std::vector<std::string>{"Gaps/Missing Data Treatment=Complete deletion",
                                        "Site Coverage Cutoff (%)=Not Applicable"}));
}

// The two analyses whose tree comes from a file: the choice that takes it
// from a file, and the row that names the file.
const struct {
    TDistTreeDlgOption Option;
    // FileRow counts only while the row named by Choice holds "Use tree from file"; with another
    // choice the file is not looked at.
    const char* Choice;
    const char* FileRow;
} TreeFileRoads[] = {{dtdoMLComputeUserTreeBLens, "Tree to Use", "User Tree File"},
                     {dtdoMLTree, "Initial Tree for ML", "Initial Tree File"}};

// Gives each test a new folder holding one readable tree, and a recorder for dialogs.
// AcceptChosenOptions is not handed the recorder, yet its messages are read from UI.Dialogs, so UI
// has to be alive during the call.
class AcceptChosenOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-pref-XXXXXX").string();
        // The name is filled in within tmpl itself, so Folder can be built only after this call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Folder = tmpl + "/";
        std::ofstream(Folder + "tree.nwk") << "(a,b,c);\n";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    std::string Folder;
    TRecordingUI UI;
};

TEST_F(AcceptChosenOptionsTest, ChecksTheTreeFileOfAUserTree) {
    struct TCase {
        const char* What;
        TDistTreeDlgOption Option;
        std::vector<TRow> Rows;
        bool Accepted;
        std::string Message;
    };
    // Two rows per case, the choice first and the file second; the loop relies on that order when
    // it edits rows[1]. The last case names a missing file and is accepted all the same, because
    // its choice makes the tree automatically.
    const std::vector<TCase> cases = {
        {"file exists",
         dtdoMLComputeUserTreeBLens,
         {{"Tree to Use", "Use tree from file"}, {"User Tree File", "tree.nwk"}},
         true,
         ""},
        {"no file given",
         dtdoMLComputeUserTreeBLens,
         {{"Tree to Use", "Use tree from file"}, {"User Tree File", "   "}},
         false,
         "You need to specify a Tree file."},
        {"file missing",
         dtdoMLComputeUserTreeBLens,
         {{"Tree to Use", "Use tree from file"}, {"User Tree File", "none.nwk"}},
         false,
         "The tree file you specified does not exist."},
        {"initial tree for ML from a missing file",
         dtdoMLTree,
         {{"Initial Tree for ML", "Use tree from file"}, {"Initial Tree File", "none.nwk"}},
         false,
         "The tree file you specified does not exist."},
        {"a tree file named but not used",
         dtdoMLTree,
         {{"Initial Tree for ML", "Make initial tree automatically (BioNJ)"},
          {"Initial Tree File", "none.nwk"}},
         true,
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // One recorder serves all the cases, so a dialog left from the last one would spoil the
        // count of exactly one.
        UI.Dialogs.clear();
        std::vector<TRow> rows = c.Rows;
        // Only values with ".nwk" get the folder in front, which leaves the blank value blank, so
        // that it counts as no file given. The blanks added on both sides show that the path is
        // trimmed before the file is looked up.
        if (rows[1].Value.find(".nwk") != std::string::npos)
            rows[1].Value = " " + Folder + rows[1].Value + " ";
        const auto list = MakeRows(rows);
        std::vector<std::string> lines;
        TDistPack dist;
        TTreePack trees;
        EXPECT_EQ(AcceptChosenOptions(c.Option, list, false, lines, dist, trees), c.Accepted);
        // Checked for refused cases too: the lines are filled whether or not the tree file passes.
        EXPECT_EQ(lines, BuildNameValueLines(list));
        EXPECT_TRUE(trees.IsValid());
        if (c.Message.empty())
            EXPECT_TRUE(UI.Dialogs.empty());
        else {
            ASSERT_EQ(UI.Dialogs.size(), 1u);
            EXPECT_EQ(UI.Dialogs[0].Text, c.Message);
        }
    }
}

// A tree file that is there but is no regular file is named so, for either
// tree row; a pipe with no writer would block a reader that opened it.
TEST_F(AcceptChosenOptionsTest, ATreeFileThatIsNoRegularFileIsSaidToBeOne) {
    ASSERT_EQ(::mkfifo((Folder + "pipe.nwk").c_str(), 0600), 0);
    std::filesystem::create_directory(Folder + "folder.nwk");
    // Each of these exists, so "does not exist" would be the wrong message. Three files against
    // two tree rows make six calls, each with new packs and one dialog.
    const struct {
        const char* What;
        std::string File;
    } files[] = {
        {"pipe", Folder + "pipe.nwk"}, {"device", "/dev/null"}, {"folder", Folder + "folder.nwk"}};
    for (const auto& f : files)
        for (const auto& r : TreeFileRoads) {
            SCOPED_TRACE(std::string(f.What) + " as the " + r.FileRow);
            UI.Dialogs.clear();
            const auto list = MakeRows({{r.Choice, "Use tree from file"}, {r.FileRow, f.File}});
            std::vector<std::string> lines;
            TDistPack dist;
            TTreePack trees;
            EXPECT_FALSE(AcceptChosenOptions(r.Option, list, false, lines, dist, trees));
            ASSERT_EQ(UI.Dialogs.size(), 1u);
            EXPECT_EQ(UI.Dialogs[0].Text, "The tree file you specified is not a regular file.");
        }
}

// A tree file whose name is there but which cannot be read is named so, with
// the system's reason, never as missing, for either tree row: a link that
// leads back to itself (for any user), and for a user that permissions stop
// (not root), a file that may not be read and one in a folder that may not
// be searched.
TEST_F(AcceptChosenOptionsTest, ATreeFileThatCannotBeReadIsSaidToBeOne) {
    // The link's target is its own path, so following it fails with ELOOP for root as well, since
    // no permission is involved.
    std::filesystem::create_symlink(Folder + "loop.nwk", Folder + "loop.nwk");
    // The expected reason is built from the error number and not typed in, so the test does not
    // depend on the wording the system library uses.
    std::vector<std::pair<std::string, std::string>> files = {
        {Folder + "loop.nwk", std::generic_category().message(ELOOP)}};
    // Named outside the branch because the folder's mode is opened up again at the end, which lets
    // TearDown delete the tree inside it.
    const std::string closed = Folder + "closed/";
    // Root passes over permission bits, so for root both files would open and only the link is
    // tried: two calls in place of six.
    if (::geteuid() != 0) {
        std::ofstream(Folder + "locked.nwk") << "(a,b,c);\n";
        // Mode 0 stops reading but not finding: the file can still be seen in its folder, so the
        // refusal has to come from an attempt or check to read it.
        ASSERT_EQ(::chmod((Folder + "locked.nwk").c_str(), 0), 0);
        std::filesystem::create_directory(closed);
        // Written before the mode changes, since a folder without search permission takes no new
        // files.
        std::ofstream(closed + "tree.nwk") << "(a,b,c);\n";
        // 0600 on a folder leaves out the execute bit, which is the right to reach names inside
        // it. The tree has normal permissions, but its path cannot be followed, and the system
        // answers EACCES, not that the file is missing.
        ASSERT_EQ(::chmod(closed.c_str(), 0600), 0);
        const std::string denied = std::generic_category().message(EACCES);
        files.emplace_back(Folder + "locked.nwk", denied);
        files.emplace_back(closed + "tree.nwk", denied);
    }
    for (const auto& [file, reason] : files)
        for (const auto& r : TreeFileRoads) {
            SCOPED_TRACE(file + " as the " + r.FileRow);
            UI.Dialogs.clear();
            const auto list = MakeRows({{r.Choice, "Use tree from file"}, {r.FileRow, file}});
            std::vector<std::string> lines;
            TDistPack dist;
            TTreePack trees;
            EXPECT_FALSE(AcceptChosenOptions(r.Option, list, false, lines, dist, trees));
            ASSERT_EQ(UI.Dialogs.size(), 1u);
            EXPECT_EQ(UI.Dialogs[0].Text,
                      "The tree file you specified cannot be read (" + reason + ").");
        }
    ::chmod(closed.c_str(), 0700);
}

TEST_F(AcceptChosenOptionsTest, FillsTheDistancePackFromTheRows) {
    // The rows name only the distance; nothing in them says neighbour joining, so the tree type
    // comes from the dtdoNJTree option. There is no tree file row, and none is asked for.
    const auto rows = MakeRows({{"Model/Method", "p-distance"}});
    std::vector<std::string> lines;
    TDistPack dist;
    TTreePack trees;
    EXPECT_TRUE(AcceptChosenOptions(dtdoNJTree, rows, false, lines, dist, trees));
    EXPECT_TRUE(dist.HasDistType(gdPropDist));
    EXPECT_TRUE(trees.HasTreeType(ttNJ));
}

// ---- Queries ------------------------------------------------------------------------

TEST(TChosenOptions, DeletionAndCoverage) {
    struct TCase {
        std::vector<TRow> Rows;
        bool Complete, Partial, Pairwise;
        std::int32_t Cutoff;
    };
    // The cutoff counts only under partial deletion: the same "95" gives 95 there and -1 under
    // complete deletion. Text that is no number, such as "9x", also gives -1 and does not throw.
    // Without a treatment row all three questions are answered no.
    const std::vector<TCase> cases = {
        {{}, false, false, false, -1},
        {{{"Gaps/Missing Data Treatment", "Complete deletion"}, {"Site Coverage Cutoff (%)", "95"}},
         true,
         false,
         false,
         -1},
        {{{"Gaps/Missing Data Treatment", "Partial deletion"}, {"Site Coverage Cutoff (%)", "95"}},
         false,
         true,
         false,
         95},
        {{{"Gaps/Missing Data Treatment", "Partial deletion"}, {"Site Coverage Cutoff (%)", "9x"}},
         false,
         true,
         false,
         -1},
        {{{"Gaps/Missing Data Treatment", "Pairwise deletion"}}, false, false, true, -1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Adds the index of the case to a failure message, as these cases have no names.
        SCOPED_TRACE(i);
        // Kept in a named variable so that the rows live as long as the object that reads them.
        const auto rows = MakeRows(cases[i].Rows);
        const TChosenOptions o(rows);
        EXPECT_EQ(o.IsCompleteDeletion(), cases[i].Complete);
        EXPECT_EQ(o.IsPartialDeletion(), cases[i].Partial);
        EXPECT_EQ(o.IsPairwiseDeletion(), cases[i].Pairwise);
        EXPECT_EQ(o.SiteCoverageCutoff(), cases[i].Cutoff);
    }
}

TEST(TChosenOptions, CodonPositionsLabelsAndRecoding) {
    const auto none = MakeRows({});
    // All four flags are on, yet the set is 0, because there is no codon position row.
    EXPECT_EQ(TChosenOptions(none).CodonPositionSet({true, true, true, true}), 0);
    EXPECT_FALSE(TChosenOptions(none).UseSelectedLabels());
    EXPECT_FALSE(TChosenOptions(none).UseRecoding());

    // The label row is present with an empty value, and its presence is enough for the "Labelled
    // Sites" row to take effect.
    const auto rows = MakeRows({{"Select Codon Positions", "1st, 3rd, "},
                                {"Labels to Include", ""},
                                {"Labelled Sites", "Sites with Selected Labels"},
                                {"Recode Bases", "RY"}});
    const TChosenOptions o(rows);
    // The row only has to be there; the flags decide. First and third give 1 + 4 = 5, and the last
    // flag alone gives 8 although the row's text still reads "1st, 3rd, ".
    EXPECT_EQ(o.CodonPositionSet({true, false, true, false}), 5);
    EXPECT_EQ(o.CodonPositionSet({false, false, false, true}), 8);
    EXPECT_TRUE(o.UseSelectedLabels());
    EXPECT_FALSE(o.UseUnlabelledSites());
    EXPECT_TRUE(o.UseRecoding());
    EXPECT_EQ(o.RecodeSchemeName(), "RY");

    // Labelled sites without the label row, recoding that does not apply.
    const auto other = MakeRows({{"Labelled Sites", "Unlabelled Sites"}, {"Recode Bases", "None"}});
    // The value asks for unlabelled sites, but without a "Labels to Include" row the answer stays
    // no.
    EXPECT_FALSE(TChosenOptions(other).UseUnlabelledSites());
    EXPECT_FALSE(TChosenOptions(other).UseRecoding());
    // "None" counts as no recoding, so the scheme name is empty and not the word "None".
    EXPECT_EQ(TChosenOptions(other).RecodeSchemeName(), "");
    const auto na = MakeRows({{"Recode Bases", "RY", false}});
    EXPECT_FALSE(TChosenOptions(na).UseRecoding());
}

TEST(TChosenOptions, CountsOfReplicatesAndThreads) {
    struct TCase {
        std::vector<TRow> Rows;
        std::int32_t Reps, Threads;
    };
    // The fallbacks are 0 replicates and 1 thread, used for missing rows, rows that do not apply,
    // and a thread row whose text is empty or a sentence. No case throws; BootstrapRowValue,
    // tested further down, is the strict counterpart.
    const std::vector<TCase> cases = {
        {{}, 0, 1},
        {{{"No. of Bootstrap Replications", "500"}, {"Number of Threads", "6"}}, 500, 6},
        {{{"No. of Bootstrap Replications", "500", false}, {"Number of Threads", "6", false}},
         0,
         1},
        {{{"Number of Threads", "Multithreading restricted to single ML analysis"}}, 0, 1},
        {{{"Number of Threads", ""}}, 0, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto rows = MakeRows(cases[i].Rows);
        EXPECT_EQ(TChosenOptions(rows).BootstrapReplicates(), cases[i].Reps);
        EXPECT_EQ(TChosenOptions(rows).NumberOfThreads(), cases[i].Threads);
    }
}

TEST(TChosenOptions, InitialTreeMethod) {
    // The whole text is compared after its outer blanks are trimmed, as the BioNJ case shows. A
    // tree taken from a file gives 4, the same code as the default method, so 4 alone does not
    // tell the two apart.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"Make initial tree automatically (Neighbor Joining)", 0},
        {"  Make initial tree automatically (BioNJ) ", 1},
        {"Make initial tree automatically (Maximum Parsimony)", 3},
        {"Make initial tree automatically (Default - NJ/BioNJ)", 4},
        {"Use tree from file", 4},
    };
    for (const auto& [value, method] : cases) {
        SCOPED_TRACE(value);
        const auto rows = MakeRows({{"Initial Tree for ML", value}});
        EXPECT_EQ(TChosenOptions(rows).InitialTreeMethod(), method);
    }
    // With no such row the answer is again 4.
    EXPECT_EQ(TChosenOptions(MakeRows({})).InitialTreeMethod(), 4);
}

TEST(TChosenOptions, ClockStringency) {
    struct TCase {
        std::vector<TRow> Rows;
        std::int32_t Level;
        bool Merge;
    };
    // The level equals the number of StdErrors in the text, 0 for "All clocks", and 4 when neither
    // row is there. It can come from either row, with "Clock Stringency" ahead: the last case
    // gives 1, not 3. Merging is read from "Clock Stringency" alone, so the same kind of text
    // under "Clock Stringency Type" gives level 3 but no merge.
    const std::vector<TCase> cases = {
        {{}, 4, false},
        {{{"Clock Stringency", "All clocks (do not merge clock rates)"}}, 0, false},
        {{{"Clock Stringency", "Few clocks (merge clock rates on 2 StdErrors)"}}, 2, true},
        {{{"Clock Stringency Type", "Fewer clocks (merge clock rates on 3 StdErrors)"}}, 3, false},
        {{{"Clock Stringency", "Many clocks (merge clock rates on 1 StdError)"},
          {"Clock Stringency Type", "Fewer clocks (merge clock rates on 3 StdErrors)"}},
         1,
         true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto rows = MakeRows(cases[i].Rows);
        EXPECT_EQ(TChosenOptions(rows).ClockStringencyLevel(), cases[i].Level);
        EXPECT_EQ(TChosenOptions(rows).MergeClockRates(), cases[i].Merge);
    }
}

TEST(TChosenOptions, BranchSwapFilter) {
    // -1 marks a missing row and cannot be mistaken for a real filter, as those are all positive.
    EXPECT_EQ(TChosenOptions(MakeRows({})).BranchSwapFilter(), -1.0L);
    // "None" gives the largest 32-bit signed integer, far above the real filters, which rise by
    // 0.5 from 2.5 to 4.5 as the name gets weaker. Halves and this integer are exact in binary, so
    // comparing with equality is sound.
    const std::vector<std::pair<std::string, long double>> cases = {
        {"None", 2147483647.0L}, {"Very Strong", 2.5L}, {"Strong", 3.0L},
        {"Moderate", 3.5L},      {"Weak", 4.0L},        {"Very Weak", 4.5L}};
    for (const auto& [value, filter] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(TChosenOptions(MakeRows({{"Branch Swap Filter", value}})).BranchSwapFilter(),
                  filter);
    }
    try {
        // Names are matched with their capitals: "Weak" gives 4.0, while "weak" is an error and
        // not a fallback to -1.
        TChosenOptions(MakeRows({{"Branch Swap Filter", "weak"}})).BranchSwapFilter();
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid Branch length filter selected");
    }
}

TEST(TChosenOptions, ClockTypeCodeAndLevelNumber) {
    struct TCase {
        std::vector<TRow> Rows;
        std::int32_t TypeCode, LevelNumber;
    };
    // The type code looks at "Clock Type" only: 0 for global, 1 for an empty value, 2 for local or
    // no row. The level number also uses the stringency rows, and gives -1 where
    // ClockStringencyLevel would give 4.
    const std::vector<TCase> cases = {
        {{}, 2, -1},
        {{{"Clock Type", "Global clocks"}}, 0, 0},
        {{{"Clock Type", ""}}, 1, -1},
        {{{"Clock Type", "Local clocks"}}, 2, -1},
        {{{"Clock Stringency", "Many clocks (merge clock rates on 1 StdError)"}}, 2, 1},
        {{{"Clock Stringency Type", "All clocks (do not merge clock rates)"}}, 2, 0},
        {{{"Clock Stringency Type", "Fewer clocks (merge clock rates on 3 StdErrors)"}}, 2, 3},
        // "Clock Type" is read first.
        {{{"Clock Type", "Local clocks"},
          {"Clock Stringency", "Few clocks (merge clock rates on 2 StdErrors)"}},
         2,
         -1},
        {{{"Clock Stringency", "few clocks"}}, 2, -1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto rows = MakeRows(cases[i].Rows);
        EXPECT_EQ(TChosenOptions(rows).ClockTypeCode(), cases[i].TypeCode);
        EXPECT_EQ(TChosenOptions(rows).ClockLevelNumber(), cases[i].LevelNumber);
    }
}

TEST(TChosenOptions, TestOrVarianceAndTheBootstrapRowText) {
    struct TCase {
        std::vector<TRow> Rows;
        bool TestOrVariance, Analytical;
    };
    // Either row is enough, provided it applies and does not say "None". In the sixth case the
    // test is "None" but the variance is analytical, so both answers are yes; a bootstrap variance
    // counts as a variance but not as an analytical one.
    const std::vector<TCase> cases = {
        {{}, false, false},
        {{{"Test of Phylogeny", "None"}}, false, false},
        {{{"Test of Phylogeny", "Bootstrap method"}}, true, false},
        {{{"Test of Phylogeny", "Bootstrap method", false}}, false, false},
        {{{"Variance Estimation Method", "None"}}, false, false},
        {{{"Test of Phylogeny", "None"}, {"Variance Estimation Method", "Analytical method"}},
         true,
         true},
        {{{"Variance Estimation Method", "Bootstrap method"}}, true, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto rows = MakeRows(cases[i].Rows);
        EXPECT_EQ(TChosenOptions(rows).HasTestOrVariance(), cases[i].TestOrVariance);
        EXPECT_EQ(TChosenOptions(rows).IsAnalyticalVariance(), cases[i].Analytical);
    }

    // Outer blanks are dropped before the number is read, so " 250 " is taken as 250.
    EXPECT_EQ(
        TChosenOptions(MakeRows({{"No. of Bootstrap Replications", " 250 "}})).BootstrapRowValue(),
        250);
    // Returns the message of the exception, or "(taken)" when there is none, so an accepted value
    // shows up as a plain text mismatch.
    const auto refused = [](const std::vector<TRow>& rows) {
        try {
            TChosenOptions(MakeRows(rows)).BootstrapRowValue();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("(taken)");
    };
    // Where BootstrapReplicates answers 0, this reader throws and quotes the text it saw: "Not
    // Applicable" for an inapplicable row whose stored value is 500, and an empty string when the
    // row is missing. "5e2" is refused too, as only integer notation is read.
    EXPECT_EQ(refused({{"No. of Bootstrap Replications", "500", false}}),
              "\"Not Applicable\" is an invalid integer");
    EXPECT_EQ(refused({{"No. of Bootstrap Replications", "5e2"}}), "\"5e2\" is an invalid integer");
    EXPECT_EQ(refused({}), "\"\" is an invalid integer");
}

TEST(TChosenOptions, TheRandomSeedIsBelow10000) {
    std::int32_t asked = 0;
    // Records the bound it is asked for and answers with 9999, the highest number allowed, since
    // the bound of 10000 is itself excluded.
    const TRandomSeedSource fixed = [&asked](std::int32_t ABelow) {
        asked = ABelow;
        return 9999;
    };
    {
        // The replacement lasts only to the end of this block. Both fixed and asked are declared
        // outside it, so they outlive the time in which the source may be called.
        TPort<const TRandomSeedSource>::TScoped installed(RandomSeedSourcePort(), fixed);
        EXPECT_EQ(TChosenOptions::RandomSeed(), 9999);
        EXPECT_EQ(asked, 10000);
    }
    // The program's own source stays within the range.
    for (int i = 0; i < 200; ++i) {
        const std::int32_t seed = TChosenOptions::RandomSeed();
        // Assertions that stop the test, so a bad source fails once and not up to 200 times.
        ASSERT_GE(seed, 0);
        ASSERT_LE(seed, 9999);
    }
}

TEST(TChosenOptions, SummaryListsTheApplicableRows) {
    auto rows = MakeRows({{"Scope", "Pairs of taxa"},
                          {"Model/Method", "p-distance"},
                          {"Gamma Parameter", "1.00", false}});
    rows[1]->SetDisplayName("Model/Method");
    // Indented by one level: three blanks before the display name.
    auto indented = std::make_unique<TStringAnalysisSetting>(1);
    // The name "Rates" and the display name differ, and the summary uses the longer display name,
    // which is what sets the width below.
    indented->Setup("Rates", "Uniform");
    indented->SetDisplayName("Rates among Sites");
    rows.push_back(std::move(indented));
    // Indent 3, plus 17 for "Rates among Sites", the longest display name among the rows, plus 10
    // of spacing: 30 in all.
    const std::int32_t width = 3 + 17 + 10;
    // Row 2 is left out because it does not apply, while the others keep their order. Each report
    // line gets two more blanks in front, on top of the row's own indent.
    EXPECT_EQ(TChosenOptions(rows).ChosenOptionsSummary(),
              (std::vector<std::string>{"  " + rows[0]->GetReportLine(width),
                                        "  " + rows[1]->GetReportLine(width),
                                        "  " + rows[3]->GetReportLine(width)}));
    EXPECT_EQ(rows[3]->GetReportLine(width).substr(0, 5), "   Ra");
}

} // namespace

} // namespace zelk
