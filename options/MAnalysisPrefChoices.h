// Reading the chosen options out of the analysis-preferences dialog's rows:
// the OK button's hand-over into the distance and tree option packs (with the
// tree-file check), the name=value lines the packs are built from, and the
// single choices the analysis information asks for. The dialog passes its
// rows and the state of its other controls; nothing here touches a widget.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/MDistTreeDlgOption.h"
#include "core/ZelkConsts.h"
#include "options/MAnalysisSettings.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"

namespace zelk {

// For every row in grid order: its name, "=" and its value text ("Not
// Applicable" for a row that does not apply).
std::vector<std::string> BuildNameValueLines(const TAnalysisSettingList& rows);

// What a tree file named in the options is: readable, not there, there but
// no regular file (a folder, a pipe or a device), or there but not to be
// read (a folder on its path that may not be searched, a loop of links, a
// file that may not be read), with the system's reason. Only a regular file
// is opened (and closed at once), so a pipe or a device never is and nothing
// blocks.
struct TTreeFileState {
    enum TKind { Readable, Missing, NotRegular, Unreadable };
    TKind Kind = Readable;
    std::string Reason; // of an unreadable file
};
TTreeFileState TreeFileStateOf(const std::string& file);

// Why the named file cannot be the tree file of a user tree, or nothing: "The
// tree file you specified does not exist.", "... is not a regular file." or
// "... cannot be read (the system's reason)." (TreeFileStateOf).
std::string UserTreeFileProblem(const std::string& file);

// The OK button: rebuilds the name=value lines, fills both packs from them
// (the distance pack first) and checks the tree file when a user tree is to
// be read from a file. Answers whether the dialog may close with OK; when it
// may not, the reason ("You need to specify a Tree file." or the
// UserTreeFileProblem) has been shown and the dialog stays open.
bool AcceptChosenOptions(TDistTreeDlgOption option, const TAnalysisSettingList& rows, bool isCoding,
                         std::vector<std::string>& nameValueLines, TDistPack& distPack,
                         TTreePack& treePack);

// The clock choices of name=value options, read by row name: the lookup
// answers the value of a name, or none when the name is absent. The
// analysis request and the preferences dialog read them alike.
using TOptionValueLookup = std::function<std::optional<std::string>(const std::string&)>;
// "Clock Stringency", else "Clock Stringency Type": 0 all clocks (no merging),
// 1, 2, 3 merging on 1, 2, 3 standard errors; 4 (the TClockLevel clUnknown)
// for any other text or neither name.
std::int32_t ClockStringencyLevelOf(const TOptionValueLookup& AValue);
// "Clock Type", else "Clock Stringency", else "Clock Stringency Type": 0 for
// "Global clocks" or all clocks, 1 to 3 as above; -1 for any other text or
// none of the names.
std::int32_t ClockLevelNumberOf(const TOptionValueLookup& AValue);
// "Clock Type": "Global clocks" ctGlobal, an empty value ctLocal, any other
// value or no such name ctUnknown.
TClockType ClockTypeOf(const TOptionValueLookup& AValue);
// "Clock Stringency" is present and not all clocks.
bool MergeClockRatesOf(const TOptionValueLookup& AValue);

// The codon-position check boxes of the dialog.
struct TCodonPositionChoice {
    bool First = false;
    bool Second = false;
    bool Third = false;
    bool NonCoding = false;
};

// Single choices read from the current rows by their names.
class TChosenOptions {
public:
    explicit TChosenOptions(const TAnalysisSettingList& rows) : FRows(rows) {}

    bool IsCompleteDeletion() const;
    bool IsPartialDeletion() const;
    bool IsPairwiseDeletion() const;
    // -1 unless partial deletion, or when the cut-off is not an integer.
    std::int32_t SiteCoverageCutoff() const;
    // Bit 1 first, 2 second, 4 third, 8 non-coding positions; 0 without a
    // "Select Codon Positions" row.
    std::int32_t CodonPositionSet(const TCodonPositionChoice& boxes) const;
    bool UseSelectedLabels() const;
    bool UseUnlabelledSites() const;
    // 0 when the row is missing, does not apply or holds no integer.
    std::int32_t BootstrapReplicates() const;
    std::int32_t NumberOfThreads() const;
    // 0 NJ, 1 BioNJ, 3 maximum parsimony, 4 anything else.
    std::int32_t InitialTreeMethod() const;
    // 0 .. 3 by the merging of clock rates; 4 for any other text or no row.
    std::int32_t ClockStringencyLevel() const;
    bool MergeClockRates() const;
    // -1 without the row; an unknown text raises "Invalid Branch length
    // filter selected".
    long double BranchSwapFilter() const;
    bool UseRecoding() const;
    std::string RecodeSchemeName() const;
    // Two blanks and the report line of every applicable row, the name column
    // being the widest indented display name + 10 characters wide.
    std::vector<std::string> ChosenOptionsSummary() const;

    // ---- Further readings of the dialog ----
    // By "Clock Type": 0 "Global clocks", 1 an empty value, 2 any other value
    // or no such row (the ordinals of TClockType).
    std::int32_t ClockTypeCode() const;
    // ClockStringencyLevel that reads "Clock Type" first (ClockLevelNumberOf).
    std::int32_t ClockLevelNumber() const;
    // A phylogeny test or a variance method is chosen: "Test of Phylogeny" or
    // "Variance Estimation Method" holds a value other than "None" (a row
    // that does not apply chooses nothing).
    bool HasTestOrVariance() const;
    // "Variance Estimation Method" is "Analytical method".
    bool IsAnalyticalVariance() const;
    // The "No. of Bootstrap Replications" text as an integer; raises
    // "\"<text>\" is an invalid integer" for a text that is none (also
    // "Not Applicable", or no such row).
    std::int32_t BootstrapRowValue() const;
    // A random seed from 0 to 9999 (drawn from RandomSeedSource).
    static std::int32_t RandomSeed();

private:
    const TAnalysisSetting* Find(const std::string& name) const;
    // The rows' value texts by name, for the shared clock readings.
    TOptionValueLookup Lookup() const;
    // The row's value text; empty without the row.
    std::string Value(const std::string& name) const;
    bool Has(const std::string& name) const { return Find(name) != nullptr; }

    const TAnalysisSettingList& FRows;
};

} // namespace zelk
