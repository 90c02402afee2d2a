// Typed analysis settings: one row of an option grid (integer, float, free
// text or pick list), the text it shows, how it accepts a new value, and its
// JSON form. The option dialogs build their rows from these and write the
// analysis-options file from their names and value texts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/MSettingTypes.h"

namespace zelk {

// The value text of a setting that does not apply to the current analysis.
inline constexpr const char* NotApplicableText = "Not Applicable";

class TAnalysisSetting {
public:
    virtual ~TAnalysisSetting() = default;
    TAnalysisSetting(const TAnalysisSetting&) = delete;
    TAnalysisSetting& operator=(const TAnalysisSetting&) = delete;

    // Flags: pick lists answer their per-item flag once the flag lists are set.
    virtual std::string GetLongCmdFlag();
    virtual std::string GetShortCmdFlag();
    // "Not Applicable" when the setting does not apply, else the value.
    virtual std::string GetValueText() const = 0;
    // A new setting of the same kind with the name, flags and value.
    virtual std::unique_ptr<TAnalysisSetting> Clone() const = 0;
    // Applies a value given as text; False when the text was not taken.
    virtual bool SetValueFromText(const std::string& AText) = 0;
    // The value without the applicability test.
    virtual std::string GetRawValueText() const = 0;
    // The setting as a JSON object, keys in their fixed order.
    virtual nlohmann::ordered_json ToJson();
    // Reads the setting from the JSON text of one setting object; raises an
    // Exception naming the missing or unusable key.
    virtual bool LoadFromJson(const std::string& AJson);

    void SetName(const std::string& s);
    void SetDisplayName(const std::string& s);
    void SetDescription(const std::string& s);
    void SetShortCmdFlag(const std::string& s);
    void SetLongCmdFlag(const std::string& s);
    void SetIsReadOnly(bool b) { FIsReadOnly = b; }
    void SetIsApplicable(bool b) { FIsApplicable = b; }
    void SetFlags(bool AIsReadOnly, bool AIsApplicable);

    TSettingType GetSettingType() const { return FSettingType; }
    const std::string& Name() const { return FName; }
    const std::string& DisplayName() const { return FDisplayName; }
    const std::string& Description() const { return FDescription; }
    std::int32_t IndentLevel() const { return FIndentLevel; }
    bool IsReadOnly() const { return FIsReadOnly; }
    bool IsApplicable() const { return FIsApplicable; }

    // The display name behind 0, 3 or 6 blanks for indent levels 0, 1 and 2
    // (other levels are not indented).
    std::string GetIndentedDisplayName() const;
    // Name "=" value text.
    std::string GetNameValuePair() const;
    // AFormat filled with the name and the value text, in that order. Only
    // %s (with optional "-", width and precision) and %% are understood;
    // anything else raises an Exception.
    std::string FormatLine(const std::string& AFormat) const;
    // The indented display name left-justified in AWidth characters, then
    // "  = " and the value text.
    std::string GetReportLine(std::int32_t AWidth) const;

protected:
    TAnalysisSetting(TSettingType AType, std::int32_t AIndentLevel);
    // Copies what every kind copies in Clone, flags last.
    void CopyBaseInto(TAnalysisSetting& ADest) const;
    void CopyFlagsInto(TAnalysisSetting& ADest) const;

    bool FIsApplicable = true;
    bool FIsReadOnly = false;
    TSettingType FSettingType;
    std::string FName;
    std::int32_t FIndentLevel;
    std::string FShortCmdFlag;
    std::string FLongCmdFlag;
    std::string FDescription;
    std::string FDisplayName;
};

class TStringAnalysisSetting : public TAnalysisSetting {
public:
    explicit TStringAnalysisSetting(std::int32_t AIndentLevel);

    std::string GetValueText() const override;
    std::unique_ptr<TAnalysisSetting> Clone() const override;
    bool SetValueFromText(const std::string& AText) override;
    std::string GetRawValueText() const override;
    nlohmann::ordered_json ToJson() override;
    bool LoadFromJson(const std::string& AJson) override;

    void SetValue(const std::string& s) { FStringValue = s; }
    void Setup(const std::string& AName, const std::string& AValue);
    const std::string& StringValue() const { return FStringValue; }

private:
    std::string FStringValue;
};

class TIntegerAnalysisSetting : public TAnalysisSetting {
public:
    explicit TIntegerAnalysisSetting(std::int32_t AIndentLevel);

    std::string GetValueText() const override;
    std::unique_ptr<TAnalysisSetting> Clone() const override;
    bool SetValueFromText(const std::string& AText) override;
    std::string GetRawValueText() const override;
    nlohmann::ordered_json ToJson() override;
    bool LoadFromJson(const std::string& AJson) override;

    void SetValue(std::int32_t v) { FValue = v; }
    void SetIncrement(std::int32_t v) { FIncrement = v; }
    void SetMax(std::int32_t v) { FMax = v; }
    void SetMin(std::int32_t v) { FMin = v; }
    std::int32_t Value() const { return FValue; }
    std::int32_t Increment() const { return FIncrement; }
    std::int32_t Max() const { return FMax; }
    std::int32_t Min() const { return FMin; }

private:
    std::int32_t FValue = 0;
    std::int32_t FIncrement = 1;
    std::int32_t FMax = 100;
    std::int32_t FMin = 0;
};

class TFloatAnalysisSetting : public TAnalysisSetting {
public:
    explicit TFloatAnalysisSetting(std::int32_t AIndentLevel);

