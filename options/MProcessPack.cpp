/*
 * Holds an analysis request as a list of process types plus "name=value" setting lines, and turns
 * it into a call on the launcher that runs it. The leading types form a route key, which the
 * analysis catalogue maps to a road and command code for running, or to a dialog code for the
 * options dialog. Data tests ask the main window state at the time of the call, not the pack.
 * Settings stay text and are parsed when a value is asked for. The closing part writes the request
 * as key-value text and supplies CRC-32 and hexadecimal helpers.
 */
#include "options/MProcessPack.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "core/MD_InputDistData.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "options/IAnalysisLaunchers.h"
#include "options/IDistDataDisplay.h"
#include "options/MAnalysisInfo.h"
#include "options/MAnalysisPrefChoices.h"

namespace zelk {

namespace {

IAnalysisLaunchers& Launchers() {
    return AnalysisLaunchers();
}

IDistDataDisplay& DistanceDisplay() {
    return DistDataDisplay();
}

const TD_InputDistdata& ActiveDistanceData() {
    // HasDistanceData asks the main window state and not this pointer, so the pointer needs its
    // own test before it is dereferenced.
    if (!D_InputDistData)
        throw Exception("The active distance data set is missing");
    return *D_InputDistData;
}

[[noreturn]] void RaiseStatisticalMethodError(TProcessType AMethod) {
    throw Exception("Unable to determine what Statistical Method to use to perform a " +
                    EnumToName(AMethod));
}

[[noreturn]] void RaiseAncestralMethodError(TProcessType AMethod) {
    throw Exception("Unable to determine what Statistical Method to use to perform an " +
                    EnumToName(AMethod));
}

[[noreturn]] void RaiseUserTreeMethodError(TProcessType AMethod) {
    throw Exception("Unable to determine which Statistical Method to use to " +
                    EnumToName(AMethod));
}

[[noreturn]] void RaiseScopeError(TProcessType AScope) {
    throw Exception("Unable to determine what Scope to use to perform a " + EnumToName(AScope));
}

[[noreturn]] void RaiseUnknownAnalysis() {
    throw Exception("Unable to recognize type of Analysis.  Please check that your Analysis "
                    "Preferences has not been corrupted");
}

// Fixed notation with ADigits decimals of a value first rounded to
// APrecision significant digits (the coarser of the two roundings wins).
std::string FixedWithPrecision(double AValue, int APrecision, int ADigits) {
    char buf[128];
    int decimals = ADigits;
    // Zero and non-finite values skip this step because their logarithm gives no usable exponent.
    if (std::isfinite(AValue) && AValue != 0.0) {
        const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(AValue))));
        // With precision 14 and 10 digits, 12345.678 has exponent 4, so 14 - 1 - 4 = 9 decimals
        // are kept and one zero is appended below. For 0.05 the exponent is -2, the precision
        // would allow 15, and the limit of 10 applies.
        decimals = std::max(0, std::min(ADigits, APrecision - 1 - exponent));
    }
    const auto r =
        std::to_chars(buf, buf + sizeof(buf), AValue, std::chars_format::fixed, decimals);
    std::string text(buf, r.ptr);
    if (decimals < ADigits && std::isfinite(AValue)) {
        // With no decimals to_chars writes no point, so it is added before the padding zeros.
        if (decimals == 0)
            text += '.';
        text.append(static_cast<std::size_t>(ADigits - decimals), '0');
    }
    return text;
}

// The distance computation type of a group-mean scope.
TDistType GroupMeanKind(TProcessType AScope) {
    switch (AScope) {
    case ppWithinGpAvg:
        return gdWithinGroupMean;
    case ppBetweenGpAvg:
        return gdBetweenGroupMean;
    // Every scope other than the two above counts as the net mean, so callers must pass group-mean
    // scopes only.
    default:
        return gdNetGroupMean;
    }
}

} // namespace

// Leaves AToken as it was when the type is out of range or has no token. A negative value becomes
// a huge index in the cast, so the one bound test covers it too.
void ProcessTypeToken(TProcessType AType, std::string& AToken) {
    const auto index = static_cast<std::size_t>(AType);
    if (index < ProcessTypeTokens.size() && !ProcessTypeTokens[index].empty())
        AToken = std::string(ProcessTypeTokens[index]);
}

