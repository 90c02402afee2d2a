/*
 * Holds a binary tree of N taxa as N-1 child pairs, where pair i describes internal node N+i and
 * ids below N are taxa. Branch values are indexed by the node at the lower end of the branch, so
 * ids 0 to 2N-3 have one and the last id, 2N-2, has none. Parents are not stored: MRCA derives
 * them from the pairs, and FindRoot looks for an internal node that no pair names. RemoveOTU and
 * AddOTU change N, which shifts the ids, so they rewrite pairs and branch arrays together. The
 * binary tree block carries neither N nor the length and SE flags, so these must be set before
 * ReadFromFile.
 */
#include "trees/MTreeData.h"

#include <algorithm>
#include <cmath>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "trees/ICalibrations.h"

namespace zelk {

namespace {

// Clamps negative counts to 0, since a plain cast would turn -1 into a huge size. As an index this
// would map a negative id to element 0, so accessors check the range first.
std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(std::max<std::int32_t>(n, 0));
}

std::string BoolText(bool b) {
    return b ? "True" : "False";
}

std::string Fixed4(double x) {
    return FloatToStrWidth(x, 0, 4);
}

} // namespace

// N is raised to at least 2, the smallest tree with a pair. For N = 5 there are 4 pairs, 8 branch
// slots and 9 flags of each kind. Lengths and SEs take storage only when asked for, while FStats
// is allocated whatever withStats says.
TTreeData::TTreeData(std::int32_t n, bool withBLen, bool withSE, bool withStats)
    : FN(std::max<std::int32_t>(n, 2)), FNode(Sz(FN - 1)), FHasBLen(withBLen), FHasSE(withSE),
      FIsStats(withStats), FBLen(withBLen ? Sz(2 * FN - 2) : 0), FSE(withSE ? Sz(2 * FN - 2) : 0),
      FStats(Sz(2 * FN - 2)), FNodeFlagA(Sz(2 * FN - 1)), FNodeFlagB(Sz(2 * FN - 1)),
      FIsOutgroup(Sz(FN)) {}

// One copy of each array into storage of its size (building the tree first
// and assigning would zero-fill every array before copying it).
std::unique_ptr<TTreeData> CopyTreeData(const TTreeData& source) {
    return std::make_unique<TTreeData>(source);
}

// Trees of different N are refused with False and the target is left as it was.
bool TTreeData::Assign(const TTreeData& source) {
    if (source.FN != FN)
        return false;
    if (&source != this)
        *this = source;
    return true;
}

void TTreeData::AssignDataCoverage(const TTreeData& source) {
    if (source.FN == FN)
        FDataCoverage = source.FDataCoverage;
}

// Coverage is allocated on first need, one value per internal node; until then the array is empty
// and GetDataCoverage returns 0.
void TTreeData::EnsureDataCoverage() {
    if (FDataCoverage.empty())
        FDataCoverage.assign(Sz(FN - 1), 0.0);
}

// Compares pairs at equal positions and ignores the order of the two children, so {0,1} matches
// {1,0}. Internal nodes must also be numbered alike: the same shape with its pairs stored in
// another order counts as different.
bool TTreeData::IsSameTopology(const TTreeData& other) const {
    if (other.FN != FN)
        return false;
    for (std::size_t i = 0; i < FNode.size(); ++i) {
        const TNodePair a = FNode[i], b = other.FNode[i];
        if (!((a.des1 == b.des1 && a.des2 == b.des2) || (a.des1 == b.des2 && a.des2 == b.des1)))
            return false;
    }
    return true;
}

