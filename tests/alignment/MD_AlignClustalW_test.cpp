// The built-in aligner's drivers: options from the analysis settings (the
// shipped aligner sets and single option texts), runs of the current list,
// and the pairwise query driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "alignment/MD_Align.h"
#include "core/CodeTables.h"
#include "core/MD_Sequences.h"
#include "core/ZelkUtils_NV.h"
#include "tests/alignment/AlnHelpers.h"
#include "tests/alignment/SequenceLists.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

// The path ends in a slash, so a case's bare file name is appended to it directly.
const std::string SetsDir = std::string(ZELK_TEST_DATA_DIR) + "/options/aligner/";

// The name = value rows of an analysis options file, as its reader gives
// them (sections and comments left out).
TAlignerOptions ReadOptionsFile(const std::string& path) {
    // A file that cannot be opened gives no lines and so an empty set of rows, not an error here.
    // The expectations of the caller are then what tell of it.
    TAlignerOptions rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The first equals sign splits the row, so a value may hold further ones: "a=b=c" gives
        // the key "a" and the value "b=c".
        const std::size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos)
            continue;
        // Spaces around the sign stay in both halves: "Key = 10" gives "Key " and " 10". Trimming
        // is left to ApplyClustalOptions, so the tests pass it the texts in the state the file has
        // them.
        rows[line.substr(0, eq)] = line.substr(eq + 1); // untrimmed, as in the file
    }
    return rows;
}

using test::ListOf;
using test::Ungapped;

// Answers true to AskAbortIgnore at once, so that a run in a test does not stop to wait for a
// user.
TAlnUserSeam QuietSeam() {
    TAlnUserSeam seam;
    seam.AskAbortIgnore = [](const std::string&) { return true; };
    return seam;
}

// ---- The shipped aligner sets: every text takes effect ----------------------------

struct TSetCase {
    // One shipped set and the settings expected after it. IsDNA picks the half of the row that is
    // compared: DNAMatrix counts when it is true, ProteinMatrix and GapSeparation when it is
    // false. The fields of the other half are fillers, such as the separation of 1 in the
    // nucleotide row.
    const char* File;
    bool IsDNA;
    bool Translated;
    TDNAMatrix DNAMatrix;
    TProteinMatrix ProteinMatrix;
    double PWOpen, PWExtend, MAOpen, MAExtend;
    std::int32_t GapSeparation;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const TSetCase& c, std::ostream* os) {
    *os << c.File;
}

class AlignerSets : public ::testing::TestWithParam<TSetCase> {};

