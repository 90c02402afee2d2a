/*
 * Gathers the distinct bipartitions of many trees, with their summed frequencies and mean lengths,
 * and the distinct topologies as sorted lists of partition indices. Adding a tree runs
 * BuildPartitions, which leaves one bit set, hash and node per slot in the work arrays; each slot
 * is then looked up in the pool or appended, and the sorted indices decide whether the topology is
 * known. The work arrays belong to the latest BuildPartitions call, so whatever reads them must
 * run before the next one. Entry i of FPartitions, of FPoolHash and the i-th block of FW words in
 * FPool describe the same partition, so they grow and shrink together. GetTree and
 * GetConsensusTree go the other way and join clusters until the stored partitions are turned back
 * into nodes.
 */
#include "trees/MPartitionList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "core/ZelkUtils_Text.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

std::string TTopology::Dump() const {
    std::string text = "[Freq] " + FloatToStrWidth(Freq, 5, 5) + "\r\n[Value] " +
                       FloatToStrWidth(Value, 5, 5) + "\r\n[Value2] " +
                       FloatToStrWidth(Value2, 5, 5) + "\r\n[Dt] " + std::to_string(Dt) +
                       "\r\n[NoOfOTUs] " + std::to_string(NoOfOTUs) + "\r\n";
    for (std::size_t i = 0; i < PartitionIndex.size(); ++i)
        text +=
            "[Partition" + std::to_string(i) + "] " + std::to_string(PartitionIndex[i]) + "\r\n";
    return text;
}

namespace {

// The result depends on the order of the values mixed in, so index lists have to be sorted before
// they are hashed or looked up.
std::size_t Mix(std::size_t h, std::uint64_t v) {
    v *= 0x9E3779B97F4A7C15ull;
    return (h ^ static_cast<std::size_t>(v ^ (v >> 29))) * 0x100000001B3ull;
}

} // namespace

std::uint64_t TPartitionList::HashWords(TWords w) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const std::uint64_t x : w)
        h = (h ^ x ^ (x >> 31)) * 0x9E3779B97F4A7C15ull;
    // The table position is taken from the low bits of the hash, so the high half is folded into
    // them.
    return h ^ (h >> 32);
}

std::size_t TPartitionList::TIndexHash::operator()(const std::vector<std::int32_t>& v) const {
    std::size_t h = 0xCBF29CE484222325ull;
    for (const std::int32_t x : v)
        h = Mix(h, static_cast<std::uint32_t>(x));
    return h;
}

// Linear probing: the search walks from the hash's home position until it meets the partition or
// an empty entry (-1). It ends because IndexInsert keeps at least half of the table empty. The
// stored hash is compared first, so the words are read only when it matches; w must have FW words.
std::int32_t TPartitionList::FindWords(TWords w, std::uint64_t hash) const {
    if (FTable.empty())
        return -1;
    const std::size_t mask = FTable.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::int32_t i = FTable[at];
        if (i < 0)
            return -1;
        if (FPoolHash[Sz(i)] == hash &&
            std::memcmp(PoolWords(i).data(), w.data(), w.size_bytes()) == 0)
            return i;
    }
}

// Adds stored partition i to the table, doubling it to keep it at most half
// full.
void TPartitionList::IndexInsert(std::int32_t i) {
    // The table starts at 64 entries and doubles, so its size is a power of two and size - 1 works
    // as a mask. Partition 32 is the first to need more: 2 * 33 = 66 exceeds 64, and the table
    // grows to 128. The nested calls cannot grow it again, as their k is below i. Growth depends
    // on i alone, so partitions must be inserted in index order.
    if (2 * (Sz(i) + 1) > FTable.size()) {
        FTable.assign(std::max<std::size_t>(64, 2 * FTable.size()), -1);
        for (std::int32_t k = 0; k < i; ++k)
            IndexInsert(k);
    }
    const std::size_t mask = FTable.size() - 1;
    std::size_t at = FPoolHash[Sz(i)] & mask;
    while (FTable[at] >= 0)
        at = (at + 1) & mask;
    FTable[at] = i;
}

TPartitionList::TPartitionList(std::int32_t noOfOTUs, std::int32_t maxNoOfTrees)
    : FN(noOfOTUs), FMaxNoOfTrees(maxNoOfTrees), FOTUBLen(Sz(std::max(noOfOTUs, 0)), 0.0) {
    // 64-bit words per partition: 64 taxa need one, 65 need two. The work arrays are sized once
    // here and reused for every tree.
    FW = FN > 0 ? (FN + 63) / 64 : 0;
    FWorkBits.assign(Sz(Slots()) * Sz(FW), 0u);
    FWorkHash.assign(Sz(Slots()), 0u);
    FWorkNode.assign(Sz(Slots()), -1);
    FWorkIndex.assign(Sz(Slots()), -1);
}

// The taxon count, the tree limit and the work arrays stay, so the list can take trees of the same
// N again at once.
void TPartitionList::Clear() {
    FTopologies.clear();
    FPartitions.clear();
    FPool.clear();
    FPoolHash.clear();
    FTable.clear();
    FTopologyIndex.clear();
    FAddedFreq = 0.0;
}

