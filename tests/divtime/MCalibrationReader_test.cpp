/*
 * Checks how calibration commands are read from text and from files: the exact error messages, the
 * values that come out, and that a failed load leaves a TCalibrations list as it was. Tables of
 * cases drive the parameterised tests, and two helpers turn a thrown Exception into a string that
 * can be compared. The file tests write bytes into a TTestFolder, often put one entry named "kept"
 * in the list first, and load after that. Since "kept" stays at index 0 and loaded entries follow
 * it, a count of 1 after a load means nothing was added.
 */
#include "divtime/MCalibrationReader.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "divtime/MCalibrationData.h"
#include "tests/divtime/DivTimeFixtures.h"
#include "tests/support/FileBytes.h"

namespace zelk {
namespace {

// Gives "(no error)" when the text parses, so a case that wrongly succeeds shows up as a plain
// string mismatch. Only Exception is caught; another exception type leaves the helper and fails
// the test by itself.
std::string ErrorOf(const std::string& text) {
    try {
        TCalibrationReader(5).ParseText(text);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

// One row of an error table, shared by the file-text and single-command suites. Label becomes the
// end of the test's name, so it must be unique within its table and hold only letters, digits and
// underscores, as GoogleTest requires.
struct TErrorCase {
    std::string Label;
    std::string Text;
    std::string Message;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type. Failures then name the row by its label instead of dumping the struct.
void PrintTo(const TErrorCase& c, std::ostream* os) {
    *os << c.Label;
}

class CalibrationReaderErrors : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(CalibrationReaderErrors, GiveTheirMessageExactly) {
    // The whole string is compared, spacing included. The line suffix has two forms, "  Error on
    // line# 2" and "   Error on line#7", and both are pinned here.
    EXPECT_EQ(ErrorOf(GetParam().Text), GetParam().Message);
}

const std::string Ok = "!MRCA=x TaxonA=a TaxonB=b\n";

// Entries are judged from left to right, so their order picks the message: "TaxonB=a TaxonA=A"
// blames TaxonA, and the swapped order blames TaxonB. Both rows also show that names are compared
// without regard to case. The command itself is parameter 1, so in "!MRCA=x TaxonA=a TaxonB" the
// entry lacking '=' is #3. For TaxonA='' with no TaxonB yet, the same-name message comes before
// the no-name one. Control characters are reported in decimal, so \x1d is 29.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationReaderErrors,
    ::testing::Values(
        TErrorCase{"NoBang", "MRCA=x TaxonA=a TaxonB=b",
                   "Calibration commands must start with '!'"},
        TErrorCase{"UnknownCommand", "!Node=x", "Invalid command, expecting MRCA or NodeName."},
        TErrorCase{"CommandWithoutEquals", "!MRCA TaxonA=a TaxonB=b",
                   "Invalid command, expecting MRCA or NodeName."},
        TErrorCase{"LoneBang", Ok + "!", "The calibration command is empty.  Error on line# 2"},
        TErrorCase{"BangSemicolon", "  ! ; ",
                   "The calibration command is empty.  Error on line# 1"},
        TErrorCase{"EntryWithoutEquals", "!MRCA=x TaxonA=a TaxonB",
                   "Invalid calibration entry.  Error on line# 1. Parameter #3"},
        TErrorCase{"EmptyKey", "!MRCA=x =5 TaxonA=a TaxonB=b",
                   "Invalid calibration entry.  Error on line# 1. Parameter #2"},
        TErrorCase{"UnknownKey", Ok + "!MRCA=x TaxonA=a TaxonB=b foo=1",
                   "Invalid calibration key.  Error on line# 2. Parameter #4"},
        TErrorCase{"DuplicateTaxonA", "!MRCA=x TaxonA=a TaxonA=c", "Duplicate TaxonA specified."},
        TErrorCase{"TaxonASameAsB", "!MRCA=x TaxonB=a TaxonA=A",
                   "TaxonA refers to the same name as Taxon B."},
        TErrorCase{"TaxonAEmptyBeforeB", "!MRCA=x TaxonA=''",
                   "TaxonA refers to the same name as Taxon B."},
        TErrorCase{"TaxonAEmpty", "!MRCA=x TaxonB=b TaxonA=''", "No name specified for TaxonA"},
        TErrorCase{"DuplicateTaxonB", "!MRCA=x TaxonB=a TaxonB=c", "Duplicate TaxonB specified."},
        TErrorCase{"TaxonBSameAsA", "!MRCA=x TaxonA=a TaxonB=A",
                   "TaxonB refers to the same name as Taxon A."},
        TErrorCase{"TaxonBEmpty", "!MRCA=x TaxonA=a TaxonB=''", "No name specified for TaxonB"},
        TErrorCase{"DuplicateMinTime", "!MRCA=x minTime=1 minTime=2",
                   "Duplicate minTime specified."},
        TErrorCase{"EmptyMinTime", "!MRCA=x minTime=", "No time specified for the mintime entry."},
        TErrorCase{"MinTimeText", Ok + Ok + Ok + Ok + Ok + Ok + "!MRCA=x minTime=abc",
                   "Minimum time was not a valid number format.   Error on line#7"},
        TErrorCase{"MinTimeTrailing", "!MRCA=x minTime=5x",
                   "Minimum time was not a valid number format.   Error on line#1"},
        TErrorCase{"MinTimeNaN", "!MRCA=x minTime=nan",
                   "Minimum time was not a valid number format.   Error on line#1"},
        TErrorCase{"MinTimeOverflow", "!MRCA=x minTime=1e999",
                   "Minimum time was not a valid number format.   Error on line#1"},
        TErrorCase{"MinTimeComma", "!MRCA=x minTime=1,5",
                   "Minimum time was not a valid number format.   Error on line#1"},
        TErrorCase{"MinTimeZero", "!MRCA=x minTime=0",
                   "Minimum time is required to be a number larger than 0."},
        TErrorCase{"MinTimeNegative", "!MRCA=x minTime=-3",
                   "Minimum time is required to be a number larger than 0."},
        TErrorCase{"MinAfterSmallerMax", "!MRCA=x maxTime=4 minTime=5",
                   "Minimum time is larger than maximum time."},
        TErrorCase{"MaxBelowEarlierMin", "!MRCA=x TaxonA=a TaxonB=b minTime=5 maxTime=4",
                   "Minimum time is larger than maximum time."},
        TErrorCase{"TimeAfterMin", "!MRCA=x minTime=1 time=2", "Duplicate time specified."},
        TErrorCase{"EmptyTime", "!MRCA=x time=", "No value specified for the time entry."},
        TErrorCase{"TimeText", "!MRCA=x time=inf",
                   "The time value was not a valid number format.   Error on line#1"},
        TErrorCase{"TimeZero", "!MRCA=x time=0",
                   "The time value is required to be a number larger than 0."},
        TErrorCase{"DuplicateMaxTime", "!MRCA=x maxTime=1 maxTime=2",
                   "Duplicate maxTime specified."},
        TErrorCase{"EmptyMaxTime", "!MRCA=x maxTime=''",
                   "No time specified for the maxTime entry."},
        TErrorCase{"MaxTimeText", "!MRCA=x maxTime=0x10",
                   "Maximum time was not a valid number format.   Error on line#1"},
        TErrorCase{"MaxTimeNegative", "!MRCA=x maxTime=-1e-3",
                   "Maximum time is required to be a number larger than 0."},
        TErrorCase{"DuplicateMRCA", "!MRCA=x TaxonA=a MRCA=y", "Duplicate MRCA name specified."},
        TErrorCase{"MRCAAfterTaxon", "!NodeName=n TaxonA=a MRCA=y",
                   "Duplicate MRCA name specified."},
        TErrorCase{"DuplicateNodeName", "!NodeName=a NodeName=b", "Duplicate NodeName specified."},
        TErrorCase{"DuplicateTaxon", "!Taxon=a Taxon=b", "Duplicate Taxon specified."},
        TErrorCase{"EmptyTaxon", "!Taxon='' time=1", "No name specified for Taxon"},
        TErrorCase{"NoTaxonA", "!MRCA=x TaxonB=b", "No name for TaxonA was specified"},
        TErrorCase{"NoTaxonB", "!MRCA=x TaxonA=a", "No name for TaxonB was specified"},
        TErrorCase{"ControlCharacterInAName", Ok + "!MRCA=H\x1dmo TaxonA=a TaxonB=b time=3;",
                   "The calibration command holds a control character (character 29).  Error "
                   "on line# 2"},
        TErrorCase{"TabInAQuotedName", "!NodeName='a\tb' time=3",
                   "The calibration command holds a control character (character 9).  Error on "
                   "line# 1"},
        TErrorCase{"DeleteInAName", "!Taxon=Do\x7f time=3",
                   "The calibration command holds a control character (character 127).  Error "
                   "on line# 1"}),
    [](const auto& info) { return info.param.Label; });

// The counterpart of ErrorOf that goes through ParseCommand, which takes a single command and so
// has no line to report.
std::string ErrorOfCommand(const std::string& text) {
    try {
        TCalibrationReader(5).ParseCommand(text);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

class CalibrationCommandErrors : public ::testing::TestWithParam<TErrorCase> {};

// A command read on its own (one about to be saved) gives the messages of a
// file's line without the line's number.
TEST_P(CalibrationCommandErrors, NameNoLine) {
    EXPECT_EQ(ErrorOfCommand(GetParam().Text), GetParam().Message);
}

// These texts mirror rows of the file table, so the two sets of messages should be changed
// together. Parameter numbers stay; only the line part goes. NulByte passes the length 17 because
// a string built from the bare literal would end at the zero byte, after "!Taxon=a".
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationCommandErrors,
    ::testing::Values(
        TErrorCase{"BangSemicolon", "  ! ; ", "The calibration command is empty."},
        TErrorCase{"EntryWithoutEquals", "!MRCA=x TaxonA=a TaxonB",
                   "Invalid calibration entry. Parameter #3"},
        TErrorCase{"UnknownKey", "!MRCA=x TaxonA=a TaxonB=b foo=1",
                   "Invalid calibration key. Parameter #4"},
        TErrorCase{"MinTimeText", "!MRCA=x minTime=abc",
                   "Minimum time was not a valid number format."},
        TErrorCase{"TimeText", "!MRCA=x time=inf", "The time value was not a valid number format."},
        TErrorCase{"MaxTimeText", "!MRCA=x maxTime=0x10",
                   "Maximum time was not a valid number format."},
        TErrorCase{"ControlCharacterInAName", "!MRCA=H\x1dmo TaxonA=a TaxonB=b time=3;",
                   "The calibration command holds a control character (character 29)."},
        TErrorCase{"NulByte", std::string("!Taxon=a\0b time=3", 17),
                   "The calibration command holds a NUL byte (character 0)."}),
    [](const auto& info) { return info.param.Label; });

TEST(CalibrationReader, ReadsTheThreeKinds) {
    // The number given to the reader is handed on to its calibrations as NoOfOTUs, checked below.
    TCalibrationReader reader(7);
    // The text mixes accepted variations: a closing ';', leading blanks, an empty line, and
    // command and key names in lower case. The empty line yields no calibration, so six lines give
    // five results.
    const auto read =
        reader.ParseText("!MRCA='Homo-Pan' TaxonA='Homo sapiens' TaxonB=Pan minTime=6 maxTime=8;\n"
                         "\n"
                         "   !Taxon=Dodo time=0.35\n"
                         "!mrca=x taxona=a taxonb=b mintime=2 calibrationname='first fossil'\n"
                         "!NodeName=root maxTime=100\n"
                         "!MRCA=none TaxonA=c TaxonB=d\n");
    // An assertion rather than an expectation, because the lines below index into the result and
    // must not run if it is shorter.
    ASSERT_EQ(read.size(), 5u);
    const TCalibrationTime& hp = *read[0];
    EXPECT_EQ(hp.MRCAName, "Homo-Pan");
    EXPECT_EQ(hp.TaxonA(), "Homo sapiens");
    EXPECT_EQ(hp.TaxonB(), "Pan");
    EXPECT_EQ(hp.MinTime, 6);
    EXPECT_EQ(hp.MaxTime, 8);
    EXPECT_EQ(hp.CalibrationIndex, 1);
    EXPECT_EQ(hp.NoOfOTUs, 7);
    const TCalibrationTime& dodo = *read[1];
    // A !Taxon command gives a sampling time, and its taxon is read back through NodeName() rather
    // than TaxonA().
    EXPECT_TRUE(dodo.IsSamplingTime());
    EXPECT_EQ(dodo.NodeName(), "Dodo");
    // A single time entry sets both bounds, so time=0.35 gives a minimum and a maximum of 0.35.
    EXPECT_EQ(dodo.MinTime, 0.35);
    EXPECT_EQ(dodo.MaxTime, 0.35);
    EXPECT_EQ(dodo.CalibrationIndex, 2);
    EXPECT_EQ(read[2]->MinTime, 2);
    // A bound that was not given is -1. It can't be mistaken for a given time, because times must
    // be larger than 0.
    EXPECT_EQ(read[2]->MaxTime, -1);
    EXPECT_EQ(read[2]->CalibrationName, "first fossil");
    EXPECT_EQ(read[3]->NodeName(), "root");
    EXPECT_EQ(read[3]->MaxTime, 100);
    // A calibration without any time is accepted.
    EXPECT_EQ(read[4]->MinTime, -1);
    EXPECT_EQ(read[4]->MaxTime, -1);
    EXPECT_EQ(read[4]->CalibrationIndex, 5);
}

// Two quotes in a row inside a quoted value are one quote of the value;
// elsewhere quotes switch quoting as they always did.
TEST(CalibrationReader, ADoubledQuoteInAQuotedValueIsOneQuote) {
    const auto read = TCalibrationReader(4).ParseText(
        "!NodeName='O''Brien' time=3 calibrationName='Darwin''s finches'\n"
        "!Taxon='''' time=1\n"
        "!MRCA='' TaxonA=x''y TaxonB='a b' maxTime=2\n"
        "!NodeName='a'\tTaxonA=d TaxonB=c time=4\n");
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0]->NodeName(), "O'Brien");
    EXPECT_EQ(read[0]->CalibrationName, "Darwin's finches");
    // Of the four quotes in the text, the first opens the value, the middle two make one quote and
    // the last closes it.
    EXPECT_EQ(read[1]->NodeName(), "'");
    // An empty MRCA name is accepted, unlike an empty TaxonA or TaxonB, which is an error.
    EXPECT_EQ(read[2]->MRCAName, "");
    // The value x''y does not begin with a quote, so its pair only switches quoting on and off
    // again and leaves nothing behind.
    EXPECT_EQ(read[2]->TaxonA(), "xy");
    EXPECT_EQ(read[2]->TaxonB(), "a b");
    EXPECT_EQ(read[3]->NodeName(), "a");
    // This entry follows a tab outside quotes, which separates entries as a blank does. Inside
    // quotes a tab is refused as a control character.
    EXPECT_EQ(read[3]->TaxonB(), "c");
}

TEST(CalibrationReader, TaxonNamesAreNormalised) {
    const auto read =
        TCalibrationReader(2).ParseText("!MRCA=m TaxonA='  Homo   sapiens!' TaxonB='#Pan'");
    ASSERT_EQ(read.size(), 1u);
    // The leading blanks and the '!' are dropped and the run of three spaces becomes one. The
    // check for equal taxon names works on this form, so a change here also changes which pairs
    // are refused.
    EXPECT_EQ(read[0]->TaxonA(), "Homo sapiens");
    EXPECT_EQ(read[0]->TaxonB(), "Pan");
}

// BadLine is the line expected for a fault that comes after two copies of Separator.
struct TLineEndCase {
    std::string Label;
    std::string Separator;
    std::int32_t BadLine;
};

void PrintTo(const TLineEndCase& c, std::ostream* os) {
    *os << c.Label;
}

class CalibrationReaderLineEnds : public ::testing::TestWithParam<TLineEndCase> {};

TEST_P(CalibrationReaderLineEnds, CountLinesAsWritten) {
    const std::string& sep = GetParam().Separator;
    // Ok loses its own newline so that Separator is the only line end in the text. Two in a row
    // leave an empty line, which has to be counted although it holds no command.
    const std::string text = Ok.substr(0, Ok.size() - 1) + sep + sep + "!MRCA=y maxTime=q" + sep;
    EXPECT_EQ(ErrorOf(text), "Maximum time was not a valid number format.   Error on line#" +
                                 std::to_string(GetParam().BadLine));
    // The same command twice gives two calibrations; the reader does not drop repeats.
    const auto read = TCalibrationReader(3).ParseText(Ok.substr(0, Ok.size() - 1) + sep + Ok);
    EXPECT_EQ(read.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, CalibrationReaderLineEnds,
                         ::testing::Values(TLineEndCase{"LF", "\n", 3}, TLineEndCase{"CR", "\r", 3},
                                           TLineEndCase{"CRLF", "\r\n", 3},
                                           TLineEndCase{"LFCR", "\n\r", 4}),
                         [](const auto& info) { return info.param.Label; });

TEST(CalibrationReader, AFileWithABadLineAddsNothing) {
    TTestFolder folder;
    const auto file = folder / "cal.txt";
    // The first line is good and the second lacks TaxonB. A loader that added calibrations as it
    // went would leave the first one in the list.
    WriteFile(file, "!MRCA=x TaxonA=a TaxonB=b minTime=1\n!MRCA=y TaxonA=c\n");
    TCalibrations list;
    list.SetInfo(9, nullptr);
    AddCalibrations(list, {{"kept", "here", 1, 2}});
    EXPECT_THROW(list.LoadFromFile(file), Exception);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).TaxonA(), "kept");

    // The same load now succeeds with CRLF ends and no line end after the last command, which must
    // still be read.
    WriteFile(file, "!MRCA=x TaxonA=a TaxonB=b minTime=1\r\n!MRCA=y TaxonA=c TaxonB=d maxTime=4");
    ASSERT_TRUE(list.LoadFromFile(file));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(2).MaxTime, 4);
    // The 9 given to SetInfo reaches the calibrations loaded from the file.
    EXPECT_EQ(list.GetItem(2).NoOfOTUs, 9);
    EXPECT_EQ(list.GetItem(2).CalibrationIndex, 2);
}

// ---- Files that are not plain calibration text ------------------------------------

const std::string Plain = "!MRCA=hp TaxonA='Homo sapiens' TaxonB=Pan minTime=6 maxTime=8;\n"
                          "!NodeName=root maxTime=100\n"
                          "!Taxon=Dodo time=0.35\n";

// Holds a function instead of the file's text because some rows need a pipe, a link, a folder or a
// resized file, which writing bytes can't make.
struct THostileFileCase {
    std::string Label;
    // Makes the file at the path.
    std::function<void(const std::string&)> Make;
    // What the message holds besides the file's name; empty: the file reads
    // as Plain does.
    std::string Message;
    // Whether the message names the file (the line's messages name the line).
    bool NamesTheFile = true;
};

void PrintTo(const THostileFileCase& c, std::ostream* os) {
    *os << c.Label;
}

class HostileCalibrationFile : public ::testing::TestWithParam<THostileFileCase> {};

TEST_P(HostileCalibrationFile, IsRefusedByNameOrReadAsThePlainFile) {
    const THostileFileCase& c = GetParam();
    TTestFolder folder;
    const std::string path = folder / "cal.txt";
    c.Make(path);
    TCalibrations list;
    AddCalibrations(list, {{"kept", "here", 1, 2}});
    if (c.Message.empty()) {
        ASSERT_TRUE(list.LoadFromFile(path));
        // The expected result is parsed from Plain in memory, so the file path and the text path
        // are held to the same outcome. Command texts are compared, with the list shifted by one
        // for the "kept" entry.
        const auto plain = TCalibrationReader(0).ParseText(Plain);
        ASSERT_EQ(list.Count(), 1 + static_cast<std::int32_t>(plain.size()));
        for (std::size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(list.GetItem(static_cast<std::int32_t>(i) + 1).GetCommandText(),
                      plain[i]->GetCommandText());
        return;
    }
    try {
        list.LoadFromFile(path);
        // Reached when the load returns at all, whether true or false: a refused file must throw.
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
        if (c.NamesTheFile) {
            EXPECT_NE(e.Message().find("\"" + path + "\""), std::string::npos) << e.Message();
        }
    }
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).TaxonA(), "kept");
}

