// A data subset as a value: the rows of the chosen taxa over the chosen sites,
// copied out of the active sequence data set (TD_InputSeqData::TakeSubset).
// It owns its text, so a worker thread can use it while the active data
// change or are closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

struct TSeqSubset {
    // One row per taxon, in the order the taxa were asked for; each row holds
    // NoOfSubsetSites characters (codon indexes in codon mode).
    std::vector<std::string> Seqs;
    std::int32_t NoOfSeqs = 0;
    std::int32_t NoOfSubsetSites = 0;
    // The 1-based sites taken (three per codon in codon mode).
    std::vector<std::int32_t> IncludedSites;
};

} // namespace zelk
