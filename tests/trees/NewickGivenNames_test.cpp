/*
 * Reads one-line Newick trees against a given list of names and checks which taxon numbers the
 * first pair receives, or why the import fails. Each table row holds the names, the text and the
 * expected result; the single parameterized test imports the text and takes the failure or the
 * success branch depending on whether the row has a reason. Numbers come from positions in the
 * given list, not from the order in the text, so swapped pairs show that the matching works.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "trees/MTreeList.h"

namespace zelk {
namespace {

// A tree read against given names: an unquoted underscore reads as a blank,
// a quoted name keeps it, and either matches a given name spelled either way.
struct TGivenNameCase {
    // Shown when a case fails; it is not part of the generated test name, so it may contain
    // blanks.
    const char* Label;
    std::vector<std::string> Names;
    const char* Text;
    // Holds positions in Names, in the order written. The texts open with the innermost pair, so
    // it becomes node 0. Rows with a reason put {0, 0} here, and it is not read.
    TNodePair FirstPair; // the numbers of the first two taxa written
    const char* Reason;  // nullptr: the tree is read
};

// GoogleTest finds this by argument type, so it must stay in the struct's namespace.
void PrintTo(const TGivenNameCase& c, std::ostream* os) {
    *os << c.Label << ": " << c.Text;
}

class NewickGivenNames : public ::testing::TestWithParam<TGivenNameCase> {};

TEST_P(NewickGivenNames, MatchEitherSpelling) {
    const TGivenNameCase& c = GetParam();
    TTreeList list;
    const bool ok = list.ImportFromNewick(c.Text, &c.Names);
    if (c.Reason) {
        EXPECT_FALSE(ok);
        // A failed import must leave no partly read tree behind.
        EXPECT_EQ(list.NoOfTrees(), 0);
        // Only a part of the message is compared, so its other wording may change.
        EXPECT_NE(list.NewickError().Message().find(c.Reason), std::string::npos)
            << list.NewickError().Message();
        return;
    }
    ASSERT_TRUE(ok) << list.NewickError().Message();
    ASSERT_EQ(list.NoOfTrees(), 1);
    EXPECT_EQ(list.Items(0).GetNode(0), c.FirstPair);
}

// Both lists keep the same order, Homo 0, Pan 1, Gorilla 2, so one text expects the same pair from
// either.
const std::vector<std::string> Underscored{"Homo_sapiens", "Pan_troglodytes", "Gorilla"};
const std::vector<std::string> Blanked{"Homo sapiens", "Pan troglodytes", "Gorilla"};

// An exact match comes before a match by the other spelling. With "a_b" as 0 and "a b" as 1, the
// unquoted a_b reads as "a b" and gives 1, while the quoted one gives 0, hence {1, 0}. An error
// names the taxon as read, so Pan_paniscus is reported with a blank.
INSTANTIATE_TEST_SUITE_P(
    Forms, NewickGivenNames,
    ::testing::Values(
        TGivenNameCase{"underscores on both sides",
                       Underscored,
                       "((Pan_troglodytes,Homo_sapiens),Gorilla);",
                       {1, 0},
                       nullptr},
        TGivenNameCase{"quoted names keep their underscores",
                       Underscored,
                       "(('Homo_sapiens','Pan_troglodytes'),'Gorilla');",
                       {0, 1},
                       nullptr},
        TGivenNameCase{"quoted blanks against underscores",
                       Underscored,
                       "(('Pan troglodytes','Homo sapiens'),Gorilla);",
                       {1, 0},
                       nullptr},
        TGivenNameCase{"unquoted underscores against blanks",
                       Blanked,
                       "((Homo_sapiens,Pan_troglodytes),Gorilla);",
                       {0, 1},
                       nullptr},
        TGivenNameCase{"quoted blanks against blanks",
                       Blanked,
                       "(('Pan troglodytes','Homo sapiens'),Gorilla);",
                       {1, 0},
                       nullptr},
        TGivenNameCase{"quoted underscores against blanks",
                       Blanked,
                       "(('Homo_sapiens',Pan_troglodytes),Gorilla);",
                       {0, 1},
                       nullptr},
        TGivenNameCase{"mixed forms",
                       {"Homo_sapiens", "Pan troglodytes", "Gorilla_gorilla"},
                       "(('Pan_troglodytes',Homo_sapiens),'Gorilla gorilla');",
                       {1, 0},
                       nullptr},
        // Both spellings given: each is found as written.
        TGivenNameCase{
            "both spellings given", {"a_b", "a b", "c"}, "((a_b,'a_b'),c);", {1, 0}, nullptr},
        TGivenNameCase{"a name not given",
                       Underscored,
                       "((Homo_sapiens,Pan_paniscus),Gorilla);",
                       {0, 0},
                       "'Pan paniscus' is not among the given names"},
        // Two given names read alike: the tree cannot say which it means.
        TGivenNameCase{"two given names read alike",
                       {"a_b", "a__b", "c"},
                       "((a_b,'a__b'),c);",
                       {0, 0},
                       "matches more than one of the given names"}));

} // namespace
} // namespace zelk