// Copies field by field, so a field added to the class has to be added here too. FFillLock is left
// out because a lock belongs to one object, and FWalk because BuildPartitions empties it before
// use.
void TPartitionList::Assign(const TPartitionList& source) {
    if (&source == this)
        return;
    Information = source.Information;
    ValueName = source.ValueName;
    Value2Name = source.Value2Name;
    FreqName = source.FreqName;
    OTUNames = source.OTUNames;
    isRooted = source.isRooted;
    DistanceMatrix = source.DistanceMatrix;
    FN = source.FN;
    FMaxNoOfTrees = source.FMaxNoOfTrees;
    FStatsName = source.FStatsName;
    FRootSlot = source.FRootSlot;
    FW = source.FW;
    FWorkBits = source.FWorkBits;
    FWorkHash = source.FWorkHash;
    FWorkNode = source.FWorkNode;
    FRootEdgeSlot = source.FRootEdgeSlot;
    FWorkIndex = source.FWorkIndex;
    FPartitions = source.FPartitions;
    FPool = source.FPool;
    FPoolHash = source.FPoolHash;
    FTable = source.FTable;
    FTopologies = source.FTopologies;
    FOTUBLen = source.FOTUBLen;
    FTopologyIndex = source.FTopologyIndex;
    FAddedFreq = source.FAddedFreq;
}

void TPartitionList::RebuildPartitionIndex() {
    FTable.clear();
    for (std::int32_t k = 0; k < NoOfPartitions(); ++k)
        IndexInsert(k);
}

void TPartitionList::SetMaxNoOfTrees(std::int32_t n) {
    // The limit cannot fall below the number of topologies already stored; none is dropped to meet
    // it.
    FMaxNoOfTrees = std::max(n, NoOfTrees());
}

const TPartition* TPartitionList::GetPartition(std::int32_t i) const {
    if (i < 0 || i >= NoOfPartitions())
        return nullptr;
    // A stored partition's bits live in the pool; its own copy is made on
    // the first request.
    const std::lock_guard lock(FFillLock);
    TPartition& p = FPartitions[Sz(i)];
    // AppendWords leaves the size at 0, so a size other than FN means that the bits have not been
    // copied yet. Freq and BLen are kept in FPartitions from the start and need no filling. The
    // lock is needed because this const method writes, and two readers could otherwise fill the
    // same entry together.
    if (p.Size() != FN) {
        p.SetSize(FN);
        p.SetPacked(PoolWords(i));
    }
    return &p;
}

const TTopology* TPartitionList::GetTopology(std::int32_t i) const {
    return i >= 0 && i < NoOfTrees() ? &FTopologies[Sz(i)] : nullptr;
}

double TPartitionList::GetFreq(std::int32_t i) const {
    const TTopology* t = GetTopology(i);
    return t ? t->Freq : 0.0;
}

void TPartitionList::SetFreq(std::int32_t i, double x) {
    if (i < 0 || i >= NoOfTrees())
        return;
    TTopology& t = FTopologies[Sz(i)];
    if (x == t.Freq)
        return;
    // Only the difference is passed on: raising a tree from 2 to 5 adds 3 to each of its
    // partitions and to FAddedFreq. This keeps partition frequencies and the total in step with
    // the topologies.
    for (const std::int32_t p : t.PartitionIndex)
        FPartitions[Sz(p)].Freq += x - t.Freq;
    FAddedFreq += x - t.Freq;
    t.Freq = x;
}

double TPartitionList::GetValue(std::int32_t i) const {
    const TTopology* t = GetTopology(i);
    return t ? t->Value : 0.0;
}

void TPartitionList::SetValue(std::int32_t i, double x) {
    if (i >= 0 && i < NoOfTrees())
        FTopologies[Sz(i)].Value = x;
}

double TPartitionList::GetValue2(std::int32_t i) const {
    const TTopology* t = GetTopology(i);
    return t ? t->Value2 : 0.0;
}

void TPartitionList::SetValue2(std::int32_t i, double x) {
    if (i >= 0 && i < NoOfTrees())
        FTopologies[Sz(i)].Value2 = x;
}

std::int32_t TPartitionList::GetDt(std::int32_t i) const {
    const TTopology* t = GetTopology(i);
    return t ? t->Dt : 0;
}

double TPartitionList::GetPartitionBLen(std::int32_t i) const {
    const TPartition* p = GetPartition(i);
    return p ? p->BLen : 0.0;
}

void TPartitionList::SetPartitionBLen(std::int32_t i, double x) {
    if (i >= 0 && i < NoOfPartitions())
        FPartitions[Sz(i)].BLen = x;
}

// Each added tree gives its frequency to Slots() partitions, so their sum divided by Slots() is
// the total over the trees. With 5 taxa and 2 slots, trees of frequency 1 and 2 make a sum of 6
// and a total of 3. Trees too small for an inner edge have no partitions, so FAddedFreq stands in.
double TPartitionList::TotalFrequency() const {
    if (Slots() == 0)
        return FAddedFreq;
    double sum = 0.0;
    for (const TPartition& p : FPartitions)
        sum += p.Freq;
    return sum / Slots();
}

void TPartitionList::SetTotalFrequency(double x) {
    const double total = TotalFrequency();
    // A total of 0 cannot be scaled to anything else, so the call then changes nothing. Otherwise
    // a total of 4 set to 100 multiplies every frequency by 25; mean lengths stay, since their
    // weights keep the same ratios.
    if (x == total || total == 0.0)
        return;
    const double factor = x / total;
    for (TTopology& t : FTopologies)
        t.Freq *= factor;
    for (TPartition& p : FPartitions)
        p.Freq *= factor;
    FAddedFreq *= factor;
}

void TPartitionList::SetOTUName(std::int32_t i, const std::string& name) {
    if (i < 0)
        return;
    if (OTUNames.size() <= Sz(i))
        OTUNames.resize(Sz(i) + 1);
    OTUNames[Sz(i)] = name;
}

std::string TPartitionList::GetOTUName(std::int32_t i) const {
    return i >= 0 && Sz(i) < OTUNames.size() ? OTUNames[Sz(i)] : std::string();
}

