/*
 * Reads the rows of the preferences dialog by exact name and turns their value texts into flags,
 * codes and numbers. AcceptChosenOptions is the path that writes: it makes the name=value lines,
 * feeds them to the distance pack and then the tree pack, and checks a user tree's file last.
 * TChosenOptions holds a reference to the row list and searches it again on each call, so its
 * answers follow later edits and the list must outlive it. The clock rules work on a lookup
 * callback, which lets the class and other holders of name=value options share them.
 */
#include "options/MAnalysisPrefChoices.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// The whole (trimmed) text as a decimal integer.
bool ToInt(const std::string& text, std::int32_t& value) {
    // The parser takes no leading blanks, hence the trim, and stops at the first foreign
    // character, hence the test for the end: "95%" parses as 95 but is refused. The output may
    // have been written by then, so callers must not use it after a false answer.
    const std::string t = Trim(text);
    const char* const end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, value);
    return !t.empty() && ec == std::errc() && ptr == end;
}

const char* const DeletionRow = "Gaps/Missing Data Treatment";
const char* const UseTreeFromFile = "Use tree from file";

// The clock stringency texts, by level.
const char* const ClockStringencies[] = {"All clocks (do not merge clock rates)",
                                         "Many clocks (merge clock rates on 1 StdError)",
                                         "Few clocks (merge clock rates on 2 StdErrors)",
                                         "Fewer clocks (merge clock rates on 3 StdErrors)"};

// The value of the first of the names that is present.
std::optional<std::string> FirstPresent(const TOptionValueLookup& AValue,
                                        std::initializer_list<const char*> ANames) {
    // The order of the names is their priority. A name that is present with an empty text still
    // ends the search.
    for (const char* name : ANames)
        if (std::optional<std::string> value = AValue(name))
            return value;
    return std::nullopt;
}

// 0 to 3 for the stringency texts; -1 for any other.
std::int32_t StringencyIndex(const std::string& AText) {
    // The index in the array is the level, so the order of the texts matters: "Few clocks (merge
    // clock rates on 2 StdErrors)" gives 2. The match is exact, and the bound 4 is the length of
    // the array.
    for (std::int32_t i = 0; i < 4; ++i)
        if (AText == ClockStringencies[i])
            return i;
    return -1;
}

} // namespace

// Maps the -1 of StringencyIndex to clUnknown. "Global clocks", for example, is no stringency text
// and so gives clUnknown here, while ClockLevelNumberOf answers 0 for it.
std::int32_t ClockStringencyLevelOf(const TOptionValueLookup& AValue) {
    const auto value = FirstPresent(AValue, {"Clock Stringency", "Clock Stringency Type"});
    const std::int32_t level = value ? StringencyIndex(*value) : -1;
    return level < 0 ? static_cast<std::int32_t>(clUnknown) : level;
}

std::int32_t ClockLevelNumberOf(const TOptionValueLookup& AValue) {
    const auto value =
        FirstPresent(AValue, {"Clock Type", "Clock Stringency", "Clock Stringency Type"});
    // No name present and an unrecognised text both end as -1, so a caller cannot tell them apart.
    if (!value)
        return -1;
    return *value == "Global clocks" ? 0 : StringencyIndex(*value);
}

TClockType ClockTypeOf(const TOptionValueLookup& AValue) {
    const auto value = AValue("Clock Type");
    if (!value)
        return ctUnknown;
    if (*value == "Global clocks")
        return ctGlobal;
    return value->empty() ? ctLocal : ctUnknown;
}

bool MergeClockRatesOf(const TOptionValueLookup& AValue) {
    const auto value = AValue("Clock Stringency");
    return value && *value != ClockStringencies[0];
}

std::vector<std::string> BuildNameValueLines(const TAnalysisSettingList& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& row : rows)
        lines.push_back(row->GetNameValuePair());
    return lines;
}

TTreeFileState TreeFileStateOf(const std::string& file) {
    namespace fs = std::filesystem;
    // The error-code overload keeps a bad path from throwing. Links are followed, so a link whose
    // target is gone counts as missing.
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Tested before the error code, because a missing file may set that code as well; the other
    // way round it could be reported as unreadable.
    if (status.type() == fs::file_type::not_found)
        return {TTreeFileState::Missing, {}};
    // Its state could not be had: the name is there, but cannot be followed.
    if (ec)
        return {TTreeFileState::Unreadable, ec.message()};
    if (!fs::is_regular_file(status))
        return {TTreeFileState::NotRegular, {}};
    // Non-blocking, should another kind of file take its name meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening the file is the actual test of readability for this process. Nothing is read from
    // it, and the system's reason is taken from errno before another call can change it.
    if (fd < 0)
        return {TTreeFileState::Unreadable, std::generic_category().message(errno)};
    ::close(fd);
    return {};
}

