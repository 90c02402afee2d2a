/*
 * Checks the integer list, the owning item list and the locus and mutation records against fixed
 * values. The owning list tests count live items through an int that an item raises when built and
 * lowers when destroyed, so a leak or an early free shows as a wrong count. The locus tests follow
 * the allele list from absent to created to replaced, and the mutation tests follow the kind flags
 * as one setter takes over from another. Each test builds its own objects and shares no state with
 * the others.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/MLocusInfo.h"
#include "core/MLongintList.h"
#include "core/MMutationInfo.h"
#include "core/MPartitionData.h"

namespace zelk {

namespace {

// ---- TLongintList -------------------------------------------------------------

TEST(TLongintList, HoldsMinusOneAsAValue) {
    TLongintList list;
    list.Add(7);
    // The -1 passed in is a value and the 1 answered is its index. The -1 from IndexOf(8) below is
    // no value but the mark for not found.
    EXPECT_EQ(list.Add(-1), 1);
    EXPECT_EQ(list.Items(1), -1);
    EXPECT_EQ(list.IndexOf(-1), 1);
    EXPECT_EQ(list.IndexOf(8), -1);
}

TEST(TLongintList, EditsKeepOrder) {
    TLongintList list;
    for (const int v : {10, 20, 30, 20})
        list.Add(v);
    list.Insert(0, 5);
    // Count() is 5 here, one past the last index, and is still a valid place to insert: the 40
    // goes to the end.
    list.Insert(list.Count(), 40);
    // Index 1 holds the 10, moved up by the insert in front.
    list.SetItems(1, 11);
    EXPECT_EQ(list.Values(), (std::vector<std::int32_t>{5, 11, 20, 30, 20, 40}));
    EXPECT_EQ(list.Remove(20), 2); // the first of the two
    EXPECT_EQ(list.Remove(99), -1);
    // Delete takes an index where Remove takes a value, so this drops the 5 at the front.
    list.Delete(0);
    EXPECT_EQ(list.Values(), (std::vector<std::int32_t>{11, 30, 20, 40}));
    EXPECT_EQ(list.First(), 11);
    EXPECT_EQ(list.Last(), 40);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(TLongintList, BadIndexRaisesAClearError) {
    TLongintList list;
    list.Add(1);
    EXPECT_THROW(list.Items(1), std::out_of_range);
    EXPECT_THROW(list.Items(-1), std::out_of_range);
    EXPECT_THROW(list.SetItems(1, 0), std::out_of_range);
    EXPECT_THROW(list.Delete(1), std::out_of_range);
    // With one item, Insert accepts 0 and 1 while reading accepts 0 alone, so 2 is the first index
    // it refuses.
    EXPECT_THROW(list.Insert(2, 0), std::out_of_range);
    try {
        list.Items(5);
        FAIL();
    } catch (const std::out_of_range& e) {
        // The whole text is compared, including the refused index in parentheses, so a change of
        // wording must be made here too.
        EXPECT_STREQ(e.what(), "TLongintList index out of bounds (5)");
    }
    list.Clear();
    EXPECT_THROW(list.First(), std::out_of_range);
    EXPECT_THROW(list.Last(), std::out_of_range);
}

// ---- TAList -------------------------------------------------------------------

// An item that counts how many of its kind are alive.
struct TCounted {
    explicit TCounted(int& alive, std::string name) : Alive(alive), Name(std::move(name)) {
        ++Alive;
    }
    ~TCounted() { --Alive; }
    // Refers to the counter of the test, which must outlive the items; the tests declare it before
    // the list for that reason.
    int& Alive;
    std::string Name;
};

TEST(TAList, DeleteAndDestructorFreeTheItems) {
    int alive = 0;
    {
        // The block ends the list's life before the last check, so the zero there shows that the
        // destructor freed "b", which Delete had left.
        TAList<TCounted> list;
        EXPECT_EQ(list.Add(std::make_unique<TCounted>(alive, "a")), 0);
        EXPECT_EQ(list.Add(std::make_unique<TCounted>(alive, "b")), 1);
        list.Delete(0);
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(list.First()->Name, "b");
    }
    EXPECT_EQ(alive, 0);
}

TEST(TAList, InsertRemoveAndReplaceByItem) {
    int alive = 0;
    TAList<TCounted> list;
    list.Add(std::make_unique<TCounted>(alive, "b"));
    list.Insert(0, std::make_unique<TCounted>(alive, "a"));
    list.Insert(2, std::make_unique<TCounted>(alive, "c"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Last()->Name, "c");

    TCounted* b = list.Items(1);
    EXPECT_EQ(list.IndexOf(b), 1);
    // Remove answers the index the item had and frees it, so alive falls from 3 to 2.
    EXPECT_EQ(list.Remove(b), 1);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(list.IndexOf(b), -1);

    // Lives on the stack and raises alive to 3 again. Freeing it through the list would be an
    // error, hence the check that an unknown item is left alone.
    TCounted outsider(alive, "x");
    EXPECT_EQ(list.Remove(&outsider), -1); // not held: not freed
    EXPECT_EQ(list.Count(), 2);

    list.SetItems(0, std::make_unique<TCounted>(alive, "z"));
    EXPECT_EQ(list.Items(0)->Name, "z");
    EXPECT_EQ(alive, 3); // "a" was freed, "z", "c" and the outsider live
}

TEST(TAList, BadIndexRaises) {
    TAList<std::vector<std::string>> list;
    EXPECT_THROW(list.First(), std::out_of_range);
    EXPECT_THROW(list.Insert(1, std::make_unique<std::vector<std::string>>()), std::out_of_range);
    list.Add(std::make_unique<std::vector<std::string>>());
    EXPECT_THROW(list.Items(1), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
    // The index is refused before the null item matters.
    EXPECT_THROW(list.SetItems(1, nullptr), std::out_of_range);
}

// ---- TLocusInfo ---------------------------------------------------------------

TEST(TLocusInfo, WithoutAllelesAnswersEmpty) {
    const TLocusInfo locus;
    EXPECT_TRUE(locus.IsUsed);
    EXPECT_EQ(locus.Alleles(), nullptr);
    EXPECT_EQ(locus.NoOfAlleles(), 0);
    // Without a list any index gives an empty name; once a list exists, an index past its end
    // throws, as the next test shows.
    EXPECT_EQ(locus.Allele(3), "");
    EXPECT_FALSE(locus.HasAllele(""));
}

TEST(TLocusInfo, AddAlleleCreatesTheList) {
    TLocusInfo locus;
    locus.AddAllele("a");
    locus.AddAllele("b");
    ASSERT_NE(locus.Alleles(), nullptr);
    EXPECT_EQ(locus.NoOfAlleles(), 2);
    EXPECT_EQ(locus.Allele(1), "b");
    EXPECT_TRUE(locus.HasAllele("a"));
    EXPECT_FALSE(locus.HasAllele("A"));
    EXPECT_THROW(locus.Allele(2), std::out_of_range);
}

TEST(TLocusInfo, AssignReplacesTheAlleles) {
    TLocusInfo source;
    source.LocusName = "L1";
    source.IsUsed = false;
    source.AddAllele("a");
    source.AddAllele("b");
    const std::vector<std::string> expected{"a", "b"};

    TLocusInfo fresh; // never had alleles
    fresh.Assign(source);
    ASSERT_NE(fresh.Alleles(), nullptr);
    EXPECT_EQ(*fresh.Alleles(), expected);
    EXPECT_EQ(fresh.LocusName, "L1");
    EXPECT_FALSE(fresh.IsUsed);

    TLocusInfo used;
    used.AddAllele("x");
    used.Assign(source);
    EXPECT_EQ(*used.Alleles(), expected);

    // From a locus without a list: the target gets an empty list.
    used.Assign(TLocusInfo());
    ASSERT_NE(used.Alleles(), nullptr);
    EXPECT_EQ(used.NoOfAlleles(), 0);
}

TEST(TLocusInfo, AssignToItselfKeepsTheAlleles) {
    TLocusInfo locus;
    locus.AddAllele("a");
    // An Assign that cleared its own list before reading the source would lose "a" here.
    locus.Assign(locus);
    EXPECT_EQ(locus.NoOfAlleles(), 1);
    EXPECT_EQ(locus.Allele(0), "a");
}

TEST(TLocusInfo, Description) {
    TLocusInfo locus;
    locus.LocusName = "L1";
    for (const char* a : {"a", "b", "c"})
        locus.AddAllele(a);
    EXPECT_EQ(locus.Description(), "Locus: L1 with 3 alleles");
    // An empty name leaves two spaces in a row in the text.
    EXPECT_EQ(TLocusInfo().Description(), "Locus:  with 0 alleles");
}

TEST(TLocusPopFreqInfo, StartsEmpty) {
    const TLocusPopFreqInfo info;
    EXPECT_EQ(info.NoOfAlleles, 0);
    EXPECT_EQ(info.Total, 0.0);
    EXPECT_TRUE(info.AlleleFreqs.empty());
}

// ---- TMutationInfo ------------------------------------------------------------

TEST(TMutationInfo, StartsAsNoKindWithUnsetNumbers) {
    const TMutationInfo m;
    EXPECT_FALSE(m.IsInsertion() || m.IsDeletion() || m.IsPolymorphism());
    EXPECT_EQ(m.Site, -1);
    EXPECT_EQ(m.Length, -1);
    EXPECT_EQ(m.Change, "");
}

TEST(TMutationInfo, AtMostOneKindIsSet) {
    TMutationInfo m;
    m.SetIsInsertion(true);
    // Setting a second kind clears the first, so callers need not reset the old one.
    m.SetIsDeletion(true);
    EXPECT_FALSE(m.IsInsertion());
    EXPECT_TRUE(m.IsDeletion());
    EXPECT_FALSE(m.IsPolymorphism());
    m.SetIsPolymorphism(true);
    EXPECT_TRUE(m.IsPolymorphism());
    EXPECT_FALSE(m.IsDeletion());
    // Clearing the current kind leaves none set; the earlier ones do not come back.
    m.SetIsDeletion(false);
    EXPECT_FALSE(m.IsInsertion() || m.IsDeletion() || m.IsPolymorphism());
}

} // namespace

} // namespace zelk