// Only resizes the arrays; the ids inside the pairs keep their old numbers. Going from 4 to 5 taxa
// makes id 4 a taxon where it was an internal node, so RemoveOTU and AddOTU do the renumbering
// around this call. An N below 2 or equal to the present one is ignored.
void TTreeData::SetNoOfOTUs(std::int32_t n) {
    if (n < 2 || n == FN)
        return;
    FN = n;
    FNode.resize(Sz(n - 1));
    if (FHasBLen)
        FBLen.resize(Sz(2 * n - 2), 0.0);
    if (FHasSE)
        FSE.resize(Sz(2 * n - 2), 0.0);
    FStats.resize(Sz(2 * n - 2), 0.0);
    FNodeFlagA.resize(Sz(2 * n - 1), false);
    FNodeFlagB.resize(Sz(2 * n - 1), false);
    FIsOutgroup.resize(Sz(n), false);
    if (!FDataCoverage.empty())
        FDataCoverage.resize(Sz(n - 1), 0.0);
}

double TTreeData::SBL() const {
    double sum = 0.0;
    for (const double x : FBLen)
        sum += x;
    return FHasBLen ? sum : 0.0;
}

// Turning lengths on starts them all at 0, and turning them off discards them. Setting the present
// state again keeps the values.
void TTreeData::SetisBLen(bool b) {
    if (b == FHasBLen)
        return;
    FHasBLen = b;
    FBLen.assign(b ? Sz(2 * FN - 2) : 0, 0.0);
}

void TTreeData::SetisSE(bool b) {
    if (b == FHasSE)
        return;
    FHasSE = b;
    FSE.assign(b ? Sz(2 * FN - 2) : 0, 0.0);
}

// The array exists in both states, so a change of state zeroes the values instead of allocating or
// freeing them.
void TTreeData::SetisStats(bool b) {
    if (b == FIsStats)
        return;
    FIsStats = b;
    std::fill(FStats.begin(), FStats.end(), 0.0);
}

TNodePair TTreeData::GetNode(std::int32_t i) const {
    if (i < 0 || i >= FN - 1)
        return {};
    return FNode[Sz(i)];
}

void TTreeData::SetNode(std::int32_t i, TNodePair pair) {
    if (i >= 0 && i < FN - 1)
        FNode[Sz(i)] = pair;
}

double TTreeData::GetBLen(std::int32_t j) const {
    if (!FHasBLen || j < 0 || j > 2 * FN - 3)
        return 0.0;
    return FBLen[Sz(j)];
}

// The range is tested before the storage: a bad index is ignored even in a tree without lengths,
// and only a valid branch raises. With N = 4 the valid indices are 0 to 5.
void TTreeData::SetBLen(std::int32_t j, double x) {
    if (j < 0 || j > 2 * FN - 3)
        return;
    if (!FHasBLen)
        throw Exception("Error: Attempting to set BLen when BLen = nil.");
    FBLen[Sz(j)] = x;
}

double TTreeData::GetSE(std::int32_t j) const {
    if (!FHasSE || j < 0 || j > 2 * FN - 3)
        return 0.0;
    return FSE[Sz(j)];
}

void TTreeData::SetSE(std::int32_t j, double x) {
    if (j < 0 || j > 2 * FN - 3)
        return;
    if (!FHasSE)
        throw Exception("Error: Attempting to set SE when SE = nil.");
    FSE[Sz(j)] = x;
}

double TTreeData::GetStats(std::int32_t j) const {
    if (j < 0 || j > 2 * FN - 3)
        return 0.0;
    return FStats[Sz(j)];
}

void TTreeData::SetStats(std::int32_t j, double x) {
    if (j >= 0 && j <= 2 * FN - 3)
        FStats[Sz(j)] = x;
}

double TTreeData::GetDataCoverage(std::int32_t i) const {
    if (i < 0 || i >= FN - 1 || FDataCoverage.empty())
        return 0.0;
    return FDataCoverage[Sz(i)];
}

// A first write inside the range allocates the whole array with zeros; a write outside it
// allocates nothing.
void TTreeData::SetDataCoverage(std::int32_t i, double x) {
    if (i >= 0 && i < FN - 1) {
        EnsureDataCoverage();
        FDataCoverage[Sz(i)] = x;
    }
}

