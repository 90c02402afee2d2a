// The distance options of one analysis: a set of TDistType values (in the
// order added) plus the gamma, ratio, replication and seed numbers. The
// options dialog builds it from its rows; estimators and captions ask it which
// method was chosen and how to name and cite it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/MDistTreeDlgOption.h"
#include "core/MDistTypes.h"
#include "core/MPropertyReader.h"
#include "core/TDistPackValues.h"
#include "core/TPort.h"
#include "options/MAnalysisSettings.h"

namespace zelk {

// The source of random seeds for SetupFromSettings: returns an integer from 0
// to ABelow - 1. Tests install a fixed source.
using TRandomSeedSource = std::function<std::int32_t(std::int32_t ABelow)>;
// The port, and its installed source (a randomly seeded generator when none
// is installed).
TPort<const TRandomSeedSource>& RandomSeedSourcePort();
const TRandomSeedSource& RandomSeedSource();
// A seed from the installed source: 0 to ABelow - 1.
std::int32_t RandomSeedBelow(std::int32_t ABelow);

class TDistPack : public IPropertyReader {
public:
    static constexpr std::int32_t MaxDistTypes = 201;

    TDistPack();

    // The published properties, for captions.
    std::string PropertyClassName() const override { return "TDistPack"; }
    std::optional<TPropertyValue> ReadProperty(std::string_view AName) const override;

    void Reset();
    void ResetCursor() { FCursor = 0; }
    // Stores t at the cursor when it is not held yet. False only when t is
    // not held and all entries are in use.
    bool AddType(TDistType t);
    bool HasDistType(TDistType t) const;
    bool ReplaceType(TDistType AOld, TDistType ANew);
    TDistType NextType();
    // Builds the pack from the dialog's "name=value" rows.
    void SetupFromSettings(TDistTreeDlgOption AOption, const std::vector<std::string>& ASettings,
                           bool AIsCoding);
    void SetupFromSettings(TDistTreeDlgOption AOption, const TAnalysisSettingList& ASettings,
                           bool AIsCoding);
    // Adds the values a dialog text stands for; False when the text is none
    // of the model, method and component texts.
    bool AddTypeFromText(const std::string& AText, bool AIsCoding);
    // Makes the component a dialog text stands for ("L: No. of Valid Common
    // Sites" gdCommonSites, "s: Transitions only" gdNucTsOnly, ...) the
    // pack's component, in place of the one it held. False, with the pack
    // unchanged, when the text is no component text.
    bool SetDistComponentFromText(const std::string& AText);
    void Assign(const TDistPack& ASource);

    void WriteToStream(std::ostream& AStream) const;
    // False when the block is truncated or cannot be read.
    bool ReadFromStream(std::istream& AStream);
    std::vector<std::string> GetDebugStrings(const std::string& AName,
                                             const std::string& AComment = {}) const;

    bool IsValid() const { return FDistTypes[0] != gdNone; }
    std::string Acronym() const;
    std::string Name() const;
    std::string NameWithoutDistComponent() const;
    std::string SimpleName() const;
    std::string FullDescription() const;
    std::string MethodCitation() const;
    std::string PatternAssumption() const;

    std::int32_t BootReps() const { return FBootReps; }
    void SetBootReps(std::int32_t v) { FBootReps = v; }
    std::int32_t RandSeed() const { return FRandSeed; }
    void SetRandSeed(std::int32_t v) { FRandSeed = v; }
    bool ComputeGammaParameter() const { return HasDistType(gdGamma); }
    bool ComputeInvarParameter() const { return HasDistType(gdInvar); }
    std::int32_t NoOfGammaCategories() const { return FNoOfGammaCategories; }
    double GammaParameter() const { return FGammaParameter; }
    void SetGammaParameter(double v) { FGammaParameter = v; }
    double InaRValue() const { return FInaRValue; }
    void SetInaRValue(double v) { FInaRValue = v; }
    std::string GeneticCode() const { return FGeneticCode.empty() ? "N/A" : FGeneticCode; }

    TDistType ComputationType() const;
    TDistType DistModel() const;
    TDistType DistCorrection() const;
    TDistType DistComponent() const;
    TDistType VarType() const;
    TDistType SelectionTestType() const;
    TDistType BasicAnalysisType() const;

    bool IsDiffSynNonsynTest() const;
    bool IsInaMethod() const { return HasDistType(gdIna); }
    bool IsLogDetNuc() const { return HasDistType(gdOneNuc) && HasDistType(gdLogDet); }

    std::int32_t Cursor() const { return FCursor; }
    TDistType DistType(std::int32_t AIndex) const { return FDistTypes.at(AIndex); }

private:
    std::array<TDistType, MaxDistTypes> FDistTypes{};
    std::int32_t FNoOfGammaCategories = 0;
    double FGammaParameter = 0.0;
    double FInaRValue = -1.0;
    std::string FGeneticCode;
    std::int32_t FBootReps = 1000;
    std::int32_t FRandSeed = 1;
    std::int32_t FCursor = 0;
};

// What the distance estimators read of a pack.
TDistPackValues DistPackValues(const TDistPack& APack);

// Whether an analysis option needs taxon groups (group means, diversity and
// the group Z-test).
bool IsGroupOption(TDistTreeDlgOption AOption);
// The least number of taxa an analysis option needs (2, 3 or 4).
std::int32_t MinNoOfTaxa(TDistTreeDlgOption AOption);

} // namespace zelk