TEST_P(AlignerSets, EveryTextTakesEffect) {
    // The settings are changed through a reference into the driver, so the expectations further
    // down read what ApplyClustalOptions left there.
    const TSetCase& c = GetParam();
    TRecordingUI ui;
    TD_Align driver(ui);
    // Defaults the sets differ from, so that each value shows.
    TAlnSettings& s = driver.ClustalW.Settings;
    // The nucleotide set expects iub, so clustalw must be replaced. The protein sets expect gonnet
    // and blosum, so identity must be too. A new set whose value equals its starting value here
    // would pass even if its text were ignored.
    s.DNAMatrix = TDNAMatrix::clustalw;
    s.ProteinMatrix = TProteinMatrix::identity;
    // The sets give 15 or 10 for these four penalties, so a value of 1 that is left over fails the
    // comparison.
    s.DNAPWGapOpenPenalty = s.DNAGapOpenPenalty = s.ProteinPWGapOpenPenalty =
        s.ProteinGapOpenPenalty = 1;
    s.DNAPWGapExtendPenalty = s.DNAGapExtendPenalty = s.ProteinPWGapExtendPenalty =
        s.ProteinGapExtendPenalty = 1;
    // Expected to become 0.5, which is checked for the nucleotide set.
    s.TransitionWeight = 0.9;
    // Both start on because the protein sets must turn both off. The switches on the next line
    // start off for the opposite reason.
    s.UseNegativeMatrix = s.EndGapSeparation = true;
    s.ResidueSpecificPenalty = s.HydrophilicPenalty = false;
    s.DivergentCutoff = 1;
    s.GapSeparationDistance = 1;
    s.ResetGaps = true;
    // Twelve bases, four codons: short enough to check the translation by eye, and ending in a
    // stop codon so that its sign is checked as well.
    TSequenceList list = ListOf({{"a", "ATGAAACCCTAA"}, {"b", "ATGAAGCCATAA"}});
    driver.SeqList = &list;

    driver.ApplyClustalOptions(ReadOptionsFile(SetsDir + c.File));

    // The coding set holds nucleotides but expects false here, because it is aligned as amino
    // acids on the protein branch.
    EXPECT_EQ(s.IsDNA, c.IsDNA);
    EXPECT_EQ(s.ResetGaps, false); // KeepPredefinedGaps = True
    EXPECT_FALSE(s.UseNegativeMatrix);
    EXPECT_EQ(s.DivergentCutoff, 30);
    // The two branches write to separate fields, so the penalties of the row are compared with the
    // fields of the branch that was taken.
    if (c.IsDNA) {
        EXPECT_EQ(s.DNAMatrix, c.DNAMatrix);
        EXPECT_DOUBLE_EQ(s.DNAPWGapOpenPenalty, c.PWOpen);
        EXPECT_DOUBLE_EQ(s.DNAPWGapExtendPenalty, c.PWExtend);
        EXPECT_DOUBLE_EQ(s.DNAGapOpenPenalty, c.MAOpen);
        EXPECT_DOUBLE_EQ(s.DNAGapExtendPenalty, c.MAExtend);
        EXPECT_DOUBLE_EQ(s.TransitionWeight, 0.5);
    } else {
        EXPECT_EQ(s.ProteinMatrix, c.ProteinMatrix);
        EXPECT_DOUBLE_EQ(s.ProteinPWGapOpenPenalty, c.PWOpen);
        EXPECT_DOUBLE_EQ(s.ProteinPWGapExtendPenalty, c.PWExtend);
        EXPECT_DOUBLE_EQ(s.ProteinGapOpenPenalty, c.MAOpen);
        EXPECT_DOUBLE_EQ(s.ProteinGapExtendPenalty, c.MAExtend);
        EXPECT_TRUE(s.ResidueSpecificPenalty);
        EXPECT_TRUE(s.HydrophilicPenalty);
        EXPECT_FALSE(s.EndGapSeparation);
        EXPECT_EQ(s.GapSeparationDistance, c.GapSeparation);
    }
    // Translation happens while the options are applied, before any run is started. For the two
    // other sets the list must stay as it was given.
    EXPECT_EQ(list.Items(0).IsTranslated, c.Translated);
    if (c.Translated) {
        // ATG, AAA, CCC and TAA give M, K, P and the stop, written as an asterisk.
        EXPECT_EQ(list.Items(0).AminoSeq, "MKP*");
    }
    EXPECT_TRUE(ui.Dialogs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, AlignerSets,
    ::testing::Values(TSetCase{"clustal_align_nucleotide.zao", true, false, TDNAMatrix::iub,
                               TProteinMatrix::identity, 15, 6.66, 15, 6.66, 1},
                      TSetCase{"clustal_align_protein.zao", false, false, TDNAMatrix::clustalw,
                               TProteinMatrix::gonnet, 10, 0.2, 10, 0.2, 4},
                      TSetCase{"clustal_align_coding.zao", false, true, TDNAMatrix::clustalw,
                               TProteinMatrix::blosum, 10, 0.2, 10, 0.2, 6}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in a test name, so the dot and the
        // extension have to go: "clustal_align_protein.zao" becomes "clustal_align_protein".
        std::string name = info.param.File;
        name = name.substr(0, name.find('.'));
        return name;
    });

// ---- Single option texts ----------------------------------------------------------

struct TOptionCase {
    // The name serves as the test's name too, so it must be unique in the table and free of spaces
    // and punctuation.
    const char* Name;
    TAlignerOptions Options;
    // What the settings look like afterwards, checked by the case.
    std::function<bool(const TAlnSettings&)> Holds;
};

void PrintTo(const TOptionCase& c, std::ostream* os) {
    *os << c.Name;
}

class OptionTexts : public ::testing::TestWithParam<TOptionCase> {};

// The driver is new for each case and its settings are not preset, so a case named "Keeps" relies
// on the driver's own defaults: iub for DNA and gonnet for protein. No list is given either, so
// the coding case shows the choice of branch without sequences to translate.
TEST_P(OptionTexts, SetTheAligner) {
    TRecordingUI ui;
    TD_Align driver(ui);
    driver.ApplyClustalOptions(GetParam().Options);
    EXPECT_TRUE(GetParam().Holds(driver.ClustalW.Settings));
}

// Defined ahead of its uses because objects of one source file are initialised in order, and the
// helper below copies it.
const TAlignerOptions Dna{{"DataType", "DNA"}};
// Works on a copy, so one case cannot leak its key into the next.
TAlignerOptions DnaWith(const std::string& key, const std::string& value) {
    TAlignerOptions o = Dna;
    o[key] = value;
    return o;
}
// Protein data are named snProtein here, while the DNA cases use the plain text DNA.
// KeysIgnoreCase adds snNucleotide as another name that leads to the DNA branch.
TAlignerOptions ProteinWith(const std::string& key, const std::string& value) {
    return {{"DataType", "snProtein"}, {key, value}};
}

// The matrix cases show how loosely names are read: "ClustalW (1.6)" and "clustalw" give the same
// matrix, and the key may be written with or without spaces. "PAM250x" is not taken for pam
// although it begins with it. For the gap key, False and 0 mean ResetGaps is true, and True and 1
// mean it is false, since keeping gaps is the opposite of resetting them.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionTexts,
    ::testing::Values(
        TOptionCase{"ClustalWWithVersion", DnaWith("DNAWeightMatrix", "ClustalW (1.6)"),
                    [](const TAlnSettings& s) { return s.DNAMatrix == TDNAMatrix::clustalw; }},
        TOptionCase{"SpacedKeyOfTheShippedSet", DnaWith("DNA Weight Matrix", "clustalw"),
                    [](const TAlnSettings& s) { return s.DNAMatrix == TDNAMatrix::clustalw; }},
        TOptionCase{"UnknownMatrixKeepsIub", DnaWith("DNAWeightMatrix", "Kimura"),
                    [](const TAlnSettings& s) { return s.DNAMatrix == TDNAMatrix::iub; }},
        TOptionCase{"ProteinMatrixIgnoresCase", ProteinWith("ProteinWeightMatrix", "pAm"),
                    [](const TAlnSettings& s) { return s.ProteinMatrix == TProteinMatrix::pam; }},
        TOptionCase{
            "IdentityMatrix", ProteinWith("ProteinWeightMatrix", "Identity"),
            [](const TAlnSettings& s) { return s.ProteinMatrix == TProteinMatrix::identity; }},
        TOptionCase{
            "UnknownMatrixKeepsGonnet", ProteinWith("ProteinWeightMatrix", "PAM250x"),
            [](const TAlnSettings& s) { return s.ProteinMatrix == TProteinMatrix::gonnet; }},
        TOptionCase{"KeepGapsFalse", DnaWith("KeepPredefinedGaps", "False"),
                    [](const TAlnSettings& s) { return s.ResetGaps; }},
        TOptionCase{"KeepGapsZero", DnaWith("KeepPredefinedGaps", "0"),
                    [](const TAlnSettings& s) { return s.ResetGaps; }},
        TOptionCase{"KeepGapsTrue", DnaWith("KeepPredefinedGaps", "True"),
                    [](const TAlnSettings& s) { return !s.ResetGaps; }},
        TOptionCase{"KeepGapsOne", DnaWith("KeepPredefinedGaps", "1"),
                    [](const TAlnSettings& s) { return !s.ResetGaps; }},
        TOptionCase{"KeysIgnoreCase",
                    {{"datatype", "snNucleotide"}, {"usenegativematrix", "ON"}},
                    [](const TAlnSettings& s) { return s.IsDNA && s.UseNegativeMatrix; }},
        TOptionCase{"SwitchOff", ProteinWith("HydrophillicPenalties", "OFF"),
                    [](const TAlnSettings& s) {
                        // The key is spelled with a double l, unlike the field. The second half
                        // shows that turning one penalty off leaves the other at its default,
                        // which is on.
                        return !s.HydrophilicPenalty && s.ResidueSpecificPenalty;
                    }},
        // The DNA keys are not read on the protein branch, and back.
        TOptionCase{
            "ProteinBranchSkipsDnaKeys", ProteinWith("DNAPWGapOpeningPenalty", "99"),
            [](const TAlnSettings& s) { return !s.IsDNA && s.DNAPWGapOpenPenalty == 15.0; }},
        TOptionCase{
            "DnaBranchSkipsProteinKeys", DnaWith("ProteinPWGapOpeningPenalty", "99"),
            [](const TAlnSettings& s) { return s.IsDNA && s.ProteinPWGapOpenPenalty == 10.0; }},
        TOptionCase{"CodingDnaTakesTheProteinBranch",
                    {{"DataType", "DNA"}, {"containsCodingNuc", "True"}},
                    [](const TAlnSettings& s) { return !s.IsDNA; }},
        TOptionCase{"NumbersAndIntegers",
                    {{"DataType", "snProtein"},
                     {"ProteinMAGapExtensionPenalty", " 0.35 "},
                     {"GapSeperationDistance", "7"},
                     {"DelayDivergentCutoff", "45"}},
                    [](const TAlnSettings& s) {
                        // The spaces in " 0.35 " must be trimmed before the number is read. The
                        // exact comparison works because the text and the literal are the same
                        // decimal number and give the same double.
                        return s.ProteinGapExtendPenalty == 0.35 && s.GapSeparationDistance == 7 &&
                               s.DivergentCutoff == 45;
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ClustalOptions, GuideTreeAndMissingKeys) {
    TRecordingUI ui;
    TD_Align driver(ui);
    // A copy, not a reference, so it still holds the defaults after the options are applied.
    const TAlnSettings before = driver.ClustalW.Settings;
    driver.ApplyClustalOptions({{"DataType", "DNA"}, {"GuideTree", " /data/guide.nwk "}});
    // The path arrives without the spaces around it, as the aligner is to use it as a file name.
    EXPECT_EQ(driver.ClustalW.GuideTreeFile, "/data/guide.nwk");
    // Options that are not there keep their settings.
    EXPECT_EQ(driver.ClustalW.Settings.DNAGapOpenPenalty, before.DNAGapOpenPenalty);
    // No KeepPredefinedGaps was given, so the switch must not fall to either side by itself.
    EXPECT_EQ(driver.ClustalW.Settings.ResetGaps, before.ResetGaps);
}

// cDNA without the coding flag: the protein branch, nothing translated.
TEST(ClustalOptions, CDnaWithoutCodingIsNotTranslated) {
    TRecordingUI ui;
    TD_Align driver(ui);
    TSequenceList list = ListOf({{"a", "ATGAAACCC"}, {"b", "ATGAAGCCA"}});
    // A code table is supplied, so the list stays untranslated because of the False flag and not
    // for want of a table.
    list.CodeTable = GetCodeTable(0);
    driver.SeqList = &list;
    driver.ApplyClustalOptions({{"DataType", "cDNA"}, {"containsCodingNuc", "False"}});
    // cDNA alone selects the protein branch even though the list still says it is nucleotides. The
    // branch and the translation are thus two separate decisions.
    EXPECT_FALSE(driver.ClustalW.Settings.IsDNA);
    EXPECT_FALSE(list.Items(0).IsTranslated);
    EXPECT_TRUE(list.IsNuc);
}

// A bad value, or an unknown genetic code: an error that names it, and
// neither the settings nor the list changed.
TEST(ClustalOptions, BadValuesChangeNothing) {
    // A set of options that must be refused, with the whole text of the error, which quotes the
    // key or the code name as the options gave it.
    struct TBad {
        TAlignerOptions Options;
        const char* Message;
    };
    // "4.5" is refused because the separation is read as an integer, though the message is the
    // same as for a word. The last case puts a good switch, UseNegativeMatrix, beside the unknown
    // code, so that options partly applied before the error can be looked for below.
    const std::vector<TBad> cases{
        {{{"DataType", "DNA"}, {"DNAMAGapOpeningPenalty", "fifteen"}},
         "The aligner option DNAMAGapOpeningPenalty has the value \"fifteen\", which is not a "
         "number."},
        {{{"DataType", "snProtein"}, {"GapSeperationDistance", "4.5"}},
         "The aligner option GapSeperationDistance has the value \"4.5\", which is not a "
         "number."},
        {{{"DataType", "snNucleotide"},
          {"containsCodingNuc", "True"},
          {"GeneticCodeTable", "Martian"},
          {"UseNegativeMatrix", "ON"}},
         "The genetic code \"Martian\" of the aligner options is unknown."},
    };
    for (const TBad& c : cases) {
        // Driver and list are made anew in the loop, so a change made by one case cannot hide or
        // cause a failure in the next.
        TRecordingUI ui;
        TD_Align driver(ui);
        TSequenceList list = ListOf({{"a", "ATGAAACCC"}, {"b", "ATGAAGCCA"}});
        driver.SeqList = &list;
        const TAlnSettings before = driver.ClustalW.Settings;
        try {
            driver.ApplyClustalOptions(c.Options);
            // Reached when nothing was thrown. It records the failure without leaving the test, so
            // the state is still compared and the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(driver.ClustalW.Settings.IsDNA, before.IsDNA);
        EXPECT_EQ(driver.ClustalW.Settings.UseNegativeMatrix, before.UseNegativeMatrix);
        EXPECT_EQ(driver.ClustalW.Settings.DNAGapOpenPenalty, before.DNAGapOpenPenalty);
        EXPECT_FALSE(list.Items(0).IsTranslated);
        // The coding case fails before a terminate handler is put on the aligner. One left behind
        // would stay attached for a later run.
        EXPECT_FALSE(driver.ClustalW.OnTerminate);
    }
}

// ---- Runs ------------------------------------------------------------------------

TEST(ClustalRuns, OneSequenceStartsNothing) {
    TRecordingUI ui;
    TD_Align driver(ui, QuietSeam());
    TSequenceList list = ListOf({{"a", "ACGT"}});
    driver.SeqList = &list;
    std::vector<std::string> events;
    // Keeps the names of the usage events and drops their second text, as the test asks just
    // whether there were any.
    const TUsageEvent record = [&](const std::string& n, const std::string&) {
        events.push_back(n);
    };
    // The returned object is held to the end of the test. It is declared after the events vector
    // and so destroyed before it, which matters because the recorder writes to that vector by
    // reference.
    const auto installed = UsageEventPort().Scoped(record);
    try {
        driver.RunClustalW(Dna);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "At least two sequences need to be provided for alignment.");
    }
    // The count is checked before a thread is made and before usage is recorded, so a refused call
    // leaves neither behind.
    EXPECT_EQ(driver.ClustalW.Thread(), nullptr);
    EXPECT_TRUE(events.empty());
    // Having no list at all is refused with an exception as well, not followed as a null pointer.
    driver.SeqList = nullptr;
    EXPECT_THROW(driver.RunClustalW(Dna), Exception);
}

// Coding nucleotides with the shipped coding set: aligned as amino acids,
// written back as codons, gaps in whole codons.
TEST(ClustalRuns, CodingDataComeBackAsCodons) {
    TRecordingUI ui;
    TD_Align driver(ui, QuietSeam());
    driver.ClustalW.SetShowProgress(false);
    // a and c have eight codons and b has seven, without the GGG of a. In c the second codon is
    // AAG, which gives the same amino acid as AAA, so the nucleotides cannot be rebuilt from the
    // amino acids alone.
    const std::vector<std::pair<std::string, std::string>> input{{"a", "ATGAAACCCGGGTTTCATTGGTAA"},
                                                                 {"b", "ATGAAACCCTTTCATTGGTAA"},
                                                                 {"c", "ATGAAGCCCGGATTCCATTGGTAA"}};
    TSequenceList list = ListOf(input);
    driver.SeqList = &list;
    driver.RunClustalW(ReadOptionsFile(SetsDir + "clustal_align_coding.zao"));
    // The run goes on in its own thread, so the list may be read only after this wait.
    driver.ClustalW.WaitForRun();
    // Stops the test on a failed run, since the list would then not hold the alignment that the
    // loop looks at.
    ASSERT_TRUE(driver.ClustalW.Succeeded());
    EXPECT_TRUE(list.IsNuc);
    for (std::int32_t i = 0; i < 3; ++i) {
        const TSequence& seq = list.Items(i);
        EXPECT_FALSE(seq.IsTranslated);
        // The longest input has 8 codons, 24 bases. b comes to 21 bases and one codon gap of 3.
        EXPECT_EQ(seq.NucSeq.size(), 24u) << seq.SeqName;
        // With the gaps taken out, the original bases must return unchanged, synonymous codons
        // such as the AAG in c included.
        EXPECT_EQ(Ungapped(seq.NucSeq), input[static_cast<std::size_t>(i)].second);
    }
    // b lacks codon 4 (GGG): one codon gap, at a codon boundary.
    const std::size_t gap = list.Items(1).NucSeq.find("---");
    // Checked first because a missing gap would give npos, whose remainder by 3 means nothing.
    ASSERT_NE(gap, std::string::npos);
    EXPECT_EQ(gap % 3, 0u);
}

// The pairwise query driver waits for each run: every pair is the aligner's
// own alignment of that pair, and the caller's list stays as it was.
TEST(ClustalRuns, PairwiseQueryPairsAreTheAlignersPairs) {
    TRecordingUI ui;
    TD_Align driver(ui, QuietSeam());
    driver.ClustalW.SetShowProgress(false);
    const std::vector<std::pair<std::string, std::string>> others{
        {"one", "ACGTTGCAACGTAGGCTAGCTAGGATCCTTAGC"},
        {"two", "ACGTTGCACGTAGGCTAGCTAGGGATCCAGC"},
        {"three", "TTACGTTGCAACGTAGCTAGCTAGGATCCTTAGCAA"}};
    TSequenceList list = ListOf(others);
    driver.SeqList = &list;
    // Differs from the three sequences in length and in bases, so the pairs need gaps and a simple
    // copy of the input would not pass.
    const std::string query = "ACGTTGCACGTAGCTAGCTAGGATCCTAGC";
    TLinkAnalysis analysis;
    // The analysis is passed by address and receives the progress reports, which are read at the
    // end of the test.
    const auto pairs = driver.ClustalWPairwiseAlign({{"DataType", "DNA"}}, &analysis, "q", query);
    EXPECT_FALSE(driver.WriteAlignmentsToFile);
    // Three sequences give three pairs, laid out flat: the query at index 2i and its partner at 2i
    // + 1. The count is asserted because the loop indexes by it.
    ASSERT_EQ(pairs->Count(), 6);
    for (std::int32_t i = 0; i < 3; ++i) {
        const auto& [name, data] = others[static_cast<std::size_t>(i)];
        test::TFasta pair{{"q", name}, {query, data}};
        std::vector<std::string> expected;
        // The expected pair is computed separately with the settings the driver ended up with, so
        // the comparison follows the options without repeating their values here.
        ASSERT_TRUE(test::AlignAsClustalw(driver.ClustalW.Settings, pair, expected));
        EXPECT_EQ(pairs->Items(2 * i).SeqName, "q");
        EXPECT_EQ(pairs->Items(2 * i + 1).SeqName, name);
        EXPECT_EQ(pairs->Items(2 * i).NucSeq, expected[0]) << name;
        EXPECT_EQ(pairs->Items(2 * i + 1).NucSeq, expected[1]) << name;
    }
    // The driver must point to the caller's list again after working on pairs, and the loop below
    // shows that no gaps were written into it.
    EXPECT_EQ(driver.SeqList, &list);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.Items(i).NucSeq, others[static_cast<std::size_t>(i)].second);
    // The rows are searched for one exact entry, as other reports may stand around it. Number 3
    // belongs to the last of three sequences, so the reports reached the end.
    const auto& rows = analysis.Report().Rows;
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        std::pair<std::string, std::string>("status", "ClustalW aligning pair: 3")),
              rows.end());
    EXPECT_TRUE(ui.Dialogs.empty());
}

} // namespace
} // namespace zelk
