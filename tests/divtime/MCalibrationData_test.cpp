/*
 * Pins down how a calibration derives its names and node numbers, how it is written as a command
 * line, and how a list of calibrations is edited and turned into time arrays. Storage is checked
 * along two paths: commands saved to a text file and read by the calibration reader, and a binary
 * block written by WriteToFile and read back through TBinaryReader. Both compare what comes back
 * with what went in. Input that cannot be stored or read has to be refused while the existing file
 * or list stays as it was.
 */
#include "divtime/MCalibrationData.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_Text.h"
#include "divtime/MCalibrationReader.h"
#include "tests/divtime/DivTimeFixtures.h"
#include "tests/support/FileBytes.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// ---- Derived names ---------------------------------------------------------------

struct TNameCase {
    std::string Label;
    // Lengths of the two taxon names; the test fills them with the letters a and b.
    std::size_t LengthA, LengthB;
    // Whether the MRCA name and the calibration name are expected in shortened form. The two can
    // differ, because the calibration name is six characters longer.
    bool MRCACut, CalibrationCut;
};

// GoogleTest finds this overload by the argument's type and prints the label, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const TNameCase& c, std::ostream* os) {
    *os << c.Label;
}

class CalibrationNames : public ::testing::TestWithParam<TNameCase> {};

// The expected shortening of one taxon name, written out independently of the tested class. Up to
// 40 characters stay whole; a longer name keeps its first 18 and last 19 around three dots, which
// is 40 again.
std::string Cut(const std::string& s) {
    return s.size() <= 40 ? s : s.substr(0, 18) + "..." + s.substr(s.size() - 19);
}

TEST_P(CalibrationNames, AreCutAroundDotsOnlyWhenTheWholeIsTooLong) {
    const TNameCase& p = GetParam();
    const std::string a(p.LengthA, 'a'), b(p.LengthB, 'b');
    TCalibrationTime c;
    c.SetTaxonA(a);
    c.SetTaxonB(b);
    EXPECT_EQ(c.GetMRCAName(), p.MRCACut ? Cut(a) + "-" + Cut(b) : a + "-" + b);
    EXPECT_EQ(c.GetCalibrationName(),
              p.CalibrationCut ? Cut(a) + "-" + Cut(b) + "-split" : a + "-" + b + "-split");
    // With no node name set, GetNodeName falls back to the MRCA name.
    EXPECT_EQ(c.GetNodeName(), c.GetMRCAName());
}

// The limit is 90 characters for the whole derived name. For the MRCA name, 45 + 1 + 44 = 90 stays
// whole and 45 + 1 + 45 = 91 is cut. The calibration name adds "-split", so 42 + 1 + 41 + 6 = 90
// stays and 42 + 1 + 42 + 6 = 91 is cut. In the last row the whole is cut, yet the 40-character
// taxon keeps its full name.
INSTANTIATE_TEST_SUITE_P(Table, CalibrationNames,
                         ::testing::Values(TNameCase{"Short", 4, 3, false, false},
                                           TNameCase{"Sixty", 60, 60, true, true},
                                           TNameCase{"Total91", 45, 45, true, true},
                                           TNameCase{"Total90", 45, 44, false, true},
                                           TNameCase{"Split84", 42, 42, false, true},
                                           TNameCase{"Split83", 42, 41, false, false},
                                           TNameCase{"FortyNeverCut", 40, 60, true, true}),
                         [](const auto& info) { return info.param.Label; });

TEST(CalibrationTime, GivenNamesWinAndAnEmptyCalibrationHasTheHyphen) {
    TCalibrationTime c;
    EXPECT_EQ(c.GetMRCAName(), "-");
    c.SetTaxonA("Homo");
    c.SetTaxonB("Pan");
    EXPECT_EQ(c.GetMRCAName(), "Homo-Pan");
    EXPECT_EQ(c.GetCalibrationName(), "Homo-Pan-split");
    // A name that was set takes priority over the one derived from the two taxa, and the derived
    // form is no longer used for that field.
    c.MRCAName = "apes";
    c.SetCalibrationName("fossil");
    EXPECT_EQ(c.GetMRCAName(), "apes");
    EXPECT_EQ(c.GetCalibrationName(), "fossil");
    c.SetNodeName("label");
    EXPECT_EQ(c.GetNodeName(), "label");
}

// ---- Node numbers ----------------------------------------------------------------

TEST(CalibrationTime, NodeNumberingsConvert) {
    // With N = 5 taxa, NodeID counts the 4 internal nodes first (0 to 3) and the tips after them
    // (4 to 8). The tree counts tips first (0 to 4) and internal nodes after them (5 to 8). So an
    // ID below N - 1 gains N, as 3 becomes 8, and any other loses N - 1, as 8 becomes 4.
    // GetNodeIndex is the tree number plus one.
    TCalibrationTime c;
    c.NoOfOTUs = 5;
    // Without a node, the index stays -1 and is not converted.
    EXPECT_EQ(c.GetNodeIndex(), -1);
    for (auto [id, tree] : {std::pair{0, 5}, {3, 8}, {4, 0}, {8, 4}}) {
        c.SetNodeID(id);
        EXPECT_EQ(c.ComputeTreeNodeID(), tree) << id;
        EXPECT_EQ(c.GetNodeIndex(), tree + 1) << id;
    }
    // A stored index wins over the one computed from NodeID.
    c.StoredNodeIndex = 2;
    EXPECT_EQ(c.GetNodeIndex(), 2);

    TCalibrationTime tip;
    tip.NoOfOTUs = 5;
    // For a sampling time, NodeID is already the tree's tip number, so 2 stays 2 and only the
    // display index adds one.
    tip.SamplingTime = true;
    tip.SetNodeID(2);
    EXPECT_EQ(tip.ComputeTreeNodeID(), 2);
    EXPECT_EQ(tip.GetNodeIndex(), 3);

    // Display numbering back to the internal-first numbering.
    TCalibrationTime d;
    d.NoOfOTUs = 5;
    // The way back first takes off the one: 6 becomes tree node 5, an internal node, and then 5 -
    // 5 = 0. Index 1 becomes tip 0, and then 0 + 4 = 4.
    d.SetNodeIndex(6);
    EXPECT_EQ(d.NodeID(), 0);
    EXPECT_EQ(d.StoredNodeIndex, 6);
    d.SetNodeIndex(1);
    EXPECT_EQ(d.NodeID(), 4);
    // The taxon nodes use the same conversion: 3 is tip 2 and gives 6, while 9 is tree node 8 and
    // gives 3.
    d.SetTaxonANode(3);
    d.SetTaxonBNode(9);
    EXPECT_EQ(d.TaxonAIndex(), 6);
    EXPECT_EQ(d.TaxonBIndex(), 3);
}

// ---- Texts -----------------------------------------------------------------------

struct TTextCase {
    std::string Label;
    double MinTime, MaxTime;
    std::string CalibrationName;
    std::string Params;
};

void PrintTo(const TTextCase& c, std::ostream* os) {
    *os << c.Label;
}

class CalibrationTexts : public ::testing::TestWithParam<TTextCase> {};

// A pair's command is the MRCA key followed by the parameter text, so one expected string covers
// both methods.
TEST_P(CalibrationTexts, ParamsAndCommandText) {
    const TTextCase& p = GetParam();
    TCalibrationTime c;
    c.SetTaxonA("Homo sapiens");
    c.SetTaxonB("Pan");
    c.MinTime = p.MinTime;
    c.MaxTime = p.MaxTime;
    c.CalibrationName = p.CalibrationName;
    EXPECT_EQ(c.GetParamsText(), p.Params);
    EXPECT_EQ(c.GetCommandText(), "!MRCA='Homo sapiens-Pan'" + p.Params);
}