bool TTreeData::IsOutgroup(std::int32_t k) const {
    return k >= 0 && k < FN && FIsOutgroup[Sz(k)];
}

void TTreeData::SetIsOutgroup(std::int32_t k, bool b) {
    if (k >= 0 && k < FN)
        FIsOutgroup[Sz(k)] = b;
}

// Bounded by the array's own size and not by N, because ReadNodeFlags gives the array whatever
// count the stream holds.
bool TTreeData::GetNodeFlagA(std::int32_t n) const {
    return n >= 0 && Sz(n) < FNodeFlagA.size() && FNodeFlagA[Sz(n)];
}

void TTreeData::SetNodeFlagA(std::int32_t n, bool b) {
    if (n >= 0 && Sz(n) < FNodeFlagA.size())
        FNodeFlagA[Sz(n)] = b;
}

bool TTreeData::GetNodeFlagB(std::int32_t n) const {
    return n >= 0 && Sz(n) < FNodeFlagB.size() && FNodeFlagB[Sz(n)];
}

void TTreeData::SetNodeFlagB(std::int32_t n, bool b) {
    if (n >= 0 && Sz(n) < FNodeFlagB.size())
        FNodeFlagB[Sz(n)] = b;
}

std::int32_t TTreeData::NodeFlagACount() const {
    return static_cast<std::int32_t>(std::count(FNodeFlagA.begin(), FNodeFlagA.end(), true));
}

std::int32_t TTreeData::NodeFlagBCount() const {
    return static_cast<std::int32_t>(std::count(FNodeFlagB.begin(), FNodeFlagB.end(), true));
}

// The parent of every node: the first pair (in index order) naming it; -1
// for the root and for nodes no pair names.
std::vector<std::int32_t> TTreeData::Parents() const {
    std::vector<std::int32_t> parents(Sz(2 * FN - 1), -1);
    // Pairs are visited from last to first so that the lowest index writes last and wins when a
    // node is named twice. With N = 4 and pairs {0,1}, {2,3}, {4,5}, nodes 0 and 1 get parent 4,
    // nodes 4 and 5 get parent 6, and 6 keeps -1.
    for (std::int32_t i = FN - 2; i >= 0; --i) {
        for (const std::int32_t c : {FNode[Sz(i)].des1, FNode[Sz(i)].des2})
            if (c >= 0 && c < 2 * FN - 1)
                parents[Sz(c)] = FN + i;
    }
    return parents;
}

std::int32_t TTreeData::ParentOf(std::int32_t node,
                                 const std::vector<std::int32_t>& parents) const {
    return node >= 0 && Sz(node) < parents.size() ? parents[Sz(node)] : -1;
}

// Marks every ancestor of a, then climbs from b to the first marked one. The result is a pair
// index, not a node id: with N = 4 and pairs {0,1}, {2,3}, {4,5}, taxa 0 and 1 meet at node 4,
// which is returned as 0, and taxa 0 and 2 meet at node 6, returned as 2. Both climbs start at the
// parent, so neither argument is itself a candidate when one lies above the other. The id 2N-2 is
// rejected with -1.
std::int32_t TTreeData::MRCA(std::int32_t a, std::int32_t b) const {
    if (a < 0 || a > 2 * FN - 3 || b < 0 || b > 2 * FN - 3)
        return -1;
    const std::vector<std::int32_t> parents = Parents();
    std::vector<char> aboveA(parents.size(), 0);
    // Bounded walks: a malformed pair set (a cycle) cannot loop forever.
    std::int32_t x = ParentOf(a, parents);
    for (std::int32_t steps = 0; x >= 0 && steps < 2 * FN; ++steps) {
        aboveA[Sz(x)] = 1;
        x = ParentOf(x, parents);
    }
    x = ParentOf(b, parents);
    for (std::int32_t steps = 0; x >= 0 && steps < 2 * FN; ++steps) {
        if (aboveA[Sz(x)])
            return x - FN;
        x = ParentOf(x, parents);
    }
    return -1;
}

