// The tokenizer's offered operations: the dotted taxon label, the token-kind
// check and the formatted parse error.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/datafiles/TokenizerFixture.h"

namespace zelk {

namespace {

// One row of the table. The defaults let a row stop early: a row that ends after the population
// expects no outgroup and no error.
struct TDottedCase {
    const char* What;
    std::string Label;
    // Either the label fields or the error.
    std::string Name, Group, Species, Population;
    bool Outgroup = false;
    std::string Error = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// case type. Without it a failing case would be printed as raw bytes.
void PrintTo(const TDottedCase& c, std::ostream* os) {
    *os << c.What;
}

class DottedLabelTable : public TokenizerTest, public ::testing::WithParamInterface<TDottedCase> {};

// Parsed where the reader stands in line 4.
TEST_P(DottedLabelTable, ParsesOrNamesTheFault) {
    const TDottedCase& c = GetParam();
    auto t = Open("#ZELK\n!Title T;\n\n#x\n");
    t->ReadHeader();
    const std::string text = c.Label;
    if (!c.Error.empty()) {
        try {
            t->ParseDottedOtuLabel(text);
            // Returns from the test, so a label that is wrongly accepted is reported once and the
            // handler below is not involved.
            FAIL() << "no error";
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), c.Error + " (in line 4)");
            EXPECT_EQ(e.HelpContext(), HC_Parser_Error);
        }
        return;
    }
    t->ParseDottedOtuLabel(text);
    EXPECT_EQ(t->LabelName(), c.Name);
    EXPECT_EQ(t->LabelGroup(), c.Group);
    EXPECT_EQ(t->LabelSpecies(), c.Species);
    EXPECT_EQ(t->LabelPopulation(), c.Population);
    EXPECT_EQ(t->LabelIsOutgroup(), c.Outgroup);
}

// An empty value and a repeated key share the message of their key. A missing closing brace counts
// as incomplete, while other faults in the label's structure count as invalid.
const std::string BadGroup = "Invalid group specification in the otu label command";
const std::string BadSpecies = "Invalid species specification in the otu label command";
const std::string BadPopulation = "Invalid population specification in the otu label command";
const std::string BadOutgroup = "Invalid outgroup specification in the otu label command";
const std::string Incomplete = "Incomplete otu label command";
const std::string Invalid = "Invalid otu label command";

// Keys are matched in any letter case and stand in any order, and underscores become blanks in
// names and values. Only the first dot separates key from value: species.a.b gives the species
// a.b. A group called outgroup marks the taxon as an outgroup unless an isoutgroup key says
// otherwise, as row D shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DottedLabelTable,
    ::testing::Values(
        TDottedCase{"name only", "Homo_sapiens", "Homo sapiens", "", "", ""},
        TDottedCase{"all keys in any order",
                    "Homo_sapiens{population.P_1|Species.H_sapiens|GROUP.Primates}", "Homo sapiens",
                    "Primates", "H sapiens", "P 1"},
        TDottedCase{"outgroup by key", "B{isoutgroup.True|group.g}", "B", "g", "", "", true},
        TDottedCase{"the word in any case", "B{isoutgroup.TRUE}", "B", "", "", "", true},
        TDottedCase{"outgroup by group", "C{group.outgroup}", "C", "outgroup", "", "", true},
        TDottedCase{"the key wins over the group", "D{group.outgroup|isoutgroup.false}", "D",
                    "outgroup", "", "", false},
        TDottedCase{"a value runs to the next bar", "E{species.a.b|group.g}", "E", "g", "a.b", ""},
        TDottedCase{"empty group", "A{group.}", "", "", "", "", false, BadGroup},
        TDottedCase{"group twice", "A{group.x|group.y}", "", "", "", "", false, BadGroup},
        TDottedCase{"empty species", "A{species.|group.x}", "", "", "", "", false, BadSpecies},
        TDottedCase{"population twice", "A{population.p|population.q}", "", "", "", "", false,
                    BadPopulation},
        TDottedCase{"no Boolean word", "A{isoutgroup.yes}", "", "", "", "", false, BadOutgroup},
        TDottedCase{"outgroup twice", "A{isoutgroup.True|isoutgroup.True}", "", "", "", "", false,
                    BadOutgroup},
        TDottedCase{"no closing brace", "A{group.x", "", "", "", "", false, Incomplete},
        TDottedCase{"closing brace first", "A}{group.x}", "", "", "", "", false, Invalid},
        TDottedCase{"closing brace alone", "A}", "", "", "", "", false, Invalid},
        TDottedCase{"text after the braces", "A{group.x}B", "", "", "", "", false, Invalid},
        TDottedCase{"two opening braces", "A{group.x{species.y}", "", "", "", "", false, Invalid},
        TDottedCase{"unknown key", "A{colour.red}", "", "", "", "", false, Invalid},
        TDottedCase{"a part without a key", "A{group.x|Primates}", "", "", "", "", false, Invalid},
        TDottedCase{"no name", "{group.x}", "", "", "", "", false, Invalid}));