void TPartitionList::DeletePartition(std::int32_t i) {
    // Topologies refer to partitions by index, and an erase moves all later ones down by one.
    // Deletion is therefore refused while a topology is stored, and the hash table is rebuilt
    // afterwards for the same reason.
    if (!FTopologies.empty() || i < 0 || i >= NoOfPartitions())
        return;
    FPartitions.erase(FPartitions.begin() + i);
    FPool.erase(FPool.begin() + static_cast<std::ptrdiff_t>(Sz(i) * Sz(FW)),
                FPool.begin() + static_cast<std::ptrdiff_t>(Sz(i + 1) * Sz(FW)));
    FPoolHash.erase(FPoolHash.begin() + i);
    RebuildPartitionIndex();
}

bool TPartitionList::HasBLen() const {
    return std::any_of(FPartitions.begin(), FPartitions.end(),
                       [](const TPartition& p) { return p.BLen > 1e-15; });
}

// The map leads from a sorted index list to a position in FTopologies, so anything that reorders
// the topologies has to end with this call. Otherwise FindTopology would give the frequency of one
// tree to another.
void TPartitionList::RebuildTopologyIndex() {
    FTopologyIndex.clear();
    for (std::int32_t i = 0; i < NoOfTrees(); ++i)
        FTopologyIndex.emplace(FTopologies[Sz(i)].PartitionIndex, i);
}

void TPartitionList::SortTreesByFreq() {
    // The sort is stable, so trees of equal frequency keep their earlier order.
    std::stable_sort(FTopologies.begin(), FTopologies.end(),
                     [](const TTopology& a, const TTopology& b) { return a.Freq > b.Freq; });
    RebuildTopologyIndex();
}

void TPartitionList::SortTreesByValue() {
    std::stable_sort(FTopologies.begin(), FTopologies.end(),
                     [](const TTopology& a, const TTopology& b) { return a.Value < b.Value; });
    RebuildTopologyIndex();
}

void TPartitionList::SortTreesByDt() {
    std::stable_sort(FTopologies.begin(), FTopologies.end(),
                     [](const TTopology& a, const TTopology& b) { return a.Dt < b.Dt; });
    RebuildTopologyIndex();
}

// The non-trivial bipartitions of the tree read as unrooted, one per slot,
// each oriented so that taxon N-1 is unmarked. The root's two branches form
// one edge, so one root child has no slot of its own.
bool TPartitionList::BuildPartitions(const TTreeData& tree) {
    // Inner node x has its child pair at nodes[x - N], which is why the root must be node 2N-2:
    // its pair is read at N-2 below. After a false return the work arrays may be partly
    // overwritten and must not be used.
    if (tree.NoOfOTUs() != FN || !tree.IsWellFormed() || tree.FindRoot() != 2 * FN - 2)
        return false;
    FRootEdgeSlot = -1;
    if (Slots() == 0)
        return true;
    std::fill(FWorkBits.begin(), FWorkBits.end(), 0u);
    const std::vector<TNodePair>& nodes = tree.Nodes();
    const TNodePair root = nodes[Sz(FN - 2)];
    const std::int32_t a = root.des1, b = root.des2;
    std::int32_t starts[3];
    std::int32_t noOfStarts = 0;
    auto children = [&](std::int32_t x) {
        const TNodePair p = nodes[Sz(x - FN)];
        for (const std::int32_t c : {p.des1, p.des2})
            if (c >= FN)
                starts[noOfStarts++] = c;
    };
    std::int32_t whole = -1;
    // Slots are numbered x - N, which would put node 2N-3 one past the last, so it takes the slot
    // of the root child that has none. With N = 6 the slots are 0..2 and the root is node 10. For
    // root children 7 and 8, node 8 is dropped, node 9 takes its slot 2, and node 7 stands for the
    // root edge. If one root child is a taxon, the root edge is trivial and the other child is
    // simply dropped.
    if (a < FN) {
        FRootSlot = b - FN;
        children(b);
    } else if (b < FN) {
        FRootSlot = a - FN;
        children(a);
    } else if (a == 2 * FN - 3) {
        FRootSlot = FN - 3;
        whole = b;
        children(a);
    } else {
        FRootSlot = b - FN;
        whole = a;
        children(b);
    }
    if (whole >= 0)
        starts[noOfStarts++] = whole;
    auto slot = [&](std::int32_t x) { return x == 2 * FN - 3 ? FRootSlot : x - FN; };
    const std::size_t w = Sz(FW);
    std::uint64_t* const bits = FWorkBits.data();
    std::int32_t filled = 0;
    FWalk.clear();
    for (std::int32_t s = 0; s < noOfStarts; ++s) {
        FWalk.push_back({starts[s], false});
        while (!FWalk.empty()) {
            auto [x, done] = FWalk.back();
            FWalk.pop_back();
            const TNodePair p = nodes[Sz(x - FN)];
            if (!done) {
                // The node goes back on the stack below its children, so it is handled again only
                // after they are complete. Its own set is then the union of theirs; merging
                // earlier would miss taxa. An explicit stack also keeps deep trees from using up
                // the call stack.
                FWalk.push_back({x, true});
                for (const std::int32_t c : {p.des1, p.des2})
                    if (c >= FN)
                        FWalk.push_back({c, false});
                continue;
            }
            const std::int32_t k = slot(x);
            // Keeps the write below inside FWorkBits when a node without a slot turns up in the
            // walk.
            if (k < 0 || k >= Slots())
                return false;
            std::uint64_t* const part = bits + Sz(k) * w;
            for (const std::int32_t c : {p.des1, p.des2}) {
                if (c < FN) {
                    part[Sz(c) / 64] |= std::uint64_t{1} << (c % 64);
                } else {
                    const std::uint64_t* const child = bits + Sz(slot(c)) * w;
                    for (std::size_t q = 0; q < w; ++q)
                        part[q] |= child[q];
                }
            }
            FWorkNode[Sz(k)] = x;
            if (x == whole)
                FRootEdgeSlot = k;
            ++filled;
        }
    }
    // A slot that was not reached would still carry the node of an earlier tree in FWorkNode.
    if (filled != Slots())
        return false;
    // Oriented so that taxon N-1 is unmarked, then hashed.
    const std::size_t last = Sz(FN - 1) / 64;
    const std::uint64_t lastBit = std::uint64_t{1} << ((FN - 1) % 64);
    // For N = 70, taxon 69 is bit 5 of word 1, so the mask is 63 and keeps bits 0..5. Inverting a
    // word also sets the bits past N, and they must be cleared again: hash, comparison and bit
    // count all work on whole words. Once oriented, the same split has the same words whichever
    // side of it lay below the node.
    const std::uint64_t lastMask = lastBit | (lastBit - 1);
    for (std::int32_t k = 0; k < Slots(); ++k) {
        std::uint64_t* const part = bits + Sz(k) * w;
        if (part[last] & lastBit) {
            for (std::size_t q = 0; q < w; ++q)
                part[q] = ~part[q];
            part[last] &= lastMask;
        }
        FWorkHash[Sz(k)] = HashWords(WorkWords(k));
    }
    return true;
}

