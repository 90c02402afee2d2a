/*
 * Holds string, integer, float and pick-list settings for an analysis and moves them between
 * memory, display text and JSON. On reading, ReadSettingsDefinition checks the count and passes
 * each member to CreateSettingFromJson, which picks the class by type name and lets its
 * LoadFromJson fill the base fields first, then its own. On writing, each ToJson result is
 * gathered by SettingsDefinitionToJson and laid out by SettingsDefinitionText. GetValueText gives
 * NotApplicableText while FIsApplicable is false, whereas GetRawValueText ignores that flag.
 * Unusable JSON raises Exception, while text a number setting cannot take makes SetValueFromText
 * return false and changes nothing.
 */
#include "options/MAnalysisSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/TResidueTable.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The JSON object of a text, or an Exception with AMessage.
json ParseObject(const std::string& AJson, const char* AMessage) {
    // With exceptions switched off, malformed text yields a discarded value instead of a
    // parse_error, so both kinds of failure leave here as Exception with the caller's message.
    json parsed = json::parse(AJson, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw Exception(AMessage);
    return parsed;
}

// Looks a key up and checks its kind with the json predicate passed in, so an absent key and one
// of the wrong type give the same message. The reference points into AObject, which must outlive
// it.
const json& Member(const json& AObject, const char* AKey, bool (json::*AIsType)() const,
                   const char* AMissing) {
    const auto it = AObject.find(AKey);
    if (it == AObject.end() || !((*it).*AIsType)())
        throw Exception(AMissing);
    return *it;
}

std::string ReadString(const json& AObject, const char* AKey, const char* AMissing) {
    return Member(AObject, AKey, &json::is_string, AMissing).get<std::string>();
}

bool ReadBool(const json& AObject, const char* AKey, const char* AMissing) {
    return Member(AObject, AKey, &json::is_boolean, AMissing).get<bool>();
}

// is_number also accepts whole numbers, so 5 in the text reads as 5.0.
double ReadDouble(const json& AObject, const char* AKey, const char* AMissing) {
    return Member(AObject, AKey, &json::is_number, AMissing).get<double>();
}

// A whole number that fits a 32-bit field; AName is named in the error.
std::int32_t ToInt32(const json& ANumber, const std::string& AName) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // The unsigned test comes first because is_number_integer is true for unsigned numbers too.
    // Read as int64, 18446744073709551615 would turn into -1 and pass the range check.
    if (ANumber.is_number_unsigned()) {
        const auto v = ANumber.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(hi))
            return static_cast<std::int32_t>(v);
    } else if (ANumber.is_number_integer()) {
        const auto v = ANumber.get<std::int64_t>();
        if (v >= lo && v <= hi)
            return static_cast<std::int32_t>(v);
    } else if (ANumber.is_number_float()) {
        // A float is taken when it holds a whole number in range: 3.0 gives 3, while 3.5 is
        // refused. The range is tested before the cast, since casting an out-of-range double to an
        // integer is undefined.
        const double v = ANumber.get<double>();
        if (std::isfinite(v) && v == std::trunc(v) && v >= lo && v <= hi)
            return static_cast<std::int32_t>(v);
    }
    throw Exception(AName + " is not a 32-bit whole number: " + ANumber.dump());
}

std::int32_t ReadInt32(const json& AObject, const char* AKey, const char* AMissing) {
    return ToInt32(Member(AObject, AKey, &json::is_number, AMissing), AKey);
}

// A negative count means the text is already wider than its column and gives no blanks. Without
// the test it would convert to a huge size_t.
std::string Blanks(std::int64_t n) {
    return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' ');
}

std::string Int32Text(std::int32_t v) {
    return std::to_string(v);
}

// Bounds the wrong way round or a value outside them, for a message; empty
// when there is neither. text writes a number as the message shows it.
template <class T, class TText> std::string BoundsFault(T value, T min, T max, const TText& text) {
    // The bounds are compared with each other first, because with crossed bounds no value can
    // pass. With minimum 10, maximum 5 and value 7 the message names the bounds and does not blame
    // the 7.
    if (min > max)
        return "its minimum " + text(min) + " is above its maximum " + text(max);
    if (value > max)
        return "its value " + text(value) + " is above its maximum " + text(max);
    if (value < min)
        return "its value " + text(value) + " is below its minimum " + text(min);
    return {};
}