// Fills in only calibrations whose node is still negative, using the pair index that MRCA returns;
// a node already set is kept. When MRCA finds nothing the entry stays negative. True means that at
// least one calibration has a node, not that all do.
bool TTreeData::ResolveCalibrationNodes(ICalibrationList& calibrations) const {
    bool any = false;
    for (std::int32_t i = 0; i < calibrations.Count(); ++i) {
        ICalibrationTime& c = calibrations.Calibration(i);
        if (c.NodeID() < 0)
            c.SetNodeID(MRCA(c.TaxonAIndex(), c.TaxonBIndex()));
        if (c.NodeID() >= 0)
            any = true;
    }
    return any;
}

// A tree without lengths reads as 0 on every branch and so gives False.
bool TTreeData::HasNegativeBranchLengths() const {
    for (std::int32_t j = 0; j <= 2 * FN - 3; ++j)
        if (GetBLen(j) < 0)
            return true;
    return false;
}

// Searches downward from 2N-2, so the highest unnamed internal node wins when there are several.
// Returns -1 when every internal node is some pair's child.
std::int32_t TTreeData::FindRoot() const {
    std::vector<char> named(Sz(2 * FN - 1), 0);
    for (const TNodePair& p : FNode)
        for (const std::int32_t c : {p.des1, p.des2})
            if (c >= 0 && c < 2 * FN - 1)
                named[Sz(c)] = 1;
    for (std::int32_t id = 2 * FN - 2; id >= FN; --id)
        if (!named[Sz(id)])
            return id;
    return -1;
}

bool TTreeData::IsWellFormed() const {
    const std::int32_t nodes = 2 * FN - 1;
    std::vector<char> named(Sz(nodes), 0);
    for (const TNodePair& p : FNode)
        for (const std::int32_t c : {p.des1, p.des2}) {
            // N-1 pairs that name 2N-2 different valid ids leave exactly one of the 2N-1 nodes
            // unnamed. If that one is a taxon, FindRoot returns -1 below.
            if (c < 0 || c >= nodes || named[Sz(c)])
                return false;
            named[Sz(c)] = 1;
        }
    const std::int32_t root = FindRoot();
    if (root < 0)
        return false;
    // Every node reached from the root exactly once.
    std::vector<std::int32_t> stack{root};
    std::int32_t reached = 0;
    while (!stack.empty()) {
        const std::int32_t x = stack.back();
        stack.pop_back();
        if (++reached > nodes)
            return false;
        if (x >= FN) {
            stack.push_back(FNode[Sz(x - FN)].des1);
            stack.push_back(FNode[Sz(x - FN)].des2);
        }
    }
    // Catches a part cut off from the root that the naming test accepts. With N = 3 and pairs
    // {3,0}, {1,2}, node 3 is its own child: the walk from root 4 reaches only 4, 1 and 2, which
    // is 3 nodes instead of 5.
    return reached == nodes;
}