// A bound of -1 is left out, and two bounds within 1e-8 of each other are written as a single
// Time. Times have eight decimals here with no thousands separator. An empty calibration name adds
// no key.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationTexts,
    ::testing::Values(
        TTextCase{"FixedWithin1e8", 10, 10.000000001, "",
                  " TaxonA='Homo sapiens' TaxonB='Pan' Time=10.00000000;"},
        TTextCase{"Range", 6, 8, "",
                  " TaxonA='Homo sapiens' TaxonB='Pan' MinTime=6.00000000 "
                  "MaxTime=8.00000000;"},
        TTextCase{"ThousandsNotGrouped", 1234.5, -1, "",
                  " TaxonA='Homo sapiens' TaxonB='Pan' MinTime=1234.50000000;"},
        TTextCase{"MaxOnly", -1, 0.25, "",
                  " TaxonA='Homo sapiens' TaxonB='Pan' MaxTime=0.25000000;"},
        TTextCase{"NoTimes", -1, -1, "", " TaxonA='Homo sapiens' TaxonB='Pan';"},
        TTextCase{
            "Named", 5, -1, "split",
            " TaxonA='Homo sapiens' TaxonB='Pan' MinTime=5.00000000 calibrationName='split';"}),
    [](const auto& info) { return info.param.Label; });

// A locale whose numbers group thousands with "," and use "," for decimals
// changes nothing: the file must read back.
struct TGroupingPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3, not the digit, sets groups of three. Under this facet a stream would print
    // 1234.5 with eight decimals as 1.234,50000000.
    std::string do_grouping() const override { return "\3"; }
};

TEST(CalibrationTime, TimesIgnoreTheLocale) {
    // The C++ and C locales are changed separately, since number formatting may go through either.
    // The locale object takes over the facet, so the new needs no matching delete.
    const std::locale saved = std::locale::global(std::locale(std::locale(), new TGroupingPunct));
    // The text setlocale returns may be overwritten by its next call, so it is copied before the
    // loop below changes the locale.
    const std::string cSaved = std::setlocale(LC_NUMERIC, nullptr);
    // The first installed locale of the list is used. Where none is installed, the test still
    // covers the C++ locale.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            break;
    TCalibrationTime c;
    c.MinTime = 1234.5;
    const std::string text = c.GetParamsText();
    // Both locales are restored before the check, so a failure report and later tests run under
    // the usual settings.
    std::setlocale(LC_NUMERIC, cSaved.c_str());
    std::locale::global(saved);
    EXPECT_EQ(text, " TaxonA='' TaxonB='' MinTime=1234.50000000;");
}

TEST(Calibrations, CommandsSavedAndLoadedGiveTheSameCalibrations) {
    TTestFolder folder;
    TCalibrations list;
    // The times are exact in eight decimals, so they can be compared for equality after the file
    // is read. The four rows cover a range, a minimum only, a maximum only and a fixed time, which
    // is saved as one Time and has to fill both bounds again.
    AddCalibrations(list, {{"Homo sapiens", "Pan", 6, 8},
                           {"Gorilla", "Pongo", 1234.5, -1},
                           {"a", "b", -1, 0.00012345},
                           {"c", "d", 17.25, 17.25}});
    list.GetItem(1).CalibrationName = "fossil one";
    list.GetItem(2).MRCAName = "ab";
    const auto file = folder / "cal.txt";
    ASSERT_TRUE(list.SaveToFile(file));
    TCalibrations loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    ASSERT_EQ(loaded.Count(), list.Count());
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TCalibrationTime &a = list.GetItem(i), &b = loaded.GetItem(i);
        EXPECT_EQ(b.TaxonA(), a.TaxonA());
        EXPECT_EQ(b.TaxonB(), a.TaxonB());
        EXPECT_EQ(b.MinTime, a.MinTime);
        EXPECT_EQ(b.MaxTime, a.MaxTime);
        // The getter is compared and not the field, because a command carries the derived MRCA
        // name when none was given.
        EXPECT_EQ(b.GetMRCAName(), a.GetMRCAName());
        EXPECT_EQ(b.CalibrationName, a.CalibrationName);
        // The reader numbers calibrations by their place in the file, counting from 1.
        EXPECT_EQ(b.CalibrationIndex, i + 1);
    }
    EXPECT_EQ(loaded.GetCommands(), list.GetCommands());
}

// ---- Saved command files read back ---------------------------------------------

// The whole program's locale set to German (a comma for decimals) for the
// scope; Active() is false when the system has no such locale.
class TGermanLocale {
public:
    // The current locale name is copied into a string, as a later setlocale may overwrite the text
    // it returned.
    TGermanLocale() : FSavedC(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
            if (std::setlocale(LC_ALL, name) != nullptr) {
                // Constructing std::locale from an unknown name throws, so it is built only after
                // setlocale has accepted the name. The call returns the previous C++ locale, which
                // the destructor puts back.
                FSavedCpp = std::locale::global(std::locale(name));
                FActive = true;
                return;
            }
    }
    ~TGermanLocale() {
        std::setlocale(LC_ALL, FSavedC.c_str());
        // The C++ locale was replaced only when a German one was found; otherwise there is nothing
        // to restore.
        if (FActive)
            std::locale::global(FSavedCpp);
    }
    TGermanLocale(const TGermanLocale&) = delete;
    TGermanLocale& operator=(const TGermanLocale&) = delete;
    bool Active() const { return FActive; }

private:
    std::string FSavedC;
    std::locale FSavedCpp;
    bool FActive = false;
};

// What the reader gives and the analysis uses: the kind, the names (the
// derived ones too), the times and the place in the file.
void ExpectSameCalibration(const TCalibrationTime& a, const TCalibrationTime& b) {
    EXPECT_EQ(b.IsSamplingTime(), a.IsSamplingTime());
    EXPECT_EQ(b.NodeName(), a.NodeName());
    EXPECT_EQ(b.TaxonA(), a.TaxonA());
    EXPECT_EQ(b.TaxonB(), a.TaxonB());
    EXPECT_EQ(b.GetMRCAName(), a.GetMRCAName());
    EXPECT_EQ(b.CalibrationName, a.CalibrationName);
    EXPECT_EQ(b.GetCalibrationName(), a.GetCalibrationName());
    // Times are compared exactly, so the writer has to use as many digits as each number needs.
    EXPECT_EQ(b.MinTime, a.MinTime);
    EXPECT_EQ(b.MaxTime, a.MaxTime);
    EXPECT_EQ(b.CalibrationIndex, a.CalibrationIndex);
    EXPECT_EQ(b.NoOfOTUs, a.NoOfOTUs);
}

// One kind of calibration line, with "$T" where its times go.
struct TFormCase {
    std::string Label;
    std::string Line;
};

void PrintTo(const TFormCase& c, std::ostream* os) {
    *os << c.Label;
}

// The forms also vary what a user may type: keys in other letter case, an empty MRCA name, values
// with and without quotes, a missing final semicolon, and semicolons inside quotes that must not
// end the command. The names of LongPair come to 60 + 1 + 50 = 111 characters, so its derived
// names are shortened.
const TFormCase Forms[] = {
    {"MRCAPair", "!MRCA='Homo-Pan' TaxonA='Homo sapiens' TaxonB=Pan $T;"},
    {"PairWithoutMRCAName", "!MRCA='' TaxonA=Gorilla TaxonB=Pongo $T"},
    {"PairNamed", "!mrca=apes taxona=a taxonb=b $T calibrationName='first fossil';"},
    {"LongPair",
     "!MRCA='' TaxonA=" + std::string(60, 'a') + " TaxonB=" + std::string(50, 'b') + " $T"},
    {"NodeName", "!NodeName=root $T;"},
    {"NodeNameWithPairAndMRCA", "!NodeName='crown group' MRCA=m TaxonA=c TaxonB=d $T"},
    {"SamplingTime", "!Taxon=Dodo $T;"},
    {"SamplingTimeNamed", "!Taxon='Raphus cucullatus' $T CalibrationName=tip"},
    {"NodeNameQuotedSemicolon", "!NodeName='a;b=c' $T calibrationName='x;';"},
};

// The times, from 1e-9 to 1e6: some exact in eight decimals, some not.
const double Times[] = {1e-9,  1.5e-9, 0.000000016, 0.000123456,      0.00012345,      0.35,   1,
                        17.25, 1234.5, 99999.5,     123456.789012345, 999999.99999999, 1000000};

