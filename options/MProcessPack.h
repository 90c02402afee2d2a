// The analysis request: an ordered list of process types (the first names the
// analysis, the second its method or scope, a third a variant), name=value
// settings and the caption of the action that created it. The dispatch turns
// it into one launcher call (PerformAnalysis).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/MDistTreeDlgOption.h"
#include "core/MProcessTypes.h"
#include "core/ZelkConsts.h"
#include "options/TAnalysisCatalogue.h"

namespace zelk {

// The launchers' calibration wizard (launch/MCalibrationWizard.h); the
// option model only carries the pointer to the launchers.
class TCalibrationWizard;

enum dataTypeEnum { dtNucleotide, dtCodingNucleotide, dtProtein, dtDistance };
ZELK_ENUM_NAMES(dataTypeEnum, "dtNucleotide", "dtCodingNucleotide", "dtProtein", "dtDistance");

// The file-name token of a process type; types without one leave AToken as it was.
void ProcessTypeToken(TProcessType AType, std::string& AToken);

class TProcessPack {
public:
    static constexpr std::int32_t MaxProcessTypes = 21;

    TProcessPack();

    // Stores AType after the types added so far. A request holds at most
    // MaxProcessTypes; one more raises an Exception and leaves the request as it was.
    void AddProcessType(TProcessType AType);
    // The entries before the first ppNone.
    std::int32_t NumProcessTypes() const;
    // Whether any of the entries (unused ones are ppNone) equals AType.
    bool ContainsProcessType(TProcessType AType) const;
    // The same over the added entries only.
    bool ContainsProcessTypeInEntries(TProcessType AType) const;

    // Dispatches the request to its launcher by its route in TAnalysisCatalogue.
    void PerformAnalysis();
    // The analysis option code of the request (the options step's column of the
    // routes); raises an Exception when it has none.
    TDistTreeDlgOption DistTreeDlgOption() const;
    // Base name of the analysis-options file: the process-type tokens and the
    // main window's data-kind word joined by "_"; "ZELK_result" for an empty request.
    void DefaultResultFileName(std::string& AName) const;
    std::string DefaultResultFileName() const;
    // Raises "ZELK needs <AKind> data to perform this analysis".
    [[noreturn]] static void RaiseNeedsDataError(const std::string& AKind);

    // Tests of the active data at the time of the call.
    static bool HasSequenceData();
    static bool HasDistanceData();
    static bool IsNucleotideData();
    static bool IsCodingData();
    // Amino-acid data, or coding data (which can be translated).
    static bool IsAminoAcidData();

    // Copies everything but GroupsFile and CalibrationWizard.
    void Assign(const TProcessPack& ASource);
    static std::string DataTypeName(dataTypeEnum AType);
    // "coding", "protein", "nucleotide" or "distances" for the active data;
    // empty when none is active.
    static std::string DataKindName();
    bool IsRelTimeBLens() const { return ContainsProcessType(ppRelTimeBLens); }
    bool NeedsUserTreeFile() const;
    // The options step of the request: an analysis-information object of this
    // request, linked both ways with a new progress reporter, shows the
    // analysis-preferences dialog for the request's option code. Answers what
    // the step answers (never true with the prototyper switch on); the
    // object and the reporter are freed on every way out. Raises as
    // DistTreeDlgOption when the request has no option code, before any
    // dialog.
    bool ShowOptionsDialog();

    // Settings are "name=value" lines; a name is the text before the first "=".
    void SetSetting(const std::string& AName, const std::string& AValue);
    // Stores a "name=value" line (a line without "=" is a name with an empty value).
    void AddSetting(const std::string& ALine);
    bool HasSetting(const std::string& AName) const;
    // The value of a setting; empty when the name is absent.
    std::string SettingValue(const std::string& AName) const;

    // Typed readings of the settings.
    std::string CalibrationFileSetting() const;
    TClockLevel ClockLevel() const;
    // 0 to 3 for the clock levels (0 also for global clocks), -1 otherwise.
    std::int32_t ClockLevelNumber() const;
    TClockType ClockType() const;
    bool MergeRates() const;
    // 0 for "Not Applicable"; raises an Exception for a text that is no integer.
    std::int32_t NumBootstrapReps() const;
    long double BranchSwapFilter() const;

    // The key=value form of the request with the main window's data type.
    std::vector<std::string> KeyValueLines() const;
    // Saves KeyValueLines to a file; False when it cannot be written.
    bool SaveKeyValueFile(const std::string& AFileName) const;
    std::vector<std::string> GetDebugStrings(const std::string& AName,
                                             const std::string& AComment = {}) const;

    // Fields of the request.
    std::int32_t NumEntries = 0;
    std::vector<std::string> Settings;
    std::string CalibrationFile;
    std::string GroupsFile;
    // The Newick file of a user tree given with the request.
    std::string TreeFileName;
    std::array<TProcessType, MaxProcessTypes> ProcessTypes{};
    std::int32_t ProcessImageIndex = -1;
    std::int32_t ProcessParentImageIndex = -1;
    std::string CommonName;
    bool ContainsCodingNuc = false;
    std::int32_t MyVoxSelection = 0;
    TCalibrationWizard* CalibrationWizard = nullptr; // not owned

private:
    std::span<const TProcessType> Entries() const;
    TRouteKey RouteKey() const;
    // The error for process types that no route takes.
    [[noreturn]] void RaiseNoRoute() const;
    std::int32_t FindSetting(const std::string& AName) const;
    // The settings' values by name, for the shared clock readings.
    std::function<std::optional<std::string>(const std::string&)> SettingLookup() const;
};

// Standard CRC-32 (reflected polynomial 0xEDB88320), updated one byte at a time.
std::uint32_t Crc32Update(std::uint32_t ACrc, std::uint8_t AByte);
// The CRC-32 of a block (initial value and final xor 0xFFFFFFFF).
std::uint32_t Crc32(std::span<const std::uint8_t> ABytes);
// A 16-bit value as four upper-case hexadecimal digits, a 32-bit one as eight.
std::string WordToHex(std::uint16_t AValue);
std::string LongWordToHex(std::uint32_t AValue);

} // namespace zelk