// Removes taxon k together with its parent, and the sibling s moves up into the parent's place.
// With N = 4 and pairs {0,1}, {2,3}, {4,5}, removing taxon 1 drops pair 0 and leaves {1,2}, {0,3}.
// Every refusal is raised before the first change.
void TTreeData::RemoveOTU(std::int32_t k) {
    if (k < 0 || k >= FN)
        throw Exception("RemoveOTU: no taxon " + std::to_string(k) + " in a tree of " +
                        std::to_string(FN) + " taxa.");
    if (FN <= 2)
        throw Exception("RemoveOTU: a tree keeps at least two taxa.");
    std::int32_t p = -1;
    for (std::int32_t i = 0; i < FN - 1 && p < 0; ++i)
        if (FNode[Sz(i)].des1 == k || FNode[Sz(i)].des2 == k)
            p = i;
    if (p < 0)
        throw Exception("RemoveOTU: taxon " + std::to_string(k) + " is not in the tree.");
    // Joining the sibling to its grandparent needs a grandparent, so a taxon directly below the
    // root cannot be removed.
    if (FindRoot() == FN + p)
        throw Exception("RemoveOTU: the parent of taxon " + std::to_string(k) +
                        " is the root, which would be left with one child.");
    const std::int32_t parent = FN + p;
    const std::int32_t s = FNode[Sz(p)].des1 == k ? FNode[Sz(p)].des2 : FNode[Sz(p)].des1;
    // The two branches that met at the removed parent become one: lengths add, and SEs combine as
    // the root of the summed squares, so 3 and 4 give 5. This must happen before compact drops the
    // parent's slot.
    if (FHasBLen)
        FBLen[Sz(s)] += FBLen[Sz(parent)];
    if (FHasSE)
        FSE[Sz(s)] = std::sqrt(FSE[Sz(parent)] * FSE[Sz(parent)] + FSE[Sz(s)] * FSE[Sz(s)]);
    FNode.erase(FNode.begin() + p);
    // A link to the parent is redirected to s first, and s is then shifted like any other id. Two
    // ids disappear, so ids above the parent fall by 2 and those between k and the parent by 1; k
    // is a taxon and therefore always below the parent.
    auto renumber = [&](std::int32_t id) {
        if (id == parent)
            id = s;
        if (id > parent)
            return id - 2;
        if (id > k)
            return id - 1;
        return id;
    };
    for (TNodePair& pair : FNode) {
        pair.des1 = renumber(pair.des1);
        pair.des2 = renumber(pair.des2);
    }
    // Dropping slots k and parent while keeping the order moves each remaining value to the
    // position renumber gives its node. The sibling keeps its own statistic and the parent's is
    // lost.
    auto compact = [&](std::vector<double>& v) {
        if (v.empty())
            return;
        std::vector<double> out;
        out.reserve(v.size() - 2);
        for (std::int32_t j = 0; j < static_cast<std::int32_t>(v.size()); ++j)
            if (j != k && j != parent)
                out.push_back(v[Sz(j)]);
        v = std::move(out);
    };
    compact(FBLen);
    compact(FSE);
    compact(FStats);
    // Comes last, since compact and renumber work with the old numbering. Pairs and branch arrays
    // already have the new size here, so the resize cuts nothing more from them.
    SetNoOfOTUs(FN - 1);
}

