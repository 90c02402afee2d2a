// What the sequence statistics read of the explorer and the main window,
// taken as values: the highlighted sites, the output wanted and the data's
// file name and title for the heading lines.
#pragma once

#include <string>
#include <vector>

#include "core/ZelkConsts.h"

namespace zelk {

enum TSeqStatsOutput {
    soText,     // the report's text lines
    soCsvRows,  // the table's comma-separated rows
    soWorkbook, // the table written to the file name (as comma-separated text)
};

struct TSeqStatsOptions {
    TSiteAttrType HighlightedAttr = zlkNone; // zlkNone: no highlighting
    bool HighlightedSitesOnly = false;       // count only sites with HighlightedAttr
    std::string HighlightedSitesText;        // describes the highlighted sites
    TSeqStatsOutput Output = soText;
    std::string DataFileName; // shown without its folder
    std::string DataTitle;
};

} // namespace zelk

namespace zelk {

// Writes the lines, one line each, to the file through a new file renamed into
// place. An empty file name raises "No file name was given for the file to write.".
void SaveLinesToFile(const std::string& fileName, const std::vector<std::string>& rows);

} // namespace zelk
