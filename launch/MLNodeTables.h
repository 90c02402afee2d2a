// The text of the node tables of clock trees and timetrees, made from the
// values a likelihood run leaves (likelihood/MLNodeTable.h): one line per
// node, columns of fixed width separated by tabs, numbers locale-free.
#pragma once

#include <string>
#include <vector>

#include "likelihood/MLNodeTable.h"
#include "likelihood/MLRunValues.h"

namespace zelk {

// One header line, then the tips and the internal nodes in index order, the
// columns of the table's kind. nodeLabels (or null) names the internal nodes
// N, N+1, ...; an empty or missing label reads "-". Raises an Exception for
// fewer names than tips (lines as they were) and for a value shown that is
// not a number (the lines so far kept; the clock tree's height errors read
// NAN).
void MakeNodeTableLines(std::vector<std::string>& lines, const TMLNodeTable& table,
                        const std::vector<std::string>& names,
                        const std::vector<std::string>* nodeLabels);

// The lines of a run's table with its own names and labels.
std::vector<std::string> NodeTableLines(const TMLNodeTableResult& table);

} // namespace zelk
