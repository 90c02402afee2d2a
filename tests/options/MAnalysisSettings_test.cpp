/*
 * Builds small integer, float, string and pick list settings and checks what they show, accept,
 * save and copy. The Make functions hand out a fresh object per call, so a test can change one
 * without touching another. The JSON tests send a setting through ToJson, dump and
 * CreateSettingFromJson, or spoil the document between those steps and compare the exception text.
 * The other tests drive the setters and SetValueFromText directly, then read back through
 * GetValueText, which gives way to "Not Applicable", and GetRawValueText, which still shows the
 * stored value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "options/MAnalysisSettings.h"

namespace zelk {

namespace {

using Strings = std::vector<std::string>;

// The constructor argument is the indent level. The display name is never set here, so it comes
// from SetName; the clone test relies on the two being equal.
std::unique_ptr<TIntegerAnalysisSetting> MakeInteger() {
    auto s = std::make_unique<TIntegerAnalysisSetting>(1);
    s->SetName("Max Iterations");
    s->SetLongCmdFlag("-maxiters");
    s->SetValue(16);
    s->SetMin(1);
    s->SetMax(2147483647);
    s->SetIncrement(1);
    return s;
}

// Leaves the precision at its default of two decimals, which is why the tests expect "6.66" and an
// FPrecision of 2.
std::unique_ptr<TFloatAnalysisSetting> MakeFloat() {
    auto s = std::make_unique<TFloatAnalysisSetting>(1);
    s->SetName("Gap Extension Penalty");
    s->SetValue(6.66);
    s->SetMin(0.0);
    s->SetMax(100.0);
    s->SetIncrement(0.1);
    return s;
}

std::unique_ptr<TStringAnalysisSetting> MakeString() {
    auto s = std::make_unique<TStringAnalysisSetting>(0);
    s->Setup("Gap Penalties", "====================");
    // The only maker that sets the read-only flag itself, so the round trip also covers a true
    // FIsReadOnly.
    s->SetIsReadOnly(true);
    return s;
}

std::unique_ptr<TPickListAnalysisSetting> MakePickList() {
    auto s = std::make_unique<TPickListAnalysisSetting>(2);
    s->Setup("Cluster Method", "UPGMA, UPGMB, Neighbor Joining");
    // Both flag lists run parallel to the choices: entry n of each belongs to item n. Index 1
    // therefore stands for UPGMB, "-cluster1 upgmb" and "-b" together.
    s->SetLongCmdFlagPickList("-cluster1 upgma, -cluster1 upgmb, -cluster1 neighborjoining");
    s->SetShortCmdFlagPickList("-a,-b,-c");
    s->SetItemIndex(1);
    return s;
}

// Turns a throw into a string so that a test can compare the whole message in one EXPECT_EQ. Only
// Exception is caught; any other type passes through and fails the running test.
std::string ExceptionMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    // A text that no expected message equals, so a call that fails to throw shows up as a plain
    // mismatch.
    return "(no exception)";
}

// ---- One setting through JSON ------------------------------------------------------

struct TRoundTripCase {
    // Doubles as the test name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* Kind;
    // A factory and not a ready object, because test parameters have to be copyable and a
    // unique_ptr is not.
    std::function<std::unique_ptr<TAnalysisSetting>()> Make;
    const char* ValueText;
    // The complete key list in document order; a missing, extra or moved key fails the comparison.
    Strings Keys;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TRoundTripCase& c, std::ostream* os) {
    *os << c.Kind;
}

// Instantiated cases run under the suite name AllKinds/SettingJson, which is why plain TEST cases
// can share the name SettingJson without mixing fixtures in one suite.
class SettingJson : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(SettingJson, WritesKeysInOrderAndReadsBackTheSameSetting) {
    const auto& c = GetParam();
    auto original = c.Make();
    ASSERT_EQ(original->GetValueText(), c.ValueText);
    // ordered_json keeps the order of insertion, where plain json would sort the keys and make the
    // order check below meaningless.
    const nlohmann::ordered_json j = original->ToJson();
    Strings keys;
    for (const auto& item : j.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, c.Keys);

    // Goes through text, not the json object, so number formatting and parsing take part in the
    // round trip.
    const auto back = CreateSettingFromJson(j.dump());
    // Has to be an ASSERT: an unknown type name yields null, and the lines below dereference the
    // pointer.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSettingType(), original->GetSettingType());
    EXPECT_EQ(back->Name(), original->Name());
    EXPECT_EQ(back->DisplayName(), original->DisplayName());
    EXPECT_EQ(back->IndentLevel(), original->IndentLevel());
    EXPECT_EQ(back->IsReadOnly(), original->IsReadOnly());
    EXPECT_EQ(back->GetValueText(), c.ValueText);
    // For the case that does not apply, the value text says only "Not Applicable"; the raw text is
    // what proves that 6.66 survived the trip.
    EXPECT_EQ(back->GetRawValueText(), original->GetRawValueText());
    // Written again, the read setting gives the same document.
    EXPECT_EQ(back->ToJson().dump(), j.dump());
}

const Strings BaseKeys = {"FName",         "FDisplayName", "FSettingType",  "FIsReadOnly",
                          "FIsApplicable", "FIndentLevel", "FShortCmdFlag", "FLongCmdFlag"};
// Puts the keys of one kind after the shared ones, the order in which ToJson is expected to write
// them. For an integer that gives eight shared keys followed by FValue, FIncrement, FMax and FMin.
Strings WithKeys(Strings more) {
    Strings all = BaseKeys;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, SettingJson,
    testing::Values(
        TRoundTripCase{"integer", [] { return MakeInteger(); }, "16",
                       WithKeys({"FValue", "FIncrement", "FMax", "FMin"})},
        TRoundTripCase{"float", [] { return MakeFloat(); }, "6.66",
                       WithKeys({"FIncrement", "FMax", "FMin", "FPrecision", "FValue"})},
        TRoundTripCase{"string", [] { return MakeString(); },
                       "====================", WithKeys({"FStringValue"})},
        TRoundTripCase{"picklist", [] { return MakePickList(); }, "UPGMB",
                       WithKeys({"FItemIndex", "FPickListString", "FShortCmdFlagPickList",
                                 "FLongCmdFlagPickList", "FValue"})},
        TRoundTripCase{"notapplicable",
                       [] {
                           auto s = MakeFloat();
                           // Hides the number from GetValueText but leaves it stored, so the
                           // expected keys are the same as for the plain float case.
                           s->SetIsApplicable(false);
                           return s;
                       },
                       "Not Applicable",
                       WithKeys({"FIncrement", "FMax", "FMin", "FPrecision", "FValue"})}),
    [](const testing::TestParamInfo<TRoundTripCase>& info) { return info.param.Kind; });

TEST(SettingJson, NumbersAreWrittenAsIntegersOrWithADecimalPoint) {
    auto f = MakeFloat();
    // A whole number at the lower end of the 32-bit range. It must still be written with ".0",
    // since the decimal point is what makes a JSON reader take it as floating point.
    f->SetMin(-2147483648.0);
    const auto j = f->ToJson();
    EXPECT_EQ(j["FIncrement"].dump(), "0.1");
    EXPECT_EQ(j["FValue"].dump(), "6.66");
    EXPECT_EQ(j["FMin"].dump(), "-2147483648.0");
    EXPECT_EQ(j["FMax"].dump(), "100.0");
    EXPECT_EQ(j["FPrecision"].dump(), "2");
    EXPECT_EQ(MakeInteger()->ToJson()["FMax"].dump(), "2147483647");
}

TEST(SettingJson, PickListKeepsBothFlagListsAndWritesTheChosenItemsFlags) {
    auto p = MakePickList();
    const auto j = p->ToJson();
    // The single flag keys hold only the entry for item 1, while the list keys checked further
    // down keep all three entries.
    EXPECT_EQ(j["FLongCmdFlag"], "-cluster1 upgmb");
    EXPECT_EQ(j["FShortCmdFlag"], "-b");
    const auto back = CreateSettingFromJson(j.dump());
    const auto again = back->ToJson();
    EXPECT_EQ(again["FShortCmdFlagPickList"], "-a,-b,-c");
    EXPECT_EQ(again["FLongCmdFlagPickList"],
              "-cluster1 upgma, -cluster1 upgmb, -cluster1 neighborjoining");
    // Loaded flags answer as stored until the flag lists are given again.
    EXPECT_EQ(back->GetLongCmdFlag(), "-cluster1 upgmb");
}

TEST(SettingJson, FileDisplayNameWinsEvenWhenEmpty) {
    auto j = MakeInteger()->ToJson();
    // SetName fills an empty display name, so a load that let the name do this after reading the
    // file would give "Max Iterations" here.
    j["FDisplayName"] = "";
    EXPECT_EQ(CreateSettingFromJson(j.dump())->DisplayName(), "");
}

TEST(SettingJson, ValuesOutsideTheBoundsStayAsRead) {
    auto j = MakeInteger()->ToJson();
    // Below the minimum of 1 set by MakeInteger. SetValueFromText refuses such a value, but
    // loading neither refuses nor clamps it.
    j["FValue"] = -5;
    EXPECT_EQ(CreateSettingFromJson(j.dump())->GetValueText(), "-5");
}

// A type name that is text but unknown gives null without a throw. A type that is not text at all
// raises, as the TypeAsNumber case shows, so callers have two outcomes to handle.
TEST(SettingJson, UnknownTypeNameGivesNull) {
    auto j = MakeInteger()->ToJson();
    j["FSettingType"] = "stBoolean";
    EXPECT_EQ(CreateSettingFromJson(j.dump()), nullptr);
}

struct TBadJsonCase {
    const char* Name;
    // Edits a valid pick list document in place; it should spoil one thing only, so that the
    // message can be traced to that change.
    std::function<void(nlohmann::ordered_json&)> Break;
    const char* Message;
};

void PrintTo(const TBadJsonCase& c, std::ostream* os) {
    *os << c.Name;
}

class BrokenSettingJson : public testing::TestWithParam<TBadJsonCase> {};

TEST_P(BrokenSettingJson, RaisesTheKeysMessage) {
    // A pick list is used because its document has the item index and flag list keys that some of
    // the cases remove.
    auto j = MakePickList()->ToJson();
    GetParam().Break(j);
    EXPECT_EQ(ExceptionMessage([&] { CreateSettingFromJson(j.dump()); }), GetParam().Message);
}

// A value of the wrong type does not give one uniform message. FIsApplicable as text and FValue as
// a number are reported as missing, while FIndentLevel as text and FSettingType as a number give
// the general parse message. HugeIndex uses 1e12, far above 2147483647, and the message repeats
// the number as JSON writes it, with ".0".
INSTANTIATE_TEST_SUITE_P(
    Keys, BrokenSettingJson,
    testing::Values(
        TBadJsonCase{"NoReadOnly", [](auto& j) { j.erase("FIsReadOnly"); }, "missing FIsReadOnly"},
        TBadJsonCase{"IndentAsText", [](auto& j) { j["FIndentLevel"] = "1"; },
                     "failed to parse JSON settings"},
        TBadJsonCase{"TypeAsNumber", [](auto& j) { j["FSettingType"] = 3; },
                     "failed to parse JSON settings"},
        TBadJsonCase{"NoName", [](auto& j) { j.erase("FName"); }, "missing setting name"},
        TBadJsonCase{"ApplicableAsText", [](auto& j) { j["FIsApplicable"] = "true"; },
                     "missing FIsApplicable"},
        TBadJsonCase{"NoLongFlag", [](auto& j) { j.erase("FLongCmdFlag"); },
                     "missing long command flag"},
        TBadJsonCase{"NoItemIndex", [](auto& j) { j.erase("FItemIndex"); }, "missing item index"},
        TBadJsonCase{"ValueAsNumber", [](auto& j) { j["FValue"] = 1; }, "missing FValue"},
        TBadJsonCase{"NoLongFlagList", [](auto& j) { j.erase("FLongCmdFlagPickList"); },
                     "missing long cmd picklist string"},
        TBadJsonCase{"HugeIndex", [](auto& j) { j["FItemIndex"] = 1e12; },
                     "FItemIndex is not a 32-bit whole number: 1000000000000.0"},
        TBadJsonCase{"NotAnObject", [](auto& j) { j = nlohmann::ordered_json::array(); },
                     "Failed to parse JSON file"}),
    [](const testing::TestParamInfo<TBadJsonCase>& info) { return info.param.Name; });

TEST(SettingJson, KindSpecificMissingKeys) {
    auto f = MakeFloat()->ToJson();
    f.erase("FPrecision");
    EXPECT_EQ(ExceptionMessage([&] { CreateSettingFromJson(f.dump()); }),
              "missing precision value");
    auto i = MakeInteger()->ToJson();
    i.erase("FMin");
    EXPECT_EQ(ExceptionMessage([&] { CreateSettingFromJson(i.dump()); }), "missing min value");
    auto s = MakeString()->ToJson();
    s.erase("FStringValue");
    EXPECT_EQ(ExceptionMessage([&] { CreateSettingFromJson(s.dump()); }), "missing stringValue");
    // Text cut off in the middle of an object gives the same message as a well-formed document
    // that is not an object.
    EXPECT_EQ(ExceptionMessage([] { CreateSettingFromJson("{\"FSettingType\""); }),
              "Failed to parse JSON file");
}

// CreateSettingFromJson picks the class from the type name, but LoadFromJson works on an existing
// object, so it has to compare the type in the document with its own.
TEST(SettingJson, ALoadOfAnotherKindIsRefused) {
    TIntegerAnalysisSetting s(0);
    EXPECT_EQ(ExceptionMessage([&] { s.LoadFromJson(MakeFloat()->ToJson().dump()); }),
              "setting type \"stFloat\" is not stInteger");
}

// ---- Accepting values from text ----------------------------------------------------

struct TAcceptCase {
    const char* Text;
    bool Accepted;
    // Read only for accepted rows; refused rows leave it empty.
    const char* ValueText; // after the call
};

// Runs all rows on the same setting, so each row starts from the value the previous ones left. A
// refused row must leave that value alone: after "0" is accepted, "101" is refused and the text is
// still "0". Row order therefore matters when a table is changed.
void ExpectAcceptTable(TAnalysisSetting& s, const std::vector<TAcceptCase>& table) {
    for (const auto& c : table) {
        const std::string before = s.GetValueText();
        EXPECT_EQ(s.SetValueFromText(c.Text), c.Accepted) << c.Text;
        EXPECT_EQ(s.GetValueText(), c.Accepted ? c.ValueText : before) << c.Text;
    }
}

TEST(SetValueFromText, IntegerWithinBoundsOnly) {
    TIntegerAnalysisSetting s(0); // bounds 0..100
    // Both bounds are allowed values. "12abc" and "2.5" show that the whole text has to be an
    // integer, and "99999999999" does not fit in 32 bits, so it must be refused and not wrapped
    // into range.
    ExpectAcceptTable(s, {{"100", true, "100"},
                          {"0", true, "0"},
                          {"101", false, ""},
                          {"-1", false, ""},
                          {"abc", false, ""},
                          {"12abc", false, ""},
                          {"", false, ""},
                          {"2.5", false, ""},
                          {"99999999999", false, ""},
                          {"42", true, "42"}});
    // Refused text, even text that is no number at all, does not switch the setting to not
    // applicable.
    EXPECT_TRUE(s.IsApplicable());
}

TEST(SetValueFromText, FloatWithinBoundsOnly) {
    TFloatAnalysisSetting s(0); // bounds 0..100, two decimals
    // Exponent form is accepted and shown with two decimals, so "1e1" reads back as "10.00". "nan"
    // needs its own care in the range check, because NaN compares false against both bounds. A
    // decimal comma is refused.
    ExpectAcceptTable(s, {{"6.66", true, "6.66"},
                          {"100", true, "100.00"},
                          {"1e1", true, "10.00"},
                          {"100.01", false, ""},
                          {"-0.5", false, ""},
                          {"nan", false, ""},
                          {"inf", false, ""},
                          {"1,5", false, ""},
                          {"", false, ""},
                          {"0.5", true, "0.50"}});
}

TEST(SetValueFromText, NotApplicableDiffersByKind) {
    // Integer and float: the row becomes read-only and not applicable.
    TIntegerAnalysisSetting i(0);
    EXPECT_TRUE(i.SetValueFromText("Not Applicable"));
    EXPECT_TRUE(i.IsReadOnly());
    EXPECT_FALSE(i.IsApplicable());
    // A number makes a float applicable again, but not an integer.
    TFloatAnalysisSetting f(0);
    f.SetValueFromText("Not Applicable");
    EXPECT_TRUE(f.SetValueFromText("1.5"));
    EXPECT_TRUE(f.IsApplicable());
    // The number is accepted and stored although the integer stays not applicable, so only the raw
    // text can show it.
    EXPECT_TRUE(i.SetValueFromText("7"));
    EXPECT_FALSE(i.IsApplicable());
    EXPECT_EQ(i.GetRawValueText(), "7");
    // A string stores the text itself.
    TStringAnalysisSetting s(0);
    EXPECT_TRUE(s.SetValueFromText("Not Applicable"));
    EXPECT_TRUE(s.IsApplicable());
    EXPECT_EQ(s.GetRawValueText(), "Not Applicable");
    // A pick list becomes read-only and keeps its value and applicability.
    auto p = MakePickList();
    // Switched off first, so the test can see that "Not Applicable" does not turn it on and that
    // the next text does.
    p->SetIsApplicable(false);
    EXPECT_TRUE(p->SetValueFromText("Not Applicable"));
    EXPECT_TRUE(p->IsReadOnly());
    EXPECT_FALSE(p->IsApplicable());
    EXPECT_EQ(p->GetRawValueText(), "UPGMB");
    // Any other text is taken and makes it applicable.
    EXPECT_TRUE(p->SetValueFromText("Neighbor Joining"));
    EXPECT_TRUE(p->IsApplicable());
    EXPECT_EQ(p->ItemIndex(), 2);
}

TEST(SetValueFromText, PickListTakesTextThatIsNoItem) {
    auto p = MakePickList();
    // A pick list takes text outside its choices: the index becomes -1 and the value text comes
    // from the stored string.
    EXPECT_TRUE(p->SetValueFromText("WPGMA"));
    EXPECT_EQ(p->ItemIndex(), -1);
    EXPECT_EQ(p->GetValueText(), "WPGMA");
}

// ---- Value texts ----------------------------------------------------------------------

TEST(ValueText, FloatUsesItsPrecisionAndRawTextIgnoresApplicability) {
    auto f = MakeFloat();
    EXPECT_EQ(f->GetValueText(), "6.66");
    f->SetPrecision(0);
    // Fixed-point output rounds, so 6.66 without decimals gives 7.
    EXPECT_EQ(f->GetValueText(), "7");
    f->SetPrecision(4);
    EXPECT_EQ(f->GetValueText(), "6.6600");
    f->SetIsApplicable(false);
    EXPECT_EQ(f->GetValueText(), "Not Applicable");
    EXPECT_EQ(f->GetRawValueText(), "6.6600");
    // An absurd precision from an edited file is held to 18 digits.
    f->SetPrecision(1000000);
    // One digit, the point and 18 decimals make 20 characters.
    EXPECT_EQ(f->GetRawValueText().size(), 20u);
}

TEST(ValueText, EveryKindGivesNotApplicable) {
    std::vector<std::unique_ptr<TAnalysisSetting>> all;
    all.push_back(MakeInteger());
    all.push_back(MakeFloat());
    all.push_back(MakeString());
    all.push_back(MakePickList());
    for (auto& s : all) {
        // Taken before the flag is cleared, so the comparison shows that clearing it does not
        // alter the stored value.
        const std::string raw = s->GetRawValueText();
        s->SetIsApplicable(false);
        EXPECT_EQ(s->GetValueText(), "Not Applicable") << s->Name();
        EXPECT_EQ(s->GetRawValueText(), raw) << s->Name();
    }
}

// ---- Pick lists -----------------------------------------------------------------------

TEST(PickList, SplittingRule) {
    // Items are split at commas and trimmed of blanks and tabs at their ends; inner blanks stay,
    // as in "Neighbor Joining". An empty piece between two commas is dropped, but one at the start
    // or end is kept, so "a," gives two items and empty text gives a single empty item.
    const std::vector<std::pair<std::string, Strings>> table = {
        {"UPGMA, UPGMB, Neighbor Joining", {"UPGMA", "UPGMB", "Neighbor Joining"}},
        {"ON,,OFF", {"ON", "OFF"}},
        {" a ,\tb", {"a", "b"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"single", {"single"}},
    };
    for (const auto& [text, items] : table)
        EXPECT_EQ(SplitPickListText(text), items) << text;
}

TEST(PickList, SetPickListStringRemovesQuotesAndSetsReadOnlyForOneItem) {
    TPickListAnalysisSetting p(1);
    p.SetPickListString("\"IUB\", \"ClustalW (1.6)\"");
    EXPECT_EQ(p.PickListString(), "IUB, ClustalW (1.6)");
    EXPECT_EQ(p.GetPickListItems(), (Strings{"IUB", "ClustalW (1.6)"}));
    // Setting the choices also makes the first one the stored value.
    EXPECT_EQ(p.Value(), "IUB");
    EXPECT_FALSE(p.IsReadOnly());
    EXPECT_TRUE(p.HasPickList());
    p.SetPickListString("Standard");
    EXPECT_TRUE(p.IsReadOnly());
    EXPECT_EQ(p.GetFirstItem(), "Standard");
}

// The stored value and the index are separate state. New choices reset Value to the first item,
// "ON", but index 1 stays, and GetValueText follows the index to "OFF". Calling SetItemIndex
// brings the two together again.
TEST(PickList, ReplacingTheChoicesKeepsTheItemIndex) {
    auto p = MakePickList(); // item 1 chosen
    p->SetPickListString("ON, OFF, AUTO");
    EXPECT_EQ(p->ItemIndex(), 1);
    EXPECT_EQ(p->Value(), "ON");
    EXPECT_EQ(p->GetValueText(), "OFF");
    p->SetItemIndex(2);
    EXPECT_EQ(p->Value(), "AUTO");
    EXPECT_EQ(p->GetValueText(), "AUTO");
}

TEST(PickList, SetValueFindsTheItemOrMinusOne) {
    auto p = MakePickList();
    p->SetValue("Neighbor Joining");
    EXPECT_EQ(p->ItemIndex(), 2);
    EXPECT_EQ(p->GetLongCmdFlag(), "-cluster1 neighborjoining");
    p->SetValue("upgma"); // exact case only
    EXPECT_EQ(p->ItemIndex(), -1);
    EXPECT_EQ(p->GetValueText(), "upgma");
    // Without an item the last chosen flag stays.
    EXPECT_EQ(p->GetLongCmdFlag(), "-cluster1 neighborjoining");
}

TEST(PickList, AnIndexPastTheItemsDoesNotCrash) {
    auto p = MakePickList();
    // There are only three items, so index 7 selects none. It is kept as given, and the value text
    // falls back to the value stored before.
    p->SetItemIndex(7);
    EXPECT_EQ(p->ItemIndex(), 7);
    EXPECT_EQ(p->GetValueText(), "UPGMB");
}

// ---- Names, lines and clones ----------------------------------------------------------

TEST(Setting, SetNameFillsAnEmptyDisplayNameOnly) {
    TStringAnalysisSetting s(0);
    s.SetName("A");
    EXPECT_EQ(s.DisplayName(), "A");
    s.SetName("B");
    EXPECT_EQ(s.Name(), "B");
    EXPECT_EQ(s.DisplayName(), "A");
}

TEST(Setting, IndentedNamesAndLines) {
    auto f = MakeFloat();
    f->SetDisplayName("Gap Extension");
    EXPECT_EQ(f->GetIndentedDisplayName(), "   Gap Extension");
    // The width covers the indent: three blanks and the 13 letters of the name make 16, padded to
    // 20, then two blanks come before "=". A width below 16, such as 3 in the next check, cuts
    // nothing and adds no padding.
    EXPECT_EQ(f->GetReportLine(20), "   Gap Extension      = 6.66");
    EXPECT_EQ(f->GetReportLine(3), "   Gap Extension  = 6.66");
    EXPECT_EQ(f->GetNameValuePair(), "Gap Extension Penalty=6.66");
    // FormatLine takes the name first and the value text second, and uses the plain name even
    // though a display name is set. The 21 characters are padded to 25 here.
    EXPECT_EQ(f->FormatLine("%-25s= %s"), "Gap Extension Penalty    = 6.66");
    EXPECT_EQ(f->FormatLine("%s %5s 100%%"), "Gap Extension Penalty  6.66 100%");
    EXPECT_EQ(ExceptionMessage([&] { f->FormatLine("%d"); }),
              "Format '%d' invalid or incompatible with argument");
    // There are only two arguments, so a third placeholder is refused just like a placeholder of
    // another type.
    EXPECT_EQ(ExceptionMessage([&] { f->FormatLine("%s%s%s"); }),
              "Format '%s%s%s' invalid or incompatible with argument");
    TStringAnalysisSetting deep(2);
    // Three blanks per indent level, so level 2 gives six.
    deep.SetName("x");
    EXPECT_EQ(deep.GetIndentedDisplayName(), "      x");
}

TEST(Setting, LongestSettingNameLength) {
    TAnalysisSettingList list;
    EXPECT_EQ(LongestSettingNameLength(list), 0);
    list.push_back(MakeInteger());  // "Max Iterations"
    list.push_back(MakeFloat());    // "Gap Extension Penalty"
    list.push_back(MakePickList()); // "Cluster Method"
    // Counts the name alone. The indent of the float setting would have made it 24.
    EXPECT_EQ(LongestSettingNameLength(list), 21);
}

TEST(Clone, CopiesValuesAndFlagsButNotCommandFlagsOrDescription) {
    auto p = MakePickList();
    p->SetDisplayName("Shown");
    p->SetDescription("help");
    p->SetValue("Neighbor Joining");
    // The first argument is the read-only flag and the second is applicability, as the checks on
    // the clone show.
    p->SetFlags(true, false);
    const auto c = p->Clone();
    EXPECT_EQ(c->GetSettingType(), stPicklist);
    EXPECT_EQ(c->IndentLevel(), 2);
    EXPECT_EQ(c->DisplayName(), "Cluster Method"); // from the name
    EXPECT_EQ(c->Description(), "");
    EXPECT_EQ(c->GetLongCmdFlag(), "");
    EXPECT_TRUE(c->IsReadOnly());
    EXPECT_FALSE(c->IsApplicable());
    EXPECT_EQ(c->GetRawValueText(), "Neighbor Joining");
    EXPECT_EQ(static_cast<TPickListAnalysisSetting&>(*c).ItemIndex(), 2);

    auto f = MakeFloat();
    f->SetPrecision(3);
    const auto fc = f->Clone();
    EXPECT_EQ(fc->GetValueText(), "6.660");
    EXPECT_EQ(fc->ToJson()["FMax"], 100.0);

    auto i = MakeInteger();
    const auto ic = i->Clone();
    // Compares the whole document, so bounds, increment and flags are covered at once. Only the
    // long command flag differs; it is blanked in place because assigning to an existing key keeps
    // the key order.
    EXPECT_EQ(ic->ToJson().dump(), [&] {
        auto j = i->ToJson();
        j["FLongCmdFlag"] = "";
        return j.dump();
    }());
}

TEST(Clone, AStringThatDoesNotApplyClonesItsValueText) {
    auto s = MakeString();
    s->SetIsApplicable(false);
    // A string clones from its value text and not its raw text, so the stored
    // "====================" is not carried over. The pick list above keeps its raw value in the
    // same situation.
    const auto c = s->Clone();
    EXPECT_EQ(c->GetRawValueText(), "Not Applicable");
    EXPECT_FALSE(c->IsApplicable());
}

} // namespace

} // namespace zelk