// Joins pairs of 32-bit words into the pool's 64-bit form, the even one below, and clears the bits
// past N so that the result can be compared with pool words.
std::vector<std::uint64_t> TPartitionList::Packed(const TPartition& p) const {
    const std::vector<std::uint32_t>& words = p.Words();
    std::vector<std::uint64_t> packed(Sz(FW), 0u);
    for (std::size_t k = 0; k < words.size() && k / 2 < packed.size(); ++k)
        packed[k / 2] |= static_cast<std::uint64_t>(words[k]) << (k % 2 == 0 ? 0 : 32);
    if (FN % 64 != 0 && !packed.empty())
        packed.back() &= (std::uint64_t{1} << (FN % 64)) - 1u;
    return packed;
}

// Expects p to be oriented already, with taxon N-1 unmarked; given the other side it would miss a
// stored partition. FindPartition accepts either side.
std::int32_t TPartitionList::Find(const TPartition& p) const {
    if (p.Words().size() != (Sz(FN) + 31) / 32)
        return -1;
    const std::vector<std::uint64_t> packed = Packed(p);
    return FindWords(packed, HashWords(packed));
}

// Both sides without taxon N-1 are marked, so the unmarked sides always
// meet: the two fit in one tree when the marked sides are disjoint or nested.
bool TPartitionList::Compatible(TWords a, TWords b) {
    bool disjoint = true, aInB = true, bInA = true;
    // For example, {0,1} and {1,2} share taxon 1 and each has a taxon of its own, so all three
    // tests fail and they conflict. {0,1} and {0,1,2} pass because the first is nested in the
    // second.
    for (std::size_t q = 0; q < a.size(); ++q) {
        disjoint = disjoint && (a[q] & b[q]) == 0;
        aInB = aInB && (a[q] & ~b[q]) == 0;
        bInA = bInA && (b[q] & ~a[q]) == 0;
    }
    return disjoint || aInB || bInA;
}

std::int32_t TPartitionList::PoolCount(std::int32_t i) const {
    std::int32_t count = 0;
    // The bit count equals the number of marked taxa only because pool words hold no bits past N.
    for (const std::uint64_t w : PoolWords(i))
        count += std::popcount(w);
    return count;
}

std::int32_t TPartitionList::AppendWords(TWords words, std::uint64_t hash, double freq,
                                         double length) {
    const std::int32_t index = NoOfPartitions();
    TPartition& p = FPartitions.emplace_back();
    p.Freq = freq;
    p.BLen = length;
    // The words and the hash must be stored before IndexInsert, which reads FPoolHash[index]. The
    // new TPartition keeps size 0, which tells GetPartition to fill in its bits on request.
    FPool.insert(FPool.end(), words.begin(), words.end());
    FPoolHash.push_back(hash);
    IndexInsert(index);
    return index;
}

void TPartitionList::MergeInto(std::int32_t i, double freq, double length) {
    TPartition& p = FPartitions[Sz(i)];
    // The mean must be taken before Freq is raised, since it needs the old weight. A length of 0.2
    // at frequency 3 merged with 0.6 at frequency 1 gives (0.6 + 0.6) / 4 = 0.3. When the weights
    // sum to 0, the old length stays.
    if (p.Freq + freq != 0.0)
        p.BLen = (p.BLen * p.Freq + length * freq) / (p.Freq + freq);
    p.Freq += freq;
}

std::int32_t TPartitionList::FindTopology(const std::vector<std::int32_t>& indices) const {
    const auto it = FTopologyIndex.find(indices);
    return it == FTopologyIndex.end() ? -1 : it->second;
}

void TPartitionList::AppendTopology(double freq, double value) {
    TTopology t;
    t.Freq = freq;
    t.Value = value;
    t.NoOfOTUs = FN;
    t.PartitionIndex = FWorkIndex;
    std::sort(t.PartitionIndex.begin(), t.PartitionIndex.end());
    // The map entry is made before the push_back, while NoOfTrees() is still the index that the
    // new topology will get. FWorkIndex has to hold a valid index for every slot by then.
    FTopologyIndex.emplace(t.PartitionIndex, NoOfTrees());
    FTopologies.push_back(std::move(t));
}

