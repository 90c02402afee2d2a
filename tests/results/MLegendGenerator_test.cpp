/*
 * Drives the caption generator from end to end: a test writes template, stylesheet, constants,
 * disclaimer and citation files into its private folder, loads a template, gives values by name or
 * from an object, and compares the whole generated text. A load splices the includes and parses
 * the tags; when it fails it returns false and leaves one message in the recording UI, which the
 * tests read back from UI.Dialogs. Generation then yields the filled body, the numbered references
 * and last the disclaimer. Files have to be in place before the load, and values are assigned
 * after it, since the load is what makes the tags. The table-driven suites share one pattern: a
 * struct for a case, a PrintTo for it, an array of cases and one parameterized test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/MPropertyReader.h"
#include "core/TInputFile.h"
#include "core/ZelkConsts.h"
#include "results/MLegendGenerator.h"
#include "tests/results/LegendFixture.h"

namespace zelk {

namespace {

using TAssignments = std::vector<std::pair<std::string, std::string>>;

// One template, the values given by name in order, and the caption body
// expected before the references and the disclaimer.
struct TEngineCase {
    // Ends up in the test's name, so it has to be unique within the table and hold letters, digits
    // and underscores, as GoogleTest demands of parameter names.
    std::string Name;
    std::string Template;
    // A tag whose name is not in this list comes out as empty text, and a condition on such a name
    // does not hold.
    TAssignments Values;
    std::string Body;
};

// GoogleTest finds this overload by the argument's type and uses it to describe the parameter;
// without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TEngineCase& c, std::ostream* out) {
    *out << c.Name;
}

// Values given by name are compared as text for equality, whatever the operator: "X ! 3" keeps its
// passage for "3" and drops it for "4", and "X > 3" keeps it for "3" and drops it for "5". Real
// ordering exists for object properties, see ConditionCases. DisplayingErrorBars differs in that
// the value "yes" meets the literal True. An if without its endif keeps its tag in the text while
// the condition is false, and loses just the tag once it is true.
const TEngineCase EngineCases[] = {
    {"AssignedValue", "n={TLegendGenerator.NoOfSeqs}\n", {{"NoOfSeqs", "12"}}, "n=12\n"},
    {"NeverAssignedIsEmpty", "n={TLegendGenerator.NoOfSeqs}.\n", {}, "n=.\n"},
    {"EveryOccurrenceOnEveryLine",
     "{TLegendGenerator.A}-{TLegendGenerator.A}\n{TLegendGenerator.A}\n",
     {{"A", "x"}},
     "x-x\nx\n"},
    {"OtherNamespaceUntouched",
     "{TDistPack.Name}|{TLegendGenerator.Name}\n",
     {{"Name", "v"}},
     "|v\n"},
    {"DivTimesTrueKeepsIf",
     "A{if TLegendGenerator.DisplayingDivTimes = True}yes{else}no{endif}B\n",
     {{"DisplayingDivTimes", "True"}},
     "AyesB\n"},
    {"DivTimesFalseKeepsElse",
     "A{if TLegendGenerator.DisplayingDivTimes = True}yes{else}no{endif}B\n",
     {{"DisplayingDivTimes", "False"}},
     "AnoB\n"},
    {"ErrorBarsAnyOtherValueIsTrue",
     "{if TLegendGenerator.DisplayingErrorBars ! True}bars{endif}\n",
     {{"DisplayingErrorBars", "yes"}},
     "bars\n"},
    {"ChainInsideFalseBranchKeepsNothing",
     "{if TLegendGenerator.A = x}a{if TLegendGenerator.B = y}b{endif}{endif}c\n",
     {{"B", "y"}},
     "c\n"},
    {"ChainInsideTrueBranch",
     "{if TLegendGenerator.A = x}a{if TLegendGenerator.B = y}b{else}n{endif}{endif}c\n",
     {{"A", "x"}},
     "anc\n"},
    {"NotEqualsIsTrueOnlyWhenEqual",
     "{if TLegendGenerator.X ! 3}t{endif}|\n",
     {{"X", "3"}},
     "t|\n"},
    {"NotEqualsFalseWhenDifferent", "{if TLegendGenerator.X ! 3}t{endif}|\n", {{"X", "4"}}, "|\n"},
    {"GreaterIsTrueOnlyWhenEqual", "{if TLegendGenerator.X > 3}t{endif}|\n", {{"X", "5"}}, "|\n"},
    {"GreaterWithTheLiteral", "{if TLegendGenerator.X > 3}t{endif}|\n", {{"X", "3"}}, "t|\n"},
    {"ElseifChainFirst",
     "{if TLegendGenerator.K = a}A{elseif TLegendGenerator.K = b}B{else}C{endif}\n",
     {{"K", "a"}},
     "A\n"},
    {"ElseifChainSecond",
     "{if TLegendGenerator.K = a}A{elseif TLegendGenerator.K = b}B{else}C{endif}\n",
     {{"K", "b"}},
     "B\n"},
    {"ElseifChainElse",
     "{if TLegendGenerator.K = a}A{elseif TLegendGenerator.K = b}B{else}C{endif}\n",
     {{"K", "c"}},
     "C\n"},
    {"ValueInDroppedElse",
     "{if TLegendGenerator.K = a}A{else}{TLegendGenerator.V}{endif}\n",
     {{"K", "a"}, {"V", "v"}},
     "A\n"},
    {"QuotedLiteral",
     "{if TLegendGenerator.Mode = 'amino acid'}aa{endif}.\n",
     {{"Mode", "amino acid"}},
     "aa.\n"},
    {"MissingEndifFalseStays",
     "a{if TLegendGenerator.X = 1}b\n",
     {},
     "a{if TLegendGenerator.X = 1}b\n"},
    {"MissingEndifTrueDropsTag", "a{if TLegendGenerator.X = 1}b\n", {{"X", "1"}}, "ab\n"},
    {"BlankInTagStaysUnreplaced",
     "{ TLegendGenerator.X}\n",
     {{"X", "1"}},
     "{ TLegendGenerator.X}\n"},
    {"CaretsAndTabsRemoved", "a\tb^c{TLegendGenerator.V}\n", {{"V", "^\t1"}}, "abc1\n"},
    {"ExtractCaptionInfo",
     "[{TLegendGenerator.C:ExtractCaptionInfo}]\n",
     {{"C", "Figure Z7: The tree"}},
     "[The tree]\n"},
    {"CrLfTemplateLines", "a{TLegendGenerator.V}\r\nb\r\n", {{"V", "1"}}, "a1\nb\n"},
    // The expansion is one pass: a value is put in as it is, even when it
    // reads like a tag (a taxon name, say).
    {"AValueThatReadsLikeATagStaysAsItIs",
     "{TLegendGenerator.A}|{TLegendGenerator.B}\n",
     {{"A", "{TLegendGenerator.B}"}, {"B", "b"}},
     "{TLegendGenerator.B}|b\n"},
    {"FirstKeptTagOfAnExpressionGivesItsValue",
     "{if TLegendGenerator.K = a}{TLegendGenerator.V:HumanizeArrayIndex}{endif}"
     "{TLegendGenerator.V}\n",
     {{"K", "b"}, {"V", "4"}},
     "4\n"},
    {"StrayBraceTag", "x{{.{}y{{.{}z\n", {}, "xyz\n"},
    {"DistinctStrayBraceTagsEachGetTheirValue",
     "{TLegendGenerator.{}|{TLegendGenerator.}}|{TLegendGenerator.{}|{TLegendGenerator.V}\n",
     {{"{", "a"}, {"}", "b"}, {"V", "c"}},
     "a|b|a|c\n"},
    {"UTF8ByteOrderMarkSkipped", "\xEF\xBB\xBFn={TLegendGenerator.N}\n", {{"N", "3"}}, "n=3\n"},
    {"CharacterCodesInAString",
     "'x'#123'y' {TLegendGenerator.V}\n",
     {{"V", "1"}},
     "'x'#123'y' 1\n"},
};

// Takes WithParamInterface and not TestWithParam, because the fixture already brings the
// GoogleTest base class and a second copy of it would make the class ambiguous.
class EngineCaseTest : public LegendTest, public ::testing::WithParamInterface<TEngineCase> {};

// Each case runs in its own fixture object, so files and dialogs of one case do not reach the
// next. None of the cases cites anything, which is why the disclaimer follows the body directly.
TEST_P(EngineCaseTest, FillsTheTemplate) {
    const TEngineCase& c = GetParam();
    UsePlainFiles();
    WriteTemplate("case.htm", c.Template);
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("case.htm"));
    for (const auto& [name, value] : c.Values)
        generator.AssignValue(name, value);
    EXPECT_EQ(generator.GenerateLegend(), c.Body + "[disclaimer]\n");
    // The streamed text is evaluated just when the check fails, that is when there is a dialog, so
    // front() is not called on an empty list.
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

// The lambda supplies the last part of the test's name, as in
// Table/EngineCaseTest.FillsTheTemplate/AssignedValue, which lets a single row be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, EngineCaseTest, ::testing::ValuesIn(EngineCases),
                         [](const auto& info) { return info.param.Name; });

// A template that must not load, with the message expected after ParsePrefix.
struct TSyntaxCase {
    std::string Name;
    std::string Template;
    std::string Message;
};

void PrintTo(const TSyntaxCase& c, std::ostream* out) {
    *out << c.Name;
}

// Errors found while parsing start with this text. It differs from LoadPrefix by the word "has",
// so a test also tells which of the two stages failed.
constexpr const char* ParsePrefix = "Oh no! An error has occurred while generating a caption: ";

// Positions count from 1 and run from the start of the whole text, not of the line. In MissingDot
// the X found in place of the dot is character 22. In MissingDotOnLine3 the colon is the 16th
// character of its line, and the four characters of "a\nb\n" before it make 20. LoneApostrophe
// shows that an apostrophe in plain text, outside any tag, opens a string that has to be closed.
const TSyntaxCase SyntaxCases[] = {
    {"UnexpectedEndif", "a{endif}\n", "Unexpected endif!"},
    {"ElseifWithoutIf", "{elseif TLegendGenerator.X = 1}\n",
     "Expected \"if\" but found \"elseif\""},
    {"MissingDot", "{if TLegendGenerator X = 1}\n", "Expecting \".\" on line 1 position 22"},
    {"MissingDotOnLine3", "a\nb\n  {if TDistPack:X = 1}\n",
     "Expecting \".\" on line 3 position 20"},
    {"InvalidOperator", "{if TLegendGenerator.X ~ 1}\n",
     "Expecting valid operator on line 1 position 24"},
    {"LoneApostrophe", "Tajima's test {TLegendGenerator.X}\n",
     "Unterminated string on line 1 position 7"},
};

class SyntaxCaseTest : public LegendTest, public ::testing::WithParamInterface<TSyntaxCase> {};

TEST_P(SyntaxCaseTest, FailsTheLoadWithItsMessage) {
    const TSyntaxCase& c = GetParam();
    UsePlainFiles();
    WriteTemplate("bad.htm", c.Template);
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("bad.htm"));
    // Has to be an ASSERT: it leaves the test when the count is wrong, before the next line
    // indexes the first dialog.
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, ParsePrefix + c.Message);
}

INSTANTIATE_TEST_SUITE_P(Table, SyntaxCaseTest, ::testing::ValuesIn(SyntaxCases),
                         [](const auto& info) { return info.param.Name; });

// Begins the messages for files that cannot be found, read or included. It is a plain char
// pointer, so the tests wrap the literal after it in std::string; two char pointers cannot be
// added.
constexpr const char* LoadPrefix = "Oh no! An error occurred while generating a caption: ";

// The message carries the full path, private folder included, and keeps the capitals of the name
// that was asked for.
TEST_F(LegendTest, AMissingTemplateFailsWithItsPath) {
    UsePlainFiles();
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("Nowhere.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, LoadPrefix + std::string("Missing citation template: ") +
                                      VersionedFolder() + "Private/Templates/Nowhere.htm");
    // Still usable: only the disclaimer comes out.
    generator.AssignValue("X", "1");
    EXPECT_EQ(generator.GenerateLegend(), "[disclaimer]\n");
}

TEST_F(LegendTest, AMissingConstantsFileFailsTheLoad) {
    UsePlainFiles();
    // The file that UsePlainFiles wrote has to go first, as a folder cannot be created under a
    // name that a file holds.
    std::filesystem::remove(VersionedFolder() + "Private/Ini/MTemplateConstants.ini");
    // A folder in its place: neither a file nor extracted from the built-in copy.
    std::filesystem::create_directories(VersionedFolder() + "Private/Ini/MTemplateConstants.ini");
    // A template with nothing wrong in it, so that the constants file is what makes the load fail.
    WriteTemplate("t.htm", "x\n");
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("t.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, LoadPrefix + std::string("missing caption template file"));
}

TEST_F(LegendTest, AMissingStylesheetFailsTheLoad) {
    UsePlainFiles();
    // Same arrangement as for the constants file: the name is freed and then taken by a folder, so
    // that no stylesheet can be read or put there.
    std::filesystem::remove(VersionedFolder() + "Private/Templates/stylesheets/default.css");
    std::filesystem::create_directories(VersionedFolder() +
                                        "Private/Templates/stylesheets/default.css");
    WriteTemplate("t.htm", "x\n");
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("t.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, LoadPrefix + std::string("Missing caption stylesheet"));
}

// Nothing is assigned here: the load itself supplies Style from the stylesheet, NCBI from the
// constants file and InDevelopment from a fixed text. The stylesheet's own line break is kept,
// which is why the closing style tag starts a new line.
TEST_F(LegendTest, ConstantsStyleAndInDevelopmentAreValues) {
    UsePlainFiles();
    WriteTemplate("t.htm", "<style>{TLegendGenerator.Style}</style>{TLegendGenerator.NCBI}\n"
                           "{TLegendGenerator.InDevelopment}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    EXPECT_EQ(generator.GenerateLegend(),
              "<style>css\n</style>ncbi\n<h2>This template is still under development and the "
              "results can not be considered to be accurate.  This template will be corrected "
              "by the next release.</h2>\n[disclaimer]\n");
}

// UsePlainFiles is left out, since its files would stand in the way of the built-in ones. The
// disclaimer alone is written, to keep the expected text short.
TEST_F(LegendTest, TheBuiltInConstantsAndStylesheetAreExtractedOnFirstUse) {
    WritePrivate("Private/Templates/disclaimer.snippet", "[disclaimer]\n");
    WriteTemplate("t.htm", "{TLegendGenerator.NCBI}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    EXPECT_EQ(generator.GenerateLegend(), "https://www.ncbi.nlm.nih.gov/\n[disclaimer]\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(VersionedFolder() +
                                                 "Private/Templates/stylesheets/default.css"));
}

// ---- Includes -----------------------------------------------------------------------

TEST_F(LegendTest, IncludesNestAndEveryOccurrenceIsSpliced) {
    UsePlainFiles();
    WriteTemplate("main.htm", "<{IncludeExternalFile=a.htm}>\n{IncludeExternalFile=a.htm}\n");
    WriteTemplate("a.htm", "A{TLegendGenerator.V}{IncludeExternalFile=b.htm}");
    WriteTemplate("b.htm", "B\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("main.htm"));
    generator.AssignValue("V", "v");
    // An included text ends with a line break, which is added where the file has none. b.htm gives
    // "B\n"; a.htm has no break at its end and gets one, so it gives "A...B\n\n"; the second
    // include in main.htm is followed by that line's own break, which makes three.
    EXPECT_EQ(generator.TemplateText(),
              "<A{TLegendGenerator.V}B\n\n>\nA{TLegendGenerator.V}B\n\n\n");
    // A value reaches tags that came from an included file, in both places where the file was
    // spliced in.
    EXPECT_EQ(generator.GenerateLegend(), "<AvB\n\n>\nAvB\n\n\n[disclaimer]\n");
}

// Passages nested deeper than any template goes are dropped or kept as a
// whole, however deep.
TEST_F(LegendTest, DeeplyNestedPassagesAreDroppedOrKeptWhole) {
    UsePlainFiles();
    std::string nested;
    // Each level opens with "<", its if tag and a digit, and closes with endif and ">". Two levels
    // would read "<{if}0<{if}1{endif}>{endif}>", which becomes "<0<1>>" when kept. When dropped,
    // "<>" is left, because the outermost "<" stands before the first if and the last ">" after
    // the last endif.
    for (int i = 0; i < 500; ++i)
        nested += "<{if TLegendGenerator.K = x}" + std::to_string(i % 10);
    for (int i = 0; i < 500; ++i)
        nested += "{endif}>";
    WriteTemplate("nested.htm", "[" + nested + "]\n");
    std::string kept;
    for (int i = 0; i < 500; ++i)
        kept.append("<").append(std::to_string(i % 10));
    kept += std::string(500, '>');
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        // A new generator for each round, so that no outcome or value of one round carries over
        // into the other.
        TLegendGenerator generator;
        ASSERT_TRUE(generator.LoadTemplate("nested.htm"));
        if (keep)
            generator.AssignValue("K", "x");
        EXPECT_EQ(generator.GenerateLegend(),
                  (keep ? "[" + kept + "]\n" : std::string("[<>]\n")) + "[disclaimer]\n");
    }
}

// An include names a file of the templates folder; one that leads out of it
// is refused with the name, and nothing of it is read.
TEST_F(LegendTest, AnIncludeThatLeavesTheTemplatesFolderIsRefused) {
    UsePlainFiles();
    WriteTemplate("sub/ok.htm", "ok\n");
    // Names are of the templates folder, whichever file includes them.
    WriteTemplate("sub/next.htm", "n{IncludeExternalFile=sub/x/../ok.htm}");
    // Gives the templates folder an entry that looks like a subfolder but leads to Private/Ini.
    // The name "ini/MTemplateConstants.ini" contains no "..", so it can be refused only by
    // following the link.
    std::filesystem::create_symlink(VersionedFolder() + "Private/Ini",
                                    VersionedFolder() + "Private/Templates/ini");
    for (const std::string name : {"sub/ok.htm", "sub/next.htm"}) {
        TLegendGenerator generator;
        WriteTemplate("main.htm", "{IncludeExternalFile=" + name + "}");
        EXPECT_TRUE(generator.LoadTemplate("main.htm")) << name;
    }
    EXPECT_TRUE(UI.Dialogs.empty());
    // Five ways to name something that is not a file of the folder: straight up, down and then up
    // past the top, by the full path, through the link, and with no name at all. The first four
    // reach a file that does exist, so the refusal cannot come from a failed open.
    for (const std::string& name : std::vector<std::string>{
             "../Ini/MTemplateConstants.ini", "sub/../../Ini/MTemplateConstants.ini",
             VersionedFolder() + "Private/Ini/MTemplateConstants.ini", "ini/MTemplateConstants.ini",
             ""}) {
        SCOPED_TRACE(name);
        // Dialogs add up over the loop; clearing them makes the count below belong to this name.
        UI.Dialogs.clear();
        WriteTemplate("main.htm", "a{IncludeExternalFile=" + name + "}b\n");
        TLegendGenerator generator;
        EXPECT_FALSE(generator.LoadTemplate("main.htm"));
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Text, LoadPrefix + std::string("The caption template includes \"") +
                                          name + "\", which is not a file of the templates folder");
        // NCBI is the key in the constants file, so finding it here would mean that the file's
        // text had been spliced in.
        EXPECT_EQ(generator.TemplateText().find("NCBI"), std::string::npos);
    }
}

// What stands where a caption file should be: a pipe, a device, a folder,
// UTF-16 text. Each is refused with a message naming the file, at once.
struct THostileCaptionFile {
    std::string Name;
    // Creates the odd entry at the given path. The folder around it must exist and the path itself
    // must be free when this is called.
    std::function<void(const std::string& path)> Make;
    std::string Reason;   // after the quoted path
    bool LinkOut = false; // a link out of the folder: refused as an include before it is opened
};

void PrintTo(const THostileCaptionFile& c, std::ostream* out) {
    *out << c.Name;
}

class HostileCaptionFileTest : public LegendTest,
                               public ::testing::WithParamInterface<THostileCaptionFile> {};

// The refusal has to come before an ordinary read: opening a pipe that has no writer blocks, and
// /dev/zero has no end, so a reader without the check would hang here instead of failing.
TEST_P(HostileCaptionFileTest, IsRefusedAsAnIncludeWithItsName) {
    const THostileCaptionFile& c = GetParam();
    UsePlainFiles();
    // Names the odd file without a folder, so the include resolves to the path that Make fills
    // next.
    WriteTemplate("main.htm", "a{IncludeExternalFile=odd.htm}b\n");
    const std::string path = VersionedFolder() + "Private/Templates/odd.htm";
    c.Make(path);
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("main.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              LoadPrefix + (c.LinkOut ? "The caption template includes \"odd.htm\", which is not "
                                        "a file of the templates folder"
                                      : "\"" + path + "\"" + c.Reason));
}

// Loaded directly, the odd file is the template itself and the rule for includes does not apply,
// so LinkOut plays no part. What the four messages must have in common is the path, and a failed
// load must leave no tags behind.
TEST_P(HostileCaptionFileTest, IsNoTemplate) {
    const THostileCaptionFile& c = GetParam();
    UsePlainFiles();
    const std::string path = VersionedFolder() + "Private/Templates/odd.htm";
    std::filesystem::create_directories(VersionedFolder() + "Private/Templates");
    c.Make(path);
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("odd.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find(path), std::string::npos) << UI.Dialogs[0].Text;
    EXPECT_TRUE(generator.Tags().empty());
}

// Starts with a blank because it is appended to the quoted path. The text covers pipes, sockets
// and devices alike.
const std::string NotRegular =
    " is not a regular file (it is a pipe, socket or device) and cannot be opened as a caption "
    "file.";

// The ASSERT in the pipe's lambda returns from that lambda alone, not from the test, so a pipe
// that could not be made would show up again in the checks after Make.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileCaptionFileTest,
    ::testing::Values(
        THostileCaptionFile{"Fifo",
                            [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                            NotRegular},
        THostileCaptionFile{
            "DevZero",
            [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
            NotRegular, true},
        THostileCaptionFile{"Folder",
                            [](const std::string& p) { std::filesystem::create_directory(p); },
                            " is a folder, not a caption file."},
        THostileCaptionFile{"Utf16",
                            [](const std::string& p) {
                                // The length is given because the text contains zero bytes, and a
                                // string built from the bare literal would end at the first of
                                // them, after three bytes. Two bytes of byte order mark and three
                                // characters of two bytes each make the 8.
                                std::ofstream(p, std::ios::binary)
                                    << std::string("\xFF\xFE<\0p\0>\0", 8);
                            },
                            std::string(": ") + Utf16TextMessage}),
    [](const auto& info) { return info.param.Name; });

// Every prefix of a template (a file cut short) loads or fails with one
// message, and a caption comes out of each that loads.
TEST_F(LegendTest, ATemplateCutShortAtAnyByteLoadsOrFailsWithAMessage) {
    UsePlainFiles();
    const std::string full = "<p>{if TLegendGenerator.K = 'a b'}{TLegendGenerator.V}{elseif "
                             "TLegendGenerator.K > 3}x{else}y{endif} {TDistPack.Name:"
                             "HumanizeArrayIndex}</p>\n";
    // Runs up to and including full.size(), so both ends are covered: the empty file at 0 and the
    // uncut template at the last step. A cut after "'a" leaves an open string and belongs to the
    // failing kind; a cut after "<p>" leaves plain text.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        UI.Dialogs.clear();
        WriteTemplate("cut.htm", full.substr(0, n));
        TLegendGenerator generator;
        if (generator.LoadTemplate("cut.htm")) {
            generator.AssignValue("K", "a b");
            generator.AssignValue("V", "v");
            // The disclaimer is the last part of a caption, so finding it shows that generation
            // got to its end. The text before it depends on the cut and is not compared.
            EXPECT_NE(generator.GenerateLegend().find("[disclaimer]"), std::string::npos);
        } else {
            // A load that returns false has to say why, and say it once.
            EXPECT_EQ(UI.Dialogs.size(), 1u);
        }
    }
}

// A template with any one byte flipped (every bit of it) loads or fails
// with one message, and a caption comes out of each that loads.
TEST_F(LegendTest, ATemplateWithAnyByteFlippedLoadsOrFailsWithAMessage) {
    UsePlainFiles();
    const std::string full = "<p>{if TLegendGenerator.K = 'a b'}{TLegendGenerator.V}{else}y{endif} "
                             "{TDistPack.Name:HumanizeArrayIndex}</p>\n";
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        UI.Dialogs.clear();
        std::string flipped = full;
        // The operand of ~ is widened to int, so the result has to be cut back to one byte. The
        // template is plain ASCII, so each flipped byte lies above 0x7F: "{" is 0x7B and becomes
        // 0x84. The change therefore removes a brace, quote or letter without putting another
        // ASCII character in its place.
        flipped[n] = static_cast<char>(~static_cast<unsigned char>(flipped[n]));
        WriteTemplate("flipped.htm", flipped);
        TLegendGenerator generator;
        if (generator.LoadTemplate("flipped.htm")) {
            generator.AssignValue("K", "a b");
            generator.AssignValue("V", "v");
            EXPECT_NE(generator.GenerateLegend().find("[disclaimer]"), std::string::npos);
        } else {
            EXPECT_EQ(UI.Dialogs.size(), 1u);
        }
    }
}

// An absent include is reported as a file that could not be opened, with its full path; the
// wording for an absent main template is a different one.
TEST_F(LegendTest, AMissingIncludeFailsTheLoad) {
    UsePlainFiles();
    WriteTemplate("main.htm", "x{IncludeExternalFile=gone.htm}\n");
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("main.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, LoadPrefix + std::string("Unable to open file \"") +
                                      VersionedFolder() + "Private/Templates/gone.htm\"");
}

// The loop is caught by the depth limit: loop.htm is included again and again until the level
// passes 16, and the message names the file at which that happened.
TEST_F(LegendTest, ACyclicIncludeFailsTheLoadClearly) {
    UsePlainFiles();
    WriteTemplate("main.htm", "x{IncludeExternalFile=loop.htm}\n");
    WriteTemplate("loop.htm", "y{IncludeExternalFile=loop.htm}\n");
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("main.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              LoadPrefix + std::string("The caption template includes files more than 16 levels "
                                       "deep (at loop.htm); an included file may include itself"));
}

TEST_F(LegendTest, SixteenLevelsOfIncludesLoadAndSeventeenDoNot) {
    UsePlainFiles();
    // Builds a chain in which each file gives its number and includes the next. The f17.htm made
    // here is overwritten right after the loop, so that the chain ends there.
    for (int i = 1; i <= 17; ++i)
        WriteTemplate("f" + std::to_string(i) + ".htm", std::to_string(i) +
                                                            "{IncludeExternalFile=f" +
                                                            std::to_string(i + 1) + ".htm}");
    WriteTemplate("f17.htm", "end");
    WriteTemplate("f18.htm", "too deep");
    // Starts the chain at f2.htm: that is level 1 and f17.htm is level 16, the deepest one
    // allowed.
    WriteTemplate("deep16.htm", "{IncludeExternalFile=f2.htm}\n");
    TLegendGenerator ok;
    EXPECT_TRUE(ok.LoadTemplate("deep16.htm"));
    EXPECT_TRUE(UI.Dialogs.empty());
    // Adds one more step to the same chain, which puts f18.htm on level 17.
    WriteTemplate("f17.htm", "17{IncludeExternalFile=f18.htm}");
    TLegendGenerator tooDeep;
    EXPECT_FALSE(tooDeep.LoadTemplate("deep16.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("more than 16 levels deep"), std::string::npos);
}

TEST_F(LegendTest, SplicedTextAbove16MiBFailsTheLoad) {
    UsePlainFiles();
    // One copy is 9 MiB and stays below the limit of 16 MiB, while two copies make 18 MiB. The
    // limit is thus tested against the text as spliced together, not against the size of a single
    // file.
    WriteTemplate("big.htm", std::string(9u << 20, 'x') + "\n");
    WriteTemplate("main.htm", "{IncludeExternalFile=big.htm}{IncludeExternalFile=big.htm}\n");
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("main.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(
        UI.Dialogs[0].Text,
        LoadPrefix +
            std::string("The caption template with its included files is larger than 16 MiB"));
}

// No a.htm is written, yet the message is about the brace: the tag is checked for its end before
// the file it names is looked for.
TEST_F(LegendTest, AnIncludeTagWithoutItsBraceFailsTheLoad) {
    UsePlainFiles();
    WriteTemplate("main.htm", "x{IncludeExternalFile=a.htm\n");
    TLegendGenerator generator;
    EXPECT_FALSE(generator.LoadTemplate("main.htm"));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("has no closing \"}\""), std::string::npos);
}

// ---- Functions and citations --------------------------------------------------------

TEST_F(LegendTest, HumanizeArrayIndexAddsOneOnce) {
    UsePlainFiles();
    WriteTemplate("t.htm", "node {TLegendGenerator.Node:HumanizeArrayIndex}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    generator.AssignValue("Node", "0");
    EXPECT_EQ(generator.GenerateLegend(), "node 1\n[disclaimer]\n");
    EXPECT_EQ(generator.GenerateLegend(), "node 1\n[disclaimer]\n");
}

// Numbers follow the order in which the text first uses a key, not the order in which the files
// were written or the keys sort. Jones comes first and gets 1, Smith gets 2, and the third tag
// names Jones again and reuses 1, so two references are listed for three tags.
TEST_F(LegendTest, CitationsAreNumberedInOrderOfFirstUse) {
    UsePlainFiles();
    WriteCitation("Smith_2001", "Smith A. (2001). One.");
    WriteCitation("Jones_1999", "Jones B. (1999). Two.");
    WriteTemplate("t.htm", "a ({TLegendGenerator.K1:ExpandCitation}) b "
                           "({TLegendGenerator.K2:ExpandCitation}) c "
                           "({TLegendGenerator.K3:ExpandCitation})\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    generator.AssignValue("K1", "Jones_1999");
    generator.AssignValue("K2", "Smith_2001");
    generator.AssignValue("K3", "Jones_1999");
    const std::string expected = "a (1) b (2) c (1)\n"
                                 "<P class=\"reference\" >1. </i> Jones B. (1999). Two.</P>\n"
                                 "<P class=\"reference\" >2. </i> Smith A. (2001). One.</P>\n"
                                 "[disclaimer]\n";
    EXPECT_EQ(generator.GenerateLegend(), expected);
    // A second generation gives the same references under the same numbers.
    EXPECT_EQ(generator.GenerateLegend(), expected);
    // Still two after the second generation: references are not collected anew on top of the
    // earlier ones.
    EXPECT_EQ(generator.Citations().size(), 2u);
}

// Show is not assigned, so the passage is dropped. A citation has to be registered when its tag is
// written into the caption; doing it when the value is assigned would list a reference that the
// text does not mention.
TEST_F(LegendTest, ACitationInADroppedBranchIsNotListed) {
    UsePlainFiles();
    WriteCitation("Smith_2001", "Smith A. (2001). One.");
    WriteTemplate(
        "t.htm", "{if TLegendGenerator.Show = yes}({TLegendGenerator.K:ExpandCitation}){endif}.\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    generator.AssignValue("K", "Smith_2001");
    EXPECT_EQ(generator.GenerateLegend(), ".\n[disclaimer]\n");
    EXPECT_TRUE(generator.Citations().empty());
}

// AddCitation works without a loaded template and returns the reference number as text. From a
// page without the reference class it takes the first paragraph and leaves the second one out.
TEST_F(LegendTest, AParagraphWithoutTheReferenceClassIsTakenFromItsPTag) {
    UsePlainFiles();
    WritePrivate("private/Citations/Plain_2000.htm", "<html><P>Plain C. (2000).</P><P>x</P>\n");
    TLegendGenerator generator;
    EXPECT_EQ(generator.AddCitation("Plain_2000"), "1");
    ASSERT_EQ(generator.Citations().size(), 1u);
    // The stored paragraph keeps $refNumber as a placeholder; the generated caption has the number
    // in its place, as in "1. </i> Jones B.".
    EXPECT_EQ(generator.Citations()[0],
              "<P class=\"reference\" >$refNumber. </i> Plain C. (2000).</P>");
}

// Called directly, AddCitation throws, whereas generation turns the same failure into a warning.
// The empty key has a text of its own that names no file.
TEST_F(LegendTest, MissingCitationFilesHaveTheirTwoTexts) {
    UsePlainFiles();
    TLegendGenerator generator;
    try {
        generator.AddCitation("");
        // Reached just when nothing was thrown. FAIL records the failure and returns from the
        // test, so the handler below does not see it.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Your ZELK installation is missing files required to properly "
                               "generate citations for captions.  Please report this bug to the "
                               "ZELK authors.");
    }
    try {
        generator.AddCitation("Nobody_2000");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Your computer appears to be missing files required to properly "
                               "generate citations for captions.  Missing file is " +
                                   VersionedFolder() +
                                   "private/Citations/Nobody_2000.htm. Please report this bug to "
                                   "the ZELK authors.");
    }
}

// The citation file is looked for during generation, so the load succeeds. The key itself stays in
// the text as the replacement, no reference is listed, and the warning names both the field and
// the key.
TEST_F(LegendTest, AnUnloadableCitationWarnsAndGenerationGoesOn) {
    UsePlainFiles();
    WriteTemplate("t.htm", "({TLegendGenerator.Cite:ExpandCitation}) after\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    generator.AssignValue("Cite", "Nobody_2000");
    EXPECT_EQ(generator.GenerateLegend(), "(Nobody_2000) after\n[disclaimer]\n");
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Warning: Unable to load citation for Cite : Nobody_2000");
}

// The function name is not checked by the load. The warning comes from GenerateLegend, as it
// already quotes the value that was assigned after loading.
TEST_F(LegendTest, AnUnknownFunctionWarnsAndKeepsTheValue) {
    UsePlainFiles();
    WriteTemplate("t.htm", "{TLegendGenerator.V:Shout}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    generator.AssignValue("V", "quiet");
    EXPECT_EQ(generator.GenerateLegend(), "quiet\n[disclaimer]\n");
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Warning: Caption Expert could not call the function \"Shout\" "
                                  "on NameSpace:TLegendGenerator , Original Value: quiet");
    EXPECT_EQ(UI.Dialogs[0].HelpContext, 0);
}

// ---- Values from objects ---------------------------------------------------------------

enum TFakeKind { fkFirst, fkSecond, fkThird };
} // namespace
// The unnamed namespace is closed for this line, so the macro expands in zelk itself, where
// TFakeKind is still visible. The names are listed in the order of the enumerators, and they are
// what captions show and conditions compare with.
ZELK_ENUM_NAMES(TFakeKind, "fkFirst", "fkSecond", "fkThird");
namespace {

// An object with one property of each kind: integer, float, boolean, text and enumeration. Tests
// change the fields between assignments, and ReadProperty gives the value a field has at the time
// of the call.
class TFakeObject final : public IPropertyReader {
public:
    std::int64_t Count = 7;
    double Ratio = 0.25;
    bool Flag = true;
    std::string Label = "Abc";
    TFakeKind Kind = fkSecond;
    // While false, "Broken" is an unknown property like any other; when true, reading it throws.
    bool Broken = false;

    // This is the namespace by which tags find the object, as in {TFakeObject.Count}.
    std::string PropertyClassName() const override { return "TFakeObject"; }
    // Returns nothing for a name it does not know, which leaves the tag empty in the caption and
    // is not an error.
    std::optional<TPropertyValue> ReadProperty(std::string_view name) const override {
        if (name == "Count")
            return TPropertyValue::FromInteger(Count);
        if (name == "Ratio")
            return TPropertyValue::FromFloat(Ratio);
        if (name == "Flag")
            return TPropertyValue::FromBoolean(Flag);
        if (name == "Label")
            return TPropertyValue::FromText(Label);
        if (name == "Kind")
            return TPropertyValue::FromEnum(Kind);
        if (name == "Broken" && Broken)
            throw Exception("The property cannot be read");
        return std::nullopt;
    }
};

// One condition on the default values of TFakeObject, and whether the passage under it stays.
struct TConditionCase {
    std::string Name;
    std::string Condition; // "Field op literal"
    bool Kept;
};

void PrintTo(const TConditionCase& c, std::ostream* out) {
    *out << c.Name;
}

// Here the operators compare by the property's kind. Count is 7, so "Count > 10" is false,
// although as text "7" sorts after "10". Enumerators compare by their place in the list, so
// fkSecond is greater than fkFirst but not than itself. Text can only be tested for being equal or
// not, ignoring case: "Label > Abb" is false even though Abc sorts later.
const TConditionCase ConditionCases[] = {
    {"EqualsIgnoresCase", "Label = aBC", true}, {"EqualsDiffers", "Label = abd", false},
    {"NotEquals", "Label ! xyz", true},         {"NotEqualsSame", "Label ! ABC", false},
    {"IntegerGreater", "Count > 6", true},      {"IntegerNotGreater", "Count > 7", false},
    {"IntegerLess", "Count < 10", true},        {"IntegerByValueNotText", "Count > 10", false},
    {"FloatGreater", "Ratio > 0.125", true},    {"FloatLess", "Ratio < 0.125", false},
    {"FloatAgainstInteger", "Ratio < 1", true}, {"EnumAfter", "Kind > fkFirst", true},
    {"EnumBefore", "Kind < fkThird", true},     {"EnumNotAfterItself", "Kind > fkSecond", false},
    {"EnumNotBefore", "Kind < fkFirst", false}, {"EnumEquals", "Kind = FKSECOND", true},
    {"Boolean", "Flag = true", true},           {"TextHasNoOrder", "Label > Abb", false},
};

class ConditionCaseTest : public LegendTest,
                          public ::testing::WithParamInterface<TConditionCase> {};

TEST_P(ConditionCaseTest, SettlesTheCondition) {
    const TConditionCase& c = GetParam();
    UsePlainFiles();
    WriteTemplate("t.htm", "{if TFakeObject." + c.Condition + "}kept{endif}|\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    // The object is a temporary that is gone after this statement, so the conditions have to be
    // settled within AssignData and not at generation.
    generator.AssignData(TFakeObject());
    EXPECT_EQ(generator.GenerateLegend(), std::string(c.Kept ? "kept" : "") + "|\n[disclaimer]\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ConditionCaseTest, ::testing::ValuesIn(ConditionCases),
                         [](const auto& info) { return info.param.Name; });

TEST_F(LegendTest, AssignDataGivesEveryKindItsText) {
    UsePlainFiles();
    WriteTemplate("t.htm", "{TFakeObject.Count} {TFakeObject.Ratio} {TFakeObject.Flag} "
                           "{TFakeObject.Label} {TFakeObject.Kind} [{TFakeObject.Unknown}] "
                           "{TLegendGenerator.Count}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    generator.AssignData(TFakeObject());
    // Unknown is not a property of the object, so its brackets stay empty. The last tag asks for
    // Count in another namespace and is empty as well, since an object fills just the tags of its
    // own class name; the blank before the line break is what remains.
    EXPECT_EQ(generator.GenerateLegend(), "7 0.25 True Abc fkSecond [] \n[disclaimer]\n");
}

// With Count 7 the condition "Count > 5" holds; the second assignment, with Count 1, does not take
// that back. Assigning several objects of one class therefore keeps a passage if it held for one
// of them, and ResetConditions is the way to start again.
TEST_F(LegendTest, AFalseOutcomeDoesNotUndoAnEarlierTrueOne) {
    UsePlainFiles();
    WriteTemplate("t.htm", "{if TFakeObject.Count > 5}big{endif}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    TFakeObject object;
    generator.AssignData(object);
    object.Count = 1;
    generator.AssignData(object);
    EXPECT_EQ(generator.GenerateLegend(), "big\n[disclaimer]\n");
}

// Properties are read in the order of their tags. Count is assigned, Broken throws, and Label
// after it is not reached, so "7" is what the caption holds. AssignData catches the exception and
// shows its message without a prefix.
TEST_F(LegendTest, AFailingPropertyEndsTheAssignmentAndIsShown) {
    UsePlainFiles();
    WriteTemplate("t.htm", "{TFakeObject.Count}{TFakeObject.Broken}{TFakeObject.Label}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    TFakeObject object;
    object.Broken = true;
    generator.AssignData(object);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "The property cannot be read");
    EXPECT_EQ(generator.GenerateLegend(), "7\n[disclaimer]\n");
}

TEST_F(LegendTest, ResetConditionsClearsTheObjectsResults) {
    UsePlainFiles();
    WriteTemplate("t.htm", "{if TFakeObject.Count > 5}big{endif}|\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    TFakeObject object;
    generator.AssignData(object);
    // The object still has Count 7, so the empty passage below comes from the reset and not from a
    // changed value; it would take another AssignData to settle the condition again.
    generator.ResetConditions(object);
    EXPECT_EQ(generator.GenerateLegend(), "|\n[disclaimer]\n");
}

// ---- Text forms ---------------------------------------------------------------------------

TEST_F(LegendTest, GenerateLegendTextSplitsTheCaptionIntoLines) {
    UsePlainFiles();
    WriteTemplate("t.htm", "a\nb {TLegendGenerator.V}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    generator.AssignValue("V", "1");
    // The old line must be gone afterwards: the list is replaced, not added to. The caption's last
    // line break does not give an extra empty line.
    std::vector<std::string> lines{"old"};
    generator.GenerateLegendText(&lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b 1", "[disclaimer]"}));
    // A null list has to be accepted without a crash.
    generator.GenerateLegendText(nullptr);
}

TEST_F(LegendTest, PlainTextDropsTagsAndDecodesEntities) {
    UsePlainFiles();
    WritePrivate("Private/Templates/disclaimer.snippet",
                 "<p class=\"disclaimer\"><b>Disclaimer:</b> results &amp; more.</p>\n");
    WriteCitation("Smith_2001", "Smith A. (2001). <i>One</i>.");
    // The apostrophe is written as an entity because a bare one would open a string and fail the
    // load.
    WriteTemplate("t.htm", "<html><head><style>{TLegendGenerator.Style}</style></head><body>\n"
                           "<p>Tajima&rsquo;s test   of\n<b>{TLegendGenerator.N}</b> taxa "
                           "({TLegendGenerator.K:ExpandCitation}).<br>Next &lt;line&gt;&#33;</p>\n"
                           "<table><tr><td>a</td><td>b</td></tr></table>\n</body></html>\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    generator.AssignValue("N", "5");
    generator.AssignValue("K", "Smith_2001");
    std::vector<std::string> lines;
    generator.GenerateLegendPlainText(&lines);
    // Line breaks and runs of blanks in the source become one blank, while br and the end of a
    // paragraph start a new line. Table cells are parted by a tab, and the stylesheet's text is
    // left out altogether. Entities are decoded, named and numeric alike: &#33; gives the
    // exclamation mark.
    EXPECT_EQ(lines, (std::vector<std::string>{"Tajima's test of 5 taxa (1).", "Next <line>!",
                                               "a\tb", "1. Smith A. (2001). One.",
                                               "Disclaimer: results & more."}));
}

// The endif makes no tag of its own but is recorded in its if tag as the terminator. Positions
// count from 1 and include both ends: the if tag covers 1 to 27, the letter a is 28, and the endif
// covers 29 to 35. Nothing was assigned, so the value is empty and the result False.
TEST_F(LegendTest, DumpTagListsEveryField) {
    UsePlainFiles();
    WriteTemplate("t.htm", "{if TLegendGenerator.X = 1}a{endif}\n");
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate("t.htm"));
    ASSERT_EQ(generator.Tags().size(), 1u);
    std::vector<std::string> lines;
    generator.DumpTag(lines, *generator.Tags()[0]);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Namespace: TLegendGenerator", "ValueField: X",
                         "Value: ", "OriginalValue: ", "Expression: {if TLegendGenerator.X = 1}",
                         "IsConditional: True", "PositionBegin: 1", "PositionEnd: 27",
                         "TerminatorBegin: 29", "TerminatorEnd: 35", "ConditionalDirective: if",
                         "ConditionalResult: False", "ConditionalOperator: =",
                         "ConditionalValue: 1", "ApplyFunction: False", "FunctionName: "}));
}

// The position counts from 1, so 2 in "abc" gives "bc", and one past the end gives an empty word.
// A dot does not end a word. Needs no fixture, as WordAt is static and reads no files.
TEST(LegendWordAt, StopsAtABraceOrBlank) {
    EXPECT_EQ(TLegendGenerator::WordAt("{if a.b}", 2), "if");
    EXPECT_EQ(TLegendGenerator::WordAt("{x.y}", 2), "x.y");
    EXPECT_EQ(TLegendGenerator::WordAt("abc", 2), "bc");
    EXPECT_EQ(TLegendGenerator::WordAt("abc", 9), "");
}

} // namespace

} // namespace zelk
