// The genetic-code choice: the names and 64-letter tables of the code-table
// file, the selected index and the ticked item. The look-up works without a
// window; ShowModal lets the installed window factory ask the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ZelkUI.h"

namespace zelk {

class TSelectGeneticCodeDlg {
public:
    // Fills the names and tables from the code-table file and selects item 0.
    TSelectGeneticCodeDlg();

    // The table and the name at the selected index.
    std::string CodeTable() const;
    std::string CodeTableName() const;
    // Selects the item whose name equals name after both are trimmed and have
    // their blanks replaced by "_", letter case ignored, and ticks it alone.
    // Raises "Code Table : <name> was not found." when none matches.
    void SetCodeTableName(const std::string& name);
    // All names.
    std::vector<std::string> CodeTableNames() const { return FNames; }

    // The selected index (the spin edit's value) and the ticks.
    std::int32_t CodeSelection() const { return FCodeSel; }
    // Selects index (0 .. count - 1) and ticks it alone; other values are ignored.
    void SetCodeSelection(std::int32_t index);
    bool Checked(std::int32_t index) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(FNames.size()); }
    const std::vector<std::string>& Codes() const { return FCodes; }
    const std::string& BaseOrder() const { return FBaseOrder; }
    const std::string& Caption() const { return FCaption; }

    // Asks the user through the installed window factory; the choice is kept
    // on OK.
    TModalResult ShowModal();

private:
    std::vector<std::string> FNames;
    std::vector<std::string> FCodes;
    std::vector<bool> FChecked;
    std::int32_t FCodeSel = 1;
    std::string FBaseOrder = "UCAG";
    std::string FCaption;
};

} // namespace zelk