// The shortest text that reads back to the number, as a user may type it
// ("1e-09", "0.35"), whatever the locale.
std::string Typed(double t) {
    char buf[64];
    // to_chars adds no terminating zero; the pointer it returns marks the end of the text.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, t).ptr);
}

// The time keys of one line: each kind of bound with the time, and none.
std::vector<std::string> TimeParts(double t) {
    // The second bound is twice the first, so a range stays in order whichever key comes first.
    // The six entries give the six calibrations the round trip expects from each file.
    const std::string v = Typed(t), twice = Typed(2 * t);
    return {"minTime=" + v,
            "maxTime=" + v,
            "time=" + v,
            "minTime=" + v + " maxTime=" + twice,
            "maxTime=" + twice + " minTime=" + v,
            ""};
}

using TRoundTripCase = std::tuple<TFormCase, double>;

class SavedCalibrations : public ::testing::TestWithParam<TRoundTripCase> {};

// Load, save, load: the same calibrations for every kind, every time and
// every bound, in a locale whose decimal separator is a comma; a second save
// writes the same bytes.
TEST_P(SavedCalibrations, ReadBackTheSameInAGermanLocale) {
    const auto& [form, time] = GetParam();
    // Set before any text is parsed or written and held to the end of the test, so loading and
    // saving both run under the comma locale.
    const TGermanLocale german;
    if (!german.Active())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    std::string text;
    for (const std::string& times : TimeParts(time)) {
        std::string line = form.Line;
        // Every form has to contain "$T": without it, find returns npos and replace throws.
        line.replace(line.find("$T"), 2, times);
        text += line + "\n";
    }
    TTestFolder folder;
    WriteFile(folder / "typed.txt", text);
    TCalibrations typed;
    // Both lists get the same number of taxa, because the comparison below includes NoOfOTUs.
    typed.SetInfo(8, nullptr);
    ASSERT_TRUE(typed.LoadFromFile(folder / "typed.txt"));
    ASSERT_EQ(typed.Count(), 6);

    std::string message;
    ASSERT_TRUE(typed.SaveToFile(folder / "saved.txt", message)) << message;
    TCalibrations saved;
    saved.SetInfo(8, nullptr);
    ASSERT_TRUE(saved.LoadFromFile(folder / "saved.txt")) << ReadFile(folder / "saved.txt");
    ASSERT_EQ(saved.Count(), typed.Count());
    for (std::int32_t i = 0; i < typed.Count(); ++i) {
        // If a comparison fails, the report shows the command of the calibration concerned.
        SCOPED_TRACE(typed.GetItem(i).GetCommandText());
        ExpectSameCalibration(typed.GetItem(i), saved.GetItem(i));
    }
    // The second save shows that the saved form is stable: reading it and writing it again changes
    // no byte.
    ASSERT_TRUE(saved.SaveToFile(folder / "again.txt"));
    EXPECT_EQ(ReadFile(folder / "again.txt"), ReadFile(folder / "saved.txt"));
}

// 9 forms and 13 times make 117 cases, each with six lines in one file.
INSTANTIATE_TEST_SUITE_P(Table, SavedCalibrations,
                         ::testing::Combine(::testing::ValuesIn(Forms), ::testing::ValuesIn(Times)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and have
                             // to be unique. Other characters become underscores, so 1e-09 turns
                             // into 1e_09 and 1e+06 into 1e_06, which are still distinct.
                             std::string time = Typed(std::get<1>(info.param));
                             for (char& c : time)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return std::get<0>(info.param).Label + "_" + time;
                         });

struct TSavedLineCase {
    std::string Label;
    std::string Typed;
    std::string Saved;
};

void PrintTo(const TSavedLineCase& c, std::ostream* os) {
    *os << c.Label;
}

class SavedLine : public ::testing::TestWithParam<TSavedLineCase> {};

// Goes from typed text to the reader and straight back to the command text, without a file, so the
// exact spelling of the output can be checked.
TEST_P(SavedLine, IsTheCommandOfItsKindWithTimesThatReadBack) {
    const TSavedLineCase& c = GetParam();
    const auto read = TCalibrationReader(4).ParseText(c.Typed);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->GetCommandText(), c.Saved);
}

// Each kind keeps its leading key: NodeName, Taxon or MRCA. Times have eight decimals unless the
// number needs more, so 0.35 is padded while 0.000123456 keeps its ninth decimal. The bounds 1e-9
// and 2e-9 stay a range although they are closer than 1e-8, while 10 and 10.000000001 become one
// Time.
INSTANTIATE_TEST_SUITE_P(
    Table, SavedLine,
    ::testing::Values(
        TSavedLineCase{"NodeName", "!NodeName=root maxTime=100;",
                       "!NodeName='root' MaxTime=100.00000000;"},
        TSavedLineCase{"SamplingTime", "!Taxon=Dodo time=0.35;", "!Taxon='Dodo' Time=0.35000000;"},
        TSavedLineCase{"Pair", "!MRCA=hp TaxonA='Homo sapiens' TaxonB=Pan minTime=6 maxTime=8",
                       "!MRCA='hp' TaxonA='Homo sapiens' TaxonB='Pan' MinTime=6.00000000 "
                       "MaxTime=8.00000000;"},
        TSavedLineCase{"NodeNameWithItsPair",
                       "!NodeName=n TaxonA=a TaxonB=b time=2 CalibrationName=c",
                       "!NodeName='n' TaxonA='a' TaxonB='b' Time=2.00000000 calibrationName='c';"},
        TSavedLineCase{"OneBillionth", "!Taxon=t minTime=0.000000001",
                       "!Taxon='t' MinTime=0.000000001;"},
        TSavedLineCase{"NinthDecimal", "!Taxon=t minTime=0.000123456",
                       "!Taxon='t' MinTime=0.000123456;"},
        TSavedLineCase{"SmallRange", "!NodeName=n minTime=1e-9 maxTime=2e-9",
                       "!NodeName='n' MinTime=0.000000001 MaxTime=0.000000002;"},
        TSavedLineCase{"ManyDigits", "!NodeName=n maxTime=123456.789012345",
                       "!NodeName='n' MaxTime=123456.789012345;"},
        // Within 1e-8 of each other: one fixed time, as in the messages.
        TSavedLineCase{"AlmostFixed", "!NodeName=n minTime=10 maxTime=10.000000001",
                       "!NodeName='n' Time=10.00000000;"}),
    [](const auto& info) { return info.param.Label; });

TEST(Calibrations, SaveToFileFailsForAFolderPathThroughAFile) {
    TTestFolder folder;
    // A plain file stands where the path needs a folder, so the save cannot succeed whatever the
    // user's rights.
    WriteFile(folder / "plain", "x");
    TCalibrations list;
    AddCalibrations(list, {{"a", "b", 1, 2}});
    EXPECT_FALSE(list.SaveToFile(folder / "plain" / "cal.txt"));
    EXPECT_FALSE(list.LoadFromFile(folder / "missing.txt"));
    std::string message;
    // The overload with a message names the path and the reason; the one above reports just the
    // failure.
    EXPECT_FALSE(list.SaveToFile(folder / "plain" / "cal.txt", message));
    EXPECT_EQ(message, "Unable to write file " + (folder / "plain" / "cal.txt").string() +
                           ": a part of the path is not a folder");
}

// ---- Names a saved file must give back ------------------------------------------

// Where a name stands in a calibration.
enum class TNamePlace { CalibrationName, MRCAName, NodeName, SamplingTaxon, TaxonA };

const char* PlaceLabel(TNamePlace place) {
    // The switch has no default, so a compiler that checks enum switches can point out a new place
    // that was not added here.
    switch (place) {
    case TNamePlace::CalibrationName:
        return "CalibrationName";
    case TNamePlace::MRCAName:
        return "MRCAName";
    case TNamePlace::NodeName:
        return "NodeName";
    case TNamePlace::SamplingTaxon:
        return "SamplingTaxon";
    case TNamePlace::TaxonA:
        return "TaxonA";
    }
    return "";
}