    // The value with FPrecision digits after the decimal point (0 to 18).
    std::string GetValueText() const override;
    std::unique_ptr<TAnalysisSetting> Clone() const override;
    bool SetValueFromText(const std::string& AText) override;
    std::string GetRawValueText() const override;
    nlohmann::ordered_json ToJson() override;
    bool LoadFromJson(const std::string& AJson) override;

    void SetValue(double v) { FValue = v; }
    void SetIncrement(double v) { FIncrement = v; }
    void SetMax(double v) { FMax = v; }
    void SetMin(double v) { FMin = v; }
    void SetPrecision(std::int32_t v) { FPrecision = v; }
    double Value() const { return FValue; }
    double Increment() const { return FIncrement; }
    double Max() const { return FMax; }
    double Min() const { return FMin; }
    std::int32_t Precision() const { return FPrecision; }

private:
    double FIncrement = 1.0;
    double FMax = 100.0;
    double FMin = 0.0;
    std::int32_t FPrecision = 2;
    double FValue = 0.0;
};

class TPickListAnalysisSetting : public TAnalysisSetting {
public:
    explicit TPickListAnalysisSetting(std::int32_t AIndentLevel);

    std::string GetLongCmdFlag() override;
    std::string GetShortCmdFlag() override;
    std::string GetValueText() const override;
    std::unique_ptr<TAnalysisSetting> Clone() const override;
    bool SetValueFromText(const std::string& AText) override;
    std::string GetRawValueText() const override;
    nlohmann::ordered_json ToJson() override;
    bool LoadFromJson(const std::string& AJson) override;

    // Takes the comma-separated items (double quotes removed); the value
    // becomes the first item, and one item makes the row read-only.
    void SetPickListString(const std::string& s);
    // Chooses item i (the caller passes an existing item's index).
    void SetItemIndex(std::int32_t i);
    // "Not Applicable" only makes the row read-only; another text becomes
    // the value and selects its item (index -1 when it is none).
    void SetValue(const std::string& s);
    void SetShortCmdFlagPickList(const std::string& s);
    void SetLongCmdFlagPickList(const std::string& s);
    std::string GetFirstItem() const;
    std::vector<std::string> GetPickListItems() const;
    bool HasPickList() const { return !FPickListString.empty(); }
    void Setup(const std::string& AName, const std::string& APickListString);

    std::int32_t ItemIndex() const { return FItemIndex; }
    const std::string& PickListString() const { return FPickListString; }
    const std::string& ShortCmdFlagPickList() const { return FShortCmdFlagPickList; }
    const std::string& LongCmdFlagPickList() const { return FLongCmdFlagPickList; }
    const std::string& Value() const { return FValue; }

private:
    std::int32_t FItemIndex = 0;
    std::string FPickListString;
    std::string FShortCmdFlagPickList;
    std::string FLongCmdFlagPickList;
    std::vector<std::string> FPickList;
    std::vector<std::string> FShortCmdFlags;
    std::vector<std::string> FLongCmdFlags;
    std::string FValue;
};

using TAnalysisSettingList = std::vector<std::unique_ptr<TAnalysisSetting>>;

// Splits a comma-separated text into trimmed items: a run of commas is one
// separator, and the piece after the last separator is always added (an
// empty text gives one empty item).
std::vector<std::string> SplitPickListText(const std::string& AText);

// The setting that the JSON text of one setting object describes; null when
// its type name is none of the four kinds. Raises an Exception when the text
// is no object or a key is missing or unusable.
std::unique_ptr<TAnalysisSetting> CreateSettingFromJson(const std::string& AJson);

// The greatest name length over a list of settings; 0 for an empty list.
std::int32_t LongestSettingNameLength(const TAnalysisSettingList& AList);

// The settings of an option-definition file ("Count" and "FSettings-0" ..),
// in index order. Raises an Exception whose message names the unusable key.
TAnalysisSettingList ReadSettingsDefinition(const std::string& AJson);

// An option-definition object: the title key and value when the key is not
// empty, "Count", then each setting's ToJson under "FSettings-" + index.
nlohmann::ordered_json SettingsDefinitionToJson(const std::string& ATitleKey,
                                                const std::string& ATitleValue,
                                                const TAnalysisSettingList& ASettings);

// The formatted text of an option-definition object, as the built-in files
// hold it: four blanks of indent per level, CR LF after every line (the
// last included), floats in the 15-digit exponent form of the option files
// (1.00000000000000E-001, -2.14748364800000E+009), other values as JSON
// writes them. Locale-free.
std::string SettingsDefinitionText(const nlohmann::ordered_json& ADefinition);

// "name=value" option rows as a map from name to value (rows without "=" are
// skipped; the first row of a name counts).
std::map<std::string, std::string> NameValueRows(const std::vector<std::string>& rows);

} // namespace zelk