// Attaches a new taxon, numbered with the old N, beside node t under a new internal node. With
// pairs {0,1}, {2,3} and t = 2, the result is {0,1}, {2,3}, {5,4}: the old node 3 is now 4, and
// the new node 5 joins taxon 2 to the new taxon 3. The last pair must belong to the root, because
// it is moved to the end of the larger array without its links being followed.
void TTreeData::AddOTU(std::int32_t t) {
    if (t < 0 || t > 2 * FN - 2)
        throw Exception("AddOTU: no node " + std::to_string(t) + " in a tree of " +
                        std::to_string(FN) + " taxa.");
    const std::int32_t oldN = FN;
    const std::int32_t oldRoot = 2 * oldN - 2;
    // Copies are taken before the resize because the shifts below read the old positions while
    // writing new ones in the same arrays.
    std::vector<TNodePair> old = FNode;
    std::vector<double> oldBLen = FBLen, oldSE = FSE, oldStats = FStats;
    SetNoOfOTUs(oldN + 1);
    const std::int32_t n = FN; // the new N
    auto renumber = [&](std::int32_t id) { return id >= oldN ? id + 1 : id; };
    const std::int32_t newInternal = 2 * n - 3;
    for (std::int32_t i = 0; i < oldN - 1; ++i) {
        TNodePair p = old[Sz(i)];
        // The parent of t now points to the new internal node, and other ids from the old N upward
        // rise by 1 to make room for the new taxon.
        p.des1 = p.des1 == t ? newInternal : renumber(p.des1);
        p.des2 = p.des2 == t ? newInternal : renumber(p.des2);
        old[Sz(i)] = p;
    }
    // Above the old root there is no branch to split, so a new last pair joins the old root and
    // the new taxon. The old root's shifted id equals newInternal in this case.
    if (t == oldRoot) {
        for (std::int32_t i = 0; i < oldN - 1; ++i)
            FNode[Sz(i)] = old[Sz(i)];
        FNode[Sz(n - 2)] = {renumber(t), n - 1};
    } else {
        for (std::int32_t i = 0; i < oldN - 2; ++i)
            FNode[Sz(i)] = old[Sz(i)];
        // The root pair moves to the last place so that the root stays at 2N-2, and the new
        // internal node takes the place just before it.
        FNode[Sz(n - 2)] = old[Sz(oldN - 2)];
        FNode[Sz(n - 3)] = {renumber(t), n - 1};
    }
    auto shift = [&](std::vector<double>& v, const std::vector<double>& from) {
        if (v.empty())
            return;
        // The old root has no branch, so the loop stops one id short of it. Node t keeps its whole
        // length, and the new taxon and the new internal node start at 0.
        for (std::int32_t j = 0; j < 2 * oldN - 2; ++j)
            v[Sz(renumber(j))] = from[Sz(j)];
        v[Sz(n - 1)] = 0.0;
        v[Sz(newInternal)] = 0.0;
    };
    shift(FBLen, oldBLen);
    shift(FSE, oldSE);
    shift(FStats, oldStats);
}

// Counts the bytes of one stored tree: three doubles, 8 bytes per pair, 8 per branch value, then a
// 4-byte count with the coverage doubles. For 5 taxa with lengths, no SE and version 606 this is
// 24 + 32 + 64 + 64 + 4 + 32 = 220. The arithmetic is 64-bit so that a large N does not overflow.
// It must change together with ReadFromFile, which requires this many bytes up front.
std::int64_t TTreeData::BlockSize(std::int32_t n, bool withBLen, bool withSE, std::int32_t version,
                                  bool withStats) {
    const std::int64_t branches = 2 * static_cast<std::int64_t>(n) - 2;
    std::int64_t size = 3 * 8 + (static_cast<std::int64_t>(n) - 1) * 8;
    if (withBLen)
        size += branches * 8;
    if (withSE)
        size += branches * 8;
    if (version >= 401 || withStats)
        size += branches * 8;
    if (version >= 606)
        size += 4 + (static_cast<std::int64_t>(n) - 1) * 8;
    return size;
}

// Statistics and coverage are written even when unused, as zeros if need be, which is the layout
// ReadFromFile expects from version 606 on. Lengths and SEs are written only when the tree has
// them, with no mark in the block to say so.
void TTreeData::WriteToFile(std::ostream& out) const {
    WriteDouble(out, FFreq);
    WriteDouble(out, FValue);
    WriteDouble(out, FValue2);
    for (const TNodePair& p : FNode) {
        WriteInt32(out, p.des1);
        WriteInt32(out, p.des2);
    }
    for (const double x : FBLen)
        WriteDouble(out, x);
    for (const double x : FSE)
        WriteDouble(out, x);
    for (const double x : FStats)
        WriteDouble(out, x);
    WriteInt32(out, FN - 1);
    for (std::int32_t i = 0; i < FN - 1; ++i)
        WriteDouble(out, GetDataCoverage(i));
}