// Builds a calibration that is valid apart from the name under test. The second taxon is fixed at
// "b", which matters to the test below: a first taxon that normalises to "b" would name the same
// taxon twice.
std::unique_ptr<TCalibrationTime> CalibrationNamed(TNamePlace place, const std::string& name) {
    auto c = std::make_unique<TCalibrationTime>();
    c->MinTime = 3;
    c->SetTaxonA(place == TNamePlace::TaxonA ? name : "a");
    c->SetTaxonB("b");
    if (place == TNamePlace::CalibrationName)
        c->CalibrationName = name;
    if (place == TNamePlace::MRCAName)
        c->MRCAName = name;
    // Both places store the name in the node name; the SamplingTime flag is what tells them apart.
    if (place == TNamePlace::NodeName || place == TNamePlace::SamplingTaxon) {
        c->SetNodeName(name);
        c->SamplingTime = place == TNamePlace::SamplingTaxon;
    }
    return c;
}

// The name as the calibration read back carries it.
std::string NameRead(TNamePlace place, const TCalibrationTime& c) {
    switch (place) {
    case TNamePlace::CalibrationName:
        return c.CalibrationName;
    case TNamePlace::MRCAName:
        return c.MRCAName;
    // Both kinds share one field, so the flag is checked separately after loading.
    case TNamePlace::NodeName:
    case TNamePlace::SamplingTaxon:
        return c.NodeName();
    case TNamePlace::TaxonA:
        return c.TaxonA();
    }
    return "";
}

bool HoldsAControlCharacter(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        // A char may be signed, and then the bytes of UTF-8 letters are negative: 0xC3 would be
        // -61, below 0x20, and would count as a control character. The unsigned copy keeps it at
        // 195.
        const auto byte = static_cast<unsigned char>(ch);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The name as a message shows it: each control character as \xHH.
std::string Escaped(const std::string& s) {
    std::string shown;
    for (const char ch : s) {
        const auto byte = static_cast<unsigned char>(ch);
        // The same bounds as in HoldsAControlCharacter, so a name passed through here holds none
        // afterwards.
        if (byte < 0x20 || byte == 0x7F) {
            // A backslash, the x, two hex digits and the terminating zero fill the five bytes
            // exactly.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            shown += code;
        } else {
            shown += ch;
        }
    }
    return shown;
}

// The pieces names are made of: quotes, blanks, control characters and
// letters outside ASCII, at either end and inside.
const std::string NamePieces[] = {"'",
                                  "''",
                                  " ",
                                  "\t",
                                  "\x1d",
                                  "\x7f",
                                  "\n",
                                  "\r",
                                  "\x01",
                                  "a",
                                  "Darwin's finches",
                                  "O'Brien",
                                  "M\xC3\xBCller",
                                  "\xE6\x97\xA5\xE6\x9C\xAC",
                                  ";",
                                  "=",
                                  "!"};

// Every piece alone, and every piece before, inside and after a plain name.
std::vector<std::string> GeneratedNames() {
    // 17 pieces in four positions give 68 names, and the test tries each of them in five places. A
    // blank, for example, gives " ", " x y", "x y" and "x y ".
    std::vector<std::string> names;
    for (const std::string& piece : NamePieces) {
        names.push_back(piece);
        names.push_back(piece + "x y");
        names.push_back("x" + piece + "y");
        names.push_back("x y" + piece);
    }
    return names;
}

// Every name, in every place a calibration holds one, is saved and read back
// the same (a taxon as the reader normalises it), or the save is refused with
// a message naming the calibration before a byte of the file changes.
TEST(SavedCalibrationNames, ReadBackTheSameOrAreRefusedBeforeAnyByte) {
    TTestFolder folder;
    const auto file = folder / "cal.txt";
    const std::string before = "!NodeName=root maxTime=100;\n";
    std::int32_t saved = 0, refused = 0;
    for (const TNamePlace place :
         {TNamePlace::CalibrationName, TNamePlace::MRCAName, TNamePlace::NodeName,
          TNamePlace::SamplingTaxon, TNamePlace::TaxonA})
        for (const std::string& name : GeneratedNames()) {
            SCOPED_TRACE(std::string(PlaceLabel(place)) + " \"" + name + "\"");
            // Each case starts from the same known file, so an unchanged file can be told from one
            // that was written.
            WriteFile(file, before);
            TCalibrations list;
            list.Add(CalibrationNamed(place, name));
            std::string normalized = name;
            NormalizeNameAlt(normalized);
            const bool taxon = place == TNamePlace::TaxonA;
            // The rule the save has to follow. A control character is refused in any place. A
            // taxon has to be non-empty after normalising and differ from the other taxon. The
            // other names come back as they are, so blanks at either end are refused: "x y " fails
            // while "x y" passes.
            const bool readable =
                !HoldsAControlCharacter(name) &&
                (taxon
                     ? !normalized.empty() && normalized != "b"
                     : name == Trim(name) && !(place == TNamePlace::SamplingTaxon && name.empty()));
            std::string message;
            if (!readable) {
                // A calibration set by a node name or taxon is known by it,
                // and one given an MRCA name by that.
                const bool byName = place == TNamePlace::NodeName ||
                                    place == TNamePlace::SamplingTaxon ||
                                    (place == TNamePlace::MRCAName && !name.empty());
                const std::string shown =
                    Escaped(byName ? name : list.GetItem(0).GetCalibrationName());
                EXPECT_FALSE(list.SaveToFile(file, message));
                // Just the start of the message is compared, because the reason after it differs
                // from case to case.
                EXPECT_EQ(message.rfind("Calibration 1 (\"" + shown + "\") cannot be saved", 0), 0u)
                    << message;
                EXPECT_FALSE(HoldsAControlCharacter(message)) << message;
                EXPECT_EQ(ReadFile(file), before);
                // The folder still holds its one file, so a refused save leaves no temporary file
                // behind.
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                                        std::filesystem::directory_iterator()),
                          1);
                ++refused;
                continue;
            }
            ASSERT_TRUE(list.SaveToFile(file, message)) << message;
            TCalibrations loaded;
            ASSERT_TRUE(loaded.LoadFromFile(file)) << ReadFile(file);
            ASSERT_EQ(loaded.Count(), 1);
            // A taxon is compared in its normalised form, the other names byte for byte.
            EXPECT_EQ(NameRead(place, loaded.GetItem(0)), taxon ? normalized : name)
                << ReadFile(file);
            EXPECT_EQ(loaded.GetItem(0).IsSamplingTime(), list.GetItem(0).IsSamplingTime());
            ++saved;
        }
    // Both outcomes were met, so the table tests both.
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0);
}

// A calibration that cannot be saved, among others in a list.
struct TRefusedCase {
    std::string Label;
    TCalSpec Spec;
    std::string CalibrationName;
    std::string MRCAName;
    // The name the refusal gives it, and the control character its command
    // holds.
    std::string Shown;
    // The character's code in decimal, as the message prints it: \x1d is 29 and \x7f is 127.
    int Control;
};

void PrintTo(const TRefusedCase& c, std::ostream* os) {
    *os << c.Label;
}

class RefusedCalibrationSave : public ::testing::TestWithParam<TRefusedCase> {};

