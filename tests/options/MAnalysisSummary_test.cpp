/*
 * Checks the text report of an analysis run against complete expected strings, along with how its
 * inputs are gathered and how it is written to a file. The fixture fixes the time zone and the
 * start and end times, and small helpers rebuild the column layout of the report. Other tests fill
 * a summary from a TAnalysisInfo that holds a tree, or write it to a temporary file and read that
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "options/MAnalysisInfo.h"
#include "options/MAnalysisSummary.h"
#include "tests/support/FileBytes.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Summary times in UTC, so the golden texts read the same everywhere.
class SummaryTest : public ::testing::Test {
protected:
    // Keeps the old TZ for TearDown before overwriting it. tzset has to follow setenv, because the
    // C library may otherwise go on using the zone it has already read.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            SavedTz = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // 2024-03-05 14:07:09 UTC and 12.5 s later.
        Start = std::chrono::system_clock::from_time_t(1709647629);
        Summary.SetStartTime(Start);
        // The half second is deliberate in the expected texts: the end stamp drops it and shows
        // 14:07:21, while the execution time shows 12.500.
        Summary.SetEndTime(Start + std::chrono::milliseconds(12500));
    }
    // The environment belongs to the whole process, so without this step later tests would run in
    // UTC. An empty SavedTz means there is no value to put back, and the variable is removed.
    void TearDown() override {
        if (SavedTz.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", SavedTz.c_str(), 1);
        ::tzset();
    }

    TAnalysisSummary Summary;
    TAnalysisSummary::TTime Start;
    std::string SavedTz;
};

const std::string Header = ";   ZELK 7 (Sequence Evolution Workbench)\n"
                           ";\n"
                           ";   Suggested Citation for ZELK 7:\n"
                           ";   The ZELK developers. ZELK: a workbench for the evolutionary "
                           "analysis of\n"
                           ";   molecular sequences, version 7.\n";

// Builds a line with the key padded to 40 columns, then "= " and the value. resize would also cut
// a longer key, so keys passed here must fit in 40 characters.
std::string Key(const std::string& key, const std::string& value) {
    std::string padded = key;
    padded.resize(40, ' ');
    return "\t" + padded + "= " + value + "\n";
}

// Differs from Key only in having no blank after "=", as the report writes its two time stamps.
std::string Stamp(const std::string& key, const std::string& value) {
    std::string padded = key;
    padded.resize(40, ' ');
    return "\t" + padded + "=" + value + "\n";
}

TEST_F(SummaryTest, AMinimalRunHasNoSitesBranchLengthsOrMessages) {
    Summary.SetDataType(snProtein);
    Summary.SetNumTaxa(5);
    Summary.DataFileName = "prot.zlk";
    // A sum of zero must leave out the branch length line. The site count is not set at all, and
    // its line is missing from the expected text too.
    Summary.SumOfBranchLengths = 0.0;
    EXPECT_EQ(Summary.SummaryText(),
              Header + "\n[General Info]\n\n" + Key("Data Type", "amino acid") +
                  Key("No. of Taxa", "       5") + Key("Data File", "prot.zlk") +
                  "\n[Analysis Statistics]\n\n" + Stamp("Start Time", "2024-03-05 14:07:09") +
                  Stamp("End Time", "2024-03-05 14:07:21") +
                  Key("Execution Time", "  12.500 (seconds)") +
                  Key("Peak Memory Used(Working Set)", "Not available"));
}

TEST_F(SummaryTest, AFullRunListsEverySection) {
    Summary.SetDataType(snNucleotide);
    Summary.SetNumTaxa(12);
    Summary.SetNumSites(1234);
    Summary.DataFileName = "nuc.zlk";
    // Only this option reaches the report. The next has no dash and "a-b-c" has two, and both are
    // dropped without an error.
    Summary.AddOptionPair("Test of Phylogeny - Bootstrap method");
    Summary.AddOptionPair("No dash here");
    Summary.AddOptionPair("a-b-c");
    // Shown with three decimals, so it appears as 1.235.
    Summary.SumOfBranchLengths = 1.23456;
    Summary.ModelInfoListWithClock = TAnalysisSummary::TLines{"Model = HKY+G (clock)"};
    Summary.ModelInfoList = TAnalysisSummary::TLines{"Model = HKY+G"};
    // The value arrives already formatted, blanks included, and is placed after "= " unchanged.
    Summary.AddParsimonyInfo("Tree Length", "     123");
    Summary.AddCalculatedValue("D", "  -1.234");
    Summary.AddCaptionStrings({"Line one", "Disclaimer: x"});
    Summary.AddMessage("Some sites were dropped");
    // A repeated message is listed once. Having any message also adds the notice near the top that
    // points to the end of the report.
    Summary.AddMessage("Some sites were dropped");
    Summary.AddMessage("Second");
    const std::string asterisks = "; " + std::string(76, '*') + "\n";
    EXPECT_EQ(Summary.SummaryText(),
              Header + "\n\n" + asterisks +
                  ";        Please see the important message(s) at the bottom of this file \n" +
                  asterisks + "\n[General Info]\n\n" + Key("Data Type", "nucleotide (non-coding)") +
                  Key("No. of Taxa", "      12") + Key("No. of Sites", "    1234") +
                  Key("Data File", "nuc.zlk") + "\n[Analysis Settings]\n\n" +
                  Key("Test of Phylogeny", "Bootstrap method") + "\n[Analysis Statistics]\n\n" +
                  Stamp("Start Time", "2024-03-05 14:07:09") +
                  Stamp("End Time", "2024-03-05 14:07:21") +
                  Key("Execution Time", "  12.500 (seconds)") +
                  Key("Peak Memory Used(Working Set)", "Not available") +
                  Key("Sum of branch lengths", "   1.235") +
                  "Model Information (*** With Clock ***)\n\tModel = HKY+G (clock)\n"
                  "Model Information (*** Without Clock ***)\n\tModel = HKY+G\n" +
                  "\t" + std::string("Tree Length") + std::string(29, ' ') + "=      123\n" +
                  "\tD" + std::string(39, ' ') + "=   -1.234\n" + "\n\n" +
                  "; Note: The caption below pertains to the results generated for this "
                  "analysis.\n;\n; Caption:\n;\n; Line one\n; Disclaimer: x\n" +
                  "\n\n" + asterisks +
                  ";                 Please note the following important messages:\n" + asterisks +
                  ";\tSome sites were dropped\n;\tSecond\n");
}

TEST_F(SummaryTest, ANaNBranchLengthSumLeavesTheTextUnbuilt) {
    Summary.SumOfBranchLengths = std::numeric_limits<double>::quiet_NaN();
    try {
        Summary.BuildSummary();
        // Reached only when BuildSummary returns normally, which means that NaN went through
        // unnoticed.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "A calculated value is NAN (Not a Number)");
    }
}

TEST(AnalysisSummaryOptions, TrimsTheTwoParts) {
    TAnalysisSummary summary;
    // Blanks around both parts are removed, but the one inside "Complete deletion" stays. The
    // accepted pair is stored joined by "=".
    for (const char* text : {"  Gaps  -  Complete deletion ", "two-dash-text", "none"})
        summary.AddOptionPair(text);
    EXPECT_EQ(summary.AnalysisOptions(), (std::vector<std::string>{"Gaps=Complete deletion"}));
}

TEST(AnalysisSummaryNames, NameEveryDataType) {
    EXPECT_EQ(TAnalysisSummary::DataTypeName(snNucleotide), "nucleotide (non-coding)");
    EXPECT_EQ(TAnalysisSummary::DataTypeName(snCoding), "nucleotide (coding)");
    EXPECT_EQ(TAnalysisSummary::DataTypeName(snProtein), "amino acid");
    EXPECT_EQ(TAnalysisSummary::DataTypeName(snDistance), "distance matrix");
    EXPECT_EQ(TAnalysisSummary::DataTypeName(snTree), "Newick tree");
    EXPECT_EQ(TAnalysisSummary::DataTypeName(snNoToken), "unknown");
}

TEST(AnalysisSummaryComplete, TakesTaxaSitesAndTheFirstTreesLengths) {
    TAnalysisInfo info;
    info.MyNoOfSeqs = 3;
    info.MyNoOfSites = 40;
    auto trees = std::make_unique<TTreeList>();
    auto tree = std::make_unique<TTreeData>(3, true, false, false);
    // With three taxa numbered 0 to 2, the first inner node is number 3. It joins taxa 0 and 1,
    // and the second inner node joins node 3 with taxon 2.
    tree->SetNode(0, 0, 1);
    tree->SetNode(1, 3, 2);
    // The four branches get 0.25, 0.5, 0.75 and 1.0, which add up to the 2.5 expected below.
    for (std::int32_t j = 0; j < 4; ++j)
        tree->SetBLen(j, 0.25 * (j + 1));
    ASSERT_EQ(trees->Add(std::move(tree)), nullptr);
    info.MyOriTreeList = std::move(trees);
    // The summary belongs to info and is also filled from it, so info must outlive this reference.
    TAnalysisSummary& summary = *info.AnalysisSummary;
    summary.CompleteSummary(info);
    EXPECT_EQ(summary.NumTaxa(), 3);
    EXPECT_EQ(summary.NumSites(), 40);
    EXPECT_DOUBLE_EQ(summary.SumOfBranchLengths, 2.5);
    EXPECT_TRUE(summary.EndTime().has_value());
    // A taxon count set before stays.
    summary.SetNumTaxa(9);
    // info still says 3 sequences, so keeping 9 shows that a second call does not overwrite a
    // count that is already set.
    summary.CompleteSummary(info);
    EXPECT_EQ(summary.NumTaxa(), 9);
}

TEST(AnalysisSummaryComplete, NoTreeLeavesNoBranchLengthSum) {
    TAnalysisInfo info;
    info.AnalysisSummary->CompleteSummary(info);
    // -1.0 marks that there is no sum, which keeps it apart from a tree whose lengths add up to
    // zero.
    EXPECT_EQ(info.AnalysisSummary->SumOfBranchLengths, -1.0);
}

TEST(AnalysisSummaryFile, WritesOnlyTheMessagesInThisEdition) {
    // The process id keeps test runs that happen at the same time from using the same file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zelk-summary-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    TAnalysisSummary summary;
    summary.WriteToFile(path);
    // With no messages there is nothing to write, and not even an empty file may appear.
    EXPECT_FALSE(std::filesystem::exists(path));
    summary.AddMessage("first");
    summary.AddMessage("second");
    summary.WriteToFile(path);
    EXPECT_EQ(ReadFile(path),
              "ZELK-CC produced the following important messages\n1. first\n2. second\n");
    // With true the complete report is written. It replaces the earlier content, since the file
    // must then equal SummaryText exactly.
    summary.WriteToFile(path, true);
    EXPECT_EQ(ReadFile(path), summary.SummaryText());
    std::filesystem::remove(path);
}

} // namespace

} // namespace zelk
