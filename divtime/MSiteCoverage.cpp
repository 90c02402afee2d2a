/*
 * Measures how much of the alignment supports each internal node of a tree. ComputeCoverage checks
 * the sizes, LoadHasData reduces whichever source is given to one row of bits per taxon, and one
 * of two counting methods writes the share into the adapter's nodes before they go back to the
 * tree. Rows of FHasData are indexed by NodeId, taxa first, and this shared table is what ties
 * loading and counting together. Progress calls can end the work early by raising.
 */
#include "divtime/MSiteCoverage.h"

#include <algorithm>
#include <bit>

#include "core/ZelkUtils_NV.h"
#include "trees/InternalPostOrder.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Must equal the number of bits in TWord, as it sets both the row length and the shifts.
constexpr std::size_t WordBits = 64;
constexpr auto ProgressInterval = std::chrono::milliseconds(500);

std::size_t Sz(std::int32_t i) {
    return static_cast<std::size_t>(i);
}

// Joins four bytes, lowest first: 05 01 00 00 gives 0x105, or 261. Site 2 reads bytes 8 to 11. The
// cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
// bits.
std::uint32_t FourByteCode(const char* buffer, std::size_t site) {
    std::uint32_t code = 0;
    for (std::size_t b = 0; b < 4; ++b)
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[site * 4 + b]))
                << (8 * b);
    return code;
}

void CheckRows(std::size_t rows, std::int32_t noOfSeqs, const char* what) {
    // Extra rows are accepted and ignored; only too few would make the loaders read past the end.
    if (rows < Sz(noOfSeqs))
        throw Exception(std::string("The site coverage needs one row of ") + what +
                        " per sequence: " + std::to_string(noOfSeqs) + " sequences, " +
                        std::to_string(rows) + " rows");
}

} // namespace

// Assumes a rooted binary tree: 5 taxa give 9 nodes, 4 of them internal.
void TSiteCoverageComputer::SetNoOfTaxa(std::int32_t n) {
    FNoOfTaxa = n;
    FNoOfNodes = 2 * n - 1;
    FNoOfInternalNodes = FNoOfNodes - n;
}

void TSiteCoverageComputer::Report(std::int32_t percent) {
    // A true return from Progress is a request to stop.
    if (Progress && Progress(percent, CoverageStatusText))
        RaiseErrorMessage(HC_User_Stopped_Computation, std::string());
}

void TSiteCoverageComputer::ReportNode(std::int32_t done) {
    const TClock::time_point now = Now();
    // Skipping most nodes keeps the callback from slowing down large trees. Stop requests are also
    // noticed only when a report gets through.
    if (now - FLastProgressTime < ProgressInterval)
        return;
    FLastProgressTime = now;
    const std::int32_t span = FNoOfTaxa - 1;
    // done counts from 0, so with 9 taxa the last of the 8 nodes gives 700 / 8 = 87, and 100 is
    // left to the final report. The 100LL makes the product 64-bit, so it cannot overflow, and a
    // single taxon avoids a division by zero.
    Report(span > 0 ? static_cast<std::int32_t>(100LL * done / span) : 0);
}