std::string UserTreeFileProblem(const std::string& file) {
    // There is no default case: a kind added to TTreeFileState without its own case would leave
    // the switch and be answered as no problem.
    switch (const TTreeFileState state = TreeFileStateOf(file); state.Kind) {
    case TTreeFileState::Missing:
        return "The tree file you specified does not exist.";
    case TTreeFileState::NotRegular:
        return "The tree file you specified is not a regular file.";
    case TTreeFileState::Unreadable:
        return "The tree file you specified cannot be read (" + state.Reason + ").";
    case TTreeFileState::Readable:
        break;
    }
    return {};
}

// The lines come first because both packs are filled from them, and the file check comes last
// because it asks the tree pack. The lines and packs therefore hold the new choices even when the
// answer is false.
bool AcceptChosenOptions(TDistTreeDlgOption option, const TAnalysisSettingList& rows, bool isCoding,
                         std::vector<std::string>& nameValueLines, TDistPack& distPack,
                         TTreePack& treePack) {
    nameValueLines = BuildNameValueLines(rows);
    distPack.SetupFromSettings(option, nameValueLines, isCoding);
    treePack.SetupFromSettings(option, nameValueLines);

    // A missing row reads as empty text, which cannot equal the "Use tree from file" choice, so
    // analyses with just one of the two tree rows need no extra test.
    const auto valueOf = [&](const char* name) {
        for (const auto& row : rows)
            if (row->Name() == name)
                return row->GetValueText();
        return std::string();
    };
    // Both conditions are needed: a user tree that comes from another source than a file passes
    // without a check of the path.
    if (treePack.HasTreeType(ttUserTree) && (valueOf("Tree to Use") == UseTreeFromFile ||
                                             valueOf("Initial Tree for ML") == UseTreeFromFile)) {
        const std::string file = Trim(treePack.TreeFile());
        if (file.empty()) {
            ZelkUI().ShowMessage("You need to specify a Tree file.");
            return false;
        }
        if (const std::string problem = UserTreeFileProblem(file); !problem.empty()) {
            ZelkUI().ShowMessage(problem);
            return false;
        }
    }
    return true;
}

// ---- TChosenOptions -------------------------------------------------------------

const TAnalysisSetting* TChosenOptions::Find(const std::string& name) const {
    // The pointer belongs to the row list, so it must not be kept past a change of that list.
    for (const auto& row : FRows)
        if (row->Name() == name)
            return row.get();
    return nullptr;
}

// A missing row and an empty value look alike here; a reading that must tell them apart asks Has
// or Find.
std::string TChosenOptions::Value(const std::string& name) const {
    const TAnalysisSetting* row = Find(name);
    return row ? row->GetValueText() : std::string();
}

bool TChosenOptions::IsCompleteDeletion() const {
    return Has(DeletionRow) && Value(DeletionRow) == "Complete deletion";
}

bool TChosenOptions::IsPartialDeletion() const {
    return Has(DeletionRow) && Value(DeletionRow) == "Partial deletion";
}

bool TChosenOptions::IsPairwiseDeletion() const {
    return Has(DeletionRow) && Value(DeletionRow) == "Pairwise deletion";
}

// The cut-off row is read only under partial deletion. A failed parse can leave a number behind,
// so the failure path returns the literal -1 and not the variable.
std::int32_t TChosenOptions::SiteCoverageCutoff() const {
    std::int32_t cutoff = -1;
    if (!IsPartialDeletion() || !ToInt(Value("Site Coverage Cutoff (%)"), cutoff))
        return -1;
    return cutoff;
}

std::int32_t TChosenOptions::CodonPositionSet(const TCodonPositionChoice& boxes) const {
    if (!Has("Select Codon Positions"))
        return 0;
    // First and third ticked, for example, give 1 | 4 = 5.
    return (boxes.First ? 1 : 0) | (boxes.Second ? 2 : 0) | (boxes.Third ? 4 : 0) |
           (boxes.NonCoding ? 8 : 0);
}

// With "All Sites" chosen, both this and UseUnlabelledSites answer false.
bool TChosenOptions::UseSelectedLabels() const {
    return Has("Labels to Include") && Value("Labelled Sites") == "Sites with Selected Labels";
}

bool TChosenOptions::UseUnlabelledSites() const {
    return Has("Labels to Include") && Value("Labelled Sites") == "Unlabelled Sites";
}

std::int32_t TChosenOptions::BootstrapReplicates() const {
    const TAnalysisSetting* row = Find("No. of Bootstrap Replications");
    std::int32_t reps = 0;
    if (!row || !row->IsApplicable() || !ToInt(row->GetValueText(), reps))
        return 0;
    return reps;
}