// The refusal names the calibration as the user knows it (the name given to
// it, else its node name or taxon, else the MRCA name it was given, else its
// taxa's name), each control character in it shown as \xHH, gives the
// reader's reason as its own sentence and points at no line: the command was
// read on its own, not from a file.
TEST_P(RefusedCalibrationSave, NamesTheCalibrationAsTheUserKnowsIt) {
    const TRefusedCase& p = GetParam();
    TTestFolder folder;
    const auto file = folder / "cal.txt";
    TCalibrations list;
    for (int i = 0; i < 30; ++i)
        list.Add(MakeCalibration(
            {Concat({"a", std::to_string(i)}), Concat({"b", std::to_string(i)}), 1.0 + i}));
    auto refused = MakeCalibration(p.Spec);
    refused->CalibrationName = p.CalibrationName;
    refused->MRCAName = p.MRCAName;
    // Position 17 counts from 0, so the message has to say calibration 18. The 30 valid
    // calibrations around it show that the right one is named and that one refusal stops the whole
    // save.
    list.Insert(17, std::move(refused));
    std::string message;
    EXPECT_FALSE(list.SaveToFile(file, message));
    EXPECT_EQ(message, "Calibration 18 (\"" + p.Shown +
                           "\") cannot be saved so that it reads back: its command would be "
                           "refused. The calibration command holds a control character "
                           "(character " +
                           std::to_string(p.Control) + "). Nothing was written.");
    // The file did not exist before, and a refused save must not create it.
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The name shown and the bad character may come from different fields: in GivenName the message
// shows "root age" while the character stands in the node name. With no given name, node name or
// MRCA name, the derived calibration name with "-split" is shown. A letter after a \x escape in
// these literals must not be a hex digit, or it would become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCalibrationSave,
    ::testing::Values(
        TRefusedCase{"NodeName", {"", "", 5, -1, -1, "bad\x1dname"}, "", "", "bad\\x1Dname", 29},
        TRefusedCase{
            "SamplingTaxon", {"", "", 0.5, 0.5, -1, "Dodo\x01", true}, "", "", "Dodo\\x01", 1},
        TRefusedCase{
            "GivenName", {"", "", 5, -1, -1, "bad\x1dname"}, "root age", "", "root age", 29},
        TRefusedCase{"Taxa", {"Homo\x7f", "Pan", 5}, "", "", "Homo\\x7F-Pan-split", 127},
        TRefusedCase{"MRCAName", {"Homo\x7f", "Pan", 5}, "", "HomPan", "HomPan", 127},
        TRefusedCase{"ControlInMRCAName", {"Homo", "Pan", 5}, "", "Hom\x1dPan", "Hom\\x1DPan", 29}),
    [](const auto& info) { return info.param.Label; });

// A calibration read from a command that names its MRCA is known by that
// name when a taxon it was given later cannot be saved.
TEST(RefusedCalibrationSave, NamesACalibrationReadWithAnMRCANameByIt) {
    TTestFolder folder;
    auto read =
        TCalibrationReader(0).ParseCommand("!MRCA='HomPan' TaxonA='Homo' TaxonB='Pan' MinTime=5;");
    ASSERT_EQ(read.size(), 1u);
    // The taxon is changed after the reader accepted the command, so the bad character first meets
    // a check at the save.
    read.front()->SetTaxonA("Homo\x7f");
    TCalibrations list;
    list.Add(std::move(read.front()));
    std::string message;
    EXPECT_FALSE(list.SaveToFile(folder / "cal.txt", message));
    EXPECT_EQ(message.rfind("Calibration 1 (\"HomPan\") cannot be saved", 0), 0u) << message;
}

// A calibration file saved through a link, or under one of its two names,
// is the file the user sees changed: the link stays, and both names read the
// new calibrations.
TEST(Calibrations, SaveToFileWritesTheFileALinkOrASecondNameLeadsTo) {
    TTestFolder folder;
    TCalibrations list;
    AddCalibrations(list, {{"a", "b", 1, 2}});
    const auto real = folder / "real.txt";
    WriteFile(real, "!NodeName=old time=1\n");
    std::filesystem::create_symlink(real, folder / "link.txt");
    ASSERT_TRUE(list.SaveToFile(folder / "link.txt"));
    // A save that put a new file in place of the path would have turned the link into a plain file
    // and left real.txt with its old line.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
    EXPECT_EQ(ReadFile(real), list.GetItem(0).GetCommandText() + "\n");

    std::filesystem::create_hard_link(real, folder / "second.txt");
    AddCalibrations(list, {{"c", "d", 3, 4}});
    ASSERT_TRUE(list.SaveToFile(folder / "second.txt"));
    const std::string saved = ReadFile(folder / "second.txt");
    EXPECT_EQ(saved,
              list.GetItem(0).GetCommandText() + "\n" + list.GetItem(1).GetCommandText() + "\n");
    // Both names still lead to one file. Writing a new file and renaming it over second.txt would
    // leave the old text under real.txt and bring its link count down to 1.
    EXPECT_EQ(ReadFile(real), saved);
    EXPECT_EQ(std::filesystem::hard_link_count(real), 2u);
}

// A quote inside a quoted value is written twice so that it does not end the value. This holds for
// the derived MRCA name as well as for the names that were set.
TEST(SavedCalibrationNames, AQuoteInANameIsWrittenDoubled) {
    TCalibrations list;
    AddCalibrations(list, {{"O'Brien", "Pan", 5, -1}});
    list.GetItem(0).CalibrationName = "Darwin's finches";
    EXPECT_EQ(list.GetItem(0).GetCommandText(),
              "!MRCA='O''Brien-Pan' TaxonA='O''Brien' TaxonB='Pan' MinTime=5.00000000 "
              "calibrationName='Darwin''s finches';");
}

// ---- Copies, arrays and kinds ----------------------------------------------------

TEST(CalibrationTime, AssignCopiesStoredFieldsAndDerivedNames) {
    TCalibrationTime s;
    s.SetTaxonA("a");
    s.SetTaxonB("b");
    s.CalibrationIndex = 4;
    s.MinTime = 1;
    s.MaxTime = 2;
    s.SetNodeID(3);
    s.SetNodeName("n");
    s.SetTaxonAIndex(0);
    s.SetTaxonBIndex(1);
    s.SetExtraFlag(true);
    s.NoOfOTUs = 6;
    s.StoredNodeIndex = 9;
    s.IsValid = false;
    s.IsSelected = false;
    s.SamplingTime = true;
    s.TreeNodeID = 7;
    TCalibrationTime c;
    c.Assign(s);
    // The source has no MRCA or calibration name of its own, yet the copy stores the derived ones.
    // From then on they are fixed text and no longer follow the copy's taxa.
    EXPECT_EQ(c.MRCAName, "a-b");
    EXPECT_EQ(c.CalibrationName, "a-b-split");
    // TreeNodeID is left out of the copy: the source holds 7 and the new object keeps 0.
    EXPECT_EQ(c.TreeNodeID, 0);
    EXPECT_EQ(c.CalibrationIndex, 4);
    EXPECT_EQ(c.MinTime, 1);
    EXPECT_EQ(c.MaxTime, 2);
    EXPECT_EQ(c.NodeID(), 3);
    EXPECT_EQ(c.NodeName(), "n");
    EXPECT_EQ(c.TaxonAIndex(), 0);
    EXPECT_EQ(c.TaxonBIndex(), 1);
    EXPECT_TRUE(c.ExtraFlag());
    EXPECT_EQ(c.NoOfOTUs, 6);
    EXPECT_EQ(c.StoredNodeIndex, 9);
    EXPECT_FALSE(c.IsValid);
    EXPECT_FALSE(c.IsSelected);
    EXPECT_TRUE(c.IsSamplingTime());
}

TEST(Calibrations, PrepareDivTimeArrays) {
    TCalibrations list;
    TDivTimesArray mins, maxs;
    list.PrepareDivTimeArrays(mins, maxs, 4, false);
    // A tree of 4 taxa has 2 * 4 - 1 = 7 nodes. The arrays are sized to that and filled with 0,
    // which stands for no bound, even when the list is empty.
    EXPECT_EQ(mins, TDivTimesArray(7, 0.0L));
    EXPECT_EQ(maxs, TDivTimesArray(7, 0.0L));

    // N = 4: internal node i is tree node 4 + i.
    AddCalibrations(list,
                    {{"a", "b", 3, 5, 0},
                     {"a", "c", 2, -1, 1},
                     {"c", "d", 4, 4, 2},
                     {"x", "y", 9, 9, -1},
                     {"a", "b", -1, 6, 0},
                     {"a", "d", 1, 1, 2}},
                    4);
    list.GetItem(5).IsSelected = false;
    list.PrepareDivTimeArrays(mins, maxs, 4, false);
    // Node 4 takes 3 to 5 from the first row, and the fifth row, which has no minimum, then raises
    // only the maximum to 6. Node 5 has no maximum and shows 0. The row with node -1 is skipped,
    // and so is the deselected last row, so node 6 keeps 4.
    EXPECT_EQ(mins, (TDivTimesArray{0, 0, 0, 0, 3, 2, 4}));
    EXPECT_EQ(maxs, (TDivTimesArray{0, 0, 0, 0, 6, 0, 4}));

    // Placed by TreeNodeID; one outside the arrays is skipped.
    TCalibrations byTree;
    AddCalibrations(byTree, {{"a", "b", 3, -1, 0}, {"a", "c", 2, -1, 1}}, 4);
    // With the last argument true, TreeNodeID is the array index itself and NodeID is not used.
    // Index 6 takes the 3, while 70 lies outside the seven entries.
    byTree.GetItem(0).TreeNodeID = 6;
    byTree.GetItem(1).TreeNodeID = 70;
    byTree.PrepareDivTimeArrays(mins, maxs, 4, true);
    EXPECT_EQ(mins, (TDivTimesArray{0, 0, 0, 0, 0, 0, 3}));
}

