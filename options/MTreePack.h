// The tree-inference options of one analysis: a short ordered list of
// TTreeType values (the first is the tree method) plus the search and
// bootstrap numbers and a tree file.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/MDistTreeDlgOption.h"
#include "core/MPropertyReader.h"
#include "core/MTreeTypes.h"
#include "options/MAnalysisSettings.h"

namespace zelk {

// Keeps its TTreeType values in a fixed array, with one cursor and one read-mode flag shared by
// filling and reading. Entry 0 decides IsValid, and the other yes/no questions are answered by
// searching the list, so they have no flags of their own that could disagree with it. The numbers
// and the tree file stand beside the list and are set one by one or from the dialog's settings. A
// pack is filled first, then switched to reading, and the cursor has to be placed before a walk.
class TTreePack : public IPropertyReader {
public:
    // Sizes FTreeTypes, so the valid indexes run from 0 to 10.
    static constexpr std::int32_t MaxTreeTypes = 11;

    TTreePack();

    // The published properties, for captions.
    std::string PropertyClassName() const override { return "TTreePack"; }
    std::optional<TPropertyValue> ReadProperty(std::string_view AName) const override;

    void Reset();
    // Stores t at the cursor; False in read mode or when all entries are used.
    bool AddTreeType(TTreeType t);
    // Const, and no field is mutable, so a search leaves the cursor alone and can be made in the
    // middle of a NextTreeType walk.
    bool HasTreeType(TTreeType t) const;
    void ReplaceTreeType(TTreeType AOld, TTreeType ANew);
    // Sets the flag only. The cursor stays where the last call left it, so a walk from the first
    // entry needs it moved back separately.
    void BeginReading() { FReadMode = true; }
    // Clears the flag without moving the cursor, so a following AddTreeType stores at the place
    // where reading stopped.
    void EndReading() { FReadMode = false; }
    TTreeType NextTreeType();
    void ResetCursor();
    // Builds the pack from the dialog's "name=value" rows.
    void SetupFromSettings(TDistTreeDlgOption AOption, const std::vector<std::string>& ASettings);
    void SetupFromSettings(TDistTreeDlgOption AOption, const TAnalysisSettingList& ASettings);
    void Assign(const TTreePack& ASource);
    std::string MLInitialTreeCaption(bool AIsAmino) const;

    void WriteToStream(std::ostream& AStream) const;
    // False when the block is truncated or cannot be read.
    bool ReadFromStream(std::istream& AStream);
    std::vector<std::string> GetDebugStrings(const std::string& AName,
                                             const std::string& AComment = {}) const;

    // Looks at entry 0 alone: a pack whose first entry is ttNone is not valid, whatever the later
    // entries hold.
    bool IsValid() const { return FTreeTypes[0] != ttNone; }
    bool IsInfered() const { return HasTreeType(ttInferTree); }
    bool IsAncesteral() const { return HasTreeType(ttAncState); }
    bool IsDoubleOptimized() const { return HasTreeType(ttOptimizePreBLens); }
    bool KeepUserTreeBLens() const { return HasTreeType(ttKeepUserTreeBLens); }

    std::int32_t MaxTrees() const { return FMaxTrees; }
    // Stores the value unchecked, like the plain setters below; only SetMLInitialTreesMethod
    // refuses values.
    void SetMaxTrees(std::int32_t v) { FMaxTrees = v; }
    double SearchFactor() const { return FSearchFactor; }
    void SetSearchFactor(double v) { FSearchFactor = v; }
    std::int32_t SearchLevel() const { return FSearchLevel; }
    void SetSearchLevel(std::int32_t v) { FSearchLevel = v; }
    std::int32_t RandomAddReps() const { return FRandomAddReps; }
    void SetRandomAddReps(std::int32_t v) { FRandomAddReps = v; }
    std::int32_t BootReps() const { return FBootReps; }
    void SetBootReps(std::int32_t v) { FBootReps = v; }
    std::int32_t RandSeed() const { return FRandSeed; }
    void SetRandSeed(std::int32_t v) { FRandSeed = v; }
    std::int32_t TvWeight() const { return FTvWeight; }
    void SetTvWeight(std::int32_t v) { FTvWeight = v; }
    // A reference into this pack: it sees later changes and must not be used after the pack is
    // gone.
    const std::string& TreeFile() const { return FTreeFile; }
    void SetTreeFile(const std::string& s) { FTreeFile = s; }

    std::string NameAcronym() const;
    std::string TreeMethodName() const;
    std::string TreeMethodCitation() const;
    std::string MyVoxTreeMethodCitation() const;
    std::string SearchName() const;
    std::string HeuristicMethod() const;
    std::string FullName() const;
    std::string TestAttributes() const;
    TTreeType TestType() const;
    std::string MPInitialTreesMethod() const;
    std::string MPSearchName() const;

    std::int32_t MLInitialTreesMethod() const { return FMLInitialTreesMethod; }
    // Accepts 0, 1, 3 or 4; raises an Exception for any other value.
    void SetMLInitialTreesMethod(std::int32_t v);
    // The clock fields have getters but no setters, so they change only through the pack's own
    // methods.
    bool GlobalClock() const { return FGlobalClock; }
    std::int32_t GlobalClockLevel() const { return FGlobalClockLevel; }

    std::int32_t Cursor() const { return FCursor; }
    bool ReadMode() const { return FReadMode; }
    // at() checks the range: 11 raises std::out_of_range, and so does -1, which becomes a huge
    // unsigned index.
    TTreeType TreeType(std::int32_t AIndex) const { return FTreeTypes.at(AIndex); }

private:
    // The braces give each entry the enum's zero value instead of leaving it undefined.
    std::array<TTreeType, MaxTreeTypes> FTreeTypes{};
    std::int32_t FBootReps = -1;
    std::int32_t FRandSeed = -1;
    std::int32_t FRandomAddReps = -1;
    bool FReadMode = false;
    std::int32_t FMaxTrees = 1;
    double FSearchFactor = -1.0;
    std::int32_t FSearchLevel = -1;
    std::int32_t FTvWeight = -1;
    std::string FTreeFile;
    // An index into FTreeTypes, used both for storing and for reading, so the two cannot advance
    // independently.
    std::int32_t FCursor = 0;
    bool FGlobalClock = false;
    std::int32_t FGlobalClockLevel = 0;
    // The initial 0 is one of the values SetMLInitialTreesMethod accepts.
    std::int32_t FMLInitialTreesMethod = 0;
};

} // namespace zelk
