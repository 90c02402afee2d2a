/*
 * Tests a list of taxa through its public calls: lookup and selection, moving and sorting, group
 * numbering, the choice of the active list, and a binary block written and read back. Many tests
 * start from MakeTaxa, which turns short descriptions into a filled list, then compare the
 * resulting order of names or the exact bytes. TBlock assembles blocks by hand, so reading is also
 * checked on input the writer would not produce. Some tests set process-wide data or view objects,
 * which later tests would see, so they reset them before ending.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "core/BinaryStreamIO.h"
#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MOtuInfo.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Describes one taxon for MakeTaxa. The defaults let a test name just the fields it cares about,
// and Used starts as true, whereas a new TOtuInfo starts unused.
struct TTaxon {
    TTaxon(std::string name, std::string group = "", std::string species = "",
           std::string population = "", bool used = true)
        : Name(std::move(name)), Group(std::move(group)), Species(std::move(species)),
          Population(std::move(population)), Used(used) {}
    std::string Name, Group, Species, Population;
    bool Used;
};

// Taxa with Ids 0 .. n-1 in the given order.
TAllOtuInfo MakeTaxa(const std::vector<TTaxon>& taxa) {
    TAllOtuInfo all;
    // The size must be set first, since SetOtu refuses an index beyond it, and it can be set a
    // single time per list.
    all.SetNoOfOtus(static_cast<std::int32_t>(taxa.size()));
    for (std::size_t i = 0; i < taxa.size(); ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = static_cast<std::int32_t>(i);
        otu->Name = taxa[i].Name;
        otu->GpName = taxa[i].Group;
        otu->SpName = taxa[i].Species;
        otu->PopName = taxa[i].Population;
        otu->IsUsed = taxa[i].Used;
        all.SetOtu(static_cast<std::int32_t>(i), std::move(otu));
    }
    return all;
}

std::vector<std::string> Names(const TAllOtuInfo& all) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < all.NoOfOtus(); ++i)
        names.push_back(all.Otu(i)->Name);
    return names;
}

// The pointers are borrowed from the list and become invalid once it is destroyed, so callers keep
// the list in a variable.
std::vector<TOtuInfo*> AllOf(const TAllOtuInfo& all) {
    std::vector<TOtuInfo*> list;
    for (std::int32_t i = 0; i < all.NoOfOtus(); ++i)
        list.push_back(all.Otu(i));
    return list;
}

// ---- TOtuInfo / TAllOtuInfo basics -----------------------------------------------

TEST(TOtuInfo, StartsEmptyAndAssignSharesTheDataBlocks) {
    TOtuInfo a;
    EXPECT_EQ(a.Id, -1);
    EXPECT_TRUE(a.Name.empty() && a.GpName.empty() && a.SpName.empty() && a.PopName.empty());
    EXPECT_FALSE(a.IsUsed || a.IsHidden || a.IsOutgroupMember);
    EXPECT_EQ(a.Data, nullptr);
    EXPECT_EQ(a.AminoData, nullptr);

    char seq[] = "ACGT";
    char amino[] = "T";
    a.Id = 3;
    a.Name = "T3";
    a.GpName = "G";
    a.IsHidden = true;
    a.Data = seq;
    a.AminoData = amino;
    TOtuInfo b;
    b.Assign(a);
    EXPECT_EQ(b.Id, 3);
    EXPECT_EQ(b.Name, "T3");
    EXPECT_TRUE(b.IsHidden);
    EXPECT_EQ(b.Data, static_cast<void*>(seq));
    EXPECT_EQ(b.AminoData, static_cast<void*>(amino));
}

TEST(TAllOtuInfo, SetNoOfOtusIsAllowedOnce) {
    TAllOtuInfo all = MakeTaxa({{"a"}, {"b"}});
    try {
        all.SetNoOfOtus(5);
        FAIL() << "second SetNoOfOtus accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Memory error in TAllOtuInfo.SetNoOfOtus");
    }
    EXPECT_EQ(all.NoOfOtus(), 2);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"a", "b"}));
}

TEST(TAllOtuInfo, IndexBeyondTheTaxaIsOutOfBounds) {
    TAllOtuInfo all = MakeTaxa({{"a"}, {"b"}});
    try {
        all.Otu(2);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Out of Bounds.");
    }
    // The two ends fail differently: an index past the last taxon gives zelk's own Exception, a
    // negative one std::out_of_range.
    EXPECT_THROW(all.Otu(-1), std::out_of_range);
    EXPECT_THROW(all.SetOtu(2, std::make_unique<TOtuInfo>()), Exception);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"a", "b"}));
}

TEST(TAllOtuInfo, SelectionQueries) {
    TAllOtuInfo all = MakeTaxa({{"a", "G1"}, {"b", "", "", "", false}, {"c"}, {"d", "G2"}});
    all.Otu(2)->IsHidden = true;

    std::vector<TOtuInfo*> list{all.Otu(1)}; // cleared first
    // Taxon 1 is unused and taxon 2 is used but hidden. The flag asks for hidden taxa to be left
    // out, so false gives 0, 2, 3 and true gives 0, 3.
    all.GetUsedOtus(list, false);
    EXPECT_EQ(list, (std::vector<TOtuInfo*>{all.Otu(0), all.Otu(2), all.Otu(3)}));
    all.GetUsedOtus(list, true);
    EXPECT_EQ(list, (std::vector<TOtuInfo*>{all.Otu(0), all.Otu(3)}));
    EXPECT_EQ(all.NoOfUsedOtus(), 3);

    TLongintList idx;
    // A leftover value that must vanish: the call replaces the list's content and does not append
    // to it.
    idx.Add(99);
    EXPECT_EQ(all.GetUsedIndexes(&idx), 2); // the hidden taxon stays out
    EXPECT_EQ(idx.Values(), (std::vector<std::int32_t>{0, 3}));
    EXPECT_EQ(all.GetUsedIndexes(nullptr), 0);

    EXPECT_EQ(all.FindOtuByName("D"), all.Otu(3));
    EXPECT_EQ(all.FindOtuByName("e"), nullptr);
}

TEST(TAllOtuInfo, UsedOtusAndFirstGivesTaxonZerosDataAndName) {
    TAllOtuInfo all = MakeTaxa({{"first", "", "", "", false}, {"second"}});
    // Plain text ended by a zero byte, since the data comes back as a string without a length
    // being passed.
    char seq[] = "AC-T";
    all.Otu(0)->Data = seq;
    // Taxon 0 is unused and so missing from the list, yet its data and name are returned all the
    // same.
    std::vector<TOtuInfo*> list;
    std::string data, name;
    all.GetUsedOtusAndFirst(list, false, data, name);
    EXPECT_EQ(list, (std::vector<TOtuInfo*>{all.Otu(1)}));
    EXPECT_EQ(data, "AC-T");
    EXPECT_EQ(name, "first");
}

TEST(TAllOtuInfo, Outgroup) {
    TAllOtuInfo none;
    EXPECT_FALSE(none.HasOutgroup());
    TAllOtuInfo all = MakeTaxa({{"a"}, {"b", "", "", "", false}});
    EXPECT_FALSE(all.HasOutgroup());
    all.Otu(1)->IsOutgroupMember = true;
    EXPECT_TRUE(all.HasOutgroup());
    // The member flag alone is enough for HasOutgroup, while HasUsedOutgroup also wants that
    // member to be in use.
    EXPECT_FALSE(all.HasUsedOutgroup());
    all.Otu(1)->IsUsed = true;
    EXPECT_TRUE(all.HasUsedOutgroup());
}

TEST(TAllOtuInfo, MoveOtu) {
    TAllOtuInfo all = MakeTaxa({{"a"}, {"b"}, {"c"}, {"d"}});
    // The target is the taxon's place after the move: with a taken out, b c d remain, and a goes
    // back in at index 2.
    all.MoveOtu(0, 2);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"b", "c", "a", "d"}));
    all.MoveOtu(3, 0);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"d", "b", "c", "a"}));
    EXPECT_THROW(all.MoveOtu(0, 4), std::out_of_range);
}

// ---- Sorting --------------------------------------------------------------------

struct TSortCase {
    const char* Label;
    void (TAllOtuInfo::*Sort)();
    std::vector<std::string> Expected;
};

TEST(TAllOtuInfo, SortsByEachKey) {
    // name, group, species, population
    const std::vector<TTaxon> taxa = {
        {"delta", "beta", "", "p2"},  {"Alpha", "", "s1", ""}, {"charlie", "Alpha", "S2", "P1"},
        {"bravo", "alpha", "", "p3"}, {"echo", "", "s0", ""},
    };
    const std::vector<TSortCase> cases = {
        {"by Id", &TAllOtuInfo::SortById, {"delta", "Alpha", "charlie", "bravo", "echo"}},
        {"by name asc",
         &TAllOtuInfo::SortByNameAsc,
         {"Alpha", "bravo", "charlie", "delta", "echo"}},
        {"by name des",
         &TAllOtuInfo::SortByNameDes,
         {"echo", "delta", "charlie", "bravo", "Alpha"}},
        {"by group and name",
         &TAllOtuInfo::SortByGroupAndName,
         {"bravo", "charlie", "delta", "Alpha", "echo"}},
        {"by species asc",
         &TAllOtuInfo::SortBySpeciesAsc,
         {"echo", "Alpha", "charlie", "delta", "bravo"}},
        {"by species des",
         &TAllOtuInfo::SortBySpeciesDes,
         {"delta", "bravo", "charlie", "Alpha", "echo"}},
        {"by population asc",
         &TAllOtuInfo::SortByPopulationAsc,
         {"charlie", "delta", "bravo", "echo", "Alpha"}},
        {"by population des",
         &TAllOtuInfo::SortByPopulationDes,
         {"echo", "Alpha", "bravo", "delta", "charlie"}},
    };
    for (const TSortCase& c : cases) {
        TAllOtuInfo all = MakeTaxa(taxa);
        // The start order also matters for ties. Sorted by name downwards the taxa run echo,
        // delta, charlie, bravo, Alpha, and the expected species and population lists keep that
        // relative order for taxa whose key is empty: echo stays before Alpha in both population
        // sorts, and delta before bravo in both species sorts.
        all.SortByNameDes(); // start from another order
        (all.*c.Sort)();
        EXPECT_EQ(Names(all), c.Expected) << c.Label;
    }
}

TEST(TAllOtuInfo, GroupSortPutsTaxaWithoutAGroupLastAscendingAndFirstDescending) {
    TAllOtuInfo all = MakeTaxa({{"n1"}, {"b", "B"}, {"n2"}, {"a", "a"}, {"c", "Cc"}});
    all.SortByGroupAsc();
    std::vector<std::string> names = Names(all);
    // The group names in use are compared without case: a, B, Cc. The order of n1 and n2 is left
    // open; just their empty groups are checked.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(all.Otu(3)->GpName.empty() && all.Otu(4)->GpName.empty());

    all.SortByGroupDes();
    names = Names(all);
    EXPECT_TRUE(all.Otu(0)->GpName.empty() && all.Otu(1)->GpName.empty());
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"c", "b", "a"}));
}

TEST(TAllOtuInfo, TextOrderPutsAPrefixFirstAndComparesOtherBytesAsTheyAre) {
    TAllOtuInfo all = MakeTaxa({{"abc"}, {"AB"}, {"ab_"}, {"ab["}});
    all.SortByNameAsc();
    // Compared as upper case: 'C' (0x43) < '[' (0x5B) < '_' (0x5F).
    EXPECT_EQ(Names(all), (std::vector<std::string>{"AB", "abc", "ab[", "ab_"}));
}

TEST(TAllOtuInfo, DisplayOrderFollowsTheShownViewState) {
    TAllOtuInfo all = MakeTaxa({{"t0"}, {"t1"}, {"t2"}});
    // The function maps an Id to a sort key, smallest first: Ids 0, 1, 2 become 0, -1, -2, which
    // puts t2 first.
    all.SortByDisplayOrder([](std::int32_t id) { return -id; });
    EXPECT_EQ(Names(all), (std::vector<std::string>{"t2", "t1", "t0"}));

    all.SortByDisplayOrder(); // no view state: by Id
    EXPECT_EQ(Names(all), (std::vector<std::string>{"t0", "t1", "t2"}));

    VS_DistDataExplorer = std::make_unique<TVS_DistDataExplorer>();
    // The list is read as row to Id: row 0 shows taxon 1, row 1 taxon 2, row 2 taxon 0.
    for (const int id : {1, 2, 0})
        VS_DistDataExplorer->TaxonOrder.Add(id);
    all.SortByDisplayOrder();
    EXPECT_EQ(Names(all), (std::vector<std::string>{"t1", "t2", "t0"}));

    VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>(); // sequence view wins
    VS_SeqDataExplorer->SetDisplayTaxon(0, 2);
    all.SortByDisplayOrder(); // 2 is listed; 0 and 1 follow by Id
    EXPECT_EQ(Names(all), (std::vector<std::string>{"t2", "t0", "t1"}));
    // Both view states are globals; left set, they would change the result of later calls to
    // SortByDisplayOrder without an argument.
    VS_SeqDataExplorer.reset();
    VS_DistDataExplorer.reset();
}

// ---- Group functions -------------------------------------------------------------

TEST(GroupFunctions, GroupIndexesAndDistinctCounts) {
    // One input with its expected results: Ids from GetGroupIndexes, where -1 means no group
    // number, and Distinct from CountDistinctGroups.
    struct TCase {
        std::vector<std::string> Groups;
        std::vector<std::int32_t> Ids;
        std::int32_t Distinct;
    };
    // Numbering ignores case while counting does not: A, b, a, B get two numbers but count as four
    // groups. Numbering goes on to new groups until it meets a taxon without one. In A, empty, B
    // the B therefore stays at -1, while in A, empty, A the last taxon already got 0 when the
    // first one's group was numbered.
    const std::vector<TCase> cases = {
        {{"A", "b", "a", "B"}, {0, 1, 0, 1}, 4}, // case-sensitive count
        {{"A", "", "A"}, {0, -1, 0}, 1},         // numbered before the stop at the empty group
        {{"A", "", "B"}, {0, -1, -1}, 2},        {{"", "A"}, {-1, -1}, 1},
        {{"x", "y", "x", "z"}, {0, 1, 0, 2}, 3}, {{"", ""}, {-1, -1}, 0},
    };
    for (const TCase& c : cases) {
        std::vector<TTaxon> taxa;
        for (const std::string& g : c.Groups)
            taxa.push_back({"t", g});
        const TAllOtuInfo all = MakeTaxa(taxa);
        const std::vector<TOtuInfo*> list = AllOf(all);
        std::vector<std::int32_t> ids(list.size(), 7);
        GetGroupIndexes(list, ids);
        EXPECT_EQ(ids, c.Ids) << ::testing::PrintToString(c.Groups);
        EXPECT_EQ(CountDistinctGroups(&list), c.Distinct) << ::testing::PrintToString(c.Groups);
    }
    EXPECT_EQ(CountDistinctGroups(nullptr), 0);
    const TAllOtuInfo one = MakeTaxa({{"t", "A"}});
    GetGroupIndexes(AllOf(one), {}); // nothing to fill
}

// ---- Active taxa -----------------------------------------------------------------

TEST(GetActiveOtuInfo, PrefersSequenceDataThenDistanceData) {
    // Relies on both data globals being empty at the start, which holds as long as each test that
    // sets them also resets them.
    EXPECT_EQ(GetActiveOtuInfo(), nullptr);
    D_InputDistData = std::make_unique<TD_InputDistdata>();
    D_InputDistData->SetOtuInfos(std::make_unique<TAllOtuInfo>());
    EXPECT_EQ(GetActiveOtuInfo(), D_InputDistData->OtuInfos());
    D_InputSeqData = std::make_unique<TD_InputSeqData>();
    EXPECT_EQ(GetActiveOtuInfo(), D_InputDistData->OtuInfos()); // a data set without taxa yet
    D_InputSeqData->OtuInfos = std::make_unique<TAllOtuInfo>();
    EXPECT_EQ(GetActiveOtuInfo(), D_InputSeqData->OtuInfos.get());
    D_InputSeqData.reset();
    EXPECT_EQ(GetActiveOtuInfo(), D_InputDistData->OtuInfos());
    D_InputDistData.reset();
    EXPECT_EQ(GetActiveOtuInfo(), nullptr);
}

// ---- Taxa block ------------------------------------------------------------------

// Builds a block byte by byte.
struct TBlock {
    std::ostringstream Out;
    // Each method returns the block itself, so a test can chain the fields in the order they stand
    // in the stream.
    TBlock& Text(std::string_view t) {
        WriteCountedText(Out, t);
        return *this;
    }
    TBlock& Int(std::int32_t v) {
        WriteInt32(Out, v);
        return *this;
    }
    TBlock& Byte(char b) {
        Out.put(b);
        return *this;
    }
    TBlock& Double(double d) {
        WriteDouble(Out, d);
        return *this;
    }
    std::string Bytes() const { return Out.str(); }
};

TEST(TaxaBlock, LayoutIsLittleEndianWithCountedTexts) {
    TAllOtuInfo all = MakeTaxa({{"A", "g", "s", "p"}, {"B", "", "", "", false}});
    std::vector<double> rows[2] = {{0.0, 0.5}, {0.5, 0.0}};
    all.Otu(0)->Data = rows[0].data();
    all.Otu(1)->Data = rows[1].data();
    // Four different bytes make the byte order visible: they must come out as 04 03 02 01.
    all.Otu(0)->Id = 0x01020304;
    std::ostringstream out;
    all.WriteToStream(out, DataDist);
    const std::string bytes = out.str();
    // Four counted texts come first, each a 4-byte length followed by its bytes: 7 bytes for the
    // names and 6 for each of the three others, 25 together. Two 4-byte Ids bring it to 33 and two
    // used flags to 35. The length is passed explicitly because the literal contains zero bytes
    // and would otherwise end at the first.
    const std::string expectedStart =
        std::string("\x03\0\0\0A,B\x02\0\0\0g,\x02\0\0\0s,\x02\0\0\0p,"
                    "\x04\x03\x02\x01\x01\0\0\0\x01\0",
                    35);
    EXPECT_EQ(bytes.substr(0, 35), expectedStart);
    EXPECT_EQ(bytes.size(), 35u + 4 * 8);
}

TEST(TaxaBlock, RoundTripKeepsTaxaAndDistances) {
    TAllOtuInfo all = MakeTaxa({{"t1", "G", "S", "P"}, {"t2", "G", "", ""}, {"t3", "", "S2", "P"}});
    all.Otu(1)->IsUsed = false;
    all.Otu(2)->Id = 7;
    std::vector<std::vector<double>> m = {{0, 1.5, 2}, {1.5, 0, -0.25}, {2, -0.25, 0}};
    for (int i = 0; i < 3; ++i)
        all.Otu(i)->Data = m[static_cast<std::size_t>(i)].data();
    std::stringstream io;
    all.WriteToStream(io, DataDist);
    io << "after";

    TAllOtuInfo back;
    back.ReadFromStream(io, false);
    ASSERT_EQ(back.NoOfOtus(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        const TOtuInfo& a = *all.Otu(i);
        const TOtuInfo& b = *back.Otu(i);
        EXPECT_EQ(b.Id, a.Id);
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.GpName, a.GpName);
        EXPECT_EQ(b.SpName, a.SpName);
        EXPECT_EQ(b.PopName, a.PopName);
        EXPECT_EQ(b.IsUsed, a.IsUsed);
        const auto* row = static_cast<const double*>(b.Data);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(row[j], m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
    }
    std::string rest;
    io >> rest;
    EXPECT_EQ(rest, "after"); // the block is read exactly
}

TEST(TaxaBlock, EmptyNamePartsAreKeptAndOnlyOneMeansTrue) {
    // The number of taxa comes from the commas in the first text: two commas give three names, the
    // middle one empty. No distances follow the used flags, which is accepted here because the
    // reader is told to skip them.
    std::stringstream io(TBlock()
                             .Text("a,,b")
                             .Text(",,")
                             .Text(",,")
                             .Text(",,")
                             .Int(0)
                             .Int(1)
                             .Int(2)
                             .Byte(1)
                             .Byte(2)
                             .Byte(0)
                             .Bytes());
    TAllOtuInfo all;
    all.ReadFromStream(io, true);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(all.Otu(0)->IsUsed);
    EXPECT_FALSE(all.Otu(1)->IsUsed); // 2 is not True
    EXPECT_FALSE(all.Otu(2)->IsUsed);
    ASSERT_NE(all.Otu(2)->Data, nullptr); // rows exist even when skipped
    EXPECT_EQ(static_cast<const double*>(all.Otu(2)->Data)[2], 0.0);
}

TEST(TaxaBlock, CommaInANameIsRefusedAndNothingIsWritten) {
    struct TCase {
        TTaxon Taxon;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        {{"Homo,sapiens", "G"}, "the name \"Homo,sapiens\" of taxon \"Homo,sapiens\""},
        {{"T2", "Apes,Old"}, "the group name \"Apes,Old\" of taxon \"T2\""},
        {{"T2", "G", "s,1"}, "the species name \"s,1\" of taxon \"T2\""},
        {{"T2", "G", "", "p,1"}, "the population name \"p,1\" of taxon \"T2\""},
    };
    for (const TCase& c : cases) {
        TAllOtuInfo all = MakeTaxa({{"T1"}, c.Taxon});
        // Both taxa get valid rows, so the comma is the sole reason left for refusing the block.
        double rows[2][2] = {{0, 1}, {1, 0}};
        all.Otu(0)->Data = rows[0];
        all.Otu(1)->Data = rows[1];
        std::ostringstream out;
        try {
            all.WriteToStream(out, DataDist);
            ADD_FAILURE() << "accepted " << c.Expected;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("comma"), std::string::npos);
        }
        // The names are checked before the first byte goes out; otherwise the stream would be left
        // holding part of a block.
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(TaxaBlock, BlocksThatCannotBeReadBackAreRefused) {
    std::ostringstream out;
    TAllOtuInfo none;
    EXPECT_THROW(none.WriteToStream(out, DataDist), Exception); // would read back as one taxon
    TAllOtuInfo noRows = MakeTaxa({{"a"}});
    EXPECT_THROW(noRows.WriteToStream(out, DataDist), Exception);
    EXPECT_THROW(noRows.WriteToStream(out, DataString), Exception);
    EXPECT_TRUE(out.str().empty());
}

// A small block that reads without error, 66 bytes long: 24 for the four texts, 8 for the Ids, 2
// for the used flags and 32 for the 2 by 2 distances.
std::string ValidBlock() {
    return TBlock()
        .Text("a,b")
        .Text("g,h")
        .Text(",")
        .Text(",")
        .Int(0)
        .Int(1)
        .Byte(1)
        .Byte(1)
        .Double(0)
        .Double(1)
        .Double(1)
        .Double(0)
        .Bytes();
}

TEST(TaxaBlock, EveryTruncationIsRefusedAsDamagedAndKeepsNothing) {
    const std::string block = ValidBlock();
    // Cuts after 0 to 65 bytes, so the block is broken off at each of its bytes once.
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
        std::istringstream in(block.substr(0, cut));
        TAllOtuInfo all;
        EXPECT_THROW(all.ReadFromStream(in, false), EDamagedStream) << "cut at " << cut;
        EXPECT_EQ(all.NoOfOtus(), 0) << "cut at " << cut;
        // tellg returns -1 on a stream in a failed state, so 0 shows that the reader both cleared
        // the error and went back to where it began.
        EXPECT_EQ(in.tellg(), 0) << "cut at " << cut;
    }
    std::istringstream whole(block);
    TAllOtuInfo all;
    all.ReadFromStream(whole, false);
    EXPECT_EQ(all.NoOfOtus(), 2);
}

TEST(TaxaBlock, CorruptedCountsAreRefusedAsDamaged) {
    struct TCase {
        const char* Label;
        std::string Bytes;
    };
    // The first two put a length that cannot be right in front of a valid block. The third lists
    // two names but one group; its 32 zero bytes stand for the four distances, so the count is the
    // sole mismatch. The last supplies one distance of the four that two taxa need.
    const std::vector<TCase> cases = {
        {"huge name length", TBlock().Int(0x7FFFFFFF).Bytes() + ValidBlock()},
        {"negative name length", TBlock().Int(-5).Bytes() + ValidBlock()},
        {"fewer groups than names",
         TBlock().Text("a,b").Text("g").Text(",").Text(",").Int(0).Int(1).Byte(1).Byte(1).Bytes() +
             std::string(32, '\0')},
        {"rows missing", TBlock()
                             .Text("a,b")
                             .Text(",")
                             .Text(",")
                             .Text(",")
                             .Int(0)
                             .Int(1)
                             .Byte(1)
                             .Byte(1)
                             .Double(0)
                             .Bytes()},
    };
    for (const TCase& c : cases) {
        std::istringstream in(c.Bytes);
        TAllOtuInfo all;
        try {
            all.ReadFromStream(in, false);
            ADD_FAILURE() << c.Label << " accepted";
        } catch (const EDamagedStream& e) {
            EXPECT_NE(e.Message().find("damaged"), std::string::npos) << c.Label;
        }
        EXPECT_EQ(all.NoOfOtus(), 0) << c.Label;
    }
}

// A stream that cannot seek, so the reader cannot know what remains.
struct TPipeBuf : std::streambuf {
    explicit TPipeBuf(std::string bytes) : Bytes(std::move(bytes)) {
        // The read area covers the object's own copy of the bytes, which must therefore stay
        // unchanged. Seeking is not overridden, and the base class answers it with failure, so
        // tellg gives -1.
        setg(Bytes.data(), Bytes.data(), Bytes.data() + Bytes.size());
    }
    std::string Bytes;
};

TEST(TaxaBlock, UnseekableStreamsAreReadAndRefusedToo) {
    TPipeBuf good(ValidBlock());
    std::istream goodIn(&good);
    TAllOtuInfo all;
    all.ReadFromStream(goodIn, false);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"a", "b"}));

    // The length claims about two billion bytes while three follow. Without a known end the reader
    // finds this out by running out of data.
    TPipeBuf bad(TBlock().Int(0x7FFFFFF0).Bytes() + "abc");
    std::istream badIn(&bad);
    TAllOtuInfo none;
    EXPECT_THROW(none.ReadFromStream(badIn, false), EDamagedStream);
    EXPECT_EQ(none.NoOfOtus(), 0);
}

TEST(TaxaBlock, ReadingIntoFilledTaxaIsRefused) {
    TAllOtuInfo all = MakeTaxa({{"x"}});
    std::istringstream in(ValidBlock());
    EXPECT_THROW(all.ReadFromStream(in, false), Exception);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"x"}));
}

// ---- View-state taxon order ---------------------------------------------------

TEST(ViewStates, StartValuesAndTaxonOrder) {
    TVS_SeqDataExplorer seq;
    EXPECT_EQ(seq.SpecialAttrPercent, 0);
    EXPECT_EQ(seq.CurRow, -1);
    EXPECT_EQ(seq.Value32, 65535);
    EXPECT_EQ(seq.SpecialAttr, zlkNone);
    EXPECT_EQ(seq.DisplayTaxon(5), 5);
    // Setting row 3 on an empty list first fills rows 0 to 2 with 0. Before that, a row without an
    // entry showed the taxon of its own number.
    seq.SetDisplayTaxon(3, 7);
    EXPECT_EQ(seq.TaxonOrder.Values(), (std::vector<std::int32_t>{0, 0, 0, 7}));
    EXPECT_EQ(seq.DisplayTaxon(3), 7);
    // While Applying is set, SetViewFlag does nothing; the same call works once it is cleared.
    seq.Applying = true;
    seq.SetViewFlag(2, true);
    EXPECT_FALSE(seq.ViewFlags[2]);
    seq.Applying = false;
    seq.SetViewFlag(2, true);
    EXPECT_TRUE(seq.ViewFlags[2]);

    TVS_DistDataExplorer dist;
    EXPECT_EQ(dist.NoOfTaxa, -1);
    EXPECT_EQ(dist.DisplayTaxon(4), 4);
    dist.SetDisplayTaxon(1, 9);
    EXPECT_EQ(dist.TaxonOrder.Values(), (std::vector<std::int32_t>{0, 9}));
}

} // namespace

} // namespace zelk