TEST(Calibrations, SamplingTimesByNameAndKinds) {
    TCalibrations list;
    AddCalibrations(list, {{"", "", 0.35, 0.35, 1, "dodo", true},
                           {"", "", 2, 2, 0, "Nowhere", true},
                           {"", "", -1, -1, 2, "Moa", true}});
    TDivTimesArray times;
    list.GetSamplingTimes(times, {"Kiwi", "Dodo", "Moa"});
    // The result follows the order of the names passed in. "dodo" matches "Dodo" whatever the
    // letter case, "Nowhere" matches no name and is ignored, and a sampling time without a bound
    // gives 0, the same as a taxon without a calibration.
    EXPECT_EQ(times, (TDivTimesArray{0, 0.35, 0}));
    // The flags start with the opposite of the expected values, which shows that the call sets
    // both and does not just switch them on.
    bool div = true, sampled = false;
    list.HasCalibrationKinds(div, sampled);
    EXPECT_FALSE(div);
    EXPECT_TRUE(sampled);
    AddCalibrations(list, {{"a", "b", 1, 2, 0}});
    list.HasCalibrationKinds(div, sampled);
    EXPECT_TRUE(div && sampled);
    // Only the divergence time at index 3 stays valid, so invalid calibrations no longer count
    // towards either kind.
    for (std::int32_t i = 0; i < list.Count(); ++i)
        list.GetItem(i).IsValid = i == 3;
    list.HasCalibrationKinds(div, sampled);
    EXPECT_TRUE(div);
    EXPECT_FALSE(sampled);
}

TEST(Calibrations, AssignAppendsCopiesAndTakesTheTreeList) {
    TCalibrations source;
    AddCalibrations(source, {{"a", "b", 1, 2}, {"c", "d", 3, 4}});
    source.UseTreeNodeIDs = true;
    const TTreeList trees = TreeListOf("((a,b),(c,d));");
    source.SetInfo(4, &trees);
    TCalibrations target;
    AddCalibrations(target, {{"e", "f", 5, 6}});
    // Assign adds to the list and does not replace it: the target's own calibration stays at index
    // 0 and the copies follow at 1 and 2. The node-numbering choice and the tree list are taken
    // over from the source.
    target.Assign(source);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(target.GetItem(1).TaxonA(), "a");
    EXPECT_EQ(target.GetItem(2).MRCAName, "c-d");
    EXPECT_TRUE(target.UseTreeNodeIDs);
    ASSERT_NE(target.GetTreeList(), nullptr);
    EXPECT_EQ(target.GetTreeList()->NoOfTrees(), 1);
    EXPECT_EQ(source.Count(), 2);

    const auto copies = source.GetUsableCopies();
    EXPECT_EQ(copies.size(), 2u);
    // A deselected calibration stays in the list but is left out of the usable copies.
    source.GetItem(0).IsSelected = false;
    EXPECT_EQ(source.GetUsableCopies().size(), 1u);
}

TEST(Calibrations, ListOperations) {
    TCalibrations list;
    AddCalibrations(list, {{"a", "b"}, {"c", "d"}, {"e", "f"}});
    // An index past the end is ignored by Delete, while Insert below throws for one.
    list.Delete(7);
    EXPECT_EQ(list.Count(), 3);
    list.GetItem(1).IsValid = false;
    // Removal closes the gap, so the third calibration moves to index 1. Indexes taken before the
    // call no longer fit.
    list.RemoveInvalid();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(1).TaxonA(), "e");
    list.Insert(0, MakeCalibration({"g", "h"}));
    EXPECT_EQ(list.GetItem(0).TaxonA(), "g");
    EXPECT_THROW(list.Insert(9, MakeCalibration({"i", "j"})), Exception);
    list.Delete(0);
    EXPECT_EQ(list.GetItem(0).TaxonA(), "a");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);

    TCalibrationTime label;
    label.SetNodeName("x");
    // A node name makes a label-only calibration as long as no taxon is set; one taxon is enough
    // to end that.
    EXPECT_TRUE(label.IsNodeLabelOnly());
    label.SetTaxonA("a very long taxon name");
    EXPECT_FALSE(label.IsNodeLabelOnly());
    // The taxon has 22 characters, and the hyphen before the empty second taxon makes 23.
    EXPECT_EQ(label.MaxNameLength(), 23);
}