// The sites with data of every taxon, as the first bit sets of FHasData.
void TSiteCoverageComputer::LoadHasData(const TCoverageSites& sites) {
    FUsesSeqList = FUsesSiteBuffers = false;
    // Rounds up to whole words: 130 sites give (130 + 63) / 64 = 3.
    FWords = (Sz(FNoOfSites) + WordBits - 1) / WordBits;
    // Internal nodes get rows too; they start at zero and are filled by CountBySiteBitSets.
    FHasData.assign(Sz(FNoOfNodes) * FWords, 0);
    // A word of 64 sites at a time, without branches, so the loop vectorises.
    const auto setRow = [this](std::int32_t k, auto hasData) {
        TWord* row = FHasData.data() + Sz(k) * FWords;
        const std::size_t sites = Sz(FNoOfSites);
        for (std::size_t w = 0; w < FWords; ++w) {
            const std::size_t first = w * WordBits;
            // The last word may be partial: of 130 sites, word 2 holds only 2. Its upper bits stay
            // zero, so the population count never includes sites that do not exist.
            const std::size_t count = std::min(WordBits, sites - first);
            TWord word = 0;
            for (std::size_t b = 0; b < count; ++b)
                word |= static_cast<TWord>(hasData(first + b)) << b;
            row[w] = word;
        }
    };
    if (sites.SeqStrings != nullptr) {
        CheckRows(sites.SeqStrings->size(), FNoOfTaxa, "text");
        for (std::int32_t k = 0; k < FNoOfTaxa; ++k) {
            const std::string& seq = (*sites.SeqStrings)[Sz(k)];
            // A longer sequence is allowed, and only its first FNoOfSites characters are read.
            if (seq.size() < Sz(FNoOfSites))
                throw Exception("Sequence " + std::to_string(k + 1) + " has " +
                                std::to_string(seq.size()) + " sites, the analysis " +
                                std::to_string(FNoOfSites));
            setRow(k, [&seq](std::size_t s) { return seq[s] != '-' && seq[s] != '?'; });
        }
    } else if (sites.SeqList != nullptr) {
        CheckRows(sites.SeqList->size(), FNoOfTaxa, "site codes");
        FUsesSeqList = true;
        for (std::int32_t k = 0; k < FNoOfTaxa; ++k) {
            // Read as unsigned, since a code of 128 or more would be negative as a signed char and
            // pass the codon test below.
            const auto* row = reinterpret_cast<const unsigned char*>((*sites.SeqList)[Sz(k)].get());
            switch (sites.Kind) {
            case cdkNucleotide:
                setRow(k, [row](std::size_t s) { return row[s] != 4; });
                break;
            case cdkAminoAcid:
                setRow(k, [row](std::size_t s) { return row[s] != 20; });
                break;
            case cdkCodon:
                setRow(k, [row](std::size_t s) { return row[s] < 64; });
                break;
            }
        }
    } else if (sites.SiteBuffers != nullptr) {
        CheckRows(sites.SiteBuffers->size(), FNoOfTaxa, "site buffers");
        FUsesSiteBuffers = true;
        for (std::int32_t k = 0; k < FNoOfTaxa; ++k) {
            const char* row = (*sites.SiteBuffers)[Sz(k)].get();
            switch (sites.Kind) {
            case cdkNucleotide:
                // Without the cast, a stored 255 would compare as -1 where char is signed, and
                // missing data would count as present.
                setRow(k,
                       [row](std::size_t s) { return static_cast<unsigned char>(row[s]) != 255; });
                break;
            case cdkAminoAcid:
                // Here each row must hold four bytes per site, whereas the nucleotide rows hold
                // one.
                setRow(k, [row](std::size_t s) { return FourByteCode(row, s) != 0x0FFFFFFFu; });
                break;
            case cdkCodon:
                setRow(k, [row](std::size_t s) { return FourByteCode(row, s) < 64; });
                break;
            }
        }
    } else {
        throw Exception("The data coverage cannot be computed: the analysis holds no sequence "
                        "data (no sequences, data subset or site buffers)");
    }
}

void TSiteCoverageComputer::CountBySiteBitSets() {
    std::int32_t done = 0;
    // Children come before their parent, so both child rows are complete when they are combined.
    // Any other order would read rows that are still zero.
    for (TSimpleTreeNode* x : InternalPostOrder(FAdapter.Root())) {
        TWord* own = FHasData.data() + Sz(x->NodeId) * FWords;
        const TWord* left = FHasData.data() + Sz(x->Des1->NodeId) * FWords;
        const TWord* right = FHasData.data() + Sz(x->Des2->NodeId) * FWords;
        std::int64_t covered = 0;
        for (std::size_t w = 0; w < FWords; ++w) {
            // With left 0111 and right 0110, the AND has 2 bits, so 2 of 4 sites are covered
            // (0.5). The OR, 0111, is what the parent will see as this node's data.
            covered += std::popcount(left[w] & right[w]);
            own[w] = left[w] | right[w];
        }
        FCoveredSites = static_cast<std::int32_t>(covered);
        x->DataCoverage = FNoOfSites > 0 ? static_cast<double>(covered) / FNoOfSites : 0.0;
        ReportNode(done++);
    }
}