double TPartitionList::SlotLength(const TTreeData& tree, std::int32_t k) const {
    // Both root branches form one edge of the unrooted tree, so its length is their sum: 0.1 and
    // 0.3 count as 0.4.
    if (k == FRootEdgeSlot) {
        const TNodePair root = tree.GetNode(FN - 2);
        return tree.GetBLen(root.des1) + tree.GetBLen(root.des2);
    }
    return tree.GetBLen(FWorkNode[Sz(k)]);
}

// The weight t0 is the total frequency before this tree was added; a total that already included
// it would count the tree twice.
void TPartitionList::AverageOTUBLen(const TTreeData& tree, double freq, double t0) {
    if (freq + t0 == 0.0)
        return;
    for (std::int32_t t = 0; t < FN; ++t)
        FOTUBLen[Sz(t)] = (FOTUBLen[Sz(t)] * t0 + tree.GetBLen(t) * freq) / (freq + t0);
}

// True means only that a new topology was stored. False covers a tree that does not fit, a known
// topology, whose frequency is still raised, and a full list.
bool TPartitionList::AddTree(double value, double freq, const TTreeData& tree) {
    if (!BuildPartitions(tree))
        return false;
    FAddedFreq += freq;
    bool anyNew = false;
    for (std::int32_t k = 0; k < Slots(); ++k) {
        std::int32_t index = FindSlot(k);
        if (index >= 0) {
            FPartitions[Sz(index)].Freq += freq;
        } else {
            index = AppendSlot(k, freq);
            anyNew = true;
        }
        FWorkIndex[Sz(k)] = index;
    }
    std::vector<std::int32_t> sorted = FWorkIndex;
    std::sort(sorted.begin(), sorted.end());
    // A tree with a partition seen for the first time cannot match a stored topology, so the
    // search is skipped.
    const std::int32_t stored = anyNew ? -1 : FindTopology(sorted);
    if (stored >= 0) {
        FTopologies[Sz(stored)].Freq += freq;
        return false;
    }
    // The limit holds back the topology alone: by now the tree's partitions have been stored and
    // counted, so supports and the consensus still include it.
    if (NoOfTrees() >= FMaxNoOfTrees)
        return false;
    AppendTopology(freq, value);
    return true;
}

bool TPartitionList::AddUniqueTree(double value, double freq, const TTreeData& tree) {
    if (!BuildPartitions(tree))
        return false;
    bool anyNew = false;
    for (std::int32_t k = 0; k < Slots(); ++k) {
        std::int32_t index = FindSlot(k);
        if (index < 0) {
            // New partitions start at frequency 0 because it is not yet known whether the tree
            // will count. If the topology turns out to be stored, nothing was appended and the
            // list is unchanged; otherwise the frequency is added to all its partitions together
            // below.
            index = AppendSlot(k, 0.0);
            anyNew = true;
        }
        FWorkIndex[Sz(k)] = index;
    }
    std::vector<std::int32_t> sorted = FWorkIndex;
    std::sort(sorted.begin(), sorted.end());
    if (!anyNew && FindTopology(sorted) >= 0)
        return false;
    FAddedFreq += freq;
    for (const std::int32_t index : FWorkIndex)
        FPartitions[Sz(index)].Freq += freq;
    if (NoOfTrees() >= FMaxNoOfTrees)
        return false;
    AppendTopology(freq, value);
    return true;
}

bool TPartitionList::AddTreeWithBLen(double value, double freq, const TTreeData& tree,
                                     bool uniqueOnly) {
    if (!BuildPartitions(tree))
        return false;
    // Has to be read before any partition frequency changes, as AverageOTUBLen needs the old total
    // for its weights.
    const double t0 = TotalFrequency();
    bool anyNew = false;
    std::vector<char> isNew(Sz(Slots()), 0);
    for (std::int32_t k = 0; k < Slots(); ++k) {
        std::int32_t index = FindSlot(k);
        if (index < 0) {
            index = AppendSlot(k, 0.0);
            FPartitions.back().BLen = 0.0;
            anyNew = true;
            isNew[Sz(k)] = 1;
        }
        FWorkIndex[Sz(k)] = index;
    }
    std::vector<std::int32_t> sorted = FWorkIndex;
    std::sort(sorted.begin(), sorted.end());
    const std::int32_t stored = anyNew ? -1 : FindTopology(sorted);
    if (uniqueOnly && stored >= 0)
        return false;
    // The frequency-weighted mean length of every bipartition of the tree.
    FAddedFreq += freq;
    for (std::int32_t k = 0; k < Slots(); ++k) {
        TPartition& p = FPartitions[Sz(FWorkIndex[Sz(k)])];
        const double length = SlotLength(tree, k);
        // A new partition takes the length as it is, and so does one whose weights sum to 0, which
        // would otherwise divide by zero. Elsewhere the old frequency is the weight of the old
        // mean, so Freq is raised only after this.
        if (isNew[Sz(k)] || p.Freq + freq == 0.0)
            p.BLen = length;
        else
            p.BLen = (length * freq + p.BLen * p.Freq) / (p.Freq + freq);
        p.Freq += freq;
    }
    AverageOTUBLen(tree, freq, t0);
    if (stored >= 0) {
        FTopologies[Sz(stored)].Freq += freq;
        return false;
    }
    if (NoOfTrees() >= FMaxNoOfTrees)
        return false;
    AppendTopology(freq, value);
    return true;
}

// The tree's own value and frequency are used. With uniqueOnly a topology that is already stored
// leaves every frequency and length as it was; without it, the repeat is added to them.
bool TPartitionList::AddTreeData(const TTreeData& tree, bool uniqueOnly) {
    if (tree.NoOfOTUs() != FN)
        return false;
    if (tree.isBLen())
        return AddTreeWithBLen(tree.Value(), tree.Freq(), tree, uniqueOnly);
    if (uniqueOnly)
        return AddUniqueTree(tree.Value(), tree.Freq(), tree);
    return AddTree(tree.Value(), tree.Freq(), tree);
}