TProcessPack::TProcessPack() {
    // ppNone marks a free slot. NumProcessTypes stops at it, and RouteKey reads the first three
    // slots even when fewer types were added.
    ProcessTypes.fill(ppNone);
}

void TProcessPack::AddProcessType(TProcessType AType) {
    // The limit is tested before anything is stored, so a full pack is unchanged after the
    // exception.
    if (NumEntries >= MaxProcessTypes)
        throw Exception("An analysis request holds at most " + std::to_string(MaxProcessTypes) +
                        " process types");
    ProcessTypes[static_cast<std::size_t>(NumEntries)] = AType;
    ++NumEntries;
}

// Counts up to the first ppNone, which can differ from NumEntries: after adding a type, ppNone and
// another type, NumEntries is 3 but this returns 1.
std::int32_t TProcessPack::NumProcessTypes() const {
    std::int32_t n = 0;
    while (n < MaxProcessTypes && ProcessTypes[static_cast<std::size_t>(n)] != ppNone)
        ++n;
    return n;
}

// Searches the whole array, free slots included, so a search for ppNone succeeds while any slot is
// free. ContainsProcessTypeInEntries looks at the added entries only.
bool TProcessPack::ContainsProcessType(TProcessType AType) const {
    for (const TProcessType t : ProcessTypes)
        if (t == AType)
            return true;
    return false;
}

bool TProcessPack::ContainsProcessTypeInEntries(TProcessType AType) const {
    for (const TProcessType t : Entries())
        if (t == AType)
            return true;
    return false;
}

std::span<const TProcessType> TProcessPack::Entries() const {
    // The clamp keeps the span inside the array whatever NumEntries holds. The span is a view, so
    // it must not outlive the pack.
    const auto n = static_cast<std::size_t>(std::clamp(NumEntries, 0, MaxProcessTypes));
    return std::span<const TProcessType>(ProcessTypes.data(), n);
}

// ---- Dispatch ---------------------------------------------------------------------

TRouteKey TProcessPack::RouteKey() const {
    return {ProcessTypes[0], ProcessTypes[1], ProcessTypes[2],
            ContainsProcessType(ppMyVoxAncestInfer)};
}

// Picks the message by the first process type and names the second one in it. The cases need no
// break because each helper is marked noreturn.
void TProcessPack::RaiseNoRoute() const {
    const TProcessType p2 = ProcessTypes[1];
    switch (ProcessTypes[0]) {
    case ppInfer:
        RaiseStatisticalMethodError(p2);
    case ppAncSeq:
        RaiseAncestralMethodError(p2);
    case ppDistEst:
        RaiseScopeError(p2);
    case ppAnalyzeUserTree:
        RaiseUserTreeMethodError(p2);
    default:
        RaiseUnknownAnalysis();
    }
}

