// Small sequence lists for the driver tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MD_Sequences.h"

namespace zelk::test {

// A list of (name, nucleotide data) sequences.
inline TSequenceList ListOf(const std::vector<std::pair<std::string, std::string>>& seqs) {
    TSequenceList list;
    for (const auto& [name, data] : seqs) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = name;
        seq->NucSeq = data;
        list.Add(std::move(seq));
    }
    return list;
}

inline std::string Ungapped(std::string s) {
    std::erase(s, '-');
    return s;
}

} // namespace zelk::test