void TPartitionList::AddTreeList(const TTreeList& trees, bool uniqueOnly) {
    if (trees.NoOfOTUs() != FN)
        return;
    for (std::int32_t i = 0; i < trees.NoOfTrees(); ++i)
        AddTreeData(trees.Items(i), uniqueOnly);
}

// Entry x - N of freqs is the support of inner node x; the root has no entry, and an unknown
// partition gives 0. The result is the position of the tree's topology, or -1. FWorkIndex and
// FWorkNode stay filled for SetTreeStats.
std::int32_t TPartitionList::GetFrequencies(const TTreeData& tree, std::vector<double>* freqs) {
    if (!BuildPartitions(tree))
        return -1;
    bool all = true;
    for (std::int32_t k = 0; k < Slots(); ++k) {
        FWorkIndex[Sz(k)] = FindSlot(k);
        if (FWorkIndex[Sz(k)] < 0)
            all = false;
    }
    if (freqs) {
        freqs->assign(Sz(std::max(FN - 2, 0)), 0.0);
        for (std::int32_t k = 0; k < Slots(); ++k)
            if (FWorkIndex[Sz(k)] >= 0)
                (*freqs)[Sz(FWorkNode[Sz(k)] - FN)] = FPartitions[Sz(FWorkIndex[Sz(k)])].Freq;
        // The root child without a slot of its own shares the root edge's
        // support; beside a taxon it has none.
        if (FN > 2) {
            const TNodePair root = tree.GetNode(FN - 2);
            const std::int32_t a = root.des1, b = root.des2;
            if (a < FN || b < FN) {
                const std::int32_t inner = a < FN ? b : a;
                if (inner >= FN)
                    (*freqs)[Sz(inner - FN)] = 0.0;
            } else if (FRootEdgeSlot >= 0) {
                // Only one of the two root children owns the slot, but both lie on the same edge
                // and so must show the same support.
                const std::int32_t other = FWorkNode[Sz(FRootEdgeSlot)] == a ? b : a;
                (*freqs)[Sz(other - FN)] = (*freqs)[Sz(FWorkNode[Sz(FRootEdgeSlot)] - FN)];
            }
        }
    }
    if (!all || FTopologies.empty())
        return -1;
    std::vector<std::int32_t> sorted = FWorkIndex;
    std::sort(sorted.begin(), sorted.end());
    return FindTopology(sorted);
}

// Rebuilds the tree by joining pairs. A cluster is represented by its lowest taxon, id gives that
// taxon's current node, and joined marks taxa that no longer represent one. ones and zeros count
// the clusters left on each side of a partition, so a side of exactly two is a pair to join. For 5
// taxa with {0,1} and {0,1,2}, taxa 0 and 1 become node 5, which lowers the second partition's
// ones from 3 to 2; then node 5 and taxon 2 become node 6.
std::unique_ptr<TTreeData> TPartitionList::GetTree(std::int32_t i) const {
    const TTopology* topology = GetTopology(i);
    if (!topology || FN < 2)
        return nullptr;
    auto tree = std::make_unique<TTreeData>(FN, true, false, true);
    tree->SetFreq(topology->Freq);
    tree->SetValue(topology->Value);
    tree->SetValue2(topology->Value2);
    const std::vector<std::int32_t>& parts = topology->PartitionIndex;
    std::vector<std::int32_t> ones(parts.size()), zeros(parts.size());
    std::vector<char> used(parts.size(), 0), joined(Sz(FN), 0);
    std::vector<std::int32_t> id(Sz(FN));
    for (std::int32_t t = 0; t < FN; ++t)
        id[Sz(t)] = t;
    for (std::size_t q = 0; q < parts.size(); ++q) {
        ones[q] = PoolCount(parts[q]);
        zeros[q] = FN - ones[q];
    }
    auto firstTwo = [&](auto&& accept, std::int32_t& o1, std::int32_t& o2) {
        o1 = o2 = -1;
        for (std::int32_t t = 0; t < FN && o2 < 0; ++t)
            if (!joined[Sz(t)] && accept(t))
                (o1 < 0 ? o1 : o2) = t;
        return o2 >= 0;
    };
    auto join = [&](std::int32_t s, std::int32_t o1, std::int32_t o2) {
        tree->SetNode(s, id[Sz(o1)], id[Sz(o2)]);
        id[Sz(o1)] = FN + s;
        joined[Sz(o2)] = 1;
    };
    std::int32_t s = 0;
    for (; s < FN - 3; ++s) {
        std::size_t q = 0;
        while (q < parts.size() && (used[q] || (ones[q] != 2 && zeros[q] != 2)))
            ++q;
        if (q == parts.size())
            break; // not a tree's bipartitions: the rest is joined in taxon order
        const std::int32_t p = parts[q];
        const bool side = ones[q] == 2;
        std::int32_t o1, o2;
        if (!firstTwo([&](std::int32_t t) { return PoolBit(p, t) == side; }, o1, o2))
            break;
        join(s, o1, o2);
        tree->SetStats(FN + s, FPartitions[Sz(p)].Freq);
        tree->SetBLen(FN + s, FPartitions[Sz(p)].BLen);
        used[q] = 1;
        // In a set of partitions that fit one tree, both joined clusters lie on the same side of
        // each partition still open. That side loses one cluster, the one represented by o2.
        for (std::size_t r = 0; r < parts.size(); ++r)
            if (!used[r])
                (PoolBit(parts[r], o2) ? ones[r] : zeros[r]) -= 1;
    }
    // After N-3 joins three clusters are left, and as an unrooted tree they can be joined in one
    // way only, so taxon order decides just where the root falls.
    for (; s <= FN - 2; ++s) {
        std::int32_t o1, o2;
        if (!firstTwo([](std::int32_t) { return true; }, o1, o2))
            break;
        join(s, o1, o2);
    }
    for (std::int32_t t = 0; t < FN; ++t) {
        tree->SetBLen(t, FOTUBLen[Sz(t)]);
        tree->SetStats(t, 0.0);
    }
    return tree;
}