// Looks up the route, then lets its road decide which data are required and which launcher is
// called. The roads treat unsuitable data differently: some raise an exception through needs, some
// return without doing anything, and some launch without a test here. Keep that difference when
// adding a road.
void TProcessPack::PerformAnalysis() {
    const TAnalysisRoute* route = TAnalysisCatalogue::DispatchRoute(RouteKey());
    if (route == nullptr)
        RaiseNoRoute();
    const TDistTreeDlgOption code = route->DispatchCode;
    const bool seq = HasSequenceData();
    const auto needs = [](bool AHas, const char* AKind) {
        if (!AHas)
            RaiseNeedsDataError(AKind);
    };

    switch (route->Road) {
    case drNone:
        RaiseNoRoute();
    case drSeqOrDistTree:
        // Sequence data, else a distance matrix, else nothing happens.
        if (seq)
            Launchers().ProcessSeqTreeCommand(code, *this);
        else if (HasDistanceData())
            Launchers().ProcessDistTreeCommand(code, *this);
        return;
    // Without sequence data this road ends silently, whereas drParsimTreeOnSeq raises an
    // exception.
    case drParsimTreeIfSeq:
        if (seq)
            Launchers().ProcessParsimTreeCommand(code, *this);
        return;
    case drParsimTree:
        return Launchers().ProcessParsimTreeCommand(code, *this);
    case drParsimTreeOnSeq:
        needs(seq, "Sequence");
        return Launchers().ProcessParsimTreeCommand(code, *this);
    case drMLTree:
        return Launchers().ProcessMLTreeCommand(code, *this);
    case drMLTreeOnSeq:
        needs(seq, "Sequence");
        return Launchers().ProcessMLTreeCommand(code, *this);
    case drMLTreeOnNuc:
        needs(IsNucleotideData(), "Nucleotide");
        return Launchers().ProcessMLTreeCommand(code, *this);
    case drMLTreeOnNucOrAmino:
        if (IsNucleotideData() || IsAminoAcidData())
            Launchers().ProcessMLTreeCommand(code, *this);
        return;
    case drMLRelTime:
        needs(seq, "Sequence");
        return Launchers().ProcessMLRelTimeCommand(code, *this);
    case drRelTimeBLens:
        return Launchers().ProcessRelTimeBLensCommand(code, *this);
    // Sequence data win over a distance matrix when both are present. RaiseNeedsDataError throws,
    // so control does not run on into the next case.
    case drRelTimeLS:
        if (seq)
            return Launchers().ProcessSeqTreeCommand(code, *this);
        if (HasDistanceData())
            return Launchers().ProcessDistTreeCommand(code, *this);
        RaiseNeedsDataError("Sequence");
    case drSeqTreeOnSeq:
        needs(seq, "Sequence");
        return Launchers().ProcessSeqTreeCommand(code, *this);
    case drDistanceOnSeq:
        needs(seq, "Sequence");
        return Launchers().ProcessDistanceCommand(code, *this);
    case drDistanceOnCoding:
        needs(IsCodingData(), "Coding");
        return Launchers().ProcessDistanceCommand(code, *this);
    case drGroupMean:
        if (seq)
            Launchers().ProcessDistanceCommand(code, *this);
        else if (HasDistanceData())
            DistanceDisplay().ShowGroupMeans(GroupMeanKind(ProcessTypes[1]));
        return;
    case drOverallMean:
        if (seq)
            Launchers().ProcessDistanceCommand(code, *this);
        else if (HasDistanceData())
            ZelkUI().MessageDlg(
                "",
                "The overall average is " +
                    FixedWithPrecision(ActiveDistanceData().GetMeanDistance(), 14, 10),
                mtInformation, mbOK, 0);
        return;
    case drDisparityOnSeq:
        needs(seq, "Sequence");
        return Launchers().ProcessDisparityIndexCommand(code, *this);
    case drMCLOnNuc:
        needs(IsNucleotideData(), "Nucleotide");
        return Launchers().ProcessMCLCommands(code, *this);
    case drCodonSelection:
        needs(IsCodingData(), "Coding");
        return Launchers().ProcessCodonSelectionCommand(code, "None", *this);
    case drTajimaNeutrality:
        needs(seq, "Sequence");
        return Launchers().ProcessTajimaNeutralityTestCommand(*this);
    case drTajimaClock:
        needs(seq, "Sequence");
        return Launchers().ProcessTajimaClockTestCommand(*this);
    case drQuorix:
        // Set before the launch, so the launcher already finds the flag in the pack it is given.
        IsQuorixRun = true;
        if (!seq)
            throw Exception("Quorix analysis requires sequence data.");
        return Launchers().ProcessQuorixCommand(*this);
    }
    // Reached only by a road value without a case above, since every case returns or throws.
    RaiseNoRoute();
}

// Uses the same key as PerformAnalysis but asks the catalogue for the dialog route, so the two
// codes may differ. Raises an exception when there is no such route.
TDistTreeDlgOption TProcessPack::DistTreeDlgOption() const {
    const TAnalysisRoute* route = TAnalysisCatalogue::DialogRoute(RouteKey());
    if (route == nullptr)
        RaiseNoRoute();
    return route->DialogCode;
}

bool TProcessPack::ShowOptionsDialog() {
    // Comes first so that a request without a dialog route raises before the progress and analysis
    // objects exist.
    const TDistTreeDlgOption option = DistTreeDlgOption();
    // The reporter outlives the analysis, which only links it.
    TRuntimeProgress progress;
    TAnalysisInfo info;
    info.MyProcessPack = this;
    info.SetProgress(&progress);
    progress.SetAnalysisInfo(&info);
    const bool accepted = info.ApplyAnalysisOptions(option);
    // info is destroyed before progress, because it was declared later, so the link back to it is
    // cleared first.
    progress.SetAnalysisInfo(nullptr);
    return accepted;
}

// ---- Names and data tests ----------------------------------------------------------