TEST(Calibrations, NodeLabelsAndTaxaNodeIndexes) {
    TCalibrations list;
    AddCalibrations(
        list, {{"a", "b", 1, 2, 1}, {"", "", 1, 1, 0, "tip", true}, {"", "", 1, 2, 2, "n"}}, 4);
    list.SetInfo(4, nullptr);
    // One label per internal node in NodeID order. Node 0 shows "-" because its only calibration
    // is a sampling time, which belongs to a tip. Node 1 uses its derived pair name and node 2 its
    // node name.
    EXPECT_EQ(list.GetNodeLabels(), (std::vector<std::string>{"-", "a-b", "n"}));
    // Just the calibration with taxa is listed: NodeID 1 is tree node 4 + 1 = 5, shown as 6 when
    // counting from 1.
    EXPECT_EQ(list.GetTaxaNodeIndexes(), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(list.NoOfNodes(), 7);
}

TEST(Calibrations, TesterItemsKeepTheirAxes) {
    TCalibrations source;
    AddCalibrations(source, {{"a", "b", 1, 2}, {"c", "d", 3, 4}});
    TCalTesterCalibrations tester;
    // Copies plain calibrations into tester items, which add the two axis flags; GetTesterItem
    // gives access to the added part.
    tester.AssignAsTester(source);
    ASSERT_EQ(tester.Count(), 2);
    TCaltesterCalibrationTime* item = tester.GetTesterItem(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->TaxonA(), "c");
    item->SetUseOnXAxis(true);
    TCaltesterCalibrationTime copy;
    copy.AssignTester(*item);
    EXPECT_TRUE(copy.UseOnXAxis);
    EXPECT_FALSE(copy.UseOnYAxis);
    EXPECT_EQ(copy.MinTime, 3);
}

// ---- The binary block ------------------------------------------------------------

std::string Block(const TCalibrations& list) {
    // Returns the list's binary form. The block carries no count of its own, so whoever reads it
    // has to pass the number of calibrations.
    std::ostringstream out;
    EXPECT_TRUE(list.WriteToFile(out));
    return out.str();
}

std::unique_ptr<TCalibrations> SampleList() {
    auto owned = std::make_unique<TCalibrations>();
    TCalibrations& list = *owned;
    // Two calibrations that differ in most fields, so that mixed-up fields show. The first leaves
    // its MRCA and calibration names empty; the second has no minimum, is deselected and has each
    // name set.
    AddCalibrations(list, {{"a", "b", 6, 8, 3}, {"Homo sapiens", "Pan", -1, 12.5, 0, "apes"}}, 5);
    TCalibrationTime& a = list.GetItem(0);
    a.CalibrationIndex = 2;
    a.SetTaxonAIndex(0);
    a.SetTaxonBIndex(1);
    TCalibrationTime& b = list.GetItem(1);
    b.IsSelected = false;
    b.SetExtraFlag(true);
    b.StoredNodeIndex = 7;
    b.CalibrationName = "fossil";
    b.MRCAName = "hominini";
    return owned;
}

TEST(CalibrationBlock, IsWrittenByteForByte) {
    TCalibrations list;
    list.Add(std::move(SampleList()->GetUsableCopies().front()));
    // Fixed layout: two flags, the calibration index, two doubles, the node and two taxon indexes,
    // the extra flag, the number of taxa and the stored node index, all little-endian. Then come
    // five strings, each after its 32-bit length: MRCA name, node name, both taxa and the
    // calibration name. The length 77 has to be passed because the text holds zero bytes, at which
    // a plain literal would end.
    const std::string expected("\x01\x01"
                               "\x02\0\0\0"
                               "\0\0\0\0\0\0\x18\x40"
                               "\0\0\0\0\0\0\x20\x40"
                               "\x03\0\0\0"
                               "\0\0\0\0"
                               "\x01\0\0\0"
                               "\0"
                               "\x05\0\0\0"
                               "\xff\xff\xff\xff"
                               "\x03\0\0\0a-b"
                               "\0\0\0\0"
                               "\x01\0\0\0a"
                               "\x01\0\0\0b"
                               "\x09\0\0\0a-b-split",
                               77);
    // A copy carries the derived calibration name.
    EXPECT_EQ(Block(list), expected);
}

TEST(CalibrationBlock, RoundTripsByteIdentical) {
    const std::string bytes = Block(*SampleList());
    std::istringstream in(bytes);
    TBinaryReader reader(in, "calibrations");
    TCalibrations back;
    ASSERT_TRUE(back.ReadFromFile(reader, 2));
    // Comparing the bytes of a second write covers each stored field at once; the checks below
    // tell which one is wrong.
    EXPECT_EQ(Block(back), bytes);
    const TCalibrationTime& b = back.GetItem(1);
    EXPECT_FALSE(b.IsSelected);
    EXPECT_TRUE(b.IsValid);
    EXPECT_TRUE(b.ExtraFlag());
    EXPECT_EQ(b.StoredNodeIndex, 7);
    EXPECT_EQ(b.NodeName(), "apes");
    EXPECT_EQ(b.MRCAName, "hominini");
    EXPECT_EQ(b.CalibrationName, "fossil");
    EXPECT_EQ(b.MaxTime, 12.5);
    // The tree node is not part of the block, so it comes back at its default.
    EXPECT_EQ(b.TreeNodeID, 0);
}

TEST(CalibrationBlock, ASamplingTimeComesBackAsADivergenceTime) {
    TCalibrations list;
    AddCalibrations(list, {{"", "", 0.35, 0.35, 2, "Dodo", true}});
    std::istringstream in(Block(list));
    TBinaryReader reader(in, "calibrations");
    TCalibrations back;
    ASSERT_TRUE(back.ReadFromFile(reader, 1));
    // The block has no place for the sampling flag. The name and times survive, but a reader that
    // needs the kind has to get it from elsewhere.
    EXPECT_FALSE(back.GetItem(0).IsSamplingTime());
    EXPECT_EQ(back.GetItem(0).NodeName(), "Dodo");
    // An empty stored name leaves the field as it was.
    EXPECT_EQ(back.GetItem(0).CalibrationName, "");
}

// Nothing is stored for an empty list, not even a count, so reading zero calibrations from an
// empty stream has to succeed.
TEST(CalibrationBlock, CountZeroReadsNothing) {
    std::istringstream in("");
    TBinaryReader reader(in, "calibrations");
    TCalibrations list;
    EXPECT_TRUE(list.ReadFromFile(reader, 0));
    EXPECT_EQ(list.Count(), 0);
    std::ostringstream out;
    EXPECT_TRUE(list.WriteToFile(out));
    EXPECT_TRUE(out.str().empty());
}

TEST(CalibrationBlock, TruncatedAtEveryOffsetFailsAndAddsNothing) {
    const std::string bytes = Block(*SampleList());
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        std::istringstream in(bytes.substr(0, cut));
        TBinaryReader reader(in, "calibrations");
        TCalibrations list;
        AddCalibrations(list, {{"keep", "me", 1, 2}});
        EXPECT_FALSE(list.ReadFromFile(reader, 2)) << cut;
        // Reading is all or nothing. For cuts in the second half the first calibration was read
        // whole, and it still must not be added.
        ASSERT_EQ(list.Count(), 1) << cut;
        EXPECT_EQ(list.GetItem(0).TaxonA(), "keep");
    }
}

struct TLengthCase {
    std::string Label;
    std::int32_t Length;
};

void PrintTo(const TLengthCase& c, std::ostream* os) {
    *os << c.Label;
}

class AbsurdNameLength : public ::testing::TestWithParam<TLengthCase> {};

TEST_P(AbsurdNameLength, FailsBeforeReading) {
    // The first string's length is replaced.
    std::string bytes = Block(*SampleList());
    // The fixed part takes 2 + 4 + 8 + 8 + 4 + 4 + 4 + 1 + 4 + 4 = 43 bytes, so the length of the
    // MRCA name starts here.
    const std::size_t at = 43;
    const auto v = static_cast<std::uint32_t>(GetParam().Length);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    std::istringstream in(bytes);
    TBinaryReader reader(in, "calibrations");
    TCalibrations list;
    EXPECT_FALSE(list.ReadFromFile(reader, 2));
    EXPECT_EQ(list.Count(), 0);
    // A single calibration has to hold back as well: the fields before the bad length were
    // readable, yet the object must not take them over.
    TCalibrationTime c;
    c.SetTaxonA("kept");
    std::istringstream again(bytes);
    TBinaryReader one(again, "calibration");
    EXPECT_FALSE(c.ReadFromFile(one));
    EXPECT_EQ(c.TaxonA(), "kept");
    EXPECT_EQ(c.MinTime, -1);
}

// The longest name the block allows is 4095 bytes, so 4096 is the first length over the limit.
// 4000 is within it, but more than the block has left.
INSTANTIATE_TEST_SUITE_P(Table, AbsurdNameLength,
                         ::testing::Values(TLengthCase{"Negative", -1},
                                           TLengthCase{"Over4095", 4096},
                                           TLengthCase{"Huge", 0x7FFFFFFF},
                                           TLengthCase{"PastTheBytesLeft", 4000}),
                         [](const auto& info) { return info.param.Label; });

// Offsets of the first calibration's fields in its binary form.
enum TBlockOffset : std::size_t {
    // The fields follow each other without padding, which is why the number of taxa starts at the
    // odd offset 35. The offsets have to change with the layout, and the name's first byte is the
    // length's offset plus its four bytes: 43 + 4 = 47.
    atIsValid = 0,
    atCalibrationIndex = 2,
    atMinTime = 6,
    atMaxTime = 14,
    atNodeID = 22,
    atTaxonAIndex = 26,
    atTaxonBIndex = 30,
    atExtraFlag = 34,
    atNoOfOTUs = 35,
    atStoredNodeIndex = 39,
    atMRCAName = 47, // the first byte of the MRCA name "a-b"
};

void Put32(std::string& bytes, std::size_t at, std::int32_t value) {
    // The unsigned copy makes the shifts well defined for negative values. Writing byte by byte,
    // lowest first, gives the block's order on any machine.
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutDouble(std::string& bytes, std::size_t at, double value) {
    // Copies the bit pattern itself, so a negative zero or a NaN reaches the block unchanged.
    const auto v = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct THostileBlockCase {
    std::string Label;
    // Edits the bytes of a valid block in place, so each case damages one thing and leaves the
    // rest readable.
    std::function<void(std::string&)> Change;
    // The number of calibrations the reader is told to expect; the block itself cannot say.
    std::int32_t Count = 2;
    // Whether the first calibration's own form is the damaged part.
    bool FirstDamaged = true;
};

void PrintTo(const THostileBlockCase& c, std::ostream* os) {
    *os << c.Label;
}

class HostileCalibrationBlock : public ::testing::TestWithParam<THostileBlockCase> {};

// A block that holds what neither the command file nor the resolver can give
// is refused whole, and the list keeps what it had.
TEST_P(HostileCalibrationBlock, IsRefusedAndChangesNothing) {
    std::string bytes = Block(*SampleList());
    GetParam().Change(bytes);
    std::istringstream in(bytes);
    TBinaryReader reader(in, "calibrations");
    TCalibrations list;
    AddCalibrations(list, {{"keep", "me", 1, 2}});
    EXPECT_FALSE(list.ReadFromFile(reader, GetParam().Count));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).TaxonA(), "keep");

    if (!GetParam().FirstDamaged)
        return;
    // The damaged calibration on its own changes nothing either.
    std::istringstream again(bytes);
    TBinaryReader one(again, "calibration");
    TCalibrationTime c;
    c.SetTaxonA("kept");
    EXPECT_FALSE(c.ReadFromFile(one));
    EXPECT_EQ(c.TaxonA(), "kept");
    EXPECT_EQ(c.MinTime, -1);
    EXPECT_EQ(c.NodeID(), -1);
}