void TPartitionList::GetTreeList(TTreeList& trees) const {
    // An empty partition list leaves the caller's trees untouched; they are cleared only when
    // there is something to replace them.
    if (FTopologies.empty())
        return;
    if (trees.NoOfTrees() > 0)
        trees.Clear();
    for (std::int32_t i = 0; i < NoOfTrees(); ++i)
        trees.Add(GetTree(i));
}

std::int32_t TPartitionList::FindPartition(const TPartition& p) const {
    // Orients a copy, so the caller may pass either side of the split and keeps its own partition
    // unchanged.
    TPartition oriented = p;
    oriented.Orient(FN - 1);
    return Find(oriented);
}

void TPartitionList::ComputeTopologyDistances(const TTreeData& tree) {
    if (!BuildPartitions(tree))
        return;
    std::vector<char> inTree(FPartitions.size(), 0);
    for (std::int32_t k = 0; k < Slots(); ++k) {
        const std::int32_t index = FindSlot(k);
        if (index >= 0)
            inTree[Sz(index)] = 1;
    }
    for (TTopology& t : FTopologies) {
        std::int32_t missing = 0;
        for (const std::int32_t p : t.PartitionIndex)
            missing += inTree[Sz(p)] ? 0 : 1;
        // Both trees are binary on the same taxa and so have equally many partitions. Each one
        // missing from the given tree is matched by one of that tree missing here: 3 missing make
        // a distance of 6.
        t.Dt = 2 * missing;
    }
}

void TPartitionList::AddPartition(const TPartition& p) {
    if (p.Size() != FN || FN < 1)
        return;
    TPartition oriented = p;
    oriented.Orient(FN - 1);
    const std::vector<std::uint64_t> words = Packed(oriented);
    const std::uint64_t hash = HashWords(words);
    const std::int32_t i = FindWords(words, hash);
    if (i >= 0)
        MergeInto(i, p.Freq, p.BLen);
    else
        AppendWords(words, hash, p.Freq, p.BLen);
}

void TPartitionList::AddPartitionList(const TPartitionList& other) {
    if (&other == this) {
        // The copy keeps the source fixed while this list's frequencies change.
        const TPartitionList copy(other);
        AddPartitionList(copy);
        return;
    }
    if (other.FN != FN || other.NoOfPartitions() == 0)
        return;
    // Other's partition i is this list's map[i]; isNew marks the appended.
    std::vector<std::int32_t> map(Sz(other.NoOfPartitions()));
    std::vector<char> isNew;
    for (std::int32_t i = 0; i < other.NoOfPartitions(); ++i) {
        const TPartition& op = other.FPartitions[Sz(i)];
        const TWords words = other.PoolWords(i);
        const std::uint64_t hash = other.FPoolHash[Sz(i)];
        std::int32_t j = FindWords(words, hash);
        if (j >= 0) {
            MergeInto(j, op.Freq, op.BLen);
        } else {
            j = AppendWords(words, hash, op.Freq, op.BLen);
            // isNew reaches only as far as the last appended index, so the loop over the
            // topologies checks its size before reading it.
            isNew.resize(Sz(j) + 1, 0);
            isNew[Sz(j)] = 1;
        }
        map[Sz(i)] = j;
    }
    FAddedFreq += other.FAddedFreq;
    for (const TTopology& t : other.FTopologies) {
        TTopology u;
        u.Freq = t.Freq;
        u.Value = t.Value;
        u.Dt = t.Dt;
        u.NoOfOTUs = FN;
        bool usesNew = false;
        for (const std::int32_t index : t.PartitionIndex) {
            const std::int32_t j = map[Sz(index)];
            u.PartitionIndex.push_back(j);
            usesNew = usesNew || (Sz(j) < isNew.size() && isNew[Sz(j)]);
        }
        // The mapping need not keep the order: indices 0 and 1 of the other list may become 7 and
        // 2 here. FindTopology and the stored lists both need them sorted.
        std::sort(u.PartitionIndex.begin(), u.PartitionIndex.end());
        const std::int32_t stored = usesNew ? -1 : FindTopology(u.PartitionIndex);
        if (stored >= 0) {
            FTopologies[Sz(stored)].Freq += t.Freq;
        } else if (NoOfTrees() < FMaxNoOfTrees) {
            FTopologyIndex.emplace(u.PartitionIndex, NoOfTrees());
            FTopologies.push_back(std::move(u));
        }
    }
}