void TProcessPack::DefaultResultFileName(std::string& AName) const {
    // Counts to the first ppNone, so types stored after a gap do not enter the name.
    const std::int32_t n = NumProcessTypes();
    if (n == 0) {
        AName = "ZELK_result";
        return;
    }
    std::string name;
    for (std::int32_t i = 0; i < n; ++i) {
        std::string token;
        ProcessTypeToken(ProcessTypes[static_cast<std::size_t>(i)], token);
        // Tokens "A" and "B" with the data kind "K" give "A_B_K". A type without a token adds just
        // an underscore, as token starts empty in each pass.
        name += token + "_";
    }
    std::string kind;
    zelk::DataKindName(MainWindowState(), kind);
    AName = name + kind;
}

std::string TProcessPack::DefaultResultFileName() const {
    std::string name;
    DefaultResultFileName(name);
    return name;
}

void TProcessPack::RaiseNeedsDataError(const std::string& AKind) {
    throw Exception("ZELK needs " + AKind + " data to perform this analysis");
}

bool TProcessPack::HasSequenceData() {
    return MainWindowState().HasSequenceData();
}

bool TProcessPack::HasDistanceData() {
    return MainWindowState().HasDistanceData();
}

bool TProcessPack::IsNucleotideData() {
    const IMainWindowState& state = MainWindowState();
    return state.HasSequenceData() && state.IsNucleotideData();
}

bool TProcessPack::IsCodingData() {
    const IMainWindowState& state = MainWindowState();
    return state.HasSequenceData() && state.IsNucleotideData() && state.IsCodingData();
}

bool TProcessPack::IsAminoAcidData() {
    const IMainWindowState& state = MainWindowState();
    // Coding data count as amino acid data too, so a caller that must tell them apart has to ask
    // IsCodingData first.
    return (state.HasSequenceData() && state.IsAminoAcidData()) || IsCodingData();
}

void TProcessPack::Assign(const TProcessPack& ASource) {
    NumEntries = ASource.NumEntries;
    Settings = ASource.Settings;
    CalibrationFile = ASource.CalibrationFile;
    ProcessTypes = ASource.ProcessTypes;
    ProcessImageIndex = ASource.ProcessImageIndex;
    ProcessParentImageIndex = ASource.ProcessParentImageIndex;
    CommonName = ASource.CommonName;
    ContainsCodingNuc = ASource.ContainsCodingNuc;
    MyVoxSelection = ASource.MyVoxSelection;
}

std::string TProcessPack::DataTypeName(dataTypeEnum AType) {
    switch (AType) {
    case dtNucleotide:
        return "nucleotide";
    case dtCodingNucleotide:
        return "coding";
    case dtProtein:
        return "protein";
    case dtDistance:
        return "distances";
    }
    return {};
}

// The order matters: coding data also pass the amino acid and nucleotide tests, so a later place
// in the list would give them the wrong name. Distances come last, and the text is empty when no
// data are active.
std::string TProcessPack::DataKindName() {
    if (IsCodingData())
        return DataTypeName(dtCodingNucleotide);
    if (IsAminoAcidData())
        return DataTypeName(dtProtein);
    if (IsNucleotideData())
        return DataTypeName(dtNucleotide);
    if (HasDistanceData())
        return DataTypeName(dtDistance);
    return {};
}

// Some analyses need a tree file whatever the settings say; for the others either of two settings
// can ask for one. Raises an exception, through DistTreeDlgOption, when the request has no dialog
// route.
bool TProcessPack::NeedsUserTreeFile() const {
    switch (DistTreeDlgOption()) {
    case dtdoMLInferAncSeq:
    case dtdoMLComputeUserTreeBLens:
    case dtdoMLClockTest:
    case dtdoMPComputeUserTreeBLens:
    case dtdoMPInferAncSeq:
    case dtdoOLSComputeUserTreeBLens:
    case dtdoOLSInteriorBranchTest:
    case dtdoQuorix:
        return true;
    default:
        break;
    }
    return SettingValue("Tree to Use") == "Use tree from file" ||
           SettingValue("Initial Tree for ML") == "Use tree from file";
}

// ---- Settings ----------------------------------------------------------------------