// What keeps a row of an option-definition file from being one a dialog can
// show and the options file can carry: a control character in its name,
// display name or value, or its bounds (JSON holds no infinity or NaN).
// Empty when there is nothing.
std::string RowFault(const TAnalysisSetting& ARow) {
    // The first control character of a text, as a message shows it.
    const auto control = [](const std::string& AText) {
        // HasControlCharacter takes a text, so each byte is handed over as a view of length one
        // that lives just for the call.
        for (const char c : AText)
            if (HasControlCharacter(std::string_view(&c, 1)))
                return ByteForMessage(c);
        return std::string();
    };
    if (const std::string c = control(ARow.Name()); !c.empty())
        return "its name holds " + c + ", a control character";
    if (const std::string c = control(ARow.DisplayName()); !c.empty())
        return "its display name holds " + c + ", a control character";
    // The raw text is used so that a value hidden behind NotApplicableText is checked as well.
    if (const std::string c = control(ARow.GetRawValueText()); !c.empty())
        return "its value holds " + c + ", a control character";
    if (const auto* i = dynamic_cast<const TIntegerAnalysisSetting*>(&ARow))
        return BoundsFault(i->Value(), i->Min(), i->Max(), Int32Text);
    // dump writes the shortest digits that read back as the same double, so a value just past a
    // bound does not look equal to it in the message, as it could after rounding to FPrecision.
    if (const auto* f = dynamic_cast<const TFloatAnalysisSetting*>(&ARow))
        return BoundsFault(f->Value(), f->Min(), f->Max(), [](double v) { return json(v).dump(); });
    return {};
}

} // namespace

// Splits at commas, with a run of commas counting as one separator: "a,,b" gives "a" and "b". A
// comma at either end still yields an empty item there, so "a," gives "a" and "".
std::vector<std::string> SplitPickListText(const std::string& AText) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = AText.find(',', start);
        if (comma == std::string::npos)
            break;
        items.push_back(Trim(AText.substr(start, comma - start)));
        // Jumps over the whole run of commas. When nothing but commas is left, start moves to the
        // end of the text so that the substr after the loop is valid and empty.
        start = AText.find_first_not_of(',', comma);
        if (start == std::string::npos) {
            start = AText.size();
            break;
        }
    }
    // The last item is added even when it is empty, so the result holds at least one item.
    // GetFirstItem relies on this when it calls front().
    items.push_back(Trim(AText.substr(start)));
    return items;
}

// ---- TAnalysisSetting ------------------------------------------------------------

TAnalysisSetting::TAnalysisSetting(TSettingType AType, std::int32_t AIndentLevel)
    : FSettingType(AType), FIndentLevel(AIndentLevel) {}

// Not const, because the pick-list version stores the selected item's flag in FLongCmdFlag before
// returning it.
std::string TAnalysisSetting::GetLongCmdFlag() {
    return FLongCmdFlag;
}
std::string TAnalysisSetting::GetShortCmdFlag() {
    return FShortCmdFlag;
}

// The first name given also becomes the display name if there is none yet. Later renames leave the
// display name alone.
void TAnalysisSetting::SetName(const std::string& s) {
    if (s == FName)
        return;
    FName = s;
    if (FDisplayName.empty())
        FDisplayName = s;
}

void TAnalysisSetting::SetDisplayName(const std::string& s) {
    FDisplayName = s;
}
void TAnalysisSetting::SetDescription(const std::string& s) {
    FDescription = s;
}
void TAnalysisSetting::SetShortCmdFlag(const std::string& s) {
    FShortCmdFlag = s;
}
void TAnalysisSetting::SetLongCmdFlag(const std::string& s) {
    FLongCmdFlag = s;
}

void TAnalysisSetting::SetFlags(bool AIsReadOnly, bool AIsApplicable) {
    FIsReadOnly = AIsReadOnly;
    FIsApplicable = AIsApplicable;
}

// Levels 1 and 2 indent by three and six blanks. Any other level, 0 and negative ones included,
// adds nothing.
std::string TAnalysisSetting::GetIndentedDisplayName() const {
    switch (FIndentLevel) {
    case 1:
        return "   " + FDisplayName;
    case 2:
        return "      " + FDisplayName;
    default:
        return FDisplayName;
    }
}

std::string TAnalysisSetting::GetNameValuePair() const {
    return FName + "=" + GetValueText();
}