void TSiteCoverageComputer::CountByTaxonPairs() {
    // Collects the taxa below a node with an explicit stack, so a deep, unbalanced tree cannot
    // exhaust the call stack. Des2 is pushed first so that Des1 is visited first.
    const auto taxaUnder = [](TSimpleTreeNode* top, std::vector<TSimpleTreeNode*>& taxa) {
        taxa.clear();
        std::vector<TSimpleTreeNode*> stack{top};
        while (!stack.empty()) {
            TSimpleTreeNode* x = stack.back();
            stack.pop_back();
            if (x->IsOtu) {
                taxa.push_back(x);
                continue;
            }
            stack.push_back(x->Des2);
            stack.push_back(x->Des1);
        }
    };
    const auto hasData = [this](const TSimpleTreeNode* taxon, std::size_t s) {
        const TWord* row = FHasData.data() + Sz(taxon->NodeId) * FWords;
        return (row[s / WordBits] >> (s % WordBits)) & 1u;
    };
    // Relies on the node array holding the taxa at 0 to N - 1 and the internal nodes after them.
    // Order among internal nodes does not matter here, because only taxon rows are read.
    for (std::int32_t i = FNoOfTaxa; i < FNoOfNodes; ++i) {
        TSimpleTreeNode* x = FNodes[Sz(i)];
        taxaUnder(x->Des1, FLeftTaxa);
        taxaUnder(x->Des2, FRightTaxa);
        FCoveredSites = 0;
        for (std::size_t s = 0; s < Sz(FNoOfSites); ++s) {
            bool covered = false;
            // One pair is enough, so both loops end at the first hit. A site without any such pair
            // costs the full product of the two taxon counts.
            for (const TSimpleTreeNode* a : FLeftTaxa) {
                for (const TSimpleTreeNode* b : FRightTaxa)
                    if (hasData(a, s) && hasData(b, s)) {
                        covered = true;
                        break;
                    }
                if (covered)
                    break;
            }
            FCoveredSites += covered ? 1 : 0;
        }
        x->DataCoverage = FNoOfSites > 0 ? static_cast<double>(FCoveredSites) / FNoOfSites : 0.0;
        ReportNode(i - FNoOfTaxa);
    }
}

void TSiteCoverageComputer::ComputeCoverage(const TCoverageSites& sites, TTreeData& tree,
                                            TCoverageRule rule) {
    // Cleared first, so an exception anywhere below leaves IsDone false even if an earlier
    // computation had finished.
    FIsDone = false;
    // Starting the throttle now means no node is reported until the interval has passed.
    FLastProgressTime = Now();
    if (sites.NoOfSites < 0)
        throw Exception("The data coverage cannot be computed for a negative number of sites");
    if (sites.NoOfSeqs != tree.NoOfOTUs())
        throw Exception("The data coverage needs one sequence per taxon of the tree: " +
                        std::to_string(tree.NoOfOTUs()) + " taxa, " +
                        std::to_string(sites.NoOfSeqs) + " sequences");
    // The counts must be set before LoadHasData, which sizes the bit table from them.
    SetNoOfTaxa(sites.NoOfSeqs);
    FNoOfSites = sites.NoOfSites;
    FTree = &tree;
    LoadHasData(sites);
    Report(1);
    // The tree is loaded as rooted, which both counting methods need: every internal node must
    // have exactly two children to compare.
    FAdapter.SetTreeData(tree, true);
    FAdapter.GetNodes(FNodes);
    if (rule == crSiteBitSets)
        CountBySiteBitSets();
    else
        CountByTaxonPairs();
    // Everything is computed: only now is the tree rewritten.
    FAdapter.GetTreeData(tree);
    Report(100);
    FIsDone = true;
}

void TSiteCoverageComputer::ComputeCoverageOfTree(const TCoverageSites& sites, TTreeList& trees,
                                                  std::int32_t i, TCoverageRule rule) {
    ComputeCoverage(sites, trees.Items(i), rule);
}

} // namespace zelk