std::int32_t TPartitionList::SetTreeStats(TTreeData& tree) {
    std::vector<double> freqs;
    // This call also fills FWorkIndex and FWorkNode, which the length loop below reads. If the
    // tree does not fit, freqs stays empty and the tree is left unchanged.
    const std::int32_t result = GetFrequencies(tree, &freqs);
    if (FN < 3 || freqs.size() != Sz(FN - 2))
        return result; // the tree does not fit
    if (!tree.isStats())
        tree.SetisStats(true);
    for (std::int32_t i = 0; i < FN - 2; ++i)
        tree.SetStats(FN + i, freqs[Sz(i)]);
    if (!HasBLen())
        return result;
    if (!tree.isBLen())
        tree.SetisBLen(true);
    const TNodePair root = tree.GetNode(FN - 2);
    for (std::int32_t k = 0; k < Slots(); ++k) {
        const std::int32_t index = FWorkIndex[Sz(k)];
        // A partition the list does not know leaves the tree's own branch length in place.
        if (index < 0)
            continue;
        const double length = FPartitions[Sz(index)].BLen;
        const std::int32_t node = FWorkNode[Sz(k)];
        if (k != FRootEdgeSlot) {
            tree.SetBLen(node, length);
            continue;
        }
        // The root edge: both root branches together.
        const double a = tree.GetBLen(root.des1), b = tree.GetBLen(root.des2);
        // The stored length is split in the ratio of the present root branches: with 0.1 and 0.3,
        // a length of 0.8 becomes 0.2 and 0.6. If they sum to 0, each gets half. The second part
        // is found by subtraction so that both add up to the stored length.
        const double share = a + b != 0.0 ? a / (a + b) : 0.5;
        tree.SetBLen(root.des1, length * share);
        tree.SetBLen(root.des2, length - length * share);
    }
    return result;
}

// The greedy consensus. A partition that conflicts with a more frequent one
// already kept is dropped first: joining by the first partition with a side
// of two would otherwise let a rare partition take a pair apart that a
// majority partition holds together.
bool TPartitionList::GetConsensusTree(TTreeData& tree) const {
    if (tree.NoOfOTUs() != FN || FN < 2)
        return false;
    const std::int32_t count = NoOfPartitions();
    std::vector<std::int32_t> order(Sz(count));
    std::iota(order.begin(), order.end(), 0);
    // From here on used, ones and zeros are indexed by rank q, and order[q] is the partition.
    // Equal frequencies keep their stored order, so the earlier partition wins a conflict between
    // them.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return FPartitions[Sz(a)].Freq > FPartitions[Sz(b)].Freq;
    });
    std::vector<char> used(Sz(count), 0);
    std::vector<std::int32_t> kept;
    for (std::size_t q = 0; q < order.size(); ++q) {
        const TWords w = PoolWords(order[q]);
        // Each candidate is tested against all kept partitions, not just the last; a rejected one
        // is marked as used and takes no part in the joins.
        const bool fits = std::all_of(kept.begin(), kept.end(),
                                      [&](std::int32_t k) { return Compatible(w, PoolWords(k)); });
        if (fits)
            kept.push_back(order[q]);
        else
            used[q] = 1;
    }
    std::vector<std::int32_t> ones(Sz(count)), zeros(Sz(count));
    for (std::size_t q = 0; q < order.size(); ++q) {
        ones[q] = PoolCount(order[q]);
        zeros[q] = FN - ones[q];
    }
    std::vector<char> joined(Sz(FN), 0);
    std::vector<std::int32_t> id(Sz(FN));
    std::iota(id.begin(), id.end(), 0);
    if (!tree.isStats())
        tree.SetisStats(true);
    for (std::int32_t s = 0; s <= FN - 2; ++s) {
        // The first partition with a side of two; else the smallest side
        // above one of those seen.
        std::int32_t chosen = -1, smallest = -1, smallestCount = 0;
        bool side = true, smallestSide = true;
        for (std::size_t q = 0; q < order.size(); ++q) {
            if (used[q])
                continue;
            if (ones[q] == 2 || zeros[q] == 2) {
                chosen = static_cast<std::int32_t>(q);
                side = ones[q] == 2;
                break;
            }
            for (const bool b : {true, false}) {
                const std::int32_t c = b ? ones[q] : zeros[q];
                // When no side of two is left, the smallest side is worked down step by step. From
                // a side of three, two clusters are joined with support 0; the count drops to 2,
                // and the next join can complete the partition and carry its frequency.
                if (c > 1 && (smallest < 0 || c < smallestCount)) {
                    smallest = static_cast<std::int32_t>(q);
                    smallestCount = c;
                    smallestSide = b;
                }
            }
        }
        const std::int32_t q = chosen >= 0 ? chosen : smallest;
        const bool onSide = chosen >= 0 ? side : smallestSide;
        std::int32_t o1 = -1, o2 = -1;
        // Two clusters are always found: the side picked counts at least two that are still open,
        // and without a partition (q < 0) join s still has N - s, at least 2, to choose from.
        for (std::int32_t t = 0; t < FN && o2 < 0; ++t)
            if (!joined[Sz(t)] && (q < 0 || PoolBit(order[Sz(q)], t) == onSide))
                (o1 < 0 ? o1 : o2) = t;
        tree.SetNode(s, id[Sz(o1)], id[Sz(o2)]);
        id[Sz(o1)] = FN + s;
        joined[Sz(o2)] = 1;
        // The last join makes the root, which has no branch above it and so gets no support or
        // length.
        if (s < FN - 2) {
            const TPartition* support = chosen >= 0 ? &FPartitions[Sz(order[Sz(chosen)])] : nullptr;
            tree.SetStats(FN + s, support ? support->Freq : 0.0);
            if (tree.isBLen())
                tree.SetBLen(FN + s, support ? support->BLen : 0.0);
        }
        if (chosen >= 0)
            used[Sz(chosen)] = 1;
        for (std::size_t r = 0; r < order.size(); ++r) {
            if (used[r])
                continue;
            const bool b1 = PoolBit(order[r], o1), b2 = PoolBit(order[r], o2);
            // A partition with the joined clusters on different sides can no longer be formed by
            // later joins, so it is retired. For the others, the side holding both loses one
            // cluster.
            if (b1 != b2)
                used[r] = 1;
            else
                (b2 ? ones[r] : zeros[r]) -= 1;
        }
    }
    return true;
}

} // namespace zelk