void TTreeData::ReadFromFile(TBinaryReader& in, std::int32_t version) {
    // The block's size follows from N and the flags: a shorter rest of the
    // file is refused before anything is read.
    in.Require(BlockSize(FN, FHasBLen, FHasSE, version, FIsStats));
    FFreq = in.ReadDouble();
    FValue = in.ReadDouble();
    FValue2 = in.ReadDouble();
    for (TNodePair& p : FNode) {
        p.des1 = in.ReadInt32();
        p.des2 = in.ReadInt32();
    }
    for (double& x : FBLen)
        x = in.ReadDouble();
    for (double& x : FSE)
        x = in.ReadDouble();
    // An older block without statistics leaves the present values in place, as a version below 606
    // does for coverage.
    if (version >= 401 || FIsStats)
        for (double& x : FStats)
            x = in.ReadDouble();
    if (version >= 606) {
        const std::int32_t count = in.ReadInt32();
        // The stored count must agree with N before the array is filled. The pairs and branch
        // values have been overwritten by this point, so a tree that raises here is only partly
        // read.
        if (count != FN - 1)
            throw EDamagedStream("The file is damaged: a tree of " + std::to_string(FN) +
                                 " taxa stores " + std::to_string(count) +
                                 " data-coverage values instead of " + std::to_string(FN - 1) +
                                 ".");
        EnsureDataCoverage();
        for (double& x : FDataCoverage)
            x = in.ReadDouble();
    }
}

// Each flag set carries its own count, so it can be read back without knowing N. ReadNodeFlags
// takes A and then B in this same order.
void TTreeData::WriteNodeFlags(std::ostream& out) const {
    for (const std::vector<bool>* flags : {&FNodeFlagA, &FNodeFlagB}) {
        WriteInt32(out, static_cast<std::int32_t>(flags->size()));
        for (const bool b : *flags)
            WriteBool(out, b);
    }
}

void TTreeData::ReadNodeFlags(TBinaryReader& in) {
    for (std::vector<bool>* flags : {&FNodeFlagA, &FNodeFlagB}) {
        const std::int32_t count = in.ReadInt32();
        // The count comes from the stream, so the remaining data is checked against it before
        // memory is reserved.
        in.Require(count);
        flags->assign(Sz(count), false);
        for (std::int32_t i = 0; i < count; ++i)
            (*flags)[Sz(i)] = in.ReadBool();
    }
}

// Values are printed with four decimals, so this text is no exact copy of the tree. A BLen line
// appears for every branch, 0 when the tree has no lengths, while SE and Stats lines follow it
// only when those flags are on.
std::vector<std::string> TTreeData::StateToStringList(const std::string& comment) const {
    std::vector<std::string> lines;
    lines.push_back("TTreeData=MyName");
    if (!comment.empty())
        lines.push_back("TTreeData.Comment=" + comment);
    lines.push_back("TTreeData.NoOfOTUs=" + std::to_string(FN));
    lines.push_back("TTreeData.Value=" + Fixed4(FValue));
    lines.push_back("TTreeData.Value2=" + Fixed4(FValue2));
    lines.push_back("TTreeData.Freq=" + Fixed4(FFreq));
    lines.push_back("TTreeData.SBL=" + Fixed4(SBL()));
    lines.push_back("TTreeData.isBLen=" + BoolText(FHasBLen));
    lines.push_back("TTreeData.isSE=" + BoolText(FHasSE));
    lines.push_back("TTreeData.isStats=" + BoolText(FIsStats));
    for (std::int32_t i = 0; i < FN - 1; ++i)
        lines.push_back("TTreeData.Node[" + std::to_string(i) +
                        "]=des1:" + std::to_string(FNode[Sz(i)].des1) +
                        ", des2:" + std::to_string(FNode[Sz(i)].des2));
    for (std::int32_t j = 0; j <= 2 * FN - 3; ++j) {
        lines.push_back("BLen[" + std::to_string(j) + "]=" + Fixed4(GetBLen(j)));
        if (FHasSE)
            lines.push_back("SE[" + std::to_string(j) + "]=" + Fixed4(FSE[Sz(j)]));
        if (FIsStats)
            lines.push_back("Stats[" + std::to_string(j) + "]=" + Fixed4(FStats[Sz(j)]));
    }
    return lines;
}

} // namespace zelk