// For a time, -1 is the one value allowed that is not above 0, so -0.5, 0 and negative zero are
// refused too. Indexes may go down to -1 but no lower, and a flag byte is 0 or 1. The minimum of
// 8.5 exceeds the first calibration's maximum of 8. The byte order marks shift each field after
// them.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileCalibrationBlock,
    ::testing::Values(
        THostileBlockCase{"NegativeMinTime", [](std::string& b) { PutDouble(b, atMinTime, -2); }},
        THostileBlockCase{"HalfNegativeMinTime",
                          [](std::string& b) { PutDouble(b, atMinTime, -0.5); }},
        THostileBlockCase{"ZeroMinTime", [](std::string& b) { PutDouble(b, atMinTime, 0); }},
        THostileBlockCase{"NegativeZeroMaxTime",
                          [](std::string& b) { PutDouble(b, atMaxTime, -0.0); }},
        THostileBlockCase{"NegativeMaxTime", [](std::string& b) { PutDouble(b, atMaxTime, -7); }},
        THostileBlockCase{"NaNMinTime",
                          [](std::string& b) {
                              // Comparisons with NaN are false, so a reader that merely tests for
                              // values below a limit would let it through.
                              PutDouble(b, atMinTime, std::numeric_limits<double>::quiet_NaN());
                          }},
        THostileBlockCase{"InfiniteMaxTime",
                          [](std::string& b) {
                              PutDouble(b, atMaxTime, std::numeric_limits<double>::infinity());
                          }},
        THostileBlockCase{"MinimumAboveMaximum",
                          [](std::string& b) { PutDouble(b, atMinTime, 8.5); }},
        THostileBlockCase{"CalibrationIndexBelowMinusOne",
                          [](std::string& b) { Put32(b, atCalibrationIndex, -2); }},
        THostileBlockCase{"NodeIDBelowMinusOne", [](std::string& b) { Put32(b, atNodeID, -2); }},
        THostileBlockCase{"TaxonAIndexBelowMinusOne",
                          [](std::string& b) { Put32(b, atTaxonAIndex, -5); }},
        THostileBlockCase{"TaxonBIndexLowest",
                          [](std::string& b) {
                              Put32(b, atTaxonBIndex, std::numeric_limits<std::int32_t>::min());
                          }},
        THostileBlockCase{"StoredNodeIndexBelowMinusOne",
                          [](std::string& b) { Put32(b, atStoredNodeIndex, -3); }},
        THostileBlockCase{"NegativeNumberOfTaxa", [](std::string& b) { Put32(b, atNoOfOTUs, -1); }},
        THostileBlockCase{"FlagTwo", [](std::string& b) { b[atIsValid] = 2; }},
        THostileBlockCase{"ExtraFlagAllBits", [](std::string& b) { b[atExtraFlag] = '\xFF'; }},
        THostileBlockCase{"NulInAName", [](std::string& b) { b[atMRCAName + 1] = '\0'; }},
        THostileBlockCase{"NegativeCount", [](std::string&) {}, -1, false},
        THostileBlockCase{"LowestCount", [](std::string&) {},
                          std::numeric_limits<std::int32_t>::min(), false},
        THostileBlockCase{"Zeros", [](std::string& b) { b.assign(b.size(), '\0'); }},
        THostileBlockCase{"ByteOrderMarkInFront",
                          [](std::string& b) { b.insert(0, "\xEF\xBB\xBF"); }},
        THostileBlockCase{"Utf16InFront", [](std::string& b) { b.insert(0, "\xFF\xFE"); }},
        THostileBlockCase{"Truncated", [](std::string& b) { b.resize(b.size() - 1); }, 2, false}),
    [](const auto& info) { return info.param.Label; });

// Any one byte of the block changed: refused with the list as it was, or read
// as values the block can hold and written back to the same bytes.
TEST(CalibrationBlock, AFlippedByteIsRefusedOrReadAsWhatItSays) {
    const std::string good = Block(*SampleList());
    int refused = 0;
    for (std::size_t at = 0; at < good.size(); ++at)
        for (const unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string bytes = good;
            bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) ^ mask);
            std::istringstream in(bytes);
            TBinaryReader reader(in, "calibrations");
            TCalibrations list;
            AddCalibrations(list, {{"keep", "me", 1, 2}});
            if (!list.ReadFromFile(reader, 2)) {
                ++refused;
                EXPECT_EQ(list.Count(), 1) << at;
                continue;
            }
            ASSERT_EQ(list.Count(), 3) << at;
            for (std::int32_t i = 1; i < 3; ++i) {
                const TCalibrationTime& c = list.GetItem(i);
                // These are the rules the reader enforces for each time, checked on whatever it
                // accepted: -1 or positive, with the minimum not above the maximum.
                EXPECT_TRUE(c.MinTime == -1 || c.MinTime > 0) << at;
                EXPECT_TRUE(c.MaxTime == -1 || c.MaxTime > 0) << at;
                EXPECT_FALSE(c.MinTime > 0 && c.MaxTime > 0 && c.MinTime > c.MaxTime) << at;
            }
            std::ostringstream out;
            // Item 0 is the calibration the list had before and is not in the block, so only the
            // two that were read are written.
            for (std::int32_t i = 1; i < 3; ++i)
                ASSERT_TRUE(list.GetItem(i).WriteToFile(out));
            EXPECT_EQ(out.str(), bytes) << at;
        }
    // At least some changes have to be refused, for instance a flag byte turned into 0xFE.
    EXPECT_GT(refused, 0);
}

TEST(CalibrationBlock, ANameBeyondTheLimitIsRefusedNotCut) {
    // The last length that fits and the first that does not.
    for (const std::size_t length : {std::size_t{4095}, std::size_t{4096}}) {
        TCalibrations list;
        AddCalibrations(list, {{"a", "b", 1, 2}, {std::string(length, 'x'), "b", 1, 2}});
        list.GetItem(1).MRCAName = "m";
        std::ostringstream out;
        const bool written = list.WriteToFile(out);
        EXPECT_EQ(written, length == 4095) << length;
        if (!written) {
            // The first calibration would fit, yet none of it is written: the whole list is
            // checked before the first byte goes out.
            EXPECT_TRUE(out.str().empty());
            continue;
        }
        std::istringstream in(out.str());
        TBinaryReader reader(in, "calibrations");
        TCalibrations back;
        ASSERT_TRUE(back.ReadFromFile(reader, 2));
        EXPECT_EQ(back.GetItem(1).TaxonA().size(), 4095u);
    }
    // The derived MRCA name counts too: 2,048 + 1 + 2,048 bytes.
    TCalibrationTime c;
    c.SetTaxonA(std::string(2048, 'a'));
    c.SetTaxonB(std::string(2048, 'b'));
    std::ostringstream out;
    // Accepted: both taxa are below the limit, and a derived name this long is shortened to 40 + 1
    // + 40 = 81 bytes.
    EXPECT_TRUE(c.WriteToFile(out));
    // A name that was set is not shortened, so one byte over the limit refuses the calibration.
    c.SetCalibrationName(std::string(4096, 'c'));
    std::ostringstream refused;
    EXPECT_FALSE(c.WriteToFile(refused));
    EXPECT_TRUE(refused.str().empty());
}

} // namespace
} // namespace zelk