// A text that is not an integer falls back to one thread. No range is applied here; the limits
// belong to the row.
std::int32_t TChosenOptions::NumberOfThreads() const {
    const std::string value = Value("Number of Threads");
    std::int32_t threads = 1;
    if (value.empty() || value == NotApplicableText ||
        value == "Multithreading restricted to single ML analysis" || !ToInt(value, threads))
        return 1;
    return threads;
}

// The texts must match the choices of the "Initial Tree for ML" row letter by letter. The default
// NJ/BioNJ choice, a tree file and a missing row all end as 4, and 2 is not used.
std::int32_t TChosenOptions::InitialTreeMethod() const {
    const std::string value = Trim(Value("Initial Tree for ML"));
    if (value == "Make initial tree automatically (Neighbor Joining)")
        return 0;
    if (value == "Make initial tree automatically (BioNJ)")
        return 1;
    if (value == "Make initial tree automatically (Maximum Parsimony)")
        return 3;
    return 4;
}

TOptionValueLookup TChosenOptions::Lookup() const {
    // The lambda keeps this object's address, so it must not outlive it. An empty optional for a
    // missing row keeps it distinct from an empty value, which ClockTypeOf answers differently.
    return [this](const std::string& AName) -> std::optional<std::string> {
        if (const TAnalysisSetting* row = Find(AName))
            return row->GetValueText();
        return std::nullopt;
    };
}

std::int32_t TChosenOptions::ClockStringencyLevel() const {
    return ClockStringencyLevelOf(Lookup());
}

bool TChosenOptions::MergeClockRates() const {
    return MergeClockRatesOf(Lookup());
}

long double TChosenOptions::BranchSwapFilter() const {
    if (!Has("Branch Swap Filter"))
        return -1.0L;
    const std::string value = Value("Branch Swap Filter");
    // The numbers rise by 0.5 as the filter weakens, and "None" gives the largest 32-bit signed
    // integer. Texts outside the table, "Not Applicable" included, reach the exception.
    static const std::pair<const char*, long double> filters[] = {
        {"None", 2147483647.0L}, {"Very Strong", 2.5L}, {"Strong", 3.0L},
        {"Moderate", 3.5L},      {"Weak", 4.0L},        {"Very Weak", 4.5L}};
    for (const auto& [text, filter] : filters)
        if (value == text)
            return filter;
    throw Exception("Invalid Branch length filter selected");
}

bool TChosenOptions::UseRecoding() const {
    const std::string value = Value("Recode Bases");
    // The Has test matters: a missing row reads as empty text, which is neither "None" nor "Not
    // Applicable" and would count as recoding.
    return Has("Recode Bases") && value != "None" && value != NotApplicableText;
}

std::string TChosenOptions::RecodeSchemeName() const {
    return UseRecoding() ? Value("Recode Bases") : std::string();
}

// The column width is taken over all rows, including those left out of the summary. A widest name
// of 30 characters gives a column of 40.
std::vector<std::string> TChosenOptions::ChosenOptionsSummary() const {
    std::size_t widest = 0;
    for (const auto& row : FRows)
        widest = std::max(widest, row->GetIndentedDisplayName().size());
    const auto width = static_cast<std::int32_t>(widest) + 10;
    std::vector<std::string> lines;
    for (const auto& row : FRows)
        if (row->IsApplicable())
            lines.push_back("  " + row->GetReportLine(width));
    return lines;
}

// ---- Further readings ---------------------------------------------------------------

std::int32_t TChosenOptions::ClockTypeCode() const {
    // Passes on the ordinal of the enumeration, so reordering TClockType would change the codes.
    return static_cast<std::int32_t>(ClockTypeOf(Lookup()));
}

std::int32_t TChosenOptions::ClockLevelNumber() const {
    return ClockLevelNumberOf(Lookup());
}

bool TChosenOptions::HasTestOrVariance() const {
    const auto chosen = [this](const char* AName) {
        const TAnalysisSetting* row = Find(AName);
        return row && row->IsApplicable() && row->GetValueText() != "None" &&
               row->GetValueText() != NotApplicableText;
    };
    return chosen("Test of Phylogeny") || chosen("Variance Estimation Method");
}

bool TChosenOptions::IsAnalyticalVariance() const {
    return Has("Variance Estimation Method") &&
           Value("Variance Estimation Method") == "Analytical method";
}

// Raises where BootstrapReplicates would answer 0. The message quotes the text untrimmed, and a
// missing row shows as an empty pair of quotes.
std::int32_t TChosenOptions::BootstrapRowValue() const {
    const std::string text = Value("No. of Bootstrap Replications");
    std::int32_t reps = 0;
    if (!ToInt(text, reps))
        throw Exception("\"" + text + "\" is an invalid integer");
    return reps;
}

std::int32_t TChosenOptions::RandomSeed() {
    return RandomSeedBelow(10000);
}

} // namespace zelk