std::int32_t TProcessPack::FindSetting(const std::string& AName) const {
    for (std::size_t i = 0; i < Settings.size(); ++i) {
        const std::string& line = Settings[i];
        const std::size_t eq = line.find('=');
        // When the line has no '=', eq is npos and the whole line is taken as the name. The
        // comparison is exact, including case and spaces, and the first match wins.
        if (std::string_view(line).substr(0, eq) == AName)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Replaces an existing line in place, so the order of the settings, which KeyValueLines writes
// out, stays the same. A new name goes to the end.
void TProcessPack::SetSetting(const std::string& AName, const std::string& AValue) {
    const std::int32_t i = FindSetting(AName);
    if (i < 0)
        Settings.push_back(AName + "=" + AValue);
    else
        Settings[static_cast<std::size_t>(i)] = AName + "=" + AValue;
}

void TProcessPack::AddSetting(const std::string& ALine) {
    // Splits at the first '=', so a value may contain more of them: "a=b=c" sets a to "b=c". A
    // line without one is stored as a name with an empty value.
    const std::size_t eq = ALine.find('=');
    if (eq == std::string::npos)
        SetSetting(ALine, {});
    else
        SetSetting(ALine.substr(0, eq), ALine.substr(eq + 1));
}

bool TProcessPack::HasSetting(const std::string& AName) const {
    return FindSetting(AName) >= 0;
}

// Returns an empty text both for a missing setting and for one with an empty value; HasSetting
// tells the two apart.
std::string TProcessPack::SettingValue(const std::string& AName) const {
    const std::int32_t i = FindSetting(AName);
    if (i < 0)
        return {};
    const std::string& line = Settings[static_cast<std::size_t>(i)];
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TProcessPack::CalibrationFileSetting() const {
    return SettingValue("Calibrations File (optional)");
}

// The returned function holds a pointer to this pack and reads the settings when called, so it
// must not outlive the pack. It answers nullopt for a missing name, which its user can tell from
// an empty value.
TOptionValueLookup TProcessPack::SettingLookup() const {
    return [this](const std::string& AName) -> std::optional<std::string> {
        if (!HasSetting(AName))
            return std::nullopt;
        return SettingValue(AName);
    };
}

TClockLevel TProcessPack::ClockLevel() const {
    return static_cast<TClockLevel>(ClockStringencyLevelOf(SettingLookup()));
}

std::int32_t TProcessPack::ClockLevelNumber() const {
    return ClockLevelNumberOf(SettingLookup());
}

TClockType TProcessPack::ClockType() const {
    return ClockTypeOf(SettingLookup());
}

bool TProcessPack::MergeRates() const {
    return MergeClockRatesOf(SettingLookup());
}

std::int32_t TProcessPack::NumBootstrapReps() const {
    const std::string value = SettingValue("No. of Bootstrap Replications");
    // Counts as zero replications instead of failing as a number.
    if (value == "Not Applicable")
        return 0;
    std::int32_t reps = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), reps);
    // The first test catches text that does not start with a number and values too large for 32
    // bits, the second catches anything left over. "500" is accepted, while "500 " and an empty or
    // missing setting raise the exception.
    if (r.ec != std::errc() || r.ptr != value.data() + value.size())
        throw Exception("\"" + value + "\" is an invalid integer");
    return reps;
}

// The named levels rise by 0.5 from 2.5 for "Very Strong" to 4.5 for "Very Weak", and "None" gives
// the largest signed 32-bit value. A missing setting or any other text gives -1, which callers
// must be ready for.
long double TProcessPack::BranchSwapFilter() const {
    const std::string value = SettingValue("Branch Swap Filter");
    if (value == "None")
        return 2147483647.0L;
    if (value == "Very Strong")
        return 2.5L;
    if (value == "Strong")
        return 3.0L;
    if (value == "Moderate")
        return 3.5L;
    if (value == "Weak")
        return 4.0L;
    if (value == "Very Weak")
        return 4.5L;
    return -1.0L;
}

// ---- Writers -----------------------------------------------------------------------

std::vector<std::string> TProcessPack::KeyValueLines() const {
    // The data type comes from the main window at the time of writing, while the coding flag below
    // comes from the pack.
    const TSnTokenCode dataType = MainWindowState().DataType();
    std::vector<std::string> lines{"[ ZELKinfo ]", "ver=0", "[ DataSettings ]",
                                   "datatype=" + EnumToName(dataType)};
    if (dataType == snNucleotide)
        lines.push_back(std::string("containsCodingNuc=") + (ContainsCodingNuc ? "True" : "False"));
    lines.insert(lines.end(), {"missingBaseSymbol=?", "identicalBaseSymbol=.", "gapSymbol=-",
                               "[ ProcessTypes ]"});
    const std::int32_t n = NumProcessTypes();
    for (std::int32_t i = 0; i < n; ++i)
        lines.push_back(EnumToName(ProcessTypes[static_cast<std::size_t>(i)]) + "=true");
    lines.push_back("[ AnalysisSettings ]");
    for (const std::string& line : Settings) {
        const std::size_t eq = line.find('=');
        const std::string name = line.substr(0, eq);
        // The trimmed name serves only for the test; the line is written with its original
        // spacing. The view points into name, so name has to stay a local variable and not a
        // temporary.
        const std::string_view trimmed = TrimmedView(name);
        if (trimmed.empty() || trimmed == "Alignment Info")
            continue;
        // A setting without '=' is written with one added, so each line of this section has the
        // form "name=value".
        lines.push_back(name + "=" + (eq == std::string::npos ? "" : line.substr(eq + 1)));
    }
    return lines;
}

bool TProcessPack::SaveKeyValueFile(const std::string& AFileName) const {
    // Binary mode keeps the line ends as plain '\n' on each platform. An existing file is emptied
    // on opening, so a later failure does not bring its old content back.
    std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    for (const std::string& line : KeyValueLines())
        out << line << '\n';
    // Closing flushes the buffered text, so a write error that shows up only then still makes the
    // result false.
    out.close();
    return static_cast<bool>(out);
}

std::vector<std::string> TProcessPack::GetDebugStrings(const std::string& AName,
                                                       const std::string& AComment) const {
    std::vector<std::string> lines{"TProcessPack=" + AName};
    if (!AComment.empty())
        lines.push_back("Comment=" + AComment);
    // Lists the added entries by count, so a ppNone among them shows up here although
    // NumProcessTypes would stop at it.
    const std::span<const TProcessType> entries = Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        lines.push_back("ProcessType[" + std::to_string(i) + "]=" + EnumToName(entries[i]));
    lines.push_back("ProcessImageIndex=" + std::to_string(ProcessImageIndex));
    lines.push_back("ProcessParentImageIndex=" + std::to_string(ProcessParentImageIndex));
    lines.push_back("CommonName=" + CommonName);
    return lines;
}

// ---- CRC-32 and hexadecimal text ---------------------------------------------------

namespace {
std::string HexDigits(std::uint32_t AValue, int ADigits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(ADigits), '0');
    // Fills from the right, four bits at a time: 0x1F with four digits gives F, then 1, then two
    // zeros, so "001F". Bits beyond the requested digits are dropped.
    for (int i = ADigits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[AValue & 0xFu];
        AValue >>= 4;
    }
    return text;
}
} // namespace