void Write(const std::string& path, const std::string& bytes) {
    WriteFile(path, bytes);
}

// Writes Plain with one bit pattern flipped in the first byte of the part.
std::function<void(const std::string&)> WritesFlipped(const std::string& part, char mask) {
    // Both values are captured by copy, since the function runs long after the string passed as
    // part is gone. The part must occur in Plain, because the position found is used as an index
    // without a check.
    return [part, mask](const std::string& p) {
        std::string bytes = Plain;
        bytes[Plain.find(part)] ^= mask;
        Write(p, bytes);
    };
}

// ASCII text as UTF-16 little-endian, without a byte-order mark.
std::string Utf16Of(const std::string& text) {
    std::string utf16;
    for (const char ch : text)
        utf16 += std::string{ch, '\0'};
    return utf16;
}

// A plain open of a pipe with no writer would wait, and /dev/zero has no end, so the kind of file
// must be settled before reading. CutInAName keeps 28 bytes, up to "'Homo sapien"; the open quote
// is not reported, the absent TaxonB is. FlippedBang turns '!' (0x21) into 0x01, and the missing
// '!' is reported rather than the control character. FlippedDigit turns '1' (0x31) into 'q'
// (0x71), making "q00".
INSTANTIATE_TEST_SUITE_P(
    Table, HostileCalibrationFile,
    ::testing::Values(
        THostileFileCase{"Fifo",
                         [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                         "is not a regular file (it is a pipe, socket or device) and cannot be "
                         "opened as a calibration file."},
        THostileFileCase{
            "DevZero",
            [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
            "is not a regular file"},
        THostileFileCase{"Folder",
                         [](const std::string& p) { std::filesystem::create_directory(p); },
                         "is a folder, not a calibration file."},
        THostileFileCase{"OverTheSizeBound",
                         [](const std::string& p) {
                             Write(p, Plain);
                             // The file grows to one byte over the bound and the added part reads
                             // as zero bytes. The message is about size and not about a NUL, so
                             // size is judged before content.
                             std::filesystem::resize_file(
                                 p, TCalibrationReader::MaxCalibrationFileBytes + 1);
                         },
                         "is larger than 16 MiB."},
        THostileFileCase{"ByteOrderMark",
                         [](const std::string& p) { Write(p, "\xEF\xBB\xBF" + Plain); }, ""},
        THostileFileCase{"Utf16",
                         [](const std::string& p) { Write(p, "\xFF\xFE" + Utf16Of(Plain)); },
                         Utf16TextMessage},
        THostileFileCase{"Utf16WithoutMark", [](const std::string& p) { Write(p, Utf16Of(Plain)); },
                         "holds a NUL byte (character 0).  Error on line# 1", false},
        THostileFileCase{"CutInAName", [](const std::string& p) { Write(p, Plain.substr(0, 28)); },
                         "No name for TaxonB was specified", false},
        THostileFileCase{"FlippedBang", WritesFlipped("!Node", 0x20),
                         "Calibration commands must start with '!'", false},
        THostileFileCase{"FlippedDigit", WritesFlipped("100", 0x40),
                         "Maximum time was not a valid number format.   Error on line#2", false},
        THostileFileCase{"NegativeTime",
                         [](const std::string& p) { Write(p, Plain + "!Taxon=Moa time=-0.5\n"); },
                         "The time value is required to be a number larger than 0.", false},
        THostileFileCase{"TimeOutOfRange",
                         [](const std::string& p) { Write(p, Plain + "!Taxon=Moa time=1e400\n"); },
                         "The time value was not a valid number format.   Error on line#4", false},
        THostileFileCase{"NulInAName",
                         [](const std::string& p) {
                             Write(p, Plain + std::string("!Taxon='Mo\0a' time=1\n", 21));
                         },
                         "The calibration command holds a NUL byte (character 0).  Error on "
                         "line# 4",
                         false}),
    [](const auto& info) { return info.param.Label; });

// A file cut at any byte gives calibrations or fails with a message, and a
// failure adds nothing.
TEST(CalibrationReader, AFileCutAtAnyByteReadsOrFailsWholly) {
    TTestFolder folder;
    const std::string path = folder / "cal.txt";
    // Runs from the empty file to the whole text, both included. The list is made anew each round,
    // so the counts don't carry over.
    for (std::size_t n = 0; n <= Plain.size(); ++n) {
        Write(path, Plain.substr(0, n));
        TCalibrations list;
        AddCalibrations(list, {{"kept", "here", 1, 2}});
        try {
            ASSERT_TRUE(list.LoadFromFile(path));
            // Only a lower bound is set, because a cut may leave no complete command to add and
            // yet be read without an error.
            EXPECT_GE(list.Count(), 1) << n;
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().empty()) << n;
            EXPECT_EQ(list.Count(), 1) << n;
        }
    }
}

// Any one byte changed: the file fails with a message and adds nothing, or
// gives calibrations whose saved file reads back to them.
TEST(CalibrationReader, AFlippedByteFailsWhollyOrReadsBackWhenSaved) {
    TTestFolder folder;
    const std::string path = folder / "cal.txt";
    for (std::size_t at = 0; at < Plain.size(); ++at)
        for (const char mask : {'\x01', '\x20', '\x80'}) {
            std::string bytes = Plain;
            bytes[at] ^= mask;
            Write(path, bytes);
            TCalibrations list;
            AddCalibrations(list, {{"kept", "here", 1, 2}});
            try {
                ASSERT_TRUE(list.LoadFromFile(path));
            } catch (const Exception& e) {
                EXPECT_FALSE(e.Message().empty()) << at;
                EXPECT_EQ(list.Count(), 1) << at;
                continue;
            }
            // The "kept" entry did not come from the file, so it is removed before saving; the
            // saved file then holds the loaded calibrations alone.
            list.Delete(0);
            ASSERT_TRUE(list.SaveToFile(folder / "saved.txt"));
            TCalibrations saved;
            ASSERT_TRUE(saved.LoadFromFile(folder / "saved.txt")) << at;
            // Comparing the commands shows that names with altered bytes are written in a form the
            // reader turns back into the same names.
            EXPECT_EQ(saved.GetCommands(), list.GetCommands()) << at;
        }
}

// Names are normalised first and then compared without case, so 'Homo  sapiens' and 'homo
// sapiens!' meet as one name. The entry read second gets the blame.
TEST(CalibrationReader, TwoSpellingsOfOneTaxonAreTheSameName) {
    EXPECT_EQ(ErrorOf("!MRCA=x TaxonA='Homo  sapiens' TaxonB='homo sapiens!'"),
              "TaxonB refers to the same name as Taxon A.");
    EXPECT_EQ(ErrorOf("!MRCA=x TaxonB='#Pan' TaxonA=pan"),
              "TaxonA refers to the same name as Taxon B.");
    // A name that normalises to nothing is no name.
    EXPECT_EQ(ErrorOf("!MRCA=x TaxonA=a TaxonB='!!'"), "No name specified for TaxonB");
    // TaxonB is given first on purpose: with no TaxonB yet, an empty TaxonA gets the same-name
    // message instead.
    EXPECT_EQ(ErrorOf("!MRCA=x TaxonB=b TaxonA='#'"), "No name specified for TaxonA");
}

// A missing file is told by a false return and no exception, unlike a folder or a pipe at the
// path, which throws.
TEST(CalibrationReader, AMissingFileIsNoError) {
    TTestFolder folder;
    TCalibrations list;
    EXPECT_FALSE(list.LoadFromFile(folder / "missing.txt"));
    TCalibrationReader reader(3);
    EXPECT_FALSE(reader.ReadFile(folder / "missing.txt", list));
    // ReadFile records the path even when it finds no file. ParseFile below takes no path and runs
    // on the state that call left, so the order of the two matters.
    EXPECT_EQ(reader.FileName, (folder / "missing.txt").string());
    EXPECT_TRUE(reader.ParseFile().empty());
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace zelk
