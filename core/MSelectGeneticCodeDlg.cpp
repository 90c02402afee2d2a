/*
 * Keeps a list of genetic code tables and the one selected, set by name, by index or in a modal
 * window run by the installed factory. Names, tables and ticks are parallel vectors sized in the
 * constructor, so one index serves all three. A look-up by name ends in SetCodeSelection, which
 * moves the index and the tick together.
 */
#include "core/MSelectGeneticCodeDlg.h"

#include <algorithm>

#include "core/CodeTables.h"
#include "core/MDataWindows.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

// Trimmed, blanks as "_", lower case in the user's locale.
std::string Comparable(const std::string& s) {
    // Trimming comes before the replacement; otherwise the outer blanks of " Standard " would
    // become "_" and it would no longer match "standard".
    std::string r = LowerCase(TrimmedView(s), crLocale);
    std::replace(r.begin(), r.end(), ' ', '_');
    return r;
}

} // namespace

TSelectGeneticCodeDlg::TSelectGeneticCodeDlg() {
    const int n = GetCodeTableCount();
    for (int i = 0; i < n; ++i) {
        FNames.push_back(GetCodeTableName(i));
        FCodes.push_back(GetCodeTable(i));
    }
    FChecked.assign(FNames.size(), false);
    FCodeSel = 0;
    FCaption = ZelkShortVersion() + ": Select Genetic Code";
}

std::string TSelectGeneticCodeDlg::CodeTable() const {
    // With an empty table list even index 0 fails this test, and the result is an empty string.
    return FCodeSel >= 0 && FCodeSel < Count() ? FCodes[static_cast<std::size_t>(FCodeSel)]
                                               : std::string();
}

std::string TSelectGeneticCodeDlg::CodeTableName() const {
    return FCodeSel >= 0 && FCodeSel < Count() ? FNames[static_cast<std::size_t>(FCodeSel)]
                                               : std::string();
}

void TSelectGeneticCodeDlg::SetCodeTableName(const std::string& name) {
    const std::string wanted = Comparable(name);
    for (std::int32_t i = 0; i < Count(); ++i)
        if (Comparable(FNames[static_cast<std::size_t>(i)]) == wanted) {
            SetCodeSelection(i);
            return;
        }
    throw Exception("Code Table : " + name + " was not found.");
}

void TSelectGeneticCodeDlg::SetCodeSelection(std::int32_t index) {
    if (index < 0 || index >= Count())
        return;
    FCodeSel = index;
    std::fill(FChecked.begin(), FChecked.end(), false);
    FChecked[static_cast<std::size_t>(index)] = true;
}

bool TSelectGeneticCodeDlg::Checked(std::int32_t index) const {
    return index >= 0 && index < Count() && FChecked[static_cast<std::size_t>(index)];
}

TModalResult TSelectGeneticCodeDlg::ShowModal() {
    return DataWindowFactory().ShowSelectGeneticCodeDlg(*this);
}

} // namespace zelk