// Expands a printf-like format in which the first %s takes the name and the second the value; a
// third raises Exception, fewer are fine. Each may carry "-" for left alignment, a width and a
// precision, and "%%" writes a percent sign. With name "Tol" and value "12345", "%-5s=%.3s" gives
// "Tol  =123".
std::string TAnalysisSetting::FormatLine(const std::string& AFormat) const {
    const std::string args[] = {FName, GetValueText()};
    std::size_t nextArg = 0;
    std::string out;
    const auto bad = [&AFormat]() {
        return Exception("Format '" + AFormat + "' invalid or incompatible with argument");
    };
    // Reads a decimal count of at most five digits (a width or a precision).
    const auto readCount = [&](std::size_t& i) {
        int n = 0;
        const std::size_t first = i;
        while (i < AFormat.size() && AFormat[i] >= '0' && AFormat[i] <= '9') {
            // Refusing a sixth digit keeps the count at 99999 or below, so n cannot overflow. No
            // digits at all gives 0.
            if (i - first >= 5)
                throw bad();
            n = n * 10 + (AFormat[i] - '0');
            ++i;
        }
        return n;
    };
    for (std::size_t i = 0; i < AFormat.size(); ++i) {
        if (AFormat[i] != '%') {
            out += AFormat[i];
            continue;
        }
        // After a "%" at the very end, i equals the size. The tests that follow check i before
        // they index, and the conversion check then raises the format error.
        ++i;
        if (i < AFormat.size() && AFormat[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (i < AFormat.size() && AFormat[i] == '-') {
            left = true;
            ++i;
        }
        const int width = readCount(i);
        // -1 stands for no precision, which differs from 0: "%.s" reads a precision of 0 and cuts
        // the text to nothing.
        int precision = -1;
        if (i < AFormat.size() && AFormat[i] == '.') {
            ++i;
            precision = readCount(i);
        }
        if (i >= AFormat.size() || (AFormat[i] != 's' && AFormat[i] != 'S') || nextArg >= 2)
            throw bad();
        std::string text = args[nextArg++];
        // Precision cuts the text, whereas width just pads it. Both count bytes, so a multi-byte
        // character may be split or padded short.
        if (precision >= 0 && text.size() > static_cast<std::size_t>(precision))
            text.resize(static_cast<std::size_t>(precision));
        const std::string pad =
            Blanks(static_cast<std::int64_t>(width) - static_cast<std::int64_t>(text.size()));
        out += left ? text + pad : pad + text;
    }
    return out;
}

// The width covers the indentation too, as it is measured on the indented name. With AWidth 10 the
// name "   Mode" has 7 characters and gets 3 blanks before "  = "; a name longer than AWidth is
// kept whole.
std::string TAnalysisSetting::GetReportLine(std::int32_t AWidth) const {
    const std::string name = GetIndentedDisplayName();
    return name +
           Blanks(static_cast<std::int64_t>(AWidth) - static_cast<std::int64_t>(name.size())) +
           "  = " + GetValueText();
}

void TAnalysisSetting::CopyBaseInto(TAnalysisSetting& ADest) const {
    ADest.FIndentLevel = FIndentLevel;
    ADest.SetName(FName);
    ADest.FSettingType = FSettingType;
}

// The Clone methods call this last, because setters used while copying can change the flags:
// SetPickListString sets FIsReadOnly from the number of items.
void TAnalysisSetting::CopyFlagsInto(TAnalysisSetting& ADest) const {
    ADest.FIsReadOnly = FIsReadOnly;
    ADest.FIsApplicable = FIsApplicable;
}

// ordered_json keeps the keys in the order they are added, so the common fields come first and
// each subclass appends its own after them.
ordered_json TAnalysisSetting::ToJson() {
    ordered_json j = ordered_json::object();
    j["FName"] = FName;
    j["FDisplayName"] = FDisplayName;
    j["FSettingType"] = EnumToName(FSettingType);
    j["FIsReadOnly"] = FIsReadOnly;
    j["FIsApplicable"] = FIsApplicable;
    j["FIndentLevel"] = FIndentLevel;
    j["FShortCmdFlag"] = GetShortCmdFlag();
    j["FLongCmdFlag"] = GetLongCmdFlag();
    return j;
}

// Returns true or throws. Fields are assigned as they are read, so an Exception part-way leaves
// the earlier ones changed; CreateSettingFromJson discards its object in that case.
bool TAnalysisSetting::LoadFromJson(const std::string& AJson) {
    const json j = ParseObject(AJson, "failed to parse JSON data");
    SetName(ReadString(j, "FName", "missing setting name"));
    // Assigned directly after SetName, since SetName may just have filled an empty display name
    // with the name.
    FDisplayName = ReadString(j, "FDisplayName", "missing setting display name");
    FIsApplicable = ReadBool(j, "FIsApplicable", "missing FIsApplicable");
    FIsReadOnly = ReadBool(j, "FIsReadOnly", "missing FIsReadOnly");
    const std::string typeName = ReadString(j, "FSettingType", "missing setting type");
    // An object of one kind never takes another kind's type name: the
    // subclass would read keys that are not there and answer for the wrong kind.
    const auto type = NameToEnum<TSettingType>(typeName);
    if (!type || *type != FSettingType)
        throw Exception("setting type \"" + typeName + "\" is not " + EnumToName(FSettingType));
    FShortCmdFlag = ReadString(j, "FShortCmdFlag", "missing short command flag");
    FLongCmdFlag = ReadString(j, "FLongCmdFlag", "missing long command flag");
    FIndentLevel = ReadInt32(j, "FIndentLevel", "missing indent level");
    return true;
}

// ---- TStringAnalysisSetting ------------------------------------------------------

TStringAnalysisSetting::TStringAnalysisSetting(std::int32_t AIndentLevel)
    : TAnalysisSetting(stString, AIndentLevel) {}

std::string TStringAnalysisSetting::GetValueText() const {
    return FIsApplicable ? FStringValue : NotApplicableText;
}

std::string TStringAnalysisSetting::GetRawValueText() const {
    return FStringValue;
}

// Takes any text as the value, NotApplicableText included, and leaves the flags as they are.
bool TStringAnalysisSetting::SetValueFromText(const std::string& AText) {
    FStringValue = AText;
    return true;
}

void TStringAnalysisSetting::Setup(const std::string& AName, const std::string& AValue) {
    SetName(AName);
    SetValue(AValue);
}

std::unique_ptr<TAnalysisSetting> TStringAnalysisSetting::Clone() const {
    auto c = std::make_unique<TStringAnalysisSetting>(FIndentLevel);
    CopyBaseInto(*c);
    c->SetValue(GetValueText());
    CopyFlagsInto(*c);
    return c;
}

ordered_json TStringAnalysisSetting::ToJson() {
    ordered_json j = TAnalysisSetting::ToJson();
    j["FStringValue"] = FStringValue;
    return j;
}

// The base call comes first because it checks the type name, so text for another kind is refused
// before this class looks for its own key. The text is parsed a second time here, as the base does
// not hand on its parsed object.
bool TStringAnalysisSetting::LoadFromJson(const std::string& AJson) {
    if (!TAnalysisSetting::LoadFromJson(AJson))
        throw Exception("failed to load JSON for TAnalysisSetting");
    const json j = ParseObject(AJson, "failed to parse JSON data");
    FStringValue = ReadString(j, "FStringValue", "missing stringValue");
    return true;
}

// ---- TIntegerAnalysisSetting -----------------------------------------------------

TIntegerAnalysisSetting::TIntegerAnalysisSetting(std::int32_t AIndentLevel)
    : TAnalysisSetting(stInteger, AIndentLevel) {}

std::string TIntegerAnalysisSetting::GetValueText() const {
    return FIsApplicable ? Int32Text(FValue) : NotApplicableText;
}

std::string TIntegerAnalysisSetting::GetRawValueText() const {
    return Int32Text(FValue);
}

// NotApplicableText switches the setting off and keeps FValue, which GetRawValueText still shows.
// Other text must be a whole number within FMin and FMax, both inclusive.
bool TIntegerAnalysisSetting::SetValueFromText(const std::string& AText) {
    if (AText == NotApplicableText) {
        FIsReadOnly = true;
        FIsApplicable = false;
        return true;
    }
    std::int32_t v = 0;
    const char* end = AText.data() + AText.size();
    const auto [ptr, ec] = std::from_chars(AText.data(), end, v);
    // from_chars stops at the first character it cannot use, so ptr must reach the end: "12a" is
    // refused. It skips no blanks and takes no plus sign, and a number too large for 32 bits comes
    // back as an error in ec.
    if (AText.empty() || ec != std::errc() || ptr != end || v < FMin || v > FMax)
        return false;
    FValue = v;
    return true;
}

// Value and bounds are copied field by field with no range check, so the clone matches even when
// the value lies outside its bounds.
std::unique_ptr<TAnalysisSetting> TIntegerAnalysisSetting::Clone() const {
    auto c = std::make_unique<TIntegerAnalysisSetting>(FIndentLevel);
    CopyBaseInto(*c);
    c->FMin = FMin;
    c->FMax = FMax;
    c->FIncrement = FIncrement;
    c->FValue = FValue;
    CopyFlagsInto(*c);
    return c;
}

ordered_json TIntegerAnalysisSetting::ToJson() {
    ordered_json j = TAnalysisSetting::ToJson();
    j["FValue"] = FValue;
    j["FIncrement"] = FIncrement;
    j["FMax"] = FMax;
    j["FMin"] = FMin;
    return j;
}

// Whether the value lies within its bounds is not tested here. ReadSettingsDefinition does that
// through RowFault once the setting is loaded.
bool TIntegerAnalysisSetting::LoadFromJson(const std::string& AJson) {
    if (!TAnalysisSetting::LoadFromJson(AJson))
        throw Exception("failed to load JSON for TAnalysisSetting");
    const json j = ParseObject(AJson, "failed to parse JSON data");
    FValue = ReadInt32(j, "FValue", "missing FValue");
    FIncrement = ReadInt32(j, "FIncrement", "missing increment");
    FMin = ReadInt32(j, "FMin", "missing min value");
    FMax = ReadInt32(j, "FMax", "missing max value");
    return true;
}

// ---- TFloatAnalysisSetting -------------------------------------------------------

TFloatAnalysisSetting::TFloatAnalysisSetting(std::int32_t AIndentLevel)
    : TAnalysisSetting(stFloat, AIndentLevel) {}

std::string TFloatAnalysisSetting::GetRawValueText() const {
    // Fixed notation needs at most 309 digits before the point for a double.
    char buf[400];
    // The clamp keeps the result inside buf: a sign, 309 digits, the point and 18 decimals make
    // 329 characters. It also stops a negative precision from reaching to_chars, which would treat
    // it as 6. With FPrecision 3, 0.05 reads "0.050".
    const int precision = std::clamp(FPrecision, 0, 18);
    const auto [ptr, ec] =
        std::to_chars(buf, buf + sizeof buf, FValue, std::chars_format::fixed, precision);
    return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

std::string TFloatAnalysisSetting::GetValueText() const {
    return FIsApplicable ? GetRawValueText() : NotApplicableText;
}

bool TFloatAnalysisSetting::SetValueFromText(const std::string& AText) {
    if (AText == NotApplicableText) {
        FIsReadOnly = true;
        FIsApplicable = false;
        return true;
    }
    double v = 0.0;
    const char* end = AText.data() + AText.size();
    const auto [ptr, ec] = std::from_chars(AText.data(), end, v);
    // from_chars also accepts "inf" and "nan", so isfinite is needed. NaN compares false with both
    // bounds and would otherwise get through.
    if (AText.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < FMin ||
        v > FMax)
        return false;
    // A valid number makes the setting applicable again, so GetValueText shows it instead of
    // NotApplicableText.
    FIsApplicable = true;
    FValue = v;
    return true;
}

std::unique_ptr<TAnalysisSetting> TFloatAnalysisSetting::Clone() const {
    auto c = std::make_unique<TFloatAnalysisSetting>(FIndentLevel);
    CopyBaseInto(*c);
    c->FValue = FValue;
    c->FMin = FMin;
    c->FMax = FMax;
    c->FIncrement = FIncrement;
    c->FPrecision = FPrecision;
    CopyFlagsInto(*c);
    return c;
}

ordered_json TFloatAnalysisSetting::ToJson() {
    ordered_json j = TAnalysisSetting::ToJson();
    j["FIncrement"] = FIncrement;
    j["FMax"] = FMax;
    j["FMin"] = FMin;
    j["FPrecision"] = FPrecision;
    // The double itself is stored, not its display text, so FPrecision does not round what is
    // written here.
    j["FValue"] = FValue;
    return j;
}

bool TFloatAnalysisSetting::LoadFromJson(const std::string& AJson) {
    if (!TAnalysisSetting::LoadFromJson(AJson))
        throw Exception("failed to load JSON for TAnalysisSetting");
    const json j = ParseObject(AJson, "failed to parse JSON data");
    FValue = ReadDouble(j, "FValue", "missing FValue");
    FIncrement = ReadDouble(j, "FIncrement", "missing increment");
    FMin = ReadDouble(j, "FMin", "missing min value");
    FMax = ReadDouble(j, "FMax", "missing max value");
    // Any 32-bit number is accepted, since GetRawValueText limits the precision when it formats
    // the value.
    FPrecision = ReadInt32(j, "FPrecision", "missing precision value");
    return true;
}

// ---- TPickListAnalysisSetting ----------------------------------------------------

TPickListAnalysisSetting::TPickListAnalysisSetting(std::int32_t AIndentLevel)
    : TAnalysisSetting(stPicklist, AIndentLevel) {}

// The flag follows the selected item by position: with items "low,high", flags "-l,-h" and index 1
// it is "-h". The result is stored in FLongCmdFlag, and an index with no matching flag returns
// whatever was stored there before.
std::string TPickListAnalysisSetting::GetLongCmdFlag() {
    if (FItemIndex >= 0 && static_cast<std::size_t>(FItemIndex) < FLongCmdFlags.size())
        FLongCmdFlag = FLongCmdFlags[static_cast<std::size_t>(FItemIndex)];
    return FLongCmdFlag;
}

std::string TPickListAnalysisSetting::GetShortCmdFlag() {
    if (FItemIndex >= 0 && static_cast<std::size_t>(FItemIndex) < FShortCmdFlags.size())
        FShortCmdFlag = FShortCmdFlags[static_cast<std::size_t>(FItemIndex)];
    return FShortCmdFlag;
}

// A valid index decides the text. FValue is the fallback for a value that is not among the items,
// where the index is -1.
std::string TPickListAnalysisSetting::GetValueText() const {
    if (!FIsApplicable)
        return NotApplicableText;
    if (FItemIndex >= 0 && static_cast<std::size_t>(FItemIndex) < FPickList.size())
        return FPickList[static_cast<std::size_t>(FItemIndex)];
    return FValue;
}

std::string TPickListAnalysisSetting::GetRawValueText() const {
    return FValue;
}

// Text outside the list is accepted too: SetValue stores it with index -1, so the result is true
// in every case.
bool TPickListAnalysisSetting::SetValueFromText(const std::string& AText) {
    SetValue(AText);
    if (AText != NotApplicableText)
        FIsApplicable = true;
    return true;
}

// Double quotes are dropped before storing, so "a","b" is kept as a,b. A new list also resets the
// value to its first item, so a value to be kept must be set afterwards.
void TPickListAnalysisSetting::SetPickListString(const std::string& s) {
    if (s == FPickListString)
        return;
    std::string unquoted = s;
    unquoted.erase(std::remove(unquoted.begin(), unquoted.end(), '"'), unquoted.end());
    FPickListString = unquoted;
    FPickList = SplitPickListText(FPickListString);
    FValue = GetFirstItem();
    // One item leaves nothing to choose, so the setting becomes read-only; two or more items clear
    // the flag again. An earlier read-only state is therefore lost here.
    FIsReadOnly = FPickList.size() == 1;
}

std::string TPickListAnalysisSetting::GetFirstItem() const {
    if (FPickListString.empty())
        return {};
    return SplitPickListText(FPickListString).front();
}

// The items are split again before the index is compared, so a call with the current index still
// refreshes FPickList. This matters after LoadFromJson, which fills FPickListString but not
// FPickList.
void TPickListAnalysisSetting::SetItemIndex(std::int32_t i) {
    FPickList = SplitPickListText(FPickListString);
    if (i == FItemIndex)
        return;
    FItemIndex = i;
    // An index past the items keeps the value (the value text then shows it).
    if (i >= 0 && static_cast<std::size_t>(i) < FPickList.size())
        FValue = FPickList[static_cast<std::size_t>(i)];
}

// NotApplicableText marks the setting read-only and keeps the value and index.
void TPickListAnalysisSetting::SetValue(const std::string& s) {
    if (s == NotApplicableText) {
        FIsReadOnly = true;
        return;
    }
    if (s == FValue)
        return;
    FValue = s;
    const auto it = std::find(FPickList.begin(), FPickList.end(), s);
    // The first match wins, so with items "a,b,a" the value "a" gets index 0. A value not in the
    // list gets -1, and GetValueText then shows FValue.
    FItemIndex = it == FPickList.end() ? -1 : static_cast<std::int32_t>(it - FPickList.begin());
}

// Flags must line up with the items by position. As a run of commas counts as one, "-a,,-c" holds
// two flags and "-c" belongs to index 1.
void TPickListAnalysisSetting::SetShortCmdFlagPickList(const std::string& s) {
    if (s == FShortCmdFlagPickList)
        return;
    FShortCmdFlagPickList = s;
    FShortCmdFlags = SplitPickListText(s);
}

void TPickListAnalysisSetting::SetLongCmdFlagPickList(const std::string& s) {
    if (s == FLongCmdFlagPickList)
        return;
    FLongCmdFlagPickList = s;
    FLongCmdFlags = SplitPickListText(s);
}

std::vector<std::string> TPickListAnalysisSetting::GetPickListItems() const {
    return SplitPickListText(FPickListString);
}

void TPickListAnalysisSetting::Setup(const std::string& AName, const std::string& APickListString) {
    SetName(AName);
    SetPickListString(APickListString);
    SetValue(GetFirstItem());
}

std::unique_ptr<TAnalysisSetting> TPickListAnalysisSetting::Clone() const {
    auto c = std::make_unique<TPickListAnalysisSetting>(FIndentLevel);
    CopyBaseInto(*c);
    // The list must go in before the value: SetPickListString resets the value to the first item,
    // and SetValue looks its text up among the items.
    c->SetPickListString(FPickListString);
    c->SetValue(FValue);
    CopyFlagsInto(*c);
    return c;
}

ordered_json TPickListAnalysisSetting::ToJson() {
    ordered_json j = TAnalysisSetting::ToJson();
    j["FItemIndex"] = FItemIndex;
    // The joined strings are written rather than the split vectors, which can be rebuilt from them
    // with SplitPickListText.
    j["FPickListString"] = FPickListString;
    j["FShortCmdFlagPickList"] = FShortCmdFlagPickList;
    j["FLongCmdFlagPickList"] = FLongCmdFlagPickList;
    j["FValue"] = FValue;
    return j;
}

bool TPickListAnalysisSetting::LoadFromJson(const std::string& AJson) {
    if (!TAnalysisSetting::LoadFromJson(AJson))
        throw Exception("failed to load JSON for TAnalysisSetting");
    const json j = ParseObject(AJson, "failed to parse JSON data");
    FValue = ReadString(j, "FValue", "missing FValue");
    FItemIndex = ReadInt32(j, "FItemIndex", "missing item index");
    // Assigned directly because SetPickListString would replace the FValue just read with the
    // first item and override the read-only flag loaded by the base.
    FPickListString = ReadString(j, "FPickListString", "missing picklist string");
    FShortCmdFlagPickList =
        ReadString(j, "FShortCmdFlagPickList", "missing short cmd picklist string");
    FLongCmdFlagPickList =
        ReadString(j, "FLongCmdFlagPickList", "missing long cmd picklist string");
    return true;
}

// ---- Free functions ---------------------------------------------------------------

std::unique_ptr<TAnalysisSetting> CreateSettingFromJson(const std::string& AJson) {
    const json j = ParseObject(AJson, "Failed to parse JSON file");
    const std::string typeName = ReadString(j, "FSettingType", "failed to parse JSON settings");
    const auto type = NameToEnum<TSettingType>(typeName);
    const std::int32_t indent = ReadInt32(j, "FIndentLevel", "failed to parse JSON settings");
    std::unique_ptr<TAnalysisSetting> setting;
    // An unknown type name gives a null pointer, not an Exception, so the caller has to test the
    // result as ReadSettingsDefinition does.
    if (!type)
        return setting;
    // A new TSettingType value needs its own case. Without one, setting stays null and the
    // LoadFromJson call below dereferences it.
    switch (*type) {
    case stInteger:
        setting = std::make_unique<TIntegerAnalysisSetting>(indent);
        break;
    case stFloat:
        setting = std::make_unique<TFloatAnalysisSetting>(indent);
        break;
    case stString:
        setting = std::make_unique<TStringAnalysisSetting>(indent);
        break;
    case stPicklist:
        setting = std::make_unique<TPickListAnalysisSetting>(indent);
        break;
    }
    if (!setting->LoadFromJson(AJson))
        throw Exception("Failed to load analysis setting from JSON");
    return setting;
}

// Measures Name() in bytes, without display name or indentation. An empty list gives 0.
std::int32_t LongestSettingNameLength(const TAnalysisSettingList& AList) {
    std::size_t longest = 0;
    for (const auto& s : AList)
        longest = std::max(longest, s->Name().size());
    return static_cast<std::int32_t>(longest);
}

// Expects "Count" and the members "FSettings-0" up to "FSettings-" plus Count - 1. The result
// follows these numbers, not the order of the members in the text. One bad row raises Exception
// for the whole definition, so a caller never gets a partial list.
TAnalysisSettingList ReadSettingsDefinition(const std::string& AJson) {
    const json j = ParseObject(AJson, "Failed to parse JSON file");
    const std::string prefix = "failed to parse JSON settings: ";
    const auto count = j.find("Count");
    if (count == j.end() || !count->is_number())
        throw Exception(prefix + "\"Count\" is missing or not a number");
    // Every setting has its own member, so a usable count never exceeds the
    // number of members: an absurd one is refused before anything is allocated.
    const std::size_t members = j.size();
    // The limit is a loose one because "Count" is itself a member. With two settings there are 3
    // members, so a count of 3 passes here and fails later on the missing "FSettings-2".
    std::size_t n = 0;
    bool usable = false;
    if (count->is_number_integer()) {
        const auto v = count->get<std::int64_t>();
        // An unsigned count is compared as uint64, since one above the int64 range would show up
        // in v as a negative number. v is used only once the count is known to be usable.
        usable = count->is_number_unsigned() ? count->get<std::uint64_t>() <= members
                                             : v >= 0 && static_cast<std::uint64_t>(v) <= members;
        n = usable ? static_cast<std::size_t>(v) : 0;
    } else if (count->is_number_float()) {
        const double v = count->get<double>();
        // A whole float such as 2.0 is accepted and 2.5 is refused. The range is checked before
        // the cast to size_t.
        usable = v >= 0 && v == std::trunc(v) && v <= static_cast<double>(members);
        n = usable ? static_cast<std::size_t>(v) : 0;
    }
    if (!usable)
        throw Exception(prefix + "\"Count\" is " + count->dump() +
                        ", not a number of settings from 0 to " + std::to_string(members));
    // A setting beyond the count would be dropped without a word.
    for (const auto& item : j.items()) {
        const std::string& key = item.key();
        // rfind with position 0 tests for the prefix alone. Other members, such as a title, are
        // passed over.
        if (key.rfind("FSettings-", 0) != 0)
            continue;
        std::size_t index = 0;
        // 10 is the length of "FSettings-", so the number starts here.
        const char* first = key.data() + 10;
        const char* last = key.data() + key.size();
        const auto [end, ec] = std::from_chars(first, last, index);
        // Only the member a reader asks for is a setting ("FSettings-01" is none).
        if (ec != std::errc() || end != last || key != "FSettings-" + std::to_string(index) ||
            index >= n)
            throw Exception(prefix + "\"" + key + "\" lies outside \"Count\" (" +
                            std::to_string(n) + "): the file holds settings it does not count");
    }
    TAnalysisSettingList settings;
    settings.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string key = "FSettings-" + std::to_string(i);
        const auto item = j.find(key);
        if (item == j.end() || !item->is_object())
            throw Exception(prefix + "\"" + key + "\" is missing or not an object");
        std::unique_ptr<TAnalysisSetting> setting;
        try {
            // CreateSettingFromJson takes text, so the member is written back to JSON for it.
            setting = CreateSettingFromJson(item->dump());
        } catch (const Exception& e) {
            // Puts the row's key in front of the message, as in "FSettings-3: missing FValue",
            // because the inner message does not say which row failed.
            throw Exception(key + ": " + e.Message());
        }
        if (!setting)
            throw Exception(key + ": Failed to load analysis setting from JSON");
        // The row's name is added to the message to help find it, but left out when it holds a
        // control character, which would otherwise end up in the message itself.
        if (const std::string fault = RowFault(*setting); !fault.empty())
            throw Exception(key +
                            (HasControlCharacter(setting->Name())
                                 ? std::string()
                                 : " (\"" + setting->Name() + "\")") +
                            ": " + fault);
        settings.push_back(std::move(setting));
    }
    return settings;
}

// Numbers the settings from 0 in list order, which is what ReadSettingsDefinition asks for. An
// empty ATitleKey leaves the title out. The pointers in the list must not be null.
ordered_json SettingsDefinitionToJson(const std::string& ATitleKey, const std::string& ATitleValue,
                                      const TAnalysisSettingList& ASettings) {
    ordered_json j = ordered_json::object();
    if (!ATitleKey.empty())
        j[ATitleKey] = ATitleValue;
    j["Count"] = ASettings.size();
    for (std::size_t i = 0; i < ASettings.size(); ++i)
        j["FSettings-" + std::to_string(i)] = ASettings[i]->ToJson();
    return j;
}

namespace {

// d.dddddddddddddd, "E", the exponent's sign and at least three digits.
std::string ExponentFloatText(double AValue) {
    if (!std::isfinite(AValue))
        return "null"; // as JSON writes a number it cannot hold
    char buffer[64];
    // 14 decimals make 15 significant digits, so values that differ only beyond them are written
    // alike: 0.30000000000000004 becomes 3.00000000000000E-001.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific, 14);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    const std::size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    // Scientific notation always has a sign after the "e", so the digits start two characters on.
    // to_chars writes at least two of them, which are padded to three: 0.05 turns from
    // "5.00000000000000e-02" into "5.00000000000000E-002", while an exponent of 300 stays as it
    // is.
    std::string digits = text.substr(e + 2);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return text.substr(0, e) + "E" + text[e + 1] + digits;
}

// Appends one value and calls itself for nested ones, with four blanks of indentation per level.
// The caller has already written the indentation and key, so the text starts with the value
// itself. Only numbers held as floats get the exponent form; an integer 5 stays "5".
void WriteDefinitionValue(const ordered_json& AValue, std::size_t ADepth, std::string& AText) {
    const std::string inner((ADepth + 1) * 4, ' ');
    const std::string outer(ADepth * 4, ' ');
    if (AValue.is_object() || AValue.is_array()) {
        const bool object = AValue.is_object();
        if (AValue.empty()) {
            AText += object ? "{}" : "[]";
            return;
        }
        AText += object ? "{\r\n" : "[\r\n";
        std::size_t i = 0;
        // The iterator supplies the key and i counts along with it, so that the last member gets
        // no comma, which JSON does not allow there.
        for (auto it = AValue.begin(); it != AValue.end(); ++it, ++i) {
            AText += inner;
            if (object)
                AText += ordered_json(it.key()).dump() + ": ";
            WriteDefinitionValue(*it, ADepth + 1, AText);
            AText += i + 1 < AValue.size() ? ",\r\n" : "\r\n";
        }
        AText += outer + (object ? "}" : "]");
    } else if (AValue.is_number_float()) {
        AText += ExponentFloatText(AValue.get<double>());
    } else {
        AText += AValue.dump();
    }
}

} // namespace

// The text uses CR LF line ends throughout and closes with one.
std::string SettingsDefinitionText(const ordered_json& ADefinition) {
    std::string text;
    WriteDefinitionValue(ADefinition, 0, text);
    return text + "\r\n";
}

// Splits each row at its first "=", so "a=b=c" maps "a" to "b=c". Rows without "=" are skipped,
// and since emplace does not overwrite, the first of several rows with the same name wins.
std::map<std::string, std::string> NameValueRows(const std::vector<std::string>& rows) {
    std::map<std::string, std::string> result;
    for (const std::string& row : rows) {
        const std::size_t eq = row.find('=');
        if (eq != std::string::npos)
            result.emplace(row.substr(0, eq), row.substr(eq + 1));
    }
    return result;
}

} // namespace zelk