// A body reader's label token (name mode after a "#") holds the whole label.
TEST_F(TokenizerTest, ADottedLabelIsOneNameToken) {
    auto t = Open("#ZELK\n!Title T;\n#Homo_sapiens{group.Primates|isoutgroup.True} ACGT\n");
    t->ReadHeader();
    // Takes the "#" that ended the header; the name token that follows then runs through braces,
    // bars and dots up to the blank before ACGT.
    t->NextToken();
    t->ParseDottedOtuLabel(t->ReadOtuNameToken());
    EXPECT_EQ(t->LabelName(), "Homo sapiens");
    EXPECT_EQ(t->LabelGroup(), "Primates");
    EXPECT_TRUE(t->LabelIsOutgroup());
}

TEST_F(TokenizerTest, AFailedDottedLabelLeavesTheLastLabel) {
    auto t = Open("");
    t->ParseDottedOtuLabel("A{group.g|species.s|isoutgroup.True}");
    // The group h is valid and comes before the unknown key, so this shows that fields are
    // replaced only once the whole label has been accepted. A caller that catches the error still
    // sees all of label A.
    EXPECT_THROW(t->ParseDottedOtuLabel("B{group.h|colour.red}"), EParserError);
    EXPECT_EQ(t->LabelName(), "A");
    EXPECT_EQ(t->LabelGroup(), "g");
    EXPECT_EQ(t->LabelSpecies(), "s");
    EXPECT_TRUE(t->LabelIsOutgroup());
    // A label without parts clears the parts of the one before.
    t->ParseDottedOtuLabel("C");
    EXPECT_EQ(t->LabelGroup(), "");
    EXPECT_FALSE(t->LabelIsOutgroup());
}

// One row: the text is read as a token in the given mode and then checked against the kind.
struct TKindCase {
    const char* What;
    std::string Text;
    TTokenMode Mode;
    TTokenKind Kind;
    std::string Error; // empty: accepted
};

void PrintTo(const TKindCase& c, std::ostream* os) {
    *os << c.What;
}

class TokenKindTable : public TokenizerTest, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(TokenKindTable, AcceptsOrNamesTheKind) {
    const TKindCase& c = GetParam();
    auto t = Open("\n" + c.Text + " ;");
    // No header is read in this test, so the reader is set to the start by hand.
    t->ResetReader();
    t->SetTokenMode(c.Mode);
    t->NextToken();
    // The mode matters only for cutting the token out of the text. It is back at the default
    // before the check, so the check runs under the same mode in every row.
    t->SetTokenMode(tmDefault);
    if (c.Error.empty()) {
        EXPECT_NO_THROW(t->ExpectTokenKind(c.Kind));
        return;
    }
    try {
        t->ExpectTokenKind(c.Kind);
        FAIL() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), c.Error + " (in line 2)");
    }
}

// A token passes by its text as well as by how it was read: 12 read in default mode is a number,
// while 1.2.3 is one symbol but no number. Quotes make the difference for strings, since the same
// word without them is refused. A symbol counts as a character only when it is one character long.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenKindTable,
    ::testing::Values(
        TKindCase{"identifier", "abc1", tmDefault, tkIdentifier, ""},
        TKindCase{"identifier with underscores", "a_b_1", tmName, tkIdentifier, ""},
        TKindCase{"identifier starting with a digit", "1abc", tmDefault, tkIdentifier,
                  "Identifier Expected"},
        TKindCase{"identifier with a dash", "a-b", tmDefault, tkIdentifier, "Identifier Expected"},
        TKindCase{"identifier, special token", "=", tmDefault, tkIdentifier, "Identifier Expected"},
        TKindCase{"string", "\"quoted\"", tmDefault, tkString, ""},
        TKindCase{"string, symbol", "quoted", tmDefault, tkString, "String Expected"},
        TKindCase{"number", "-2.5", tmNumber, tkNumber, ""},
        TKindCase{"integer", "12", tmDefault, tkNumber, ""},
        TKindCase{"number, word", "abc", tmDefault, tkNumber, "Number Expected"},
        TKindCase{"number, two points", "1.2.3", tmDefault, tkNumber, "Number Expected"},
        TKindCase{"number, special token", "#", tmDefault, tkNumber, "Number Expected"},
        TKindCase{"char", "x", tmCharacter, tkChar, ""},
        TKindCase{"char, longer symbol", "xy", tmDefault, tkChar, "Char Expected"},
        TKindCase{"char, special token", "[", tmCharacter, tkChar, "Char Expected"}));

TEST_F(TokenizerTest, ParseErrorFmtFormatsThenNamesTheLine) {
    auto t = Open("\n\nx");
    t->ResetReader();
    t->NextToken();
    try {
        // The arguments follow printf rules, so 0.5 under %.2f appears as 0.50. The line is added
        // after formatting.
        t->ParseErrorFmt("Site %d of %s has %.2f", 12, "Seq_1", 0.5);
        FAIL() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "Site 12 of Seq_1 has 0.50 (in line 3)");
        EXPECT_EQ(e.HelpContext(), HC_Parser_Error);
    }
}

} // namespace

} // namespace zelk
