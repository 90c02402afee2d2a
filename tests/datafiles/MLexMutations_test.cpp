// The mutation reader: the reference divided into genes/domains, the
// mutation statements and the errors of both parts.
#include <gtest/gtest.h>

#include "datafiles/MLexMutations.h"
#include "datafiles/MOpenDataFile.h"
#include "tests/datafiles/OpenDataFixture.h"
#include "tests/datafiles/ReaderFixture.h"

namespace zelk {

namespace {

const std::string Head = "#ZELK\n!Title Mutations;\n!Format DataType=DNA indel=-;\n";

class LexMutationsTest : public ReaderTest {
protected:
    std::unique_ptr<TLexMutations> ReadAll(const std::string& body) {
        auto r = Make<TLexMutations>(Head + body);
        r->ReadHeader();
        r->ReadData();
        return r;
    }
    // The parse error of reading body, without its line.
    std::string ErrorOf(const std::string& body, const std::string& head = Head) {
        auto r = Make<TLexMutations>(head + body);
        // Only parse errors are turned into text; another exception passes through and fails the
        // test.
        try {
            r->ReadHeader();
            r->ReadData();
        } catch (const EParserError& e) {
            std::string m = e.Message();
            // The last " (in line" is searched for, so the same words earlier in a message would
            // stay.
            const std::size_t at = m.rfind(" (in line");
            return at == std::string::npos ? m : m.substr(0, at);
        }
        return "no error";
    }
};

// The first domain has 6 + 3 = 9 sites, the comment not counted, and the second 6, so the
// reference has 15. Keywords are accepted in either case and parameters in either order,
// #polymorphism and #SNP mean the same, and the quoted text between statements is passed over.
TEST_F(LexMutationsTest, ReferenceAndStatementsAreRead) {
    const auto r = ReadAll("!Domain=First;\nACGTAC\nGTA [a comment]\n"
                           "!Gene=G2 Property=Coding CodonStart=2;\n ACG TTT\n"
                           "#polymorphism site=3 change=TG;\n\"skipped\"\n"
                           "#SNP Site=1 change=a;\n#deletion site=10 length=2;\n"
                           "#insertion length=4 site=15;\n");
    EXPECT_EQ(r->Reference(), "ACGTACGTAACGTTT");
    EXPECT_EQ(r->NoOfSites(), 15);
    ASSERT_EQ(r->NoOfDomains(), 2);
    EXPECT_EQ(r->AllDomainInfo()->Items(0)->Name, "First");
    EXPECT_EQ(r->AllDomainInfo()->Items(0)->ToSite, 8);
    // A Gene statement without a Domain names its domain after the gene, with " data" added.
    EXPECT_EQ(r->AllDomainInfo()->Items(1)->Name, "G2 data");
    EXPECT_TRUE(r->AllDomainInfo()->Items(1)->IsCoding);
    EXPECT_EQ(r->AllDomainInfo()->Items(1)->FromSite, 9);
    ASSERT_EQ(r->Mutations().size(), 4u);
    EXPECT_TRUE(r->Mutations()[0].IsPolymorphism());
    // Mutation sites stay as written, counted from 1, while FromSite and ToSite above count from
    // 0.
    EXPECT_EQ(r->Mutations()[0].Site, 3);
    EXPECT_EQ(r->Mutations()[0].Change, "TG");
    EXPECT_TRUE(r->Mutations()[1].IsPolymorphism());
    EXPECT_TRUE(r->Mutations()[2].IsDeletion());
    EXPECT_EQ(r->Mutations()[2].Length, 2);
    EXPECT_TRUE(r->Mutations()[3].IsInsertion());
    EXPECT_EQ(r->Mutations()[3].Site, 15);
    EXPECT_EQ(r->Mutations()[3].Length, 4);
    // Only the last five entries are compared, since the header may have added others before them.
    // They count sites from 1, so 0 to 8 reads "1 to 9".
    const std::vector<std::string> info(r->InfoList().end() - 5, r->InfoList().end());
    EXPECT_EQ(info,
              (std::vector<std::string>{"Domain : First", " From  : 1 to 9", "Domain : G2 data",
                                        " From  : 10 to 15", " Coding with codon start at 2"}));
}

// Sites 0 and 5 lie just outside the four of ACGT, so the valid range is 1 to the length of the
// reference. A reference must be followed by a statement: ending the file there is an error. A
// missing semicolon is noticed both at the next '#' and at the end of the file.
TEST_F(LexMutationsTest, ErrorsSayWhatIsWrong) {
    const struct {
        const char* Case;
        std::string Body;
        std::string Message;
    } cases[] = {
        {"no command", "ACGT\n#snp site=1 change=A;", "Unexpected symbol : ACGT"},
        {"other command", "!Label=x;\nACGT\n",
         "All data command statements in sequence data files must begin with gene, domain or "
         "mark commands"},
        {"end in reference", "!Domain=D;\nACGT",
         "Unexpected end of file in the reference sequence"},
        {"bad base", "!Domain=D;\nACXT\n#snp site=1 change=A;", "Invalid base found: X"},
        {"identical", "!Domain=D;\nAC.T\n#snp site=1 change=A;", "Invalid base :."},
        {"empty reference", "!Domain=D;\n#snp site=1 change=A;",
         "Reference sequence is of length zero."},
        {"zero length", "!Domain=D;\nACGT\n#deletion site=1 length=0;",
         "Zero length insertions/deletions are not allowed"},
        {"site 0", "!Domain=D;\nACGT\n#snp site=0 change=A;", "Invalid site no: 0"},
        {"site past", "!Domain=D;\nACGT\n#snp site=5 change=A;", "Invalid site no: 5"},
        {"bad change", "!Domain=D;\nACGT\n#snp site=1 change=AX;", "Invalid base found: AX"},
        {"entry", "!Domain=D;\nACGT\n#snp site=1 length=2;", "Invalid entry"},
        {"directive", "!Domain=D;\nACGT\n#swap site=1;", "Unknown directive : swap"},
        {"no semicolon", "!Domain=D;\nACGT\n#snp site=1 change=A\n#snp site=2 change=C;",
         " all mutation statements should end with a semicolon."},
        {"end of file", "!Domain=D;\nACGT\n#snp site=1 change=A",
         " all mutation statements should end with a semicolon."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Body), c.Message) << c.Case;
    // NSeqs is refused in the header of a mutation file, so the body is not reached.
    EXPECT_EQ(ErrorOf("!Domain=D;\nACGT\n", "#ZELK\n!Title t;\n!Format DataType=DNA NSeqs=2;\n"),
              "Invalid statement in format");
}

TEST_F(LexMutationsTest, StarIsNoAminoAcidHere) {
    EXPECT_EQ(ErrorOf("!Domain=D;\nMK*\n", "#ZELK\n!Title t;\n!Format DataType=Protein;\n"),
              "Invalid base found: *");
}

// The message and help context of what GetSequence raises.
std::string SequenceFailure(const TLexMutations& r, std::int32_t i) {
    try {
        r.GetSequence(i);
    } catch (const Exception& e) {
        // Message and help context are joined so that one comparison covers both.
        return e.Message() + "|" + std::to_string(e.HelpContext());
    }
    return "no error";
}

TEST_F(LexMutationsTest, GetSequenceGivesTheReferenceOnly) {
    const auto r = ReadAll("!Domain=A;\nACGTA\n!Gene=G;\nCG\n#snp site=1 change=T;\n");
    // The sequence is the two domains joined, ACGTA and CG. The #snp at site 1 is not applied, so
    // it still begins with A.
    const std::unique_ptr<char[]> seq = r->GetSequence(0);
    EXPECT_STREQ(seq.get(), "ACGTACG");
    // A new block each time, owned by the caller.
    EXPECT_NE(r->GetSequence(0).get(), seq.get());
    // Code 4523 raises without a help context.
    EXPECT_EQ(SequenceFailure(*r, 1), "Index overrun in TLexMutations.|0");
    // Index 0, the reference, is the only one accepted.
    EXPECT_EQ(SequenceFailure(*r, -1), "Index overrun in TLexMutations.|0");
    // Before any reference was read there is no sequence.
    const auto unread = Make<TLexMutations>(Head);
    EXPECT_EQ(SequenceFailure(*unread, 0), "Index overrun in TLexMutations.|0");
}

TEST_F(LexMutationsTest, AReadThatFailedInTheReferenceGivesNoSequence) {
    auto r = Make<TLexMutations>(Head + "!Domain=D;\nACGT");
    r->ReadHeader();
    EXPECT_THROW(r->ReadData(), EParserError);
    // The bases read before the failure stay visible in Reference, but GetSequence must not hand
    // them out: the number of sites does not agree with them.
    EXPECT_EQ(r->Reference(), "ACGT");
    EXPECT_EQ(SequenceFailure(*r, 0), "Site count mismatch in TLexMutations.|0");
}

// ACG gives sites 0 to 2 to A and AAAT sites 5 to 8 to B. The TT after DomainEnd, sites 3 and 4,
// belongs to no domain, so Items gives null there.
TEST_F(LexMutationsTest, SiteDomainMarksGiveEachSiteItsDomain) {
    const auto r = ReadAll("!Domain=A;\nACG\n!Domain=x Property=DomainEnd;\nTT\n"
                           "!Domain=B Property=Coding;\nAAAT\n#snp site=1 change=T;\n");
    // Reading alone builds no marks; they are null until BuildSiteDomainMarks is called.
    ASSERT_EQ(r->AllSiteDomainMark(), nullptr);
    r->BuildSiteDomainMarks();
    const TAllSiteDomainMark* marks = r->AllSiteDomainMark();
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->NoOfSites(), 9);
    const std::vector<std::string> expected = {"A", "A", "A", "-", "-", "B", "B", "B", "B"};
    for (std::int32_t site = 0; site < 9; ++site) {
        const TDomainInfo* d = marks->Items(site);
        EXPECT_EQ(d ? d->Name : "-", expected[static_cast<std::size_t>(site)]) << site;
    }
    EXPECT_TRUE(marks->HasCodingDomain());
    // Built once: a second call keeps what was built.
    r->BuildSiteDomainMarks();
    // The pointer is the same, so one fetched before the second call stays usable.
    EXPECT_EQ(r->AllSiteDomainMark(), marks);
    // The DomainEnd statement adds no domain of its own.
    EXPECT_EQ(r->NoOfDomains(), 2);
}

TEST_F(LexMutationsTest, TheThreeSymbolsMustDiffer) {
    // Only Missing is set, to '-', so the clash is with the default of another symbol.
    const std::string same = "#ZELK\n!Title t;\n!Format DataType=DNA Missing=-;\n";
    auto r = Make<TLexMutations>(same + "!Domain=D;\nACGT\n");
    // ReadHeader accepts the clash; it is found only when CheckSymbolsDiffer is called.
    r->ReadHeader();
    try {
        r->CheckSymbolsDiffer();
        FAIL() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message().rfind(
                      "Gap, missing, and Identical site symbols must be different. (in line ", 0),
                  0u)
            << e.Message();
    }
    auto ok = Make<TLexMutations>(Head + "!Domain=D;\nACGT\n");
    ok->ReadHeader();
    EXPECT_NO_THROW(ok->CheckSymbolsDiffer());
}

class MutationDriverTest : public OpenDataTest {};

TEST_F(MutationDriverTest, TheDriverReadsDeclaredFilesAndShowsParseErrors) {
    EXPECT_TRUE(ReadTextMutationDataFile(
        File("m.zlk", Head + "!Domain=D;\nACGT\n#snp site=2 change=G;\n")));
    EXPECT_TRUE(UI.Dialogs.empty());
    // Without a Format statement the file is not read, silently.
    EXPECT_FALSE(ReadTextMutationDataFile(File("n.zlk", "#ZELK\n!Title t;\n!Domain=D;\nACGT\n")));
    EXPECT_TRUE(UI.Dialogs.empty());
    // The reference has 4 sites. The statement also lacks its change, but the site is what gets
    // reported.
    EXPECT_FALSE(
        ReadTextMutationDataFile(File("e.zlk", Head + "!Domain=D;\nACGT\n#snp site=9;\n")));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].rfind("Invalid site no: 9", 0), 0u) << Shown()[0];
    ASSERT_EQ(Windows.EditorCalls.size(), 1u);
    EXPECT_EQ(Windows.EditorCalls[0].Line, 5); // the statement's line, from 0
}

} // namespace

} // namespace zelk