// Both go through the system's one CRC-32 step (UpdateCrc32).
std::uint32_t Crc32Update(std::uint32_t ACrc, std::uint8_t AByte) {
    // Applies neither the starting value nor the final inversion that Crc32 uses. A caller going
    // byte by byte must supply both to get the same checksum.
    UpdateCrc32(&AByte, 1, ACrc);
    return ACrc;
}

std::uint32_t Crc32(std::span<const std::uint8_t> ABytes) {
    // For an empty block the loop does not run, and the starting value is cancelled by the final
    // XOR, so the result is 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    // UpdateCrc32 takes a 32-bit length: a larger block goes in pieces.
    constexpr std::size_t MaxStep = 0xFFFFFFFFu;
    while (!ABytes.empty()) {
        const std::size_t n = std::min(ABytes.size(), MaxStep);
        UpdateCrc32(ABytes.data(), static_cast<std::uint32_t>(n), crc);
        // Moves past the bytes just handled, while crc carries over to the next piece, so the
        // split does not show in the result.
        ABytes = ABytes.subspan(n);
    }
    return crc ^ 0xFFFFFFFFu;
}

// The width is fixed, with leading zeros: 255 gives "00FF".
std::string WordToHex(std::uint16_t AValue) {
    return HexDigits(AValue, 4);
}

// Gives eight digits, so 255 becomes "000000FF".
std::string LongWordToHex(std::uint32_t AValue) {
    return HexDigits(AValue, 8);
}

} // namespace zelk
